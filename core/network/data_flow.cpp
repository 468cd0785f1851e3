/*
 * Propagates changes through a network of data-flow nodes: each source keeps a list of output
 * links to its users, each user keeps a list of input links, and every link sits on both lists. A
 * pass first counts, through CountPass, how many sources will report to each node. Each node then
 * gathers reports in OnSourceChanged, OnSourceEvaluated or OnSourceInvalidated, and once all have
 * arrived it recalculates or invalidates itself and, if it is a source, reports on through
 * NotifyUsers. Change flags accumulate and are cleared only after a recalculation. NQNetworkWalk
 * stamps visits so recursive walks meet each source once, EditMessageCatch gathers the refusal
 * messages of an edit being applied, and DataFlowHasCycle looks for loops.
 */
#include "core/network/data_flow.h"

#include "core/exceptions.h"
#include "core/network/recalc_manager.h"
#include "res/string_table.h"

#include <unordered_map>
#include <utility>
#include <vector>

int NQUpdateSource::OnUpdate(int) {
    return 0;
}
int NQUpdateSource::OnItemEvent(int, int, int) {
    return 0;
}
int NQUpdateSource::OnItemNotify(int, int, int) {
    return 0;
}
int NQUpdateSource::GetItemIcon(int) {
    return 0;
}
std::string NQUpdateSource::GetItemTip(int) {
    return std::string();
}
bool NQUpdateSource::HoldsAsAnother(int, double, double*) {
    return false;
}
void NQUpdateSource::SayHeldEdit(int, const std::string&) {}

// A link fires when the source's change mask shares a bit with the link's mask.
int NQDataLink::Fires() const {
    return (m_mask & m_pSource->m_changeMask) != 0;
}

// ---------------------------------------------------------------- NQDataUser

NQDataUser::~NQDataUser() {
    // The list is detached first, then each link leaves its source's output list before it is
    // freed, so no source keeps a pointer to a freed link.
    NQDataLink* link = m_pInputLinks;
    m_pInputLinks = nullptr;
    while (link) {
        NQDataLink* next = link->m_pNextInUser;
        if (link->m_pSource) link->m_pSource->m_outputLinks.Remove(link);
        delete link;
        link = next;
    }
}

// Only unlinks and returns 1 when found; the caller adjusts m_inputCount and frees the link.
int NQDataUser::UnlinkInput(NQDataLink* link) {
    NQDataLink* prev = nullptr;
    for (NQDataLink* l = m_pInputLinks; l; prev = l, l = l->m_pNextInUser) {
        if (l != link) continue;
        if (prev)
            prev->m_pNextInUser = l->m_pNextInUser;
        else
            m_pInputLinks = l->m_pNextInUser;
        l->m_pNextInUser = nullptr;
        return 1;
    }
    return 0;
}

int NQDataUser::IsIdle() {
    return m_passCount == 0 && m_reportCount == 0;
}

void NQDataUser::ResetPass() {
    m_passCount = m_reportCount = 0;
}

void NQDataUser::CountPass() {
    ++m_passCount;
}

int NQDataUser::CanRecalculate() {
    return 1;
}

int NQDataUser::CanRecalculateAll() {
    return 1;
}

// Reports are awaited until their number reaches m_passCount, the count of sources that joined
// this pass through CountPass. Flags are cleared only after a recalculation, so a change carrying
// kInvalidInputFlag stays for a later pass; the counters are reset either way.
void NQDataUser::OnSourceChanged(int flags, NQRecalcManager* manager) {
    m_changeFlags |= flags;
    if (++m_reportCount < m_passCount) return;
    if (m_changeFlags != 0 && CanRecalculate() && !(m_changeFlags & kInvalidInputFlag)) {
        RecalculateInPass(manager, 0);
        m_changeFlags = 0;
    }
    m_passCount = m_reportCount = 0;
}

// Evaluation waits for m_inputCount reports, one from every input, not for the pass count.
// kNotifyEvaluateAll forces the recalculation with no change and overrides CanRecalculateAll;
// otherwise unapplied flags remain. Only the report count is reset.
void NQDataUser::OnSourceEvaluated(int flags, int mode, NQRecalcManager* manager) {
    ++m_reportCount;
    m_changeFlags |= flags;
    if (m_reportCount < m_inputCount) return;
    if ((m_changeFlags != 0 || mode == kNotifyEvaluateAll) &&
        (CanRecalculateAll() || mode == kNotifyEvaluateAll)) {
        RecalculateInPass(manager, 0);
        m_changeFlags = 0;
    }
    m_reportCount = 0;
}

