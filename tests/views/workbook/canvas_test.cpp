// The worksheet canvas: mapping, zoom, snap, grid, copy and its dialogs.

#include "workbook_test_helpers.h"

#include "core/ui/in_place_editors.h"
#include "core/ui/parameter_dialogs.h"
#include "platform/recorders.h"
#include "res/command_ids.h"
#include "tests/common/printed_pages.h"
#include "views/drawing/font_manager.h"
#include "views/workbook/canvas_dialogs.h"
#include "views/workbook/canvas_view.h"

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRadioButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace {

// Fixture that builds a view on its own document with message boxes sent to a recorder, so tests
// read box.Boxes() and set answers instead of blocking on a real box. The view is sized to 800 by
// 600 and then given its initial update.
struct CanvasFixture : ::testing::Test {
    // sheet is declared before canvas, so the document exists by the time the view is constructed
    // with its address.
    CanvasFixture() : canvas(&sheet) {
        canvas.SetMessageBox(&box);
        canvas.resize(800, 600);
        canvas.OnInitialUpdate();
    }
    NQFontManager fonts;
    CNQDoc sheet;
    CNQView canvas;
    RecordingMessageBox box;
};

// An object that is exactly its bounds.
class BoxObject : public DrawObject {
public:
    // Drawable whose bounds are the whole object: it fills its bounds in blue, makes no handles,
    // and clones by copying itself.
    explicit BoxObject(const RECT& r) { bounds = r; }
    void Draw(DrawDC& dc, bool) override {
        dc.painter.fillRect(
            QRect(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top), Qt::blue);
    }
    int CreateHandles(NQSelection*, int) override { return 0; }
    DrawObject* Clone(int) const override { return new BoxObject(*this); }
    // Takes the edited copy's bounds as its own and always reports success.
    bool ApplyEdit(DrawObject* copy, CNQDoc*) override {
        bounds = copy->bounds;
        return true;
    }
    void Offset(const POINT& d) override { bounds = OffsetRect(bounds, d.x, d.y); }
};

// Finds the dialog's first ELDblEdit and selects its text, so the typed string replaces the
// current value instead of being appended. If there is no such field, ASSERT_TRUE fails and
// returns before anything is typed.
void TypeNumber(QWidget* dialog, const QString& text) {
    auto* edit = dialog->findChild<ELDblEdit*>();
    ASSERT_TRUE(edit);
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

} // namespace

TEST(CanvasMappingTest, AnInchOfSheetIsAnInchOfDeviceButNeverFewerThan110Pixels) {
    // 254 units at 100 %: 110 px on a 96-ppi screen, 600 px on a 600-ppi printer.
    EXPECT_EQ(SheetMapping(96, 100).ToDevice(POINT{254, 0}).x(), 110);
    // The y sign flips: sheet y of -254 lands at device y 600, so sheet y grows upward while
    // device y grows downward.
    EXPECT_EQ(SheetMapping(600, 100).ToDevice(POINT{254, -254}), QPoint(600, 600));
    // Extent is the number of sheet units in one device inch, and it shrinks as zoom grows: 254 ×
    // 100 / 200 = 127 and 254 × 100 / 50 = 508.
    EXPECT_EQ(SheetMapping(96, 200).Extent(), 127);
    EXPECT_EQ(SheetMapping(96, 50).Extent(), 508);
}

// MappingFor uses the resolution it is given, and the view's zoom still applies: at 200 % an inch
// of sheet becomes 1200 printer pixels.
TEST_F(CanvasFixture, PrinterMappingTakesThePrinterResolution) {
    EXPECT_EQ(canvas.MappingFor(600).ToDevice(POINT{254, 0}).x(), 600);
    canvas.SetZoom(200);
    EXPECT_EQ(canvas.MappingFor(600).ToDevice(POINT{254, 0}).x(), 1200);
}

TEST_F(CanvasFixture, PrintsTheSheetOnOnePageOfThePaperPrintSetupChose) {
    PdfPrinterSetup pdf(QPageSize::A4);
    // As Print Setup leaves the run's printer.
    pdf.Printer().setPageOrientation(QPageLayout::Landscape);
    // The page orientation is set on the printer before the command runs; the 842-point width
    // checked next is what shows that landscape was kept.
    EXPECT_TRUE(canvas.RunCommand(ID_FILE_PRINT_DIRECT));
    EXPECT_EQ(pdf.PageCount(), 1);
    // A4 lying down: 842 by 595 points.
    EXPECT_TRUE(pdf.Bytes().contains("/MediaBox [0 0 842")) << pdf.Bytes().left(2000).toStdString();
    EXPECT_TRUE(box.Boxes().empty());
}

TEST_F(CanvasFixture, APrintThatCannotBeWrittenIsReported) {
    PdfPrinterSetup pdf;
    pdf.Printer().setOutputFileName(QStringLiteral("/nonexistent-folder/sheet.pdf"));
    // RunCommand still returns true, because the command was handled; the failure reaches the user
    // only as exactly one recorded box.
    EXPECT_TRUE(canvas.RunCommand(ID_FILE_PRINT_DIRECT));
    ASSERT_EQ(box.Boxes().size(), 1u);
    EXPECT_EQ(box.Boxes()[0].text, "Cannot print on the file \"/nonexistent-folder/sheet.pdf\".");
}

TEST_F(CanvasFixture, CustomZoomIsTruncatedAndHeldTo25To400Percent) {
    struct Case {
        const char* typed;
        int zoom;
        bool refused;
    };
    // The cases run in order and each one starts from the previous zoom. "24.9" is refused and the
    // zoom stays at the initial 100. "400.7" is truncated to 400. "401" is refused and the zoom
    // stays at the 33 set by the case before it.
    const Case cases[] = {{"24.9", 100, true}, {"400.7", 400, false}, {"33", 33, false}, {"401", 33, true}};
    for (const Case& c : cases) {
        // The answer is set before each dialog so that any refusal box is dismissed with OK.
        box.SetAnswer(IMessageBox::IdOk);
        const std::size_t boxesBefore = box.Boxes().size();
        // The callback is registered before OnZoomCustom, which blocks until the modal dialog
        // closes.
        WhenModal([&](QWidget* d) {
            TypeNumber(d, c.typed);
            PressButton(d, QDialogButtonBox::Ok);
        });
        canvas.OnZoomCustom();
        EXPECT_EQ(canvas.Zoom(), c.zoom) << c.typed;
        if (c.refused) {
            ASSERT_EQ(box.Boxes().size(), boxesBefore + 1) << c.typed;
            EXPECT_EQ(box.Boxes().back().text, "Zoom must be between 25% and 400%");
        } else {
            EXPECT_EQ(box.Boxes().size(), boxesBefore) << c.typed;
        }
    }
    // 33 % makes an inch of device 770 units of sheet.
    canvas.SetZoom(33);
    EXPECT_EQ(canvas.Mapping().Extent(), 770);
}

TEST_F(CanvasFixture, CancelledZoomDialogKeepsTheZoom) {
    WhenModal([&](QWidget* d) {
        TypeNumber(d, "50");
        PressButton(d, QDialogButtonBox::Cancel);
    });
    canvas.OnZoomCustom();
    EXPECT_EQ(canvas.Zoom(), 100);
}

TEST(CanvasSnapTest, SnapsToTheNearestPointHalvesAwayFromZeroInY) {
    struct Case {
        POINT in;
        int spacing;
        POINT out;
    };
    // Worked cases with spacing 25: -37 is -1.48 spacings, which rounds to -25; 38 is 1.52
    // spacings, which rounds to 50. At spacing 50, -25 is exactly -0.5 spacing. It goes to 0 in x
    // but to -50 in y, so the two axes break ties differently.
    const Case cases[] = {{{25, -37}, 25, {25, -25}},
                          {{-13, 13}, 25, {-25, 25}},
                          {{12, -12}, 25, {0, 0}},
                          {{-25, -25}, 50, {0, -50}},
                          {{37, 38}, 25, {25, 50}}};
    for (const Case& c : cases) {
        const POINT p = CNQView::SnapToGrid(c.in, c.spacing, c.spacing);
        EXPECT_EQ(p.x, c.out.x) << c.in.x << "," << c.in.y;
        EXPECT_EQ(p.y, c.out.y) << c.in.x << "," << c.in.y;
    }
}

TEST(CanvasGridTest, GridRunsFromOneSpacingBeforeToOneBeyondTheBox) {
    // From 30 to 130 the lines run from 0, the last multiple of 50 at or below 30, to 150. When
    // both edges lie on the grid, as from 0 to 100, a line is still added one spacing beyond each
    // edge.
    EXPECT_EQ(CNQView::GridLines(30, 130, 50), (std::vector<int>{0, 50, 100, 150}));
    EXPECT_EQ(CNQView::GridLines(-130, -30, 50), (std::vector<int>{-150, -100, -50, 0}));
    EXPECT_EQ(CNQView::GridLines(0, 100, 50), (std::vector<int>{-50, 0, 50, 100, 150}));
}

TEST(CanvasGridTest, DotsAreDrawnAtGridPointsAndNotBelowThreePixels) {
    // 100 %, 110 ppi: 50 units are 21.65 px apart.
    const SheetMapping map(110, 100);
    // Format_RGB32 gives opaque pixels, so pixel() can be compared directly with qRgb values.
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The painter lives in its own scope so that painting ends before any pixels are read.
        QPainter p(&image);
        CNQView::DrawGrid(p, map, image.rect(), 50, 50);
    }
    const QPoint dot = map.ToDevice(POINT{100, -150});
    // The dot at the grid point is dark red, and the pixel 5 px down and right of it stays white,
    // so the dots are only a few pixels across.
    EXPECT_EQ(image.pixel(dot), qRgb(128, 0, 0));
    EXPECT_EQ(image.pixel(dot + QPoint(5, 5)), qRgb(255, 255, 255));

    // 25 %: 2.7 units per pixel; a spacing of 7 units is 2.6 px: no grid.
    const SheetMapping small(110, 25);
    image.fill(Qt::white);
    {
        QPainter p(&image);
        CNQView::DrawGrid(p, small, image.rect(), 7, 7);
    }
    int red = 0;
    // Every non-white pixel is counted, not only red ones, so any mark at all fails the test.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red += image.pixel(x, y) != qRgb(255, 255, 255);
    EXPECT_EQ(red, 0);
}

