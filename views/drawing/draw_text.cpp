/*
 * Lays out and draws a free text object and the handle that moves it. Layout splits the text at
 * runs of CR and LF, measures the lines with the object's font and places the resulting box round
 * the anchor by the anchoring flags. The kTextMeasure bit in flags marks layout as due:
 * construction, loading, font changes and ApplyEdit set it. EnsureLayout runs before drawing,
 * outlining and handle creation, refreshes bounds and lineHeight, and then clears the bit.
 * TextHandle snapshots the laid-out size so it can preview the text at the drag point.
 */
#include "views/drawing/draw_text.h"

#include "views/drawing/drawing_dialog_seams.h"
#include "views/drawing/font_manager.h"
#include "views/drawing/worksheet.h"

#include <algorithm>
#include <cmath>

std::vector<std::string> SplitTextLines(const std::string& text) {
    // Starting with one empty line means empty text yields one line. A new line opens only when a
    // character follows a break, so "a\r\n\r\nb" gives "a" and "b", "a\n" gives just "a", and
    // "\nb" gives "" and "b".
    std::vector<std::string> lines(1);
    bool inBreak = false;
    for (char ch : text) {
        if (ch == '\r' || ch == '\n') {
            inBreak = true;
            continue;
        }
        if (inBreak) lines.emplace_back();
        inBreak = false;
        lines.back().push_back(ch);
    }
    return lines;
}

RECT AnchoredTextBox(std::int32_t flags, const POINT& anchor, std::int32_t width, std::int32_t height) {
    std::int32_t x = anchor.x;
    // kTextLeft wins over the other horizontal bits; with none of them set, x stays at the anchor
    // as for left.
    if (!(flags & kTextLeft)) {
        if (flags & kTextCentreX)
            x = SatAdd(anchor.x, -static_cast<std::int64_t>(width / 2));
        else if (flags & kTextRight)
            x = SatAdd(anchor.x, -static_cast<std::int64_t>(width));
    }
    // y is the upper edge: worksheet y grows upwards.
    std::int32_t y = anchor.y;
    // Centre and bottom raise the box. With both centre bits, anchor (100, 50) and size 40 by 20,
    // x is 80 and y is 60, giving {80, 60, 120, 40} before normalising. Sizes are widened to 64
    // bits before negation, and every sum saturates.
    if (!(flags & kTextTop)) {
        if (flags & kTextCentreY)
            y = SatAdd(anchor.y, height / 2);
        else if (flags & kTextBottom)
            y = SatAdd(anchor.y, height);
    }
    return NormalizeRect(RECT{x, y, SatAdd(x, width), SatAdd(y, -static_cast<std::int64_t>(height))});
}

RECT LayoutText(std::int32_t flags, const POINT& anchor, const std::string& text, const TextMeasurer& measure,
                std::int32_t& lineHeight) {
    std::int32_t width = 0, height = 0;
    // A single-line text is measured in one call, any breaks included.
    if (flags & kTextSingleLine) {
        const TextExtent e = measure(text);
        width = e.cx;
        height = e.cy;
    } else {
        const std::vector<std::string> lines = SplitTextLines(text);
        for (const std::string& line : lines) {
            // Empty lines are not measured, but they still count in lines.size(), so each takes a
            // full lineHeight.
            if (line.empty()) continue;
            const TextExtent e = measure(line);
            lineHeight = std::max(lineHeight, e.cy);
            width = std::max(width, e.cx);
        }
        // lineHeight comes in from the caller and is only raised, so the height uses the larger of
        // it and the tallest line measured here.
        height = lineHeight * static_cast<std::int32_t>(lines.size());
    }
    return AnchoredTextBox(flags, anchor, width, height);
}

// --- NQDrawText -----------------------------------------------------------

NQDrawText::NQDrawText() {
    bounds = RECT{};
}

NQDrawText::NQDrawText(const NQDrawOptions& options)
    : textColour(options.textColour), flags(options.textFlags | kTextMeasure) {
    // New texts use font id 2, the middle of the five sizes the text dialog offers.
    SetFontId(2);
}

void NQDrawText::SetFontId(std::int32_t id) {
    fontId = id;
    const NQFontManager* fonts = NQFontManager::Instance();
    font = fonts ? fonts->Find(id) : nullptr;
}

QFont NQDrawText::Font() const {
    return font ? font->font : NQFontManager::DefaultFont();
}

