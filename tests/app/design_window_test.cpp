// The design window as a desktop program: a design only opened and looked at
// asks for no save, every command offered does something, the Window menu
// lists the designs, help can be navigated, titles name each design once,
// and an idle program sleeps.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/design_undo.h"
#include "app/dialogs.h"
#include "app/main_frame.h"
#include "chipdata/design_context.h"
#include "chipdata/design_settings.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/parameter_edit.h"
#include "core/ui/edit_list_view.h"
#include "design/design_figures.h"
#include "linksim/specan/spectrum_analyser.h"
#include "platform/deferred_calls.h"
#include "res/command_ids.h"
#include "tests/app/studio_fixture.h"
#include "tests/app_e2e/program_driver.h"
#include "views/drawing/worksheet.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace {

// Closes whatever modal window a command opens (dialogs, the wizard, print
// dialogs), as a user pressing Cancel would.
class ModalCanceller {
public:
    ModalCanceller() {
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            ++m_cancelled;
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        });
        m_poll.start(10);
    }
    int Cancelled() const { return m_cancelled; }

private:
    QTimer m_poll;
    int m_cancelled = 0;
};

// Web pages the Links menu opens, kept here instead of starting a browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder() {
        QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "Open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "Open");
    }
    ~UrlRecorder() override {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }
    QList<QUrl> opened;

public slots:
    void Open(const QUrl& url) { opened << url; }
};

struct DesignWindow : StudioFixture {
    void SetUp() override {
        StartProgram();
        frame = studio.Frame();
    }
    // A design saved to a file and opened again, as from the command line
    // or the Recent File list.
    CChildFrame* SavedAndOpened(const QString& path) {
        CChildFrame* made = NewDesign();
        EXPECT_TRUE(made->SaveTo(path));
        made->parentWidget()->close();
        QApplication::processEvents();
        m_boxesBefore = box.Boxes().size();
        return frame->OpenDocumentFile(path);
    }
    // Until the analyser's worker has built its signal, taken all its traces
    // and shown the last of them.
    void WaitForTheAnalyser(QELStudioDoc* doc) {
        auto* analyser = dynamic_cast<ELOSpectrumAnalyser*>(doc->Context().GetObject(kSlotSpectrumAnalyser));
        ASSERT_NE(analyser, nullptr);
        EXPECT_TRUE(QTest::qWaitFor(
            [analyser] {
                return !analyser->SignalPending() && analyser->TracesDone() >= analyser->TraceTarget() &&
                       analyser->Worker().GetState() == SpecAnWorker::State::kIdle &&
                       (!GetDeferredCalls() || GetDeferredCalls()->WaitingCount() == 0);
            },
            60000));
    }
    // The save questions asked since the design was opened.
    std::vector<std::string> SaveQuestions() const {
        std::vector<std::string> asked;
        for (std::size_t i = m_boxesBefore; i < box.Boxes().size(); ++i)
            if (box.Boxes()[i].text.rfind("Save changes to ", 0) == 0) asked.push_back(box.Boxes()[i].text);
        return asked;
    }
    QMenu* Menu(const QString& title) const {
        for (QAction* a : frame->menuBar()->actions())
            if (a->text() == title) return a->menu();
        return nullptr;
    }

    CMainFrame* frame = nullptr;
    std::size_t m_boxesBefore = 0;
};

ELStringSubItem* ValueCell(CChildFrame* child, const std::string& caption) {
    for (EdListRow* row : child->EditList()->Model().ShownRows())
        if (row->caption == caption) return row->GetTextCell();
    return nullptr;
}

} // namespace