TEST(CanvasSnapDialogTest, SpacingsInMetresBecomeUnits) {
    // One unit is a tenth of a millimetre: 2.5 mm gives 25 units and 0.26 mm gives 2.6, rounded to
    // 3. 0.04 mm rounds to 0, and negative lengths also give 0.
    EXPECT_EQ(SpacingUnitsOfMetres(2.5e-3), 25);
    EXPECT_EQ(SpacingUnitsOfMetres(0.26e-3), 3);
    EXPECT_EQ(SpacingUnitsOfMetres(0.04e-3), 0);
    EXPECT_EQ(SpacingUnitsOfMetres(-1e-3), 0);
}

TEST_F(CanvasFixture, GridDialogTakesTheTypedSpacingsAndChecks) {
    WhenModal([&](QWidget* d) {
        auto* dialog = static_cast<EditSnapGridDlg*>(d);
        // The click lands 6 px in from the left, on the check box's indicator, so it toggles the
        // box.
        QTest::mouseClick(dialog->GridCheck(), Qt::LeftButton, {},
                          QPoint(6, dialog->GridCheck()->height() / 2));
        dialog->SnapEdit()->setFocus();
        dialog->SnapEdit()->selectAll();
        QTest::keyClicks(dialog->SnapEdit(), "2.5m");
        dialog->GridEdit()->setFocus();
        dialog->GridEdit()->selectAll();
        QTest::keyClicks(dialog->GridEdit(), "0.26m");
        PressButton(d, QDialogButtonBox::Ok);
    });
    canvas.OnSnapGrid();
    EXPECT_EQ(canvas.snapX, 25);
    // Only the snap field was typed, yet both snapX and snapY become 25.
    EXPECT_EQ(canvas.snapY, 25);
    EXPECT_EQ(canvas.gridX, 3);
    EXPECT_EQ(canvas.gridShown, 1);
    EXPECT_EQ(canvas.snapping, 1);
    EXPECT_TRUE(box.Boxes().empty());
}