void NQDrawText::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << GetTypeCode() << anchor << text << flags << static_cast<std::int32_t>(textColour) << fontId;
        return;
    }
    std::int32_t c = 0, id = 0;
    ar >> anchor >> text >> flags >> c >> id;
    textColour = static_cast<std::uint32_t>(c);
    // Layout is never taken from the archive: the measure bit is forced on and bounds are cleared,
    // so the next draw recomputes them with the font found for the loaded id.
    flags |= kTextMeasure;
    SetFontId(id);
    bounds = RECT{};
}

void NQDrawText::EnsureLayout() {
    // Clearing the bit at the end keeps later draws from measuring again until something marks
    // layout as due.
    if (!(flags & kTextMeasure)) return;
    const QFont f = Font();
    const TextMeasurer measure = [&f](const std::string& s) {
        const QSizeF size = MeasureSheetText(f, s);
        return TextExtent{static_cast<std::int32_t>(std::lround(size.width())),
                          static_cast<std::int32_t>(std::lround(size.height()))};
    };
    bounds = LayoutText(flags, anchor, text, measure, lineHeight);
    flags &= ~kTextMeasure;
}

void NQDrawText::DrawLines(DrawDC& dc, const POINT& topLeft, const QColor& colour) const {
    const QFont f = Font();
    // Multi-line text steps each line down by lineHeight, and empty lines leave a gap.
    if (flags & kTextSingleLine) {
        DrawSheetText(dc, topLeft, text, f, colour);
        return;
    }
    std::int32_t y = topLeft.y;
    for (const std::string& line : SplitTextLines(text)) {
        if (!line.empty()) DrawSheetText(dc, POINT{topLeft.x, y}, line, f, colour);
        y = SatAdd(y, -static_cast<std::int64_t>(lineHeight)); // a damaged anchor may lie at the int edge
    }
}

void NQDrawText::Draw(DrawDC& dc, bool erase) {
    EnsureLayout();
    // After normalising, bounds.bottom holds the upper edge because worksheet y grows upwards, so
    // this point is the text's top-left corner.
    DrawLines(dc, POINT{bounds.left, bounds.bottom}, ColourFromRgb(erase ? dc.background : textColour));
}

void NQDrawText::DrawOutline(DrawDC& dc) {
    EnsureLayout();
    QPen pen(Qt::black);
    pen.setCosmetic(true);
    pen.setWidth(1);
    dc.painter.setPen(pen);
    dc.painter.setBrush(Qt::NoBrush);
    dc.painter.drawRect(
        QRectF(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top));
}

int NQDrawText::CreateHandles(NQSelection* selection, int) {
    if (!selection) return kHandlesDrawOutline;
    selection->AppendHandle(new TextHandle(selection, this, 1));
    // The handle paints its own framed preview, so no separate outline is asked for.
    return kHandlesNoOutline;
}

void NQDrawText::GetHandlePosition(int id, POINT* point, RECT*, int) const {
    if (id == 1 && point) *point = anchor;
}

void NQDrawText::PlaceHandle(int id, const POINT& p) {
    if (id == 1) anchor = p;
}

void NQDrawText::DragHandle(int id, const POINT& p) {
    if (id != 1) return;
    // The laid-out box moves by the same offset as the anchor, so dragging needs no remeasuring.
    bounds = OffsetRect(bounds, p.x - anchor.x, p.y - anchor.y);
    anchor = p;
}

void NQDrawText::Offset(const POINT& d) {
    anchor = POINT{SatAdd(anchor.x, d.x), SatAdd(anchor.y, d.y)};
    bounds = OffsetRect(bounds, d.x, d.y);
}

