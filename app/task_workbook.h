/*
 * Declares the ITaskWorkbook that task mode drives over a QELStudioDoc, passing help keywords on
 * to a handler that the owner supplies.
 */
#pragma once
// The design document and its workbook view as task mode sees them.

#include "app/task_mode.h"

#include <functional>
#include <string>
#include <vector>

class CNQWorkbookView;
class QELStudioDoc;

class DocumentTaskWorkbook : public ITaskWorkbook {
public:
    // Holds only a reference to the document, which has to outlive this object.
    explicit DocumentTaskWorkbook(QELStudioDoc& document) : m_document(document) {}
    // Replaces any earlier handler; an empty handler makes help links do nothing.
    void SetHelpKeywordHandler(std::function<void(const std::string&)> handler) {
        m_showHelp = std::move(handler);
    }

    bool HasWorkbookView() const override;
    std::string SelectedTabName() const override;
    std::string PreviousTabName() const override;
    void ShowTabs(const std::vector<std::string>& tabs, int show) override;
    void SelectTab(const std::string& name) override;
    void LoadTaskNotesPage(const std::string& path) override;
    void LoadTasksPage(const std::string& path) override;
    void BroadcastToParameters(int code, int argument) override;
    void UpdateEditListLayout() override;
    bool IsTransmitterOnly() const override;
    std::vector<std::string> ReceiverOnlySheetNames() const override;
    void RunFrequencyWizard() override;
    void ShowHelpKeyword(const std::string& keyword) override;

private:
    // The active window's view, and every window's.
    CNQWorkbookView* View() const;
    std::vector<CNQWorkbookView*> Views() const;

    QELStudioDoc& m_document;
    std::function<void(const std::string&)> m_showHelp;
};
