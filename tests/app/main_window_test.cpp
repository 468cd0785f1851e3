// The main window as a desktop user meets it: a design is open once however
// it is opened, F6 walks the panes, a design shows in further windows that
// follow each other and close with one question, the File menu keeps the
// recent files, the command line opens or prints a file, the status bar
// shows the lock keys (read only when a lock may have changed) and the
// prompts of the buttons and menu items, Arrange Icons lines the minimised
// windows up, and message boxes and toolbar buttons carry their captions and
// tips.

#include "app/default_printer.h"
#include "app/design_document.h"
#include "app/dialogs.h"
#include "app/lock_keys.h"
#include "app/studio_app.h"
#include "app/wizard/design_wizard_pages.h"
#include "app/wizard/wizard_page.h"
#include "core/parameters/edit_list_model.h"
#include "core/ui/edit_list_view.h"
#include "core/ui/printing.h"
#include "core/ui/qt_message_box.h"
#include "core/ui/text_logging_view.h"
#include "platform/file_io.h"
#include "res/command_ids.h"
#include "res/command_rows.h"
#include "tests/app/studio_fixture.h"
#include "tests/app/wizard/wizard_test_helpers.h"
#include "views/drawing/worksheet.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/workbook/canvas_view.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QAction>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPdfWriter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The program ended from its event loop (QCoreApplication::exit) leaves the
// thread's quit flag set until an exec begins, and every loop of a later
// test in this process would end at once: one exec is run to clear it.
void ClearProgramExit() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

using Strings = std::vector<std::string>;

QMdiSubWindow* Sub(CChildFrame* child) {
    return qobject_cast<QMdiSubWindow*>(child->parentWidget());
}

struct MainWindow : StudioFixture {
    void SetUp() override {
        StartProgram();
        frame = studio.Frame();
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    }
    // A key as the user presses it, to whatever has the keyboard focus.
    void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : frame;
        QTest::keyClick(to, static_cast<Qt::Key>(key), modifiers);
        QApplication::processEvents();
    }
    QMenu* Menu(const QString& title) const {
        for (QAction* a : frame->menuBar()->actions())
            if (a->text() == title) return a->menu();
        return nullptr;
    }
    // The items of a menu as it opens: separators "-", greyed and checked items marked.
    Strings Items(const QString& title) const {
        QMenu* menu = Menu(title);
        if (!menu) return {"no menu " + title.toStdString()};
        emit menu->aboutToShow();
        Strings items;
        for (QAction* a : menu->actions()) {
            if (!a->isVisible()) continue;
            if (a->isSeparator())
                items.push_back("-");
            else
                items.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (greyed)") +
                                (a->isChecked() ? " (checked)" : ""));
        }
        return items;
    }
    Strings MenuBar() const {
        Strings titles;
        for (QAction* a : frame->menuBar()->actions())
            if (a->isVisible()) titles.push_back(a->text().toStdString());
        return titles;
    }
    QAction* FileMenuEntry(const QString& prefix) const {
        QMenu* file = Menu(QStringLiteral("&File"));
        emit file->aboutToShow();
        for (QAction* a : file->actions())
            if (a->text().startsWith(prefix)) return a;
        return nullptr;
    }
    void Drop(const QString& file) {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(file)});
        // The window that takes the drag's entry is the one the drop goes to.
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &enter);
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(frame, &drop);
    }
    Strings SaveQuestions() const {
        Strings asked;
        for (const auto& b : box.Boxes())
            if (b.text.rfind("Save changes to ", 0) == 0) asked.push_back(b.text);
        return asked;
    }
    // The tabs of a window: name, and "(hidden)" for one task mode hides.
    static Strings Tabs(CChildFrame* child) {
        Strings tabs;
        const ScrollTab* strip = child->WorkbookView()->Strip();
        for (int i = 0; i < strip->TabCount(); ++i)
            tabs.push_back(strip->Tab(i)->name.toStdString() + (strip->Tab(i)->visible ? "" : " (hidden)"));
        return tabs;
    }
    static ELStringSubItem* ValueCell(CChildFrame* child, const std::string& caption,
                                      int* shownRow = nullptr) {
        const auto& rows = child->EditList()->Model().ShownRows();
        for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i]->caption == caption) {
                if (shownRow) *shownRow = static_cast<int>(i);
                return rows[i]->GetTextCell();
            }
        return nullptr;
    }

    CMainFrame* frame = nullptr;
};

} // namespace

TEST_F(MainWindow, ADesignOpensOnceByEveryRouteAndItsWindowIsActivated) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("design.qel"));
    CChildFrame* design = NewDesign();
    ASSERT_TRUE(design->SaveTo(path));
    CChildFrame* other = NewDesign();
    ASSERT_TRUE(QFile::link(path, dir.filePath(QStringLiteral("link.qel"))));
    frame->SetFileChooser([path](bool, const QString&) { return path; });
    const QString start = QDir::currentPath();

    struct Route {
        const char* name;
        std::function<void()> open;
    };
    const Route routes[] = {
        {"File > Open (Ctrl+O)", [&] { Press(Qt::Key_O, Qt::ControlModifier); }},
        {"a recent file", [&] { FileMenuEntry(QStringLiteral("&1 "))->trigger(); }},
        {"a drop", [&] { Drop(path); }},
        {"a relative path",
         [&] {
             QDir::setCurrent(dir.path());
             frame->OpenDocumentFile(QStringLiteral("./design.qel"));
             QDir::setCurrent(start);
         }},
        {"a symbolic link", [&] { frame->OpenDocumentFile(dir.filePath(QStringLiteral("link.qel"))); }},
        {"its minimised window",
         [&] {
             Sub(design)->showMinimized();
             frame->Mdi()->setActiveSubWindow(Sub(other));
             frame->OpenDocumentFile(path);
         }},
    };
    for (const Route& route : routes) {
        frame->Mdi()->setActiveSubWindow(Sub(other));
        ASSERT_EQ(frame->ActiveChild(), other) << route.name;
        route.open();
        QApplication::processEvents();
        EXPECT_EQ(frame->Children().size(), 2) << route.name;
        EXPECT_EQ(frame->ActiveChild(), design) << route.name;
        EXPECT_FALSE(Sub(design)->isMinimized()) << route.name;
    }
    EXPECT_EQ(studio.App()->RecentFiles(), QStringList{path});
    EXPECT_TRUE(box.Boxes().empty()) << box.Boxes().front().text;
}

