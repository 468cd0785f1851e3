#include "app/child_frame.h"

#include "app/design_undo.h"
#include "app/dialogs.h"
#include "app/main_frame.h"
#include "app/process_start.h"
#include "app/report_export.h"
#include "app/studio_app.h"
#include "app/study_launch.h"
#include "app/wizard/freq_wizard.h"
#include "chipdata/chip_shortform.h"
#include "chipdata/design_context.h"
#include "core/network/recalc_manager.h"
#include "core/parameters/edit_list_model.h"
#include "core/ui/edit_list_view.h"
#include "core/ui/event_guard.h"
#include "core/ui/text_logging_view.h"
#include "design/design_file.h"
#include "platform/file_io.h"
#include "res/command_rows.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/workbook/canvas_view.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_parts.h"
#include "views/workbook/workbook_view.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <functional>
#include <utility>

namespace {

// Runs work once, queued after the first paint of a widget; nothing when
// the widget goes first.
class AfterPaint : public QObject {
public:
    AfterPaint(QWidget* widget, std::function<void()> work) : QObject(widget), m_work(std::move(work)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && m_work) {
            watched->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    const std::function<void()> work = std::exchange(m_work, {});
                    deleteLater();
                    work();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    std::function<void()> m_work;
};

void AfterFirstPaintOf(QWidget* widget, std::function<void()> work) {
    new AfterPaint(widget, std::move(work));
}

constexpr const char* kSaveOverOpenDesign =
    "The design was not saved: another open design is kept in that file. Close it first, or choose "
    "another name: ";
} // namespace

// Hands each message posted to the design (posted calls of worker threads,
// posted commands) to the workbook view of the design's active window as it
// arrives.
class DesignPosts : public QObject {
public:
    explicit DesignPosts(const WorkbookParts& parts) : m_parts(parts) {}
    ~DesignPosts() override { poster.Detach(); }
    WorkbookViewPoster poster{this};

protected:
    void customEvent(QEvent* event) override {
        if (CNQWorkbookView* view = m_parts.View()) QCoreApplication::sendEvent(view, event);
    }

private:
    const WorkbookParts& m_parts;
};

DesignWindows::DesignWindows(std::unique_ptr<QELStudioDoc> document)
    : doc(std::move(document)), parts(std::make_unique<WorkbookParts>(doc.get())),
      posts(std::make_unique<DesignPosts>(*parts)), rows(std::make_unique<EdListModel>()) {
    doc->SetHost(parts.get());
    doc->SetEditList(rows.get());
    // A plot's Export Data offers the design's name, as Export Report does.
    parts->SetOutputFileStem([design = doc.get()] {
        return DesignOutputStem(QString::fromStdString(design->PathName()),
                                QString::fromStdString(design->Title()))
            .toStdString();
    });
}

DesignWindows::~DesignWindows() {
    // The rows leave their parameters before the design objects go.
    rows->ReleaseHandler();
    rows->Clear();
    rows.reset();
    if (doc->GetViewPoster() == &posts->poster) doc->SetViewPoster(nullptr);
    posts.reset();
    parts.reset();
    doc.reset();
}

CChildFrame::CChildFrame(std::shared_ptr<DesignWindows> design, CMainFrame* frame)
    : m_design(std::move(design)), m_doc(m_design->doc.get()), m_frame(frame) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_design->windows.push_back(this);
    if (m_design->windows.size() == 1) {
        m_doc->SetMessageBox(frame->MessageBox());
        m_doc->SetShell(this);
        m_doc->SetWizardRunner(frame->WizardRunner());
        m_doc->Context().SetDialogs(this);
        // Every window of the design shows its modified mark.
        m_doc->SetModifiedWatcher([design = m_design.get()] {
            if (!design->windows.empty()) design->windows.front()->RetitleDesignWindows();
        });
    }
    MakePanes();
}

