/*
 * Turns the canvas's mouse, key, focus and menu events into selection, handle dragging and the
 * placement of new objects, as a state machine over state. The host supplies the sheet, snapping,
 * the mapping and repaints; the selection owns the handles and ends each edit by applying,
 * cancelling, deleting or grouping. A placement that completes on a click is not ended at once:
 * m_endPending is set, and FinishPending ends it with kApply at the start of the next handler.
 * OnCommand switches tool, which creates the objects to place.
 */
#include "views/workbook/canvas_interaction.h"

#include <cstdlib>

namespace {

// The band's outline reaches a pixel or two beyond its rectangle.
RECT Widened(const RECT& r, int d) {
    return RECT{r.left - d, r.top - d, r.right + d, r.bottom + d};
}

} // namespace

CanvasInteraction::CanvasInteraction(CanvasInputHost* host, NQSelection* selection, NQDrawOptions* defaults)
    : tool(defaults), m_host(host), m_selection(selection) {}

POINT CanvasInteraction::Snapped(const POINT& p) const {
    return m_host->SnappingOn() ? m_host->SnapToGrid(p) : p;
}

bool CanvasInteraction::SelectAt(const POINT& p, DrawObject* after) {
    // Each new selection gets 3 by 3 handles.
    m_selection->handleCx = m_selection->handleCy = 3;
    CNQDoc* sheet = m_host->Sheet();
    // With after set, the search asks for an object past it, which Tab uses to step through
    // objects at one point.
    DrawObject* object = sheet ? sheet->FindObjectAt(p, hitTolerance, after) : nullptr;
    if (!object) return false;
    m_selection->selected.PushHead(new DrawSelectContext(object));
    m_selection->Build();
    return true;
}

bool CanvasInteraction::SelectInRect(const RECT& r) {
    m_selection->handleCx = m_selection->handleCy = 3;
    CNQDoc* sheet = m_host->Sheet();
    if (sheet) sheet->CollectObjectsInRect(r, m_selection->selected);
    m_selection->Build();
    // True only when the rectangle caught at least one object.
    return m_selection->selected.count > 0;
}

void CanvasInteraction::RepaintRubber() {
    if (!rubberDrawn) return;
    // Only the band's four edges change on screen.
    const RECT r = NormalizeRect(rubber);
    // Each edge strip is widened by two pixels in units, so a band from (10, 10) to (50, 30)
    // repaints four thin strips rather than the whole 40 by 20 area.
    const int d = m_host->Mapping().PixelsToUnits(2);
    m_host->RepaintArea(Widened(RECT{r.left, r.top, r.right, r.top}, d));
    m_host->RepaintArea(Widened(RECT{r.left, r.bottom, r.right, r.bottom}, d));
    m_host->RepaintArea(Widened(RECT{r.left, r.top, r.left, r.bottom}, d));
    m_host->RepaintArea(Widened(RECT{r.right, r.top, r.right, r.bottom}, d));
}

void CanvasInteraction::FinishPending() {
    if (!m_endPending) return;
    m_endPending = false;
    m_selection->End(NQSelection::kApply);
}

void CanvasInteraction::LeftPress(const POINT& p) {
    FinishPending();
    switch (state) {
    case kIdle:
        anchor = p;
        pointer = p;
        rubberDrawn = false;
        state = kRubberBand;
        break;
    case kSelected: {
        SelectHandle* handle = m_selection->HandleAt(p);
        m_selection->SetActiveHandle(handle);
        if (!handle) {
            m_selection->End(NQSelection::kApply);
            state = kIdle;
            // A press away from every handle applies the edit, drops the selection and is replayed
            // in idle, so it starts a rubber band.
            LeftPress(p);
            return;
        }
        // Handles flagged kHandleNoSnap get the raw point.
        pointer = (handle->flags & kHandleNoSnap) ? p : Snapped(p);
        m_selection->PressHandle(handle, pointer);
        state = kDraggingHandle;
        break;
    }
    case kPlacing: {
        // If the tool makes no object, the press is ignored.
        DrawObject* object = tool.CreateObject();
        if (!object) return;
        if (CNQDoc* sheet = m_host->Sheet()) sheet->AddObject(object);
        m_selection->BeginPlacement(object);
        pointer = Snapped(p);
        anchor = pointer;
        // True means the object wants more clicks; false means it is complete, and its end waits
        // for the next event.
        if (m_selection->PlaceClick(pointer, false)) {
            state = kPlacingNext;
        } else {
            m_endPending = true;
            state = kPlacing;
        }
        break;
    }
    case kPlacingNext:
        pointer = Snapped(p);
        if (!m_selection->PlaceClick(pointer, false)) {
            m_endPending = true;
            state = kPlacing;
        }
        break;
    default:
        break;
    }
}

