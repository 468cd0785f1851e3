#pragma once
// The window the program's own window is measured against: a QMainWindow
// with the program's menu bar, toolbar and status bar, made from the same
// command rows (texts, shortcuts, prompts, tips, pictures), and a list pane
// of as many rows as the parameter list shows, but nothing that sets a
// command's state. What a window of this kind costs any program.

#include "app/tool_icons.h"
#include "res/command_rows.h"

#include <QAction>
#include <QKeySequence>
#include <QListWidget>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include <algorithm>
#include <vector>

class ReferenceWindow : public QMainWindow {
public:
    ReferenceWindow() {
        QMap<MenuPlace, QMenu*> menus;
        for (const MenuTitle& title : MainMenus())
            menus.insert(title.place, menuBar()->addMenu(QString::fromUtf8(title.text)));
        QMap<unsigned, QAction*> actions;
        std::vector<const CommandRow*> buttons;
        for (const CommandRow& row : CommandTable()) {
            if (row.count != 1 || row.menu == MenuPlace::Context || row.menu == MenuPlace::Unreached)
                continue;
            auto* action = new QAction(QString::fromUtf8(row.text), this);
            QList<QKeySequence> keys;
            for (const QString& key :
                 QString::fromLatin1(row.keys).split(QLatin1Char(';'), Qt::SkipEmptyParts))
                keys << QKeySequence(key.trimmed());
            action->setShortcuts(keys);
            action->setStatusTip(QString::fromUtf8(row.prompt));
            if (*row.tip) action->setToolTip(QString::fromUtf8(row.tip));
            if (row.icon != ToolIcon::None) action->setIcon(ToolIconPicture(row.icon, palette()));
            action->setCheckable((row.flags & kCheckable) != 0);
            actions.insert(row.id, action);
            if (QMenu* menu = menus.value(row.menu)) {
                if (row.flags & kSeparatorBefore) menu->addSeparator();
                menu->addAction(action);
            } else if (!keys.isEmpty()) {
                addAction(action);
            }
            if (row.toolbar != 0) buttons.push_back(&row);
        }
        QToolBar* bar = addToolBar(QStringLiteral("Toolbar"));
        bar->setIconSize(QSize(16, 15));
        std::sort(buttons.begin(), buttons.end(),
                  [](const CommandRow* a, const CommandRow* b) { return a->toolbar < b->toolbar; });
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            if (i > 0 && buttons[i]->toolbar / 10 != buttons[i - 1]->toolbar / 10) bar->addSeparator();
            bar->addAction(actions.value(buttons[i]->id));
        }
        list = new QListWidget(this);
        for (int i = 0; i < 40; ++i)
            list->addItem(QStringLiteral("Parameter %1").arg(i));
        setCentralWidget(list);
        statusBar()->showMessage(QStringLiteral("Ready"));
    }
    QListWidget* list = nullptr;
};
