/*
 * Keeps a canvas's selection as records that pair each selected object with a clone, and edits go
 * to the clone. Build makes one of two modes. A single object (mode 1) gets the clone's own
 * handles and a context menu handler. Several objects (mode 2) get one GroupSelectionHandle, which
 * offsets every clone together. End then applies, cancels, deletes or groups, and clears
 * everything. Placement runs BeginPlacement and then one PlaceClick per handle. Each change
 * records Area beforehand and calls Repaint(before), so both the old and the new covered areas are
 * redrawn.
 */
#include "views/drawing/selection.h"

#include "views/drawing/draw_group.h"

#include "core/parameters/context_menu.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Grows every side by d. For example, {0,0,10,10} inflated by 2 gives {-2,-2,12,12}.
RECT Inflate(const RECT& r, int d) {
    return RECT{r.left - d, r.top - d, r.right + d, r.bottom + d};
}

// The mapping used when the selection has no canvas; it is built once.
const SheetMapping& DefaultMapping() {
    static const SheetMapping map;
    return map;
}

} // namespace

// kCursorNone, kCursorArrow and any unknown value give the arrow. SetCursorIfHit filters out
// kCursorNone before it gets here.
Qt::CursorShape CursorShapeOf(int cursor) {
    switch (cursor) {
    case kCursorCross:
        return Qt::CrossCursor;
    case kCursorNS:
        return Qt::SizeVerCursor;
    case kCursorWE:
        return Qt::SizeHorCursor;
    case kCursorNESW:
        return Qt::SizeBDiagCursor;
    case kCursorNWSE:
        return Qt::SizeFDiagCursor;
    case kCursorMove:
        return Qt::SizeAllCursor;
    default:
        return Qt::ArrowCursor;
    }
}

// --- SelectHandle ---------------------------------------------------------

SelectHandle::SelectHandle(NQSelection* selection, DrawObject* object, int id, int flags, int cursor)
    : selection(selection), object(object), id(id), flags(flags), cursor(cursor) {}

void SelectHandle::PlaceAt(const POINT& p) {
    point = p;
    if (object) object->PlaceHandle(id, p);
}

// The drag point starts at the handle's point plus grabOffset, not at the mouse, so only later
// mouse steps move it.
void SelectHandle::BeginDrag(const POINT& p) {
    lastMouse = p;
    dragPoint = POINT{point.x + grabOffset.x, point.y + grabOffset.y};
    if (object) object->BeginHandleDrag(id, dragPoint);
}

// Only the axes the flags allow take the mouse delta, but lastMouse always follows. For example,
// with only kHandleMovesX and the mouse going from (10,10) to (15,20), dragPoint.x grows by 5 and
// y stays put, with no hidden y movement building up.
void SelectHandle::Step(const POINT& p) {
    if (flags & kHandleMovesY) dragPoint.y += p.y - lastMouse.y;
    if (flags & kHandleMovesX) dragPoint.x += p.x - lastMouse.x;
    lastMouse = p;
}

void SelectHandle::Drag(const POINT& p) {
    Step(p);
    if (object) object->DragHandle(id, dragPoint);
}

// Takes grabOffset back off, so point stays the unshifted position that BeginDrag starts from.
void SelectHandle::EndDrag(const POINT& p) {
    Step(p);
    point = POINT{dragPoint.x - grabOffset.x, dragPoint.y - grabOffset.y};
    if (object) object->EndHandleDrag(id, dragPoint);
}

void SelectHandle::DrawIfShown(DrawDC& dc, int activeFlags) {
    if (active ? !(flags & kHandleDrawnAsFeedback) : !(activeFlags & kHandleOthersStay)) Draw(dc);
}

void SelectHandle::DrawIfActive(DrawDC& dc) {
    if (active && (flags & kHandleDrawnAsFeedback)) Draw(dc);
}

bool SelectHandle::SetCursorIfHit(const POINT& p, Qt::CursorShape* shape) const {
    if (cursor == kCursorNone || !HitTest(p)) return false;
    if (shape) *shape = CursorShapeOf(cursor);
    return true;
}

// An empty rect adds nothing to NQSelection::Area, because UnionRect skips empty operands.
RECT SelectHandle::PaintArea() const {
    return RECT{};
}

// --- RectangularHandle ----------------------------------------------------

RectangularHandle::RectangularHandle(NQSelection* selection, DrawObject* object, int id, int flags,
                                     int cursor)
    : SelectHandle(selection, object, id, flags, cursor), cx(selection ? selection->handleCx : 3),
      cy(selection ? selection->handleCy : 3) {}

