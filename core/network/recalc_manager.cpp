#include "core/network/recalc_manager.h"

#include "core/exceptions.h"
#include "core/network/data_flow.h"
#include "core/network/workbook_doc.h"
#include "core/reported_failure.h"
#include "platform/deferred_calls.h"
#include "platform/format.h"
#include "platform/view_interfaces.h"
#include "res/string_table.h"

#include <algorithm>
#include <cassert>
#include <unordered_set>
#include <utility>
#include <vector>

const char kMessageHelpHintLine[] =
    "\t\tFor help on messages, right click on the message and select 'Message Help'";

namespace {

const char kTerminatedLine[] = "\tProcessing Terminated due to error";

// Marks a pass as running for as long as it is in scope, also when an
// exception the manager does not handle leaves it.
class PassScope {
public:
    explicit PassScope(int& inPass) : m_inPass(inPass) { m_inPass = 1; }
    ~PassScope() { m_inPass = 0; }
    PassScope(const PassScope&) = delete;
    PassScope& operator=(const PassScope&) = delete;

private:
    int& m_inPass;
};

bool Contains(const NQRecalcManager::SourceList& list, const NQDataSource* source) {
    return std::find(list.begin(), list.end(), source) != list.end();
}

} // namespace

NQWorkbookDocObject::~NQWorkbookDocObject() {
    if (m_postIndex >= 0 && m_pDocument) m_pDocument->UnregisterPostTarget(this);
}

void NQWorkbookDocObject::OnPostedCall(std::intptr_t) {}

NQRecalcManager* NQWorkbookDocObject::GetDocumentRecalcManager() const {
    return m_pDocument ? m_pDocument->GetRecalcManager() : nullptr;
}

NQRecalcManager::NQRecalcManager(NQWorkbookDocObject* member)
    : NQWorkbookDocObject(member ? member->m_pDocument : nullptr) {}

NQRecalcManager::~NQRecalcManager() {
    // A queue is alive while it is installed; one that was put away (and
    // maybe destroyed) since holds nothing of ours that can still run.
    if (m_postedTo && m_postedTo == GetDeferredCalls()) m_postedTo->Withdraw(this);
    // Sources that outlive the manager (children torn down after it) must
    // not reach back into it.
    for (NQDataSource* source : m_allSources)
        source->m_pManager = nullptr;
    m_allSources.clear();
    m_changedSources.clear();
    m_errorSources.clear();
    m_warningSources.clear();
}

// ------------------------------------------------------------------- passes

void NQRecalcManager::RequestPass(NQDataSource* source, PassRequest request) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    if (request == PassRequest::kEdit && m_pDocument) m_pDocument->SetModifiedFlag(1);
    AddChangedSource(source);
    if (request == PassRequest::kEdit && !m_automatic) return;
    // The pass runs after the current user action, once for all its changes.
    if (!PostPass(0)) AutoRecalc();
}

void NQRecalcManager::RequestFullPass() {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    if (!PostPass(1)) Recalc(1);
}

bool NQRecalcManager::PostPass(int full) {
    DeferredCalls* calls = GetDeferredCalls();
    if (!calls) return false;
    m_postedTo = calls;
    calls->Post({this, full}, [this, full] { RunPostedPass(full); });
    return true;
}

void NQRecalcManager::RunPostedPass(int full) {
    try {
        if (full)
            Recalc(1);
        else
            AutoRecalc();
    } catch (...) {
        const ReportedFailure failure = DescribeCurrentException();
        ReportMessage(MessageId{failure.messageId}, failure.detail.c_str(), PassMessage::kError);
    }
}

void NQRecalcManager::Recalc(int full) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    if (m_inPass) {
        // A request arriving while a pass runs (a progress dialog pumping
        // events, a queued command) waits for the next pass.
        m_deferredManual = 1;
        m_deferredFull |= full;
        return;
    }
    {
        PassScope scope(m_inPass);
        RunRecalc(full);
    }
    RunDeferredRequests();
}

void NQRecalcManager::AutoRecalc() {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    if (m_inPass) {
        m_deferredAuto = 1;
        return;
    }
    {
        PassScope scope(m_inPass);
        RunAutoRecalc();
    }
    RunDeferredRequests();
}

