// Help in the running program, by real keys and clicks: F1 opens the topic of
// the pane or dialog that has the keyboard focus, or of the highlighted menu
// item; Shift+F1 the topic of what the next click lands on.

#include "app/command_table.h"
#include "app/context_help.h"
#include "app/dialogs.h"
#include "app/wizard/wizard_page.h"
#include "core/ui/text_logging_view.h"
#include "res/command_ids.h"
#include "tests/app/studio_fixture.h"
#include "tests/app_e2e/program_driver.h"
#include "views/plot/plot_doc_context.h"
#include "views/workbook/canvas_view.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QMenuBar>
#include <QMessageBox>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>

namespace {

struct HelpKeys : StudioFixture {
    void SetUp() override {
        StartProgram();
        frame = studio.Frame();
        help = frame->Help();
        child = NewDesign();
        ASSERT_NE(child, nullptr);
        child->Document()->OnTaskMode(); // every sheet
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        list = child->EditList();
    }
    // The context the help window opened, and closes it: -1 when it opened
    // nothing. The main window is active again, as the user's click makes it.
    int Opened() {
        QApplication::processEvents();
        const int context = help->isVisible() ? help->LastContext() : -1;
        help->hide();
        frame->activateWindow();
        EXPECT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == frame; }, 5000));
        return context;
    }
    // A click on the list's row: the focus cell on its value.
    void ClickValue(const char* caption) {
        EdListRow* row = RowCaptioned(list, caption);
        ASSERT_TRUE(ShowRow(list, row)) << caption;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, ValuePoint(list, row));
    }
    // A message line in the message window, logged as a pass logs it.
    void LogWarning(unsigned messageId) {
        TextLoggingView* log = child->MessageWindow();
        log->LogMessage(messageId, nullptr);
        log->AutoShow();
        QApplication::processEvents();
    }
    // The viewport point of the message window's line.
    QPoint LinePoint(int line) {
        TextLoggingView* log = child->MessageWindow();
        QTextCursor cursor(log->document()->findBlockByNumber(line));
        return log->cursorRect(cursor).center() + QPoint(5, 0);
    }
    // The canvas of a sheet, shown, and the middle of its plot with the title.
    std::pair<CNQView*, QPoint> PlotOn(const QString& sheet, const std::string& title) {
        EXPECT_TRUE(child->WorkbookView()->Strip()->SelectTab(sheet));
        QApplication::processEvents();
        auto* canvas = qobject_cast<CNQView*>(child->WorkbookView()->CurrentView());
        if (!canvas) return {nullptr, {}};
        for (DrawObject* o = canvas->Sheet()->objects.head; o; o = o->m_pNext)
            if (auto* plot = dynamic_cast<PlotDocContext*>(o); plot && plot->PlotTitle() == title)
                return {canvas, canvas->Mapping().ToDevice(NormalizeRect(plot->rect)).center()};
        return {canvas, {}};
    }

    CMainFrame* frame = nullptr;
    HelpWindow* help = nullptr;
    CChildFrame* child = nullptr;
    CEdListView* list = nullptr;
};

} // namespace

// F1 through the main window's shortcut reaches the pane that has the focus:
// the row's topic in the list, the caret line's in the message window; on a
// worksheet, which has no topics of its own, the main window's.
TEST_F(HelpKeys, F1OpensTheTopicOfThePaneWithTheFocus) {
    ClickValue("Loop Bandwidth");
    ASSERT_TRUE(list->hasFocus());
    QTest::keyClick(list, Qt::Key_F1);
    EXPECT_EQ(Opened(), RowCaptioned(list, "Loop Bandwidth")->helpId);

    LogWarning(230);
    TextLoggingView* log = child->MessageWindow();
    QTest::mouseClick(log->viewport(), Qt::LeftButton, {}, LinePoint(0));
    ASSERT_TRUE(log->hasFocus());
    QTest::keyClick(log, Qt::Key_F1);
    EXPECT_EQ(Opened(), HelpContextOfMessage(230));

    auto [canvas, plot] = PlotOn("PLL", "Open Loop Gain and Phase");
    ASSERT_NE(canvas, nullptr);
    QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, plot);
    ASSERT_TRUE(canvas->hasFocus());
    QTest::keyClick(canvas, Qt::Key_F1);
    EXPECT_EQ(Opened(), kMainWindowHelpContext);
}

// F1 on the highlighted item of a menu opened by its keys opens the
// command's topic; the menu closes and the command does not run.
TEST_F(HelpKeys, F1OnAHighlightedMenuItemOpensItsCommandsTopic) {
    QTest::keyClick(frame, Qt::Key_F, Qt::AltModifier);
    QMenu* file = frame->menuBar()->actions().front()->menu();
    ASSERT_TRUE(WaitUntil([file] { return file->isVisible(); }, 5000));
    QTest::keyClick(file, Qt::Key_Down); // "&New" to "&Open..."
    ASSERT_EQ(file->activeAction(), frame->Action(ID_FILE_OPEN));
    bool asked = false;
    frame->SetFileChooser([&asked](bool, const QString&) {
        asked = true;
        return QString();
    });
    QTest::keyClick(file, Qt::Key_F1);
    EXPECT_FALSE(file->isVisible());
    EXPECT_EQ(Opened(), CommandHelpContext(ID_FILE_OPEN));
    EXPECT_FALSE(asked) << "the command ran";
}