// With two designs open, another application taking the focus leaves the
// design the user worked in last as the one that the commands, the menus and
// the Window menu's check mark act on (QMdiArea has no active window then).
TEST_F(MainWindow, TheDesignWorkedInLastStaysActiveWhileAnotherApplicationHasTheFocus) {
    CChildFrame* first = NewDesign();
    CChildFrame* second = NewDesign();
    ASSERT_TRUE(first && second);
    frame->Mdi()->setActiveSubWindow(Sub(first));
    ASSERT_EQ(frame->ActiveChild(), first);
    QApplication::processEvents();
    const Strings menus[] = {Items(QStringLiteral("&File")), Items(QStringLiteral("&Edit")),
                             Items(QStringLiteral("&Window"))};
    ASSERT_NE(std::find(menus[2].begin(), menus[2].end(),
                        "&1 " + ShownTitle(*Sub(first)).toStdString() + " (checked)"),
              menus[2].end())
        << "the Window menu marks the design worked in";
    ASSERT_TRUE(frame->Action(ID_FILE_SAVE)->isEnabled());

    // Another application takes the focus, as the desktop tells it: the
    // application and each of the frame's windows are deactivated.
    QApplication::setActiveWindow(nullptr);
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
    QApplication::sendEvent(qApp, &inactive);
    QEvent deactivate(QEvent::WindowDeactivate);
    QApplication::sendEvent(frame, &deactivate);
    for (QMdiSubWindow* window : frame->Mdi()->subWindowList())
        QApplication::sendEvent(window, &deactivate);
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(frame->Mdi()->activeSubWindow(), nullptr) << "the case this test stands for has changed";

    EXPECT_EQ(frame->ActiveChild(), first);
    EXPECT_EQ(Items(QStringLiteral("&File")), menus[0]);
    EXPECT_EQ(Items(QStringLiteral("&Edit")), menus[1]);
    EXPECT_EQ(Items(QStringLiteral("&Window")), menus[2]);
    frame->UpdateCommands();
    EXPECT_TRUE(frame->Action(ID_FILE_SAVE)->isEnabled());
}

// Save As onto the file of another open design (by its name or through a
// link) is refused: the two would each save over the other's work.
TEST_F(MainWindow, SaveAsOntoAnotherOpenDesignsFileIsRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("design.qel"));
    CChildFrame* design = NewDesign();
    ASSERT_TRUE(design->SaveTo(path));
    const auto kept = ReadWholeFile(path.toStdString());
    ASSERT_TRUE(QFile::link(path, dir.filePath(QStringLiteral("link.qel"))));
    CChildFrame* other = NewDesign();
    for (const QString& chosen : {path, dir.filePath(QStringLiteral("link.qel"))}) {
        frame->SetFileChooser([chosen](bool, const QString&) { return chosen; });
        frame->Mdi()->setActiveSubWindow(Sub(other));
        const std::size_t boxes = box.Boxes().size();
        frame->RouteCommand(ID_FILE_SAVE_AS);
        ASSERT_EQ(box.Boxes().size(), boxes + 1) << chosen.toStdString();
        EXPECT_NE(box.Boxes().back().text.find("another open design is kept in that file"),
                  std::string::npos);
        EXPECT_EQ(ReadWholeFile(path.toStdString()), kept) << chosen.toStdString();
        EXPECT_TRUE(other->Document()->PathName().empty());
    }
    // The design itself may be saved under its own name again.
    frame->SetFileChooser([path](bool, const QString&) { return path; });
    frame->Mdi()->setActiveSubWindow(Sub(design));
    const std::size_t boxes = box.Boxes().size();
    frame->RouteCommand(ID_FILE_SAVE_AS);
    EXPECT_EQ(box.Boxes().size(), boxes);
}

