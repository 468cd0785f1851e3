/*
 * Implements two drawing objects: a square terminal marker with a numeric id, and a named drawing
 * that owns a singly linked list of member objects and acts on them as one. Storing writes the
 * type code and then the fields, while loading reads only the fields. Member lists are rebuilt
 * through ReadDrawObject, which admits only the codes IsSymbolMember allows. The drawing moves
 * only as a whole through the shared whole-move helpers, which derive an offset from the top-left
 * corners of bounds and push it to every member. Its bounds are the union of its members' bounds,
 * taken again after a draw while kBoundsStale is set.
 */
#include "views/schematic/sub_schematic.h"

#include "views/drawing/draw_line.h"
#include "views/drawing/selection.h"
#include "views/drawing/worksheet.h"
#include "views/schematic/schematic_dialog_seams.h"

#include <memory>

// --- NQSchTerminal -------------------------------------------------------------

void NQSchTerminal::Serialize(Archive& ar) {
    // Loading starts at the fields, so the type code must already have been consumed by the reader
    // that chose this class.
    if (ar.IsStoring()) {
        ar << GetTypeCode() << point << halfSize << terminalId;
        return;
    }
    ar >> point >> halfSize >> terminalId;
    // halfSize is loaded too, so the marker square is rebuilt from the new point and size.
    RecalcBounds();
}

int NQSchTerminal::OnPlaced(NQDrawCanvas* canvas) {
    // The terminal is kept only when its id dialog is confirmed; a cancelled dialog discards the
    // object just placed.
    return EditProperties(canvas) ? kPlacedKeep : kPlacedDiscard;
}

bool NQSchTerminal::EditProperties(NQDrawCanvas* canvas) {
    return EditTerminalId(canvas ? canvas->DialogParent() : nullptr, terminalId);
}

void NQSchTerminal::Draw(DrawDC& dc, bool erase) {
    // A hidden marker draws nothing, not even when erasing.
    if (!markerShown) return;
    dc.painter.setPen(MakeSheetPen(dc, 0, 1, erase ? dc.background : kMarkerColour));
    dc.painter.setBrush(Qt::NoBrush);
    // Five corners: the first is repeated at the end so that the polyline closes the square.
    const QPointF c[] = {{double(bounds.left), double(bounds.top)},
                         {double(bounds.right), double(bounds.top)},
                         {double(bounds.right), double(bounds.bottom)},
                         {double(bounds.left), double(bounds.bottom)},
                         {double(bounds.left), double(bounds.top)}};
    dc.painter.drawPolyline(c, 5);
}

int NQSchTerminal::CreateHandles(NQSelection* selection, int placing) {
    // Without a selection no handle is made, but the caller is still asked to draw the outline.
    if (!selection) return kHandlesDrawOutline;
    auto* h = new RectangularHandle(selection, this, 1, kHandleWholeRect | kHandleMovesX | kHandleMovesY,
                                    kCursorMove);
    // After placement the grab point is the centre relative to the square's corner, e.g. (15, 15)
    // for the default halfSize of 15; it is not set while placing.
    if (!placing) h->grabOffset = POINT{point.x - bounds.left, point.y - bounds.top};
    selection->AppendHandle(h);
    return kHandlesDrawOutline;
}

bool NQSchTerminal::ApplyEdit(DrawObject* copyObject, CNQDoc* sheet) {
    // The working copy is taken to be a terminal; only point and id are copied back, so halfSize
    // stays.
    const auto* copy = static_cast<const NQSchTerminal*>(copyObject);
    // An unchanged copy returns false and leaves the sheet's modified flag alone.
    if (point == copy->point && terminalId == copy->terminalId) return false;
    point = copy->point;
    terminalId = copy->terminalId;
    if (sheet) sheet->SetModifiedFlag();
    RecalcBounds();
    return true;
}

void NQSchTerminal::EndHandleDrag(int id, const POINT& p) {
    DragHandle(id, p);
    RecalcBounds();
}

void NQSchTerminal::DragHandle(int id, const POINT& p) {
    if (id != 1) return;
    point = p;
    RecalcBounds();
}

void NQSchTerminal::Offset(const POINT& d) {
    point = POINT{SatAdd(point.x, d.x), SatAdd(point.y, d.y)};
    RecalcBounds();
}

void NQSchTerminal::GetHandlePosition(int id, POINT*, RECT* rect, int) const {
    // Handle 1 covers the whole marker square; other ids leave rect untouched.
    if (id == 1 && rect) *rect = bounds;
}

bool NQSchTerminal::OnContextMenu(const POINT&, NQDrawCanvas* canvas) {
    // The id dialog stands in for a menu; the canvas repaints only on confirm, and the click is
    // always reported handled.
    if (EditProperties(canvas) && canvas) canvas->RepaintAll();
    return true;
}

