#pragma once
// The window of one design: the edit list and the workbook side by side above
// the message window. Its design (the document, the workbook's sheets and
// pages, the edit list's rows) may be shown in further windows (Window > New
// Window); the last of them to close takes the design with it. The window
// the user works in runs the design's dialogs and serves as the document's
// shell (save, the programming tool, web pages).

#include "app/design_document.h"
#include "chipdata/design_seams.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

class CChildFrame;
class DesignPosts;
class CEdListView;
class CMainFrame;
enum class PanesOrder;
class CNQWorkbookView;
class EdListModel;
class IPrintable;
class QSplitter;
class TextLoggingView;
class WorkbookParts;

// What the windows of one design share. Its members go in the reverse order
// of their declaration: the rows, the sheets and pages they show, then the
// document.
struct DesignWindows {
    explicit DesignWindows(std::unique_ptr<QELStudioDoc> document);
    ~DesignWindows();
    DesignWindows(const DesignWindows&) = delete;
    DesignWindows& operator=(const DesignWindows&) = delete;

    std::unique_ptr<QELStudioDoc> doc;
    std::unique_ptr<WorkbookParts> parts;
    // What worker threads and design objects post to the workbook: kept
    // here, so that a post never waits on a window that closes meanwhile.
    std::unique_ptr<DesignPosts> posts;
    std::unique_ptr<EdListModel> rows;
    // In the order they opened; their titles are numbered so.
    std::vector<CChildFrame*> windows;
    // The design is being closed whole, its save question answered.
    bool closing = false;
};

// A window's title as the desktop shows it: Qt's "[*]" becomes "*" while the
// window is modified and goes otherwise.
QString ShownTitle(const QWidget& window);

class CChildFrame : public QWidget, public IStudioShell, public IDesignDialogs {
    Q_OBJECT
public:
    // A window on the design. The first one serves as its shell; its panes
    // are made at once and the workbook is built on the opened design when
    // they are first shown (ShowPanes). A further window shows the same
    // sheets, pages and rows, its tabs at first as the design's active window
    // shows them.
    CChildFrame(std::shared_ptr<DesignWindows> design, CMainFrame* frame);
    ~CChildFrame() override;

    QELStudioDoc* Document() const { return m_doc; }
    const std::shared_ptr<DesignWindows>& Design() const { return m_design; }
    CNQWorkbookView* WorkbookView() const { return m_view; }
    // What Undo and Redo serve while the keyboard is in a text of its own
    // (an open cell editor, an editable page): that text; else null, and
    // they serve the design.
    QObject* TextUndoOwner() const;
    CEdListView* EditList() const { return m_list; }
    TextLoggingView* MessageWindow() const { return m_log; }
    // The three panes' first update: the workbook is built and attached to
    // the computed design (a further window shows the design as it is). In
    // the list-first order a shown window's workbook waits for the list's
    // first paint (BuildHeldWorkbook).
    void ShowPanes(PanesOrder order);
    // Builds the workbook that waits for the list's first paint; nothing
    // when none waits.
    void BuildHeldWorkbook();
    // This window becomes the one the design's messages, posted calls,
    // dialogs and tab changes go to (it was activated, or the one that had
    // them closed).
    void TakeDesign();

    // F6 and Shift+F6: the keyboard focus to the next or previous pane (edit
    // list, workbook, message window) that is shown.
    void ActivateNextPane(bool previous);
    // What File > Print prints now: the active pane's view.
    IPrintable* PrintablePane() const;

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
    // Whether the window may close: another window keeps the design open;
    // the last one asks to save a changed design. False when it must stay.
    bool QueryClose();
    // Asks once for the whole design, however many windows show it.
    bool QueryCloseDesign();
    // File > Close: the design's every window, after its one question;
    // false when it stays.
    bool CloseDesign();
    // The design's name; the window's title numbers it ("name:2") while
    // the design has more than one window.
    QString Title() const;
    QString WindowTitle() const;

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
    void MakePanes();
    // Leaves the design's list of windows (closed, or going); the next window
    // takes the design over.
    void LeaveDesign();
    // The titles of the design's windows, after one came or went or the file
    // got a new name.
    void RetitleDesignWindows();
    // The list's pane as wide as its columns need (never less than half of
    // that), taken from the workbook while the user has not set the pane's
    // width by dragging its edge.
    void FitListPane();

    std::shared_ptr<DesignWindows> m_design;
    QELStudioDoc* m_doc;
    CMainFrame* m_frame;
    QSplitter* m_outer = nullptr;
    QSplitter* m_inner = nullptr;
    CNQWorkbookView* m_view = nullptr;
    CEdListView* m_list = nullptr;
    TextLoggingView* m_log = nullptr;
    bool m_panesShown = false;
    bool m_listWidthChosen = false;
};
