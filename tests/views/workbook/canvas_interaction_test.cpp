// The canvas driven with the mouse and keys on a real widget: selecting,
// dragging handles, placing objects with the drawing tools, and what the
// screen shows meanwhile. Points are given in worksheet units and go through
// the canvas's own mapping. QEL_CANVAS_GRABS names a folder to save pictures
// of gestures in progress for a person to look at.

#include "workbook_test_helpers.h"

#include "platform/recorders.h"
#include "res/command_ids.h"
#include "views/drawing/draw_group.h"
#include "views/drawing/draw_line.h"
#include "views/drawing/draw_rectangle.h"
#include "views/drawing/draw_text.h"
#include "views/drawing/font_manager.h"
#include "views/schematic/schematic_component.h"
#include "views/schematic/sub_schematic.h"
#include "views/workbook/canvas_view.h"

#include <QFocusEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The colour the grabs are searched for as rubber-band pixels; a count of zero means no band is
// left on screen, a count above a hundred means one is drawn.
constexpr QRgb kBand = qRgb(173, 134, 75);

void SaveGrab(const QImage& image, const char* name) {
    const char* dir = std::getenv("QEL_CANVAS_GRABS");
    if (dir && *dir) image.save(QString("%1/canvas_%2.png").arg(dir, name));
}

// True when both coordinates are multiples of 25, the grid step the snapping lands on: (500, -500)
// passes, while (507, -493) fails because -493 % 25 is -18 in C++.
bool OnGrid(const POINT& p) {
    return p.x % 25 == 0 && p.y % 25 == 0;
}

// Counts button releases reaching the widget it filters, so a test can read how many had arrived
// when a modal dialog appeared; returning false lets every event go on to the widget.
class ReleaseCounter : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) ++count;
        return false;
    }
    int count = 0;
};

// The interaction without a screen: a sheet, a selection and a fixed mapping.
class BareHost : public CanvasInputHost {
public:
    const SheetMapping& Mapping() const override { return map; }
    CNQDoc* Sheet() override { return &sheet; }
    // Keeps every repaint rectangle asked for, so a test can check their sizes, such as each
    // rubber-band step asking only for thin strips.
    void RepaintArea(const RECT& r) override { repainted.push_back(r); }
    void RepaintAll() override {}
    QWidget* DialogParent() override { return nullptr; }
    // Snaps to a 25 by 25 grid through the view's static helper: (103, -98) becomes (100, -100)
    // and (390, -212) becomes (400, -200), the line ends RunsWithoutAScreen expects.
    POINT SnapToGrid(const POINT& p) const override { return CNQView::SnapToGrid(p, 25, 25); }
    bool SnappingOn() const override { return snapping; }
    void SetSnapping(bool on) override { snapping = on; }
    POINT DragSize() const override { return POINT{10, 10}; }

    SheetMapping map;
    CNQDoc sheet;
    bool snapping = true;
    std::vector<RECT> repainted;
};