TEST_F(MainWindow, F6AndShiftF6MoveTheFocusFromPaneToPane) {
    CChildFrame* child = NewDesign();
    CChildFrame* other = NewDesign();
    frame->Mdi()->setActiveSubWindow(Sub(child));
    frame->RouteCommand(ID_MESSAGE_OPEN_ROW);
    QApplication::processEvents();
    auto pane = [child] {
        const QWidget* focus = QApplication::focusWidget();
        const std::pair<const QWidget*, const char*> panes[] = {{child->EditList(), "list"},
                                                                {child->WorkbookView(), "workbook"},
                                                                {child->MessageWindow(), "messages"}};
        for (const auto& [widget, name] : panes)
            if (focus && (focus == widget || widget->isAncestorOf(focus))) return std::string(name);
        return std::string("elsewhere");
    };
    QTest::mouseClick(child->EditList()->viewport(), Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_EQ(pane(), "list");
    const std::pair<Qt::KeyboardModifiers, const char*> steps[] = {
        {Qt::NoModifier, "workbook"},    {Qt::NoModifier, "messages"},    {Qt::NoModifier, "list"},
        {Qt::ShiftModifier, "messages"}, {Qt::ShiftModifier, "workbook"}, {Qt::ShiftModifier, "list"},
    };
    for (const auto& [modifiers, expected] : steps) {
        Press(Qt::Key_F6, modifiers);
        EXPECT_EQ(pane(), expected) << (modifiers == Qt::ShiftModifier ? "Shift+F6" : "F6");
    }
    // A closed message row takes no focus.
    frame->RouteCommand(ID_MESSAGE_CLOSE_ROW);
    QApplication::processEvents();
    Press(Qt::Key_F6);
    EXPECT_EQ(pane(), "workbook");
    Press(Qt::Key_F6);
    EXPECT_EQ(pane(), "list");
    EXPECT_EQ(frame->ActiveChild(), child) << "F6 stays in the design";

    // Ctrl+F6 and Ctrl+Tab go from design to design.
    Press(Qt::Key_F6, Qt::ControlModifier);
    EXPECT_EQ(frame->ActiveChild(), other);
    Press(Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(frame->ActiveChild(), child);
}

TEST_F(MainWindow, NewWindowFollowsTheDesignAndTheDesignClosesWithOneQuestion) {
    QTemporaryDir dir;
    CChildFrame* first = NewDesign();
    ASSERT_TRUE(first->SaveTo(dir.filePath(QStringLiteral("design.qel"))));
    QELStudioDoc* doc = first->Document();
    frame->RouteCommand(ID_TASK_MODE); // every sheet shown
    first->WorkbookView()->Strip()->SelectTab(QStringLiteral("PLL"));
    frame->UpdateCommands();
    ASSERT_TRUE(frame->Action(ID_WINDOW_NEW)->isEnabled());
    frame->Action(ID_WINDOW_NEW)->trigger();
    QApplication::processEvents();
    ASSERT_EQ(frame->Children().size(), 2);
    CChildFrame* second = frame->ActiveChild();
    ASSERT_NE(second, first);
    EXPECT_EQ(second->Document(), doc);
    EXPECT_EQ(ShownTitle(*Sub(first)), QStringLiteral("design.qel:1"));
    EXPECT_EQ(ShownTitle(*Sub(second)), QStringLiteral("design.qel:2"));
    EXPECT_EQ(Tabs(second), Tabs(first));
    EXPECT_EQ(second->WorkbookView()->Strip()->GetSelectedTabName(), QStringLiteral("PLL"));
    auto* canvas1 = qobject_cast<CNQView*>(first->WorkbookView()->CurrentView());
    auto* canvas2 = qobject_cast<CNQView*>(second->WorkbookView()->CurrentView());
    ASSERT_TRUE(canvas1 && canvas2);
    EXPECT_NE(canvas1, canvas2);
    EXPECT_EQ(canvas1->Sheet(), canvas2->Sheet());
    // Task mode is the design's: switched on in one window, both show only
    // the task's tabs.
    const Strings everySheet = Tabs(first);
    frame->RouteCommand(ID_TASK_MODE);
    EXPECT_NE(Tabs(first), everySheet);
    EXPECT_EQ(Tabs(second), Tabs(first));
    frame->RouteCommand(ID_TASK_MODE);
    EXPECT_EQ(Tabs(second), everySheet);

    // A value typed in the second window's list reads in the first's.
    int row = -1;
    ELStringSubItem* deviation = ValueCell(second, "Desired Deviation", &row);
    ASSERT_NE(deviation, nullptr);
    CEdListView* list = second->EditList();
    list->setFocus();
    list->MoveFocus(1, row, true);
    Press(Qt::Key_Return);
    auto* edit = qobject_cast<QLineEdit*>(list->OpenEditor());
    ASSERT_NE(edit, nullptr);
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("21k"));
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();
    ELStringSubItem* shownInFirst = ValueCell(first, "Desired Deviation");
    ASSERT_NE(shownInFirst, nullptr);
    EXPECT_EQ(first->EditList()->ShownValue(shownInFirst, first->EditList()->GetFont()),
              QStringLiteral("21.0kHz"));
    EXPECT_TRUE(doc->NeedsSaving());

    // The first window goes without a question; the second keeps the design
    // and everything the first had drawn and logged into. A command posted
    // to the design meanwhile (as its objects post them) still arrives.
    frame->Mdi()->setActiveSubWindow(Sub(first));
    const int taskMode = doc->GetTaskMode();
    ASSERT_EQ(doc->PostToView(WM_COMMAND, ID_TASK_MODE, 0), 1);
    Sub(first)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    ASSERT_EQ(frame->Children(), QList<CChildFrame*>{second});
    EXPECT_NE(doc->GetTaskMode(), taskMode);
    EXPECT_EQ(SaveQuestions(), Strings{});
    // The one window left drops its number and keeps the edit's mark.
    EXPECT_EQ(ShownTitle(*Sub(second)), QStringLiteral("design.qel*"));
    for (CNQDoc* sheet : doc->Sheets()) {
        ASSERT_NE(sheet->GetView(), nullptr) << sheet->title;
        auto* canvas = dynamic_cast<CNQView*>(sheet->GetView());
        EXPECT_TRUE(canvas && second->WorkbookView()->isAncestorOf(canvas)) << sheet->title;
    }
    ASSERT_NE(doc->GetReportPage()->View(), nullptr);
    EXPECT_TRUE(second->WorkbookView()->isAncestorOf(doc->GetReportPage()->View()));
    EXPECT_NE(doc->GetReportControl(), nullptr);
    EXPECT_EQ(doc->GetMessageWindow(), second->MessageWindow());
    EXPECT_EQ(doc->GetEditList()->GetObserver(), second->EditList());

    // Exit asks once for the design of two windows; Cancel keeps them.
    frame->Action(ID_WINDOW_NEW)->trigger();
    QApplication::processEvents();
    CChildFrame* third = frame->ActiveChild();
    ASSERT_EQ(frame->Children().size(), 2);
    box.SetAnswer(IMessageBox::IdCancel);
    EXPECT_FALSE(frame->close());
    EXPECT_EQ(SaveQuestions(), Strings{"Save changes to design.qel?"});
    EXPECT_EQ(frame->Children().size(), 2);

    // Closed one by one, the last window asks.
    Sub(third)->close();
    QApplication::processEvents();
    EXPECT_EQ(SaveQuestions().size(), 1u);
    box.SetAnswer(IMessageBox::IdNo);
    Sub(second)->close();
    QApplication::processEvents();
    EXPECT_TRUE(frame->Children().isEmpty());
    EXPECT_EQ(SaveQuestions().size(), 2u);

    // File > Close closes every window of the design after one question.
    NewDesign();
    frame->Action(ID_WINDOW_NEW)->trigger();
    QApplication::processEvents();
    ASSERT_EQ(frame->Children().size(), 2);
    frame->RouteCommand(ID_FILE_CLOSE);
    QApplication::processEvents();
    EXPECT_TRUE(frame->Children().isEmpty());
    EXPECT_EQ(SaveQuestions().size(), 3u);
}

// The rows and pages two windows show have one layout, the one of the
// window worked in: the other window, resized behind it (a maximised window
// restored as another is shown), leaves the columns and the page's width
// alone, and takes them when it is activated.
TEST_F(MainWindow, AFurtherWindowKeepsTheSharedListAndPagesLaidOutForItsPanes) {
    CChildFrame* first = NewDesign();
    QELStudioDoc* doc = first->Document();
    frame->Action(ID_WINDOW_NEW)->trigger();
    QApplication::processEvents();
    CChildFrame* second = frame->ActiveChild();
    ASSERT_NE(second, first);
    auto pageView = [doc](CChildFrame* child) -> NQRichEditView* {
        child->WorkbookView()->Strip()->SelectTab(QStringLiteral("Tasks"));
        const ScrollTab* strip = child->WorkbookView()->Strip();
        for (int i = 0; i < strip->TabCount(); ++i)
            if (auto* view = qobject_cast<NQRichEditView*>(strip->Tab(i)->view);
                view && view->Page() == doc->TasksPage())
                return view;
        return nullptr;
    };
    NQRichEditView* shown = pageView(second);
    ASSERT_NE(shown, nullptr);
    QApplication::processEvents();
    const QTextDocument* tasks = doc->TasksPage()->Document();
    EdListModel& rows = *doc->GetEditList();
    const std::vector<int> columns(rows.GetColumnEdges(), rows.GetColumnEdges() + 3);
    ASSERT_EQ(static_cast<int>(tasks->pageSize().width()), shown->viewport()->width());

    Sub(first)->showNormal();
    Sub(first)->resize(220, 300);
    QApplication::processEvents();
    EXPECT_EQ(std::vector<int>(rows.GetColumnEdges(), rows.GetColumnEdges() + 3), columns);
    EXPECT_EQ(static_cast<int>(tasks->pageSize().width()), shown->viewport()->width());
    // The window worked in, resized, lays the page out anew: the narrow
    // window's view, whose scroll bars come and go with it, keeps to it.
    Sub(second)->showNormal();
    Sub(second)->resize(700, 500);
    QApplication::processEvents();
    EXPECT_EQ(static_cast<int>(tasks->pageSize().width()), shown->viewport()->width());

    frame->Mdi()->setActiveSubWindow(Sub(first));
    QApplication::processEvents();
    EXPECT_EQ(static_cast<int>(tasks->pageSize().width()), pageView(first)->viewport()->width());
    EXPECT_EQ(rows.GetObserver(), first->EditList());
}

TEST_F(MainWindow, TheFileMenuReadsAsTheFrameworkKeepsIt) {
    const Strings withoutDesign = {
        "&New", "&Open...",        "-",    "P&rint Setup...", "-", "Recent File (greyed)",
        "-",    "&Close (greyed)", "E&xit"};
    EXPECT_EQ(Items(QStringLiteral("&File")), withoutDesign);
    EXPECT_EQ(MenuBar(), (Strings{"&File", "&View", "&Help"}));
    EXPECT_EQ(Items(QStringLiteral("&View")), (Strings{"&Toolbar (checked)", "&Status Bar (checked)"}));
    EXPECT_EQ(Items(QStringLiteral("&Help")), (Strings{"&Help Topics", "-", "&About CVN QEL Design Studio"}));

    // Four designs in files, none of them open.
    QTemporaryDir dir;
    QStringList files;
    {
        CChildFrame* made = NewDesign();
        for (int i = 1; i <= 5; ++i) {
            files << dir.filePath(QStringLiteral("d%1.qel").arg(i));
            ASSERT_TRUE(WriteFileAtomic(files.back().toStdString(), made->Document()->StoreBytes()));
        }
        box.SetAnswer(IMessageBox::IdNo);
        made->CloseDesign();
        QApplication::processEvents();
    }
    EXPECT_EQ(Items(QStringLiteral("&File")), withoutDesign);

    ASSERT_NE(frame->OpenDocumentFile(files[0]), nullptr);
    EXPECT_EQ(
        Items(QStringLiteral("&File")),
        (Strings{"&New", "&Open...", "&Close", "&Save", "Save &As...", "-", "&Print...", "Print Pre&view",
                 "P&rint Setup...", "&Export Report...", "-", "&1 " + files[0].toStdString(), "-", "E&xit"}));
    EXPECT_EQ(MenuBar(),
              (Strings{"&File", "&Edit", "&View", "&Recalc", "&Tools", "&Links", "&Window", "&Help"}));
    EXPECT_EQ(Items(QStringLiteral("&Help")),
              (Strings{"&Help Topics", "-", "View Welcome Pages", "&About CVN QEL Design Studio"}));

    // The second by a relative path: kept absolute.
    const QString start = QDir::currentPath();
    QDir::setCurrent(dir.path());
    ASSERT_NE(frame->OpenDocumentFile(QStringLiteral("d2.qel")), nullptr);
    QDir::setCurrent(start);
    ASSERT_NE(frame->OpenDocumentFile(files[2]), nullptr);
    ASSERT_NE(frame->OpenDocumentFile(files[3]), nullptr);
    auto recent = [this] {
        Strings entries;
        for (const std::string& item : Items(QStringLiteral("&File")))
            if (item.size() > 3 && item[0] == '&' && item[2] == ' ') entries.push_back(item);
        return entries;
    };
    EXPECT_EQ(recent(), (Strings{"&1 " + files[3].toStdString(), "&2 " + files[2].toStdString(),
                                 "&3 " + files[1].toStdString(), "&4 " + files[0].toStdString()}));
    ASSERT_NE(frame->OpenDocumentFile(files[4]), nullptr);
    EXPECT_EQ(recent(), (Strings{"&1 " + files[4].toStdString(), "&2 " + files[3].toStdString(),
                                 "&3 " + files[2].toStdString(), "&4 " + files[1].toStdString()}));

    // An entry whose file is gone: its message, then it leaves the list.
    box.SetAnswer(IMessageBox::IdNo);
    frame->ActiveChild()->CloseDesign();
    QApplication::processEvents();
    ASSERT_TRUE(QFile::remove(files[4]));
    const std::size_t before = box.Boxes().size();
    FileMenuEntry(QStringLiteral("&1 "))->trigger();
    QApplication::processEvents();
    ASSERT_EQ(box.Boxes().size(), before + 1);
    EXPECT_EQ(box.Boxes().back().text, "Cannot open the file " + files[4].toStdString() + ": not found");
    EXPECT_EQ(recent(), (Strings{"&1 " + files[3].toStdString(), "&2 " + files[2].toStdString(),
                                 "&3 " + files[1].toStdString()}));
}

namespace {

// Prints into a PDF file of its own and remembers what it printed.
class RecordingPrinter : public IDefaultPrinter {
public:
    bool Available() override { return available; }
    bool Print(IPrintable& pages) override {
        QPdfWriter pdf(dir.filePath(QStringLiteral("printed.pdf")));
        printedPages.push_back(std::max(1, pages.PreparePages(PageGeometry(pdf))));
        pages.EndPages();
        printed.push_back(dynamic_cast<QWidget*>(&pages));
        return PrintPages(pdf, pages);
    }
    bool available = true;
    std::vector<int> printedPages;
    std::vector<QWidget*> printed;
    QTemporaryDir dir;
};

const QString kDesignFile = QStringLiteral(QEL_TEST_DATA_DIR "/golden/lxq3683_fsk_transceiver.qel");

} // namespace

TEST(CommandLine, AFileThatCannotBeOpenedSaysWhy) {
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    // A name with a Latin-1 byte, as old archives and USB sticks carry it.
    const std::string latin1 = folder + "/caf\xE9.qel";
    {
        auto design = ReadWholeFile(kDesignFile.toStdString());
        ASSERT_TRUE(design);
        ASSERT_TRUE(WriteFileAtomic(latin1, *design));
    }
    // A 300 MB file that takes no disk.
    const std::string large = folder + "/large.qel";
    {
        const int fd = ::open(large.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 300'000'000), 0);
        ::close(fd);
    }
    const auto listing = [&] {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            names.insert(entry.path().filename().string());
        return names;
    };
    const std::set<std::string> before = listing();
    struct Case {
        const char* what;
        std::string argument; // the bytes of argv
        std::string reason;
    };
    const Case cases[] = {
        {"a name that is not UTF-8", latin1,
         "the file's name is not UTF-8 text; rename the file and open it again"},
        {"a name with U+FFFD whose file is not there", folder + "/nix\xEF\xBF\xBD.qel", "not found"},
        {"a 300 MB file", large, "too large (over 256 MiB)"},
        {"a missing file", folder + "/missing.qel", "not found"},
    };
    for (const Case& c : cases) {
        FreshConfig config;
        RecordingMessageBox box;
        Studio studio;
        // Read as the application reads main's argv.
        const QStringList arguments = {QStringLiteral("qelstudio"),
                                       QFile::decodeName(QByteArray::fromStdString(c.argument))};
        // The window shows; the open that fails ends the program from the loop.
        EXPECT_TRUE(studio.Start(ParseCommandLine(arguments), &box, 0)) << c.what;
        ASSERT_TRUE(QTest::qWaitFor([&] { return studio.OpenFailed(); }, 20000)) << c.what;
        ClearProgramExit();
        EXPECT_EQ(studio.ExitCode(), 1) << c.what;
        ASSERT_EQ(box.Boxes().size(), 1u) << c.what;
        const std::string shown = QFile::decodeName(QByteArray::fromStdString(c.argument)).toStdString();
        EXPECT_EQ(box.Boxes()[0].text, "Cannot open the file " + shown + ": " + c.reason) << c.what;
    }
    EXPECT_EQ(listing(), before) << "nothing new in the folder";
}