TEST_F(DesignWindow, LookingAtAnOpenedDesignAsksNoSaveAnEditDoes) {
    QTemporaryDir dir;
    const QString path = dir.filePath("design.qel");
    CChildFrame* child = SavedAndOpened(path);
    ASSERT_NE(child, nullptr);
    QELStudioDoc* doc = child->Document();
    WaitForTheAnalyser(doc);
    // Every sheet and page shown in turn, the window resized, a sheet scrolled.
    frame->RouteCommand(ID_TASK_MODE);
    ScrollTab* strip = child->WorkbookView()->Strip();
    for (int i = 0; i < strip->TabCount(); ++i) {
        strip->ActivateTab(strip->Tab(i), false);
        QTest::qWait(10);
    }
    frame->RouteCommand(ID_TASK_MODE);
    frame->resize(900, 700);
    frame->resize(1200, 800);
    strip->ViewScrollBar()->setValue(strip->ViewScrollBar()->maximum());
    QApplication::processEvents();
    EXPECT_FALSE(doc->NeedsSaving());
    EXPECT_TRUE(child->QueryClose());
    EXPECT_EQ(SaveQuestions(), std::vector<std::string>{});

    // An edit in the list: closing now asks.
    ELStringSubItem* deviation = ValueCell(child, "Desired Deviation");
    ASSERT_NE(deviation, nullptr);
    ASSERT_TRUE(deviation->CommitEdit("21kHz"));
    QApplication::processEvents();
    box.SetAnswer(IMessageBox::IdCancel);
    EXPECT_FALSE(child->QueryClose());
    EXPECT_EQ(SaveQuestions(), std::vector<std::string>{"Save changes to design.qel?"});
}

// A design opened into a window leaves its spectrum analyser's signal to the
// analyser's worker: the opening pass prepares it (one rebuild) and the
// list paints without waiting for it; the worker builds it, its spectrum is
// then shown, nothing is built a second time, and the design stays
// unmodified.
TEST_F(DesignWindow, TheAnalysersWorkerBuildsTheSignalOfADesignOpenedIntoAWindow) {
    auto analyserOf = [](CChildFrame* c) {
        return dynamic_cast<ELOSpectrumAnalyser*>(c->Document()->Context().GetObject(kSlotSpectrumAnalyser));
    };
    CChildFrame* child = frame->OpenDocumentFile(QString::fromLatin1(QEL_TEST_DATA_DIR) +
                                                 QStringLiteral("/golden/lxq3683_fsk_transceiver.qel"));
    ASSERT_NE(child, nullptr);
    QELStudioDoc* doc = child->Document();
    ELOSpectrumAnalyser* analyser = analyserOf(child);
    ASSERT_NE(analyser, nullptr);
    EXPECT_TRUE(analyser->SignalPending());
    const long built = analyser->RebuildCount();
    EXPECT_GE(built, 1);
    WaitForTheAnalyser(doc);
    EXPECT_FALSE(analyser->SignalPending());
    EXPECT_EQ(analyser->RebuildCount(), built);
    ASSERT_NE(analyser->GetSpectrumResult(), nullptr);
    EXPECT_TRUE(analyser->GetSpectrumResult()->HasData());
    EXPECT_FALSE(doc->NeedsSaving());
}

// The tab names of a window's workbook, shown ones or all.
QStringList WorkbookTabs(const CChildFrame* child) {
    QStringList names;
    const ScrollTab* strip = child->WorkbookView()->Strip();
    for (int i = 0; i < strip->TabCount(); ++i)
        names << strip->Tab(i)->name + (strip->Tab(i)->visible ? QString() : QStringLiteral(" (hidden)"));
    return names;
}

// A design opened list first (as from the command line) paints its
// parameter list, its rows styled already, before the workbook is built; the
// workbook follows that paint, built once, and the window ends as one opened
// with its panes together.
TEST_F(DesignWindow, AListFirstWindowBuildsItsWorkbookAfterTheListHasPainted) {
    const QString golden = QString::fromLatin1(QEL_TEST_DATA_DIR) + QStringLiteral("/golden/");
    CChildFrame* together = frame->OpenDocumentFile(golden + QStringLiteral("lxq3683_fsk_transceiver.qel"));
    ASSERT_NE(together, nullptr);
    WaitForTheAnalyser(together->Document());
    const QStringList tabs = WorkbookTabs(together);
    together->parentWidget()->close();
    QApplication::processEvents();

    CChildFrame* child = frame->OpenDocumentFile(golden + QStringLiteral("lxq3683_fsk_transceiver.qel"),
                                                 PanesOrder::ListFirst);
    ASSERT_NE(child, nullptr);
    QELStudioDoc* doc = child->Document();
    EXPECT_TRUE(doc->IsDeferredInitPending());
    EXPECT_EQ(child->WorkbookView()->Strip()->TabCount(), 0);
    // Notes, at the list's first paint, what was built and how the rows look.
    struct FirstPaint : QObject {
        FirstPaint(QELStudioDoc& doc, const EdListModel& rows) : doc(doc), rows(rows) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && paints++ == 0) {
                workbookThen = !doc.IsDeferredInitPending();
                styleThen = rows.GetDefaultRowStyle();
            }
            return false;
        }
        QELStudioDoc& doc;
        const EdListModel& rows;
        int paints = 0;
        bool workbookThen = true;
        unsigned styleThen = 0;
    } probe(*doc, *child->Design()->rows);
    child->EditList()->viewport()->installEventFilter(&probe);
    WaitForTheAnalyser(doc);
    child->EditList()->viewport()->removeEventFilter(&probe);
    EXPECT_GE(probe.paints, 1);
    EXPECT_FALSE(probe.workbookThen);
    const unsigned listStyle =
        EdListRow::kStyleTreeLines | EdListRow::kStyleBoldTopLevel | EdListRow::kStyleEditFrame;
    EXPECT_EQ(probe.styleThen & listStyle, listStyle);
    EXPECT_FALSE(doc->IsDeferredInitPending());
    EXPECT_EQ(WorkbookTabs(child), tabs);
    const QELStudioDoc::OpenSteps& steps = doc->OpenStepCounts();
    EXPECT_EQ(steps.fullPasses, 1);
    EXPECT_EQ(steps.tasksPageLoads, 1);
    EXPECT_EQ(steps.programmerSearches, 1);
    EXPECT_FALSE(doc->NeedsSaving());
}

