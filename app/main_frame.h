#pragma once
// The main window: menus, toolbar and status bar over an MDI area with one
// child frame per design. Commands go first to the active design's
// workbook view (and from there to its document), then to the frame and the
// application, as menus and buttons are updated from the same route.

#include "app/wizard/design_wizard.h"
#include "core/ui/printing.h"
#include "core/ui/qt_message_box.h"

#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QPixmap>
#include <QTextBrowser>

#include <functional>
#include <memory>

class CChildFrame;
class ContextHelp;
class LockIndicatorWatch;
class DesignSettings;
class QAction;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QELStudioDoc;
struct CommandState;

// F1 in the main window: the framework's main-frame context, 0x20000 plus the
// main frame's resource id 128.
inline constexpr int kMainWindowHelpContext = 0x20000 + 128;

// The help window: one HTML topic per help context under res/help/, read in
// a browser with Back, Forward and Contents (the index of all topics). It
// first opens beside the window it belongs to.
class HelpWindow : public QWidget, public IHelpViewer {
    Q_OBJECT
public:
    explicit HelpWindow(const QString& folder, QWidget* parent = nullptr);
    // Context 0 (a row or control without a topic of its own) opens the
    // default topic, the help's contents.
    void OpenHelpTopic(int helpContext) override;
    // The default topic, then the keyword's topic from the index; the index
    // when the keyword is unknown.
    void ShowKeyword(const QString& keyword);
    void ShowDefaultTopic();
    void ShowIndex();

    // The context of the topic opened last (0 for the contents).
    int LastContext() const { return m_lastContext; }
    QTextBrowser* Browser() const { return m_browser; }
    QAction* BackAction() const { return m_back; }
    QAction* ForwardAction() const { return m_forward; }
    QAction* ContentsAction() const { return m_contents; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowFile(const QString& file);
    void Present();
    void PlaceBesideOwner();
    void PlaceOnceFramed();
    // Opened while a modal dialog waits, the help belongs to that dialog so
    // that it stays above it and takes input; it goes back to its owner when
    // the dialog closes.
    // closing: a dialog on its way out, which cannot take the help.
    void FollowModalDialog(QWidget* closing = nullptr);

    QString m_folder;
    QTextBrowser* m_browser;
    QAction* m_back;
    QAction* m_forward;
    QAction* m_contents;
    bool m_placed = false;
    int m_lastContext = 0;
};

// The splash picture, revealed row band by row band from a timer so that the
// program stays responsive while it shows; gone after 4 s.
class CSplashWnd : public QLabel {
    Q_OBJECT
public:
    explicit CSplashWnd(QWidget* owner);
    static QPixmap Picture();
    int RevealedRows() const { return m_rows; }

signals:
    void Finished();

private:
    QPixmap m_picture;
    int m_rows = 0;
    QTimer* m_reveal;
};

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    IMessageBox* MessageBox() { return m_boxOverride ? m_boxOverride : m_box.get(); }
    void SetMessageBox(IMessageBox* box) { m_boxOverride = box; }
    IHelpViewer* HelpViewer() { return m_help; }
    IDesignWizardRunner* WizardRunner() { return m_runner.get(); }
    void SetWizardRunner(std::unique_ptr<IDesignWizardRunner> runner) { m_runner = std::move(runner); }
    HelpWindow* Help() const { return m_help; }
    // F1 and the context-help mode of Shift+F1.
    ContextHelp* HelpRequests() const { return m_contextHelp.get(); }
    QMdiArea* Mdi() const { return m_mdi; }
    QAction* Action(unsigned id) const { return m_actions.value(id); }

    CChildFrame* ActiveChild() const;
    QList<CChildFrame*> Children() const;

    // Commands: the active design first, then the frame and the application.
    bool RouteCommand(unsigned id);
    // The enabled and checked state of a command from the same route; false
    // when nothing on the route handles it (the command is then greyed).
    bool CommandStateOf(unsigned id, CommandState& state) const;
    // Sets every command's state. It runs when what the states depend on may
    // have changed (a key, a click, a focus change, a posted calculation or
    // result, another active window, a menu opening), never from a timer.
    void UpdateCommands();
    // Reads the keyboard's lock keys into the status bar. It runs when a lock
    // may have changed: a lock key, the desktop's news of a changed lock
    // indicator, the window becoming active; never after other keys.
    void UpdateLockIndicators();

