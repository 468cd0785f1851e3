#include "app/main_frame.h"

#include "app/child_frame.h"
#include "app/context_help.h"
#include "app/design_document.h"
#include "app/design_open.h"
#include "app/dialogs.h"
#include "app/lock_keys.h"
#include "app/studio_app.h"
#include "app/tips_dialog.h"
#include "app/tool_icons.h"
#include "chipdata/chip_shortform.h"
#include "chipdata/design_settings.h"
#include "design/design_file.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "res/command_rows.h"
#include "views/richtext/rich_edit_doc.h"
#include "views/workbook/scroll_view.h"
#include "views/workbook/workbook_view.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProxyStyle>
#include <QShortcut>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

constexpr const char* kFileFilter = "QEL Studio Files (*.qel)";

// Whether deferred calls (a pass, an undo step settling) wait to run; their
// flush ends with a command update of its own.
bool CallsWaiting() {
    const DeferredCalls* calls = GetDeferredCalls();
    return calls && calls->WaitingCount() > 0;
}

// A design window shown maximised draws no frame, yet Qt repaints a frame's
// width along its edges whenever the focus moves inside it (an in-place
// editor closing, a click into another pane), and with them the edges of the
// list, the workbook and the log beneath. Such a window's style gives it no
// frame width; a window tiled or cascaded keeps its frame.
class DesignWindowStyle final : public QProxyStyle {
public:
    explicit DesignWindowStyle(QObject* owner) : QProxyStyle(QApplication::style()->name()) {
        setParent(owner);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_MdiSubWindowFrameWidth)
            if (const auto* sub = qobject_cast<const QMdiSubWindow*>(widget);
                sub && sub->isMaximized() && sub->contentsMargins().isNull())
                return 0;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// A toolbar laid out only when something in it moves. Qt lays a toolbar
// out at every change of one of its actions (Undo's text after each edit, a
// command greyed or checked), and after it the whole main window, menu bar
// and all, whether anything moved or not: the toolbar hears of the change and
// so does its button, which takes the action's whole state again and asks
// for a layout. Here each button keeps its size hint as a fixed size, which
// asks for none, and the toolbar hears of an action's change only where the
// action was shown or hidden. A button's fixed size follows its size hint
// where a change moves that (an action's text beside its icon, the toolbar's
// icon size or button style, the desktop's style or font), and that lays the
// toolbar out as it must.
class ToolbarLayoutOnMoves final : public QObject {
public:
    explicit ToolbarLayoutOnMoves(QToolBar* bar) : QObject(bar), m_bar(bar) {
        for (QAction* action : bar->actions()) {
            m_shown.insert(action, action->isVisible());
            if (qobject_cast<QToolButton*>(bar->widgetForAction(action)))
                connect(action, &QAction::changed, this, [this, action] { Fit(action); });
        }
        connect(bar, &QToolBar::iconSizeChanged, this, &ToolbarLayoutOnMoves::FitAll);
        connect(bar, &QToolBar::toolButtonStyleChanged, this, &ToolbarLayoutOnMoves::FitAll);
        bar->installEventFilter(this);
        FitAll();
    }
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::ActionChanged: {
            QAction* action = static_cast<QActionEvent*>(event)->action();
            const auto known = m_shown.find(action);
            if (known == m_shown.end()) return false;
            if (*known == action->isVisible()) return true;
            *known = action->isVisible();
            return false;
        }
        case QEvent::StyleChange:
        case QEvent::FontChange:
            // The buttons hear of it too: they are fitted once all have.
            QTimer::singleShot(0, this, &ToolbarLayoutOnMoves::FitAll);
            return false;
        default:
            return false;
        }
    }

private:
    void Fit(QAction* action) {
        auto* button = qobject_cast<QToolButton*>(m_bar->widgetForAction(action));
        if (!button) return;
        const QSize hint = button->sizeHint();
        if (button->minimumSize() != hint || button->maximumSize() != hint) button->setFixedSize(hint);
    }
    void FitAll() {
        for (QAction* action : m_bar->actions())
            Fit(action);
    }

    QToolBar* m_bar;
    QHash<QAction*, bool> m_shown;
};

} // namespace

// ---- Main frame ----