void NQRecalcManager::RunRecalc(int full) {
    if (m_pending) {
        m_pendingFull |= full;
        full |= m_pendingFull;
    } else {
        m_pending = 1;
        m_pendingFull = full;
    }
    // Sources marked changed by the pass itself post an automatic pass and
    // are taken up by it afterwards, even in manual mode.
    struct AutomaticRestore {
        int& automatic;
        int saved;
        ~AutomaticRestore() { automatic = saved; }
    } restore{m_automatic, m_automatic};
    m_automatic = 1;

    m_aborted = 0;
    m_warningCount = 0;
    if (m_pMessageWindow) m_pMessageWindow->ClearLog();
    const int ok = full ? ValidateAll() : RevalidateErrorSources();
    if (ok) EvaluateAll(full ? kEvaluateAll : kEvaluateChanged);
    FinishPass();
    if (ok && !m_aborted) m_pending = 0;
    m_aborted = 0;
}

void NQRecalcManager::RunAutoRecalc() {
    if (m_pending) {
        RunRecalc(m_pendingFull);
        if (m_pending) return;
    }
    m_aborted = 0;
    m_warningCount = 0;
    if (m_pMessageWindow) m_pMessageWindow->ClearLog();
    if (RevalidateErrorSources()) RecalcChanged();
    FinishPass();
    m_aborted = 0;
}

void NQRecalcManager::RunDeferredRequests() {
    while (m_deferredManual || m_deferredAuto) {
        if (m_deferredManual) {
            if (m_pending) {
                m_pendingFull |= m_deferredFull;
            } else {
                m_pending = 1;
                m_pendingFull = m_deferredFull;
            }
        }
        m_deferredManual = m_deferredFull = m_deferredAuto = 0;
        // With deferred calls the next pass runs from their queue; without them it runs now.
        if (PostPass(0)) return;
        PassScope scope(m_inPass);
        RunAutoRecalc();
    }
}

int NQRecalcManager::ValidateAll() {
    m_errorCount = 0;
    for (NQDataSource* source : m_allSources)
        source->Validate(-1);
    return m_errorCount == 0;
}

namespace {

std::chrono::milliseconds g_waitCursorDelay = kWaitCursorDelay;

} // namespace

std::chrono::milliseconds GetWaitCursorDelay() {
    return g_waitCursorDelay;
}

void SetWaitCursorDelay(std::chrono::milliseconds delay) {
    g_waitCursorDelay = delay;
}

class NQRecalcManager::BusyPass {
public:
    explicit BusyPass(NQRecalcManager& manager)
        : m_manager(manager), m_outer(manager.m_busy), m_start(std::chrono::steady_clock::now()) {
        m_manager.m_busy = this;
        Tick();
    }
    // The cursor goes before the pass writes its messages, and whenever an
    // exception leaves the pass.
    ~BusyPass() {
        if (m_cursor) m_cursor->Restore();
        m_manager.m_busy = m_outer;
    }
    BusyPass(const BusyPass&) = delete;
    BusyPass& operator=(const BusyPass&) = delete;

    void Tick() {
        if (m_cursor || std::chrono::steady_clock::now() - m_start < GetWaitCursorDelay()) return;
        m_cursor = GetWaitCursor();
        if (m_cursor) m_cursor->Show();
    }

private:
    NQRecalcManager& m_manager;
    BusyPass* m_outer;
    std::chrono::steady_clock::time_point m_start;
    IWaitCursor* m_cursor = nullptr;
};

void NQRecalcManager::PassTick() {
    if (m_busy) m_busy->Tick();
}

int NQRecalcManager::RevalidateErrorSources() {
    m_revalidating = 1;
    m_errorCount = 0;
    const std::vector<NQDataSource*> sources(m_errorSources.begin(), m_errorSources.end());
    for (NQDataSource* source : sources) {
        const int before = m_errorCount;
        source->Validate(-1);
        // A source leaves the list once it validates cleanly, so the list
        // stays the set of sources still in error.
        if (m_errorCount == before) m_errorSources.remove(source);
    }
    m_revalidating = 0;
    return m_errorCount == 0;
}

void NQRecalcManager::EvaluateAll(int mode) {
    assert(!HasCycle() && "data-flow cycle: its nodes would wait for each other forever");
    try {
        BusyPass busy(*this);
        struct Walking {
            int& evaluating;
            ~Walking() { evaluating = 0; }
        } walking{m_evaluating};
        m_evaluating = 1;
        for (NQDataSource* source : m_allSources) {
            PassTick();
            source->OnSourceEvaluated(0, mode, this);
        }
    } catch (XRecalc& error) {
        HandleAbort(error, m_allSources);
    }
}

