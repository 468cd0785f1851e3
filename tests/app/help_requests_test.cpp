// Help in the running program, by real keys and clicks: F1 opens the topic of
// the pane, sheet or dialog that has the keyboard focus, or of the highlighted
// menu item; Shift+F1 the topic of what the next click lands on; a message's
// help opens at its own paragraph, and Escape closes the help window.

#include "app/context_help.h"
#include "app/dialogs.h"
#include "app/tips_dialog.h"
#include "app/wizard/wizard_page.h"
#include "app/workbook_layout.h"
#include "core/ui/parameter_dialogs.h"
#include "core/ui/text_logging_view.h"
#include "res/command_ids.h"
#include "res/command_rows.h"
#include "tests/app/context_menus.h"
#include "tests/app/studio_fixture.h"
#include "tests/app_e2e/program_driver.h"
#include "views/plot/plot_doc_context.h"
#include "views/workbook/canvas_view.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QMenuBar>
#include <QMessageBox>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolBar>
#include <QToolButton>

#include <map>
#include <string>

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

struct HelpWindowMaking : StudioFixture {};

} // namespace

// The main window starts without its help window: the first request for a
// topic makes it and shows the topic, and later requests find that window.
TEST_F(HelpWindowMaking, TheFirstRequestForATopicMakesTheHelpWindow) {
    StartProgram();
    CMainFrame* frame = studio.Frame();
    EXPECT_EQ(frame->findChild<HelpWindow*>(), nullptr);
    frame->HelpViewer()->OpenHelpTopic(0);
    HelpWindow* made = frame->findChild<HelpWindow*>();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(made->LastContext(), 0);
    EXPECT_EQ(frame->Help(), made);
    made->hide();
    frame->HelpViewer()->OpenHelpTopic(0);
    EXPECT_EQ(frame->findChildren<HelpWindow*>().size(), 1);
    EXPECT_TRUE(made->isVisible());
    made->hide();
}