CMainFrame::CMainFrame() {
    // The window's own title stays empty: the desktop shows the program's
    // name, and a maximised design's title before it ("Design1 — CVN QEL
    // Design Studio") instead of the name twice.
    setWindowIcon(ProgramIcon());
    m_mdi = new QMdiArea(this);
    m_mdi->setViewMode(QMdiArea::SubWindowView);
    setCentralWidget(m_mdi);
    m_contextHelp = std::make_unique<ContextHelp>(this, &m_helpViewer, kMainWindowHelpContext);
    m_box = std::make_unique<QtMessageBox>(this, &m_helpViewer);
    m_runner =
        std::make_unique<QtDesignWizardRunner>(WizardServices{nullptr, &m_helpViewer, "Corvane"}, this);
    BuildMenus();
    BuildToolbar();
    BuildStatusBar();
    // Ctrl+F6 and Ctrl+Tab go from design window to design window, with
    // Shift back again, as the desktop's multiple-document windows do; F6
    // stays within the design's panes.
    const std::pair<QKeySequence, bool> switches[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_F6), false},
        {QKeySequence(Qt::CTRL | Qt::Key_Tab), false},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F6), true},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), true},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), true},
    };
    for (const auto& [keys, previous] : switches) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [this, previous = previous] {
            if (previous)
                m_mdi->activatePreviousSubWindow();
            else
                m_mdi->activateNextSubWindow();
        });
    }
    setAcceptDrops(true);
    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] {
        ShowActiveMark();
        if (CChildFrame* child = ActiveChild()) child->TakeDesign();
        UpdateCommands();
    });
    // A design maximised or restored gives the window its title or takes it
    // (undone before the design windows go, whose ends restore the title).
    m_applicationWatch.push_back(
        connect(this, &QWidget::windowTitleChanged, this, [this] { ShowActiveMark(); }));
    m_commandUpdate = new QTimer(this);
    m_commandUpdate->setSingleShot(true);
    m_commandUpdate->setInterval(0);
    // While a pass waits to run, the states would be those of the moment
    // before it (Undo greyed for an instant); the pass's end asks again.
    connect(m_commandUpdate, &QTimer::timeout, this, [this] {
        if (!CallsWaiting()) UpdateCommands();
    });
    // The focus moving changes which pane the commands act on; the text it
    // moves into changes Cut, Copy, Paste, Undo and Redo as it is edited.
    m_applicationWatch.push_back(
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
            WatchFocusText(now);
            ScheduleCommandUpdate();
        }));
    m_applicationWatch.push_back(connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
                                         &CMainFrame::ScheduleCommandUpdate));
    m_toolBar->installEventFilter(this);
    qApp->installEventFilter(this);
    UpdateCommands();
}

CMainFrame::~CMainFrame() {
    qApp->removeEventFilter(this);
    // The focus leaves the window's widgets as they go: no state is set then.
    for (const QMetaObject::Connection& c : m_applicationWatch)
        disconnect(c);
    for (const QMetaObject::Connection& c : m_textWatch)
        disconnect(c);
    m_textWatch.clear();
    // The design windows go before the help window and message box they use.
    for (QMdiSubWindow* w : m_mdi->subWindowList())
        delete w;
}

QAction* CMainFrame::MakeAction(const CommandRow& row) {
    const QString text = QString::fromUtf8(row.text);
    const QString prompt = QString::fromUtf8(row.prompt);
    auto* action = new QAction(text, this);
    action->setData(row.id);
    QList<QKeySequence> keys;
    for (const QString& key : QString::fromLatin1(row.keys).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        keys << QKeySequence(key.trimmed());
    action->setShortcuts(keys);
    action->setStatusTip(prompt);
    m_commandActions.push_back({row.id, action, text, prompt, {}, {}});
    for (const QKeySequence& key : keys)
        if (key.count() == 1) m_shortcutCommands[key[0].toCombined()].push_back(m_commandActions.size() - 1);
    if (*row.tip) action->setToolTip(QString::fromUtf8(row.tip));
    if (row.icon != ToolIcon::None) action->setIcon(ToolIconPicture(row.icon, palette()));
    action->setCheckable((row.flags & kCheckable) != 0);
    const unsigned id = row.id;
    connect(action, &QAction::triggered, this, [this, id] { RouteCommand(id); });
    m_actions.insert(id, action);
    // A command without a menu item is reached by its keys in the main window.
    if (row.menu == MenuPlace::None && !keys.isEmpty()) addAction(action);
    return action;
}

void CMainFrame::DrawToolIcons() {
    for (const CommandRow& row : CommandTable())
        if (row.icon != ToolIcon::None)
            if (QAction* action = m_actions.value(row.id))
                action->setIcon(ToolIconPicture(row.icon, palette()));
}

void CMainFrame::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) DrawToolIcons();
}

