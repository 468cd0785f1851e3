// The help behind everything the running program offers: a walk through its
// menus, toolbar, context menus, dialogs, messages, parameters, plots,
// sheets and pages finds, for each help context they would ask for, a staged
// topic, and each context is one the build checks the topics against.

#include "app/context_help.h"
#include "app/dialogs.h"
#include "app/help_inventory.h"
#include "app/program_services.h"
#include "app/studio_app.h"
#include "app/study_dialog.h"
#include "app/tips_dialog.h"
#include "app/wizard/freq_wizard.h"
#include "app/wizard/wizard_page.h"
#include "app/workbook_layout.h"
#include "chipdata/chip_library.h"
#include "core/exceptions.h"
#include "core/network/workbook_doc.h"
#include "core/parameters/templates.h"
#include "core/ui/command_item.h"
#include "core/ui/message_window_properties.h"
#include "core/ui/parameter_dialogs.h"
#include "core/ui/printing.h"
#include "core/ui/text_logging_view.h"
#include "platform/file_io.h"
#include "platform/help_topics.h"
#include "platform/recorders.h"
#include "res/command_ids.h"
#include "res/command_rows.h"
#include "res/string_table.h"
#include "tests/app/context_menus.h"
#include "tests/app/studio_fixture.h"
#include "tests/app_e2e/program_driver.h"
#include "tests/common/temp_folder.h"
#include "tests/core/network/data_flow_nodes.h"
#include "views/plot/axis_scale_sheet.h"
#include "views/plot/plot_doc_context.h"
#include "views/plot/plot_document.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/schematic/result_views.h"
#include "views/schematic/schematic_lib.h"
#include "views/workbook/canvas_view.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QFileDialog>
#include <QFontDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QStatusBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

