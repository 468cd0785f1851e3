#include "app/main_frame.h"

#include "app/child_frame.h"
#include "app/context_help.h"
#include "app/design_document.h"
#include "app/dialogs.h"
#include "app/help_window.h"
#include "app/report_export.h"
#include "app/studio_app.h"
#include "app/study_dialog.h"
#include "app/study_launch.h"
#include "app/tips_dialog.h"
#include "app/workbook_layout.h"
#include "core/network/workbook_doc.h"
#include "core/ui/printing.h"
#include "design/design_figures.h"
#include "res/command_rows.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_view.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStatusBar>
#include <QToolBar>

// The main window's own commands bound to their rows' ids: what each does and
// the rule that greys or checks it. The rows themselves (texts, keys,
// prompts, help) are in res/command_rows.cpp.

namespace {

using F = CMainFrame;

// ---- The main window's update rules ----

void Always(const F&, unsigned, CommandState&) {}

// A running pass must not have a design replaced or closed underneath it.
void NotCalculating(const F& f, unsigned, CommandState& s) {
    s.enabled = !f.AnyCalculating();
}

void DesignNotCalculating(const F& f, unsigned, CommandState& s) {
    s.enabled = f.ActiveChild() && !f.AnyCalculating();
}

void DesignOpen(const F& f, unsigned, CommandState& s) {
    s.enabled = f.ActiveChild() != nullptr;
}

void ToolbarShown(const F& f, unsigned, CommandState& s) {
    s.checked = f.ToolBar() && f.ToolBar()->isVisible();
}

void StatusBarShown(const F& f, unsigned, CommandState& s) {
    s.checked = const_cast<F&>(f).statusBar()->isVisible();
}

void RecentFileThere(const F& f, unsigned id, CommandState& s) {
    const QELStudioApp* app = QELStudioApp::Instance();
    s.enabled =
        app && static_cast<int>(id - ID_FILE_MRU_FIRST) < app->RecentFiles().size() && !f.AnyCalculating();
}

void ActiveWindow(const F& f, unsigned id, CommandState& s) {
    QMdiSubWindow* window = f.WindowOfCommand(id);
    s.enabled = window != nullptr;
    s.checked = window && window == f.Mdi()->currentSubWindow();
}

// ---- The main window's commands ----

void CloseDesign(F& f, unsigned) {
    if (CChildFrame* child = f.ActiveChild()) child->CloseDesign();
}

void SaveDesign(F& f, unsigned id) {
    if (CChildFrame* child = f.ActiveChild()) child->Save(id == ID_FILE_SAVE_AS);
}

void ExportReport(F& f, unsigned) {
    CChildFrame* child = f.ActiveChild();
    if (!child) return;
    const QString name = child->Title();
    const QString path =
        f.AskReportFileName(DesignOutputStem(QString::fromStdString(child->Document()->PathName()), name) +
                            QStringLiteral(".pdf"));
    if (path.isEmpty()) return;
    std::string error;
    if (!ExportDesignReport(*child->WorkbookView(), name, path, QDateTime::currentDateTime(), error))
        f.MessageBox()->Show(error, IMessageBox::Ok, CommandHelpContext(ID_FILE_EXPORT_REPORT));
}

// Tools > Sweep... and Tolerance...: the set-up, shown as the design last
// kept it, then the run with the progress meter; a finished run, or one
// cancelled after samples were done (those up to the first not done), fills
// the "Study" sheet and shows it.
void RunStudy(F& f, unsigned id) {
    CChildFrame* child = f.ActiveChild();
    if (!child || f.AnyCalculating()) return;
    QELStudioDoc& document = *child->Document();
    const DesignStudy::Kind kind = id == ID_STUDY_SWEEP ? DesignStudy::kSweep : DesignStudy::kTolerance;
    DesignStudy start;
    start.kind = kind;
    // A first tolerance run: the loop filter's parts at their tolerance, and
    // a crystal spread, when one is given, in ppm as crystals are specified.
    start.partTolerances = kind == DesignStudy::kTolerance;
    start.chip.crystal.percent = false;
    if (const auto& kept = document.Study(); kept && kept->kind == kind) start = *kept;
    StudyDialog dialog(kind, CollectDesignFigures(document.Context()), start, f.Help(), f.MessageBox(), &f);
    StudyOutcome outcome;
    // The run is checked as it is set up, on its copy of the design: a
    // set-up the design refuses is said and the dialog opens again on it.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted) return;
        std::string why;
        const std::optional<DesignStudy> study = dialog.Study(why);
        if (!study) return;
        ProgressDialog progress(&f);
        outcome = RunStudyWithProgress(document, *study, &progress);
        if (outcome.refusal.empty()) break;
        f.MessageBox()->Show(outcome.refusal, IMessageBox::Ok, DialogHelpContext(&dialog));
    }
    // Cancelled before a sample was done: nothing to show.
    if (outcome.samples.empty() && outcome.cancelled) return;
    document.AdoptStudyOutcome(std::move(outcome));
    if (CNQWorkbookView* view = child->WorkbookView()) {
        // The Study tab joins the tabs shown (task mode's among them) and is
        // selected; none of the others is hidden.
        ScrollTab* strip = view->Strip();
        QStringList shown{QString::fromLatin1(kStudySheetName)};
        for (int i = 0; i < strip->TabCount(); ++i)
            if (strip->Tab(i)->visible) shown << strip->Tab(i)->name;
        strip->ShowTabs(shown, true);
    }
}