void CChildFrame::MakePanes() {
    m_outer = new QSplitter(Qt::Vertical, this);
    m_inner = new QSplitter(Qt::Horizontal, m_outer);
    m_inner->setFrameShape(QFrame::StyledPanel);
    // The workbook view is made first, then the edit list.
    m_view = new CNQWorkbookView(m_doc);
    m_list = new CEdListView(*m_design->rows);
    // Page Up and Page Down steps of one row make one undo step.
    m_list->installEventFilter(new StepKeyWatch(m_doc->Undo(), m_list));
    m_inner->addWidget(m_list);
    m_inner->addWidget(m_view);
    m_log = new TextLoggingView(m_outer);
    m_outer->addWidget(m_inner);
    m_outer->addWidget(m_log);
    m_log->SetSplitterRow(m_outer, 1);
    if (m_design->windows.size() == 1) m_design->parts->SetMessageWindow(m_log);
    m_view->SetMessageBox(m_frame->MessageBox());
    m_list->SetMessageBox(m_frame->MessageBox());
    m_list->SetHelpViewer(m_frame->HelpViewer());
    m_log->SetHelpViewer(m_frame->HelpViewer());
    m_list->SetMessageLog(m_log);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_outer);
    m_outer->setStretchFactor(0, 8);
    m_outer->setStretchFactor(1, 1);
    m_outer->setSizes({800, 100});
    // The list keeps its own width, which shows its columns whole, and never
    // less than half of it; the workbook takes the rest of the window.
    const int listWidth = m_list->PaneWidth();
    m_list->setMinimumWidth(listWidth / 2);
    m_view->setMinimumWidth(150);
    m_inner->setStretchFactor(0, 0);
    m_inner->setStretchFactor(1, 1);
    m_inner->setSizes({listWidth, 1000});
    // Longer captions or values (a measurement chosen, rows shown again)
    // widen the pane; a width the user chose holds.
    connect(m_list, &CEdListView::PaneWidthChanged, this, &CChildFrame::FitListPane);
    connect(m_inner, &QSplitter::splitterMoved, this, [this] { m_listWidthChosen = true; });
    // The message window's row may close; the panes above keep 100 pixels.
    m_outer->setChildrenCollapsible(true);
    m_inner->setMinimumHeight(100);
    m_outer->setCollapsible(0, false);
    RetitleDesignWindows();
}

void CChildFrame::FitListPane() {
    const int want = m_list->PaneWidth();
    m_list->setMinimumWidth(want / 2);
    if (m_listWidthChosen || !m_panesShown) return;
    const QList<int> sizes = m_inner->sizes();
    if (sizes.size() < 2 || sizes[0] >= want) return;
    // The workbook keeps its least width.
    const int both = sizes[0] + sizes[1];
    const int list = std::min(want, both - m_view->minimumWidth());
    if (list > sizes[0]) m_inner->setSizes({list, both - list});
}

CChildFrame::~CChildFrame() {
    LeaveDesign();
    // The panes go before the parts they show, and those (with the last
    // window) before the document.
    delete m_outer;
    m_outer = nullptr;
    m_design.reset();
}

void CChildFrame::LeaveDesign() {
    auto& windows = m_design->windows;
    const auto it = std::find(windows.begin(), windows.end(), this);
    if (it == windows.end()) return;
    windows.erase(it);
    if (windows.empty()) return;
    // The next window takes over at once: this one's panes may live on for
    // a moment, until its sub-window is deleted.
    windows.front()->TakeDesign();
    windows.front()->RetitleDesignWindows();
}

namespace {

// A further window's tabs: the sheets and pages in the order, visibility and
// selection another window of the design shows them.
void ShowTabsAs(const CNQWorkbookView& shown, CNQWorkbookView& view) {
    const ScrollTab* from = shown.Strip();
    QStringList visible;
    for (int i = 0; i < from->TabCount(); ++i) {
        const ViewTab* tab = from->Tab(i);
        if (auto* canvas = qobject_cast<CNQView*>(tab->view))
            view.AddSheetTab(tab->name, canvas->Sheet());
        else if (auto* page = qobject_cast<NQRichEditView*>(tab->view))
            view.AddRichTextTab(tab->name, page->Page(), true);
        else
            continue;
        if (tab->visible) visible << tab->name;
    }
    view.Strip()->ShowTabs(visible, true);
    view.Strip()->SelectTab(from->GetSelectedTabName());
}

} // namespace