struct HelpWalk : StudioFixture {
    void SetUp() override {
        StartProgram();
        frame = studio.Frame();
        help = frame->Help();
        for (const HelpContextEntry& e : ReachableHelpContexts(studio.App()->Templates()))
            listed.insert(e.context);
        ASSERT_FALSE(listed.empty());
    }
    void OpenDesign() {
        child = NewDesign();
        ASSERT_NE(child, nullptr);
        child->Document()->OnTaskMode(); // every sheet
        list = child->EditList();
        Reactivate();
    }
    // The context is one the build checks, and opening it shows a staged
    // topic, not the page for a context without one.
    ::testing::AssertionResult Answers(int context, const std::string& what) {
        if (context == 0) return ::testing::AssertionFailure() << what << " asks for no topic";
        if (!listed.count(context))
            return ::testing::AssertionFailure()
                   << what << ": context " << context << " is missing from the list the build checks";
        help->OpenHelpTopic(context);
        const bool found = help->LastContextHadTopic() && !help->Browser()->documentTitle().isEmpty();
        Reactivate();
        if (!found) return ::testing::AssertionFailure() << what << ": no topic for context " << context;
        return ::testing::AssertionSuccess();
    }
    // The context the help window shows after an action, -1 when it opened
    // nothing; the help is closed again.
    int Opened() {
        QApplication::processEvents();
        const int context = help->isVisible() ? help->LastContext() : -1;
        Reactivate();
        return context;
    }
    // The help closed and the window the user works in active again, so
    // that its keys reach it.
    void Reactivate() {
        help->hide();
        QWidget* window = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : frame;
        window->activateWindow();
        WaitUntil([window] { return QApplication::activeWindow() == window; }, 5000);
    }
    CNQView* ShowSheet(const QString& name) {
        EXPECT_TRUE(child->WorkbookView()->Strip()->SelectTab(name)) << name.toStdString();
        QApplication::processEvents();
        return qobject_cast<CNQView*>(child->WorkbookView()->CurrentView());
    }
    // F1 in the dialog a command opens shows the dialog's topic.
    template <class D> void F1InDialogOf(unsigned command, int dialogId) {
        F1InDialogOpens<D>(command, HelpContextOfDialog(dialogId));
    }
    template <class D> void F1InDialogOpens(unsigned command, int context) {
        int opened = -1;
        ModalSteps steps;
        steps.On<D>("dialog", [&](D* d) {
            opened = F1In(d);
            d->reject();
        });
        frame->RouteCommand(command);
        const std::string what = "the dialog of command " + std::to_string(command);
        EXPECT_EQ(opened, context) << what;
        EXPECT_TRUE(Answers(opened, what));
    }
    // F1 from the dialog's focus, as the user presses it.
    int F1In(QWidget* dialog) {
        WaitUntil([dialog] { return dialog->isVisible(); }, 5000);
        QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_F1);
        return Opened();
    }

    // Opens the context menu of each pane of an open design, one place each:
    // a numeric row, a choice row and a row's caption of the parameter list,
    // the message window, the tab strip, a plot, a result view, a worksheet
    // and a rich-text page.
    void
    WalkPanes(const std::function<void(const std::string&, CommandPane, QWidget*, const QPoint&)>& walk) {
        // The parameter list: a numeric row, a choice row and a row's caption.
        for (const char* caption : {"Loop Bandwidth", "Propagation Model"}) {
            EdListRow* row = RowCaptioned(list, caption);
            ASSERT_TRUE(ShowRow(list, row)) << caption;
            walk(caption,
                 std::string(caption) == "Loop Bandwidth" ? CommandPane::NumericParameter
                                                          : CommandPane::ChoiceRow,
                 list->viewport(), ValuePoint(list, row));
        }
        EdListRow* bandwidth = RowCaptioned(list, "Loop Bandwidth");
        ASSERT_TRUE(ShowRow(list, bandwidth));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, ValuePoint(list, bandwidth));
        walk("row caption", CommandPane::ChoiceRow, list->viewport(), CaptionPoint(list, bandwidth));

        TextLoggingView* log = child->MessageWindow();
        log->LogMessage(230, nullptr);
        log->AutoShow();
        QApplication::processEvents();
        const QPoint line =
            log->cursorRect(QTextCursor(log->document()->firstBlock())).center() + QPoint(5, 0);
        walk("message window", CommandPane::MessageWindow, log->viewport(), line);

        ScrollTab* strip = child->WorkbookView()->Strip();
        CNQView* canvas = ShowSheet(QStringLiteral("PLL"));
        ASSERT_NE(canvas, nullptr);
        walk("tab strip", CommandPane::WorksheetTab, strip, strip->SelectedTab()->rect.center());
        for (DrawObject* o = canvas->Sheet()->objects.head; o; o = o->m_pNext)
            if (auto* plot = dynamic_cast<PlotDocContext*>(o)) {
                walk("plot", CommandPane::Plot, canvas->viewport(),
                     canvas->Mapping().ToDevice(NormalizeRect(plot->rect)).center());
                break;
            }
        // A result text, taken by its frame.
        canvas = ShowSheet(QStringLiteral("Link"));
        ASSERT_NE(canvas, nullptr);
        for (DrawObject* o = canvas->Sheet()->objects.head; o; o = o->m_pNext)
            if (auto* text = dynamic_cast<PlotFormattedText*>(o)) {
                const RECT r = NormalizeRect(text->rect);
                walk("result view", CommandPane::ResultView, canvas->viewport(),
                     canvas->Mapping().ToDevice(POINT{r.left, (r.top + r.bottom) / 2}));
                break;
            }
        // The block schematic has no menu of its own: the worksheet's.
        canvas = ShowSheet(QStringLiteral("Schematic"));
        ASSERT_NE(canvas, nullptr);
        ASSERT_NE(canvas->Sheet()->objects.head, nullptr);
        walk("worksheet", CommandPane::Canvas, canvas->viewport(),
             canvas->Mapping().ToDevice(NormalizeRect(canvas->Sheet()->objects.head->bounds)).center());
        ASSERT_TRUE(strip->SelectTab(QStringLiteral("Report")));
        QApplication::processEvents();
        auto* page = qobject_cast<NQRichEditView*>(child->WorkbookView()->CurrentView());
        ASSERT_NE(page, nullptr);
        walk("rich-text page", CommandPane::RichTextPage, page->viewport(), QPoint(40, 40));
    }

    CMainFrame* frame = nullptr;
    HelpWindow* help = nullptr;
    CChildFrame* child = nullptr;
    CEdListView* list = nullptr;
    std::set<int> listed;
};

