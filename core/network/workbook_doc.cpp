/*
 * Implements the workbook document's model side: it turns view messages and command ids into
 * recalculation, sheet, notes and tutorial actions. It keeps the sheet order in m_sheets and
 * reaches sheets and rich-text pages only through the IWorkbookHost. Worker threads reach the view
 * only through PostToView, which holds m_posterMutex. The posted call then comes back on the owner
 * thread as an index into the post-target registry. Initialisation is deferred: each pane
 * registration and ReleaseDeferredInit call RunDeferredInitIfReady, and DeferredInit runs once,
 * when all three panes are registered and nothing holds it.
 */
#include "core/network/workbook_doc.h"

#include "platform/kept_message_log.h"
#include "platform/worker.h"
#include "res/command_ids.h"

#include <algorithm>
#include <cassert>
#include <fstream>
#include <iterator>
#include <sstream>

CNQWorkbookDoc::CNQWorkbookDoc()
    : NQWorkbookDocObject(this), NQSymbol(""), m_pRecalcManager(std::make_unique<NQRecalcManager>(this)) {
    // The symbol is flagged as owned by no parent and as the name root, which makes the document
    // the root of its workbook's symbol tree.
    SetFlags(kSymbolNotOwned | kSymbolNameRoot);
}

// The members of the workbook leave the recalculation manager as they go, so
// they go before it.
CNQWorkbookDoc::~CNQWorkbookDoc() {
    assert(!HasRunningWorker() && "a worker thread still runs while its document goes");
    ReleaseChildren();
    // Sheets are destroyed only through a host; SetHost(nullptr) has already emptied the list, so
    // no sheet is left to destroy.
    if (m_pHost)
        for (CNQDoc* sheet : m_sheets)
            m_pHost->DestroySheet(sheet);
    m_sheets.clear();
    // Targets that outlive the document must not reach back into it.
    for (int i = 0; i < m_postTargetCount; ++i)
        if (m_postTargets[i]) m_postTargets[i]->m_postIndex = -1;
}

int CNQWorkbookDoc::GetKind() const {
    return kSymbolKindWorkbook;
}

void CNQWorkbookDoc::SetModifiedFlag(int modified) {
    // Any nonzero value is stored as 1. Clearing also clears each sheet's flag, because
    // NeedsSaving marks the workbook modified again from any modified sheet.
    m_modified = modified ? 1 : 0;
    // Saved or reverted: the sheets count as saved with the workbook.
    if (!m_modified && m_pHost)
        for (CNQDoc* sheet : m_sheets)
            m_pHost->ClearSheetModified(sheet);
}

void CNQWorkbookDoc::OnRecalcDone() {}

void CNQWorkbookDoc::RecalcAll() {
    // Passes the same argument as the ID_RECALC_ALL command; ID_MANUAL_RECALC passes 0.
    m_pRecalcManager->Recalc(1);
}

int CNQWorkbookDoc::PostToView(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    // A worker thread posts here while the user-interface thread may detach
    // the view: the post and the detach take the same lock, so a view is never
    // called after SetViewPoster has taken it away.
    std::lock_guard<std::mutex> lock(m_posterMutex);
    if (!m_pViewPoster) return 0;
    return m_pViewPoster->PostToView(message, wParam, lParam);
}

void CNQWorkbookDoc::RequestRecalcAll() {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    m_pRecalcManager->RequestFullPass();
}

int CNQWorkbookDoc::RegisterPostTarget(NQWorkbookDocObject* object) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    // An object already registered gets its old index back only if that slot still holds it;
    // otherwise it gets a new slot at the end.
    if (object->m_postIndex >= 0 && object->m_postIndex < m_postTargetCount &&
        m_postTargets[object->m_postIndex] == object)
        return object->m_postIndex;
    // The registry grows only when full, 10 slots at a time. With 10 registered in 10 slots, it
    // grows to 20 and the object takes slot 10.
    if (m_postTargetCount == m_postTargets.count) m_postTargets.ResizeKeepingContents(m_postTargetCount + 10);
    m_postTargets[m_postTargetCount] = object;
    object->m_postIndex = m_postTargetCount;
    // m_postTargetCount never decreases, because unregistering only nulls a slot, so an index is
    // never reused.
    return m_postTargetCount++;
}

void CNQWorkbookDoc::UnregisterPostTarget(NQWorkbookDocObject* object) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    const int index = object->m_postIndex;
    // The slot is cleared only if it still holds this object, so a stale index cannot erase
    // another target. The object is marked unregistered either way.
    if (index >= 0 && index < m_postTargetCount && m_postTargets[index] == object)
        m_postTargets[index] = nullptr;
    object->m_postIndex = -1;
}

