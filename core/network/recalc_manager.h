#pragma once
// The recalculation manager of a workbook: it knows every data source, queues
// the changed ones and runs the automatic, manual and full passes, writing
// errors, warnings and the pass summary to the message window.

#include <cstdint>
#include <list>
#include <string>

class CNQWorkbookDoc;
class IMessageLog;
class NQDataSource;
struct XRecalc;

// A member of a workbook: knows its document and may be called back on the
// user-interface thread through the document's registry of posted calls.
class NQWorkbookDocObject {
public:
    explicit NQWorkbookDocObject(CNQWorkbookDoc* document = nullptr) : m_pDocument(document) {}
    virtual ~NQWorkbookDocObject() = default;
    // Runs on the user-interface thread when the workbook view receives
    // WM_APP+4 for this member's registry index.
    virtual void OnPostedCall(std::intptr_t arg);

    CNQWorkbookDoc* GetDocument() const { return m_pDocument; }

    CNQWorkbookDoc* m_pDocument;
};

// The modes of NQRecalcManager::EvaluateAll.
enum EvaluateMode : int {
    kEvaluateChanged = 2, // "Manual Recalc": only changed nodes recompute
    kEvaluateAll = 3,     // "Recalc All": every node recomputes
};

class NQRecalcManager : public NQWorkbookDocObject {
public:
    using SourceList = std::list<NQDataSource*>;

    explicit NQRecalcManager(NQWorkbookDocObject* member);
    ~NQRecalcManager() override;
    NQRecalcManager(const NQRecalcManager&) = delete;
    NQRecalcManager& operator=(const NQRecalcManager&) = delete;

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
    void ReportMessage(unsigned messageId, const char* detail);

    // Joins the list of all sources at its tail (construction order).
    void AddSource(NQDataSource* source);
    // Counts one warning logged in the current pass.
    void CountWarning() { ++m_warningCount; }
    int IsInPass() const { return m_inPass; }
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
    void RunRecalc(int full);
    void RunAutoRecalc();
    void RunDeferredRequests();
    void HandleAbort(XRecalc& error, const SourceList& processed);
    void WriteLine(const std::string& line);

    // A pass is running; a request arriving now waits for the next pass.
    int m_inPass = 0;
    int m_deferredManual = 0;
    int m_deferredFull = 0;
    int m_deferredAuto = 0;
};
