#pragma once
// The canvas's selection: working copies of the selected objects, their
// handles, and the end of an edit (apply, cancel, delete, group).
//
// The handles and outlines are state drawn on top of the sheet in the paint
// pass; every change of that state repaints the area it left and the area it
// now covers.

#include "views/drawing/worksheet.h"

#include "core/containers.h"

#include <Qt>

class NQSelection;

// Handle flags.
constexpr int kHandleMovesY = 0x1;
constexpr int kHandleMovesX = 0x2;
constexpr int kHandleFrameRing = 0x8;
constexpr int kHandleWholeRect = 0x10;
constexpr int kHandleDrawnAsFeedback = 0x20;
constexpr int kHandleOthersStay = 0x40;
constexpr int kHandleNoSnap = 0x80;

// Entries of the cursor table.
enum HandleCursor {
    kCursorNone = 0,
    kCursorCross,
    kCursorArrow,
    kCursorNS,
    kCursorWE,
    kCursorNESW,
    kCursorNWSE,
    kCursorMove
};
Qt::CursorShape CursorShapeOf(int cursor);

class SelectHandle {
public:
    SelectHandle(NQSelection* selection, DrawObject* object, int id, int flags, int cursor);
    SelectHandle(const SelectHandle&) = delete;
    SelectHandle& operator=(const SelectHandle&) = delete;

    // 0: the handle's point = p; the object places its handle there.
    virtual void PlaceAt(const POINT& p);
    // 1
    virtual ~SelectHandle() = default;
    // 2: extra feedback while a single selection lasts; none in the base.
    virtual void ShowFeedback(bool) {}
    // 3
    virtual void UpdateFromObject() = 0;
    // 4: 2 when p hits the handle, else 0.
    virtual int HitTest(const POINT& p) const = 0;
    // 5
    virtual void SetActive(bool on) { active = on; }
    // 6, 7, 8: the drag moves the drag point by the mouse steps, in the
    // directions the flags allow.
    virtual void BeginDrag(const POINT& p);
    virtual void Drag(const POINT& p);
    virtual void EndDrag(const POINT& p);
    // 9: nothing in the base.
    virtual void Draw(DrawDC&) {}
    // 10: the resting handles the active handle's flags keep.
    virtual void DrawIfShown(DrawDC& dc, int activeFlags);
    // 11: the moving feedback of an active handle with kHandleDrawnAsFeedback.
    virtual void DrawIfActive(DrawDC& dc);
    // 12: the cursor over the handle, when hit and it has one.
    virtual bool SetCursorIfHit(const POINT& p, Qt::CursorShape* shape) const;
    // The worksheet area the handle paints (for repainting); empty for none.
    virtual RECT PaintArea() const;

    NQSelection* selection;
    DrawObject* object; // the working copy; none for the group frame
    int id;
    int flags;
    int cursor;
    bool active = false;
    POINT point;
    POINT dragPoint;
    POINT lastMouse;
    POINT grabOffset;
    bool endsPlacement = false;
    SelectHandle* m_pNext = nullptr;

protected:
    void Step(const POINT& p);
};

// A grey square at a point, or an undrawn handle covering the object's
// rectangle (kHandleWholeRect), optionally only along its frame.
class RectangularHandle : public SelectHandle {
public:
    RectangularHandle(NQSelection* selection, DrawObject* object, int id, int flags, int cursor);
    void UpdateFromObject() override;
    int HitTest(const POINT& p) const override;
    void Draw(DrawDC& dc) override;
    RECT PaintArea() const override;

    int cx, cy; // half the side of the square, device pixels
    RECT hitRect;
};

// The dotted red frame round a multiple selection; dragging inside it moves
// every copy.
class GroupSelectionHandle : public SelectHandle {
public:
    explicit GroupSelectionHandle(NQSelection* selection);
    void UpdateFromObject() override;
    int HitTest(const POINT& p) const override;
    void BeginDrag(const POINT& p) override;
    void Drag(const POINT& p) override;
    void EndDrag(const POINT& p) override;
    void Draw(DrawDC& dc) override;
    RECT PaintArea() const override;

    RECT frame;
};

class NQSelection {
public:
    enum EndKind { kApply = 0, kCancel = 1, kDelete = 2, kGroup = 3 };

    explicit NQSelection(NQDrawCanvas* canvas = nullptr) { Init(canvas); }
    NQSelection(const NQSelection&) = delete;
    NQSelection& operator=(const NQSelection&) = delete;
    ~NQSelection();

    void Init(NQDrawCanvas* canvas);
    // Working copies and handles for the records in `selected`.
    void Build();
    // Starts placing a new object that is already on the sheet.
    void BeginPlacement(DrawObject* object);
    void End(int kind);
    void AppendHandle(SelectHandle* handle);
    SelectHandle* NextPlacementHandle(SelectHandle* handle);
    void SetActiveHandle(SelectHandle* handle);
    void UpdateHandles();
    void MoveGroup(const POINT& point);
    void SpaceKey();
    // The union of the copies' bounds in modes 1 and 2, else empty.
    RECT GetBounds() const;

    // Selects the objects (records are made here) and builds the selection.
    void Select(std::initializer_list<DrawObject*> objects);

    // The canvas's drag of a handle: press, moves, release.
    SelectHandle* HandleAt(const POINT& p) const;
    void PressHandle(SelectHandle* handle, const POINT& p);
    void DragActive(const POINT& p);
    void ReleaseActive(const POINT& p);
    // A click while placing: the first puts the first handle down at p, later
    // ones drop the handle following the pointer; the next handle then follows
    // the pointer from p. When none is left the placement ends with apply,
    // or, without endWhenDone, waits for the caller's End (so that a dialog
    // the new object opens comes after the click's release). Answers whether
    // the placement goes on.
    bool PlaceClick(const POINT& p, bool endWhenDone = true);

    // The selection's share of a paint pass, drawn after the sheet without
    // its selected objects.
    void Paint(DrawDC& dc);

    NQDrawCanvas* Canvas() const { return m_canvas; }
    const SheetMapping& Mapping() const;

    int mode = 0;
    Slist<DrawObject> copies;
    Slist<DrawSelectContext> selected;
    RECT groupFrame;
    POINT lastMouse;
    SelectHandle* activeHandle = nullptr;
    Slist<SelectHandle> handles;
    bool placing = false;
    int handleCx = 3, handleCy = 3;

private:
    void Clear();
    void EndGroup();
    RECT Area() const;
    // Repaints what the selection covered before a change and covers after it.
    void Repaint(const RECT& before);
    void RepaintObject(DrawObject* object);

    NQDrawCanvas* m_canvas = nullptr;
    bool m_dragging = false;
};