int NQSchTerminal::OnNotify(int code, int value) {
    // Only notification 101 is heeded: any non-zero value shows the marker and zero hides it.
    if (code == 101) markerShown = value != 0 ? 1 : 0;
    return 0;
}

void NQSchTerminal::RecalcBounds() {
    // A square of side 2 * halfSize centred on point: point (100, 50) with halfSize 15 gives left
    // 85, top 35, right 115, bottom 65.
    bounds =
        NormalizeRect(RECT{SatAdd(point.x, -std::int64_t{halfSize}), SatAdd(point.y, -std::int64_t{halfSize}),
                           SatAdd(point.x, halfSize), SatAdd(point.y, halfSize)});
}

// --- NQSubSchematic ----------------------------------------------------------

namespace {

// What a symbol drawing holds: lines, polylines, texts, rectangles, dots,
// schematic components and terminals. A plot or a text view belongs on a
// worksheet of a design; a library that holds one is damaged.
bool IsSymbolMember(std::int16_t code) {
    switch (code) {
    case kDrawLine:
    case kDrawPolyLine:
    case kDrawText:
    case kDrawRectangle:
    case kDrawDot:
    case kSchematicComponent:
    case kSchTerminal:
        return true;
    default:
        return false;
    }
}

} // namespace

NQSubSchematic::NQSubSchematic(const NQSubSchematic& other)
    : DrawObject(other), NQSchematicLabels(), name(other.name), flags(other.flags) {}

void NQSubSchematic::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << GetTypeCode() << name << static_cast<std::int32_t>(objects.count);
        for (DrawObject* o = objects.head; o; o = o->m_pNext)
            o->Serialize(ar);
        return;
    }
    // The member factory must know schematic components and terminals before any member is read.
    RegisterSchematicDrawObjects();
    std::int32_t n = 0;
    ar >> name >> n;
    if (n < 0) ar.ThrowCorrupt("drawing '" + name + "' with a negative member count");
    // The count is checked against the archive as n items of two bytes each, the size of a type
    // code, e.g. 1000 members against 2000 bytes, before the loop reads any.
    ar.CheckAvailable(static_cast<std::size_t>(n), sizeof(std::int16_t));
    for (std::int32_t i = 0; i < n; ++i)
        objects.PushHead(ReadDrawObject(ar, IsSymbolMember));
    RecalcBounds();
    flags |= kBoundsStale;
}

bool NQSubSchematic::EditProperties(NQDrawCanvas* canvas) {
    return EditSubSchematicName(canvas ? canvas->DialogParent() : nullptr, name);
}

namespace {

// A junction dot on a lead of a part the design leaves out (a shunt capacitor
// of value 0) goes with the part: without it the wire runs straight through,
// and a dot there would promise a branch that is not drawn.
bool JoinsHiddenPart(const NQSubSchematic& drawing, const DrawObject& object) {
    if (object.GetTypeCode() != kDrawDot) return false;
    const POINT& centre = static_cast<const DrawDot&>(object).centre;
    for (DrawObject* o = drawing.objects.head; o; o = o->m_pNext) {
        if (o->GetTypeCode() != kSchematicComponent) continue;
        const auto* part = static_cast<const SchematicComponent*>(o);
        if (part->IsHidden() && part->HasLeadEndAt(centre)) return true;
    }
    return false;
}

} // namespace

void NQSubSchematic::Draw(DrawDC& dc, bool erase) {
    for (DrawObject* o = objects.head; o; o = o->m_pNext)
        if (!JoinsHiddenPart(*this, *o)) o->Draw(dc, erase);
    // The union is retaken once, after the members have drawn, and the flag is cleared so that
    // later draws keep it.
    if (flags & kBoundsStale) {
        RecalcBounds();
        flags &= ~kBoundsStale;
    }
}

int CreateWholeMoveHandle(NQSelection* selection, DrawObject* object) {
    if (!selection) return kHandlesDrawOutline;
    selection->AppendHandle(new RectangularHandle(
        selection, object, 1, kHandleWholeRect | kHandleMovesX | kHandleMovesY, kCursorMove));
    return kHandlesDrawOutline;
}

bool ApplyWholeMove(DrawObject& object, const DrawObject& copy, CNQDoc* sheet) {
    const RECT c = copy.GetBounds();
    const RECT b = object.GetBounds();
    // Only the top-left corners are compared: equal corners mean no move and no modified flag.
    if (c.left == b.left && c.top == b.top) return false;
    // The shift is the corner difference: copy left 120 and object left 100 give dx 20, and
    // likewise for y.
    object.Offset(POINT{c.left - b.left, c.top - b.top});
    if (sheet) sheet->SetModifiedFlag();
    object.RecalcBounds();
    return true;
}