void CMainFrame::BuildMenus() {
    for (const CommandRow& row : CommandTable())
        if (row.count == 1 && row.menu != MenuPlace::Context && row.menu != MenuPlace::Unreached)
            MakeAction(row);
    for (const MenuTitle& title : MainMenus()) {
        QMenu* menu = menuBar()->addMenu(QString::fromUtf8(title.text));
        m_menus[title.place] = menu;
        const MenuPlace place = title.place;
        // A menu shows its items and their states as of the moment it opens.
        connect(menu, &QMenu::aboutToShow, this, [this, place] {
            // Another running copy may have added to the recent files.
            if (place == MenuPlace::File)
                if (QELStudioApp* app = QELStudioApp::Instance()) app->ReadRecentFiles();
            FillMenu(place);
            UpdateCommands();
        });
        FillMenu(place);
    }
}

void CMainFrame::FillMenu(MenuPlace place) {
    QMenu* menu = m_menus[place];
    const bool design = ActiveChild() != nullptr;
    // What the menu shows besides its fixed rows: the recent files, the open windows.
    QStringList filledFor{design ? QStringLiteral("design") : QStringLiteral("none")};
    if (place == MenuPlace::File)
        if (const QELStudioApp* app = QELStudioApp::Instance()) filledFor << app->RecentFiles();
    if (place == MenuPlace::Window)
        for (const QMdiSubWindow* w : m_mdi->subWindowList())
            filledFor << ShownTitle(*w) + (w == m_mdi->currentSubWindow() ? QStringLiteral("*") : QString());
    if (m_menuFilledFor[place] == filledFor && !menu->isEmpty()) return;
    m_menuFilledFor[place] = filledFor;

    // Separators and listed items belong to the menu and go with clear();
    // the commands belong to the frame.
    menu->clear();
    bool separator = false;
    auto addRow = [&](const CommandRow& row) {
        const bool before = (row.flags & kSeparatorBefore) || separator;
        separator = false;
        if (before && !menu->isEmpty()) menu->addSeparator();
        if (row.count > 1)
            AddListedItems(menu, row);
        else
            menu->addAction(m_actions.value(row.id));
    };
    const CommandRow* last = nullptr;
    const CommandRow* aboveLast = nullptr;
    for (const CommandRow& row : CommandTable())
        if (row.menu == place) last = &row;
    for (const CommandRow& row : CommandTable()) {
        if (row.menu != place) continue;
        if ((row.flags & kDesignOnly) && !design) {
            // The separator above an item left out stays above the next.
            separator = separator || (row.flags & kSeparatorBefore);
            continue;
        }
        if (!design && (row.flags & kAboveLastWithoutDesign)) {
            aboveLast = &row;
            continue;
        }
        if (&row == last && aboveLast) {
            // The item moved down takes the last one's separator above itself.
            separator = (row.flags & kSeparatorBefore) != 0;
            addRow(*aboveLast);
            menu->addAction(m_actions.value(row.id));
            continue;
        }
        addRow(row);
    }
}

void CMainFrame::AddListedItems(QMenu* menu, const CommandRow& row) {
    const QString prompt = QString::fromUtf8(row.prompt);
    auto add = [&](unsigned id, const QString& text) {
        QAction* a = menu->addAction(text);
        a->setData(id);
        a->setStatusTip(prompt);
        connect(a, &QAction::triggered, this, [this, id] { RouteCommand(id); });
        return a;
    };
    if (row.id == ID_FILE_MRU_FIRST) {
        const QELStudioApp* app = QELStudioApp::Instance();
        const QStringList files = app ? app->RecentFiles() : QStringList();
        if (files.isEmpty()) {
            // Greyed, but its help is the recent files'.
            QAction* none = add(row.id, QString::fromUtf8(row.text));
            none->setEnabled(false);
        }
        for (int i = 0; i < files.size() && i < static_cast<int>(row.count); ++i) {
            // A '&' of the path is shown, not taken for the mnemonic.
            QString shown = files[i];
            shown.replace(QLatin1Char('&'), QStringLiteral("&&"));
            add(row.id + static_cast<unsigned>(i), QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
        }
        return;
    }
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    QMdiSubWindow* active = m_mdi->currentSubWindow();
    for (int i = 0; i < windows.size() && i < static_cast<int>(row.count); ++i) {
        // Mnemonics for the first nine, as the desktop numbers its windows.
        const QString number = i < 9 ? QStringLiteral("&%1").arg(i + 1) : QString::number(i + 1);
        QAction* a = add(row.id + static_cast<unsigned>(i), number + ' ' + ShownTitle(*windows[i]));
        a->setCheckable(true);
        a->setChecked(windows[i] == active);
    }
}

void CMainFrame::BuildToolbar() {
    m_toolBar = addToolBar(QStringLiteral("Toolbar"));
    m_toolBar->setObjectName(QStringLiteral("toolbar128"));
    m_toolBar->setIconSize(QSize(16, 15));
    std::vector<const CommandRow*> buttons;
    for (const CommandRow& row : CommandTable())
        if (row.toolbar != 0) buttons.push_back(&row);
    std::sort(buttons.begin(), buttons.end(),
              [](const CommandRow* a, const CommandRow* b) { return a->toolbar < b->toolbar; });
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // A separator between the groups.
        if (i > 0 && buttons[i]->toolbar / 10 != buttons[i - 1]->toolbar / 10) m_toolBar->addSeparator();
        m_toolBar->addAction(m_actions.value(buttons[i]->id));
    }
    new ToolbarLayoutOnMoves(m_toolBar);
}

