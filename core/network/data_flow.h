#pragma once
// The data-flow network of a workbook: producers (NQDataSource), consumers
// (NQDataUser) and the links between them. A change travels downstream and
// every node recomputes once per pass, after all of its affected inputs.

#include "core/containers.h"
#include "core/exceptions.h"
#include "core/network/report_ids.h"

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

class NQDataSource;
class NQDataUser;
class NQRecalcManager;
class NQResult;
class NQWorkbookDocObject;

// Bit 31 of a node's change flags: one of its inputs failed, so its own
// values cannot be trusted until that input recomputes cleanly.
constexpr int kInvalidInputFlag = static_cast<int>(0x80000000u);

// The kinds of NQDataSource::NotifyUsers.
enum NotifyKind : int {
    kNotifyChanged = 0,     // incremental pass
    kNotifyInvalidated = 1, // after an aborted pass
    kNotifyEvaluated = 2,   // full pass, recompute what changed
    kNotifyEvaluateAll = 3, // full pass, recompute everything
};

// The item-event kinds an editor hands to NQUpdateSource::OnItemEvent, and
// a parameter to its owner: senders and receivers use these names alone.
enum ItemEventKind : int {
    kItemEventKey = 1,       // a key on the item; the event's key is its virtual-key code
    kItemEventIconClick = 2, // a click on the item's icon
    kItemEventLinkClick = 5, // a parameter's link icon clicked: tells the owner
};

// OnItemNotify code: what an item's record stores besides its value (a
// parameter's step, limits, number format) changed; nothing is computed.
constexpr int kItemNotifyRecordChanged = 2;

// How an editor hands a committed edit or an item event to the object that
// owns the item, addressed by a small item id.
class NQUpdateSource {
public:
    virtual ~NQUpdateSource() = default;
    // Nonzero when the committed edit was accepted.
    virtual int OnUpdate(int itemId);
    virtual int OnItemEvent(int itemId, int kind, int key);
    virtual int OnItemNotify(int itemId, int code, int arg);
    // Nonzero when the item has a tooltip, which GetItemTip supplies.
    virtual int GetItemIcon(int itemId);
    virtual std::string GetItemTip(int itemId);
    // An item whose object holds only some of the values its row takes (a
    // frequency limited to the band): true, with the value the object holds
    // for x in `held`, where that is another; false (the default) where the
    // object takes x as the row's own checks leave it.
    virtual bool HoldsAsAnother(int itemId, double x, double* held);
    // Said of an edit typed at the item's row that the object held as
    // another value: the object says the words where the window shows its
    // messages, once the edit's pass has run. Nothing by default.
    virtual void SayHeldEdit(int itemId, const std::string& words);
};

// While an edit is being applied (core/parameters/parameter_edit.h), what
// its object says against it outside a pass (a refusal's box or message) is
// caught as the edit's refusal: the words go to the edit, not to a window.
// Scopes nest; the outermost catches.
class EditMessageCatch {
public:
    EditMessageCatch();
    ~EditMessageCatch();
    EditMessageCatch(const EditMessageCatch&) = delete;
    EditMessageCatch& operator=(const EditMessageCatch&) = delete;
    // Stops catching (before the scope ends), so that SayCaught says.
    void End();
    // The first message caught; empty for none.
    const std::string& Caught() const { return m_caught; }
    // The edit was taken after all: what was caught is said as it would
    // have been (a notice of an object that took the value).
    void SayCaught();

private:
    friend bool CatchEditMessage(const std::string&, std::function<void()>);
    EditMessageCatch* m_outer;
    bool m_ended = false;
    std::string m_caught;
    std::vector<std::function<void()>> m_sayings;
};
// Hands the text to the edit being applied on this thread, with how to say
// it should the edit be taken; false (the caller says it as it would) when
// no edit is being applied.
bool CatchEditMessage(const std::string& text, std::function<void()> sayIt = {});

// One edge of the network. The link fires when (mask AND the source's change
// mask) is not 0; the user then receives the link's flag, otherwise 0.
class NQDataLink {
public:
    NQDataLink(NQDataSource* source, NQDataUser* user, int mask, int flag)
        : m_pUser(user), m_pSource(source), m_mask(mask), m_flag(flag) {}
    NQDataLink(const NQDataLink&) = delete;
    NQDataLink& operator=(const NQDataLink&) = delete;

    int Fires() const;
    // What this link delivers for the source's present change mask.
    int Delivered() const { return Fires() ? m_flag : 0; }

    NQDataUser* m_pUser;
    NQDataSource* m_pSource;
    int m_mask;
    int m_flag;
    NQDataLink* m_pNextInSource = nullptr;
    NQDataLink* m_pNextInUser = nullptr;
};

// A source's output links chain through their next-in-source field, and the
// list never deletes them: source and user unlink and delete each link.
template <> struct IntrusiveLink<NQDataLink> {
    static NQDataLink*& Next(NQDataLink* link) { return link->m_pNextInSource; }
};
template <> struct ListOwnership<NQDataLink> {
    static bool Owns(const NQDataLink*) { return false; }
};

// A consumer node.
class NQDataUser {
public:
    NQDataUser() = default;
    NQDataUser(const NQDataUser&) = delete;
    NQDataUser& operator=(const NQDataUser&) = delete;

