/*
 * Shows a design's workbook in or out of task mode: OnTaskMode toggles the mode and OnLinkChosen
 * picks a task, and both end in UpdateTaskView. That method first saves the tab shown under the
 * state being left. It then shows either the whole workbook or only the tabs the chosen task's
 * model lists. One TaskState per task name, plus kOutsideTaskModeState, remembers its last tab so
 * that it can be selected again.
 */
#include "app/task_mode.h"

#include "core/network/symbol.h"
#include "core/parameters/library_model.h"

#include <algorithm>
#include <memory>

namespace {

// Rotates name to the front and keeps the rest in order: {A, B, C} with C gives {C, A, B}; a name
// not in the list changes nothing.
void MoveToFront(std::vector<std::string>& list, const std::string& name) {
    auto it = std::find(list.begin(), list.end(), name);
    if (it != list.end()) std::rotate(list.begin(), it, it + 1);
}

} // namespace

TaskMode::TaskMode(ITaskWorkbook& workbook, std::string resourceFolder, IMessageBox* messages)
    : m_workbook(workbook), m_resourceFolder(std::move(resourceFolder)) {
    m_library.SetMessageBox(messages);
    m_library.SetFile("Task.ldr");
}

// Creates a state on the first use of a name; later calls with that name return the same state.
TaskState* TaskMode::StateOf(const char* name) {
    if (TaskState* state = m_states.Find(name)) return state;
    auto* state = new TaskState(name);
    m_states.PushHead(state);
    return state;
}

void TaskMode::SaveTaskTab() {
    if (m_current && m_workbook.HasWorkbookView()) {
        const std::string selected = m_workbook.SelectedTabName();
        // Going to the Tasks page to pick another task is not the task's own
        // last tab: keep the one shown before it.
        m_current->lastTab = selected == kTasksPageName ? m_workbook.PreviousTabName() : selected;
    }
    m_current = nullptr;
}

// Only transmitter-only designs change. With add 1 the receiver-only sheets are appended to a list
// of tabs to hide, and with add 0 they are erased from a list of tabs to show, so either way they
// stay hidden.
void TaskMode::ApplyReceiverSheets(std::vector<std::string>& tabs, int add) const {
    if (!m_workbook.IsTransmitterOnly()) return;
    for (const std::string& sheet : m_workbook.ReceiverOnlySheetNames()) {
        auto it = std::find(tabs.begin(), tabs.end(), sheet);
        if (add && it == tabs.end()) tabs.push_back(sheet);
        if (!add && it != tabs.end()) tabs.erase(std::remove(tabs.begin(), tabs.end(), sheet), tabs.end());
    }
}

void TaskMode::UpdateTaskView() {
    SaveTaskTab();
    if (!m_taskMode) {
        m_current = StateOf(kOutsideTaskModeState);
        std::vector<std::string> hidden = {kTaskNotesPageName, kTasksPageName};
        ApplyReceiverSheets(hidden, 1);
        if (m_workbook.HasWorkbookView()) {
            m_workbook.ShowTabs(hidden, 0);
            if (!m_current->lastTab.empty()) m_workbook.SelectTab(m_current->lastTab);
        }
        m_workbook.BroadcastToParameters(kBroadcastTaskClear, 0);
        m_workbook.UpdateEditListLayout();
        return;
    }

    std::unique_ptr<LibraryObject> task(m_library.NewObject());
    if (!task) task = std::make_unique<LibraryObject>("TASK");
    m_library.LoadModel(task.get(), m_currentTask.c_str());

    bool hasNotes = false;
    std::string notes;
    if (task->GetString("notes", notes)) {
        m_workbook.LoadTaskNotesPage(m_resourceFolder + notes + ".rtf");
        hasNotes = true;
    }
    std::vector<std::string> views;
    std::string defaultView;
    task->GetViews(views, &defaultView);
    std::vector<std::string> tabs;
    if (hasNotes) tabs.push_back(kTaskNotesPageName);
    tabs.push_back(kTasksPageName);
    tabs.insert(tabs.end(), views.begin(), views.end());
    // ShowTabs with 1 selects the first tab. With {Task Notes, Tasks, A, B}, default view B and
    // last tab A, the moves give {B, Task Notes, Tasks, A} and then {A, B, Task Notes, Tasks}, so
    // the remembered tab beats the default.
    if (!defaultView.empty()) MoveToFront(tabs, defaultView);

    // With no task chosen m_current stays null, so the next SaveTaskTab records nothing.
    if (!m_currentTask.empty()) {
        m_current = StateOf(m_currentTask.c_str());
        if (!m_current->lastTab.empty()) MoveToFront(tabs, m_current->lastTab);
    }
    ApplyReceiverSheets(tabs, 0);
    if (m_workbook.HasWorkbookView()) m_workbook.ShowTabs(tabs, 1);

    double show = 0;
    // The show value, truncated to int, or 0 without one, is the argument of both broadcasts.
    const int mask = task->GetDouble("show", &show) ? static_cast<int>(show) : 0;
    m_workbook.BroadcastToParameters(kBroadcastTaskHighlight, mask);
    m_workbook.BroadcastToParameters(kBroadcastTaskShow, mask);
    m_workbook.UpdateEditListLayout();
}

void TaskMode::LoadTasksPage() {
    m_workbook.LoadTasksPage(m_resourceFolder +
                             (m_workbook.IsTransmitterOnly() ? "tasksTx.rtf" : "tasks.rtf"));
}

void TaskMode::OnTaskMode() {
    m_taskMode = m_taskMode ? 0 : 1;
    UpdateTaskView();
}

void TaskMode::OnLinkChosen(const std::string& target) {
    if (m_library.FindModel(target.c_str()) >= 0) {
        m_currentTask = target;
        UpdateTaskView();
        return;
    }
    if (target == kFrequencyWorksheetLink) m_workbook.RunFrequencyWizard();
    if (target.rfind(kHelpLinkPrefix, 0) == 0) m_workbook.ShowHelpKeyword(target.substr(5));
}