TEST(CommandLine, PrintAndOpenRequestsAndTheirExits) {
    const std::pair<QStringList, StudioCommandLine> lines[] = {
        {{"qelstudio", "-p", "/d/a.qel"}, {true, "/d/a.qel", true}},
        {{"qelstudio", "/p", "/d/a.qel", "--no-splash"}, {false, "/d/a.qel", true}},
        {{"qelstudio", "/P", "/d/a.qel"}, {true, "/d/a.qel", true}},
        {{"qelstudio", "/d/a.qel"}, {true, "/d/a.qel", false}},
    };
    for (const auto& [arguments, expected] : lines) {
        const StudioCommandLine line = ParseCommandLine(arguments);
        EXPECT_EQ(line.splash, expected.splash) << arguments.join(' ').toStdString();
        EXPECT_EQ(line.file, expected.file) << arguments.join(' ').toStdString();
        EXPECT_EQ(line.print, expected.print) << arguments.join(' ').toStdString();
    }

    QTemporaryDir dir;
    const QString garbage = dir.filePath(QStringLiteral("notes.qel"));
    {
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("these are notes, not a design\n");
    }
    struct Case {
        const char* what;
        StudioCommandLine line;
        bool printerThere;
        int exitCode;
        // The start of the one message shown; empty for none.
        std::string message;
        int prints;
    };
    const Case cases[] = {
        {"a missing file", {false, dir.filePath("missing.qel"), false}, true, 1, "Cannot open the file ", 0},
        {"a file of another kind", {false, garbage, false}, true, 1, "Unexpected file format.", 0},
        {"a print", {true, kDesignFile, true}, true, 0, "", 1},
        {"a print without a printer",
         {false, kDesignFile, true},
         false,
         1,
         "No default printer is installed",
         0},
        {"a print of a file of another kind", {false, garbage, true}, true, 1, "Unexpected file format.", 0},
    };
    for (const Case& c : cases) {
        FreshConfig config;
        RecordingMessageBox box;
        RecordingPrinter printer;
        printer.available = c.printerThere;
        ScopedDefaultPrinter installed(&printer);
        Studio studio;
        if (c.line.print) {
            EXPECT_FALSE(studio.Start(c.line, &box, 0)) << c.what << ": the program ends";
        } else {
            // The window shows; the open that fails ends the program from the loop.
            EXPECT_TRUE(studio.Start(c.line, &box, 0)) << c.what;
            ASSERT_TRUE(QTest::qWaitFor([&] { return studio.OpenFailed(); }, 20000)) << c.what;
            ClearProgramExit();
        }
        EXPECT_EQ(studio.ExitCode(), c.exitCode) << c.what;
        if (c.message.empty()) {
            EXPECT_TRUE(box.Boxes().empty()) << c.what << ": " << box.Boxes().front().text;
        } else {
            ASSERT_EQ(box.Boxes().size(), 1u) << c.what;
            EXPECT_EQ(box.Boxes()[0].text.rfind(c.message, 0), 0u) << c.what << ": " << box.Boxes()[0].text;
        }
        ASSERT_EQ(printer.printed.size(), static_cast<std::size_t>(c.prints)) << c.what;
        if (c.line.print) {
            EXPECT_FALSE(studio.Frame()->isVisible()) << c.what << ": the window never shows";
        }
        if (c.prints == 0) continue;
        // What File > Print prints in the design's window: its shown page.
        CChildFrame* child = studio.Frame()->ActiveChild();
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(printer.printed[0], child->WorkbookView()->CurrentView());
        EXPECT_GE(printer.printedPages[0], 1);
    }
}

