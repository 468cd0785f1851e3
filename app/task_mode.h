#pragma once
// Task mode of a design: a task shows only the worksheet tabs it needs, opens
// its notes on the "Task Notes" page and highlights the parameters that
// belong to it. Tasks are the models of "Task.ldr"; a link on a rich-text
// page whose text names a task chooses it. Nothing here is stored with the
// design. The document and its workbook are reached through ITaskWorkbook.

#include "core/containers.h"
#include "core/parameters/template_library.h"

#include <string>
#include <vector>

// What task mode needs of the design document and its workbook view.
class ITaskWorkbook {
public:
    virtual ~ITaskWorkbook() = default;
    // Whether the workbook view (with its tab strip) exists.
    virtual bool HasWorkbookView() const = 0;
    // The selected tab's name, and the name of the tab selected before it.
    virtual std::string SelectedTabName() const = 0;
    virtual std::string PreviousTabName() const = 0;
    // show 0: the listed tabs hidden, every other shown, the first visible
    // selected; show 1: only the listed tabs shown, the first listed selected.
    virtual void ShowTabs(const std::vector<std::string>& tabs, int show) = 0;
    virtual void SelectTab(const std::string& name) = 0;
    // Reads a rich-text file into the page; a missing file leaves it empty.
    virtual void LoadTaskNotesPage(const std::string& path) = 0;
    virtual void LoadTasksPage(const std::string& path) = 0;
    // Broadcasts a parameter code (110, 111, 112) with its argument.
    virtual void BroadcastToParameters(int code, int argument) = 0;
    // Refreshes the edit list's layout when the edit list exists.
    virtual void UpdateEditListLayout() = 0;
    // A design without receiver (design settings flag 0x10).
    virtual bool IsTransmitterOnly() const = 0;
    // Names of the sheets whose receiver-only flag is set, in sheet order.
    virtual std::vector<std::string> ReceiverOnlySheetNames() const = 0;
    virtual void RunFrequencyWizard() = 0;
    virtual void ShowHelpKeyword(const std::string& keyword) = 0;
};

// The tab last shown while a task (or, named "_a", the workbook outside task
// mode) was current.
class TaskState {
public:
    explicit TaskState(const char* name) : m_name(name ? name : "") {}
    const char* GetName() const { return m_name.c_str(); }
    std::string lastTab;

private:
    friend struct IntrusiveLink<TaskState>;
    std::string m_name;
    TaskState* m_pNext = nullptr;
};

inline constexpr const char* kTasksPageName = "Tasks";
inline constexpr const char* kTaskNotesPageName = "Task Notes";
inline constexpr const char* kFrequencyWorksheetLink = "FREQWORKSHEET";
inline constexpr const char* kHelpLinkPrefix = "HELP_";
inline constexpr const char* kOutsideTaskModeState = "_a";
// Message 32769 of the document: a link of a rich-text page was chosen.
inline constexpr int kAppMessageLinkChosen = 32769;

class TaskMode {
public:
    // resourceFolder ends with '/'; the task library is "Task.ldr" there.
    // messages: where a missing or unreadable Task.ldr is reported.
    TaskMode(ITaskWorkbook& workbook, std::string resourceFolder, IMessageBox* messages = nullptr);
    TaskMode(const TaskMode&) = delete;
    TaskMode& operator=(const TaskMode&) = delete;

    int GetTaskMode() const { return m_taskMode; }
    const std::string& CurrentTask() const { return m_currentTask; }
    ELTemplateLibrary& Library() { return m_library; }

    void UpdateTaskView();
    void SaveTaskTab();
    void ApplyReceiverSheets(std::vector<std::string>& tabs, int add) const;
    void LoadTasksPage();
    // "Task Mode" (command 33052): toggles the mode and shows the workbook for it.
    void OnTaskMode();
    // The check mark of the menu item and the toolbar button.
    bool IsTaskModeChecked() const { return m_taskMode == 1; }
    // A link of a rich-text page was chosen.
    void OnLinkChosen(const std::string& target);

private:
    TaskState* StateOf(const char* name);

    ITaskWorkbook& m_workbook;
    std::string m_resourceFolder;
    ELTemplateLibrary m_library{"TASK"};
    SimpleNameList<TaskState> m_states;
    TaskState* m_current = nullptr;
    std::string m_currentTask;
    int m_taskMode = 1;
};