struct InteractionFixture : ::testing::Test {
    // The members are built in declaration order, so the sheet exists before the canvas takes its
    // address. The window must be exposed before OnInitialUpdate and focus, or the test mouse and
    // key events would reach an unmapped widget; EXPECT is used because a constructor cannot use
    // gtest's fatal ASSERT.
    InteractionFixture() : canvas(&sheet) {
        canvas.SetMessageBox(&box);
        canvas.resize(800, 600);
        canvas.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&canvas));
        canvas.OnInitialUpdate();
        canvas.setFocus();
    }
    ~InteractionFixture() override { canvas.hide(); }

    // Mouse events go to the scroll area's viewport, which is where they are delivered; keys go to
    // the canvas itself.
    QWidget* Port() { return canvas.viewport(); }
    // Goes through the canvas's current mapping, scroll included, so the same worksheet point
    // lands on a different pixel once the sheet is scrolled.
    QPoint At(const POINT& p) const { return canvas.Mapping().ToDevice(p); }
    // The worksheet point the canvas takes for a device event at p.
    POINT Seen(const POINT& p) const { return canvas.Mapping().ToSheet(At(p)); }

    void Click(const POINT& p, Qt::MouseButton b = Qt::LeftButton) {
        QTest::mouseClick(Port(), b, {}, At(p));
    }
    void Press(const POINT& p) { QTest::mousePress(Port(), Qt::LeftButton, {}, At(p)); }
    void Release(const POINT& p) { QTest::mouseRelease(Port(), Qt::LeftButton, {}, At(p)); }
    // A move with the buttons as they are (none held follows the pointer).
    void Move(const POINT& p, Qt::MouseButtons held = Qt::NoButton) {
        // Built by hand so the event carries the held buttons; a drag needs the left button
        // reported as down on each move.
        QMouseEvent move(QEvent::MouseMove, QPointF(At(p)), QPointF(Port()->mapToGlobal(At(p))), Qt::NoButton,
                         held, Qt::NoModifier);
        QApplication::sendEvent(Port(), &move);
    }
    // Sends one move halfway before the target, e.g. from (50, -150) to (850, -560) through (450,
    // -355), so the canvas sees the pointer travel in two steps before the release.
    void Drag(const POINT& from, const POINT& to) {
        Press(from);
        Move(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2}, Qt::LeftButton);
        Move(to, Qt::LeftButton);
        Release(to);
    }
    void Key(Qt::Key key) { QTest::keyClick(&canvas, key); }
    void LoseFocus() {
        // Sent straight to the canvas rather than by focusing another widget, so the focus-loss
        // handling runs even though the window has nothing else that can take focus.
        QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(&canvas, &out);
    }
    void Tool(int id) { EXPECT_TRUE(canvas.RunCommand(id)); }
    // Converted to RGB32 so pixel() gives plain QRgb values and two grabs of an unchanged screen
    // compare equal.
    QImage Shot() { return Port()->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    static int Count(const QImage& image, QRgb colour) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixel(x, y) == colour;
        return n;
    }

    NQDrawRectangle* AddRect(const RECT& r) {
        // Built from the canvas's drawing defaults, as a placed rectangle would be, with its
        // colour starting at 0 as the Space test expects.
        auto* rect = new NQDrawRectangle(canvas.DrawingDefaults());
        rect->SetBounds(r);
        sheet.AddObject(rect);
        return rect;
    }
    int State() const { return canvas.MouseState(); }

    NQFontManager fonts;
    CNQDoc sheet;
    // Declared after the sheet, so it is destroyed first and never outlives the sheet it views.
    CNQView canvas;
    RecordingMessageBox box;
};

} // namespace

TEST(CanvasInteractionTest, RunsWithoutAScreen) {
    NQFontManager fonts;
    BareHost host;
    NQSelection selection(&host);
    NQDrawOptions defaults;
    defaults.sheet = &host.sheet;
    CanvasInteraction input(&host, &selection, &defaults);

    // A line: press, the end follows, press again.
    EXPECT_EQ(input.OnCommand(ID_TOOL_LINE, false, nullptr), 1);
    // An off-grid first click: the line's first end is stored snapped to (100, -100).
    input.LeftPress(POINT{103, -98});
    input.LeftRelease(POINT{103, -98});
    // State 6: the first end is fixed and the second follows the pointer.
    EXPECT_EQ(input.state, 6);
    input.Move(POINT{390, -212});
    input.LeftPress(POINT{390, -212});
    input.LeftRelease(POINT{390, -212});
    // State 5: the line is on the sheet and the line tool is still held for the next one.
    EXPECT_EQ(input.state, 5);
    ASSERT_EQ(host.sheet.objects.count, 1);
    auto* line = static_cast<DrawLine*>(host.sheet.objects.head);
    EXPECT_EQ(line->first, (POINT{100, -100}));
    EXPECT_EQ(line->second, (POINT{400, -200}));
    input.Escape();
    EXPECT_EQ(input.state, 0);

    // A rubber band round the line selects it; each band step repaints
    // only the band's edges, never the area inside.
    input.LeftPress(POINT{50, -50});
    host.repainted.clear();
    input.Move(POINT{450, -250});
    input.Move(POINT{460, -260});
    for (const RECT& r : host.repainted) {
        // Normalized first, because a band's corners come in the order the pointer moved and may
        // give negative widths.
        const RECT n = NormalizeRect(r);
        EXPECT_TRUE(n.right - n.left < 20 || n.bottom - n.top < 20);
    }
    input.LeftRelease(POINT{460, -260});
    // State 3 with pickedByClick false: the selection came from the band, not from a click on the
    // object.
    EXPECT_EQ(input.state, 3);
    EXPECT_FALSE(input.pickedByClick);
    EXPECT_EQ(selection.selected.head->object, line);
    EXPECT_EQ(input.hitTolerance, 10);

    // Cancel leaves it as it was.
    input.Escape();
    EXPECT_EQ(input.state, 0);
    EXPECT_FALSE(line->selected);
}

