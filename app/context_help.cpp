#include "app/context_help.h"

#include "core/ui/command_item.h"
#include "core/ui/pane_help.h"
#include "platform/view_interfaces.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolButton>

namespace {

// The action of a menu item or toolbar button at a point; null for none.
QAction* ActionAt(QWidget* widget, const QPoint& point) {
    QAction* action = nullptr;
    if (auto* menu = qobject_cast<QMenu*>(widget))
        action = menu->actionAt(point);
    else if (auto* button = qobject_cast<QToolButton*>(widget))
        action = button->defaultAction();
    return action;
}

// The topic of a menu item's or toolbar button's command; 0 for none (a
// separator, a submenu, an item without a command).
int CommandContext(const QAction* action) {
    if (!action || action->isSeparator() || action->menu()) return 0;
    // A pane's context-menu item carries its own row's topic.
    if (const int own = CommandItemHelpContext(*action); own != 0) return own;
    bool numbered = false;
    const unsigned id = action->data().toUInt(&numbered);
    return numbered && id != 0 ? CommandHelpContext(id, action->text().toStdString()) : 0;
}

bool HasCommandAt(QWidget* widget, const QPoint& point) {
    return CommandContext(ActionAt(widget, point)) != 0;
}

} // namespace

ContextHelp::ContextHelp(QWidget* mainWindow, IHelpViewer* viewer, int mainWindowContext)
    : m_mainWindow(mainWindow), m_viewer(viewer), m_mainContext(mainWindowContext) {
    qApp->installEventFilter(this);
}

ContextHelp::~ContextHelp() {
    qApp->removeEventFilter(this);
    if (m_mode) QApplication::restoreOverrideCursor();
}

void ContextHelp::Open(int helpContext) {
    if (m_viewer) m_viewer->OpenHelpTopic(helpContext);
}

void ContextHelp::OnHelp() {
    for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* pane = dynamic_cast<IPaneHelp*>(w); pane && pane->OnHelpKey()) return;
        if (w->isWindow()) break;
    }
    Open(m_mainContext);
}

void ContextHelp::EnterMode() {
    if (m_mode) return;
    m_mode = true;
    QApplication::setOverrideCursor(Qt::WhatsThisCursor);
}

void ContextHelp::LeaveMode() {
    if (!m_mode) return;
    m_mode = false;
    QApplication::restoreOverrideCursor();
}

int ContextHelp::HelpContextAt(QWidget* widget, const QPoint& point) const {
    if (const int command = CommandContext(ActionAt(widget, point))) return command;
    QPoint at = point;
    for (QWidget* w = widget; w; w = w->parentWidget()) {
        if (const auto* pane = dynamic_cast<const IPaneHelp*>(w))
            if (const int context = pane->HelpContextAt(at)) return context;
        if (w->isWindow()) {
            const int dialog = DialogHelpContext(w);
            return dialog != 0 ? dialog : m_mainContext;
        }
        at = w->mapToParent(at);
    }
    return m_mainContext;
}

bool ContextHelp::OnDialogHelpKey(QWidget* widget) {
    // In the main window F1 is its own command (OnHelp); here only the
    // dialogs, which the main window's shortcuts do not reach.
    auto* dialog = qobject_cast<QDialog*>(widget->window());
    if (!dialog || dialog == m_mainWindow) return false;
    // A dialog of its own (a font or folder chooser, a message box) helps
    // with the dialog it was opened from.
    const int context = DialogHelpContextAround(dialog);
    Open(context != 0 ? context : m_mainContext);
    return true;
}

bool ContextHelp::OnMenuHelpKey(QWidget* widget) {
    auto* menu = qobject_cast<QMenu*>(widget);
    const int context = menu ? CommandContext(menu->activeAction()) : 0;
    if (context == 0) return false;
    while (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    Open(context);
    return true;
}

bool ContextHelp::OnModeMouse(QWidget* widget, QEvent* event) {
    if (!m_mode) {
        // The release of the click that chose the topic.
        if (event->type() != QEvent::MouseButtonRelease) return false;
        m_swallowRelease = false;
        return true;
    }
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint point = mouse->position().toPoint();
    // Menus open as usual, so that their commands can be chosen.
    if (qobject_cast<QMenuBar*>(widget)) return false;
    const bool menu = qobject_cast<QMenu*>(widget) != nullptr;
    // A submenu opens; a separator does nothing.
    if (menu && !HasCommandAt(widget, point)) return false;
    if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::RightButton) {
        LeaveMode();
        m_swallowRelease = true;
        return true;
    }
    const bool chooses =
        event->type() == QEvent::MouseButtonPress || (menu && event->type() == QEvent::MouseButtonRelease);
    if (!chooses) return true;
    const int context = HelpContextAt(widget, point);
    LeaveMode();
    m_swallowRelease = event->type() == QEvent::MouseButtonPress;
    if (menu)
        while (QWidget* popup = QApplication::activePopupWidget())
            popup->close();
    Open(context);
    return true;
}

bool ContextHelp::eventFilter(QObject* watched, QEvent* event) {
    // Every event of the program passes here: its kind is looked at first.
    QWidget* widget = nullptr;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        widget = qobject_cast<QWidget*>(watched);
        if (!widget) return false;
        break;
    default:
        return false;
    }
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (m_mode && key->key() == Qt::Key_Escape) {
            LeaveMode();
            return true;
        }
        if (!m_mode && key->key() == Qt::Key_F1 && key->modifiers() == Qt::NoModifier)
            return OnMenuHelpKey(widget) || OnDialogHelpKey(widget);
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        if (m_mode || m_swallowRelease) return OnModeMouse(widget, event);
        return false;
    default:
        return false;
    }
}
