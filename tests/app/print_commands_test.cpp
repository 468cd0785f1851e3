// File > Print and the Edit commands act on the pane that has the focus: the
// parameter list, or the workbook's shown sheet or page; what that view
// cannot serve is greyed. Print Setup sets the printer every print uses.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/main_frame.h"
#include "app/startup.h"
#include "core/ui/edit_list_view.h"
#include "core/ui/text_logging_view.h"
#include "platform/recorders.h"
#include "res/command_ids.h"
#include "tests/app/start_screens.h"
#include "tests/app/studio_fixture.h"
#include "tests/common/design_fixture.h"
#include "tests/common/printed_pages.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/workbook/canvas_view.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QAction>
#include <QPageSetupDialog>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

struct PrintCommands : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(studio.Start(StudioCommandLine{false, {}}, &box, 0));
        EXPECT_TRUE(DismissStartScreens());
        frame = studio.Frame();
        child = frame->NewDesign(SettingsFor(DesignSpec{}));
        ASSERT_NE(child, nullptr);
        child->Document()->OnTaskMode(); // every sheet and the Report
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        QPrinter& printer = frame->Printers().Printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    }
    // Print direct into a new PDF file; its number of pages.
    int PrintDirect() {
        const QString path = pdfs.filePath(QStringLiteral("print%1.pdf").arg(++prints));
        frame->Printers().Printer().setOutputFileName(path);
        frame->RouteCommand(ID_FILE_PRINT_DIRECT);
        return PdfPageCount(path);
    }
    bool Enabled(unsigned id) {
        frame->UpdateCommands();
        return frame->Action(id)->isEnabled();
    }
    void Show(const QString& tab) {
        ASSERT_TRUE(child->WorkbookView()->Strip()->SelectTab(tab));
        QApplication::processEvents();
    }
    void ClickInto(QWidget* w) {
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, 3));
        QApplication::processEvents();
    }

    // The program's settings are the test's own before the program (a
    // member below) opens them.
    FreshConfig config;
    QTemporaryDir pdfs;
    int prints = 0;
    RecordingMessageBox box;
    Studio studio;
    CMainFrame* frame = nullptr;
    CChildFrame* child = nullptr;
};

} // namespace

TEST_F(PrintCommands, PrintAndCopyFollowTheFocusBetweenTheListAndTheWorkbook) {
    Show(QStringLiteral("Report"));
    auto* report = qobject_cast<NQRichEditView*>(child->WorkbookView()->CurrentView());
    ASSERT_NE(report, nullptr);
    CEdListView* list = child->EditList();

    ClickInto(list->viewport());
    ASSERT_TRUE(child->EditListActive());
    EXPECT_TRUE(Enabled(ID_FILE_PRINT));
    EXPECT_TRUE(Enabled(ID_FILE_PRINT_PREVIEW));
    for (unsigned id : {ID_EDIT_COPY, ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_UNDO})
        EXPECT_FALSE(Enabled(id)) << id;
    // A print of the Report ends with its laid-out copy dropped.
    QPrinter& printer = frame->Printers().Printer();
    report->PreparePages(PageGeometry(printer));
    const int listPages = PrintDirect();
    EXPECT_NE(report->PrintedText(), nullptr) << "the Report printed, not the list";
    EXPECT_GT(listPages, 0);
    EXPECT_EQ(static_cast<std::size_t>(listPages), list->PageFirstRows().size());

    ClickInto(report->viewport());
    ASSERT_FALSE(child->EditListActive());
    EXPECT_FALSE(Enabled(ID_EDIT_COPY)); // nothing selected yet
    frame->RouteCommand(ID_EDIT_SELECT_ALL);
    EXPECT_TRUE(Enabled(ID_EDIT_COPY));
    // The Report is read-only.
    for (unsigned id : {ID_EDIT_CUT, ID_EDIT_PASTE, ID_EDIT_UNDO})
        EXPECT_FALSE(Enabled(id)) << id;
    const int reportPages = PrintDirect();
    EXPECT_EQ(report->PrintedText(), nullptr) << "the Report did not print";
    EXPECT_EQ(reportPages, report->PreparePages(PageGeometry(printer)));

    // The message window passes the commands to the workbook, as the frame did.
    ClickInto(child->MessageWindow()->viewport());
    EXPECT_FALSE(child->EditListActive());
    EXPECT_EQ(PrintDirect(), reportPages);
    EXPECT_EQ(report->PrintedText(), nullptr);

    // A worksheet prints on one page; it copies only a selection.
    Show(QStringLiteral("PLL"));
    ASSERT_NE(qobject_cast<CNQView*>(child->WorkbookView()->CurrentView()), nullptr);
    EXPECT_TRUE(Enabled(ID_FILE_PRINT));
    EXPECT_FALSE(Enabled(ID_EDIT_COPY));
    EXPECT_FALSE(Enabled(ID_EDIT_PASTE));
    EXPECT_EQ(PrintDirect(), 1);
    EXPECT_TRUE(box.Boxes().empty());
}

TEST_F(PrintCommands, PrintSetupSetsThePrinterTheNextPrintOfAnyViewUses) {
    bool shown = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* setup = qobject_cast<QPageSetupDialog*>(QApplication::activeModalWidget());
        if (!setup) return;
        shown = true;
        EXPECT_EQ(setup->printer(), &frame->Printers().Printer());
        // The paper lying down, as the user chooses it.
        auto* landscape = setup->findChild<QRadioButton*>(QStringLiteral("landscape"));
        ASSERT_NE(landscape, nullptr);
        landscape->click();
        setup->accept();
    });
    answer.start(10);
    frame->RouteCommand(ID_FILE_PRINT_SETUP);
    answer.stop();
    ASSERT_TRUE(shown);

    Show(QStringLiteral("Report"));
    ClickInto(child->WorkbookView()->CurrentView());
    PrintDirect();
    ClickInto(child->EditList()->viewport());
    PrintDirect();
    for (int i = 1; i <= 2; ++i) {
        QFile file(pdfs.filePath(QStringLiteral("print%1.pdf").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << i;
        // A4 lying down: 842 by 595 points.
        EXPECT_TRUE(file.readAll().contains("/MediaBox [0 0 842")) << i;
    }
}
