#pragma once
// The canvas's mouse and key interaction: a click or a rubber band selects,
// handles move and resize the selection's working copies, and the drawing
// tools place new objects point by point. It works in worksheet units on the
// selection and the sheet, so it runs without a screen; the canvas view feeds
// it from its events and paints what it leaves in its state.
//
// States: 0 idle, 1 rubber band (left button held after a press on empty
// canvas), 3 selection at rest, 4 a handle being dragged, 5 a tool chosen and
// waiting for the first click, 6 the next point of a new object following
// the pointer.

#include "views/workbook/draw_tool.h"

#include "views/drawing/selection.h"

#include "core/parameters/context_menu.h"

// What the interaction needs of the canvas beyond the drawing canvas.
class CanvasInputHost : public NQDrawCanvas {
public:
    // The nearest point of the snap grid.
    virtual POINT SnapToGrid(const POINT& p) const = 0;
    virtual bool SnappingOn() const = 0;
    virtual void SetSnapping(bool on) = 0;
    // The system drag rectangle's width and height in worksheet units.
    virtual POINT DragSize() const = 0;
    // The canvas's own menu (Edit with Copy) at a worksheet point.
    virtual void ShowEditMenu(const POINT&) {}
};

class CanvasInteraction {
public:
    enum State : int {
        kIdle = 0,
        kRubberBand = 1,
        kSelected = 3,
        kDraggingHandle = 4,
        kPlacing = 5,
        kPlacingNext = 6,
    };
    // Colour of the rubber band, 0x00BBGGRR.
    static constexpr std::uint32_t kRubberColour = 0x4B86AD;
    // Hit tolerance of clicks before the first rubber band ends.
    static constexpr int kDefaultHitTolerance = 2;

    CanvasInteraction(CanvasInputHost* host, NQSelection* selection, NQDrawOptions* defaults);

    void LeftPress(const POINT& p);
    void Move(const POINT& p);
    void LeftRelease(const POINT& p);
    // A right click: in idle and at rest a left click at the point first,
    // then the selection's context menu; while placing, ends a polyline.
    void RightPress(const POINT& p);
    void RightRelease();
    // Ctrl held moves off the grid; its release switches snapping on.
    void CtrlPressed();
    void CtrlReleased();
    void Escape();
    void Space();
    // Steps through the objects lying under the point of the last click.
    void Tab();
    // The canvas lost the keyboard focus.
    void FocusLost();
    // Tool, group and ignored commands: nonzero when the command is one of
    // them; with update, fills in its enabled and check state.
    int OnCommand(int id, bool update, MenuCommandState* state);

    // A selection made from outside (a plot's marker command).
    void SelectedFromOutside() {
        FinishPending();
        state = kSelected;
        pickedByClick = false;
    }
    void EndedFromOutside() { state = kIdle; }

    // The rubber band's rectangle on screen, normalised; empty when none.
    RECT RubberRect() const { return rubberDrawn ? NormalizeRect(rubber) : RECT{}; }

    int state = kIdle;
    DrawTool tool;
    RECT rubber{};
    bool rubberDrawn = false;
    POINT pointer{};
    POINT anchor{};
    bool pickedByClick = false;
    int hitTolerance = kDefaultHitTolerance;
    bool contextMenuOpen = false;
    bool ctrlDown = false;

private:
    POINT Snapped(const POINT& p) const;
    bool SelectAt(const POINT& p, DrawObject* after);
    bool SelectInRect(const RECT& r);
    void RepaintRubber();
    // A placement whose last click has been taken ends (and the new object
    // opens its dialog) once the click's button is up.
    void FinishPending();

    CanvasInputHost* m_host;
    NQSelection* m_selection;
    bool m_endPending = false;
};