TEST(DrawToolTest, EachToolCommandMakesItsObject) {
    NQFontManager fonts;
    struct Case {
        int command;
        std::int16_t type;
        int kind; // components only
    };
    const Case cases[] = {
        {ID_TOOL_LINE, kDrawLine, -1},
        {ID_TOOL_POLYLINE, kDrawPolyLine, -1},
        {ID_TOOL_TEXT, kDrawText, -1},
        {ID_TOOL_RECTANGLE, kDrawRectangle, -1},
        {ID_TOOL_PLOT, kPlotDocContext, -1},
        {ID_TOOL_RESISTOR, kSchematicComponent, 1},
        {ID_TOOL_INDUCTOR, kSchematicComponent, 9},
        {ID_TOOL_CAPACITOR, kSchematicComponent, 2},
        {ID_TOOL_GROUND, kSchematicComponent, 3},
        {ID_TOOL_VCO, kSchematicComponent, 5},
        {ID_TOOL_VCO_NO_INPUT, kSchematicComponent, 6},
        {ID_TOOL_LABELS, kSchematicComponent, 4},
        {ID_TOOL_TERMINAL, kSchTerminal, -1},
        {ID_TOOL_CHIP_PIN, kSchematicComponent, 7},
        {ID_TOOL_GROUND_BAR, kSchematicComponent, 8},
        {ID_TOOL_LABELS_ONLY, kSchematicComponent, 0},
        {ID_TOOL_DOT, kDrawDot, -1},
    };
    NQDrawOptions defaults;
    for (const Case& c : cases) {
        // TypeOfCommand turns a command id into a tool type, and CreateObject builds a new object
        // of that type, held here by unique_ptr; the kind column gives the component number each
        // schematic tool sets.
        DrawTool tool(&defaults, DrawTool::TypeOfCommand(c.command));
        std::unique_ptr<DrawObject> object(tool.CreateObject());
        ASSERT_TRUE(object) << c.command;
        EXPECT_EQ(object->GetTypeCode(), c.type) << c.command;
        if (c.kind >= 0) {
            EXPECT_EQ(static_cast<SchematicComponent*>(object.get())->kind, c.kind) << c.command;
        }
    }
    // The select tool builds nothing, nor does type 18.
    EXPECT_EQ(DrawTool(&defaults, DrawTool::kSelect).CreateObject(), nullptr);
    EXPECT_EQ(DrawTool(&defaults, 18).CreateObject(), nullptr);
    // A command that is not a tool maps to -1.
    EXPECT_EQ(DrawTool::TypeOfCommand(ID_EDIT_COPY), -1);
}

TEST_F(InteractionFixture, LinePlacedWithTwoClicksOnTheGridKeepsTheTool) {
    Tool(ID_TOOL_LINE);
    EXPECT_EQ(State(), 5);
    // Both points are off the grid; a becomes (500, -500) once snapped.
    const POINT a{507, -493}, b{1190, -760};
    Click(a);
    EXPECT_EQ(State(), 6);
    Move(POINT{900, -600});
    Move(b);
    Click(b);
    // Back in state 5 after the second click, with the line tool still chosen and the new line
    // left unselected.
    EXPECT_EQ(State(), 5);
    EXPECT_EQ(canvas.Interaction().tool.type, DrawTool::kLine);
    ASSERT_EQ(sheet.objects.count, 1);
    auto* line = dynamic_cast<DrawLine*>(sheet.objects.head);
    ASSERT_TRUE(line);
    // Compared against what the canvas computed from the device event, so pixel rounding in the
    // mapping cannot make the check fail.
    EXPECT_EQ(line->first, canvas.SnapToGrid(Seen(a)));
    EXPECT_EQ(line->second, canvas.SnapToGrid(Seen(b)));
    EXPECT_TRUE(OnGrid(line->first) && OnGrid(line->second));
    EXPECT_EQ(line->first, (POINT{500, -500}));
    EXPECT_FALSE(line->selected);
}

TEST_F(InteractionFixture, EscapeWhileTheEndFollowsThePointerLeavesTheSheetAsBefore) {
    AddRect(RECT{100, -500, 400, -200});
    const QImage before = Shot();
    Tool(ID_TOOL_LINE);
    Click(POINT{600, -300});
    Move(POINT{1100, -700});
    EXPECT_NE(Shot(), before); // the line follows the pointer
    // The first Escape drops only the half-placed line: the rectangle stays the sheet's single
    // object, and the screen matches the grab taken before, so the rubber line's pixels were
    // repainted away.
    Key(Qt::Key_Escape);
    EXPECT_EQ(State(), 5);
    EXPECT_EQ(canvas.Interaction().tool.type, DrawTool::kLine);
    EXPECT_EQ(sheet.objects.count, 1);
    EXPECT_EQ(Shot(), before);
    // Escape once more puts the tool away.
    Key(Qt::Key_Escape);
    // The second Escape puts the tool away: state 0 with the select tool.
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(canvas.Interaction().tool.type, DrawTool::kSelect);
}