// A whole-rect handle takes its point and normalized hit rectangle from the object. A square
// resets dragPoint to where the object now puts the handle, so the squares follow the object after
// each UpdateHandles.
void RectangularHandle::UpdateFromObject() {
    if (flags & kHandleWholeRect) {
        RECT r;
        object->GetHandlePosition(id, nullptr, &r, 2);
        point = POINT{r.left, r.top};
        hitRect = NormalizeRect(r);
        return;
    }
    object->GetHandlePosition(id, &point, nullptr, 1);
    dragPoint = point;
}

// Edges count as hits. The square is compared in device pixels, so its hit box stays 2*cx+1 pixels
// wide at any zoom. The ring's band is converted to units. For example, at 10 units per pixel with
// cx=3 the band is 60 units, so in a 0..1000 rectangle x=40 hits while x=500,y=500 misses.
int RectangularHandle::HitTest(const POINT& p) const {
    if (flags & kHandleWholeRect) {
        const bool inside =
            p.x >= hitRect.left && p.x <= hitRect.right && p.y >= hitRect.top && p.y <= hitRect.bottom;
        if (!inside) return 0;
        if (flags & kHandleFrameRing) {
            // Only a band along the inside of the frame, twice the square's size wide.
            const int band = 2 * selection->Mapping().PixelsToUnits(cx);
            const int bandY = 2 * selection->Mapping().PixelsToUnits(cy);
            const bool inner = p.x > hitRect.left + band && p.x < hitRect.right - band &&
                               p.y > hitRect.top + bandY && p.y < hitRect.bottom - bandY;
            return inner ? 0 : 2;
        }
        return 2;
    }
    // The square as it is drawn under the current mapping.
    const SheetMapping& map = selection->Mapping();
    const QPoint d = map.ToDevice(dragPoint);
    const QPoint q = map.ToDevice(p);
    return std::abs(q.x() - d.x()) <= cx && std::abs(q.y() - d.y()) <= cy ? 2 : 0;
}

// Resetting the transform draws the square in device pixels around the mapped drag point; save and
// restore give the sheet transform back for later drawing.
void RectangularHandle::Draw(DrawDC& dc) {
    if (flags & kHandleWholeRect) return;
    const QPoint d = dc.map.ToDevice(dragPoint);
    dc.painter.save();
    dc.painter.resetTransform();
    dc.painter.fillRect(QRect(d.x() - cx, d.y() - cy, 2 * cx + 1, 2 * cy + 1), QColor(0x80, 0x80, 0x80));
    dc.painter.restore();
}

// The square's half side plus 2 pixels, in units, around dragPoint. For example, cx=cy=3 gives 5
// pixels each way.
RECT RectangularHandle::PaintArea() const {
    if (flags & kHandleWholeRect) return RECT{};
    const int d = selection->Mapping().PixelsToUnits(std::max(cx, cy) + 2);
    return RECT{dragPoint.x - d, dragPoint.y - d, dragPoint.x + d, dragPoint.y + d};
}

// --- GroupSelectionHandle -------------------------------------------------

GroupSelectionHandle::GroupSelectionHandle(NQSelection* selection)
    : SelectHandle(selection, nullptr, 0, kHandleMovesX | kHandleMovesY, kCursorMove) {}

void GroupSelectionHandle::UpdateFromObject() {
    frame = selection->groupFrame;
    point = POINT{frame.left, frame.top};
    dragPoint = point;
}

int GroupSelectionHandle::HitTest(const POINT& p) const {
    return p.x >= frame.left && p.x <= frame.right && p.y >= frame.top && p.y <= frame.bottom ? 2 : 0;
}

// The group drag works on the selection's lastMouse through MoveGroup rather than Step, so the
// frame and every copy move by the same step.
void GroupSelectionHandle::BeginDrag(const POINT& p) {
    selection->lastMouse = p;
}
void GroupSelectionHandle::Drag(const POINT& p) {
    selection->MoveGroup(p);
}
void GroupSelectionHandle::EndDrag(const POINT& p) {
    selection->MoveGroup(p);
}

// A cosmetic 1-pixel dotted pen, drawn in sheet coordinates under the painter's current transform.
void GroupSelectionHandle::Draw(DrawDC& dc) {
    QPen pen(QColor(255, 0, 0));
    pen.setCosmetic(true);
    pen.setWidth(1);
    pen.setStyle(Qt::DotLine);
    dc.painter.save();
    dc.painter.setPen(pen);
    dc.painter.setBrush(Qt::NoBrush);
    dc.painter.drawRect(QRectF(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top));
    dc.painter.restore();
}