// The held workbook is built in its place: its view is neither hidden nor
// shown meanwhile (a pane hidden or shown under the pointer makes the
// toolkit ask the desktop where the pointer is, which waits until the
// desktop has drawn the window's first frame), and when the build ends only
// the selected tab's view shows.
TEST_F(DesignWindow, AHeldWorkbookIsBuiltInPlaceAndShowsOnlyItsSelectedTab) {
    const QString file =
        QString::fromLatin1(QEL_TEST_DATA_DIR) + QStringLiteral("/golden/lxq3683_fsk_transceiver.qel");
    CChildFrame* child = frame->OpenDocumentFile(file, PanesOrder::ListFirst);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(child->Document()->IsDeferredInitPending());
    CNQWorkbookView* view = child->WorkbookView();
    ASSERT_TRUE(view->isVisible());
    struct Shows : QObject {
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Show || event->type() == QEvent::Hide) ++count;
            return false;
        }
        int count = 0;
    } shows;
    view->installEventFilter(&shows);
    child->BuildHeldWorkbook();
    view->removeEventFilter(&shows);
    EXPECT_FALSE(child->Document()->IsDeferredInitPending());
    EXPECT_EQ(shows.count, 0);
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(view->updatesEnabled());
    const ScrollTab* strip = view->Strip();
    ASSERT_GT(strip->TabCount(), 1);
    QStringList shown;
    for (int i = 0; i < strip->TabCount(); ++i)
        if (strip->Tab(i)->view->isVisible()) shown << strip->Tab(i)->name;
    ASSERT_NE(view->CurrentView(), nullptr);
    EXPECT_EQ(shown, QStringList{strip->SelectedTab()->name});
    EXPECT_TRUE(view->CurrentView()->isVisible());
    // The selected tab's view holds the window's focus, as a tab selected
    // in a shown workbook does.
    EXPECT_EQ(child->window()->focusWidget(), view->CurrentView());
    WaitForTheAnalyser(child->Document());
}

// A key, a command or closing the window before the list has painted: the
// key and the command find the workbook built; the closed window leaves
// nothing behind.
TEST_F(DesignWindow, InputBeforeTheListPaintsFindsTheWorkbookBuilt) {
    const QString golden = QString::fromLatin1(QEL_TEST_DATA_DIR) + QStringLiteral("/golden/");
    const QString file = golden + QStringLiteral("lxq3683_fsk_transceiver.qel");
    {
        CChildFrame* child = frame->OpenDocumentFile(file, PanesOrder::ListFirst);
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(child->Document()->IsDeferredInitPending());
        QTest::keyClick(child->EditList()->viewport(), Qt::Key_Down);
        EXPECT_FALSE(child->Document()->IsDeferredInitPending());
        EXPECT_GT(child->WorkbookView()->Strip()->TabCount(), 0);
        // The analyser's worker still builds its signal.
        WaitForTheAnalyser(child->Document());
        child->Document()->SetModifiedFlag(0);
        ASSERT_TRUE(child->CloseDesign());
        QApplication::processEvents();
    }
    {
        CChildFrame* child = frame->OpenDocumentFile(file, PanesOrder::ListFirst);
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(child->Document()->IsDeferredInitPending());
        // Window > New shows the tabs the design's first window shows.
        EXPECT_TRUE(frame->RouteCommand(ID_WINDOW_NEW));
        EXPECT_FALSE(child->Document()->IsDeferredInitPending());
        CChildFrame* second = frame->ActiveChild();
        ASSERT_NE(second, child);
        EXPECT_GT(child->WorkbookView()->Strip()->TabCount(), 0);
        EXPECT_EQ(WorkbookTabs(second), WorkbookTabs(child));
        WaitForTheAnalyser(child->Document());
        ASSERT_TRUE(child->CloseDesign());
        QApplication::processEvents();
    }
    {
        CChildFrame* child = frame->OpenDocumentFile(file, PanesOrder::ListFirst);
        ASSERT_NE(child, nullptr);
        child->parentWidget()->close();
        QApplication::processEvents();
        EXPECT_TRUE(frame->Children().isEmpty());
        // A key to the main window after the close builds nothing.
        QTest::keyClick(frame, Qt::Key_Down);
    }
}