void CChildFrame::ShowPanes(PanesOrder order) {
    assert(!m_panesShown && "a window's panes are shown once");
    m_panesShown = true;
    if (m_design->windows.front() != this) {
        if (CNQWorkbookView* shown = m_design->parts->View()) ShowTabsAs(*shown, *m_view);
    }
    // The list paints first: the workbook (its sheets and pages) is built
    // right after that paint, or as soon as input or a command needs it.
    const bool workbookAfterList =
        order == PanesOrder::ListFirst && m_list->isVisible() && m_doc->IsDeferredInitPending();
    if (workbookAfterList) {
        m_doc->HoldDeferredInit();
        m_frame->WorkbookHeld(this);
    }
    m_view->OnInitialUpdate();
    m_list->OnInitialUpdate(m_doc);
    m_log->OnInitialUpdate(m_doc);
    TakeDesign();
    // The list's first width is what its columns need for the rows it holds.
    const int listWidth = m_list->PaneWidth();
    m_list->setMinimumWidth(listWidth / 2);
    const int rest = m_inner->width() - listWidth - m_inner->handleWidth();
    m_inner->setSizes({listWidth, rest > 150 ? rest : 1000});
    // The workbook is built right after the list's first paint (or sooner,
    // for input or a command).
    if (workbookAfterList) AfterFirstPaintOf(m_list->viewport(), [this] { BuildHeldWorkbook(); });
}

void CChildFrame::BuildHeldWorkbook() {
    m_frame->WorkbookBuilt(this);
    if (!m_doc->IsDeferredInitHeld()) return;
    GuardEvent(m_log, m_frame->MessageBox(), [this] { m_doc->ReleaseDeferredInit(); });
    // The pages just made are laid out for this window.
    TakeDesign();
}

void CChildFrame::TakeDesign() {
    if (!m_panesShown) return;
    // The rows and pages other windows of the design show too are laid out
    // for this window's panes now.
    m_list->TakeLayout();
    const ScrollTab* strip = m_view->Strip();
    for (int i = 0; i < strip->TabCount(); ++i)
        if (auto* page = qobject_cast<NQRichEditView*>(strip->Tab(i)->view)) page->TakeLayout();
    m_doc->SetShell(this);
    m_doc->Context().SetDialogs(this);
    m_design->parts->SetView(m_view);
    m_design->parts->SetMessageWindow(m_log);
    m_doc->SetViewPoster(&m_design->posts->poster);
    m_doc->SetMessageWindow(m_log);
}

void CChildFrame::RetitleDesignWindows() {
    const bool modified = m_doc->IsModified() != 0;
    for (CChildFrame* window : m_design->windows) {
        window->setWindowTitle(window->WindowTitle());
        window->setWindowModified(modified);
        emit window->TitleChanged();
    }
}

void CChildFrame::ActivateNextPane(bool previous) {
    // The workbook's shown sheet or page takes the keyboard for the workbook.
    QWidget* workbook = m_view->CurrentView() ? m_view->CurrentView() : m_view;
    QWidget* const panes[] = {m_list, workbook, m_log};
    QWidget* const holders[] = {m_list, m_view, m_log};
    constexpr int kCount = 3;
    const QWidget* focus = window()->focusWidget();
    int at = -1;
    for (int i = 0; i < kCount; ++i)
        if (focus && (focus == holders[i] || holders[i]->isAncestorOf(focus))) at = i;
    // Without a pane in focus, F6 starts at the first pane and Shift+F6 at the last.
    if (at < 0) at = previous ? 0 : kCount - 1;
    for (int step = 1; step <= kCount; ++step) {
        QWidget* pane = panes[(at + (previous ? kCount - step : step)) % kCount];
        // A closed message row takes no focus.
        if (pane->isVisible() && pane->width() > 0 && pane->height() > 0) {
            pane->setFocus(previous ? Qt::BacktabFocusReason : Qt::TabFocusReason);
            return;
        }
    }
}

IPrintable* CChildFrame::PrintablePane() const {
    if (EditListActive()) return m_list;
    return dynamic_cast<IPrintable*>(m_view->CurrentView());
}

namespace {

// The commands a view serves for itself: printing and the clipboard, as
// their rows say.
bool IsViewCommand(unsigned id) {
    const CommandRow* row = FindCommand(id);
    return row && (row->flags & kFocusPaneCommand) != 0;
}

} // namespace

bool CChildFrame::EditListActive() const {
    // The main window's focus widget is the pane's also while a dialog or
    // menu holds the keyboard, and as soon as a click has put it there.
    const QWidget* focus = window()->focusWidget();
    return focus && (focus == m_list || m_list->isAncestorOf(focus));
}