void CNQWorkbookDoc::SetViewPoster(IViewPoster* poster) {
    // Setting the same poster again is allowed while workers run; only a change is checked.
    assert((poster == m_pViewPoster || !HasRunningWorker()) &&
           "the view poster changes while a worker thread that posts to it still runs");
    std::lock_guard<std::mutex> lock(m_posterMutex);
    m_pViewPoster = poster;
}

void CNQWorkbookDoc::RegisterWorker(const WorkerThread* worker) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    // A worker already in the list is not added twice.
    if (std::find(m_workers.begin(), m_workers.end(), worker) == m_workers.end()) m_workers.push_back(worker);
}

void CNQWorkbookDoc::UnregisterWorker(const WorkerThread* worker) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    // Removes every copy; a worker never registered is a no-op.
    m_workers.erase(std::remove(m_workers.begin(), m_workers.end(), worker), m_workers.end());
}

bool CNQWorkbookDoc::HasRunningWorker() const {
    // With no registered workers the answer is false.
    return std::any_of(m_workers.begin(), m_workers.end(),
                       [](const WorkerThread* w) { return w->IsRunning(); });
}

int CNQWorkbookDoc::OnPostedCallMessage(std::uintptr_t index, std::intptr_t arg) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    // The index crossed a thread boundary in a message: check it before use.
    if (index >= static_cast<std::uintptr_t>(m_postTargetCount)) return 0;
    NQWorkbookDocObject* target = m_postTargets[static_cast<int>(index)];
    // A null slot means the target unregistered after the call was posted.
    if (!target) return 0;
    target->OnPostedCall(arg);
    return 1;
}

int CNQWorkbookDoc::DispatchViewMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    switch (message) {
    case WM_APP_LINK_CLICKED:
        // The link message reaches the hook with its original parameters. Both app messages answer
        // 1 whatever their handlers return.
        OnAppMessage(ID_LINK_MESSAGE, wParam, lParam);
        return 1;
    case WM_APP_POSTED_CALL:
        OnPostedCallMessage(wParam, lParam);
        return 1;
    case WM_COMMAND:
        // The command id is the low word, as in a WM_COMMAND's wParam.
        return OnCommand(static_cast<unsigned>(wParam & 0xFFFFu));
    default:
        return 0;
    }
}

int CNQWorkbookDoc::OnCommand(unsigned id) {
    NQRecalcManager& manager = *m_pRecalcManager;
    switch (id) {
    case ID_AUTO_RECALC:
        // Turning automatic mode on runs a Recalc(0) pass at once; turning it off runs nothing.
        manager.m_automatic = manager.m_automatic ? 0 : 1;
        if (manager.m_automatic) manager.Recalc(0);
        return 1;
    case ID_MANUAL_RECALC:
        manager.Recalc(0);
        return 1;
    case ID_RECALC_ALL:
        manager.Recalc(1);
        return 1;
    case ID_NEW_SHEET:
        OnNewSheet();
        return 1;
    case ID_MESSAGE_AUTO_SHOW:
    case ID_MESSAGE_OPEN_ROW:
    case ID_MESSAGE_CLOSE_ROW:
    case ID_MESSAGE_WINDOW_PROPERTIES:
        // Without a host these commands still count as handled, though nothing happens.
        if (m_pHost) m_pHost->MessageWindowCommand(id);
        return 1;
    case ID_LOAD_NOTES:
        OnLoadNotes();
        return 1;
    case ID_REMOVE_NOTES:
        OnRemoveNotes();
        return 1;
    case ID_TUTORIAL_NEXT:
        NextTutorialPage();
        return 1;
    case ID_TUTORIAL_PREVIOUS:
        PreviousTutorialPage();
        return 1;
    case ID_TUTORIAL_FIRST:
        FirstTutorialPage();
        return 1;
    default:
        return 0;
    }
}