// Every item of every menu of the menu bar, with and without a design, is a
// row of the command table, and the context-help click on it opens a topic;
// every command the table places in a menu or on the toolbar is there.
TEST_F(HelpWalk, EveryMenuItemAndToolbarButtonOpensItsCommandsTopic) {
    std::set<unsigned> shown;
    std::vector<std::pair<int, std::string>> topics;
    auto walkMenus = [&](const char* state) {
        for (QAction* top : frame->menuBar()->actions()) {
            QMenu* menu = top->menu();
            if (!menu || !top->isVisible()) continue;
            menu->popup(frame->mapToGlobal(QPoint(10, 10)));
            ASSERT_TRUE(WaitUntil([menu] { return menu->isVisible(); }, 5000));
            for (QAction* a : menu->actions()) {
                if (a->isSeparator() || !a->isVisible() || a->data().isNull()) continue;
                const std::string what =
                    std::string(state) + " " + top->text().toStdString() + " > " + a->text().toStdString();
                const unsigned id = a->data().toUInt();
                const CommandRow* row = FindCommand(id);
                ASSERT_NE(row, nullptr) << what << " is no row of the command table";
                EXPECT_EQ(a->statusTip().toStdString(), row->prompt) << what;
                shown.insert(row->id);
                const int context =
                    frame->HelpRequests()->HelpContextAt(menu, menu->actionGeometry(a).center());
                EXPECT_EQ(context, CommandHelpContext(*row)) << what;
                topics.emplace_back(context, what);
            }
            menu->close();
            // The help window would close the menu: its topics open now.
            for (const auto& [context, what] : topics)
                EXPECT_TRUE(Answers(context, what));
            topics.clear();
        }
    };
    walkMenus("without a design:");
    OpenDesign();
    walkMenus("with a design:");
    for (QAction* a : frame->ToolBar()->actions()) {
        if (a->isSeparator()) continue;
        QWidget* button = frame->ToolBar()->widgetForAction(a);
        const int context = frame->HelpRequests()->HelpContextAt(button, button->rect().center());
        EXPECT_TRUE(Answers(context, "toolbar button " + a->toolTip().toStdString()));
        shown.insert(a->data().toUInt());
    }
    for (const CommandRow& row : CommandTable()) {
        if ((row.menu != MenuPlace::None && row.menu != MenuPlace::Context &&
             row.menu != MenuPlace::Unreached) ||
            row.toolbar != 0) {
            EXPECT_TRUE(shown.count(row.id)) << "\"" << row.text << "\" (" << row.id << ") is in no menu";
        }
    }
}

// The panes' context menus: each item is a row of the command table (the
// same id and text), shows its prompt when the keys highlight it, and opens a
// topic; F1 on a highlighted item opens it.
TEST_F(HelpWalk, EveryContextMenuItemIsACommandWithATopic) {
    OpenDesign();
    std::set<std::string> panes;
    // The topics are opened once the menus are closed: the help window would close them.
    std::vector<std::pair<int, std::string>> topics;
    auto walk = [&](const std::string& pane, QWidget* widget, const QPoint& at) {
        const bool opened = VisitContextMenu(widget, at, [&](QMenu* menu, QAction* a) {
            panes.insert(pane);
            const std::string what = pane + ": " + a->text().toStdString();
            const CommandRow* row = FindCommand(a->data().toUInt(), a->text().toStdString());
            ASSERT_NE(row, nullptr) << what << " is no row of the command table";
            EXPECT_EQ(QString::fromUtf8(row->text).remove('&'), a->text().remove('&')) << what;
            if (a->isEnabled()) {
                for (int i = 0; i < menu->actions().size() && menu->activeAction() != a; ++i)
                    QTest::keyClick(menu, Qt::Key_Down);
                EXPECT_EQ(menu->activeAction(), a) << what;
                EXPECT_EQ(frame->statusBar()->currentMessage().toStdString(), row->prompt) << what;
            }
            topics.emplace_back(CommandHelpContext(*row), what);
        });
        EXPECT_TRUE(opened) << "no context menu on the " << pane;
    };
    WalkPanes([&](const std::string& pane, CommandPane, QWidget* widget, const QPoint& at) {
        walk(pane, widget, at);
    });
    TextLoggingView* log = child->MessageWindow();
    const QPoint line = log->cursorRect(QTextCursor(log->document()->firstBlock())).center() + QPoint(5, 0);
    EXPECT_EQ(panes.size(), 9u);
    for (const auto& [context, what] : topics)
        EXPECT_TRUE(Answers(context, what));

    // F1 on the highlighted item of an open menu.
    VisitContextMenu(log->viewport(), line, [this](QMenu* menu, QAction* a) {
        if (a->text() != QStringLiteral("Hide") || !menu->isVisible()) return;
        menu->setActiveAction(a);
        QTest::keyClick(menu, Qt::Key_F1);
        EXPECT_FALSE(menu->isVisible());
        EXPECT_EQ(Opened(), CommandHelpContext(ID_MESSAGE_HIDE));
    });
}

