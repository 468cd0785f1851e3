/*
 * Adapts the design document to ITaskWorkbook. The workbook views come from the document's host
 * when it is a WorkbookParts; without one every tab call does nothing and tab names come back
 * empty. Reads of the selected and previous tab use the active window's view, while ShowTabs and
 * SelectTab reach every window, so all windows of the design show the same task's tabs. Pages,
 * broadcasts, settings and sheets come from the document itself.
 */
#include "app/task_workbook.h"

#include "app/design_document.h"
#include "chipdata/design_context.h"
#include "chipdata/design_settings.h"
#include "core/parameters/edit_list_model.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/workbook/scroll_tab.h"
#include "views/workbook/workbook_parts.h"
#include "views/workbook/workbook_view.h"

#include <QStringList>

CNQWorkbookView* DocumentTaskWorkbook::View() const {
    auto* parts = dynamic_cast<WorkbookParts*>(m_document.GetHost());
    return parts ? parts->View() : nullptr;
}

bool DocumentTaskWorkbook::HasWorkbookView() const {
    return View() != nullptr;
}

std::string DocumentTaskWorkbook::SelectedTabName() const {
    CNQWorkbookView* view = View();
    return view ? view->Strip()->GetSelectedTabName().toStdString() : std::string();
}

std::string DocumentTaskWorkbook::PreviousTabName() const {
    CNQWorkbookView* view = View();
    return view ? view->Strip()->LastTabName().toStdString() : std::string();
}

std::vector<CNQWorkbookView*> DocumentTaskWorkbook::Views() const {
    auto* parts = dynamic_cast<WorkbookParts*>(m_document.GetHost());
    return parts ? parts->Views() : std::vector<CNQWorkbookView*>();
}

// Task mode is the design's: every window of it shows the task's tabs.
void DocumentTaskWorkbook::ShowTabs(const std::vector<std::string>& tabs, int show) {
    // Converts the names once and hands the same list to each window's strip; show is used as a
    // flag, so any nonzero value means only these tabs.
    QStringList names;
    for (const std::string& t : tabs)
        names << QString::fromStdString(t);
    for (CNQWorkbookView* view : Views())
        view->Strip()->ShowTabs(names, show != 0);
}

void DocumentTaskWorkbook::SelectTab(const std::string& name) {
    for (CNQWorkbookView* view : Views())
        view->Strip()->SelectTab(QString::fromStdString(name));
}

void DocumentTaskWorkbook::LoadTaskNotesPage(const std::string& path) {
    // A document without a Task Notes page ignores the load.
    if (NQRichEditDoc* page = m_document.TaskNotesPage()) page->LoadFromFile(path);
}

void DocumentTaskWorkbook::LoadTasksPage(const std::string& path) {
    if (NQRichEditDoc* page = m_document.TasksPage()) page->LoadFromFile(path);
}

void DocumentTaskWorkbook::BroadcastToParameters(int code, int argument) {
    // Every parameter's row may fold, unfold or light up: the list is laid
    // out once after them all.
    EdListModel::LayoutHold hold(m_document.GetEditList());
    m_document.Broadcast(code, argument);
}

void DocumentTaskWorkbook::UpdateEditListLayout() {
    if (EdListModel* list = m_document.GetEditList()) list->UpdateLayout();
}

bool DocumentTaskWorkbook::IsTransmitterOnly() const {
    // A new design's own settings are still pending while its workbook is
    // built; its sheets follow them, not the blank record they replace.
    const QELDesignContext& context = m_document.Context();
    const DesignSettings* settings = &context.GetSettings();
    // The pending settings are used only for a design flagged new that has them; otherwise the
    // current settings decide.
    if ((settings->flags & DS_NEW_DESIGN) && context.GetPendingSettings())
        settings = context.GetPendingSettings();
    return settings->IsTransmitterOnly();
}

std::vector<std::string> DocumentTaskWorkbook::ReceiverOnlySheetNames() const {
    std::vector<std::string> names;
    // Names follow SheetList's order, one for each sheet whose receiverOnly flag is set.
    for (const WorkSheetInfo& info : m_document.SheetList())
        if (info.receiverOnly) names.push_back(info.name);
    return names;
}

void DocumentTaskWorkbook::RunFrequencyWizard() {
    m_document.OnFrequencyWorksheet();
}

void DocumentTaskWorkbook::ShowHelpKeyword(const std::string& keyword) {
    // Without a handler set through SetHelpKeywordHandler, a help link does nothing.
    if (m_showHelp) m_showHelp(keyword);
}