// "Design Properties" ended with Finish: the wizard's settings are now the
// design's.
TEST_F(DesignWindow, AWizardChangeAsksForASave) {
    class FinishingWizard : public IDesignWizardRunner {
    public:
        int RunWizard(DesignSettings& settings, const DesignWizardLayout&, WizardDetourState&) override {
            settings.dataRate = 4800;
            return WIZARD_FINISH;
        }
    };
    frame->SetWizardRunner(std::make_unique<FinishingWizard>());
    QTemporaryDir dir;
    CChildFrame* child = SavedAndOpened(dir.filePath("design.qel"));
    ASSERT_NE(child, nullptr);
    ASSERT_FALSE(child->Document()->NeedsSaving());
    EXPECT_TRUE(frame->RouteCommand(ID_DESIGN_PROPERTIES));
    EXPECT_DOUBLE_EQ(child->Document()->Context().GetSettings().dataRate, 4800);
    EXPECT_TRUE(child->Document()->NeedsSaving());
}

TEST_F(DesignWindow, ADrawingChangeOnASheetAsksForASave) {
    QTemporaryDir dir;
    CChildFrame* child = SavedAndOpened(dir.filePath("design.qel"));
    ASSERT_NE(child, nullptr);
    QELStudioDoc* doc = child->Document();
    ASSERT_FALSE(doc->NeedsSaving());
    CNQDoc* sheet = doc->Sheets().front();
    DrawObject* first = sheet->objects.head;
    ASSERT_NE(first, nullptr);
    sheet->RemoveObject(first);
    sheet->AddObject(first);
    EXPECT_TRUE(doc->NeedsSaving());
}

// Every action of the menus, the toolbar and the accelerators, with a
// design (on a rich-text page and on a worksheet) and without: an enabled
// action is one that something on the command route runs. Exceptions, run
// on their own: "E&xit" ends the program (the end-to-end test leaves with
// it), "&Close" ends the design being walked (it runs last).
TEST_F(DesignWindow, EveryEnabledCommandHasAHandler) {
    ModalCanceller canceller;
    UrlRecorder urls;
    frame->SetFileChooser([](bool, const QString&) { return QString(); });
    const std::set<unsigned> runAlone = {ID_APP_EXIT, ID_FILE_CLOSE};
    auto actions = [this] {
        std::vector<QAction*> all;
        std::function<void(QMenu*)> walk = [&](QMenu* menu) {
            emit menu->aboutToShow();
            for (QAction* a : menu->actions()) {
                if (a->menu())
                    walk(a->menu());
                else if (!a->isSeparator())
                    all.push_back(a);
            }
        };
        for (QAction* top : frame->menuBar()->actions())
            if (top->menu() && top->isVisible()) walk(top->menu());
        for (QAction* a : frame->actions())
            all.push_back(a);
        for (QAction* a : frame->findChild<QToolBar*>()->actions())
            if (!a->isSeparator()) all.push_back(a);
        return all;
    };
    std::map<std::string, std::set<unsigned>> greyed;
    auto walk = [&](const std::string& where) {
        std::set<unsigned> ran;
        for (QAction* action : actions()) {
            frame->UpdateCommands();
            const unsigned id = action->data().toUInt();
            if (!action->isEnabled()) {
                if (action->data().isValid()) greyed[where].insert(id);
                continue;
            }
            ASSERT_TRUE(action->data().isValid()) << where << ": " << action->text().toStdString();
            if (runAlone.count(id) || !ran.insert(id).second) continue;
            EXPECT_TRUE(frame->RouteCommand(id))
                << where << ": \"" << action->text().toStdString() << "\" (" << id << ") is enabled";
        }
    };

    CChildFrame* child = NewDesign();
    walk("on the Tasks page");
    frame->RouteCommand(ID_TASK_MODE);
    child->WorkbookView()->Strip()->SelectTab(QStringLiteral("PLL"));
    walk("on a worksheet");
    frame->UpdateCommands();
    ASSERT_TRUE(frame->Action(ID_FILE_CLOSE)->isEnabled());
    box.SetAnswer(IMessageBox::IdNo);
    EXPECT_TRUE(frame->RouteCommand(ID_FILE_CLOSE));
    QApplication::processEvents();
    ASSERT_TRUE(frame->Children().isEmpty());
    walk("without a design");

    // What the user met: Undo did nothing and is greyed.
    for (const auto& where : {"on the Tasks page", "on a worksheet"}) {
        EXPECT_TRUE(greyed[where].count(ID_EDIT_UNDO)) << where;
        EXPECT_FALSE(greyed[where].count(ID_WINDOW_NEW)) << where;
    }
    EXPECT_TRUE(greyed["without a design"].count(ID_FILE_SAVE));
    EXPECT_FALSE(urls.opened.isEmpty()); // the Links menu went to its pages
}