// Each pane builds its context menu from its rows: every item is the pane's
// own row of its command (the text with its mnemonic, the prompt and the
// topic), in the rows' order; the panes whose items do not depend on the
// clicked thing show every row they have.
TEST_F(HelpWalk, EachPanesContextMenuIsMadeFromItsRows) {
    OpenDesign();
    std::set<CommandPane> panes;
    WalkPanes([&](const std::string& pane, CommandPane expected, QWidget* widget, const QPoint& at) {
        std::vector<const CommandRow*> shown;
        const bool opened = VisitContextMenu(widget, at, [&](QMenu*, QAction* a) {
            const CommandRow* row = FindPaneCommand(expected, a->data().toUInt());
            ASSERT_NE(row, nullptr) << pane << ": \"" << a->text().toStdString()
                                    << "\" is no row of the pane";
            EXPECT_EQ(a->text().toStdString(), row->text) << pane;
            EXPECT_EQ(a->statusTip().toStdString(), row->prompt) << pane;
            EXPECT_EQ(CommandItemHelpContext(*a), CommandHelpContext(*row)) << pane;
            shown.push_back(row);
        });
        ASSERT_TRUE(opened) << "no context menu on the " << pane;
        panes.insert(expected);
        // The rows are one array: their addresses give their order.
        EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end())) << pane;
        if (expected == CommandPane::NumericParameter || expected == CommandPane::ChoiceRow) return;
        std::vector<const CommandRow*> all;
        for (const CommandRow& row : CommandTable())
            if (row.menu == MenuPlace::Context && row.pane == expected) all.push_back(&row);
        EXPECT_EQ(shown, all) << pane;
    });
    EXPECT_EQ(panes.size(), 8u);
}