// The design window the commands act on. QMdiArea's active window is none
// while another application has the focus; its current one stays the design
// the user last worked in.
CChildFrame* CMainFrame::ActiveChild() const {
    QMdiSubWindow* sub = m_mdi->currentSubWindow();
    if (!sub) {
        const auto list = m_mdi->subWindowList();
        if (list.size() == 1) sub = list.front();
    }
    return sub ? qobject_cast<CChildFrame*>(sub->widget()) : nullptr;
}

QList<CChildFrame*> CMainFrame::Children() const {
    QList<CChildFrame*> out;
    for (QMdiSubWindow* w : m_mdi->subWindowList())
        if (auto* c = qobject_cast<CChildFrame*>(w->widget())) out << c;
    return out;
}

bool CMainFrame::RouteCommand(unsigned id) {
    try {
        BuildHeldWorkbooks();
        const bool handled = [&] {
            if (CChildFrame* child = ActiveChild(); child && child->OnCommand(id)) return true;
            return FrameCommand(id);
        }();
        ScheduleCommandUpdate();
        return handled;
    } catch (const std::exception& e) {
        MessageBox()->Show(e.what(), IMessageBox::Ok, 0);
        return true;
    }
}

bool CMainFrame::CommandStateOf(unsigned id, CommandState& state) const {
    if (CChildFrame* child = ActiveChild(); child && child->OnUpdateCommand(id, state)) return true;
    return FrameUpdateCommand(id, state);
}

bool CMainFrame::FrameCommand(unsigned id) {
    const FrameCommandBinding* binding = FindFrameBinding(id);
    if (!binding) return false;
    // A command its state greys does nothing, whatever reached it.
    CommandState state;
    binding->update(*this, id, state);
    if (state.enabled) binding->run(*this, id);
    return true;
}

bool CMainFrame::FrameUpdateCommand(unsigned id, CommandState& state) const {
    const FrameCommandBinding* binding = FindFrameBinding(id);
    if (!binding) return false;
    binding->update(*this, id, state);
    return true;
}

QMdiSubWindow* CMainFrame::WindowOfCommand(unsigned id) const {
    if (id < ID_WINDOW_FIRST_CHILD) return nullptr;
    const QList<QMdiSubWindow*> windows = m_mdi->subWindowList();
    const unsigned index = id - ID_WINDOW_FIRST_CHILD;
    return index < static_cast<unsigned>(windows.size()) ? windows[static_cast<int>(index)] : nullptr;
}

bool CMainFrame::AnyCalculating() const {
    for (CChildFrame* c : Children())
        if (c->Document()->IsCalculating()) return true;
    return false;
}

void CMainFrame::UpdateCommand(CommandAction& command) {
    CommandState state;
    const bool handled = CommandStateOf(command.id, state);
    QAction* action = command.action;
    action->setEnabled(handled && state.enabled != 0);
    if (action->isCheckable()) action->setChecked(handled && state.checked != 0);
    // A text of the moment (Undo names its step); else the row's own.
    if (state.text != command.stateText) {
        command.stateText = state.text;
        action->setText(state.text.empty() ? command.rowText : QString::fromStdString(state.text));
    }
    if (state.prompt != command.statePrompt) {
        command.statePrompt = state.prompt;
        action->setStatusTip(state.prompt.empty() ? command.rowPrompt : QString::fromStdString(state.prompt));
    }
}

void CMainFrame::UpdateShortcutCommands(const QKeyEvent& key) {
    const Qt::KeyboardModifiers modifiers =
        key.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const auto found =
        m_shortcutCommands.constFind(QKeyCombination(modifiers, Qt::Key(key.key())).toCombined());
    if (found == m_shortcutCommands.cend()) return;
    for (std::size_t index : *found)
        UpdateCommand(m_commandActions[index]);
}

