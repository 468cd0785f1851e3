/*
 * Implements the worksheet's object list: hit testing, collecting objects inside an area, adding,
 * removing and deleting objects, painting them in list order, and writing or reading the sheet
 * record. Every change to the list sets the modified flag, and both saving and loading clear it.
 * An object added while the sheet has a canvas is attached to that view, while an object read from
 * an archive is attached to the sheet itself.
 */
#include "views/drawing/worksheet.h"

#include "core/parameters/context_menu.h"

#include <algorithm>
#include <memory>

DrawSelectContext::~DrawSelectContext() {
    delete menuHandler;
}

// Passing the previous hit as `after` cycles through the objects overlapping one point; `after`
// itself comes back only when no other object is hit there.
DrawObject* CNQDoc::FindObjectAt(const POINT& point, int tolerance, DrawObject* after) {
    if (!after) {
        for (DrawObject* o = objects.head; o; o = o->m_pNext)
            if (o->HitTest(point, tolerance)) return o;
        return nullptr;
    }
    for (DrawObject* o = after->m_pNext; o; o = o->m_pNext)
        if (o->HitTest(point, tolerance)) return o;
    for (DrawObject* o = objects.head; o && o != after; o = o->m_pNext)
        if (o->HitTest(point, tolerance)) return o;
    return after->HitTest(point, tolerance) ? after : nullptr;
}

bool CNQDoc::CollectObjectsInRect(const RECT& area, Slist<DrawSelectContext>& selection) {
    for (DrawObject* o = objects.head; o; o = o->m_pNext)
        if (o->IsInside(area)) selection.PushHead(new DrawSelectContext(o));
    return selection.count > 0;
}

bool CNQDoc::DeleteObject(DrawObject* object) {
    if (!objects.Remove(object)) return false;
    delete object;
    SetModifiedFlag();
    return true;
}

// Unlike DeleteObject, the object is not freed: after a true return the caller owns it.
bool CNQDoc::RemoveObject(DrawObject* object) {
    if (!objects.Remove(object)) return false;
    SetModifiedFlag();
    return true;
}

void CNQDoc::AddCanvas(NQDrawCanvas* canvas) {
    if (canvas && std::find(m_canvases.begin(), m_canvases.end(), canvas) == m_canvases.end())
        m_canvases.push_back(canvas);
}

void CNQDoc::RemoveCanvas(NQDrawCanvas* canvas) {
    m_canvases.erase(std::remove(m_canvases.begin(), m_canvases.end(), canvas), m_canvases.end());
}

void CNQDoc::AddObject(DrawObject* object) {
    if (m_view) object->AttachView(m_view);
    objects.PushHead(object);
    SetModifiedFlag();
}

void CNQDoc::DeleteAllObjects() {
    objects.DeleteAll();
    SetModifiedFlag();
}

void CNQDoc::DrawObjects(DrawDC& dc, bool skipSelected) {
    for (DrawObject* o = objects.head; o; o = o->m_pNext) {
        // An object that stays drawn while edited keeps its place in the pass.
        if (skipSelected && o->selected && !(o->GetEditStyle() & kEditStaysDrawn)) continue;
        o->Draw(dc, false);
    }
}

void CNQDoc::Serialize(Archive& ar) {
    if (ar.IsStoring()) {
        ar << WORD{1} << static_cast<std::int32_t>(objects.count);
        for (DrawObject* o = objects.head; o; o = o->m_pNext)
            o->Serialize(ar);
        SetModifiedFlag(false);
        return;
    }
    WORD version = 0;
    std::int32_t count = 0;
    ar >> version >> count;
    // Each object takes at least its two-byte type code.
    if (count < 0) ar.ThrowCorrupt("negative object count");
    // With a count of 1000 the archive must still hold at least 2000 bytes, so a huge count from a
    // damaged file is refused before any object is read.
    ar.CheckAvailable(static_cast<std::size_t>(count), 2);
    for (std::int32_t i = 0; i < count; ++i) {
        DrawObject* object = ReadDrawObject(ar);
        objects.PushHead(object);
        object->AttachSheet(this);
    }
    SetModifiedFlag(false);
}