// F1 in every dialog, property page and wizard page the program opens shows
// that dialog's topic; a chooser of its own (the font) shows its owner's.
TEST_F(HelpWalk, F1InEveryDialogOpensItsTopic) {
    OpenDesign();
    std::map<std::string, int> opened;
    auto expect = [&](const char* name, int dialogId) {
        ASSERT_TRUE(opened.count(name)) << name << " did not open";
        EXPECT_EQ(opened[name], HelpContextOfDialog(dialogId)) << name;
        EXPECT_TRUE(Answers(opened[name], name));
    };
    // The dialogs the commands open.
    F1InDialogOf<CAboutDlg>(ID_APP_ABOUT, CAboutDlg::kDialogId);
    F1InDialogOf<OptionsDialog>(ID_OPTIONS, OptionsDialog::kDialogId);
    F1InDialogOf<DialogConfigureProgramming>(ID_CONFIGURE_PROGRAMMING, DialogConfigureProgramming::kDialogId);
    F1InDialogOf<QELFreqWizard>(ID_FREQUENCY_WORKSHEET, QELFreqWizard::kDialogId);
    F1InDialogOf<StudyDialog>(ID_STUDY_SWEEP, StudyDialog::kSweepDialogId);
    F1InDialogOf<StudyDialog>(ID_STUDY_TOLERANCE, StudyDialog::kToleranceDialogId);
    // File > Open and Print Setup: Qt's own choosers, with topics of their own.
    F1InDialogOf<QFileDialog>(ID_FILE_OPEN, kFileOpenDialogId);
    F1InDialogOf<QPageSetupDialog>(ID_FILE_PRINT_SETUP, kPrintSetupDialogId);
    // Save As's chooser opens the topic of the command.
    F1InDialogOpens<QFileDialog>(ID_FILE_SAVE_AS, CommandHelpContext(ID_FILE_SAVE_AS));
    ModalSteps steps;
    // The start-up screens: the welcome pages or a tip, then the start dialog.
    steps.On<JzDlg>("tips", [&](JzDlg* d) {
        opened["tips"] = F1In(d);
        d->reject();
    });
    steps.On<StartingDialog>("start", [&](StartingDialog* d) {
        opened["start"] = F1In(d);
        d->reject();
    });
    frame->RouteCommand(ID_STARTUP_DIALOGS);
    expect("tips", JzDlg::kDialogId);
    expect("start", StartingDialog::kDialogId);
    // Every page of Design Properties.
    std::set<int> pages;
    steps.On<WizardPropSheet>("wizard", [&](WizardPropSheet* w) {
        for (int i = 0; i < 6; ++i) {
            const int id = w->currentId();
            if (pages.insert(id).second) {
                const int context = F1In(w);
                EXPECT_EQ(context, HelpContextOfDialog(id));
                EXPECT_TRUE(Answers(context, "wizard page " + std::to_string(id)));
            }
            QAbstractButton* next = w->button(QWizard::NextButton);
            if (!next->isVisible() || !next->isEnabled()) break;
            ClickButton(next);
        }
        w->reject();
    });
    frame->RouteCommand(ID_DESIGN_PROPERTIES);
    EXPECT_GE(pages.size(), 3u);

    // The parameter's Properties sheet, both pages.
    EdListRow* bandwidth = RowCaptioned(list, "Loop Bandwidth");
    ASSERT_TRUE(ShowRow(list, bandwidth));
    steps.On<ELDoublePropertySheet>("properties", [&](ELDoublePropertySheet* sheet) {
        opened["properties edit"] = F1In(sheet);
        sheet->Tabs()->setCurrentWidget(sheet->FormatPage());
        opened["properties format"] = F1In(sheet);
        sheet->reject();
    });
    ASSERT_TRUE(
        ChooseFromContextMenu(list->viewport(), ValuePoint(list, bandwidth), QStringLiteral("Properties")));
    ASSERT_TRUE(WaitUntil([&] { return steps.Done("properties"); }, 10000));
    expect("properties edit", ELDoublePropertySheet::kEditPageId);
    expect("properties format", ELDoublePropertySheet::kFormatPageId);

    // The message window's properties and its font chooser, which opens
    // while the step that answers the properties still runs.
    ModalSteps nested;
    nested.On<QFontDialog>("font", [&](QFontDialog* d) {
        opened["font"] = F1In(d);
        d->reject();
    });
    steps.On<MessageWindowProperties>("message window", [&](MessageWindowProperties* d) {
        opened["message window"] = F1In(d);
        ClickButton(ButtonNamed(d, QStringLiteral("Font")));
        d->reject();
    });
    child->MessageWindow()->OnProperties();
    expect("message window", MessageWindowProperties::kDialogId);
    expect("font", MessageWindowProperties::kDialogId);

    // A worksheet's name, a plot's axes and its marker's position.
    steps.On<DlgEdTabName>("rename", [&](DlgEdTabName* d) {
        opened["rename"] = F1In(d);
        d->reject();
    });
    CNQView* canvas = ShowSheet(QStringLiteral("PLL"));
    ASSERT_NE(canvas, nullptr);
    child->WorkbookView()->OnCommand(ID_TAB_RENAME);
    expect("rename", DlgEdTabName::kDialogId);
    PlotDocument* plot = nullptr;
    for (DrawObject* o = canvas->Sheet()->objects.head; o && !plot; o = o->m_pNext)
        if (auto* p = dynamic_cast<PlotDocContext*>(o)) plot = p->Plot();
    ASSERT_NE(plot, nullptr);
    steps.On<AxisScaleSheet>("axes", [&](AxisScaleSheet* d) {
        opened["axes"] = F1In(d);
        d->reject();
    });
    plot->OnMenuCommand(PlotDocument::kCmdAxes, kMenuRun, nullptr);
    expect("axes", AxisScaleSheet::kDialogId);
    steps.On<EditELDoubleDlg>("position", [&](EditELDoubleDlg* d) {
        opened["position"] = F1In(d);
        d->reject();
    });
    plot->OnMenuCommand(PlotDocument::kCmdMarkerPosition, kMenuRun, nullptr);
    expect("position", EditELDoubleDlg::kDialogId);

    // The progress of a long transient run, as the program shows it.
    ProgressDialog progress(frame);
    progress.Open("Time simulation in progress", "");
    opened["progress"] = F1In(&progress);
    progress.close();
    expect("progress", ProgressDialog::kDialogId);
}