void ShowAbout(F& f, unsigned) {
    CAboutDlg about(&f);
    about.exec();
}

void ShowContents(F& f, unsigned) {
    f.Help()->ShowDefaultTopic();
}

void ShowWelcome(F& f, unsigned) {
    if (QELStudioApp* app = QELStudioApp::Instance()) {
        StartupSettings startup(app->Settings());
        ShowWelcomePages(startup, &f);
    }
}

void NextPane(F& f, unsigned id) {
    if (CChildFrame* child = f.ActiveChild()) child->ActivateNextPane(id == ID_PREV_PANE);
}

void ActivateWindow(F& f, unsigned id) {
    if (QMdiSubWindow* window = f.WindowOfCommand(id)) f.Mdi()->setActiveSubWindow(window);
}

const FrameCommandBinding kBindings[] = {
    {.id = ID_FILE_NEW, .run = [](F& f, unsigned) { f.OnFileNew(); }, .update = NotCalculating},
    {.id = ID_FILE_OPEN, .run = [](F& f, unsigned) { f.OnFileOpen(); }, .update = NotCalculating},
    {.id = ID_FILE_CLOSE, .run = CloseDesign, .update = DesignNotCalculating},
    {.id = ID_FILE_SAVE, .run = SaveDesign, .update = DesignOpen},
    {.id = ID_FILE_SAVE_AS, .run = SaveDesign, .update = DesignOpen},
    {.id = ID_FILE_PRINT_SETUP, .run = [](F& f, unsigned) { RunPrintSetup(&f); }, .update = Always},
    {.id = ID_FILE_EXPORT_REPORT, .run = ExportReport, .update = DesignNotCalculating},
    {.id = ID_FILE_MRU_FIRST,
     .count = kRecentFileCount,
     .run = [](F& f, unsigned id) { f.OpenRecentFile(static_cast<int>(id - ID_FILE_MRU_FIRST)); },
     .update = RecentFileThere},
    {.id = ID_APP_EXIT, .run = [](F& f, unsigned) { f.close(); }, .update = Always},
    {.id = ID_VIEW_TOOLBAR,
     .run = [](F& f, unsigned) { f.ToolBar()->setVisible(!f.ToolBar()->isVisible()); },
     .update = ToolbarShown},
    {.id = ID_VIEW_STATUS_BAR,
     .run = [](F& f, unsigned) { f.statusBar()->setVisible(!f.statusBar()->isVisible()); },
     .update = StatusBarShown},
    {.id = ID_WINDOW_NEW, .run = [](F& f, unsigned) { f.OnWindowNew(); }, .update = DesignNotCalculating},
    {.id = ID_WINDOW_CASCADE,
     .run = [](F& f, unsigned) { f.Mdi()->cascadeSubWindows(); },
     .update = DesignOpen},
    {.id = ID_WINDOW_TILE, .run = [](F& f, unsigned) { f.Mdi()->tileSubWindows(); }, .update = DesignOpen},
    {.id = ID_WINDOW_ARRANGE, .run = [](F& f, unsigned) { f.ArrangeIcons(); }, .update = DesignOpen},
    {.id = ID_WINDOW_FIRST_CHILD, .count = 0x100, .run = ActivateWindow, .update = ActiveWindow},
    {.id = ID_STUDY_SWEEP, .run = RunStudy, .update = DesignNotCalculating},
    {.id = ID_STUDY_TOLERANCE, .run = RunStudy, .update = DesignNotCalculating},
    {.id = ID_HELP_TOPICS, .run = ShowContents, .update = Always},
    {.id = ID_VIEW_WELCOME_PAGES, .run = ShowWelcome, .update = Always},
    {.id = ID_APP_ABOUT, .run = ShowAbout, .update = Always},
    {.id = ID_CONTEXT_HELP, .run = [](F& f, unsigned) { f.HelpRequests()->EnterMode(); }, .update = Always},
    {.id = ID_HELP, .run = [](F& f, unsigned) { f.HelpRequests()->OnHelp(); }, .update = Always},
    {.id = ID_DEFAULT_HELP, .run = ShowContents, .update = Always},
    {.id = ID_NEXT_PANE, .run = NextPane, .update = DesignOpen},
    {.id = ID_PREV_PANE, .run = NextPane, .update = DesignOpen},
    {.id = ID_STARTUP_DIALOGS, .run = [](F& f, unsigned) { f.OnStartupDialogs(); }, .update = Always},
};

} // namespace

const FrameCommandBinding* FindFrameBinding(unsigned id) {
    for (const FrameCommandBinding& binding : kBindings)
        if (id >= binding.id && id - binding.id < binding.count) return &binding;
    return nullptr;
}
