#include "app/child_frame.h"

#include "app/design_file.h"
#include "app/dialogs.h"
#include "app/main_frame.h"
#include "app/process_start.h"
#include "app/studio_app.h"
#include "app/wizard/freq_wizard.h"
#include "chipdata/chip_shortform.h"
#include "chipdata/design_context.h"
#include "core/ui/edit_list_view.h"
#include "core/ui/text_logging_view.h"
#include "platform/file_io.h"
#include "res/command_ids.h"
#include "views/workbook/workbook_parts.h"
#include "views/workbook/workbook_view.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QMessageBox>
#include <QSplitter>
#include <QVBoxLayout>

#include <cstdio>

CChildFrame::CChildFrame(std::unique_ptr<QELStudioDoc> document, CMainFrame* frame)
    : m_doc(std::move(document)), m_frame(frame) {
    setAttribute(Qt::WA_DeleteOnClose, false);
    m_parts = std::make_unique<WorkbookParts>(m_doc.get());
    m_doc->SetHost(m_parts.get());
    m_doc->SetMessageBox(frame->MessageBox());
    m_doc->SetShell(this);
    m_doc->SetWizardRunner(frame->WizardRunner());
    m_doc->Context().SetDialogs(this);

    m_outer = new QSplitter(Qt::Vertical, this);
    m_inner = new QSplitter(Qt::Horizontal, m_outer);
    m_inner->setFrameShape(QFrame::StyledPanel);
    // The workbook view is made first, then the edit list.
    m_view = new CNQWorkbookView(m_doc.get());
    m_list = new CEdListView();
    m_inner->addWidget(m_list);
    m_inner->addWidget(m_view);
    m_log = new TextLoggingView(m_outer);
    m_outer->addWidget(m_inner);
    m_outer->addWidget(m_log);
    m_log->SetSplitterRow(m_outer, 1);
    m_parts->SetMessageWindow(m_log);
    m_doc->SetEditList(&m_list->Model());
    m_view->SetMessageBox(frame->MessageBox());
    m_list->SetMessageBox(frame->MessageBox());
    m_list->SetHelpViewer(frame->HelpViewer());
    m_log->SetHelpViewer(frame->HelpViewer());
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
    // The message window's row may close; the panes above keep 100 pixels.
    m_outer->setChildrenCollapsible(true);
    m_inner->setMinimumHeight(100);
    m_outer->setCollapsible(0, false);
    setWindowTitle(Title());
}

CChildFrame::~CChildFrame() {
    // The panes go before the parts they show, and those before the document.
    delete m_outer;
    m_outer = nullptr;
    m_parts.reset();
    m_doc.reset();
}

void CChildFrame::ShowPanes() {
    if (m_panesShown) return;
    m_panesShown = true;
    m_view->OnInitialUpdate();
    m_list->OnInitialUpdate(m_doc.get());
    m_log->OnInitialUpdate(m_doc.get());
}

namespace {

// The commands a view serves for itself: printing and the clipboard.
bool IsViewCommand(unsigned id) {
    switch (id) {
    case ID_FILE_PRINT:
    case ID_FILE_PRINT_DIRECT:
    case ID_FILE_PRINT_PREVIEW:
    case ID_EDIT_UNDO:
    case ID_EDIT_CUT:
    case ID_EDIT_COPY:
    case ID_EDIT_PASTE:
    case ID_EDIT_SELECT_ALL:
        return true;
    default:
        return false;
    }
}

} // namespace

bool CChildFrame::EditListActive() const {
    // The main window's focus widget is the pane's also while a dialog or
    // menu holds the keyboard, and as soon as a click has put it there.
    const QWidget* focus = window()->focusWidget();
    return focus && (focus == m_list || m_list->isAncestorOf(focus));
}

int CChildFrame::OnCommand(unsigned id) {
    if (IsViewCommand(id) && EditListActive()) return m_list->OnCommand(id);
    return m_view->OnCommand(id);
}

int CChildFrame::OnUpdateCommand(unsigned id, CommandState& state) const {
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

bool CChildFrame::Save(bool askForName) {
    QString path = QString::fromStdString(m_doc->PathName());
    if (askForName || path.isEmpty()) {
        path = m_frame->AskSaveFileName(path.isEmpty() ? Title() + kDesignFileExtension : path);
        if (path.isEmpty()) return false;
    }
    return SaveTo(path);
}

bool CChildFrame::SaveTo(const QString& path) {
    const std::vector<BYTE> bytes = m_doc->StoreBytes();
    std::string error;
    if (!WriteFileAtomic(path.toStdString(), bytes, &error)) {
        // The old file stays as it was, and so does the modified flag.
        m_frame->MessageBox()->Show("Cannot save the design to " + path.toStdString() + ": " + error,
                                    IMessageBox::Ok, 0);
        return false;
    }
    m_doc->SetPathName(path.toStdString());
    m_doc->SetModifiedFlag(0);
    if (QELStudioApp* app = QELStudioApp::Instance()) {
        app->SetLastFile(path);
        app->AddRecentFile(path);
    }
    setWindowTitle(Title());
    emit TitleChanged();
    return true;
}

bool CChildFrame::QueryClose() {
    if (m_doc->IsCalculating()) return false;
    if (!m_doc->NeedsSaving()) return true;
    const int answer = m_frame->MessageBox()->Show("Save changes to " + Title().toStdString() + "?",
                                                   IMessageBox::YesNoCancel, 0);
    if (answer == IMessageBox::IdCancel) return false;
    if (answer == IMessageBox::IdYes) return Save(false);
    return true;
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    if (QueryClose())
        event->accept();
    else
        event->ignore();
}

std::string CChildFrame::ProgrammerFolder() const {
    QELStudioApp* app = QELStudioApp::Instance();
    return app ? app->GetFolder(kFolderProgrammer) : std::string();
}

void CChildFrame::SetProgrammerFolder(const std::string& folder) {
    if (QELStudioApp* app = QELStudioApp::Instance()) app->SetProgrammerFolder(folder);
}

bool CChildFrame::WriteTextFile(const std::string& path, const std::string& text) {
    return WriteFileAtomic(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool CChildFrame::LaunchProgrammer(const std::string& executable, const std::string& argument) {
    if (StartDetachedProcess(executable, {argument})) return true;
    m_frame->MessageBox()->Show("CreateProcess failed: \"" + executable + "\"", IMessageBox::Ok, 0);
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
    if (dialog.exec() != QDialog::Accepted) return false;
    optionsWord = dialog.Options();
    return true;
}

bool CChildFrame::RunFrequencyWizard(ChipConfig& config) {
    return RunFrequencyWizardDialog(config, this, m_frame->HelpViewer());
}