// Counts like a change report but ends in OnInvalidated instead of a recalculation, and the flags
// are kept.
void NQDataUser::OnSourceInvalidated(int flags) {
    m_changeFlags |= flags;
    if (++m_reportCount < m_passCount) return;
    if (m_changeFlags != 0) OnInvalidated();
    m_passCount = m_reportCount = 0;
}

void NQDataUser::OnInvalidated() {}

void NQDataUser::OnPassFailed(const std::string&) {}

std::string NQDataUser::GetFailureContext() const {
    return std::string();
}

// Only empty fields are filled, so the first node to name a failure keeps it.
void NQDataUser::NameFailure(XRecalc& error) {
    if (error.context.empty()) error.context = GetFailureContext();
    if (!error.node) error.node = this;
}

// -------------------------------------------------------------- NQDataSource

NQDataSource::NQDataSource(NQWorkbookDocObject* member) {
    // Starting at 1 makes an evaluation wait for one report more than its input links give: a
    // source with two inputs waits for three.
    m_inputCount = 1;
    if (member) m_pManager = member->GetDocumentRecalcManager();
    JoinManager();
}

NQDataSource::NQDataSource(NQDataSource* sibling) {
    m_inputCount = 1;
    if (sibling) m_pManager = sibling->m_pManager;
    JoinManager();
}

void NQDataSource::JoinManager() {
    if (m_pManager) m_pManager->AddSource(this);
}

NQDataSource::~NQDataSource() {
    // The user's input count is lowered only when the link was found in its list; the manager
    // forgets the source last.
    NQDataLink* link = m_outputLinks.head;
    m_outputLinks.RemoveAll();
    while (link) {
        NQDataLink* next = link->m_pNextInSource;
        if (link->m_pUser->UnlinkInput(link)) --link->m_pUser->m_inputCount;
        delete link;
        link = next;
    }
    if (m_pManager) m_pManager->RemoveSource(this);
}

int NQDataSource::ReportWarnings() {
    return 0;
}

int NQDataSource::AllUsersIdle() {
    // Opening a walk here lets the users' IsIdle calls share one walk stamp.
    NQNetworkWalk walk;
    for (NQDataLink* link = m_outputLinks.head; link; link = link->m_pNextInSource)
        if (!link->m_pUser->IsIdle()) return 0;
    return 1;
}

int NQDataSource::Validate(int) {
    return 1;
}

void NQDataSource::UpdateChangeMask() {
    if (m_changeFlags != 0) m_changeMask |= 1;
}

int NQDataSource::ComputeResult(NQResult*, int) {
    return 0;
}

int NQDataSource::IsIdle() {
    NQNetworkWalk walk;
    // A source reached again was found idle the first time: a busy one ends the walk.
    if (!FirstVisitInWalk()) return 1;
    return NQDataUser::IsIdle() && AllUsersIdle();
}

void NQDataSource::ResetPass() {
    // Each source resets once per walk, so shared users and loops are reset without repetition or
    // endless recursion.
    NQNetworkWalk walk;
    if (!FirstVisitInWalk()) return;
    m_passCount = m_reportCount = 0;
    for (NQDataLink* link = m_outputLinks.head; link; link = link->m_pNextInSource)
        link->m_pUser->ResetPass();
}

void NQDataSource::CountPass() {
    // Only the first count reaches downstream: each user counts this source
    // once, however many of its own inputs report to it.
    if (++m_passCount == 1) ForwardCountPass();
}

void NQDataSource::ForwardCountPass() {
    for (NQDataLink* link = m_outputLinks.head; link; link = link->m_pNextInSource)
        link->m_pUser->CountPass();
}