// A design on the command line opens while the window is being mapped: the
// window's first paint shows it, its parameter list painting before its
// workbook is built, which follows from the loop.
TEST(CommandLine, TheDesignOpensBeforeTheFirstPaintAndItsListPaintsBeforeItsWorkbook) {
    FreshConfig config;
    RecordingMessageBox box;
    Studio studio;
    struct FirstPaint : QObject {
        explicit FirstPaint(Studio& s) : studio(s) {}
        bool eventFilter(QObject* o, QEvent* e) override {
            CMainFrame* frame = studio.Frame();
            if (e->type() != QEvent::Paint || !frame || !o->isWidgetType()) return false;
            if (!painted && static_cast<QWidget*>(o)->window() == frame) {
                painted = true;
                designOpen = frame->ActiveChild() != nullptr;
            }
            CChildFrame* child = frame->ActiveChild();
            if (!listPainted && child && o == child->EditList()->viewport()) {
                listPainted = true;
                workbookThen = !child->Document()->IsDeferredInitPending();
            }
            return false;
        }
        Studio& studio;
        bool painted = false;
        bool designOpen = false;
        bool listPainted = false;
        bool workbookThen = true;
    } first(studio);
    qApp->installEventFilter(&first);
    ASSERT_TRUE(studio.Start(StudioCommandLine{false, kDesignFile}, &box, 0));
    CChildFrame* child = studio.Frame()->ActiveChild();
    ASSERT_NE(child, nullptr) << "the design opens as the program starts";
    EXPECT_FALSE(first.painted) << "the window painted before the design opened";
    EXPECT_TRUE(child->Document()->IsDeferredInitPending());
    EXPECT_TRUE(QTest::qWaitFor([child] { return !child->Document()->IsDeferredInitPending(); }, 20000));
    qApp->removeEventFilter(&first);
    EXPECT_TRUE(first.painted);
    EXPECT_TRUE(first.designOpen);
    EXPECT_TRUE(first.listPainted);
    EXPECT_FALSE(first.workbookThen) << "the workbook was built before the list painted";
    EXPECT_GT(child->WorkbookView()->Strip()->TabCount(), 0);
    EXPECT_FALSE(studio.OpenFailed());
    EXPECT_TRUE(box.Boxes().empty());
}