TEST_F(DesignWindow, TheWindowMenuListsTheDesignsAndChecksTheActiveOne) {
    QTemporaryDir dir;
    ASSERT_TRUE(NewDesign()->SaveTo(dir.filePath("receiver.qel")));
    ASSERT_TRUE(NewDesign()->SaveTo(dir.filePath("transmitter.qel")));
    QMenu* window = Menu(QStringLiteral("&Window"));
    ASSERT_NE(window, nullptr);
    auto listed = [window] {
        emit window->aboutToShow();
        std::vector<std::pair<std::string, bool>> items;
        for (QAction* a : window->actions())
            if (a->data().toUInt() >= ID_WINDOW_FIRST_CHILD)
                items.emplace_back(a->text().toStdString(), a->isChecked());
        return items;
    };
    using Items = std::vector<std::pair<std::string, bool>>;
    EXPECT_EQ(listed(), (Items{{"&1 receiver.qel", false}, {"&2 transmitter.qel", true}}));
    for (QAction* a : window->actions())
        if (a->text() == QStringLiteral("&1 receiver.qel")) a->trigger();
    EXPECT_EQ(frame->ActiveChild()->Title(), QStringLiteral("receiver.qel"));
    EXPECT_EQ(listed(), (Items{{"&1 receiver.qel", true}, {"&2 transmitter.qel", false}}));
}

TEST_F(DesignWindow, HelpGoesBackForwardAndToItsContentsBesideTheWindow) {
    frame->showNormal();
    frame->setGeometry(10, 10, 400, 300);
    HelpWindow* help = frame->Help();
    help->resize(300, 200);
    help->OpenHelpTopic(21301);
    const QRect main = frame->frameGeometry();
    EXPECT_EQ(help->frameGeometry().left(), main.right() + 1);
    EXPECT_EQ(help->frameGeometry().top(), main.top());
    const QUrl first = help->Browser()->source();
    EXPECT_TRUE(first.fileName().endsWith(".html")) << first.toString().toStdString();
    EXPECT_FALSE(help->BackAction()->isEnabled());

    help->ContentsAction()->trigger();
    EXPECT_EQ(help->Browser()->source().fileName(), QStringLiteral("index.html"));
    EXPECT_TRUE(help->BackAction()->isEnabled());
    EXPECT_FALSE(help->ForwardAction()->isEnabled());
    help->BackAction()->trigger();
    EXPECT_EQ(help->Browser()->source(), first);
    EXPECT_TRUE(help->ForwardAction()->isEnabled());
    help->ForwardAction()->trigger();
    EXPECT_EQ(help->Browser()->source().fileName(), QStringLiteral("index.html"));
}

TEST_F(DesignWindow, HelpBesideAMaximisedWindowStaysOnTheScreen) {
    frame->showMaximized();
    QApplication::processEvents();
    HelpWindow* help = frame->Help();
    help->ShowIndex();
    const QRect screen = frame->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(help->frameGeometry())) << help->frameGeometry().x();
    EXPECT_EQ(help->frameGeometry().right(), screen.right());
}