// A box of the running program leads to the section of its message: F1 in
// the box and its Help open the message's topic, a dialog's refusal the
// dialog's topic, never the main window's.
TEST_F(HelpWalk, F1AndHelpInABoxOpenTheSectionOfItsMessage) {
    OpenDesign();
    frame->SetMessageBox(nullptr); // the program's own boxes, not the test's
    studio.Services()->WebPages().SetUrlLauncher([](const QUrl&) { return false; });
    std::map<std::string, std::pair<int, int>> opened; // F1's topic, Help's topic
    // The box, then the same box asking again after its Help.
    auto readBox = [&](ModalSteps& steps, const std::string& what) {
        steps.On<QMessageBox>(what.c_str(), [&, what](QMessageBox* b) {
            opened[what].first = F1In(b);
            QAbstractButton* helpButton = b->button(QMessageBox::Help);
            if (!helpButton) {
                ADD_FAILURE() << what << " has no Help";
                b->button(QMessageBox::Ok)->click();
                return;
            }
            ClickButton(helpButton);
        });
        steps.On<QMessageBox>((what + ", again").c_str(), [&, what](QMessageBox* b) {
            WaitUntil([this] { return help->isVisible(); }, 5000);
            opened[what].second = Opened();
            ClickButton(b->button(QMessageBox::Ok));
        });
    };
    auto expect = [&](const std::string& what, int context) {
        ASSERT_TRUE(opened.count(what)) << what << " showed no box";
        EXPECT_EQ(opened[what].first, context) << "F1 in the box of " << what;
        EXPECT_EQ(opened[what].second, context) << "Help in the box of " << what;
        EXPECT_TRUE(Answers(context, what));
    };

    // Links > Chip Webpage without a browser: Error 116.
    {
        ModalSteps steps;
        readBox(steps, "no browser");
        frame->RouteCommand(ID_LINK_CHIP_PAGE);
    }
    expect("no browser", HelpContextOfMessage(IDS_NO_WEB_BROWSER));

    // Run in the Sweep and Tolerance dialogs with nothing chosen.
    for (const auto& [command, dialogId] : {std::pair{ID_STUDY_SWEEP, StudyDialog::kSweepDialogId},
                                            std::pair{ID_STUDY_TOLERANCE, StudyDialog::kToleranceDialogId}}) {
        const std::string what = "Run refused in dialog " + std::to_string(dialogId);
        ModalSteps steps;
        ModalSteps nested;
        readBox(nested, what);
        steps.On<StudyDialog>("dialog", [&](StudyDialog* d) {
            WaitUntil([d] { return d->isVisible(); }, 5000);
            ClickButton(ButtonNamed(d, QStringLiteral("Run")));
            d->reject();
        });
        frame->RouteCommand(command);
        ASSERT_TRUE(steps.Done("dialog"));
        expect(what, HelpContextOfDialog(dialogId));
    }
}

// Each message the program can show has its own section in its topic, so
// that its help opens at its paragraph.
TEST_F(HelpWalk, EveryMessageHasItsOwnSection) {
    const std::string folder = InstallFolder() + kHelpFolder;
    for (const HelpContextEntry& e : ReachableHelpContexts(studio.App()->Templates())) {
        if (e.kind != "message" || e.context == kDefaultMessageHelpContext) continue;
        const auto bytes = ReadWholeFile(folder + HelpTopicFileName(e.context));
        ASSERT_TRUE(bytes) << "no topic for message " << e.id << " \"" << e.text << "\"";
        const std::string html(bytes->begin(), bytes->end());
        EXPECT_NE(html.find("name=\"" + HelpAnchorName(e.context) + "\""), std::string::npos)
            << "no section for message " << e.id << " \"" << e.text << "\"";
    }
}

// The text of the section a help context opens: from its anchor to the next
// section of the topic's first rank (the whole topic without an anchor), as
// the help window shows it.
QString SectionText(int context) {
    const auto bytes = ReadWholeFile(InstallFolder() + kHelpFolder + HelpTopicFileName(context));
    if (!bytes) return {};
    std::string html(bytes->begin(), bytes->end());
    if (const std::size_t at = html.find("name=\"" + HelpAnchorName(context) + "\"");
        at != std::string::npos) {
        const std::size_t end = html.find("<h2", at);
        html = html.substr(at, end == std::string::npos ? std::string::npos : end - at);
        html = html.substr(html.find('>') + 1);
    }
    QTextDocument page;
    page.setHtml(QString::fromStdString(html));
    return page.toPlainText().simplified();
}

int TxSpecSheetContext() {
    for (const SheetLayout& sheet : DesignSheetLayouts())
        if (sheet.name == std::string("Tx Spec")) return sheet.helpContext;
    return 0;
}