TEST_F(MainWindow, ArrangeIconsLinesUpTheMinimisedWindowsAlongTheBottom) {
    CChildFrame* kept = NewDesign();
    CChildFrame* a = NewDesign();
    CChildFrame* b = NewDesign();
    frame->resize(1000, 700);
    for (CChildFrame* c : {kept, a, b})
        Sub(c)->showNormal();
    Sub(kept)->setGeometry(40, 30, 500, 350);
    for (CChildFrame* c : {a, b}) {
        Sub(c)->showMinimized();
        Sub(c)->move(200, 120);
    }
    QApplication::processEvents();
    const QRect keptBefore = Sub(kept)->geometry();
    frame->Action(ID_WINDOW_ARRANGE)->trigger();
    QApplication::processEvents();
    const int bottom = frame->Mdi()->viewport()->height();
    EXPECT_EQ(Sub(a)->geometry().bottom() + 1, bottom);
    EXPECT_EQ(Sub(a)->x(), 0);
    EXPECT_EQ(Sub(b)->geometry().bottom() + 1, bottom);
    EXPECT_EQ(Sub(b)->x(), Sub(a)->width());
    EXPECT_TRUE(Sub(a)->isMinimized() && Sub(b)->isMinimized());
    EXPECT_EQ(Sub(kept)->geometry(), keptBefore) << "a window that is not minimised stays";
}

namespace {

class SetLockKeys : public ILockKeyState {
public:
    std::optional<bool> IsOn(LockKey key) override {
        ++reads;
        return state[static_cast<int>(key)];
    }
    std::optional<bool> state[3];
    // Each read is what the desktop's indicators cost: requests to the X server.
    int reads = 0;
};

} // namespace

TEST_F(MainWindow, TheStatusBarShowsTheLocksTheDesktopTells) {
    auto shown = [this](const char* name) {
        auto* label = frame->statusBar()->findChild<QLabel*>(QString::fromLatin1(name));
        if (!label) return std::string("missing");
        return label->isVisibleTo(frame) ? label->text().toStdString() : std::string("left out");
    };
    // Where the desktop cannot tell (no X server here), no indicator shows.
    if (QGuiApplication::platformName() == QStringLiteral("offscreen")) {
        frame->UpdateCommands();
        EXPECT_EQ(shown("indicatorCaps"), "left out");
        EXPECT_EQ(shown("indicatorNum"), "left out");
        EXPECT_EQ(shown("indicatorScroll"), "left out");
    }
    SetLockKeys keys;
    ScopedLockKeyState installed(&keys);
    keys.state[0] = true;
    keys.state[1] = false;
    Press(Qt::Key_CapsLock);
    EXPECT_EQ(shown("indicatorCaps"), "CAP");
    EXPECT_EQ(shown("indicatorNum"), "");
    EXPECT_EQ(shown("indicatorScroll"), "left out");
    keys.state[0] = false;
    keys.state[1] = true;
    keys.state[2] = true;
    Press(Qt::Key_NumLock);
    EXPECT_EQ(shown("indicatorCaps"), "");
    EXPECT_EQ(shown("indicatorNum"), "NUM");
    EXPECT_EQ(shown("indicatorScroll"), "SCRL");
}