void NQRecalcManager::RecalcChanged() {
    if (m_changedSources.empty()) return;
    assert(!HasCycle() && "data-flow cycle: its nodes would wait for each other forever");
    // The sources of this pass; a source marked changed while it runs is
    // queued for the next one.
    const SourceList pass = m_changedSources;
    for (NQDataSource* source : pass)
        source->CountPass();
    try {
        BusyPass busy(*this);
        for (NQDataSource* source : pass) {
            PassTick();
            source->OnSourceChanged(0, this);
        }
    } catch (XRecalc& error) {
        HandleAbort(error, pass);
        return;
    }
    for (NQDataSource* source : pass) {
        // Change flags set again after the source recomputed mean it was
        // marked changed during the pass: it stays queued for the pass that
        // its edit posted.
        if (source->m_changeMask == 0 && source->m_changeFlags == 0) m_changedSources.remove(source);
    }
}

void NQRecalcManager::HandleAbort(XRecalc& error, const SourceList& processed) {
    m_aborted = 1;
    // Leave every node downstream of the aborted work dirty with its counters
    // at 0, so that the next pass recomputes it.
    {
        NQNetworkWalk walk;
        for (NQDataSource* source : processed)
            source->ResetPass();
    }
    for (NQDataSource* source : processed)
        source->CountPass();
    for (NQDataSource* source : processed)
        source->OnSourceInvalidated(1);
    if (error.handled) return;
    error.handled = 1;
    // A message's detail that would run into its text is set off by ": ".
    const std::string after =
        error.messageId != 0 ? DetailAfterMessage(static_cast<unsigned>(error.messageId), error.text.c_str())
                             : "";
    const std::string message = error.messageId != 0
                                    ? std::string(LoadString(static_cast<unsigned>(error.messageId))) + after
                                    : "In " + error.context + " Error: " + error.text + error.extra;
    // What the failed node and its users showed stops showing, as in the
    // same design opened afresh, where this pass never computed it.
    if (error.node) FailDownstream(error.node, message);
    IMessageBox* box = m_pDocument ? m_pDocument->GetMessageBox() : nullptr;
    if (error.messageId != 0) {
        const unsigned id = static_cast<unsigned>(error.messageId);
        RecordMessage({PassMessage::kError, MessageNumberOf(id), error.context, message});
        if (m_pMessageWindow) {
            m_pMessageWindow->LogMessage(id, after.c_str());
            WriteLine(kTerminatedLine);
        } else if (box) {
            box->Show(message, IMessageBox::OkHelp, HelpContextOfMessage(id));
        }
        return;
    }
    RecordMessage({PassMessage::kError, 0, error.context, message});
    if (m_pMessageWindow) {
        WriteLine(message);
        WriteLine(kTerminatedLine);
    } else if (box) {
        box->Show(message, IMessageBox::OkHelp, HelpContextOfMessage(0));
    }
}

void NQRecalcManager::FailDownstream(NQDataUser* failed, const std::string& failure) {
    // Each node once, however many paths lead to it, in the order reached.
    std::vector<NQDataUser*> queue{failed};
    std::unordered_set<NQDataUser*> reached{failed};
    for (std::size_t i = 0; i < queue.size(); ++i) {
        queue[i]->OnPassFailed(failure);
        if (auto* source = dynamic_cast<NQDataSource*>(queue[i]))
            for (NQDataLink* link = source->m_outputLinks.head; link; link = link->m_pNextInSource)
                if (reached.insert(link->m_pUser).second) queue.push_back(link->m_pUser);
    }
}

void NQRecalcManager::FinishPass() {
    PruneBusySources();
    if (m_pMessageWindow) {
        if (m_warningCount > 0 || m_aborted) {
            WriteLine(Format("\t\t%d%s", m_warningCount,
                             m_warningCount == 1 ? " warning,  processing complete "
                                                 : " warnings,  processing complete "));
            WriteLine(kMessageHelpHintLine);
        }
        m_pMessageWindow->AutoShow();
    }
    if (m_pDocument) m_pDocument->OnRecalcDone();
}

// ------------------------------------------------------------------- lists

void NQRecalcManager::AddSource(NQDataSource* source) {
    m_allSources.push_back(source);
}

void NQRecalcManager::PlaceAfter(NQDataSource* source, const NQDataSource* anchor) {
    if (m_evaluating) return;
    const auto at = std::find(m_allSources.begin(), m_allSources.end(), anchor);
    if (at == m_allSources.end()) return;
    const auto it = std::find(m_allSources.rbegin(), m_allSources.rend(), source);
    if (it == m_allSources.rend()) return;
    m_allSources.erase(std::next(it).base());
    m_allSources.insert(std::next(at), source);
}