void CMainFrame::WatchFocusText(QWidget* now) {
    for (const QMetaObject::Connection& c : m_textWatch)
        disconnect(c);
    m_textWatch.clear();
    auto update = [this] { ScheduleCommandUpdate(); };
    if (auto* edit = qobject_cast<QLineEdit*>(now)) {
        m_textWatch.push_back(connect(edit, &QLineEdit::textChanged, this, update));
        m_textWatch.push_back(connect(edit, &QLineEdit::selectionChanged, this, update));
    } else if (auto* text = qobject_cast<QTextEdit*>(now)) {
        m_textWatch.push_back(connect(text, &QTextEdit::selectionChanged, this, update));
        m_textWatch.push_back(connect(text, &QTextEdit::undoAvailable, this, update));
        m_textWatch.push_back(connect(text, &QTextEdit::redoAvailable, this, update));
    }
}

void CMainFrame::UpdateCommands() {
    ++m_commandUpdates;
    // An update asked for earlier is this one.
    if (m_commandUpdate) m_commandUpdate->stop();
    for (CommandAction& command : m_commandActions)
        UpdateCommand(command);
    const bool design = ActiveChild() != nullptr;
    for (const MenuTitle& title : MainMenus())
        if (title.designOnly) m_menus[title.place]->menuAction()->setVisible(design);
    FillMenu(MenuPlace::File);
    FillMenu(MenuPlace::Help);
}

void CMainFrame::BuildStatusBar() {
    // The idle text; a prompt shows over it while an item is pointed at.
    auto* ready = new QLabel(QStringLiteral("Ready"), statusBar());
    ready->setObjectName(QStringLiteral("statusReady"));
    statusBar()->addWidget(ready, 1);
    const char* const texts[] = {"CAP", "NUM", "SCRL"};
    const char* const names[] = {"indicatorCaps", "indicatorNum", "indicatorScroll"};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(statusBar());
        label->setObjectName(QString::fromLatin1(names[i]));
        label->setAlignment(Qt::AlignCenter);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // As wide as its text, shown or not, so the panes keep their places.
        label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QString::fromLatin1(texts[i])) + 8);
        label->setProperty("onText", QString::fromLatin1(texts[i]));
        statusBar()->addPermanentWidget(label);
        m_lockIndicators[i] = label;
    }
    // Read once after the events that may have changed a lock, however many.
    m_lockUpdate = new QTimer(this);
    m_lockUpdate->setSingleShot(true);
    m_lockUpdate->setInterval(0);
    connect(m_lockUpdate, &QTimer::timeout, this, &CMainFrame::UpdateLockIndicators);
    m_lockWatch = std::make_unique<LockIndicatorWatch>([this] { ScheduleLockUpdate(); });
    UpdateLockIndicators();
}

void CMainFrame::UpdateLockIndicators() {
    ++m_lockIndicatorUpdates;
    const LockKey keys[] = {LockKey::Caps, LockKey::Num, LockKey::Scroll};
    const bool watched = m_lockWatch && m_lockWatch->Active();
    for (int i = 0; i < 3; ++i) {
        QLabel* label = m_lockIndicators[i];
        if (!label) continue;
        // A lock the desktop cannot tell has no pane; the watched news
        // needs no request.
        const std::optional<bool> on = watched ? m_lockWatch->IsOn(keys[i]) : LockKeyOn(keys[i]);
        label->setVisible(on.has_value());
        label->setText(on.value_or(false) ? label->property("onText").toString() : QString());
    }
}

void CMainFrame::ScheduleCommandUpdate() {
    if (m_commandUpdate && !m_commandUpdate->isActive()) m_commandUpdate->start();
}

void CMainFrame::ScheduleLockUpdate() {
    if (m_lockUpdate && !m_lockUpdate->isActive()) m_lockUpdate->start();
}

