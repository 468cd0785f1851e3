#pragma once
// The items of the panes' context menus, made from their commands' rows
// (res/command_rows.h): the text, the command id, the prompt the status bar
// shows while the item is highlighted and the help topic of a context-help
// click or F1 on it. No pane types an item of its own.

#include "core/parameters/context_menu.h"
#include "res/command_rows.h"

class QAction;
class QMenu;

// Appends the item of the pane's row of the command; an item without text
// when the pane's menu has no such row.
QAction* AddCommandItem(QMenu& menu, CommandPane pane, unsigned id);
QAction* AddCommandItem(QMenu& menu, const ContextMenuItem& item);

// The help context an item made here carries; 0 for another action.
int CommandItemHelpContext(const QAction& action);
