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
#include "core/network/workbook_host.h"
#include "platform/view_interfaces.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ELVariable;
class KeptMessageLog;
class WorkerThread;

// Enable and check state of a command, as a menu item or tool button shows it.
struct CommandState {
    int enabled = 1;
    int checked = 0;
    // A menu text and status prompt of the moment (Undo names the step it
    // takes back); empty: the command's own.
    std::string text;
    std::string prompt;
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
    virtual void RecalcAll();
    // Posts to the workbook view; 0 and nothing posted when there is no view.
    // Any thread.
    int PostToView(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    // "Recalc All" after the current user action, with or without a view
    // (NQRecalcManager::RequestFullPass).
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
    // What the workbook view does with the messages posted to it: WM_APP+1
    // hands a link to OnAppMessage, WM_APP+4 runs a posted call, WM_COMMAND a
    // command. Answers 1 when the message was one of these.
    int DispatchViewMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);

    // The recalculation, message-window, notes, tutorial and new-sheet
    // commands; 1 when handled.
    virtual int OnCommand(unsigned id);
    // Enable and check state of a command; 1 when the document handles it.
    virtual int OnUpdateCommand(unsigned id, CommandState& state) const;

    // The workbook view's posting end; null while the document has no view.
    // The poster cannot be cleared or replaced while a registered worker
    // still runs (a debug assertion): stop and join the worker first.
    void SetViewPoster(IViewPoster* poster);
    IViewPoster* GetViewPoster() const { return m_pViewPoster; }
    // The message window registers here and with the recalculation manager.
    // Messages kept for the window (KeepMessagesForWindow) are written into
    // the first window set after them.
    void SetMessageWindow(IMessageLog* window);
    // Until a message window is set, messages are kept for it rather than
    // shown in boxes: the document is computed before its window is built.
    void KeepMessagesForWindow();
    IMessageLog* GetMessageWindow() const { return m_pMessageWindow; }
    // Where messages go when the workbook has no message window.
    void SetMessageBox(IMessageBox* box) { m_pMessageBox = box; }
    IMessageBox* GetMessageBox() const { return m_pMessageBox; }

    int GetPostTargetCount() const { return m_postTargetCount; }

    // ---- Panes and the one-time initialisation ----
    // The view layer's parts of this workbook; set once, before any pane.
    // Clearing it forgets the sheets and pages, which went with it.
    void SetHost(IWorkbookHost* host);
    IWorkbookHost* GetHost() const { return m_pHost; }
    // Each of the three panes registers in its first update; the last of
    // them runs DeferredInit. The workbook view then creates the sheet views.
    void RegisterWorkbookView();
    void RegisterEditListView(IEditListPane* list);
    void RegisterMessageWindow(IMessageLog* window);
    void UnregisterWorkbookView();
    bool IsDeferredInitPending() const { return m_deferredInitPending != 0; }
    // A window that paints its parameter list before the workbook holds
    // DeferredInit while its panes register, and releases it once the list
    // has painted (or at once, when input or a command needs the workbook).
    // Release runs DeferredInit when the three panes are registered.
    void HoldDeferredInit() { m_deferredInitHeld = true; }
    void ReleaseDeferredInit();
    bool IsDeferredInitHeld() const { return m_deferredInitHeld; }
    // Runs once (a second call asserts). Adds the report page, builds the
    // workbook, tells every drawing object that its sheet is ready and shows
    // the results (OnSheetsReady). A failure on the way is passed on to the
    // caller, with the view shown again and automatic recalculation on.
    virtual void DeferredInit();
    // The tabs of every sheet in list order, then the report page's.
    virtual void CreateSheetViews();

    // ---- Worksheets ----
    // A new sheet at the end of the list, with its tab when the view exists.
    CNQDoc* AddSheet(const std::string& name);
    // Command 32781: "Sheet" followed by the new-sheet counter.
    CNQDoc* OnNewSheet();
    // Removes the sheet's tab, unlinks and deletes it; false (nothing
    // deleted) when it has no tab in the view or is not in the list.
    bool DeleteSheet(CNQDoc* sheet);
    const std::vector<CNQDoc*>& Sheets() const { return m_sheets; }
    int GetNewSheetCounter() const { return m_newSheetCounter; }
    // True when the user should be asked to save: the workbook or any sheet
    // is modified (and marks the workbook so). Never in tutorial mode.
    bool NeedsSaving();
    // Drawing objects of every sheet get DrawObject::OnNotify(code, value).
    void OnBroadcast(int code, int value) override;