// Ordinary keys, clicks and focus changes never read the locks; a lock key
// and the window's activation do, and the indicators follow.
TEST_F(MainWindow, OnlyALockKeyOrTheWindowsActivationReadsTheLocks) {
    SetLockKeys keys;
    ScopedLockKeyState installed(&keys);
    keys.state[0] = false;
    keys.state[1] = false;
    CChildFrame* child = NewDesign();
    ASSERT_NE(child, nullptr);
    QApplication::processEvents();
    CEdListView* list = child->EditList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    keys.reads = 0;
    for (int key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Right, Qt::Key_Left, Qt::Key_A,
                    Qt::Key_Shift, Qt::Key_F6, Qt::Key_F6, Qt::Key_F6})
        Press(key);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 30));
    QApplication::processEvents();
    EXPECT_EQ(keys.reads, 0) << "keys, clicks and focus changes read the locks";

    keys.state[0] = true;
    Press(Qt::Key_CapsLock);
    EXPECT_GT(keys.reads, 0);
    auto shown = [this](const char* name) {
        return frame->statusBar()->findChild<QLabel*>(QString::fromLatin1(name))->text().toStdString();
    };
    EXPECT_EQ(shown("indicatorCaps"), "CAP");
    keys.state[1] = true;
    Press(Qt::Key_NumLock);
    EXPECT_EQ(shown("indicatorNum"), "NUM");

    // Caps lock turned off in another window: read when the window is active again.
    keys.state[0] = false;
    keys.reads = 0;
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QApplication::processEvents();
    EXPECT_GT(keys.reads, 0);
    EXPECT_EQ(shown("indicatorCaps"), "");

    // A key's command update builds the File menu's key from the recent
    // files kept in memory: no lookup in the settings.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    const long lookups = studio.App()->RecentFileLookups();
    for (int i = 0; i < 100; ++i)
        Press(i % 2 ? Qt::Key_Up : Qt::Key_Down);
    EXPECT_EQ(studio.App()->RecentFileLookups(), lookups);

    // A lock key's press and release: one update of the indicators at most.
    int updates = frame->LockIndicatorUpdates();
    Press(Qt::Key_CapsLock);
    EXPECT_LE(frame->LockIndicatorUpdates() - updates, 1);

    // Where the desktop's news is watched, it alone tells the locks: neither
    // a lock key nor the window's activation reads them. (Crafted indices:
    // caps lock at bit 2, num lock at 0, scroll lock at 1.)
    constexpr int kEventBase = 85;
    frame->LockWatch().Watch(kEventBase, {2, 0, 1}, 0);
    keys.reads = 0;
    updates = frame->LockIndicatorUpdates();
    Press(Qt::Key_CapsLock);
    Press(Qt::Key_NumLock);
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    QApplication::processEvents();
    EXPECT_EQ(keys.reads, 0);
    EXPECT_EQ(frame->LockIndicatorUpdates(), updates);

    // XKB's indicator news: caps and scroll lock on, num lock off, in the
    // state word after type, kind, sequence, time and device.
    unsigned char news[32] = {};
    news[0] = kEventBase;
    news[1] = 4; // XkbIndicatorStateNotify
    const std::uint32_t state = (1u << 2) | (1u << 1);
    std::memcpy(news + 12, &state, sizeof state);
    unsigned char otherKind[32] = {};
    otherKind[0] = kEventBase;
    otherKind[1] = 2; // XkbMapNotify
    EXPECT_FALSE(frame->LockWatch().TakeEvent(otherKind));
    EXPECT_TRUE(frame->LockWatch().TakeEvent(news));
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->LockIndicatorUpdates() == updates + 1; }, 5000));
    EXPECT_EQ(shown("indicatorCaps"), "CAP");
    EXPECT_EQ(shown("indicatorNum"), "");
    EXPECT_EQ(shown("indicatorScroll"), "SCRL");
    EXPECT_EQ(keys.reads, 0);
}

// Every toolbar button shows its command's prompt in the status bar while the
// pointer rests on it, and every item of every menu while the keys highlight
// it; "Ready" shows again when the pointer leaves.
TEST_F(MainWindow, EveryButtonAndMenuItemShowsItsPromptInTheStatusBar) {
    ASSERT_NE(NewDesign(), nullptr);
    QStatusBar* status = frame->statusBar();
    auto* ready = status->findChild<QLabel*>(QStringLiteral("statusReady"));
    ASSERT_NE(ready, nullptr);
    int buttons = 0;
    for (QAction* a : frame->ToolBar()->actions()) {
        if (a->isSeparator()) continue;
        QWidget* button = frame->ToolBar()->widgetForAction(a);
        QTest::mouseMove(button);
        QApplication::processEvents();
        const CommandRow* row = FindCommand(a->data().toUInt());
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(std::string(row->prompt).empty()) << a->toolTip().toStdString();
        EXPECT_EQ(status->currentMessage().toStdString(), row->prompt) << a->toolTip().toStdString();
        ++buttons;
    }
    EXPECT_EQ(buttons, 13);
    QTest::mouseMove(frame->Mdi()->viewport());
    QApplication::processEvents();
    EXPECT_TRUE(status->currentMessage().isEmpty());
    EXPECT_TRUE(ready->isVisible());
    EXPECT_EQ(ready->text(), QStringLiteral("Ready"));

    for (QAction* top : frame->menuBar()->actions()) {
        if (!top->isVisible() || !top->menu()) continue;
        const QString title = top->text();
        const QChar mnemonic = title.at(title.indexOf('&') + 1);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frame,
                        mnemonic.toLatin1(), Qt::AltModifier);
        QMenu* menu = top->menu();
        ASSERT_TRUE(QTest::qWaitFor([menu] { return menu->isVisible(); }, 5000)) << title.toStdString();
        std::set<QAction*> seen;
        for (int i = 0; i < menu->actions().size() + 1; ++i) {
            if (QAction* a = menu->activeAction(); a && !seen.count(a)) {
                seen.insert(a);
                const std::string what = title.toStdString() + " > " + a->text().toStdString();
                EXPECT_FALSE(a->statusTip().isEmpty()) << what;
                EXPECT_EQ(status->currentMessage(), a->statusTip()) << what;
                if (const CommandRow* row = FindCommand(a->data().toUInt()); row && !a->data().isNull()) {
                    EXPECT_EQ(a->statusTip().toStdString(), row->prompt) << what;
                }
            }
            QTest::keyClick(menu, Qt::Key_Down);
        }
        int items = 0;
        for (QAction* a : menu->actions())
            if (!a->isSeparator() && a->isVisible() && a->isEnabled()) ++items;
        EXPECT_GE(static_cast<int>(seen.size()), items) << title.toStdString();
        QTest::keyClick(menu, Qt::Key_Escape);
        if (frame->menuBar()->activeAction()) QTest::keyClick(frame->menuBar(), Qt::Key_Escape);
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    }
}