bool NQDrawText::EditProperties(NQDrawCanvas* canvas) {
    TextDialogValues values;
    values.text = text;
    // Flag bits map to dialog indices 0, 1 and 2; kTextLeft and no bit at all both show as 0.
    values.horizontal = (flags & kTextCentreX) ? 1 : (flags & kTextRight) ? 2 : 0;
    values.vertical = (flags & kTextCentreY) ? 1 : (flags & kTextBottom) ? 2 : 0;
    values.alignRight = (flags & kTextAlignRight) != 0;
    values.fontSize = fontId;
    // Cancel, or no installed dialog, returns false with the text unchanged.
    if (!RunTextDialog(canvas ? canvas->DialogParent() : nullptr, values)) return false;
    text = values.text;
    // 0x7F is the sum of the seven bits from kTextLeft to kTextAlignRight, so every anchoring and
    // alignment bit is cleared before the chosen ones are set.
    flags &= ~0x7F;
    static const std::int32_t kH[] = {kTextLeft, kTextCentreX, kTextRight};
    static const std::int32_t kV[] = {kTextTop, kTextCentreY, kTextBottom};
    const int h = values.horizontal, v = values.vertical;
    // An index of -1, given when no button is checked, adds no bit, and AnchoredTextBox then
    // treats the text as left or top.
    if (h >= 0 && h < 3) flags |= kH[h];
    if (v >= 0 && v < 3) flags |= kV[v];
    if (values.alignRight) flags |= kTextAlignRight;
    const int size = values.fontSize;
    // A font change marks layout as due and repaints everything; a size of -1 keeps the current
    // font.
    if (size >= 0 && size != fontId) {
        SetFontId(size);
        flags |= kTextMeasure;
        if (canvas) canvas->RepaintAll();
    }
    // kTextSingleLine follows the edited text and is set only when it holds no CR or LF.
    if (text.find_first_of("\r\n") == std::string::npos)
        flags |= kTextSingleLine;
    else
        flags &= ~kTextSingleLine;
    return true;
}

int NQDrawText::OnPlaced(NQDrawCanvas* canvas) {
    // Cancelling the dialog for a just-placed text discards the text.
    return EditProperties(canvas) ? kPlacedKeep : kPlacedDiscard;
}

bool NQDrawText::OnContextMenu(const POINT&, NQDrawCanvas* canvas) {
    // The dialog's result is ignored; the canvas is repainted and the menu counts as handled
    // either way.
    EditProperties(canvas);
    if (canvas) canvas->RepaintAll();
    return true;
}

bool NQDrawText::ApplyEdit(DrawObject* copyObject, CNQDoc* sheet) {
    // copyObject must be an NQDrawText; the cast is not checked.
    const auto* copy = static_cast<const NQDrawText*>(copyObject);
    // flags are compared before the measure bit is forced on below, so a copy that differs only in
    // that bit still counts as changed.
    const bool changed = !(anchor == copy->anchor) || text != copy->text || fontId != copy->fontId ||
                         !(bounds == copy->bounds) || textColour != copy->textColour || flags != copy->flags;
    anchor = copy->anchor;
    text = copy->text;
    fontId = copy->fontId;
    font = copy->font;
    bounds = copy->bounds;
    textColour = copy->textColour;
    flags = copy->flags;
    if (changed && sheet) sheet->SetModifiedFlag();
    // Measured again at the next draw, whatever changed.
    flags |= kTextMeasure;
    return changed;
}

// --- TextHandle -----------------------------------------------------------

TextHandle::TextHandle(NQSelection* selection, NQDrawText* text, int id)
    : SelectHandle(selection, text, id, kHandleMovesX | kHandleMovesY | kHandleDrawnAsFeedback, kCursorMove) {
    // Layout runs first so the snapshot holds the current size; the flags and size then stay fixed
    // for the handle's life.
    text->EnsureLayout();
    textFlags = text->flags;
    width = text->bounds.right - text->bounds.left;
    height = text->bounds.bottom - text->bounds.top;
}

void TextHandle::UpdateFromObject() {
    object->GetHandlePosition(id, &point, nullptr, 1);
    dragPoint = point;
    rect = AnchoredTextBox(textFlags, point, width, height);
}

int TextHandle::HitTest(const POINT& p) const {
    // Edges count as inside: 2 means the point is on the text's box, and 0 means a miss.
    return p.x >= rect.left && p.x <= rect.right && p.y >= rect.top && p.y <= rect.bottom ? 2 : 0;
}

void TextHandle::Draw(DrawDC& dc) {
    // The text where it would go, in grey, framed, with its anchor in red.
    const RECT r = AnchoredTextBox(textFlags, dragPoint, width, height);
    static_cast<const NQDrawText*>(object)->DrawLines(dc, POINT{r.left, r.bottom}, QColor(0x80, 0x80, 0x80));
    QPainter& p = dc.painter;
    p.save();
    QPen frame(QColor(0xC0, 0xC0, 0xC0));
    frame.setCosmetic(true);
    frame.setWidth(1);
    p.setPen(frame);
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(r.left, r.top, r.right - r.left, r.bottom - r.top));
    // Without the transform, the mapped anchor fills exactly one device pixel; restore then hands
    // the painter back as it was saved.
    p.resetTransform();
    const QPoint d = dc.map.ToDevice(dragPoint);
    p.fillRect(QRect(d.x(), d.y(), 1, 1), QColor(255, 0, 0));
    p.restore();
}