namespace {

bool IsLockKey(const QEvent* event) {
    switch (static_cast<const QKeyEvent*>(event)->key()) {
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

// A key, a click, the wheel or a drag: what may act on a design window.
bool IsUserInput(const QEvent* event) {
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
        return true;
    default:
        return false;
    }
}

} // namespace

bool CMainFrame::event(QEvent* event) {
    // The window is about to paint what changed: the commands' states that
    // are due are set first, so that the buttons they change (Undo renamed
    // by an edit) are drawn in this paint, not in one of their own after it.
    // Not while a pass still waits to run (see the update's timer).
    if (event->type() == QEvent::UpdateRequest && m_commandUpdate && m_commandUpdate->isActive() &&
        !CallsWaiting())
        UpdateCommands();
    return QMainWindow::event(event);
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    // What the command states depend on changes only through these: clicks
    // (selections, tabs), the focus, the window, the keys a drawing takes
    // for its selection, the calculations and results posted to a workbook
    // view; and the passes, undo steps, clipboard and texts that tell of
    // their changes themselves. An idle program sees none of them and does
    // no work, and a key that only types sets no state.
    if (!m_heldWorkbooks.empty() && IsUserInput(event)) BuildHeldWorkbooks();
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // Offered to each widget from the focus outwards: the offer to the
        // focus is the one before the shortcut is matched.
        if (watched == QGuiApplication::focusObject())
            UpdateShortcutCommands(*static_cast<QKeyEvent*>(event));
        break;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // The lock keys are read only when one of them is pressed, and not
        // even then where the desktop's news tells them: any other key
        // costs the desktop nothing.
        if (IsLockKey(event) && !m_lockWatch->Active()) ScheduleLockUpdate();
        // A drawing's own keys move its selection.
        if (event->type() == QEvent::KeyPress && qobject_cast<NQScrollView*>(watched))
            ScheduleCommandUpdate();
        break;
    case QEvent::Enter:
        // The toolbar's buttons show the states of the moment they are pointed at.
        if (watched == m_toolBar) UpdateCommands();
        break;
    case QEvent::WindowActivate:
        // A lock may have changed while another program had the keyboard;
        // the desktop's news tells that too where it is watched.
        if (watched == this && !m_lockWatch->Active()) ScheduleLockUpdate();
        ScheduleCommandUpdate();
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        ScheduleCommandUpdate();
        break;
    case QEvent::StatusTip:
        // The items of the panes' context menus: their menus are windows of
        // their own, so their prompts are brought to the status bar here.
        if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu->parentWidget() &&
                                                        menu->parentWidget() != menuBar() &&
                                                        menu->parentWidget()->window() == this) {
            const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
            if (tip.isEmpty())
                statusBar()->clearMessage();
            else
                statusBar()->showMessage(tip);
        }
        break;
    default:
        if (event->type() == ViewMessageEvent::EventType() || event->type() == LinkClickedEvent::EventType())
            ScheduleCommandUpdate();
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}

CChildFrame* CMainFrame::OnFileNew() {
    for (CChildFrame* c : Children())
        if (c->Document()->IsCalculating()) return nullptr;
    auto settings = std::make_unique<DesignSettings>();
    settings->flags |= DS_NEW_DESIGN;
    if (!m_runner || !settings->RunDesignWizard(*m_runner)) return nullptr;
    return NewDesign(std::move(settings));
}

CChildFrame* CMainFrame::NewDesign(std::unique_ptr<DesignSettings> settings) {
    auto doc = std::make_unique<QELStudioDoc>(MessageBox());
    // Numbered for the run, as the desktop names new documents.
    doc->SetDefaultTitle("Design" + std::to_string(++m_untitledCount));
    doc->OnNewDocument(std::move(settings));
    return AddChild(std::move(doc));
}

void CMainFrame::OnFileOpen() {
    for (CChildFrame* c : Children())
        if (c->Document()->IsCalculating()) return;
    QString path;
    if (m_chooseFile) {
        path = m_chooseFile(false, QString());
    } else {
        const std::unique_ptr<QFileDialog> dialog =
            CreateOpenDesignDialog(this, QString::fromLatin1(kFileFilter));
        if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            path = dialog->selectedFiles().front();
    }
    if (!path.isEmpty()) OpenDocumentFile(path);
}

QString CMainFrame::AskSaveFileName(const QString& suggestion) {
    QString path;
    if (m_chooseFile) {
        path = m_chooseFile(true, suggestion);
    } else {
        const std::unique_ptr<QFileDialog> dialog =
            CreateSaveDesignDialog(this, suggestion, QString::fromLatin1(kFileFilter));
        if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty())
            path = dialog->selectedFiles().front();
    }
    if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
        path += QString::fromLatin1(kDesignFileExtension);
    return path;
}