// In a dialog F1 opens the dialog's topic; in the wizard of Design Properties
// the shown page's.
TEST_F(HelpKeys, F1InADialogOpensItsTopic) {
    int options = -1;
    int page = -1;
    int pageId = 0;
    ModalSteps steps;
    steps.On<OptionsDialog>("options", [&](OptionsDialog* d) {
        WaitUntil([d] { return d->isVisible(); });
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_F1);
        options = Opened();
        d->reject();
    });
    steps.On<WizardPropSheet>("design properties", [&](WizardPropSheet* w) {
        WaitUntil([w] { return w->isVisible(); });
        ClickButton(w->button(QWizard::NextButton));
        pageId = w->currentId();
        QTest::keyClick(w->focusWidget() ? w->focusWidget() : w, Qt::Key_F1);
        page = Opened();
        w->reject();
    });
    frame->RouteCommand(ID_OPTIONS);
    EXPECT_EQ(options, HelpContextOfDialog(OptionsDialog::kDialogId));
    frame->RouteCommand(ID_DESIGN_PROPERTIES);
    EXPECT_EQ(page, HelpContextOfDialog(pageId));
    EXPECT_NE(pageId, 0);
}

// Shift+F1 turns the pointer into the help pointer; the next click opens the
// topic of the row, the message line or the plot it lands on, or of the
// toolbar command, which then does not run; Escape leaves the mode.
TEST_F(HelpKeys, ShiftF1ThenAClickOpensTheTopicOfWhatWasClicked) {
    ContextHelp* mode = frame->HelpRequests();
    auto enter = [&] {
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frame, Qt::Key_F1,
                        Qt::ShiftModifier);
        ASSERT_TRUE(mode->InMode());
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WhatsThisCursor);
    };
    ClickValue("Loop Bandwidth");

    EdListRow* range = RowCaptioned(list, "Required Range");
    ASSERT_TRUE(ShowRow(list, range));
    enter();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CaptionPoint(list, range));
    EXPECT_FALSE(mode->InMode());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(Opened(), range->helpId);

    LogWarning(230);
    LogWarning(231);
    enter();
    QTest::mouseClick(child->MessageWindow()->viewport(), Qt::LeftButton, {}, LinePoint(1));
    EXPECT_EQ(Opened(), HelpContextOfMessage(231));

    auto [canvas, plot] = PlotOn("PLL", "Open Loop Gain and Phase");
    ASSERT_NE(canvas, nullptr);
    enter();
    QTest::mouseClick(canvas->viewport(), Qt::LeftButton, {}, plot);
    EXPECT_EQ(Opened(), 20717); // "Open Loop Gain and Phase"

    bool asked = false;
    frame->SetFileChooser([&asked](bool, const QString&) {
        asked = true;
        return QString();
    });
    QWidget* save = frame->findChild<QToolBar*>()->widgetForAction(frame->Action(ID_FILE_SAVE));
    ASSERT_NE(qobject_cast<QToolButton*>(save), nullptr);
    enter();
    QTest::mouseClick(save, Qt::LeftButton);
    EXPECT_EQ(Opened(), kCommandHelpContextBase + static_cast<int>(ID_FILE_SAVE));
    EXPECT_FALSE(asked) << "the command ran";

    // A menu opens in the mode; its command's topic opens instead of the command.
    QMenuBar* bar = frame->menuBar();
    QAction* fileMenu = bar->actions().front();
    enter();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(fileMenu).center());
    QMenu* file = fileMenu->menu();
    ASSERT_TRUE(WaitUntil([file] { return file->isVisible(); }, 5000));
    QTest::mouseClick(file, Qt::LeftButton, {},
                      file->actionGeometry(frame->Action(ID_FILE_SAVE_AS)).center());
    EXPECT_FALSE(file->isVisible());
    EXPECT_EQ(Opened(), kCommandHelpContextBase + static_cast<int>(ID_FILE_SAVE_AS));
    EXPECT_FALSE(asked) << "the command ran";

    // The toolbar's own button starts the mode too.
    QWidget* button = frame->findChild<QToolBar*>()->widgetForAction(frame->Action(ID_CONTEXT_HELP));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(mode->InMode());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frame, Qt::Key_Escape);
    EXPECT_FALSE(mode->InMode());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CaptionPoint(list, range));
    EXPECT_EQ(Opened(), -1);
}

// A message box's Help opens the topic and asks again: the help window stays
// above the box and takes clicks while the box waits for its answer.
TEST_F(HelpKeys, TheHelpOfAMessageBoxTakesClicksWhileTheBoxAsksAgain) {
    int asked = 0;
    ModalSteps steps;
    for (const char* step : {"first", "again"}) {
        steps.On<QMessageBox>(step, [&](QMessageBox* box) {
            WaitUntil([box] { return box->isVisible(); });
            if (++asked == 1) {
                ClickButton(box->button(QMessageBox::Help));
                return;
            }
            ASSERT_TRUE(WaitUntil([this] { return help->isVisible(); }, 5000));
            // A click as the window system delivers it: a window the box
            // blocked would never see it.
            QWidget* contents = help->findChild<QToolBar*>()->widgetForAction(help->ContentsAction());
            QTest::mouseClick(help->windowHandle(), Qt::LeftButton, {},
                              contents->mapTo(help, contents->rect().center()));
            EXPECT_EQ(help->Browser()->source().fileName(), QStringLiteral("index.html"));
            ClickButton(box->button(QMessageBox::Ok));
        });
    }
    QtMessageBox messages(frame, help);
    EXPECT_EQ(
        messages.Show("Error 201: Loop Filter Error - ", IMessageBox::OkHelp, HelpContextOfMessage(210)),
        IMessageBox::IdOk);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(help->LastContext(), HelpContextOfMessage(210));
}