void NQRecalcManager::AddChangedSource(NQDataSource* source) {
    QEL_ASSERT_OWNER_THREAD(m_owner);
    if (!Contains(m_changedSources, source)) m_changedSources.push_front(source);
}

void NQRecalcManager::AddErrorSource(NQDataSource* source) {
    if (!Contains(m_errorSources, source)) m_errorSources.push_front(source);
}

NQDataSource* NQRecalcManager::AddBusySource(NQDataSource* source) {
    if (!Contains(m_warningSources, source)) m_warningSources.push_front(source);
    return source;
}

void NQRecalcManager::PruneBusySources() {
    const std::vector<NQDataSource*> sources(m_warningSources.begin(), m_warningSources.end());
    for (NQDataSource* source : sources)
        if (!source->ReportWarnings()) m_warningSources.remove(source);
}

void NQRecalcManager::RemoveSource(NQDataSource* source) {
    // Sources usually go in the reverse order of their construction.
    auto it = std::find(m_allSources.rbegin(), m_allSources.rend(), source);
    if (it != m_allSources.rend()) m_allSources.erase(std::next(it).base());
    m_changedSources.remove(source);
    m_errorSources.remove(source);
    m_warningSources.remove(source);
}

bool NQRecalcManager::HasCycle() const {
    return DataFlowHasCycle(m_allSources);
}

// ------------------------------------------------------------------ messages

void NQRecalcManager::ReportMessage(MessageId message, const char* detail, PassMessage::Kind kind,
                                    const std::string& from) {
    const unsigned messageId = ToUnsigned(message);
    const std::string after = DetailAfterMessage(messageId, detail);
    RecordMessage({kind, MessageNumberOf(messageId), from, std::string(LoadString(messageId)) + after});
    if (m_pMessageWindow) {
        m_pMessageWindow->LogMessage(messageId, detail ? after.c_str() : nullptr);
        m_pMessageWindow->AutoShow();
        return;
    }
    IMessageBox* box = m_pDocument ? m_pDocument->GetMessageBox() : nullptr;
    if (!box) return;
    box->Show(std::string(LoadString(messageId)) + after, IMessageBox::OkHelp,
              HelpContextOfMessage(messageId));
}

void NQRecalcManager::ReportText(const std::string& text, PassMessage::Kind kind, const std::string& from) {
    RecordMessage({kind, 0, from, text});
    if (m_pMessageWindow) {
        std::string lines = "\t";
        for (char c : text)
            lines += c == '\n' ? std::string("\n\t") : std::string(1, c);
        WriteLine(lines);
        m_pMessageWindow->AutoShow();
        return;
    }
    if (IMessageBox* box = m_pDocument ? m_pDocument->GetMessageBox() : nullptr)
        box->Show(text, IMessageBox::OkHelp, kDefaultMessageHelpContext);
}

void NQRecalcManager::RecordMessage(PassMessage message) {
    // The object is the first part of the name the message came under.
    message.object = message.object.substr(0, message.object.find('.'));
    if (message.number == 0 && message.kind == PassMessage::kError) message.number = kUnnumberedError;
    auto& since = m_sinceTaken.messages;
    if (std::find(since.begin(), since.end(), message) != since.end()) return;
    // Nobody takes the records of a window's passes: past the bound only
    // errors are still kept, so that a run still learns that it failed.
    if (since.size() >= kMaxKeptPassMessages && message.kind == PassMessage::kWarning) return;
    since.push_back(std::move(message));
}

PassOutcome NQRecalcManager::TakePassMessages() {
    return std::exchange(m_sinceTaken, PassOutcome{});
}

const PassMessage* PassOutcome::FirstError() const {
    for (const PassMessage& m : messages)
        if (m.kind == PassMessage::kError) return &m;
    return nullptr;
}

unsigned MessageNumberOf(unsigned stringId) {
    // The table writes a message's number at the head of its text.
    const std::string text = LoadString(stringId);
    for (const char* word : {"Error ", "Warning "}) {
        const std::size_t n = std::char_traits<char>::length(word);
        if (text.compare(0, n, word) != 0) continue;
        unsigned number = 0;
        std::size_t at = n;
        for (; at < text.size() && at < n + 6 && text[at] >= '0' && text[at] <= '9'; ++at)
            number = number * 10 + static_cast<unsigned>(text[at] - '0');
        return at > n ? number : 0;
    }
    return 0;
}

void NQRecalcManager::WriteLine(const std::string& line) {
    if (m_pMessageWindow) m_pMessageWindow->GetStream() << line << std::endl;
}
