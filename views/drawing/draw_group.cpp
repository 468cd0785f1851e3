/*
 * Treats a list of drawing objects as one: a single bounding rectangle stands for all members when
 * drawing the outline and when moving. A drag moves only that rectangle through handle 9; when it
 * ends, the rectangle is put back and Offset moves members and rectangle together, then the old
 * and new areas are repainted. Serialize stores the border settings and each member's own record;
 * loading reads members through ReadDrawObject and rebuilds the bounds from them, even when a read
 * throws.
 */
#include "views/drawing/draw_group.h"

#include "views/drawing/selection.h"
#include "views/drawing/worksheet.h"

void DrawGroupObject::AddMember(DrawObject* object) {
    members.PushHead(object);
    // Members go in at the head, so iteration and storing run newest first.
    bounds = UnionRect(bounds, NormalizeRect(object->GetBounds()));
}

void DrawGroupObject::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << GetTypeCode() << border << borderWidth << borderStyle << static_cast<std::int32_t>(borderColour)
           << static_cast<std::int32_t>(members.count);
        for (DrawObject* m = members.head; m; m = m->m_pNext)
            m->Serialize(ar);
        return;
    }
    std::int32_t c = 0, n = 0;
    ar >> border >> borderWidth >> borderStyle >> c >> n;
    borderColour = static_cast<std::uint32_t>(c);
    // Every member takes at least its two-byte type code.
    if (n < 0) ar.ThrowCorrupt("negative group member count");
    ar.CheckAvailable(static_cast<std::size_t>(n), 2);
    try {
        for (std::int32_t i = 0; i < n; ++i)
            members.Append(ReadDrawObject(ar));
    } catch (...) {
        // Members read before the failure stay in the list; the bounds are made to match them
        // before the exception goes on.
        RecalcBounds();
        throw;
    }
    RecalcBounds();
}

void DrawGroupObject::Draw(DrawDC& dc, bool erase) {
    if (erase) {
        // Erasing paints nothing itself; the view repaints the group's area.
        if (owner && owner->GetView()) owner->GetView()->RepaintArea(bounds);
        return;
    }
    if (border) {
        dc.painter.setPen(MakeSheetPen(dc, borderStyle, borderWidth, borderColour));
        // A white fill covers what lies beneath before the members are drawn on top.
        dc.painter.setBrush(Qt::white);
        dc.painter.drawRect(
            QRectF(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top));
        dc.painter.setBrush(Qt::NoBrush);
    }
    for (DrawObject* m = members.head; m; m = m->m_pNext)
        m->Draw(dc, false);
}

void DrawGroupObject::DrawOutline(DrawDC& dc) {
    QPen pen(ColourFromRgb(0x4B86AD));
    pen.setCosmetic(true);
    pen.setWidth(1);
    pen.setStyle(Qt::DotLine);
    dc.painter.setPen(pen);
    dc.painter.setBrush(Qt::NoBrush);
    dc.painter.drawRect(
        QRectF(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top));
}

int DrawGroupObject::CreateHandles(NQSelection* selection, int) {
    if (!selection) return kHandlesDrawOutline;
    selection->AppendHandle(new RectangularHandle(
        selection, this, 9, kHandleWholeRect | kHandleMovesX | kHandleMovesY, kCursorMove));
    return kHandlesDrawOutline;
}

void DrawGroupObject::GetHandlePosition(int id, POINT*, RECT* rect, int) const {
    if (id == 9 && rect) *rect = bounds;
}

void DrawGroupObject::BeginHandleDrag(int, const POINT&) {
    dragStart = POINT{bounds.left, bounds.top};
}

void DrawGroupObject::DragHandle(int id, const POINT& p) {
    // Only the frame follows the pointer: its top-left corner goes to p, e.g. bounds (10,20,50,60)
    // and p (15,25) give (15,25,55,65).
    if (id == 9) bounds = OffsetRect(bounds, p.x - bounds.left, p.y - bounds.top);
}

void DrawGroupObject::EndHandleDrag(int id, const POINT& p) {
    DragHandle(id, p);
    const POINT corner{bounds.left, bounds.top};
    if (corner == dragStart) return;
    // The frame is put back where the drag began because Offset moves members and frame together;
    // with the example above it returns to (10,20,50,60) and Offset applies (5,5).
    const RECT old = OffsetRect(bounds, dragStart.x - corner.x, dragStart.y - corner.y);
    bounds = old;
    Offset(POINT{corner.x - dragStart.x, corner.y - dragStart.y});
    if (owner && owner->GetView()) {
        owner->GetView()->RepaintArea(old);
        owner->GetView()->RepaintArea(bounds);
    }
}

void DrawGroupObject::Offset(const POINT& d) {
    for (DrawObject* m = members.head; m; m = m->m_pNext)
        m->Offset(d);
    bounds = OffsetRect(bounds, d.x, d.y);
}

void DrawGroupObject::RecalcBounds() {
    RECT r{};
    for (DrawObject* m = members.head; m; m = m->m_pNext)
        r = UnionRect(r, NormalizeRect(m->GetBounds()));
    bounds = r;
}

int DrawGroupObject::OnNotify(int code, int value) {
    for (DrawObject* m = members.head; m; m = m->m_pNext)
        m->OnNotify(code, value);
    // The members' answers are not combined; the group always answers 0.
    return 0;
}

DrawObject* DrawGroupObject::Clone(int) const {
    auto* copy = new DrawGroupObject(owner);
    copy->bounds = bounds;
    copy->border = border;
    copy->borderWidth = borderWidth;
    copy->borderColour = borderColour;
    copy->borderStyle = borderStyle;
    return copy;
}

bool DrawGroupObject::ApplyEdit(DrawObject* copyObject, CNQDoc* sheet) {
    const RECT moved = copyObject->GetBounds();
    if (moved == bounds) return false;
    // Members shift by the difference of the top-left corners; RecalcBounds then makes the final
    // bounds follow the members rather than the copy's frame.
    const POINT d{moved.left - bounds.left, moved.top - bounds.top};
    for (DrawObject* m = members.head; m; m = m->m_pNext)
        m->Offset(d);
    bounds = moved;
    if (sheet) sheet->SetModifiedFlag();
    RecalcBounds();
    return true;
}
