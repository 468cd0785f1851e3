#pragma once
// The main window: menus, toolbar and status bar over an MDI area with one
// child frame per design. The menus, the toolbar, the keys and the prompts
// are made from the command rows (res/command_rows.h). Commands go first
// to the active design's workbook view (and from there to its document),
// then to the frame's own handlers (main_frame_commands.cpp), as menus and
// buttons are updated from the same route.

#include "app/help_window.h"
#include "app/splash_window.h"
#include "app/wizard/design_wizard.h"
#include "core/ui/printing.h"
#include "core/ui/qt_message_box.h"

#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CChildFrame;

// How a new design window comes up: its panes together, or its parameter
// list first, with the workbook (sheets and pages) built right after the
// list's first paint (the design a start opens from the command line).
enum class PanesOrder { Together, ListFirst };
class ContextHelp;
class LockIndicatorWatch;
class DesignSettings;
class QAction;
class QKeyEvent;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QStyle;
class QTimer;
class QToolBar;
class QELStudioDoc;
struct CommandRow;
struct CommandState;
enum class MenuPlace;
class CMainFrame;

// A command the main window answers itself, bound to its row's id (or ids):
// what it does, and the rule that greys or checks it.
struct FrameCommandBinding {
    unsigned id = 0;
    unsigned count = 1;
    void (*run)(CMainFrame& frame, unsigned id) = nullptr;
    void (*update)(const CMainFrame& frame, unsigned id, CommandState& state) = nullptr;
};
// The binding of a command id; null for a command the frame leaves to others.
const FrameCommandBinding* FindFrameBinding(unsigned id);

// F1 in the main window: the framework's main-frame context, 0x20000 plus the
// main frame's resource id 128.
inline constexpr int kMainWindowHelpContext = 0x20000 + 128;

class CMainFrame : public QMainWindow {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    IMessageBox* MessageBox() { return m_boxOverride ? m_boxOverride : m_box.get(); }
    void SetMessageBox(IMessageBox* box) { m_boxOverride = box; }
    IHelpViewer* HelpViewer() { return &m_helpViewer; }
    IDesignWizardRunner* WizardRunner() { return m_runner.get(); }
    void SetWizardRunner(std::unique_ptr<IDesignWizardRunner> runner) { m_runner = std::move(runner); }
    // The help window, made the first time help is asked for: its browser,
    // tool bar and icons would cost a start as much as the rest of the frame.
    HelpWindow* Help();
    // F1 and the context-help mode of Shift+F1.
    ContextHelp* HelpRequests() const { return m_contextHelp.get(); }
    QMdiArea* Mdi() const { return m_mdi; }
    QToolBar* ToolBar() const { return m_toolBar; }
    QAction* Action(unsigned id) const { return m_actions.value(id); }

    CChildFrame* ActiveChild() const;
    QList<CChildFrame*> Children() const;

    // Commands: the active design first, then the frame and the application.
    bool RouteCommand(unsigned id);
    // The enabled and checked state of a command from the same route; false
    // when nothing on the route handles it (the command is then greyed).
    bool CommandStateOf(unsigned id, CommandState& state) const;
    // Sets every command's state. It runs when what the states depend on may
    // have changed (a pass ended, the focus or a selection moved, a design
    // or text undo stack or the clipboard changed, a command ran, another
    // design window became active, a click), when a menu opens and when the
    // pointer comes to the toolbar; never from a timer, nor for keys that
    // only type. A key that is a command's shortcut sets that command's
    // state just before the shortcut is matched.
    void UpdateCommands();
    // Runs UpdateCommands once after the events being handled now.
    void ScheduleCommandUpdate();
    // How often every command's state was set (tests, benchmarks).
    int CommandUpdates() const { return m_commandUpdates; }
    // Whether a design is in a recalculation pass.
    bool AnyCalculating() const;
    // The design window of a command of the Window menu's list; null for others.
    QMdiSubWindow* WindowOfCommand(unsigned id) const;
    // Shows the keyboard's lock keys in the status bar. It runs when a lock
    // may have changed: the desktop's news of a changed lock indicator, which
    // tells the locks; where that is not watched, a lock key or the window
    // becoming active, which read them. Never after other keys.
    void UpdateLockIndicators();
    // The desktop's news of the lock indicators; the updates shown so far.
    LockIndicatorWatch& LockWatch() { return *m_lockWatch; }
    int LockIndicatorUpdates() const { return m_lockIndicatorUpdates; }