// Over a maximised window the help stands over its right-hand side, whole.
TEST_F(DesignWindow, HelpOverAMaximisedWindowStandsOverItsRightHandSide) {
    frame->showMaximized();
    QApplication::processEvents();
    HelpWindow* help = frame->Help();
    help->resize(300, 200);
    help->OpenHelpTopic(21301);
    const QRect main = frame->frameGeometry();
    const QRect placed = help->frameGeometry();
    EXPECT_TRUE(main.contains(placed)) << placed.x() << "," << placed.y();
    EXPECT_EQ(placed.right(), main.right());
    EXPECT_GT(placed.left(), main.center().x());
    EXPECT_EQ(placed.top(), main.top());
}

// A desktop that places the help window late, far to the right (as one did
// at x = 1520 on a 1600-pixel screen under load), does not keep it there: the
// window comes back whole on the screen.
TEST_F(DesignWindow, HelpPlacedOffTheScreenLateComesBackOnIt) {
    frame->showMaximized();
    QApplication::processEvents();
    HelpWindow* help = frame->Help();
    help->OpenHelpTopic(21301);
    const QRect area = help->screen()->availableGeometry();
    ASSERT_TRUE(area.contains(help->frameGeometry()));
    bool placedLate = false;
    QTimer::singleShot(1500, help, [&] {
        help->move(area.left() + area.width() * 95 / 100, help->y());
        placedLate = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return placedLate; }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return area.contains(help->frameGeometry()); }, 10000))
        << "left at x = " << help->frameGeometry().x();
}

TEST_F(DesignWindow, ANewDesignAsksToBeSavedBeforeItCloses) {
    EXPECT_TRUE(NewDesign()->Document()->NeedsSaving());
}

TEST_F(DesignWindow, NewDesignsAreNumberedAndTheTitleNamesThemOnce) {
    CChildFrame* first = NewDesign();
    CChildFrame* second = NewDesign();
    EXPECT_EQ(first->Title(), QStringLiteral("Design1"));
    EXPECT_EQ(second->Title(), QStringLiteral("Design2"));
    QApplication::processEvents();
    // The maximised design's title, marked as a new design not yet saved;
    // the desktop adds the program's name.
    EXPECT_EQ(ShownTitle(*frame), QStringLiteral("Design2*"));
    // "Save As" suggests the design's title.
    QString suggested;
    frame->SetFileChooser([&suggested](bool, const QString& suggestion) {
        suggested = suggestion;
        return QString();
    });
    frame->RouteCommand(ID_FILE_SAVE_AS);
    EXPECT_EQ(suggested, QStringLiteral("Design2.qel"));
}

TEST(DesignWindowDialogs, AboutShowsTheIconAndTheFolderPickerMakesNoFolders) {
    CAboutDlg about;
    ASSERT_NE(about.IconLabel(), nullptr);
    EXPECT_FALSE(about.IconLabel()->pixmap().isNull());
    const std::unique_ptr<QFileDialog> picker = CreateProgrammerFolderDialog(nullptr, QDir::tempPath());
    EXPECT_EQ(picker->fileMode(), QFileDialog::Directory);
    auto* newFolder = picker->findChild<QWidget*>(QStringLiteral("newFolderButton"));
    ASSERT_NE(newFolder, nullptr);
    picker->show();
    EXPECT_FALSE(newFolder->isVisible());
}