int CNQWorkbookDoc::OnUpdateCommand(unsigned id, CommandState& state) const {
    // The ids match OnCommand's. Only ID_AUTO_RECALC and ID_MESSAGE_AUTO_SHOW set state.checked;
    // the others leave it as the caller passed it.
    switch (id) {
    case ID_AUTO_RECALC:
        state.enabled = 1;
        state.checked = m_pRecalcManager->m_automatic ? 1 : 0;
        return 1;
    case ID_MANUAL_RECALC:
    case ID_RECALC_ALL:
    case ID_NEW_SHEET:
    case ID_MESSAGE_OPEN_ROW:
    case ID_MESSAGE_CLOSE_ROW:
    case ID_MESSAGE_WINDOW_PROPERTIES:
    case ID_LOAD_NOTES:
    case ID_REMOVE_NOTES:
    case ID_TUTORIAL_FIRST:
        state.enabled = 1;
        return 1;
    case ID_MESSAGE_AUTO_SHOW:
        state.enabled = 1;
        state.checked = m_pHost && m_pHost->MessageAutoShow() ? 1 : 0;
        return 1;
    case ID_TUTORIAL_NEXT:
        // With 3 files, Next is enabled at position 1 (2 < 3) and disabled at 2. At position -1 it
        // is enabled whenever there is at least one file.
        state.enabled =
            m_tutorialMode && m_tutorialPos + 1 < static_cast<int>(m_tutorialFiles.size()) ? 1 : 0;
        return 1;
    case ID_TUTORIAL_PREVIOUS:
        state.enabled = m_tutorialMode && m_tutorialPos > 0 ? 1 : 0;
        return 1;
    default:
        return 0;
    }
}

void CNQWorkbookDoc::SetMessageWindow(IMessageLog* window) {
    std::unique_ptr<KeptMessageLog> kept;
    // The kept log is moved out only when a different window arrives. It is replayed once into
    // that window and destroyed when this call returns; with a null window its messages are
    // dropped.
    if (m_keptMessages && window != m_keptMessages.get()) {
        kept = std::move(m_keptMessages);
        if (window) kept->WriteInto(*window);
    }
    m_pMessageWindow = window;
    // The recalculation manager gets the same window, so its messages go where the document's do.
    m_pRecalcManager->m_pMessageWindow = window;
}

void CNQWorkbookDoc::KeepMessagesForWindow() {
    // Keeping applies only while no window is set; the kept log then serves as the window until a
    // real one replaces it.
    if (m_pMessageWindow) return;
    m_keptMessages = std::make_unique<KeptMessageLog>();
    SetMessageWindow(m_keptMessages.get());
}

// ---- Panes and the one-time initialisation ----

void CNQWorkbookDoc::SetHost(IWorkbookHost* host) {
    m_pHost = host;
    // A null host also drops the sheet and page pointers, since they belonged to the host.
    if (!host) {
        m_sheets.clear();
        m_reportPage = m_tutorialPage = m_notesPage = nullptr;
    }
}

void CNQWorkbookDoc::RegisterWorkbookView() {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    m_viewRegistered = true;
    RunDeferredInitIfReady();
}

void CNQWorkbookDoc::UnregisterWorkbookView() {
    // Clearing this cannot rerun initialisation, which is already no longer pending.
    m_viewRegistered = false;
}

void CNQWorkbookDoc::RegisterEditListView(IEditListPane* list) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    m_pEditList = list;
    // The rows take the list's style (tree lines, bold top level, edit
    // frames) before the list first paints, which may be before the workbook
    // is built.
    if (m_deferredInitPending && m_pEditList) m_pEditList->AddDefaultRowStyle(0x13);
    RunDeferredInitIfReady();
}

void CNQWorkbookDoc::RegisterMessageWindow(IMessageLog* window) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    SetMessageWindow(window);
    // A null window counts as unregistered and keeps DeferredInit from running.
    m_messageWindowRegistered = window != nullptr;
    RunDeferredInitIfReady();
}

void CNQWorkbookDoc::ReleaseDeferredInit() {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    m_deferredInitHeld = false;
    RunDeferredInitIfReady();
}

void CNQWorkbookDoc::RunDeferredInitIfReady() {
    // The order of registration does not matter; whichever condition is met last triggers the run.
    // Once DeferredInit clears m_deferredInitPending, later calls do nothing.
    if (m_deferredInitPending && !m_deferredInitHeld && m_viewRegistered && m_pEditList &&
        m_messageWindowRegistered)
        DeferredInit();
}

namespace {
// Puts the workbook back in working order however the initialisation ends.
class DeferredInitEnd {
public:
    DeferredInitEnd(NQRecalcManager& manager, IWorkbookHost* host) : m_manager(manager), m_host(host) {}
    // Runs when DeferredInit returns or throws, so automatic recalculation is on and the view is
    // shown in either case.
    ~DeferredInitEnd() {
        m_manager.m_automatic = 1;
        if (m_host) m_host->ShowWorkbookView(true);
    }
    DeferredInitEnd(const DeferredInitEnd&) = delete;
    DeferredInitEnd& operator=(const DeferredInitEnd&) = delete;

private:
    NQRecalcManager& m_manager;
    IWorkbookHost* m_host;
};
} // namespace