QString CMainFrame::AskReportFileName(const QString& suggestion) {
    if (m_chooseFile) return m_chooseFile(true, suggestion);
    QFileDialog dialog(this, QStringLiteral("Export Report"), suggestion,
                       QStringLiteral("PDF files (*.pdf)"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().front();
}

namespace {

// Whether two paths name one file: compared with links and relative parts
// resolved, or as absolute paths where a file is not there.
bool SameFile(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    const QString cb = QFileInfo(b).canonicalFilePath();
    if (!ca.isEmpty() && !cb.isEmpty()) return ca == cb;
    return QDir::cleanPath(QFileInfo(a).absoluteFilePath()) ==
           QDir::cleanPath(QFileInfo(b).absoluteFilePath());
}

} // namespace

HelpWindow* CMainFrame::Help() {
    if (m_help) return m_help;
    QELStudioApp* app = QELStudioApp::Instance();
    const QString helpFolder =
        QString::fromStdString((app ? app->InstallFolder() : ::InstallFolder()) + "res/help/");
    // The help engine's collection and search index are the program's own
    // cache: the installation may be read-only.
    const QString helpCache = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                                  .filePath(QStringLiteral("help"));
    m_help = new HelpWindow(helpFolder, helpCache, this);
    m_help->hide();
    return m_help;
}

void CMainFrame::HelpOnDemand::OpenHelpTopic(int helpContext) {
    m_frame.Help()->OpenHelpTopic(helpContext);
}

CChildFrame* CMainFrame::WindowOfFile(const QString& path) const {
    for (CChildFrame* open : Children()) {
        const QString openPath = QString::fromStdString(open->Document()->PathName());
        if (!openPath.isEmpty() && SameFile(openPath, path)) return open;
    }
    return nullptr;
}

CChildFrame* CMainFrame::OpenDocumentFile(const QString& path, PanesOrder order) {
    // The design is named by its absolute path wherever it is kept (its
    // window, its report, the recent files).
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (CChildFrame* open = WindowOfFile(absolute)) {
        // Two copies of one file would each save over the other's edits.
        CChildFrame* shown = open->Design()->windows.front();
        if (CChildFrame* active = ActiveChild(); active && active->Design() == open->Design()) shown = active;
        if (auto* sub = qobject_cast<QMdiSubWindow*>(shown->parentWidget())) {
            if (sub->isMinimized()) sub->showNormal();
            m_mdi->setActiveSubWindow(sub);
        }
        return shown;
    }
    std::string refusal;
    std::unique_ptr<QELStudioDoc> doc = ReadDesignDocument(absolute, MessageBox(), refusal);
    if (!doc) {
        // File > Open's topic says what each refusal means.
        MessageBox()->Show(refusal, IMessageBox::Ok, CommandHelpContext(ID_FILE_OPEN));
        return nullptr;
    }
    if (QELStudioApp* app = QELStudioApp::Instance()) app->AddRecentFile(absolute);
    return AddChild(std::move(doc), order);
}

CChildFrame* CMainFrame::OpenRecentFile(int index) {
    QELStudioApp* app = QELStudioApp::Instance();
    if (!app || AnyCalculating()) return nullptr;
    const QStringList files = app->RecentFiles();
    if (index < 0 || index >= files.size()) return nullptr;
    CChildFrame* child = OpenDocumentFile(files[index]);
    if (!child) app->RemoveRecentFile(files[index]);
    FillMenu(MenuPlace::File);
    return child;
}

CChildFrame* CMainFrame::OnWindowNew() {
    CChildFrame* active = ActiveChild();
    if (!active || AnyCalculating()) return nullptr;
    return ShowChild(new CChildFrame(active->Design(), this));
}

void CMainFrame::ArrangeIcons() {
    // Left to right along the bottom edge, a new row above when one is full.
    const QRect area = m_mdi->viewport()->rect();
    int x = area.left();
    int bottom = area.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow* w : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (!w->isMinimized()) continue;
        const QSize size = w->size();
        if (x > area.left() && x + size.width() > area.right() + 1) {
            x = area.left();
            bottom -= rowHeight;
            rowHeight = 0;
        }
        w->move(x, bottom - size.height());
        x += size.width();
        rowHeight = std::max(rowHeight, size.height());
    }
}

CChildFrame* CMainFrame::AddChild(std::unique_ptr<QELStudioDoc> doc, PanesOrder order) {
    doc->SetHelpKeywordHandler(
        [this](const std::string& keyword) { Help()->ShowKeyword(QString::fromStdString(keyword)); });
    // The design just read or made is opened (wired and computed) into the
    // rows of its parameter list, its messages kept for the message window;
    // its window then shows the computed design.
    auto design = std::make_shared<DesignWindows>(std::move(doc));
    design->doc->KeepMessagesForWindow();
    // The analyser's first signal is built on its worker while the list paints.
    design->doc->BuildSpectrumOnWorker();
    try {
        design->doc->OpenDesign();
    } catch (const std::exception& e) {
        MessageBox()->Show(e.what(), IMessageBox::Ok, 0);
    }
    return ShowChild(new CChildFrame(std::move(design), this), order);
}

void CMainFrame::ShowActiveMark() {
    // The window's own title is empty (the desktop shows the program's name)
    // and has no place for the mark: a mark asked for there would be
    // refused, and Qt warns of it on standard error.
    if (!windowTitle().contains(QStringLiteral("[*]"))) {
        setWindowModified(false);
        return;
    }
    const CChildFrame* active = ActiveChild();
    setWindowModified(active && active->isWindowModified());
}

CChildFrame* CMainFrame::ShowChild(CChildFrame* child, PanesOrder order) {
    QMdiSubWindow* sub = m_mdi->addSubWindow(child);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    if (!m_designWindowStyle) m_designWindowStyle = new DesignWindowStyle(m_mdi);
    sub->setStyle(m_designWindowStyle);
    sub->setWindowTitle(child->WindowTitle());
    sub->setWindowModified(child->isWindowModified());
    connect(child, &CChildFrame::TitleChanged, sub, [this, sub, child] {
        sub->setWindowTitle(child->WindowTitle());
        sub->setWindowModified(child->isWindowModified());
        if (ActiveChild() == child) ShowActiveMark();
    });
    sub->showMaximized();
    m_mdi->setActiveSubWindow(sub);
    try {
        child->ShowPanes(order);
    } catch (const std::exception& e) {
        MessageBox()->Show(e.what(), IMessageBox::Ok, 0);
    }
    UpdateCommands();
    return child;
}

void CMainFrame::WorkbookHeld(CChildFrame* child) {
    m_heldWorkbooks.emplace_back(child);
}

void CMainFrame::WorkbookBuilt(CChildFrame* child) {
    std::erase_if(m_heldWorkbooks,
                  [child](const QPointer<CChildFrame>& held) { return !held || held == child; });
}

void CMainFrame::BuildHeldWorkbooks() {
    // Each build takes its window off the list.
    while (!m_heldWorkbooks.empty()) {
        QPointer<CChildFrame> child = m_heldWorkbooks.front();
        if (child)
            child->BuildHeldWorkbook();
        else
            m_heldWorkbooks.erase(m_heldWorkbooks.begin());
    }
}

void CMainFrame::ShowSplash() {
    if (m_splash) return;
    m_splash = new CSplashWnd(this);
    m_splash->show();
    QTimer::singleShot(m_splashMs, this, [this] {
        if (m_splash) {
            m_splash->close();
            m_splash->deleteLater();
            m_splash = nullptr;
        }
        if (m_dialogsAfterSplash) OnStartupDialogs();
    });
}

namespace {

// Runs work once, queued after a window is first exposed on the screen (at
// once when it is already).
class AfterExposed : public QObject {
public:
    AfterExposed(QWindow* window, std::function<void()> work) : QObject(window), m_work(std::move(work)) {
        if (window->isExposed())
            Run();
        else
            window->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && static_cast<QWindow*>(watched)->isExposed()) {
            watched->removeEventFilter(this);
            Run();
        }
        return false;
    }

private:
    void Run() {
        QMetaObject::invokeMethod(
            this,
            [this] {
                const std::function<void()> work = std::exchange(m_work, {});
                deleteLater();
                if (work) work();
            },
            Qt::QueuedConnection);
    }
    std::function<void()> m_work;
};

} // namespace

