#pragma once
// The model half of the workbook document: it owns the recalculation manager,
// keeps the modified flag, posts to its view through IViewPoster, keeps the
// registry of posted-call targets and handles the recalculation commands.
//
// Threads: the document, its network and its results belong to the
// user-interface thread. A worker thread only posts to the view (IViewPoster
// is safe from any thread); the posted call then runs here, on that thread.

#include "core/containers.h"
#include "core/network/recalc_manager.h"
#include "core/network/symbol.h"
#include "platform/view_interfaces.h"

#include <cstdint>
#include <memory>
#include <vector>

class WorkerThread;

// Enable and check state of a command, as a menu item or tool button shows it.
struct CommandState {
    int enabled = 1;
    int checked = 0;
};

// The document is also the root of its workbook's symbol tree: nobody's child
// and the name root, so full names start at the design objects.
class CNQWorkbookDoc : public NQWorkbookDocObject, public NQSymbol {
public:
    CNQWorkbookDoc();
    ~CNQWorkbookDoc() override;

    int GetKind() const override;
    CNQWorkbookDoc(const CNQWorkbookDoc&) = delete;
    CNQWorkbookDoc& operator=(const CNQWorkbookDoc&) = delete;

    NQRecalcManager* GetRecalcManager() const { return m_pRecalcManager.get(); }

    // TRUE marks the design as changed.
    virtual void SetModifiedFlag(int modified = 1);
    int IsModified() const { return m_modified; }

    // Called by the recalculation manager at the end of every pass.
    virtual void OnRecalcDone();
    void RecalcAll();
    // Posts to the workbook view; 0 and nothing posted when there is no view.
    int PostToView(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // "Recalc All" through the view's message queue, or at once without a view.
    void RequestRecalcAll();

    // Index of the object in the registry of posted-call targets; an object
    // registered already keeps its index. A target leaves the registry when
    // it is destroyed; its index is never handed out again, so a call still
    // queued for it cannot reach another object.
    int RegisterPostTarget(NQWorkbookDocObject* object);
    // Called by a target's destructor.
    void UnregisterPostTarget(NQWorkbookDocObject* object);
    // WM_APP+4 on the user-interface thread: calls the registered object.
    // An index the registry does not hold, or whose target is gone, calls
    // nothing and answers 0.
    int OnPostedCallMessage(std::uintptr_t index, std::intptr_t arg);
    // What the workbook view does with the messages posted to it: WM_APP+2
    // runs the automatic pass, WM_APP+4 a posted call, WM_COMMAND a command.
    // Answers 1 when the message was one of these.
    int DispatchViewMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

    // The recalculation commands 32804, 32805 and 32806; 1 when handled.
    virtual int OnCommand(unsigned id);
    // Enable and check state of a command; 1 when the document handles it.
    virtual int OnUpdateCommand(unsigned id, CommandState& state) const;

    // The workbook view's posting end; null while the document has no view.
    // The poster cannot be cleared or replaced while a registered worker
    // still runs (a debug assertion): stop and join the worker first.
    void SetViewPoster(IViewPoster* poster);
    IViewPoster* GetViewPoster() const { return m_pViewPoster; }
    // The message window registers here and with the recalculation manager.
    void SetMessageWindow(IMessageLog* window);
    IMessageLog* GetMessageWindow() const { return m_pMessageWindow; }
    // Where messages go when the workbook has no message window.
    void SetMessageBox(IMessageBox* box) { m_pMessageBox = box; }
    IMessageBox* GetMessageBox() const { return m_pMessageBox; }

    int GetPostTargetCount() const { return m_postTargetCount; }

    // A worker thread that posts to the view registers while its object
    // holds it; it must be stopped and joined before the view goes.
    void RegisterWorker(const WorkerThread* worker);
    void UnregisterWorker(const WorkerThread* worker);
    // True while a registered worker's body still runs.
    bool HasRunningWorker() const;

private:
    std::unique_ptr<NQRecalcManager> m_pRecalcManager;
    int m_modified = 0;
    IViewPoster* m_pViewPoster = nullptr;
    IMessageLog* m_pMessageWindow = nullptr;
    IMessageBox* m_pMessageBox = nullptr;
    // Registry of posted-call targets; grows by 10 entries at a time.
    Vector<NQWorkbookDocObject*> m_postTargets;
    int m_postTargetCount = 0;
    std::vector<const WorkerThread*> m_workers;
    ThreadOwner m_owner;
};