// The string table's messages, as boxes show them: each way a numbered
// message reaches a box (a pass without a message window, a file of the
// installation or the chip library missing or damaged, no web browser)
// shows it with the message's own help context, whose section the staged
// messages.html holds; every message the program can raise has a way.
TEST(HelpOfMessages, EveryNumberedMessageInABoxCarriesItsSection) {
    RecordingMessageBox box;
    TempFolder folder;
    const std::string missing = (folder.path / "missing.lib").string();
    const std::string damaged = (folder.path / "damaged.lib").string();
    ASSERT_TRUE(WriteFileAtomic(damaged, std::vector<std::uint8_t>(100, 0x5A)));

    StudioWebPageOpener webPages([&box] { return &box; });
    webPages.SetUrlLauncher([](const QUrl&) { return false; });
    webPages.OpenWebPage("www.example.com");
    for (const std::string& path : {missing, damaged}) {
        EncChipLibManager chips(&box);
        chips.SetLibraryName(path);
        chips.OpenLibrary();
        ELObjTemplateManager().LoadFile(path, &box);
        NQSchematicLib symbols(path, &box);
    }
    ELObjTemplateManager templates;
    ASSERT_EQ(templates.LoadFile(InstallFolder() + "res/templates.dat", nullptr), 1);
    std::set<unsigned> raised;
    for (const HelpContextEntry& e : ReachableHelpContexts(templates))
        if (e.kind == "message" && e.id > 0) raised.insert(static_cast<unsigned>(e.id));
    // Each calculation message in a pass of a design without its window.
    for (unsigned id : raised) {
        if (id == IDS_FILE_NOT_FOUND || id == IDS_FILE_CORRUPTED || id == IDS_NO_WEB_BROWSER) continue;
        CNQWorkbookDoc doc;
        doc.SetMessageBox(&box);
        TestSource source{&doc, "SOURCE"};
        source.node.failNext = true;
        source.node.failure = XRecalc(static_cast<int>(id), " detail");
        doc.GetRecalcManager()->Recalc(1);
    }

    const auto bytes = ReadWholeFile(InstallFolder() + kHelpFolder + "messages.html");
    ASSERT_TRUE(bytes);
    const std::string messages(bytes->begin(), bytes->end());
    for (unsigned id : StringTableIds()) {
        // The words before a "%s" the box fills in (a file's path).
        std::string text = LoadString(id);
        text = text.substr(0, text.find("%s"));
        int shown = 0;
        for (const RecordingMessageBox::Shown& b : box.Boxes()) {
            if (b.text.compare(0, text.size(), text) != 0) continue;
            ++shown;
            EXPECT_EQ(b.helpContext, HelpContextOfMessage(id)) << "the box of \"" << b.text << "\"";
            EXPECT_NE(messages.find("name=\"" + HelpAnchorName(HelpContextOfMessage(id)) + "\""),
                      std::string::npos)
                << "messages.html has no section for message " << id << " \"" << text << "\"";
        }
        if (raised.count(id)) {
            EXPECT_GT(shown, 0) << "no box showed message " << id << " \"" << text << "\"";
        }
    }
}

// The messages that had no word of help: where each one's help opens (a
// line without a number in the message window opens the window's default
// context, Program's refusals the command's, a dialog's box the dialog's,
// a sheet's text the sheet's), the section names the message and says what
// to do.
TEST(HelpOfMessages, EachMessageIsExplainedWhereItsHelpOpens) {
    const struct {
        int context;
        const char* message;
    } cases[] = {
        {kDefaultMessageHelpContext, "The modulation simulator cannot be set up for this symbol rate"},
        {kDefaultMessageHelpContext, "was saved readable by you alone: you are not in its group"},
        {kDefaultMessageHelpContext, "now belongs to you: its owner until now"},
        {kDefaultMessageHelpContext, "is not a finite number"},
        {CommandHelpContext(ID_PROGRAM), "Cannot write the programming file design.txt: its name is taken by "
                                         "a link or by something else that is "
                                         "not a regular file"},
        {CommandHelpContext(ID_PROGRAM), "Error: Filename must end in .qel"},
        {CommandHelpContext(ID_PROGRAM), "The programming tool is no longer in its folder"},
        {CommandHelpContext(ID_PROGRAM), "CreateProcess failed"},
        {HelpContextOfDialog(StudyDialog::kToleranceDialogId), "Check at least one figure to compute"},
        {TxSpecSheetContext(), "Measurement Error"},
        // The preset's row, whose choice gives the line.
        {22601, "Occupied Bandwidth: Measurement Error"},
    };
    for (const auto& c : cases)
        EXPECT_TRUE(SectionText(c.context).contains(QString::fromLatin1(c.message)))
            << "the help of context " << c.context << " does not name \"" << c.message << "\"";
}

