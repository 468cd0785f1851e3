#pragma once
// The recalculation manager of a workbook: it knows every data source, queues
// the changed ones and runs the automatic, manual and full passes, writing
// errors, warnings and the pass summary to the message window.
//
// Threads: the manager, like the network it runs and the document that owns
// it, belongs to the user-interface thread and takes no lock. Debug builds
// assert that thread where a pass is requested or a source is queued; a worker
// thread reaches a design object only through a posted call (WM_APP+4).
//
// A pass asked for during a user action runs after it: the manager posts it
// to the process's deferred calls (platform/deferred_calls.h), which the
// program flushes from its event loop and code without windows flushes
// itself; the edits of one action share one pass. Without deferred calls the
// pass runs at once.

#include "core/network/report_ids.h"
#include "platform/thread_owner.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

class CNQWorkbookDoc;
class DeferredCalls;
class IMessageLog;
class NQDataUser;
class NQRecalcManager;
class NQDataSource;
struct XRecalc;

// A member of a workbook: knows its document and may be called back on the
// user-interface thread through the document's registry of posted calls.
class NQWorkbookDocObject {
public:
    explicit NQWorkbookDocObject(CNQWorkbookDoc* document = nullptr) : m_pDocument(document) {}
    // A member registered for posted calls leaves the registry: a call still
    // queued for it is then dropped.
    virtual ~NQWorkbookDocObject();
    NQWorkbookDocObject(const NQWorkbookDocObject&) = delete;
    NQWorkbookDocObject& operator=(const NQWorkbookDocObject&) = delete;
    // Runs on the user-interface thread when the workbook view receives
    // WM_APP+4 for this member's registry index.
    virtual void OnPostedCall(std::intptr_t arg);

    CNQWorkbookDoc* GetDocument() const { return m_pDocument; }
    // The document's recalculation manager; null without a document.
    NQRecalcManager* GetDocumentRecalcManager() const;

    CNQWorkbookDoc* m_pDocument;

private:
    friend class CNQWorkbookDoc;
    // Index in the document's registry of posted-call targets; -1 when not registered.
    int m_postIndex = -1;
};

// What a pass is requested for (NQRecalcManager::RequestPass).
enum class PassRequest {
    // A source changed by an edit: the document is marked modified and the
    // automatic pass runs when automatic recalculation is on.
    kEdit,
    // A result made on demand for a plot or text pane: the design is not
    // modified, and the pass runs even in manual mode so that it shows data.
    kNewResult,
};

// The modes of NQRecalcManager::EvaluateAll.
enum EvaluateMode : int {
    kEvaluateChanged = 2, // "Manual Recalc": only changed nodes recompute
    kEvaluateAll = 3,     // "Recalc All": every node recomputes
};

// A pass blocks the event loop: the wait cursor shows only once a pass has
// lasted this long, looked at between its nodes, so that the short passes
// of most edits leave the pointer alone.
inline constexpr std::chrono::milliseconds kWaitCursorDelay{150};
// The delay in force: kWaitCursorDelay unless another was set.
std::chrono::milliseconds GetWaitCursorDelay();
void SetWaitCursorDelay(std::chrono::milliseconds delay);

// A message a pass raised, as a record: what its line in the message window
// says, with the number it carries and the object that raised it.
struct PassMessage {
    enum Kind : int { kError, kWarning };
    Kind kind = kError;
    // The number the message carries ("Error 201: ..." is 201); an error
    // without one of its own (an object's "In RADIO_LINK Error: ...") is
    // kUnnumberedError, a warning without one 0.
    unsigned number = 0;
    // The type name of the object that raised it; empty when none is known.
    std::string object;
    // The message as its line shows it, without the window's indent.
    std::string text;
    bool operator==(const PassMessage&) const = default;
};
inline constexpr unsigned kUnnumberedError = 200;
inline constexpr std::size_t kMaxKeptPassMessages = 1000;

// The errors and warnings of one or more passes, in the order raised.
struct PassOutcome {
    std::vector<PassMessage> messages;
    // The first error; null when no pass ended in one.
    const PassMessage* FirstError() const;
    bool Failed() const { return FirstError() != nullptr; }
};

// The number the user sees on the message of a string id, as the string
// table writes it ("Warning 113: ..." is 113); 0 for a message without one.
unsigned MessageNumberOf(unsigned stringId);

// The line that ends a pass's messages in the message window, telling how to
// open a message's help there (a log shown elsewhere says it otherwise).
extern const char kMessageHelpHintLine[];

class NQRecalcManager : public NQWorkbookDocObject {
public:
    using SourceList = std::list<NQDataSource*>;