void NQDataSource::NotifyUsers(int kind, NQRecalcManager* manager) {
    // This node is done: the pass looks at its time before the next.
    if (manager) manager->PassTick();
    for (NQDataLink* link = m_outputLinks.head; link; link = link->m_pNextInSource) {
        // Each user gets the value its own link delivers; any kind other than changed or
        // invalidated is an evaluation mode passed on as mode.
        const int value = link->Delivered();
        switch (kind) {
        case kNotifyChanged:
            link->m_pUser->OnSourceChanged(value, manager);
            break;
        case kNotifyInvalidated:
            link->m_pUser->OnSourceInvalidated(value);
            break;
        default:
            link->m_pUser->OnSourceEvaluated(value, kind, manager);
            break;
        }
    }
}

void NQDataSource::OnSourceChanged(int flags, NQRecalcManager* manager) {
    m_changeFlags |= flags;
    if (++m_reportCount < m_passCount) return;
    // With no flags the users are still notified, so their report counts reach their totals.
    if (m_changeFlags == 0) {
        NotifyUsers(kNotifyChanged, manager);
    } else {
        UpdateChangeMask();
        if (CanRecalculate() && !(m_changeFlags & kInvalidInputFlag)) {
            RecalculateInPass(manager, 0);
            NotifyUsers(kNotifyChanged, manager);
            m_changeMask = 0;
            m_changeFlags = 0;
        } else {
            // The users still count this report, but must not trust its
            // values: they stay dirty with this node until a later pass.
            for (NQDataLink* link = m_outputLinks.head; link; link = link->m_pNextInSource)
                link->m_pUser->OnSourceChanged(kInvalidInputFlag, nullptr);
        }
    }
    m_passCount = m_reportCount = 0;
}

// Waits for m_inputCount reports, then passes 1 to RecalculateInPass in evaluate-all mode and
// notifies users with the same mode even when nothing was recalculated. When recalculation is
// refused, the users are invalidated instead and this node keeps its flags.
void NQDataSource::OnSourceEvaluated(int flags, int mode, NQRecalcManager* manager) {
    m_changeFlags |= flags;
    if (++m_reportCount < m_inputCount) return;
    UpdateChangeMask();
    if (CanRecalculateAll() || mode == kNotifyEvaluateAll) {
        if (m_changeFlags != 0 || mode == kNotifyEvaluateAll)
            RecalculateInPass(manager, mode == kNotifyEvaluateAll ? 1 : 0);
        NotifyUsers(mode, manager);
        m_changeFlags = 0;
        m_changeMask = 0;
    } else {
        for (NQDataLink* link = m_outputLinks.head; link; link = link->m_pNextInSource)
            link->m_pUser->OnSourceInvalidated(kInvalidInputFlag);
    }
    m_reportCount = 0;
}

void NQDataSource::OnSourceInvalidated(int flags) {
    m_changeFlags |= flags;
    if (++m_reportCount < m_passCount) return;
    if (m_changeFlags != 0) {
        UpdateChangeMask();
        OnInvalidated();
    }
    // Users are always told, so invalidation reaches every node counted into the pass.
    NotifyUsers(kNotifyInvalidated, nullptr);
    m_passCount = m_reportCount = 0;
}

NQDataLink* NQDataSource::AddUser(NQDataUser* user, int mask, int flag) {
    NQDataLink* link = new NQDataLink(this, user, mask, flag);
    // The link goes to the head of both lists, and the user's input count, which OnSourceEvaluated
    // waits on, grows by one.
    m_outputLinks.PushHead(link);
    link->m_pNextInUser = user->m_pInputLinks;
    user->m_pInputLinks = link;
    ++user->m_inputCount;
    return link;
}

void NQDataSource::MarkChanged(int flags) {
    m_changeFlags |= flags;
    if (m_pManager) m_pManager->RequestPass(this, PassRequest::kEdit);
}

// Returns 0 when the item is the one being validated, refusing its value, and 1 otherwise. With a
// manager every error is counted, and an error on any other item also enlists this source unless
// the manager is revalidating.
int NQDataSource::ReportError(int validatedItem, ItemId item, MessageId message, const char* detail) {
    const bool refused = ToInt(item) == validatedItem;
    if (!m_pManager) return refused ? 0 : 1;
    ++m_pManager->m_errorCount;
    if (!refused && !m_pManager->m_revalidating) m_pManager->AddErrorSource(this);
    // The refusal of an edit being applied is that edit's to say.
    if (refused && !m_pManager->IsInPass() &&
        CatchEditMessage(std::string(LoadString(ToUnsigned(message))) +
                         DetailAfterMessage(ToUnsigned(message), detail)))
        return 0;
    m_pManager->ReportMessage(message, detail, PassMessage::kError, GetFailureContext());
    return refused ? 0 : 1;
}