void CMainFrame::StartupDialogsOnceShown() {
    if (!windowHandle()) {
        QMetaObject::invokeMethod(
            this, [this] { OnStartupDialogs(); }, Qt::QueuedConnection);
        return;
    }
    new AfterExposed(windowHandle(), [this] { OnStartupDialogs(); });
}

void CMainFrame::OnStartupDialogs() {
    QELStudioApp* app = QELStudioApp::Instance();
    if (app) {
        // The welcome pages at the first start, a tip at every later one.
        StartupSettings startup(app->Settings());
        ShowStartupScreens(startup, this, [](const std::string& address) {
            if (IWebPageOpener* opener = GetWebPageOpener()) opener->OpenWebPage(address);
        });
    }
    StartingDialog dialog(app ? app->LastFile() : QString(), this);
    if (dialog.exec() != QDialog::Accepted) return;
    switch (dialog.Choice()) {
    case StartingDialog::NewDesign:
        OnFileNew();
        break;
    case StartingDialog::OpenDesign:
        OnFileOpen();
        break;
    case StartingDialog::LastDesign:
        if (app && !app->LastFile().isEmpty()) OpenDocumentFile(app->LastFile());
        break;
    default:
        break;
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Each design asks once, however many windows show it.
    std::vector<const DesignWindows*> asked;
    for (CChildFrame* c : Children()) {
        if (std::find(asked.begin(), asked.end(), c->Design().get()) != asked.end()) continue;
        asked.push_back(c->Design().get());
        if (!c->QueryCloseDesign()) {
            event->ignore();
            return;
        }
    }
    for (QMdiSubWindow* w : m_mdi->subWindowList())
        delete w;
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    for (const QUrl& url : event->mimeData()->urls()) {
        const QString path = url.toLocalFile();
        if (path.endsWith(QString::fromLatin1(kDesignFileExtension))) OpenDocumentFile(path);
    }
}
