#pragma once
// The drawing-object interface: everything that lies on a worksheet or inside
// a drawing is a DrawObject, edited through working copies and handles.

#include "views/drawing/sheet_geometry.h"

#include "platform/archive.h"

#include <cstdint>

class CNQDoc;
class DrawObject;
class NQSelection;
class NQContextMenuHandler;
class QWidget;

// What the selection and the objects need of the canvas that shows a
// worksheet: the mapping, the sheet, repainting and a parent for dialogs. The
// canvas view implements it; tests implement it with a recorder.
class NQDrawCanvas {
public:
    virtual ~NQDrawCanvas() = default;
    virtual const SheetMapping& Mapping() const = 0;
    virtual CNQDoc* Sheet() = 0;
    // Repaints the device area covering the worksheet rectangle.
    virtual void RepaintArea(const RECT& sheetArea) = 0;
    virtual void RepaintAll() = 0;
    virtual QWidget* DialogParent() = 0;
    // Ends any selection edit, keeping the edit, and goes idle.
    virtual void EndSelectionEdit() {}
    // Selects the one object afresh, so that its handles are made again.
    virtual void SelectSingleObject(DrawObject*) {}
};

// Stored type codes.
enum DrawTypeCode : std::int16_t {
    kDrawLine = 1,
    kDrawPolyLine = 2,
    kDrawText = 3,
    kDrawRectangle = 4,
    kPlotDocContext = 5,
    kDrawGroup = 9,
    kDrawDot = 10,
    kPlotSchematic = 11,
    kPlotFormattedText = 12,
    kSchematicComponent = 51,
    kSchTerminal = 54,
    kSubSchematic = 55,
    kQELSchematic = 57,
};

// Bits of the flags CreateHandles answers.
constexpr int kHandlesDrawOutline = 0x1;
constexpr int kHandlesNoOutline = 0x2;
constexpr int kHandlesMayAddPlacement = 0x4;
// Bits of OnPlaced's answer.
constexpr int kPlacedKeep = 0x1;
constexpr int kPlacedDiscard = 0x2;
// Bits of GetEditStyle.
constexpr int kEditStaysDrawn = 0x1;
constexpr int kEditCopyDrawnInFull = 0x2;

// The drawing defaults of one canvas, handed to the constructors of new objects.
class NQDrawOptions {
public:
    virtual ~NQDrawOptions() = default;

    std::int32_t lineWidthAndArrows = 1; // lines: the whole flags word; others: the pen width
    std::uint32_t lineColour = 0;
    std::int32_t lineStyle = 0; // 0 solid, 1 dashed, 2 dotted
    std::uint32_t textColour = 0;
    std::int32_t textFlags = 0x21; // left edge and bottom edge
    std::int32_t dotRadius = 3;    // 1 to 100
    CNQDoc* sheet = nullptr;       // the worksheet the new object goes on
};

class DrawObject {
public:
    DrawObject() = default;
    DrawObject(const DrawObject& other) : bounds(other.bounds) {}
    DrawObject& operator=(const DrawObject&) = delete;

    // 0
    virtual void SetBounds(const RECT&) {}
    // 1: answers true in every class.
    virtual bool IsDrawObject() const { return true; }
    // 2: the workbook is built; result views bind their results here.
    virtual void OnSheetReady(CNQDoc*) {}
    // 3: kEditStaysDrawn, kEditCopyDrawnInFull.
    virtual int GetEditStyle() const { return 0; }
    // 4: storing writes the type code first; loading starts after it.
    virtual void Serialize(Archive&) {}
    // 5
    virtual std::int16_t GetTypeCode() const { return 0; }
    // 6
    virtual void OnSpaceKey() {}
    // 7: kPlacedDiscard in the answer discards the new object.
    virtual int OnPlaced(NQDrawCanvas*) { return 0; }
    // 8
    virtual bool EditProperties(NQDrawCanvas*) { return true; }
    // 9: 0 = no topic.
    virtual int GetHelpContext() const { return 0; }
    // 10
    virtual class SelectHandle* AddPlacementHandle(NQSelection*) { return nullptr; }
    // 11
    virtual ~DrawObject() = default;
    // 12
    virtual RECT GetBounds() const { return bounds; }
    // 13: erase paints in the window background.
    virtual void Draw(DrawDC&, bool /*erase*/) {}
    // 14
    virtual void DrawOutline(DrawDC& dc) { Draw(dc, false); }
    // 15: appends the handles to the selection (none without one); answers flags.
    virtual int CreateHandles(NQSelection* selection, int placing) = 0;
    // 16, 17: embedded views (only plots have one).
    virtual QWidget* CreateInPlaceView() { return nullptr; }
    virtual void EndInPlaceView() {}
    // 18: both corners of the bounds inside (right and bottom edges excluded).
    virtual bool IsInside(const RECT& area) const;
    // 19
    virtual DrawObject* Clone(int workingCopy) const = 0;
    // 20: takes the copy's state; answers whether anything changed.
    virtual bool ApplyEdit(DrawObject* copy, CNQDoc* sheet) = 0;
    // 21
    virtual void CancelEdit(DrawObject*, CNQDoc*) {}
    // 22: the point lies in the bounds.
    virtual bool HitTest(const POINT& point, int tolerance) const;
    // 23, 24, 25
    virtual void BeginHandleDrag(int, const POINT&) {}
    virtual void EndHandleDrag(int, const POINT&) {}
    virtual void DragHandle(int, const POINT&) {}
    // 26
    virtual void Offset(const POINT&) {}
    // 27
    virtual void PlaceHandle(int, const POINT&) {}
    // 28: mode 1 writes point, mode 2 rect.
    virtual void GetHandlePosition(int, POINT*, RECT*, int /*mode*/) const {}
    // 29
    virtual void AttachView(NQDrawCanvas*) {}
    // 30
    virtual bool OnContextMenu(const POINT&, NQDrawCanvas*) { return false; }
    // 31: owned by the caller.
    virtual NQContextMenuHandler* CreateContextMenuHandler(NQDrawCanvas*) { return nullptr; }
    // 32
    virtual int OnNotify(int, int) { return 0; }
    // 33
    virtual void RecalcBounds() {}
    // 34: the worksheet that read the object from its record hands itself
    // over, so that the object can reach its sheet, view and workbook.
    virtual void AttachSheet(CNQDoc*) {}

    // New, empty object of a stored type code; none for codes this program
    // does not rebuild from a record (groups and the schematic drawings) and
    // for codes no layer registered.
    static DrawObject* CreateFromTypeCode(std::int16_t code);

    bool selected = false;
    RECT bounds;
    DrawObject* m_pNext = nullptr;
};

// Makes a new, empty object of one stored type.
using DrawObjectMaker = DrawObject* (*)();
template <class T> DrawObject* MakeDrawObject() {
    return new T();
}
// Adds a stored type to the factory. The drawing's own objects (lines,
// polylines, texts, rectangles, dots) are always there; the plot and
// schematic code register theirs before any record that may hold them is
// read. Codes outside 0 to 63 are ignored.
void RegisterDrawObjectType(std::int16_t code, DrawObjectMaker make);

// Reads one object (type code, then its record) through the factory. Throws
// ArchiveException when the code is not one the factory rebuilds, or not one
// `accepts` (when given) lets stand where the object is read.
DrawObject* ReadDrawObject(Archive& ar, bool (*accepts)(std::int16_t code) = nullptr);