    // File > New: the wizard, and on Finish a new design window.
    CChildFrame* OnFileNew();
    CChildFrame* NewDesign(std::unique_ptr<DesignSettings> settings);
    void OnFileOpen();
    // Opens a .qel file in a new window; null (after a message naming the
    // file) when it cannot be read. A design open already (the same file by
    // any path, links resolved) is not read again: its window is activated.
    CChildFrame* OpenDocumentFile(const QString& path);
    // A window of the open design kept in the file, links and relative
    // parts resolved; null when no open design is kept there.
    CChildFrame* WindowOfFile(const QString& path) const;
    // An entry of the File menu's recent files; one that cannot be opened
    // leaves the list after its message.
    CChildFrame* OpenRecentFile(int index);
    // Window > New Window: a further window on the active design.
    CChildFrame* OnWindowNew();
    // Window > Arrange Icons: the minimised design windows in rows along the
    // bottom of the area, the others left where they are.
    void ArrangeIcons();
    QString AskSaveFileName(const QString& suggestion);
    // Replaces the file dialogs (tests): answer the path, empty on cancel.
    void SetFileChooser(std::function<QString(bool save, const QString& suggestion)> chooser) {
        m_chooseFile = std::move(chooser);
    }
    void OnStartupDialogs();
    void ShowSplash();
    CSplashWnd* Splash() const { return m_splash; }
    PrinterSetup& Printers() { return m_printers; }
    // Whether the start-up dialogs follow the splash (no file on the command line).
    void SetStartupDialogsAfterSplash(bool on) { m_dialogsAfterSplash = on; }
    // How long the splash stays (4 s; tests shorten it).
    void SetSplashDuration(int ms) { m_splashMs = ms; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QAction* AddAction(QMenu* menu, unsigned id, const QString& text, const QString& tip = {});
    void BuildMenus();
    void BuildToolbar();
    void BuildStatusBar();
    // The File menu as it reads with and without a design, its recent files
    // numbered in it; made again only when either has changed.
    void FillFileMenu();
    CChildFrame* AddChild(std::unique_ptr<QELStudioDoc> doc);
    CChildFrame* ShowChild(CChildFrame* child);
    bool FrameCommand(unsigned id);
    bool FrameUpdateCommand(unsigned id, CommandState& state) const;
    bool AnyCalculating() const;
    // Runs UpdateCommands once after the events being handled now.
    void ScheduleCommandUpdate();
    // Runs UpdateLockIndicators once after the events being handled now.
    void ScheduleLockUpdate();
    void UpdateWindowList();
    // The design window of a command of the Window menu's list; null for others.
    QMdiSubWindow* WindowOfCommand(unsigned id) const;

    QMdiArea* m_mdi;
    HelpWindow* m_help;
    std::unique_ptr<ContextHelp> m_contextHelp;
    std::unique_ptr<QtMessageBox> m_box;
    IMessageBox* m_boxOverride = nullptr;
    std::unique_ptr<IDesignWizardRunner> m_runner;
    QHash<unsigned, QAction*> m_actions;
    QMenu* m_fileMenu = nullptr;
    // What the File menu was last filled for: a design or none, and the recent files.
    QStringList m_fileMenuFilledFor;
    QMenu* m_windowMenu = nullptr;
    // Caps lock, num lock and scroll lock.
    QLabel* m_lockIndicators[3] = {};
    std::unique_ptr<LockIndicatorWatch> m_lockWatch;
    QTimer* m_lockUpdate = nullptr;
    QList<QAction*> m_windowList;
    QTimer* m_commandUpdate = nullptr;
    // Numbers the titles of new designs ("Design1", "Design2", ...).
    int m_untitledCount = 0;
    QMenu* m_designMenus[6] = {};
    CSplashWnd* m_splash = nullptr;
    bool m_dialogsAfterSplash = true;
    int m_splashMs = 4000;
    std::function<QString(bool, const QString&)> m_chooseFile;
    // The printer every view prints on, for the whole run (Print Setup).
    PrinterSetup m_printers;
    ScopedPrinterSetup m_printerScope{&m_printers};
};