TEST_F(InteractionFixture, ClicksOnAScrolledSheetLandWhereThePointerIs) {
    // Scrolled by (40, 150) device pixels; the dot lands at (1000, -1300) only if the scroll is
    // counted both when the click is made and when the canvas reads it.
    canvas.verticalScrollBar()->setValue(150);
    canvas.horizontalScrollBar()->setValue(40);
    ASSERT_EQ(canvas.Mapping().Scroll(), QPoint(40, 150));
    Tool(ID_TOOL_DOT);
    Click(POINT{1010, -1290});
    ASSERT_EQ(sheet.objects.count, 1);
    auto* dot = dynamic_cast<DrawDot*>(sheet.objects.head);
    ASSERT_TRUE(dot);
    EXPECT_EQ(dot->centre, (POINT{1000, -1300}));
}

TEST_F(InteractionFixture, RectanglePlacedWithTwoClicks) {
    Tool(ID_TOOL_RECTANGLE);
    // The corners (205, -195) and (790, -610) snap to (200, -200) and (800, -600), so the
    // normalized rectangle is {200, -600, 800, -200}.
    Click(POINT{205, -195});
    Move(POINT{600, -500});
    Click(POINT{790, -610});
    EXPECT_EQ(State(), 5);
    ASSERT_EQ(sheet.objects.count, 1);
    auto* rect = dynamic_cast<NQDrawRectangle*>(sheet.objects.head);
    ASSERT_TRUE(rect);
    EXPECT_EQ(NormalizeRect(rect->rect), (RECT{200, -600, 800, -200}));
}