void CNQWorkbookDoc::DeferredInit() {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    assert(m_deferredInitPending && "the workbook is initialised once");
    // Pending is cleared first: a failure is reported once, never run again.
    m_deferredInitPending = 0;
    // Built before the view is hidden, so a failure at any later step shows it again.
    DeferredInitEnd end(*m_pRecalcManager, m_pHost);
    if (m_pHost) m_pHost->ShowWorkbookView(false);
    if (m_tutorialMode) {
        // The tutorial page goes in front of the other tabs (atEnd false), and its first file is
        // loaded right away.
        m_tutorialPage = AddRichTextPage("Tutorial", false, true);
        LoadTutorialPage();
    }
    if (!m_notes.empty()) ShowNotes();
    // The report page goes at the end, titled "Report" when no title was set.
    m_reportPage =
        AddRichTextPage(m_reportTitle.empty() ? std::string("Report") : m_reportTitle, true, false);
    BuildWorkbook();
    // Automatic recalculation is off only while every sheet's objects hear SheetReady and the
    // tutorial tab is selected.
    m_pRecalcManager->m_automatic = 0;
    if (m_pHost)
        for (CNQDoc* sheet : m_sheets)
            m_pHost->SheetReady(sheet);
    if (m_tutorialMode && m_pHost) m_pHost->SelectTab("Tutorial");
    m_pRecalcManager->m_automatic = 1;
    // By default this is a full RecalcAll pass.
    OnSheetsReady();
    // The build put the objects on the sheets; nobody has drawn on them yet.
    if (m_pHost)
        for (CNQDoc* sheet : m_sheets)
            m_pHost->ClearSheetModified(sheet);
    OnWorkbookReady();
}

void CNQWorkbookDoc::CreateSheetViews() {
    // The host skips any sheet or page it already shows, so calling this again adds no tabs.
    if (!m_pHost) return;
    for (CNQDoc* sheet : m_sheets)
        m_pHost->CreateSheetView(sheet);
    if (m_reportPage) m_pHost->CreatePageView(m_reportPage);
}

// ---- Worksheets ----

CNQDoc* CNQWorkbookDoc::AddSheet(const std::string& name) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    // Null without a host or when the host creates nothing; the list is left unchanged.
    if (!m_pHost) return nullptr;
    CNQDoc* sheet = m_pHost->CreateSheet(name);
    if (!sheet) return nullptr;
    m_sheets.push_back(sheet);
    // Without a view the tab is made later by CreateSheetViews.
    if (m_pHost->HasWorkbookView()) m_pHost->CreateSheetView(sheet);
    OnSheetAdded(name);
    return sheet;
}

CNQDoc* CNQWorkbookDoc::OnNewSheet() {
    if (!m_pHost) return nullptr;
    // The counter rises even if creation then fails, so names do not repeat: the first call makes
    // "Sheet1", the next "Sheet2".
    ++m_newSheetCounter;
    const std::string name = "Sheet" + std::to_string(m_newSheetCounter);
    CNQDoc* sheet = m_pHost->CreateSheet(name);
    if (!sheet) return nullptr;
    m_sheets.push_back(sheet);
    if (m_pHost->HasWorkbookView()) m_pHost->CreateSheetView(sheet);
    return sheet;
}

bool CNQWorkbookDoc::DeleteSheet(CNQDoc* sheet) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    if (!sheet || !m_pHost) return false;
    const auto it = std::find(m_sheets.begin(), m_sheets.end(), sheet);
    // With a view, a sheet the view shows no tab for is refused before anything is removed.
    if (m_pHost->HasWorkbookView() && !m_pHost->RemoveSheetTab(sheet)) return false;
    if (it == m_sheets.end()) return false;
    m_sheets.erase(it);
    // The sheet is taken out of the list before the host destroys it.
    m_pHost->DestroySheet(sheet);
    return true;
}

bool CNQWorkbookDoc::NeedsSaving() {
    if (m_tutorialMode) return false;
    if (m_pHost)
        for (const CNQDoc* sheet : m_sheets)
            if (m_pHost->IsSheetModified(sheet)) m_modified = 1;
    return m_modified != 0;
}

