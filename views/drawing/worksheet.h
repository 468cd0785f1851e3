#pragma once
// A worksheet: a list of drawing objects on a fixed canvas of 260 x 190 mm.

#include "views/drawing/draw_object.h"

#include "core/containers.h"

#include <string>
#include <vector>

class NQResult;

// What the objects of a worksheet ask of the workbook the sheet belongs to:
// whether its one-time initialisation is still to run (objects that show
// results then wait until their sheet is ready) and the result at a dotted
// path ("FREQ_DOMAIN.LoopGain"). The workbook implements it.
class ISheetWorkbook {
public:
    virtual ~ISheetWorkbook() = default;
    virtual bool IsDeferredInitPending() const = 0;
    // Null when no result has that path.
    virtual NQResult* FindResultPath(const std::string& path) = 0;
    // What a file chooser for the workbook's outputs offers, without a
    // suffix (the design's name); empty for none.
    virtual std::string OutputFileStem() const { return {}; }
};

// One selected object in a selection list: the worksheet makes records holding
// only the object; the selection fills in the rest and owns them.
struct DrawSelectContext {
    explicit DrawSelectContext(DrawObject* object) : object(object) {}
    ~DrawSelectContext();
    DrawSelectContext(const DrawSelectContext&) = delete;
    DrawSelectContext& operator=(const DrawSelectContext&) = delete;

    DrawObject* object = nullptr;
    DrawObject* copy = nullptr; // owned by the selection's list of copies
    int handleFlags = 0;
    NQContextMenuHandler* menuHandler = nullptr; // owned
    DrawSelectContext* m_pNext = nullptr;
};

class CNQDoc {
public:
    static constexpr std::int32_t kWidth = 2600;  // 0.1 mm units
    static constexpr std::int32_t kHeight = 1900; // 0.1 mm units

    CNQDoc() = default;
    CNQDoc(const CNQDoc&) = delete;
    CNQDoc& operator=(const CNQDoc&) = delete;
    virtual ~CNQDoc() = default;

    // The first object from the head hit at the point; with `after`, the
    // search starts behind it, wraps round and tests `after` last.
    virtual DrawObject* FindObjectAt(const POINT& point, int tolerance, DrawObject* after = nullptr);
    // Pushes a record for every object inside the area; true when the list is not empty.
    virtual bool CollectObjectsInRect(const RECT& area, Slist<DrawSelectContext>& selection);
    virtual bool DeleteObject(DrawObject* object);
    virtual bool RemoveObject(DrawObject* object);
    virtual void AddObject(DrawObject* object);
    virtual void DeleteAllObjects();
    // Head to tail, so objects added earlier are painted over later ones.
    virtual void DrawObjects(DrawDC& dc, bool skipSelected);

    // The worksheet record: WORD version, int32 count, then each object's
    // record head first. Reading pushes objects at the head, so the order
    // turns round; each object read is handed the sheet (AttachSheet). A
    // damaged record throws ArchiveException; the objects read before the
    // damage stay.
    void Serialize(Archive& ar);

    bool IsModified() const { return m_modified; }
    virtual void SetModifiedFlag(bool modified = true) { m_modified = modified; }

    // The canvas that shows this worksheet; none until the workbook creates it.
    NQDrawCanvas* GetView() const { return m_view; }
    void SetView(NQDrawCanvas* view) { m_view = view; }
    // Every canvas showing the sheet, in the order they came (a design shown
    // in two windows has two); GetView is one of them.
    void AddCanvas(NQDrawCanvas* canvas);
    void RemoveCanvas(NQDrawCanvas* canvas);
    const std::vector<NQDrawCanvas*>& Canvases() const { return m_canvases; }
    // The workbook the sheet belongs to; none for a sheet on its own.
    ISheetWorkbook* GetWorkbook() const { return m_workbook; }
    void SetWorkbook(ISheetWorkbook* workbook) { m_workbook = workbook; }

    Slist<DrawObject> objects;
    // The name on the sheet's tab.
    std::string title;
    // The sheet's help topic (F1 on it), kept in memory only; 0 for none.
    int helpContext = 0;
    std::int32_t width = kWidth;
    std::int32_t height = kHeight;
    CNQDoc* m_pNext = nullptr;

private:
    NQDrawCanvas* m_view = nullptr;
    std::vector<NQDrawCanvas*> m_canvases;
    ISheetWorkbook* m_workbook = nullptr;
    bool m_modified = false;
};
