#include "core/ui/command_item.h"

#include <QAction>
#include <QMenu>

namespace {
// Where the item keeps its row's help context: two commands of different
// panes may share an id (32902), and the item's own row decides.
constexpr char kHelpProperty[] = "qelCommandHelp";
} // namespace

QAction* AddCommandItem(QMenu& menu, CommandPane pane, unsigned id) {
    const CommandRow* row = FindPaneCommand(pane, id);
    QAction* action = menu.addAction(row ? QString::fromUtf8(row->text) : QString());
    action->setData(static_cast<int>(id));
    if (row) {
        action->setStatusTip(QString::fromUtf8(row->prompt));
        action->setProperty(kHelpProperty, CommandHelpContext(*row));
    }
    return action;
}

QAction* AddCommandItem(QMenu& menu, const ContextMenuItem& item) {
    return AddCommandItem(menu, item.pane, static_cast<unsigned>(item.commandId));
}

int CommandItemHelpContext(const QAction& action) {
    return action.property(kHelpProperty).toInt();
}