    // File > New: the wizard, and on Finish a new design window.
    CChildFrame* OnFileNew();
    CChildFrame* NewDesign(std::unique_ptr<DesignSettings> settings);
    void OnFileOpen();
    // Opens a .qel file in a new window; null (after a message naming the
    // file) when it cannot be read. A design open already (the same file by
    // any path, links resolved) is not read again: its window is activated.
    CChildFrame* OpenDocumentFile(const QString& path, PanesOrder order = PanesOrder::Together);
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
    // File > Export Report's file: a PDF, starting at the suggested name.
    QString AskReportFileName(const QString& suggestion);
    // Replaces the file dialogs (tests): answer the path, empty on cancel.
    void SetFileChooser(std::function<QString(bool save, const QString& suggestion)> chooser) {
        m_chooseFile = std::move(chooser);
    }
    void OnStartupDialogs();
    // The start-up dialogs once the desktop has shown this window: they are
    // centred over it, and until it is mapped it has neither its place nor
    // its maximised size.
    void StartupDialogsOnceShown();
    void ShowSplash();
    CSplashWnd* Splash() const { return m_splash; }
    PrinterSetup& Printers() { return m_printers; }
    // Whether the start-up dialogs follow the splash (no file on the command line).
    void SetStartupDialogsAfterSplash(bool on) { m_dialogsAfterSplash = on; }
    // A design window whose workbook waits for its list's first paint, and
    // that workbook built. Until then, a key, a click or a command builds
    // every waiting workbook first, so nothing acts on a design without one.
    void WorkbookHeld(CChildFrame* child);
    void WorkbookBuilt(CChildFrame* child);
    // How long the splash stays (4 s; tests shorten it).
    void SetSplashDuration(int ms) { m_splashMs = ms; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A new palette (a dark desktop) draws the toolbar's pictures again.
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The command's action, with its text, keys, prompt and tip from its row.
    QAction* MakeAction(const CommandRow& row);
    void BuildMenus();
    void BuildToolbar();
    // The toolbar's pictures in this window's palette.
    void DrawToolIcons();
    void BuildStatusBar();
    // A menu as it reads with or without a design, with the recent files or
    // the open windows listed in it; made again only when any has changed.
    void FillMenu(MenuPlace place);
    // The dynamic items of a row that stands for several ids.
    void AddListedItems(QMenu* menu, const CommandRow& row);
    CChildFrame* AddChild(std::unique_ptr<QELStudioDoc> doc, PanesOrder order = PanesOrder::Together);
    CChildFrame* ShowChild(CChildFrame* child, PanesOrder order = PanesOrder::Together);
    // The frame's own commands, by their rows' handlers and update rules.
    bool FrameCommand(unsigned id);
    bool FrameUpdateCommand(unsigned id, CommandState& state) const;
    // Runs UpdateLockIndicators once after the events being handled now.
    void ScheduleLockUpdate();
    // The active design's modified mark in the window's title, where the
    // title has its place: a maximised design's title ("d.qel[*]").
    void ShowActiveMark();

    // Hands each request for a topic to the help window, made at the first.
    class HelpOnDemand final : public IHelpViewer {
    public:
        explicit HelpOnDemand(CMainFrame& frame) : m_frame(frame) {}
        void OpenHelpTopic(int helpContext) override;

    private:
        CMainFrame& m_frame;
    };

    QMdiArea* m_mdi;
    // The design windows' style, owned by the area that holds them.
    QStyle* m_designWindowStyle = nullptr;
    HelpOnDemand m_helpViewer{*this};
    HelpWindow* m_help = nullptr;
    std::unique_ptr<ContextHelp> m_contextHelp;
    std::unique_ptr<QtMessageBox> m_box;
    IMessageBox* m_boxOverride = nullptr;
    std::unique_ptr<IDesignWizardRunner> m_runner;
    QHash<unsigned, QAction*> m_actions;
    // Each command's action with its row's texts, converted once; the text
    // and prompt a state set of its own (Undo's step name), empty for none.
    struct CommandAction {
        unsigned id = 0;
        QAction* action = nullptr;
        QString rowText;
        QString rowPrompt;
        std::string stateText;
        std::string statePrompt;
    };
    std::vector<CommandAction> m_commandActions;
    // The commands of each single-key shortcut, by the key and its modifiers.
    QHash<int, std::vector<std::size_t>> m_shortcutCommands;
    void UpdateCommand(CommandAction& command);
    // A key about to be matched against the shortcuts: the commands it
    // would run get their states first.
    void UpdateShortcutCommands(const QKeyEvent& key);
    // Follows the text the keyboard is in (an open cell editor, an editable
    // page): its text, selection and undo change the commands' states.
    void WatchFocusText(QWidget* now);
    std::vector<QMetaObject::Connection> m_textWatch;
    std::vector<QMetaObject::Connection> m_applicationWatch;
    int m_commandUpdates = 0;
    QToolBar* m_toolBar = nullptr;
    // The menus of the menu bar, and what each was last filled for: a
    // design or none, and the entries of its list.
    std::map<MenuPlace, QMenu*> m_menus;
    std::map<MenuPlace, QStringList> m_menuFilledFor;
    // Caps lock, num lock and scroll lock.
    QLabel* m_lockIndicators[3] = {};
    std::unique_ptr<LockIndicatorWatch> m_lockWatch;
    QTimer* m_lockUpdate = nullptr;
    int m_lockIndicatorUpdates = 0;
    QTimer* m_commandUpdate = nullptr;
    // Numbers the titles of new designs ("Design1", "Design2", ...).
    int m_untitledCount = 0;
    CSplashWnd* m_splash = nullptr;
    bool m_dialogsAfterSplash = true;
    std::vector<QPointer<CChildFrame>> m_heldWorkbooks;
    void BuildHeldWorkbooks();
    int m_splashMs = 4000;
    std::function<QString(bool, const QString&)> m_chooseFile;
    // The printer every view prints on, for the whole run (Print Setup).
    PrinterSetup m_printers;
    ScopedPrinterSetup m_printerScope{&m_printers};
};