TEST_F(InteractionFixture, OneClickObjectsOpenTheirDialogAfterTheClickAndCancelRemovesThem) {
    struct Case {
        int tool;
        bool dialog;
        std::int16_t type;
    };
    const Case cases[] = {{ID_TOOL_DOT, false, kDrawDot},
                          {ID_TOOL_TEXT, true, kDrawText},
                          {ID_TOOL_RESISTOR, true, kSchematicComponent},
                          {ID_TOOL_INDUCTOR, true, kSchematicComponent},
                          {ID_TOOL_TERMINAL, true, kSchTerminal}};
    for (const Case& c : cases) {
        for (bool accept : {true, false}) {
            // The dot has no dialog, so it is only tried once, with nothing to cancel.
            if (!c.dialog && !accept) continue;
            sheet.DeleteAllObjects();
            Tool(c.tool);
            // The dialog opens once the click's button is up.
            ReleaseCounter releases;
            // The counter is on the viewport, where the click's release goes; a count of 1 inside
            // the dialog callback shows the dialog opened only after the button came up.
            Port()->installEventFilter(&releases);
            int releasedBeforeDialog = -1;
            if (c.dialog) {
                WhenModal([&, accept](QWidget* d) {
                    releasedBeforeDialog = releases.count;
                    PressButton(d, accept ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
                });
            }
            Click(POINT{1010, -990});
            Port()->removeEventFilter(&releases);
            if (c.dialog) {
                EXPECT_EQ(releasedBeforeDialog, 1) << c.tool;
            }
            EXPECT_EQ(State(), 5) << c.tool;
            // Mode 0: the object just placed is not left selected.
            EXPECT_EQ(canvas.Selection().mode, 0) << c.tool;
            // Cancel removes the placed object, so the sheet is empty again.
            ASSERT_EQ(sheet.objects.count, accept ? 1 : 0) << c.tool << " " << accept;
            if (accept) {
                EXPECT_EQ(sheet.objects.head->GetTypeCode(), c.type) << c.tool;
                EXPECT_FALSE(sheet.objects.head->selected);
            }
        }
    }
}

TEST_F(InteractionFixture, PolylineTakesAPointPerClickAndARightClickEndsIt) {
    Tool(ID_TOOL_POLYLINE);
    const POINT pts[] = {{100, -100}, {400, -100}, {400, -400}};
    // Each click adds a point, and the move after it drives the pending segment; the points
    // already lie on the grid, so they are stored unchanged.
    for (const POINT& p : pts) {
        Click(p);
        Move(POINT{p.x + 60, p.y - 40});
    }
    // The right click ends the polyline with three points; it adds no fourth.
    Click(POINT{800, -800}, Qt::RightButton);
    EXPECT_EQ(State(), 5);
    ASSERT_EQ(sheet.objects.count, 1);
    auto* poly = dynamic_cast<DrawPolyLine*>(sheet.objects.head);
    ASSERT_TRUE(poly);
    ASSERT_EQ(poly->count, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(poly->points[i], pts[i]) << i;

    // One point is no polyline.
    Click(POINT{1000, -300});
    Click(POINT{1200, -300}, Qt::RightButton);
    EXPECT_EQ(State(), 5);
    EXPECT_EQ(sheet.objects.count, 1);
}

TEST_F(InteractionFixture, RubberBandRoundTwoOfThreeSelectsTwoAndShowsItsColourOnlyWhileDragging) {
    AddRect(RECT{100, -500, 400, -200});
    AddRect(RECT{500, -500, 800, -200});
    AddRect(RECT{1000, -500, 1300, -200});
    // The band from (50, -150) to (850, -560) encloses the rectangles spanning x 100 to 800 but
    // not the one starting at x 1000.
    const POINT from{50, -150}, to{850, -560};
    Press(from);
    EXPECT_EQ(State(), 1);
    Move(POINT{400, -300}, Qt::LeftButton);
    Move(to, Qt::LeftButton);
    const QImage during = Shot();
    SaveGrab(during, "rubber_band");
    EXPECT_GT(Count(during, kBand), 100);
    // The band runs along the rectangle from the anchor to the pointer.
    const QRect band = canvas.Mapping().ToDevice(RECT{50, -560, 850, -150});
    int onEdge = 0;
    for (int x = band.left(); x < band.right(); ++x)
        onEdge += during.pixel(x, band.top()) == kBand;
    EXPECT_GT(onEdge, band.width() / 4);
    Release(to);
    // After release, state 3 and mode 2 with both rectangles selected, and no band pixels remain.
    EXPECT_EQ(State(), 3);
    EXPECT_EQ(canvas.Selection().selected.count, 2);
    EXPECT_EQ(canvas.Selection().mode, 2);
    const QImage after = Shot();
    EXPECT_EQ(Count(after, kBand), 0);
    SaveGrab(after, "multiple_selection");
}

TEST_F(InteractionFixture, BandAroundNothingAndASmallMovementEndIdle) {
    AddRect(RECT{100, -500, 400, -200});
    // A band around empty canvas selects nothing and ends idle, leaving no band pixels behind.
    Drag(POINT{1500, -300}, POINT{1700, -700});
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(Count(Shot(), kBand), 0);
    // Within half the drag distance: a click on empty canvas.
    const int half = QApplication::startDragDistance() / 2 - 1;
    Press(POINT{1500, -300});
    QTest::mouseMove(Port(), At(POINT{1500, -300}) + QPoint(half, half));
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, At(POINT{1500, -300}) + QPoint(half, half));
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(canvas.Selection().mode, 0);
    // The same small movement on the rectangle's frame picks it.
    Press(POINT{100, -350});
    QTest::mouseRelease(Port(), Qt::LeftButton, {}, At(POINT{100, -350}) + QPoint(half, 0));
    EXPECT_EQ(State(), 3);
    EXPECT_TRUE(canvas.Interaction().pickedByClick);
}

TEST_F(InteractionFixture, TabStepsThroughOverlappingObjects) {
    // Both frames pass through x = 600.
    NQDrawRectangle* a = AddRect(RECT{200, -600, 600, -300});
    NQDrawRectangle* b = AddRect(RECT{600, -500, 900, -200});
    // The click at (600, -400) lies on both frames; which of the two is picked first is left open,
    // and Tab then steps to the other and back.
    Click(POINT{600, -400});
    ASSERT_EQ(State(), 3);
    DrawObject* first = canvas.Selection().selected.head->object;
    DrawObject* other = first == a ? static_cast<DrawObject*>(b) : a;
    Key(Qt::Key_Tab);
    ASSERT_EQ(State(), 3);
    EXPECT_EQ(canvas.Selection().selected.head->object, other);
    EXPECT_EQ(canvas.Selection().selected.count, 1);
    Key(Qt::Key_Tab);
    EXPECT_EQ(canvas.Selection().selected.head->object, first);
    // Stepping changes only the selection: both objects stay on the sheet.
    EXPECT_EQ(sheet.objects.count, 2);
}

TEST_F(InteractionFixture, RightClickSelectsAndOpensTheObjectsDialogOrTheEditMenu) {
    auto* line = new DrawLine(POINT{200, -800}, POINT{700, -800});
    sheet.AddObject(line);
    AddRect(RECT{1000, -600, 1400, -300});

    QString dialogClass;
    // Cancels whatever modal dialog opens and keeps its class name, so the right click can return.
    WhenModal([&](QWidget* d) {
        dialogClass = d->metaObject()->className();
        PressButton(d, QDialogButtonBox::Cancel);
    });
    Click(POINT{450, -800}, Qt::RightButton);
    EXPECT_EQ(dialogClass, "DrawLineDialog");
    // State 3: the line stays selected after the dialog closes.
    EXPECT_EQ(State(), 3); // the dialog's focus did not end the selection
    EXPECT_EQ(canvas.Selection().selected.head->object, line);

    // A rectangle has no menu of its own: Edit with Copy, enabled at rest.
    QString title;
    std::vector<std::pair<QString, int>> items;
    bool copyEnabled = false;
    // The popup menu runs its own event loop inside the right click, so a 50 ms timer reads its
    // title and actions from within that loop and closes it, letting Click return; copyEnabled
    // ends holding the last action's state, which is Copy's once a single item is asserted.
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        title = menu->title();
        for (QAction* act : menu->actions()) {
            items.emplace_back(act->text(), act->data().toInt());
            copyEnabled = act->isEnabled();
        }
        menu->close();
    });
    Click(POINT{1000, -450}, Qt::RightButton);
    EXPECT_EQ(title, "Edit");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].first, "Copy");
    EXPECT_EQ(items[0].second, 57634);
    EXPECT_TRUE(copyEnabled);
    EXPECT_EQ(State(), 3);
    EXPECT_EQ(canvas.Selection().selected.head->object, sheet.objects.head);
}