TEST_F(CanvasFixture, GridDialogRefusesASpacingThatRoundsToNoUnit) {
    // OK is the answer that dismisses the refusal box, so the dialog then stays open for the next
    // step.
    box.SetAnswer(IMessageBox::IdOk);
    WhenModal([&](QWidget* d) {
        auto* dialog = static_cast<EditSnapGridDlg*>(d);
        dialog->SnapEdit()->setFocus();
        dialog->SnapEdit()->selectAll();
        QTest::keyClicks(dialog->SnapEdit(), "0.04m");
        PressButton(d, QDialogButtonBox::Ok);
        // Still open: the field was refused and keeps its old value.
        EXPECT_TRUE(d->isVisible());
        PressButton(d, QDialogButtonBox::Cancel);
    });
    canvas.OnSnapGrid();
    ASSERT_FALSE(box.Boxes().empty());
    EXPECT_EQ(box.Boxes().front().text, "Snap Grid Spacing must be > 0");
    // 25 is the value the fixture's view starts with, so the refused edit left it unchanged.
    EXPECT_EQ(canvas.snapX, 25);
}

TEST_F(CanvasFixture, DrawingOptionsDialogHandsBackStyleColoursAndRadius) {
    // This field is set before the dialog opens so the test can show that pressing OK leaves it at
    // 4.
    canvas.DrawingDefaults().lineWidthAndArrows = 4;
    WhenModal([&](QWidget* d) {
        auto* dialog = static_cast<DrawingOptionsDialog*>(d);
        EXPECT_TRUE(dialog->StyleButton(0)->isChecked());
        QTest::mouseClick(dialog->StyleButton(1), Qt::LeftButton, {},
                          QPoint(6, dialog->StyleButton(1)->height() / 2));
        dialog->RadiusBox()->setValue(7);
        PressButton(d, QDialogButtonBox::Ok);
    });
    canvas.OnDrawingOptions();
    EXPECT_EQ(canvas.DrawingDefaults().lineStyle, 1);
    EXPECT_EQ(canvas.DrawingDefaults().dotRadius, 7);
    EXPECT_EQ(canvas.DrawingDefaults().lineWidthAndArrows, 4);
}