void DragWholeMove(DrawObject& object, int id, const POINT& p) {
    const RECT b = object.GetBounds();
    // Handle 1 puts the top-left corner at p, so left 100 and p.x 130 shift everything by 30;
    // other ids do nothing.
    if (id == 1) object.Offset(POINT{p.x - b.left, p.y - b.top});
}

int NQSubSchematic::CreateHandles(NQSelection* selection, int) {
    return CreateWholeMoveHandle(selection, this);
}

bool NQSubSchematic::ApplyEdit(DrawObject* copy, CNQDoc* sheet) {
    return ApplyWholeMove(*this, *copy, sheet);
}

void NQSubSchematic::EndHandleDrag(int id, const POINT& p) {
    DragHandle(id, p);
    RecalcBounds();
}

void NQSubSchematic::DragHandle(int id, const POINT& p) {
    DragWholeMove(*this, id, p);
}

void NQSubSchematic::Offset(const POINT& d) {
    for (DrawObject* o = objects.head; o; o = o->m_pNext)
        o->Offset(d);
    // Bounds shift by the same amount instead of being rebuilt from the members.
    bounds = OffsetRect(bounds, d.x, d.y);
}

void NQSubSchematic::GetHandlePosition(int id, POINT*, RECT* rect, int) const {
    if (id == 1 && rect) *rect = bounds;
}

void NQSubSchematic::AttachView(NQDrawCanvas* canvas) {
    for (DrawObject* o = objects.head; o; o = o->m_pNext)
        o->AttachView(canvas);
}

int NQSubSchematic::OnNotify(int code, int value) {
    // Every member hears the notification, so a 101 reaches each terminal marker; the result is
    // always 0.
    for (DrawObject* o = objects.head; o; o = o->m_pNext)
        o->OnNotify(code, value);
    return 0;
}

void NQSubSchematic::RecalcBounds() {
    // An empty drawing ends with an all-zero rectangle; otherwise the first member's rectangle is
    // normalized and the rest are unioned onto it.
    RECT b{};
    bool first = true;
    for (DrawObject* o = objects.head; o; o = o->m_pNext) {
        const RECT r = o->GetBounds();
        b = first ? NormalizeRect(r) : UnionRect(b, r);
        first = false;
    }
    bounds = NormalizeRect(b);
}

bool NQSubSchematic::FindTerminal(std::int32_t id, POINT& out) const {
    // The scan runs from the head, skips non-terminals and writes out only on a match.
    for (DrawObject* o = objects.head; o; o = o->m_pNext) {
        if (o->GetTypeCode() != kSchTerminal) continue;
        const auto* t = static_cast<const NQSchTerminal*>(o);
        if (t->terminalId != id) continue;
        out = t->point;
        return true;
    }
    return false;
}

void NQSubSchematic::CopyObjectsFrom(const NQSubSchematic& other) {
    objects.DeleteAll();
    for (DrawObject* o = other.objects.head; o; o = o->m_pNext)
        objects.PushHead(o->Clone(0));
    RecalcBounds();
    flags |= kBoundsStale;
    name = other.name;
}

ELStringView* NQSubSchematic::LinkComponent(const char* wanted, int mode) {
    // A null name matches nothing.
    if (!wanted) return nullptr;
    for (DrawObject* o = objects.head; o; o = o->m_pNext) {
        if (o->GetTypeCode() != kSchematicComponent) continue;
        auto* c = static_cast<SchematicComponent*>(o);
        if (c->GetLinkName() != wanted) continue;
        // Only the first component with a matching link name is touched; even non-zero modes
        // change nothing but still return its label.
        if (mode == 0) {
            c->flags |= SchematicComponent::kFlagHidden;
        } else if (mode & 1) {
            c->flags &= ~SchematicComponent::kFlagHidden;
            // E.g. mode 9 shows both labels, 11 hides the value label only, 13 hides the reference
            // only and 15 hides both; boundsValid is cleared because the shown labels change.
            if (mode & 8) {
                c->value.visible = (mode & 2) ? 0 : 1;
                c->refDes.visible = (mode & 4) ? 0 : 1;
                c->boundsValid = 0;
            }
        }
        return &c->value;
    }
    return nullptr;
}

void RegisterSchematicDrawObjects() {
    // A function-local static runs its initializer only on the first call, so later calls register
    // nothing again.
    static const bool registered = [] {
        RegisterDrawObjectType(kSchematicComponent, &MakeDrawObject<SchematicComponent>);
        RegisterDrawObjectType(kSchTerminal, &MakeDrawObject<NQSchTerminal>);
        return true;
    }();
    (void)registered;
}