// Every parameter of the shipped templates finds its caption in the topic
// its help id opens.
TEST_F(HelpWalk, EveryParameterCaptionIsInTheTopicItsHelpIdOpens) {
    int checked = 0;
    std::function<void(const ELObjTemplate*)> walk = [&](const ELObjTemplate* t) {
        for (const ELTemplate* d = t->GetFirst(); d; d = d->GetNext()) {
            for (int b = 0; b < d->GetNestedCount(); ++b)
                walk(d->GetNestedAt(b));
            if (d->GetHelpId() == 0 || d->GetCaption().empty()) continue;
            const std::string what = std::string(t->GetName()) + " \"" + d->GetCaption() + "\"";
            ASSERT_TRUE(Answers(d->GetHelpId(), what));
            help->OpenHelpTopic(d->GetHelpId());
            // As the page shows it: runs of blanks are one (a caption indented by blanks).
            const QString caption = QString::fromStdString(d->GetCaption()).simplified();
            EXPECT_TRUE(help->Browser()->document()->toPlainText().simplified().contains(caption))
                << what << " is not in the topic \"" << help->Browser()->documentTitle().toStdString()
                << "\"";
            ++checked;
        }
    };
    for (ELObjTemplate* t = studio.App()->Templates().GetTemplates().head; t;
         t = IntrusiveLink<ELObjTemplate>::Next(t))
        walk(t);
    EXPECT_GT(checked, 100);
}

// F1 on each worksheet and page opens its topic, and a context-help click on
// each plot the plot's.
TEST_F(HelpWalk, EverySheetPageAndPlotOpensItsTopic) {
    OpenDesign();
    ScrollTab* strip = child->WorkbookView()->Strip();
    std::set<int> sheets;
    auto walkTabs = [&] {
        for (int i = 0; i < strip->TabCount(); ++i) {
            ViewTab* tab = strip->Tab(i);
            if (!tab->visible) continue;
            ASSERT_TRUE(strip->SelectTab(tab->name));
            QApplication::processEvents();
            QWidget* view = child->WorkbookView()->CurrentView();
            view->setFocus();
            QTest::keyClick(view, Qt::Key_F1);
            const int context = Opened();
            EXPECT_EQ(context, ScrollTab::HelpContextOf(tab)) << tab->name.toStdString();
            EXPECT_NE(context, kMainWindowHelpContext) << tab->name.toStdString();
            EXPECT_TRUE(Answers(context, "sheet " + tab->name.toStdString()));
            sheets.insert(context);
            auto* canvas = qobject_cast<CNQView*>(view);
            if (!canvas) continue;
            for (DrawObject* o = canvas->Sheet()->objects.head; o; o = o->m_pNext)
                if (auto* plot = dynamic_cast<PlotDocContext*>(o)) {
                    const QPoint at = canvas->Mapping().ToDevice(NormalizeRect(plot->rect)).center();
                    EXPECT_TRUE(Answers(frame->HelpRequests()->HelpContextAt(canvas->viewport(), at),
                                        "plot " + plot->PlotTitle()));
                }
        }
    };
    walkTabs();
    // Task mode shows the task pages; a task chosen on them its notes.
    child->Document()->OnTaskMode();
    QApplication::processEvents();
    NQRichEditView* tasks = child->Document()->TasksPage()->View();
    ASSERT_NE(tasks, nullptr);
    const QStringList& links = tasks->LinkTargets();
    for (int at = 0; at < links.size(); ++at)
        if (!links[at].startsWith(QStringLiteral("HELP_")) && links[at] != QStringLiteral("FREQWORKSHEET")) {
            ASSERT_TRUE(tasks->OnLinkClicked(RtfReader::LinkReference(at)));
            break;
        }
    QApplication::processEvents();
    walkTabs();
    std::set<int> all;
    for (const SheetLayout& sheet : DesignSheetLayouts())
        all.insert(sheet.helpContext);
    for (const PageLayout& page : DesignPageLayouts())
        all.insert(page.helpContext);
    for (int context : all)
        EXPECT_TRUE(sheets.count(context)) << "no tab shows the sheet or page of context " << context;
}

} // namespace