// F1 through the main window's shortcut reaches the pane that has the focus:
// the row's topic in the list, the caret line's in the message window, the
// sheet's on a worksheet and the page's on a rich-text page.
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
    EXPECT_EQ(Opened(), DesignSheetHelpContext("PLL"));
    EXPECT_TRUE(help->LastContextHadTopic());

    ASSERT_TRUE(child->WorkbookView()->Strip()->SelectTab(QStringLiteral("Report")));
    QApplication::processEvents();
    QWidget* report = child->WorkbookView()->CurrentView();
    QTest::mouseClick(report, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
    EXPECT_EQ(Opened(), DesignSheetHelpContext("Report"));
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

// In a dialog F1 opens the dialog's topic: Properties (its shown page's),
// Options, the start dialog and Configure Programming; in the wizard of
// Design Properties the shown page's.
TEST_F(HelpKeys, F1InADialogOpensItsTopic) {
    int options = -1;
    int page = -1;
    int pageId = 0;
    std::map<std::string, std::pair<int, bool>> opened;
    auto f1 = [&](const char* name, QWidget* d) {
        WaitUntil([d] { return d->isVisible(); });
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_F1);
        QApplication::processEvents();
        opened[name] = {help->isVisible() ? help->LastContext() : -1, help->LastContextHadTopic()};
        help->hide();
    };
    ModalSteps steps;
    steps.On<OptionsDialog>("options", [&](OptionsDialog* d) {
        WaitUntil([d] { return d->isVisible(); });
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_F1);
        options = Opened();
        d->reject();
    });
    steps.On<ELDoublePropertySheet>("properties", [&](ELDoublePropertySheet* d) {
        f1("properties", d);
        d->reject();
    });
    steps.On<DialogConfigureProgramming>("configure", [&](DialogConfigureProgramming* d) {
        f1("configure", d);
        d->reject();
    });
    steps.On<JzDlg>("tips", [](JzDlg* d) { d->reject(); });
    steps.On<StartingDialog>("start", [&](StartingDialog* d) {
        f1("start", d);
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

    // Properties from the row's context menu.
    ClickValue("Loop Bandwidth");
    ASSERT_TRUE(ChooseFromContextMenu(list->viewport(),
                                      ValuePoint(list, RowCaptioned(list, "Loop Bandwidth")),
                                      QStringLiteral("Properties")));
    ASSERT_TRUE(WaitUntil([&] { return steps.Done("properties"); }, 10000));
    frame->RouteCommand(ID_CONFIGURE_PROGRAMMING);
    frame->RouteCommand(ID_STARTUP_DIALOGS);
    const std::pair<const char*, int> dialogs[] = {
        {"properties", ELDoublePropertySheet::kEditPageId},
        {"configure", DialogConfigureProgramming::kDialogId},
        {"start", StartingDialog::kDialogId},
    };
    for (const auto& [name, id] : dialogs) {
        ASSERT_TRUE(opened.count(name)) << name;
        EXPECT_EQ(opened[name].first, HelpContextOfDialog(id)) << name;
        EXPECT_TRUE(opened[name].second) << name << ": no topic";
    }
    EXPECT_TRUE(help->LastContextHadTopic());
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

// Shift+F1, then a click on each toolbar button, opens that command's topic,
// never the page for a context without one, and runs nothing.
TEST_F(HelpKeys, ShiftF1ThenAClickOnEachToolbarButtonOpensItsCommandsTopic) {
    ContextHelp* mode = frame->HelpRequests();
    bool asked = false;
    frame->SetFileChooser([&asked](bool, const QString&) {
        asked = true;
        return QString();
    });
    int buttons = 0;
    for (QAction* action : frame->ToolBar()->actions()) {
        if (action->isSeparator()) continue;
        QWidget* button = frame->ToolBar()->widgetForAction(action);
        ASSERT_NE(qobject_cast<QToolButton*>(button), nullptr);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frame, Qt::Key_F1,
                        Qt::ShiftModifier);
        ASSERT_TRUE(mode->InMode());
        QTest::mouseClick(button, Qt::LeftButton);
        const std::string tip = action->toolTip().toStdString();
        EXPECT_FALSE(mode->InMode()) << tip;
        EXPECT_EQ(Opened(), CommandHelpContext(action->data().toUInt())) << tip;
        EXPECT_TRUE(help->LastContextHadTopic()) << tip << ": no topic";
        ++buttons;
    }
    EXPECT_EQ(buttons, 13);
    EXPECT_FALSE(asked) << "a command ran";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a command ran";
}

// "Message Help" on an "Error 201" line opens the messages' topic with that
// message's paragraph at the top of the help window.
TEST_F(HelpKeys, MessageHelpOnError201ShowsItsParagraphAtTheTop) {
    LogWarning(230);
    TextLoggingView* log = child->MessageWindow();
    log->LogMessage(210, "C2 would be negative");
    log->AutoShow();
    LogWarning(231);
    ASSERT_TRUE(log->document()->findBlockByNumber(1).text().contains(QStringLiteral("Error 201")));
    ASSERT_TRUE(ChooseFromContextMenu(log->viewport(), LinePoint(1), QStringLiteral("Message Help")));
    ASSERT_TRUE(WaitUntil([this] { return help->isVisible(); }, 5000));
    EXPECT_EQ(help->LastContext(), HelpContextOfMessage(210));
    ASSERT_TRUE(help->LastContextHadTopic());
    QApplication::processEvents();
    QTextBrowser* browser = help->Browser();
    const QTextBlock top = browser->cursorForPosition(QPoint(4, 4)).block();
    EXPECT_TRUE(top.text().contains(QStringLiteral("Error 201"))) << top.text().toStdString();
    EXPECT_GT(browser->verticalScrollBar()->value(), 0) << "the topic opened at its beginning";
}

// Escape closes the help window when it has the keyboard; in the main window
// it leaves the help open.
TEST_F(HelpKeys, EscapeClosesTheHelpWhenItHasTheFocus) {
    ClickValue("Loop Bandwidth");
    QTest::keyClick(list, Qt::Key_F1);
    ASSERT_TRUE(WaitUntil([this] { return help->isVisible(); }, 5000));
    frame->activateWindow();
    ASSERT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == frame; }, 5000));
    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_TRUE(help->isVisible()) << "Escape in the main window closed the help";
    help->activateWindow();
    ASSERT_TRUE(WaitUntil([this] { return QApplication::activeWindow() == help; }, 5000));
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : help, Qt::Key_Escape);
    EXPECT_FALSE(help->isVisible());
}

// A context no topic answers (an installation missing files) shows a page
// that says so and leads to the Contents, without a number.
TEST_F(HelpKeys, AContextWithoutATopicShowsAPlainPage) {
    help->OpenHelpTopic(0x7abcde);
    EXPECT_FALSE(help->LastContextHadTopic());
    const QString text = help->Browser()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("No help topic"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("0x")) || text.contains(QStringLiteral("7abcde")) ||
                 text.contains(QString::number(0x7abcde)))
        << text.toStdString();
    EXPECT_TRUE(help->Browser()->toHtml().contains(QStringLiteral("index.html")));
}