    // Recomputes the node's outputs; throws XRecalc when it cannot proceed.
    virtual void Recalculate(NQRecalcManager* manager, int force) = 0;
    virtual ~NQDataUser();
    virtual int IsIdle();
    virtual void ResetPass();
    virtual void CountPass();
    virtual int CanRecalculate();
    virtual int CanRecalculateAll();
    virtual void OnSourceChanged(int flags, NQRecalcManager* manager);
    virtual void OnSourceEvaluated(int flags, int mode, NQRecalcManager* manager);
    virtual void OnSourceInvalidated(int flags);
    // Called when the node is left stale after an aborted pass.
    virtual void OnInvalidated();
    // A pass stopped with an error in this node or in one it depends on:
    // what the node shows from its last recomputation is not backed by the
    // design any more and shows as not computed, as the same design opened
    // afresh shows it. `failure` is the error as the message window says it.
    virtual void OnPassFailed(const std::string& failure);
    // The name an error of this node's recomputation is reported under when
    // the thrower gave no context: a named node answers its full name.
    virtual std::string GetFailureContext() const;

    // Unlinks an input link from this user's chain; 1 when found.
    int UnlinkInput(NQDataLink* link);

    // OR of every flag received since the node last recomputed; bit 31
    // (kInvalidInputFlag) marks an invalid input.
    int m_changeFlags = 0;
    // Number of input links; a data source counts one more for the
    // manager's own report in a full pass.
    int m_inputCount = 0;
    // Reports expected in the current incremental pass.
    int m_passCount = 0;
    // Reports received in the current pass.
    int m_reportCount = 0;
    // Head of the input links, chained through their next-in-user field.
    NQDataLink* m_pInputLinks = nullptr;

protected:
    // Recalculate as a pass calls it: an XRecalc leaving it without a context
    // gets this node's failure context, so that the message names the node.
    void RecalculateInPass(NQRecalcManager* manager, int force) {
        // Inline and free of cost while nothing throws: the pass calls it for every node.
        try {
            Recalculate(manager, force);
        } catch (XRecalc& error) {
            NameFailure(error);
            throw;
        }
    }

private:
    // Names the node in the error, as the one that failed when no node
    // inside its recomputation did.
    void NameFailure(XRecalc& error);
};

// A producer node: design objects, results, tables, the design context.
// Threads: nodes belong to the user-interface thread. Marking a node changed
// queues it with the recalculation manager, which asserts that thread.
class NQDataSource : public NQUpdateSource, public NQDataUser {
public:
    // A member of a workbook (its document already set): joins the list of
    // all sources of the document's recalculation manager, at its tail.
    explicit NQDataSource(NQWorkbookDocObject* member);
    // Uses the manager of another source (results with their owner).
    explicit NQDataSource(NQDataSource* sibling);
    ~NQDataSource() override;

    // Logs the standing warnings at the end of a pass; nonzero while any remains.
    virtual int ReportWarnings();
    virtual int AllUsersIdle();
    // Checks the item (-1: all items), reporting each violation through ReportError.
    virtual int Validate(int itemId);
    // Called before a recomputation; a source with several output groups
    // sets one mask bit per group that changed.
    virtual void UpdateChangeMask();
    // Computes one owned result and returns its new state.
    virtual int ComputeResult(NQResult* result, int arg);

    int IsIdle() override;
    void ResetPass() override;
    void CountPass() override;
    void OnSourceChanged(int flags, NQRecalcManager* manager) override;
    void OnSourceEvaluated(int flags, int mode, NQRecalcManager* manager) override;
    void OnSourceInvalidated(int flags) override;

    NQDataLink* AddUser(NQDataUser* user, int mask = -1, int flag = 1);
    void MarkChanged(int flags);
    // Reports a violated rule of an item from Validate(validatedItem): counts
    // the error, queues this source for revalidation when it is not the item
    // being edited, and reports the message. Answers 0 when the item is the
    // one being validated (the edit is refused), else 1; callers chain it as
    //   ok &= ReportError(validatedItem, ItemId{kGain}, MessageId{225}, " too large");
    int ReportError(int validatedItem, ItemId item, MessageId message, const char* detail = nullptr);
    // Logs one warning of this source and counts it for the pass summary; for
    // ReportWarnings, which logs the standing warnings at the end of a pass.
    void ReportWarning(MessageId message, const char* detail = nullptr);
    // The same for a warning in words of its own rather than from the string table.
    void ReportWarning(const std::string& text);
    void NotifyUsers(int kind, NQRecalcManager* manager);
    void ForwardCountPass();

    NQRecalcManager* GetRecalcManager() const { return m_pManager; }

    // Links to the users, newest first.
    SimpleList<NQDataLink> m_outputLinks;
    // Which output groups changed in the current recomputation.
    int m_changeMask = 0;
    NQRecalcManager* m_pManager = nullptr;

private:
    void JoinManager();
    // False when this walk of the network has reached the source already.
    bool FirstVisitInWalk();

    std::uint64_t m_walkStamp = 0;
};

// One walk of the network for ResetPass and IsIdle: each source is visited
// once however many paths lead to it (in a layered network the number of
// paths grows exponentially with the depth). The calls open a walk of their
// own; a caller that resets or queries many sources in a row holds one walk
// around all of them, so shared downstream nodes are visited once in total.
class NQNetworkWalk {
public:
    NQNetworkWalk();
    ~NQNetworkWalk();
    NQNetworkWalk(const NQNetworkWalk&) = delete;
    NQNetworkWalk& operator=(const NQNetworkWalk&) = delete;

private:
    friend class NQDataSource;
    static thread_local std::uint64_t s_walk;
    static thread_local int s_depth;
};

// True when the links reachable from the sources form a directed cycle. The
// passes cannot order the nodes of a cycle: each waits for a report that
// never comes, so a cycle must never be built.
bool DataFlowHasCycle(const std::list<NQDataSource*>& sources);