namespace {

bool IsUndoCommand(unsigned id) {
    return id == ID_EDIT_UNDO || id == ID_EDIT_REDO;
}

} // namespace

QObject* CChildFrame::TextUndoOwner() const {
    QWidget* focus = window()->focusWidget();
    if (!focus) return nullptr;
    // An open cell editor keeps its own typing's undo; one closed between
    // edits (disabled) has none.
    if (auto* editor = qobject_cast<QLineEdit*>(focus);
        editor && editor->isEnabled() && m_list->isAncestorOf(editor))
        return editor;
    // An editable page keeps its text's; its text is no part of the design.
    auto* page = qobject_cast<NQRichEditView*>(m_view->CurrentView());
    if (page && !page->isReadOnly() && (page == focus || page->isAncestorOf(focus))) return page;
    return nullptr;
}

int CChildFrame::OnCommand(unsigned id) {
    if (IsUndoCommand(id)) {
        QObject* text = TextUndoOwner();
        if (auto* editor = qobject_cast<QLineEdit*>(text)) {
            id == ID_EDIT_UNDO ? editor->undo() : editor->redo();
            return 1;
        }
        if (auto* page = qobject_cast<NQRichEditView*>(text)) return page->OnCommand(id);
        return m_doc->OnUndoCommand(id);
    }
    if (IsViewCommand(id) && EditListActive()) return m_list->OnCommand(id);
    return m_view->OnCommand(id);
}

int CChildFrame::OnUpdateCommand(unsigned id, CommandState& state) const {
    if (IsUndoCommand(id)) {
        QObject* text = TextUndoOwner();
        if (auto* editor = qobject_cast<QLineEdit*>(text)) {
            state.enabled =
                (id == ID_EDIT_UNDO ? editor->isUndoAvailable() : editor->isRedoAvailable()) ? 1 : 0;
            return 1;
        }
        if (auto* page = qobject_cast<NQRichEditView*>(text)) return page->OnUpdateCommand(id, state);
        return m_doc->OnUpdateUndoCommand(id, state);
    }
    const bool own = IsViewCommand(id) && EditListActive() ? m_list->OnUpdateCommand(id, state) != 0
                                                           : m_view->OnUpdateCommand(id, state) != 0;
    if (own) return 1;
    if (!IsViewCommand(id)) return 0;
    state.enabled = 0;
    return 1;
}

QString CChildFrame::Title() const {
    return QString::fromStdString(m_doc->Title());
}

QString ShownTitle(const QWidget& window) {
    QString title = window.windowTitle();
    title.replace(QStringLiteral("[*]"), window.isWindowModified() ? QStringLiteral("*") : QString());
    return title;
}

QString CChildFrame::WindowTitle() const {
    // "[*]" is where Qt shows the modified mark: "d.qel*", "d.qel*:2".
    const auto& windows = m_design->windows;
    if (windows.size() < 2) return Title() + QStringLiteral("[*]");
    const auto number = std::find(windows.begin(), windows.end(), this) - windows.begin() + 1;
    return Title() + QStringLiteral("[*]:") + QString::number(number);
}

bool CChildFrame::Save(bool askForName) {
    QString path = QString::fromStdString(m_doc->PathName());
    if (askForName || path.isEmpty()) {
        path = m_frame->AskSaveFileName(path.isEmpty() ? Title() + kDesignFileExtension : path);
        if (path.isEmpty()) return false;
        // Another open design kept in that file would save over this one's
        // work later, or this one over its.
        if (const CChildFrame* open = m_frame->WindowOfFile(path); open && open->Design() != m_design) {
            m_frame->MessageBox()->Show(kSaveOverOpenDesign + path.toStdString(), IMessageBox::Ok,
                                        CommandHelpContext(ID_FILE_SAVE_AS));
            return false;
        }
    }
    return SaveTo(path);
}

