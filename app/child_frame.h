#pragma once
// The window of one design: the edit list and the workbook side by side above
// the message window. It owns the design document and the workbook's view
// parts, runs the design's dialogs and serves as the document's shell (save,
// the programming tool, web pages).

#include "app/design_document.h"
#include "chipdata/design_seams.h"

#include <QPointer>
#include <QWidget>

#include <memory>

class CEdListView;
class CMainFrame;
class CNQWorkbookView;
class QSplitter;
class TextLoggingView;
class WorkbookParts;

class CChildFrame : public QWidget, public IStudioShell, public IDesignDialogs {
    Q_OBJECT
public:
    // Takes the document; the panes are made at once and the workbook is
    // built when they are first shown (ShowPanes).
    CChildFrame(std::unique_ptr<QELStudioDoc> document, CMainFrame* frame);
    ~CChildFrame() override;

    QELStudioDoc* Document() const { return m_doc.get(); }
    CNQWorkbookView* WorkbookView() const { return m_view; }
    CEdListView* EditList() const { return m_list; }
    TextLoggingView* MessageWindow() const { return m_log; }
    // The three panes' first update: the workbook is built and recalculated.
    void ShowPanes();

    // A command of the design: the workbook view, then the document, then
    // the view it is shown in. Print and edit commands go to the active pane:
    // the edit list when it has the focus, else the workbook's shown
    // sheet or page; the ones that view cannot serve are greyed. 1 when handled.
    int OnCommand(unsigned id);
    int OnUpdateCommand(unsigned id, struct CommandState& state) const;
    // Whether the edit list is the active pane: it has, or last had, the
    // keyboard focus of the window.
    bool EditListActive() const;

    // Saves to the document's path, or asks for one; false when it failed
    // or was cancelled (the old file and the modified flag are kept).
    bool Save(bool askForName);
    bool SaveTo(const QString& path);
    // Asks to save a changed design; false when the window must stay.
    bool QueryClose();
    QString Title() const;

    // IStudioShell
    std::string ProgrammerFolder() const override;
    void SetProgrammerFolder(const std::string& folder) override;
    bool SaveDocument() override { return Save(false); }
    bool WriteTextFile(const std::string& path, const std::string& text, std::string* error) override;
    bool LaunchProgrammer(const std::string& executable, const std::string& argument) override;
    bool ConfigureProgramming(std::string& folder, std::string& programmer, const std::string& chip) override;
    void OpenWebPage(const std::string& address) override;

    // IDesignDialogs
    bool RunOptionsDialog(int& optionsWord) override;
    bool RunFrequencyWizard(ChipConfig& config) override;

signals:
    void TitleChanged();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    std::unique_ptr<QELStudioDoc> m_doc;
    std::unique_ptr<WorkbookParts> m_parts;
    CMainFrame* m_frame;
    QSplitter* m_outer = nullptr;
    QSplitter* m_inner = nullptr;
    CNQWorkbookView* m_view = nullptr;
    CEdListView* m_list = nullptr;
    TextLoggingView* m_log = nullptr;
    bool m_panesShown = false;
};