void CNQWorkbookDoc::OnBroadcast(int code, int value) {
    if (!m_pHost) return;
    // Sheets are notified in list order.
    for (CNQDoc* sheet : m_sheets)
        m_pHost->NotifySheetObjects(sheet, code, value);
}

void CNQWorkbookDoc::OnSheetAdded(const std::string&) {}

void CNQWorkbookDoc::OnAppMessage(unsigned, std::uintptr_t, std::intptr_t) {}

// ---- Rich-text pages ----

NQRichEditDoc* CNQWorkbookDoc::AddRichTextPage(const std::string& title, bool atEnd, bool tutorialButtons) {
    if (!m_pHost) return nullptr;
    NQRichEditDoc* page = m_pHost->AddRichTextPage(title, atEnd, tutorialButtons);
    // The hook runs even when the host returned no page.
    OnSheetAdded(title);
    return page;
}

IRichTextControl* CNQWorkbookDoc::GetReportControl() const {
    return m_pHost && m_reportPage ? m_pHost->PageControl(m_reportPage) : nullptr;
}

// ---- Notes ----

void CNQWorkbookDoc::OnLoadNotes() {
    if (!m_pHost) return;
    // The buffer is emptied before the dialog, so a cancel leaves no notes in memory.
    m_notes.clear();
    const std::string path = m_pHost->ChooseNotesFile();
    if (!path.empty() && LoadNotesFile(path)) ShowNotes();
}

bool CNQWorkbookDoc::LoadNotesFile(const std::string& path) {
    m_notes.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    // An empty file still succeeds with empty notes; ShowNotes then adds the page but loads
    // nothing into it.
    bytes << in.rdbuf();
    if (in.bad()) return false;
    m_notes = bytes.str();
    return true;
}

void CNQWorkbookDoc::ShowNotes() {
    if (!m_pHost) return;
    // The page is created once and reused on each reload.
    if (!m_notesPage) m_notesPage = AddRichTextPage("Notes", false, false);
    if (m_notesPage && !m_notes.empty()) m_pHost->LoadPage(m_notesPage, m_notes);
}

void CNQWorkbookDoc::OnRemoveNotes() {
    if (m_notesPage && m_pHost) m_pHost->RemovePage(m_notesPage);
    m_notesPage = nullptr;
    m_notes.clear();
}

// ---- Tutorial mode ----

void CNQWorkbookDoc::SetTutorialFiles(std::vector<std::string> files, std::string folder) {
    m_tutorialFiles = std::move(files);
    m_tutorialFolder = std::move(folder);
    m_tutorialMode = 1;
    // Position -1 makes the first LoadTutorialPage start at file 0.
    m_tutorialPos = -1;
}

bool CNQWorkbookDoc::LoadTutorialPage() {
    if (m_tutorialPos < 0) {
        if (m_tutorialFiles.empty()) return false;
        m_tutorialPos = 0;
    }
    // No separator is inserted, so "tut/" + "p1.rtf" gives "tut/p1.rtf".
    const std::string path = m_tutorialFolder + m_tutorialFiles[static_cast<std::size_t>(m_tutorialPos)];
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // The position is left as it is; Next and Previous restore their old value themselves.
        if (m_pMessageBox) m_pMessageBox->Show("Unable to open file: " + path, IMessageBox::Ok, 0);
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // LoadPage's answer is not checked, so bytes that are not RTF still return true.
    if (m_pHost && m_tutorialPage) m_pHost->LoadPage(m_tutorialPage, bytes);
    return true;
}

void CNQWorkbookDoc::NextTutorialPage() {
    if (!m_tutorialMode) return;
    // At the last file the position stays put, but OnTutorialPageChanged still runs.
    if (m_tutorialPos + 1 < static_cast<int>(m_tutorialFiles.size())) {
        const int previous = m_tutorialPos;
        ++m_tutorialPos;
        if (!LoadTutorialPage()) m_tutorialPos = previous;
    }
    OnTutorialPageChanged();
}

void CNQWorkbookDoc::PreviousTutorialPage() {
    if (!m_tutorialMode) return;
    if (m_tutorialPos > 0) {
        const int previous = m_tutorialPos;
        --m_tutorialPos;
        if (!LoadTutorialPage()) m_tutorialPos = previous;
    }
    OnTutorialPageChanged();
}

void CNQWorkbookDoc::FirstTutorialPage() {
    if (!m_tutorialMode || m_tutorialFiles.empty()) return;
    // The position becomes 0 even if the file fails to load.
    m_tutorialPos = 0;
    LoadTutorialPage();
}