    // ---- Rich-text pages ----
    NQRichEditDoc* AddRichTextPage(const std::string& title, bool atEnd, bool tutorialButtons);
    NQRichEditDoc* GetReportPage() const { return m_reportPage; }
    // Where the report is streamed; null until the report page's view exists.
    IRichTextControl* GetReportControl() const;
    void SetReportTitle(const std::string& title) { m_reportTitle = title; }
    const std::string& GetReportTitle() const { return m_reportTitle; }

    // ---- Notes ----
    // Command 33025: asks for an RTF file and shows it as "Notes".
    void OnLoadNotes();
    // Reads the whole file into the notes buffer; false (no notes) when it
    // cannot be read completely.
    bool LoadNotesFile(const std::string& path);
    void ShowNotes();
    // Command 33026.
    void OnRemoveNotes();
    NQRichEditDoc* GetNotesPage() const { return m_notesPage; }
    const std::string& GetNotes() const { return m_notes; }

    // ---- Tutorial mode (a derived document supplies the files) ----
    void SetTutorialFiles(std::vector<std::string> files, std::string folder = {});
    bool InTutorialMode() const { return m_tutorialMode != 0; }
    bool LoadTutorialPage();
    void NextTutorialPage();
    void PreviousTutorialPage();
    void FirstTutorialPage();
    int TutorialPosition() const { return m_tutorialPos; }
    NQRichEditDoc* GetTutorialPage() const { return m_tutorialPage; }

    // ---- Hooks for the design document ----
    // WM_APP+1 with message 32769: lParam points at the link target text.
    virtual void OnAppMessage(unsigned message, std::uintptr_t wParam, std::intptr_t lParam);
    virtual void OnWorkbookReady() {}
    virtual void OnSheetAdded(const std::string& name);
    // The help context of the worksheet or page added under a name: F1 on it
    // opens its topic. 0 for none (the main window's topic opens).
    virtual int SheetHelpContext(const std::string&) const { return 0; }
    virtual void BuildWorkbook() {}
    // The sheets are ready and their objects attached to the results: a full
    // pass computes what they show. A document whose results were computed
    // before its sheets existed shows them instead.
    virtual void OnSheetsReady() { RecalcAll(); }
    virtual void OnTutorialPageChanged() {}
    // The user committed a value of a design object's parameter (typed,
    // chosen, stepped, linked or taken back with Home); its owner takes the
    // edit right after this.
    virtual void OnParameterEdited(ELVariable* /*parameter*/) {}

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
    // Held by every post and by a change of the poster (posts come from any thread).
    std::mutex m_posterMutex;
    IMessageLog* m_pMessageWindow = nullptr;
    std::unique_ptr<KeptMessageLog> m_keptMessages;
    IMessageBox* m_pMessageBox = nullptr;
    // Registry of posted-call targets; grows by 10 entries at a time.
    Vector<NQWorkbookDocObject*> m_postTargets;
    int m_postTargetCount = 0;
    std::vector<const WorkerThread*> m_workers;
    ThreadOwner m_owner;

    IWorkbookHost* m_pHost = nullptr;
    int m_deferredInitPending = 1;
    bool m_deferredInitHeld = false;
    bool m_viewRegistered = false;
    IEditListPane* m_pEditList = nullptr;
    bool m_messageWindowRegistered = false;
    std::vector<CNQDoc*> m_sheets;
    int m_newSheetCounter = 0;
    NQRichEditDoc* m_reportPage = nullptr;
    std::string m_reportTitle;
    int m_tutorialMode = 0;
    NQRichEditDoc* m_tutorialPage = nullptr;
    std::vector<std::string> m_tutorialFiles;
    std::string m_tutorialFolder;
    int m_tutorialPos = -1;
    std::string m_notes;
    NQRichEditDoc* m_notesPage = nullptr;

    void RunDeferredInitIfReady();
};