TEST_F(CanvasFixture, CopyIsSizedInTenthsOfAMillimetreAndShowsTheWorkingCopies) {
    auto* rect = new BoxObject(RECT{100, -150, 200, -100});
    sheet.AddObject(rect);
    // With no selection, nothing is offered for copying.
    EXPECT_EQ(canvas.MakeCopyData(), nullptr); // nothing selected
    canvas.SelectSingleObject(rect);
    // State 3 follows selecting a single object; the comment further down calls the state that
    // enables copy a selection at rest.
    ASSERT_EQ(canvas.MouseState(), 3);
    std::unique_ptr<QMimeData> data = canvas.MakeCopyData();
    ASSERT_TRUE(data);
    const QString svg = QString::fromUtf8(data->data("image/svg+xml"));
    // 100 x 50 units and one more each way: 10.1 x 5.1 mm.
    EXPECT_TRUE(svg.contains(QStringLiteral("width=\"10.1mm\""))) << svg.left(400).toStdString();
    EXPECT_TRUE(svg.contains(QStringLiteral("height=\"5.1mm\""))) << svg.left(400).toStdString();
    EXPECT_TRUE(data->hasImage());
    // Command 57634 is copy, which becomes enabled once an object is selected.
    MenuCommandState state = canvas.CommandStateOf(57634);
    EXPECT_TRUE(state.enabled);
}

TEST_F(CanvasFixture, TheRegisteredHandlerSeesCommandsBeforeTheCanvas) {
    // A plot's target that takes zoom 200 % and nothing else.
    struct Target : ICommandTarget {
        // Claims only command 32780 by returning 1. On a menu update it marks the item checked,
        // and on a run it counts the run; every other id returns 0 and goes on to the canvas.
        int OnCmdMsg(int id, int code, MenuCommandState* state) override {
            if (id != 32780) return 0;
            if (code == kMenuUpdate && state) state->checked = true;
            if (code == kMenuRun) ++runs;
            return 1;
        }
        int runs = 0;
    } target;
    {
        // Creating the handler makes it the canvas's current handler for as long as it exists.
        NQDocContextMenuHandler handler(&canvas, &target);
        EXPECT_EQ(canvas.GetCurrentHandler(), &handler);
        EXPECT_TRUE(canvas.RunCommand(32780));
        EXPECT_EQ(target.runs, 1);
        EXPECT_EQ(canvas.Zoom(), 100); // the canvas never saw it
        EXPECT_TRUE(canvas.CommandStateOf(32780).checked);
        // What the target leaves goes on to the canvas.
        EXPECT_TRUE(canvas.RunCommand(32778));
        EXPECT_EQ(canvas.Zoom(), 50);
        // A second handler replaces the first.
        NQDocContextMenuHandler second(&canvas, nullptr);
        EXPECT_EQ(handler.View(), nullptr);
        EXPECT_EQ(canvas.GetCurrentHandler(), &second);
    }
    // Once both handlers have left scope, no handler is current, and 32780 reaches the canvas and
    // sets the zoom to 200 %.
    EXPECT_EQ(canvas.GetCurrentHandler(), nullptr);
    EXPECT_TRUE(canvas.RunCommand(32780));
    EXPECT_EQ(canvas.Zoom(), 200);
    // Copy is off without a selection at rest; unknown commands are nobody's.
    EXPECT_FALSE(canvas.CommandStateOf(57634).enabled);
    EXPECT_FALSE(canvas.RunCommand(12345));
}