    explicit NQRecalcManager(NQWorkbookDocObject* member);
    ~NQRecalcManager() override;
    NQRecalcManager(const NQRecalcManager&) = delete;
    NQRecalcManager& operator=(const NQRecalcManager&) = delete;

    // The one way to ask for a pass for a changed source: marks the document
    // modified (edits only), queues the source and posts the automatic pass.
    // User-interface thread only.
    void RequestPass(NQDataSource* source, PassRequest request = PassRequest::kEdit);
    // "Recalc All" after the current user action (posted like a pass).
    void RequestFullPass();
    // A manual pass; full = 1 validates and recomputes every node.
    void Recalc(int full);
    // The automatic incremental pass over the changed sources.
    void AutoRecalc();
    int ValidateAll();
    int RevalidateErrorSources();
    void EvaluateAll(int mode);
    void RecalcChanged();
    void FinishPass();
    void AddChangedSource(NQDataSource* source);
    void AddErrorSource(NQDataSource* source);
    // Puts a source with standing warnings on the warning list; returns it.
    NQDataSource* AddBusySource(NQDataSource* source);
    void PruneBusySources();
    void RemoveSource(NQDataSource* source);
    // A numbered message with an optional detail, to the message window or
    // a box, and to the pass's records as raised by the object named by its
    // first name part ("FREQ_DOMAIN.LoopGain" is FREQ_DOMAIN).
    void ReportMessage(MessageId message, const char* detail = nullptr,
                       PassMessage::Kind kind = PassMessage::kError, const std::string& from = {});
    // A message in words of its own: its lines in the message window, each
    // indented as a numbered message is, or a box without a window.
    void ReportText(const std::string& text, PassMessage::Kind kind = PassMessage::kWarning,
                    const std::string& from = {});

    // What every pass raised since the last call, each message once, in the
    // order first raised (beyond kMaxKeptPassMessages, the errors alone): a
    // run that applies edits takes it before them and after their passes to
    // learn what those passes came to.
    PassOutcome TakePassMessages();
    // Adds a message to the records only (one the window alone would show);
    // an error without a number is given kUnnumberedError.
    void RecordMessage(PassMessage message);

    // Joins the list of all sources at its tail (construction order).
    void AddSource(NQDataSource* source);
    // Moves a source that has joined to just after another, so that a full
    // pass reaches it with that one: a result with its owner, which an
    // aborted pass would otherwise leave behind while its owner recomputed.
    // While a full pass walks the list the source stays at the tail, where
    // that pass still reaches it.
    void PlaceAfter(NQDataSource* source, const NQDataSource* anchor);
    // Counts one warning logged in the current pass.
    void CountWarning() { ++m_warningCount; }
    int IsInPass() const { return m_inPass; }
    // Between two nodes of a pass: the wait cursor shows once the pass has
    // lasted the delay.
    void PassTick();
    // True when the links of the workbook form a cycle.
    bool HasCycle() const;

    SourceList m_allSources;
    SourceList m_changedSources;
    SourceList m_errorSources;
    SourceList m_warningSources;
    // 1 = automatic recalculation, 0 = manual.
    int m_automatic = 1;
    IMessageLog* m_pMessageWindow = nullptr;
    int m_warningCount = 0;
    int m_aborted = 0;
    int m_revalidating = 0;
    int m_errorCount = 0;
    int m_pending = 0;
    int m_pendingFull = 0;

private:
    // The time and the wait cursor of the running pass.
    class BusyPass;

    void RunRecalc(int full);
    void RunAutoRecalc();
    void RunDeferredRequests();
    // Posts the automatic (full = 0) or the full pass to the deferred calls;
    // false (nothing posted) when there are none.
    bool PostPass(int full);
    // A posted pass: what it throws beyond its own errors is reported here,
    // as nobody waits for it.
    void RunPostedPass(int full);
    void HandleAbort(XRecalc& error, const SourceList& processed);
    // Tells the failed node and everything downstream of it that the pass
    // failed there (NQDataUser::OnPassFailed).
    static void FailDownstream(NQDataUser* failed, const std::string& failure);
    void WriteLine(const std::string& line);

    PassOutcome m_sinceTaken;
    // The user-interface thread, which the manager belongs to.
    ThreadOwner m_owner;
    // A pass is running; a request arriving now waits for the next pass.
    int m_inPass = 0;
    // A full pass is walking the list of all sources.
    int m_evaluating = 0;
    int m_deferredManual = 0;
    int m_deferredFull = 0;
    int m_deferredAuto = 0;
    // Where this manager's passes were posted; they are withdrawn from there
    // when it goes.
    DeferredCalls* m_postedTo = nullptr;
    BusyPass* m_busy = nullptr;
};
