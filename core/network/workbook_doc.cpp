#include "core/network/workbook_doc.h"

#include "platform/worker.h"
#include "res/command_ids.h"

#include <algorithm>
#include <cassert>

CNQWorkbookDoc::CNQWorkbookDoc()
    : NQWorkbookDocObject(this), NQSymbol(""), m_pRecalcManager(std::make_unique<NQRecalcManager>(this)) {
    SetFlags(kSymbolNotOwned | kSymbolNameRoot);
}

// The members of the workbook leave the recalculation manager as they go, so
// they go before it.
CNQWorkbookDoc::~CNQWorkbookDoc() {
    assert(!HasRunningWorker() && "a worker thread still runs while its document goes");
    ReleaseChildren();
    // Targets that outlive the document must not reach back into it.
    for (int i = 0; i < m_postTargetCount; ++i)
        if (m_postTargets[i]) m_postTargets[i]->m_postIndex = -1;
}

int CNQWorkbookDoc::GetKind() const {
    return kSymbolKindWorkbook;
}

void CNQWorkbookDoc::SetModifiedFlag(int modified) {
    m_modified = modified ? 1 : 0;
}

void CNQWorkbookDoc::OnRecalcDone() {}

void CNQWorkbookDoc::RecalcAll() {
    m_pRecalcManager->Recalc(1);
}

int CNQWorkbookDoc::PostToView(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    if (!m_pViewPoster) return 0;
    return m_pViewPoster->PostToView(message, wParam, lParam);
}

void CNQWorkbookDoc::RequestRecalcAll() {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    if (!PostToView(WM_COMMAND, ID_RECALC_ALL, 0)) m_pRecalcManager->Recalc(1);
}

int CNQWorkbookDoc::RegisterPostTarget(NQWorkbookDocObject* object) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    if (object->m_postIndex >= 0 && object->m_postIndex < m_postTargetCount &&
        m_postTargets[object->m_postIndex] == object)
        return object->m_postIndex;
    if (m_postTargetCount == m_postTargets.count) m_postTargets.ResizeKeepingContents(m_postTargetCount + 10);
    m_postTargets[m_postTargetCount] = object;
    object->m_postIndex = m_postTargetCount;
    return m_postTargetCount++;
}

void CNQWorkbookDoc::UnregisterPostTarget(NQWorkbookDocObject* object) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    const int index = object->m_postIndex;
    if (index >= 0 && index < m_postTargetCount && m_postTargets[index] == object)
        m_postTargets[index] = nullptr;
    object->m_postIndex = -1;
}

void CNQWorkbookDoc::SetViewPoster(IViewPoster* poster) {
    assert((poster == m_pViewPoster || !HasRunningWorker()) &&
           "the view poster changes while a worker thread that posts to it still runs");
    m_pViewPoster = poster;
}

void CNQWorkbookDoc::RegisterWorker(const WorkerThread* worker) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    if (std::find(m_workers.begin(), m_workers.end(), worker) == m_workers.end()) m_workers.push_back(worker);
}

void CNQWorkbookDoc::UnregisterWorker(const WorkerThread* worker) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    m_workers.erase(std::remove(m_workers.begin(), m_workers.end(), worker), m_workers.end());
}

bool CNQWorkbookDoc::HasRunningWorker() const {
    return std::any_of(m_workers.begin(), m_workers.end(),
                       [](const WorkerThread* w) { return w->IsRunning(); });
}

int CNQWorkbookDoc::OnPostedCallMessage(std::uintptr_t index, std::intptr_t arg) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    // The index crossed a thread boundary in a message: check it before use.
    if (index >= static_cast<std::uintptr_t>(m_postTargetCount)) return 0;
    NQWorkbookDocObject* target = m_postTargets[static_cast<int>(index)];
    if (!target) return 0;
    target->OnPostedCall(arg);
    return 1;
}

int CNQWorkbookDoc::DispatchViewMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    switch (message) {
    case WM_APP_AUTO_RECALC:
        m_pRecalcManager->AutoRecalc();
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
        manager.m_automatic = manager.m_automatic ? 0 : 1;
        if (manager.m_automatic) manager.Recalc(0);
        return 1;
    case ID_MANUAL_RECALC:
        manager.Recalc(0);
        return 1;
    case ID_RECALC_ALL:
        manager.Recalc(1);
        return 1;
    default:
        return 0;
    }
}

int CNQWorkbookDoc::OnUpdateCommand(unsigned id, CommandState& state) const {
    switch (id) {
    case ID_AUTO_RECALC:
        state.enabled = 1;
        state.checked = m_pRecalcManager->m_automatic ? 1 : 0;
        return 1;
    case ID_MANUAL_RECALC:
    case ID_RECALC_ALL:
        state.enabled = 1;
        return 1;
    default:
        return 0;
    }
}

void CNQWorkbookDoc::SetMessageWindow(IMessageLog* window) {
    m_pMessageWindow = window;
    m_pRecalcManager->m_pMessageWindow = window;
}