TEST_F(InteractionFixture, CtrlDragsOffTheGridAndItsReleaseSwitchesSnappingOn) {
    NQDrawRectangle* rect = AddRect(RECT{200, -600, 600, -300});
    Click(POINT{200, -450});
    ASSERT_EQ(State(), 3);
    // A corner handle of the rectangle.
    SelectHandle* corner = nullptr;
    // Handle id 3 is the one taken as a corner; the test fails if the rectangle has none.
    for (SelectHandle* h = canvas.Selection().handles.head; h; h = h->m_pNext)
        if (h->id == 3) corner = h;
    ASSERT_TRUE(corner);
    const POINT start = corner->point;
    Press(start);
    ASSERT_EQ(State(), 4);
    // Ctrl held during the handle drag turns snapping off, so the corner lands exactly where the
    // canvas read the pointer, off the grid.
    QTest::keyPress(&canvas, Qt::Key_Control);
    EXPECT_EQ(canvas.snapping, 0);
    const POINT target{start.x + 213, start.y - 137};
    Move(POINT{start.x + 100, start.y - 50}, Qt::LeftButton);
    Move(target, Qt::LeftButton);
    Release(target);
    EXPECT_EQ(State(), 3);
    const POINT landed = Seen(target);
    EXPECT_FALSE(OnGrid(landed));
    EXPECT_EQ(corner->point, landed);
    // Releasing Ctrl switches snapping back on.
    QTest::keyRelease(&canvas, Qt::Key_Control);
    EXPECT_EQ(canvas.snapping, 1);
    // Applying hands the corner to the rectangle.
    Click(POINT{2000, -1500});
    EXPECT_EQ(State(), 0);
    const RECT r = NormalizeRect(rect->rect);
    EXPECT_TRUE((r.right == landed.x || r.left == landed.x)) << r.left << " " << r.right;

    // Ctrl's release snaps even when "Snap to Grid" was off.
    canvas.snapping = 0;
    QTest::keyPress(&canvas, Qt::Key_Control);
    QTest::keyRelease(&canvas, Qt::Key_Control);
    EXPECT_EQ(canvas.snapping, 1);
}

TEST_F(InteractionFixture, SpaceTurnsASelectedRectangleMagentaAndBack) {
    NQDrawRectangle* rect = AddRect(RECT{200, -600, 600, -300});
    Click(POINT{600, -450});
    ASSERT_EQ(State(), 3);
    // Space edits the selection's copy, not the rectangle, until the selection is applied.
    auto* copy = dynamic_cast<NQDrawRectangle*>(canvas.Selection().selected.head->copy);
    ASSERT_TRUE(copy);
    Key(Qt::Key_Space);
    EXPECT_EQ(copy->colour, 0xFF00FFu);
    EXPECT_GT(Count(Shot(), qRgb(255, 0, 255)), 50);
    Key(Qt::Key_Space);
    EXPECT_EQ(copy->colour, 0u);
    EXPECT_EQ(Count(Shot(), qRgb(255, 0, 255)), 0);
    // Escape throws the copy away, so the rectangle keeps colour 0.
    Key(Qt::Key_Escape);
    EXPECT_EQ(State(), 0);
    EXPECT_EQ(rect->colour, 0u);
}