// The toolbar is laid out only when something in it moves, and then it is:
// a button hidden and shown again, and every button at a larger icon size.
TEST_F(MainWindow, TheToolbarMovesWhenAButtonIsHiddenShownOrResized) {
    ASSERT_NE(NewDesign(), nullptr);
    QToolBar* bar = frame->ToolBar();
    QAction* action = frame->Action(ID_FILE_SAVE);
    auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([button] { return button->isVisible(); }, 5000));
    action->setVisible(false);
    EXPECT_TRUE(QTest::qWaitFor([button] { return !button->isVisible(); }, 5000));
    action->setVisible(true);
    EXPECT_TRUE(QTest::qWaitFor([button] { return button->isVisible(); }, 5000));

    const QSize small = button->size();
    bar->setIconSize(bar->iconSize() * 2);
    for (QAction* a : bar->actions()) {
        auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(a));
        if (!b) continue;
        EXPECT_TRUE(QTest::qWaitFor([b] { return b->size() == b->sizeHint(); }, 5000))
            << a->toolTip().toStdString();
    }
    EXPECT_GT(button->width(), small.width());
    EXPECT_GT(button->height(), small.height());
}

TEST_F(MainWindow, MessageBoxesCarryTheirCaptionsAndToolButtonsTheirTips) {
    const std::pair<unsigned, const char*> tips[] = {
        {ID_FILE_NEW, "New"},        {ID_FILE_OPEN, "Open"},
        {ID_FILE_SAVE, "Save"},      {ID_EDIT_CUT, "Cut"},
        {ID_EDIT_COPY, "Copy"},      {ID_EDIT_PASTE, "Paste"},
        {ID_FILE_PRINT, "Print"},    {ID_APP_ABOUT, "About"},
        {ID_CONTEXT_HELP, "Help"},   {ID_DESIGN_PROPERTIES, "Design Wizard"},
        {ID_TASK_MODE, "Task Mode"},
    };
    auto* bar = frame->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    for (const auto& [id, tip] : tips) {
        QWidget* button = bar->widgetForAction(frame->Action(id));
        ASSERT_NE(button, nullptr) << id;
        EXPECT_EQ(button->toolTip().toStdString(), tip) << id;
    }

    // The design's wizard runs a script: a channel wider than the band.
    frame->SetWizardRunner(std::make_unique<ScriptedWizardRunner>(
        WizardServices{&box, nullptr, "Corvane"}, [](WizardPropSheet& w) {
            for (int i = 0; i < 5 && w.currentId() != WIZ_PAGE_FREQUENCY; ++i)
                Click(w.button(QWizard::NextButton));
            auto* page = static_cast<QELWizFreq*>(w.FindPageById(WIZ_PAGE_FREQUENCY));
            const double band =
                page->Value(QELWizFreq::kUpper).Value() - page->Value(QELWizFreq::kLower).Value();
            const std::string wider = std::to_string(static_cast<long long>(band + 1e6));
            ASSERT_TRUE(Type(page->Edit(QELWizFreq::kWidth), wider.c_str()));
            Click(w.button(QWizard::NextButton));
            EXPECT_EQ(w.currentId(), WIZ_PAGE_FREQUENCY) << "the page stays";
            w.reject();
        }));
    CChildFrame* child = NewDesign();
    frame->RouteCommand(ID_TASK_MODE);
    CNQWorkbookView* view = child->WorkbookView();
    view->Strip()->SelectTab(QStringLiteral("PLL"));
    // Answers a dialog once it is up, then closes it.
    auto whenShown = [](std::function<void(QWidget*)> answer) {
        QTimer::singleShot(0, [answer] {
            if (QWidget* modal = QApplication::activeModalWidget()) answer(modal);
        });
    };
    struct Case {
        const char* what;
        std::function<void()> run;
        std::string text;
        std::string caption;
    };
    const Case cases[] = {
        {"renaming a tab to a name in use",
         [&] {
             whenShown([](QWidget* modal) {
                 auto* dialog = qobject_cast<DlgEdTabName*>(modal);
                 if (!dialog) return;
                 dialog->Edit()->setText(QStringLiteral("Link"));
                 dialog->accept();
                 dialog->reject();
             });
             view->OnCommand(ID_TAB_RENAME);
         },
         "There is already a worksheet called \"Link\", please choose another name",
         "Error - Duplicate Names"},
        {"deleting a tab",
         [&] {
             box.SetAnswer(IMessageBox::IdCancel);
             view->OnDeleteSheet();
             box.SetAnswer(IMessageBox::IdOk);
         },
         "Confirm Delete Worksheet", "Warning"},
        {"a channel wider than the band (Design Properties)",
         [&] { frame->RouteCommand(ID_DESIGN_PROPERTIES); },
         "Either FLower >= FUpper or \nChannel Width > FUpper - FLower", "ERROR"},
    };
    for (const Case& c : cases) {
        const std::size_t before = box.Boxes().size();
        c.run();
        QApplication::processEvents();
        ASSERT_EQ(box.Boxes().size(), before + 1) << c.what;
        EXPECT_EQ(box.Boxes().back().text, c.text) << c.what;
        EXPECT_EQ(box.Boxes().back().caption, c.caption) << c.what;
    }
    EXPECT_EQ(view->Strip()->GetSelectedTabName(), QStringLiteral("PLL")) << "nothing renamed or deleted";

    // The desktop's box shows the caption, or the program's name without one.
    QtMessageBox real(frame, nullptr);
    for (const std::string& caption : {std::string("Warning"), std::string()}) {
        QString title;
        QTimer::singleShot(0, [&title] {
            if (auto* shownBox = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                title = shownBox->windowTitle();
                shownBox->reject();
            }
        });
        real.ShowCaptioned("Confirm Delete Worksheet", caption, IMessageBox::OkCancel, 0);
        EXPECT_EQ(title,
                  caption.empty() ? QApplication::applicationDisplayName() : QString::fromStdString(caption));
    }
}

TEST_F(MainWindow, TheProgramIconIsDrawnOnceForEveryWindowAndTheAboutBox) {
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(frame->windowIcon().cacheKey(), icon.cacheKey());
    // A second main window takes the same drawing.
    CMainFrame second;
    EXPECT_EQ(second.windowIcon().cacheKey(), icon.cacheKey());
    EXPECT_EQ(ProgramIcon().cacheKey(), icon.cacheKey());
}