// Two pixels of margin cover the frame's pen.
RECT GroupSelectionHandle::PaintArea() const {
    return Inflate(frame, selection->Mapping().PixelsToUnits(2));
}

// --- NQSelection ----------------------------------------------------------

NQSelection::~NQSelection() {
    Clear();
}

// Clear runs before the canvas changes, so the old objects and handles go first.
void NQSelection::Init(NQDrawCanvas* canvas) {
    Clear();
    mode = 0;
    m_canvas = canvas;
}

const SheetMapping& NQSelection::Mapping() const {
    return m_canvas ? m_canvas->Mapping() : DefaultMapping();
}

// activeHandle is reset because it points into the handle list being deleted.
void NQSelection::Clear() {
    handles.DeleteAll();
    activeHandle = nullptr;
    m_dragging = false;
    copies.DeleteAll();
    selected.DeleteAll();
    placing = false;
}

// Covers the copies' bounds and the handles' paint areas, plus 6 pixels unless nothing is covered.
RECT NQSelection::Area() const {
    RECT area{};
    for (const DrawObject* c = copies.head; c; c = c->m_pNext)
        area = UnionRect(area, NormalizeRect(c->GetBounds()));
    for (const SelectHandle* h = handles.head; h; h = h->m_pNext)
        area = UnionRect(area, h->PaintArea());
    if (IsRectEmpty(area)) return area;
    // Pens and outlines may reach a few pixels beyond the bounds.
    return Inflate(area, Mapping().PixelsToUnits(6));
}

// The after area is repainted only when it differs from before, so an unchanged area is painted
// once.
void NQSelection::Repaint(const RECT& before) {
    if (!m_canvas) return;
    const RECT after = Area();
    if (!IsRectEmpty(before)) m_canvas->RepaintArea(before);
    if (!IsRectEmpty(after) && !(after == before)) m_canvas->RepaintArea(after);
}

// Repaints where the sheet draws the original object, with the same 6-pixel margin as Area.
void NQSelection::RepaintObject(DrawObject* object) {
    if (!m_canvas) return;
    const RECT b = NormalizeRect(object->GetBounds());
    if (!IsRectEmpty(b)) m_canvas->RepaintArea(Inflate(b, Mapping().PixelsToUnits(6)));
}

// Handle size returns to 3 pixels; the records are appended to any already in `selected` before
// Build.
void NQSelection::Select(std::initializer_list<DrawObject*> objects) {
    handleCx = handleCy = 3;
    for (DrawObject* o : objects)
        selected.Append(new DrawSelectContext(o));
    Build();
}

// With one record, the clone's handles get this selection. When not placing, they also get
// feedback and a context menu handler. With several records, each object is repainted and cloned,
// each clone's CreateHandles gets no selection, and groupFrame becomes the union of the clones'
// normalized bounds under one frame handle. With no records, mode becomes 0.
void NQSelection::Build() {
    const RECT before = Area();
    if (selected.count == 1) {
        DrawSelectContext* rec = selected.head;
        DrawObject* object = rec->object;
        DrawObject* copy = object->Clone(1);
        copies.PushHead(copy);
        object->selected = true;
        rec->copy = copy;
        // Taking the object out of the sheet's pass erases it.
        if (!placing && !(object->GetEditStyle() & kEditStaysDrawn)) RepaintObject(object);
        rec->handleFlags = copy->CreateHandles(this, placing ? 1 : 0);
        if (!placing) {
            for (SelectHandle* h = handles.head; h; h = h->m_pNext)
                h->ShowFeedback(true);
            // The handler is owned by the record and deleted in End or EndGroup.
            rec->menuHandler = copy->CreateContextMenuHandler(m_canvas);
        }
        mode = 1;
    } else if (selected.count > 1) {
        groupFrame = RECT{};
        for (DrawSelectContext* rec = selected.head; rec; rec = rec->m_pNext) {
            RepaintObject(rec->object);
            rec->object->selected = true;
            rec->copy = rec->object->Clone(1);
            copies.PushHead(rec->copy);
            rec->handleFlags = rec->copy->CreateHandles(nullptr, 0);
            groupFrame = UnionRect(groupFrame, NormalizeRect(rec->copy->GetBounds()));
        }
        auto* frame = new GroupSelectionHandle(this);
        frame->UpdateFromObject();
        handles.PushHead(frame);
        mode = 2;
    } else {
        mode = 0;
    }
    Repaint(before);
}