TEST_F(InteractionFixture, GroupGathersSeveralObjectsAndDoesNothingWithOne) {
    NQDrawRectangle* a = AddRect(RECT{100, -500, 400, -200});
    AddRect(RECT{500, -500, 800, -200});
    AddRect(RECT{1000, -500, 1300, -200});
    // One object: disabled, nothing changes.
    Click(POINT{100, -350});
    ASSERT_EQ(State(), 3);
    // With one object the group command is disabled; running it anyway leaves state 3, mode 1 and
    // the single copy as they were.
    EXPECT_FALSE(canvas.CommandStateOf(ID_GROUP).enabled);
    canvas.RunCommand(ID_GROUP);
    EXPECT_EQ(State(), 3);
    EXPECT_EQ(canvas.Selection().mode, 1);
    EXPECT_EQ(canvas.Selection().copies.count, 1);
    // The next selection takes only its own object.
    Click(POINT{2000, -1500});
    EXPECT_EQ(State(), 0);
    EXPECT_FALSE(a->selected);
    EXPECT_EQ(canvas.Selection().copies.count, 0);

    Drag(POINT{50, -150}, POINT{850, -560});
    ASSERT_EQ(canvas.Selection().selected.count, 2);
    EXPECT_TRUE(canvas.CommandStateOf(ID_GROUP).enabled);
    // Grouping the two band-selected rectangles turns three sheet objects into two, with the group
    // at the head, and ends the selection.
    canvas.RunCommand(ID_GROUP);
    EXPECT_EQ(State(), 0);
    ASSERT_EQ(sheet.objects.count, 2);
    EXPECT_EQ(sheet.objects.head->GetTypeCode(), kDrawGroup);
    EXPECT_EQ(canvas.Selection().mode, 0);
}

TEST_F(InteractionFixture, FocusLossAppliesARestingSelectionAndEndsALostGesture) {
    NQDrawRectangle* rect = AddRect(RECT{200, -600, 600, -300});
    Click(POINT{200, -450});
    ASSERT_EQ(State(), 3);
    // Losing focus applies a resting selection and leaves it unselected.
    LoseFocus();
    EXPECT_EQ(State(), 0);
    EXPECT_FALSE(rect->selected);

    // A handle drag whose release never comes ends where the pointer was.
    Click(POINT{200, -450});
    SelectHandle* corner = nullptr;
    for (SelectHandle* h = canvas.Selection().handles.head; h; h = h->m_pNext)
        if (h->id == 3) corner = h;
    ASSERT_TRUE(corner);
    const POINT start = corner->point;
    Press(start);
    // The corner starts on the grid and moves 200 across, a multiple of 25, so snapping keeps it
    // at start.x + 200, and the focus loss applies it there.
    Move(POINT{start.x + 200, start.y - 100}, Qt::LeftButton);
    LoseFocus();
    EXPECT_EQ(State(), 0);
    const RECT r = NormalizeRect(rect->rect);
    EXPECT_TRUE(r.right == start.x + 200 || r.left == start.x + 200);

    // A rubber band likewise.
    Press(POINT{50, -150});
    Move(POINT{700, -700}, Qt::LeftButton);
    LoseFocus();
    // A band cut off by focus loss leaves state 1 and leaves no band pixels.
    EXPECT_NE(State(), 1);
    EXPECT_EQ(Count(Shot(), kBand), 0);
}

TEST_F(InteractionFixture, FocusLossWithCtrlDownSwitchesSnappingOn) {
    QTest::keyPress(&canvas, Qt::Key_Control);
    EXPECT_EQ(canvas.snapping, 0);
    // Ctrl's release never comes here, yet losing focus turns snapping back on.
    LoseFocus();
    EXPECT_EQ(canvas.snapping, 1);
}