bool CChildFrame::SaveTo(const QString& path) {
    const std::vector<BYTE> bytes = m_doc->StoreBytes();
    std::string error;
    std::string notice;
    if (!WriteFileAtomic(path.toStdString(), bytes, &error, AtomicWriteTarget::kFollowLinks, &notice)) {
        // The old file stays as it was, and so does the modified flag.
        m_frame->MessageBox()->Show("Cannot save the design to " + path.toStdString() + ": " + error,
                                    IMessageBox::Ok, CommandHelpContext(ID_FILE_SAVE));
        return false;
    }
    // Saved, but not for the same readers as before: the user is told
    // beside the design's other messages.
    if (NQRecalcManager* messages = m_doc->GetRecalcManager(); messages && !notice.empty())
        messages->ReportText(notice);
    m_doc->SetPathName(path.toStdString());
    m_doc->SetModifiedFlag(0);
    if (QELStudioApp* app = QELStudioApp::Instance()) {
        app->SetLastFile(path);
        app->AddRecentFile(path);
    }
    RetitleDesignWindows();
    return true;
}

bool CChildFrame::QueryClose() {
    if (m_doc->IsCalculating()) return false;
    if (m_design->closing || m_design->windows.size() > 1) return true;
    return QueryCloseDesign();
}

bool CChildFrame::QueryCloseDesign() {
    if (m_doc->IsCalculating()) return false;
    if (!m_doc->NeedsSaving()) return true;
    const int answer =
        m_frame->MessageBox()->Show("Save changes to " + Title().toStdString() + "?",
                                    IMessageBox::YesNoCancel, CommandHelpContext(ID_FILE_CLOSE));
    if (answer == IMessageBox::IdCancel) return false;
    if (answer == IMessageBox::IdYes) return Save(false);
    return true;
}

bool CChildFrame::CloseDesign() {
    if (!QueryCloseDesign()) return false;
    m_design->closing = true;
    // Each window closes in its sub-window, which goes with it.
    const std::vector<CChildFrame*> windows = m_design->windows;
    for (CChildFrame* window : windows)
        if (QWidget* holder = window->parentWidget()) holder->close();
    return true;
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    if (!QueryClose()) {
        event->ignore();
        return;
    }
    event->accept();
    LeaveDesign();
}

std::string CChildFrame::ProgrammerFolder() const {
    QELStudioApp* app = QELStudioApp::Instance();
    return app ? app->GetFolder(kFolderProgrammer) : std::string();
}

void CChildFrame::SetProgrammerFolder(const std::string& folder) {
    if (QELStudioApp* app = QELStudioApp::Instance()) app->SetProgrammerFolder(folder);
}

bool CChildFrame::WriteTextFile(const std::string& path, const std::string& text, std::string* error) {
    return WriteFileAtomic(path, std::vector<std::uint8_t>(text.begin(), text.end()), error,
                           AtomicWriteTarget::kRegularFileOnly);
}

bool CChildFrame::LaunchProgrammer(const std::string& executable, const std::string& argument) {
    if (StartDetachedProcess(executable, {argument})) return true;
    m_frame->MessageBox()->Show("CreateProcess failed: \"" + executable + "\"", IMessageBox::OkHelp,
                                CommandHelpContext(ID_PROGRAM));
    return false;
}

bool CChildFrame::ConfigureProgramming(std::string& folder, std::string& programmer,
                                       const std::string& chip) {
    DialogConfigureProgramming dialog(this);
    dialog.SetValues(QString::fromStdString(folder), QString::fromStdString(programmer), chip);
    if (dialog.exec() != QDialog::Accepted) return false;
    folder = dialog.Folder().toStdString();
    programmer = dialog.Programmer().toStdString();
    return true;
}

void CChildFrame::OpenWebPage(const std::string& address) {
    // The program's one opener, which reports a missing browser.
    if (IWebPageOpener* opener = GetWebPageOpener()) opener->OpenWebPage(address);
}

bool CChildFrame::RunOptionsDialog(int& optionsWord) {
    OptionsDialog dialog(this);
    dialog.SetOptions(optionsWord);
    QELStudioApp* app = QELStudioApp::Instance();
    const QString workers = QString::fromLatin1(kStudyWorkersSetting);
    dialog.SetStudyWorkers(StudyWorkersSetting());
    if (dialog.exec() != QDialog::Accepted) return false;
    optionsWord = dialog.Options();
    if (app) app->WriteSettingInt(workers, dialog.StudyWorkers());
    return true;
}

bool CChildFrame::RunFrequencyWizard(ChipConfig& config) {
    return RunFrequencyWizardDialog(config, this, m_frame->HelpViewer());
}