// placing is set before Build, so Build skips the erase repaint, the feedback and the menu
// handler. The first handle then becomes active; with no handles nothing is active, and PlaceClick
// returns false.
void NQSelection::BeginPlacement(DrawObject* object) {
    handleCx = handleCy = 3;
    placing = true;
    selected.PushHead(new DrawSelectContext(object));
    Build();
    SetActiveHandle(handles.head);
}

// The handle takes its position from the object before joining the list, so its first paint is
// already in place.
void NQSelection::AppendHandle(SelectHandle* handle) {
    handle->UpdateFromObject();
    handles.Append(handle);
}

// Follows the list first. After the last handle, a single placing record whose flags carry
// kHandlesMayAddPlacement can grow another handle from its copy. Null ends the placement.
SelectHandle* NQSelection::NextPlacementHandle(SelectHandle* handle) {
    if (handle && handle->m_pNext) return handle->m_pNext;
    if (placing && selected.count == 1 && (selected.head->handleFlags & kHandlesMayAddPlacement))
        return selected.head->copy->AddPlacementHandle(this);
    return nullptr;
}

// The old handle is deactivated first; null only deactivates.
void NQSelection::SetActiveHandle(SelectHandle* handle) {
    if (activeHandle) activeHandle->SetActive(false);
    activeHandle = handle;
    if (activeHandle) activeHandle->SetActive(true);
}

void NQSelection::UpdateHandles() {
    for (SelectHandle* h = handles.head; h; h = h->m_pNext)
        h->UpdateFromObject();
}

// Moves by the step since the last call. For example, lastMouse (100,100) and point (130,90) give
// a step of (30,-10) for every copy and for groupFrame. The frame handle's own frame catches up in
// UpdateHandles.
void NQSelection::MoveGroup(const POINT& point) {
    const POINT step{point.x - lastMouse.x, point.y - lastMouse.y};
    lastMouse = point;
    for (DrawObject* c = copies.head; c; c = c->m_pNext)
        c->Offset(step);
    groupFrame = OffsetRect(groupFrame, step.x, step.y);
}

// Each copy reacts to the space key, and then the handles are refreshed from the changed copies.
void NQSelection::SpaceKey() {
    const RECT before = Area();
    for (DrawObject* c = copies.head; c; c = c->m_pNext)
        c->OnSpaceKey();
    UpdateHandles();
    Repaint(before);
}

RECT NQSelection::GetBounds() const {
    if (mode != 1 && mode != 2) return RECT{};
    RECT area{};
    for (const DrawObject* c = copies.head; c; c = c->m_pNext)
        area = UnionRect(area, NormalizeRect(c->GetBounds()));
    return area;
}

// The first hit in list order wins; the group frame is pushed at the head, so it is tested first.
SelectHandle* NQSelection::HandleAt(const POINT& p) const {
    for (SelectHandle* h = handles.head; h; h = h->m_pNext)
        if (h->HitTest(p)) return h;
    return nullptr;
}

void NQSelection::PressHandle(SelectHandle* handle, const POINT& p) {
    if (!handle) return;
    const RECT before = Area();
    SetActiveHandle(handle);
    m_dragging = true;
    handle->BeginDrag(p);
    Repaint(before);
}

// Ignored unless PressHandle started a drag. UpdateHandles afterwards lets the other handles
// follow the object.
void NQSelection::DragActive(const POINT& p) {
    if (!activeHandle || !m_dragging) return;
    const RECT before = Area();
    activeHandle->Drag(p);
    UpdateHandles();
    Repaint(before);
}

void NQSelection::ReleaseActive(const POINT& p) {
    if (!activeHandle || !m_dragging) return;
    const RECT before = Area();
    activeHandle->EndDrag(p);
    UpdateHandles();
    m_dragging = false;
    SetActiveHandle(nullptr);
    Repaint(before);
}

// Returns false without effect unless placing with an active handle.
bool NQSelection::PlaceClick(const POINT& p, bool endWhenDone) {
    SelectHandle* h = activeHandle;
    if (!placing || !h) return false;
    const RECT before = Area();
    if (!m_dragging) {
        // The first click puts the first handle down where it was pressed.
        h->PlaceAt(p);
        h->BeginDrag(p);
        h->EndDrag(p);
    } else {
        // Later clicks drop the handle that was following the pointer.
        h->EndDrag(p);
        UpdateHandles();
    }
    m_dragging = false;
    SelectHandle* next = NextPlacementHandle(h);
    if (!next) {
        if (endWhenDone) {
            End(kApply);
        } else {
            // Placement stays on, with nothing active, until the caller calls End.
            SetActiveHandle(nullptr);
            Repaint(before);
        }
        return false;
    }
    // The next handle starts at the click and, with m_dragging set, DragActive moves it with the
    // pointer.
    SetActiveHandle(next);
    next->PlaceAt(p);
    next->BeginDrag(p);
    m_dragging = true;
    Repaint(before);
    return true;
}