void CanvasInteraction::Move(const POINT& p) {
    switch (state) {
    case kRubberBand:
        // The old band is repainted away, then the new one is drawn.
        RepaintRubber();
        pointer = p;
        rubber = RECT{anchor.x, anchor.y, p.x, p.y};
        rubberDrawn = true;
        RepaintRubber();
        break;
    case kDraggingHandle:
    case kPlacingNext: {
        const SelectHandle* active = m_selection->activeHandle;
        POINT q = p;
        const bool snap =
            m_host->SnappingOn() && (state == kPlacingNext || !(active && (active->flags & kHandleNoSnap)));
        if (snap) {
            q = m_host->SnapToGrid(p);
            // A snapped point equal to the last one is dropped, so the object is not dragged again
            // to the same place.
            if (q == pointer) return;
        }
        pointer = q;
        m_selection->DragActive(q);
        break;
    }
    default:
        break;
    }
}

void CanvasInteraction::LeftRelease(const POINT& p) {
    FinishPending();
    switch (state) {
    case kRubberBand: {
        RepaintRubber();
        rubberDrawn = false;
        pointer = p;
        const POINT drag = m_host->DragSize();
        // The hit tolerance for click selection follows the drag width.
        hitTolerance = drag.x;
        // Movement counts when either axis goes beyond half the drag size: with drag.x 4, a 3-unit
        // step gives 6 > 4 and moves, while a 2-unit step gives 4 and is a click.
        const bool moved = 2 * std::abs(p.x - anchor.x) > drag.x || 2 * std::abs(p.y - anchor.y) > drag.y;
        if (moved) {
            const bool any = SelectInRect(NormalizeRect(RECT{anchor.x, anchor.y, p.x, p.y}));
            pickedByClick = false;
            state = any ? kSelected : kIdle;
        } else {
            const bool any = SelectAt(p, nullptr);
            // Only a click selection can be stepped with Tab.
            pickedByClick = any;
            state = any ? kSelected : kIdle;
        }
        break;
    }
    case kDraggingHandle: {
        const SelectHandle* active = m_selection->activeHandle;
        pointer = (active && (active->flags & kHandleNoSnap)) ? p : Snapped(p);
        m_selection->ReleaseActive(pointer);
        state = kSelected;
        break;
    }
    default:
        break;
    }
}

void CanvasInteraction::RightPress(const POINT& p) {
    FinishPending();
    if (state == kIdle || state == kSelected) {
        // A right click first selects as a left click would at that point.
        LeftPress(p);
        LeftRelease(p);
    }
    if (state == kSelected) {
        // Marks the menu open so that FocusLost does not end the selection while it is up.
        contextMenuOpen = true;
        bool shown = false;
        if (m_selection->selected.count == 1 && m_selection->selected.head->copy)
            shown = m_selection->selected.head->copy->OnContextMenu(p, m_host);
        if (!shown) m_host->ShowEditMenu(p);
        contextMenuOpen = false;
    } else if (state == kPlacingNext) {
        SelectHandle* active = m_selection->activeHandle;
        // A right click ends placement only on a handle that allows it.
        if (active && active->endsPlacement) {
            m_selection->SetActiveHandle(nullptr);
            m_endPending = true;
            state = kPlacing;
        }
    }
}