void NQDataSource::ReportWarning(MessageId message, const char* detail) {
    // Warnings are dropped when there is no manager.
    if (!m_pManager) return;
    m_pManager->CountWarning();
    m_pManager->ReportMessage(message, detail, PassMessage::kWarning, GetFailureContext());
}

void NQDataSource::ReportWarning(const std::string& text) {
    if (!m_pManager) return;
    m_pManager->CountWarning();
    m_pManager->ReportText(text, PassMessage::kWarning, GetFailureContext());
}

// ---------------------------------------------------------- edits' messages

namespace {
// The innermost open catch on this thread; each catch links to the one it hid.
thread_local EditMessageCatch* t_editCatch = nullptr;
} // namespace

EditMessageCatch::EditMessageCatch() : m_outer(t_editCatch) {
    t_editCatch = this;
}

EditMessageCatch::~EditMessageCatch() {
    End();
}

void EditMessageCatch::End() {
    // The outer catch is restored once only; the destructor's call after an explicit End does
    // nothing.
    if (std::exchange(m_ended, true)) return;
    t_editCatch = m_outer;
}

void EditMessageCatch::SayCaught() {
    // The sayings are moved out before running, so a saying that catches another message adds to a
    // fresh list instead of the one being run.
    const std::vector<std::function<void()>> sayings = std::move(m_sayings);
    m_sayings.clear();
    for (const auto& say : sayings)
        if (say) say();
}

// Everything goes to the outermost open catch, which keeps the first text only but every saying.
// Returns false when no catch is open, so the caller reports the message itself.
bool CatchEditMessage(const std::string& text, std::function<void()> sayIt) {
    EditMessageCatch* outermost = t_editCatch;
    if (!outermost) return false;
    while (outermost->m_outer)
        outermost = outermost->m_outer;
    if (outermost->m_caught.empty()) outermost->m_caught = text;
    outermost->m_sayings.push_back(std::move(sayIt));
    return true;
}

// --------------------------------------------------------------- network walk

thread_local std::uint64_t NQNetworkWalk::s_walk = 0;
thread_local int NQNetworkWalk::s_depth = 0;

NQNetworkWalk::NQNetworkWalk() {
    // Only the outermost walk advances the stamp, so walks nested in recursive calls count as one.
    if (s_depth++ == 0) ++s_walk;
}

NQNetworkWalk::~NQNetworkWalk() {
    --s_depth;
}

bool NQDataSource::FirstVisitInWalk() {
    // True only the first time this source is reached within the current walk.
    if (m_walkStamp == NQNetworkWalk::s_walk) return false;
    m_walkStamp = NQNetworkWalk::s_walk;
    return true;
}

// ------------------------------------------------------------ cycle detection

bool DataFlowHasCycle(const std::list<NQDataSource*>& sources) {
    // Depth-first search without recursion: each path entry holds a source and the next link to
    // try, and reaching a node marked on the current path means a cycle. Users that are not
    // sources have no outputs and finish at once.
    enum Colour : char { kOnPath = 1, kDone = 2 };
    std::unordered_map<const NQDataUser*, char> colour;
    std::vector<std::pair<NQDataSource*, NQDataLink*>> path;
    for (NQDataSource* root : sources) {
        // Roots finished from an earlier root are skipped; a missing entry reads as 0.
        if (colour[root]) continue;
        colour[root] = kOnPath;
        path.emplace_back(root, root->m_outputLinks.head);
        while (!path.empty()) {
            auto& [node, link] = path.back();
            if (!link) {
                colour[node] = kDone;
                path.pop_back();
                continue;
            }
            NQDataUser* user = link->m_pUser;
            // The link is advanced before any descent, so returning to this entry resumes with the
            // next user.
            link = link->m_pNextInSource;
            char& c = colour[user];
            if (c == kOnPath) return true;
            if (c == kDone) continue;
            auto* next = dynamic_cast<NQDataSource*>(user);
            if (!next) {
                c = kDone;
                continue;
            }
            c = kOnPath;
            path.emplace_back(next, next->m_outputLinks.head);
        }
    }
    return false;
}