// With a design open and nothing happening the program sleeps: fewer wake-ups
// than one a second (it used to update its commands four times a second).
TEST_F(DesignWindow, AnIdleProgramSleeps) {
    CChildFrame* child = NewDesign();
    WaitForTheAnalyser(child->Document());
    frame->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
    // What the activation posted is done before the count starts.
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            QCoreApplication::sendPostedEvents();
            return !GetDeferredCalls() || GetDeferredCalls()->WaitingCount() == 0;
        },
        10000));
    int wakes = 0;
    std::map<std::string, int> timers;
    const auto awake = QObject::connect(QAbstractEventDispatcher::instance(),
                                        &QAbstractEventDispatcher::awake, [&wakes] { ++wakes; });
    struct TimerCounter : QObject {
        std::map<std::string, int>* counts;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Timer) ++(*counts)[watched->metaObject()->className()];
            return false;
        }
    } counter;
    counter.counts = &timers;
    qApp->installEventFilter(&counter);
    // Long enough that the activation's late news (two command-state
    // updates on a busy machine) and Qt's own timers fit under one wake-up a
    // second, while a program that polls does not.
    constexpr int kSeconds = 6;
    QEventLoop idle;
    QTimer::singleShot(kSeconds * 1000, &idle, &QEventLoop::quit);
    idle.exec();
    qApp->removeEventFilter(&counter);
    QObject::disconnect(awake);
    std::string who;
    for (const auto& [name, count] : timers)
        who += name + " " + std::to_string(count) + "; ";
    // The loop's own end is one wake-up; Qt's pixmap cache flushes itself on
    // a timer of its own every half minute, which is no work of the program.
    const int cacheFlushes = timers.count("QPMCache") ? timers.at("QPMCache") : 0;
    EXPECT_LT(wakes - 1 - cacheFlushes, kSeconds) << who;
}

#include "design_window_test.moc"

// The modified mark follows the undo stack on every window of the design
// and in the main window's title; Save As heads the Report with the new
// name at once.
TEST_F(DesignWindow, TheTitleShowsTheMarkUntilUndoneToTheSavedStepAndSaveAsRenamesTheReport) {
    QTemporaryDir dir;
    CChildFrame* child = SavedAndOpened(dir.filePath("design.qel"));
    ASSERT_NE(child, nullptr);
    QELStudioDoc* doc = child->Document();
    WaitForTheAnalyser(doc);
    auto* sub = qobject_cast<QMdiSubWindow*>(child->parentWidget());
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(ShownTitle(*sub), QStringLiteral("design.qel"));

    ELVariable* range = FindDesignParameter(doc->Context(), "RADIO_LINK.Req'd Range");
    ASSERT_NE(range, nullptr);
    ASSERT_TRUE(ApplyEdit(*range, EditValue::Text("321m")).Taken());
    WaitForTheAnalyser(doc);
    ASSERT_TRUE(QTest::qWaitFor([doc] { return doc->Undo().CanUndo(); }, 20000));
    EXPECT_EQ(ShownTitle(*sub), QStringLiteral("design.qel*"));
    EXPECT_TRUE(frame->isWindowModified());

    // Restored, the design no longer titles the main window, whose own title
    // has no place for the mark: the mark leaves it, an undo and a redo mark
    // the design's window alone, and Qt has nothing to warn of; maximised
    // again, the main window shows the mark.
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler before =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg) warnings << text;
        });
    sub->showNormal();
    EXPECT_FALSE(frame->isWindowModified());
    frame->RouteCommand(ID_EDIT_UNDO);
    ASSERT_TRUE(QTest::qWaitFor([doc] { return doc->IsModified() == 0; }, 20000));
    WaitForTheAnalyser(doc);
    ASSERT_TRUE(QTest::qWaitFor([doc] { return doc->Undo().CanRedo(); }, 20000));
    frame->RouteCommand(ID_EDIT_REDO);
    ASSERT_TRUE(QTest::qWaitFor([sub] { return ShownTitle(*sub) == QStringLiteral("design.qel*"); }, 20000));
    EXPECT_FALSE(frame->isWindowModified());
    sub->showMaximized();
    EXPECT_TRUE(frame->isWindowModified());
    qInstallMessageHandler(before);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    WaitForTheAnalyser(doc);
    ASSERT_TRUE(QTest::qWaitFor([doc] { return doc->Undo().CanUndo(); }, 20000));

    frame->RouteCommand(ID_EDIT_UNDO);
    ASSERT_TRUE(QTest::qWaitFor([doc] { return doc->IsModified() == 0; }, 20000));
    EXPECT_EQ(ShownTitle(*sub), QStringLiteral("design.qel"));
    EXPECT_FALSE(frame->isWindowModified());

    ASSERT_TRUE(child->SaveTo(dir.filePath("renamed.qel")));
    ASSERT_NE(doc->GetReportPage(), nullptr);
    const QString report = doc->GetReportPage()->Document()->toPlainText();
    EXPECT_TRUE(report.contains(QStringLiteral("renamed.qel"))) << "the Report still heads the old name";
    EXPECT_FALSE(report.contains(QStringLiteral("design.qel")));
    EXPECT_EQ(ShownTitle(*sub), QStringLiteral("renamed.qel"));
}