TEST_F(InteractionFixture, ToolCommandsAreIgnoredDuringAGestureAndCheckMarksFollowTheTool) {
    AddRect(RECT{200, -600, 600, -300});
    // State 1: a rubber band.
    Press(POINT{1500, -300});
    ASSERT_EQ(State(), 1);
    canvas.RunCommand(ID_TOOL_LINE);
    EXPECT_EQ(State(), 1);
    EXPECT_EQ(canvas.Interaction().tool.type, DrawTool::kSelect);
    Release(POINT{1500, -300});
    // State 4: a handle drag.
    Click(POINT{200, -450});
    Press(POINT{200, -600});
    ASSERT_EQ(State(), 4);
    canvas.RunCommand(ID_TOOL_DOT);
    EXPECT_EQ(State(), 4);
    Release(POINT{200, -600});
    // State 6: a line being placed.
    Tool(ID_TOOL_LINE);
    Click(POINT{1200, -1000});
    ASSERT_EQ(State(), 6);
    canvas.RunCommand(ID_TOOL_RECTANGLE);
    EXPECT_EQ(State(), 6);
    EXPECT_EQ(canvas.Interaction().tool.type, DrawTool::kLine);
    Key(Qt::Key_Escape);

    const int tools[] = {ID_TOOL_SELECT,    ID_TOOL_LINE,     ID_TOOL_POLYLINE,     ID_TOOL_TEXT,
                         ID_TOOL_RECTANGLE, ID_TOOL_RESISTOR, ID_TOOL_INDUCTOR,     ID_TOOL_CAPACITOR,
                         ID_TOOL_GROUND,    ID_TOOL_VCO,      ID_TOOL_VCO_NO_INPUT, ID_TOOL_LABELS,
                         ID_TOOL_TERMINAL,  ID_TOOL_CHIP_PIN, ID_TOOL_GROUND_BAR,   ID_TOOL_LABELS_ONLY,
                         ID_TOOL_DOT};
    // After each choice exactly one tool command shows a check mark: the one chosen.
    for (int chosen : {ID_TOOL_CAPACITOR, ID_TOOL_DOT, ID_TOOL_SELECT}) {
        Tool(chosen);
        for (int id : tools)
            EXPECT_EQ(canvas.CommandStateOf(id).checked, id == chosen) << chosen << " " << id;
    }
    EXPECT_EQ(State(), 0);
    // The plot tool is accepted and never chosen.
    EXPECT_TRUE(canvas.RunCommand(ID_TOOL_PLOT));
    EXPECT_EQ(State(), 0);
}

TEST_F(InteractionFixture, LineBeingPlacedFollowsThePointerAndShowsItsHandlesOnceSelected) {
    Tool(ID_TOOL_LINE);
    Click(POINT{300, -300});
    Move(POINT{1100, -900});
    const QImage placing = Shot();
    SaveGrab(placing, "line_placing");
    // The line runs from the first click to the pointer.
    auto darkNear = [](const QImage& image, const QPoint& at) {
        // Counts dark pixels in a five-pixel column centred on the point, allowing for the line's
        // width and rounding.
        int dark = 0;
        for (int dy = -2; dy <= 2; ++dy)
            dark += qGray(image.pixel(at + QPoint(0, dy))) < 100;
        return dark;
    };
    // (700, -600) is the midpoint from (300, -300) to (1100, -900), and (1050, -862) lies within a
    // pixel of that line, whose slope is -0.75.
    EXPECT_GT(darkNear(placing, At(POINT{700, -600})), 0);
    EXPECT_GT(darkNear(placing, At(POINT{1050, -862})), 0);
    Click(POINT{1100, -900});
    Key(Qt::Key_Escape);
    ASSERT_EQ(State(), 0);
    // Selected, the line shows a grey square at each end.
    Click(POINT{700, -600});
    ASSERT_EQ(State(), 3);
    const QImage selected = Shot();
    SaveGrab(selected, "line_selected");
    const QRgb grey = qRgb(0x80, 0x80, 0x80);
    // Two pixels inside each end, so the sample falls within the grey handle square rather than on
    // its edge.
    EXPECT_EQ(selected.pixel(At(POINT{300, -300}) + QPoint(2, 2)), grey);
    EXPECT_EQ(selected.pixel(At(POINT{1100, -900}) + QPoint(-2, -2)), grey);
}

TEST(CanvasFocusTest, TabStaysWithTheCanvasBesideOtherFields) {
    NQFontManager fonts;
    CNQDoc sheet;
    QWidget window;
    // Both widgets are children of the window and are deleted with it; the window is declared
    // after the sheet, so the canvas goes before the sheet it views.
    auto* canvas = new CNQView(&sheet, &window);
    auto* field = new QLineEdit(&window);
    canvas->setGeometry(0, 0, 600, 400);
    field->setGeometry(0, 410, 200, 24);
    window.resize(620, 450);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    canvas->OnInitialUpdate();
    canvas->setFocus();
    ASSERT_TRUE(canvas->hasFocus());
    // With a line edit next in the window, Tab and Backtab would normally move focus; the canvas
    // keeps both keys, which it uses to step through overlapping objects.
    QTest::keyClick(canvas, Qt::Key_Tab);
    EXPECT_TRUE(canvas->hasFocus());
    QTest::keyClick(canvas, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(canvas->hasFocus());
}