void CanvasInteraction::RightRelease() {
    FinishPending();
}

void CanvasInteraction::CtrlPressed() {
    ctrlDown = true;
    // Holding Ctrl turns snapping off; its release turns snapping on, whatever it was before.
    m_host->SetSnapping(false);
}

void CanvasInteraction::CtrlReleased() {
    ctrlDown = false;
    m_host->SetSnapping(true);
}

void CanvasInteraction::Escape() {
    FinishPending();
    switch (state) {
    case kSelected:
        m_selection->End(NQSelection::kCancel);
        state = kIdle;
        break;
    case kPlacing:
        // Leaves placing mode for the select tool.
        tool.type = DrawTool::kSelect;
        state = kIdle;
        break;
    case kPlacingNext:
        // Deletes the unfinished object and stays ready to place another.
        m_selection->End(NQSelection::kDelete);
        state = kPlacing;
        break;
    default:
        break;
    }
}

void CanvasInteraction::Space() {
    FinishPending();
    const bool one = m_selection->selected.count == 1;
    if (one && (state == kSelected || state == kDraggingHandle || state == kPlacingNext))
        m_selection->SpaceKey();
}

void CanvasInteraction::Tab() {
    FinishPending();
    if (state != kSelected || !pickedByClick || !m_selection->selected.head) return;
    DrawObject* after = m_selection->selected.head->object;
    m_selection->End(NQSelection::kApply);
    // Applies the current selection and looks again at the press point, past the current object;
    // if nothing is found, the canvas goes idle.
    state = SelectAt(anchor, after) ? kSelected : kIdle;
}

void CanvasInteraction::FocusLost() {
    // A lost release (the focus taken mid-gesture) ends the gesture as the
    // release would.
    if (state == kRubberBand || state == kDraggingHandle) LeftRelease(pointer);
    FinishPending();
    if (state == kSelected && !contextMenuOpen) {
        m_selection->End(NQSelection::kApply);
        state = kIdle;
    }
    // The release of Ctrl goes to whoever has the focus now: snap again, as
    // that release would.
    if (ctrlDown) CtrlReleased();
}

int CanvasInteraction::OnCommand(int id, bool update, MenuCommandState* ui) {
    // Handled commands return 1 and unknown ones 0; update passes only fill ui.
    if (id == ID_GROUP) {
        // Only several objects make a group.
        const bool several = state == kSelected && m_selection->selected.count >= 2;
        if (update) {
            if (ui) ui->enabled = several;
        } else if (several) {
            m_selection->End(NQSelection::kGroup);
            state = kIdle;
        }
        return 1;
    }
    const int type = DrawTool::TypeOfCommand(id);
    // The plot tool and ignored commands show enabled but do nothing.
    if (id == ID_TOOL_PLOT || (type < 0 && DrawTool::IsIgnoredCommand(id))) {
        if (update && ui) ui->enabled = true;
        return 1;
    }
    if (type < 0) return 0;
    if (update) {
        if (ui) {
            ui->enabled = true;
            ui->checked = tool.type == type;
        }
        return 1;
    }
    FinishPending();
    if (type == DrawTool::kSelect) {
        // The select command only leaves placing; it never drops a selection.
        if (state == kPlacing && tool.type != DrawTool::kSelect) {
            tool.type = DrawTool::kSelect;
            state = kIdle;
        }
        return 1;
    }
    if (tool.type == type) return 1;
    // A tool switch applies any selection first and is refused while a rubber band, a handle drag
    // or a multi-click placement runs.
    switch (state) {
    case kIdle:
    case kPlacing:
        break;
    case kSelected:
        m_selection->End(NQSelection::kApply);
        break;
    default:
        return 1; // a gesture is running
    }
    state = kPlacing;
    tool.type = type;
    return 1;
}