// A placed object is asked through OnPlaced only on apply. Delete, or an answer with
// kPlacedDiscard, removes it from the sheet, which happens only when there is one. Otherwise the
// copy is applied.
void NQSelection::End(int kind) {
    if (mode == 0 && !placing) return;
    CNQDoc* sheet = m_canvas ? m_canvas->Sheet() : nullptr;
    const RECT before = Area();
    if (placing) {
        DrawSelectContext* rec = selected.head;
        DrawObject* object = rec->object;
        const int answer = kind == kApply ? rec->copy->OnPlaced(m_canvas) : 0;
        if (kind == kDelete || (answer & kPlacedDiscard)) {
            RepaintObject(object);
            if (sheet) sheet->DeleteObject(object);
        } else {
            object->ApplyEdit(rec->copy, sheet);
            object->selected = false;
            RepaintObject(object);
        }
        Clear();
        mode = 0;
        Repaint(before);
        return;
    }
    // Feedback goes off for every kind, including a kGroup that ends nothing.
    for (SelectHandle* h = handles.head; h; h = h->m_pNext)
        h->ShowFeedback(false);
    // kGroup ends only a multiple selection; otherwise the selection and its copies stay.
    if (kind == kGroup) {
        if (mode == 2) EndGroup();
        return;
    }
    // Each original is repainted before the change to erase its old look, and again after an apply
    // for its new one. On delete, rec->object is nulled before the object leaves the sheet.
    for (DrawSelectContext* rec = selected.head; rec; rec = rec->m_pNext) {
        delete rec->menuHandler;
        rec->menuHandler = nullptr;
        DrawObject* object = rec->object;
        RepaintObject(object);
        switch (kind) {
        case kApply:
            object->ApplyEdit(rec->copy, sheet);
            object->selected = false;
            RepaintObject(object);
            break;
        case kCancel:
            object->selected = false;
            object->CancelEdit(rec->copy, sheet);
            break;
        case kDelete:
            rec->object = nullptr;
            if (sheet) sheet->DeleteObject(object);
            break;
        default:
            break;
        }
    }
    Clear();
    mode = 0;
    Repaint(before);
}

// Without a sheet, nothing changes. Otherwise each copy is applied, and its original is moved from
// the sheet into a new group, which then joins the sheet.
void NQSelection::EndGroup() {
    CNQDoc* sheet = m_canvas ? m_canvas->Sheet() : nullptr;
    if (!sheet) return;
    const RECT before = Area();
    auto* group = new DrawGroupObject(sheet);
    for (DrawSelectContext* rec = selected.head; rec; rec = rec->m_pNext) {
        delete rec->menuHandler;
        rec->menuHandler = nullptr;
        DrawObject* object = rec->object;
        RepaintObject(object);
        object->ApplyEdit(rec->copy, sheet);
        object->selected = false;
        sheet->RemoveObject(object);
        group->AddMember(object);
    }
    sheet->AddObject(group);
    RepaintObject(group);
    Clear();
    mode = 0;
    Repaint(before);
}

// Copies are drawn in full only for objects with kEditCopyDrawnInFull, and outlined when their
// handle flags ask for it. Records without a copy or object are skipped. While placing, only the
// active feedback handle is drawn. At rest, all handles are drawn. During a drag, the active
// handle is drawn as feedback, and the others are drawn only when its flags hold
// kHandleOthersStay.
void NQSelection::Paint(DrawDC& dc) {
    for (DrawSelectContext* rec = selected.head; rec; rec = rec->m_pNext) {
        if (!rec->copy || !rec->object) continue;
        if (rec->object->GetEditStyle() & kEditCopyDrawnInFull) rec->copy->Draw(dc, false);
        if (rec->handleFlags & kHandlesDrawOutline) rec->copy->DrawOutline(dc);
    }
    const int activeFlags = activeHandle ? activeHandle->flags : 0;
    for (SelectHandle* h = handles.head; h; h = h->m_pNext) {
        if (placing) {
            h->DrawIfActive(dc);
        } else if (!m_dragging) {
            h->Draw(dc);
        } else if (h == activeHandle) {
            h->DrawIfActive(dc);
        } else if (activeFlags & kHandleOthersStay) {
            h->Draw(dc);
        }
    }
}
