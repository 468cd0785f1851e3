#pragma once
// Test support: a pane's context menu as the user opens it, by a right click
// at a point, with its items looked at while it is open, or one of them
// clicked.

#include "tests/app_e2e/program_driver.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>

#include <functional>
#include <string>

// Right-clicks at the point and, once the menu is open, hands each of its
// items to the visitor; then, with choose, clicks the item with that text
// (its '&' left out) when it is enabled, or else closes the menu. False when
// no menu opened.
inline bool VisitContextMenu(QWidget* widget, const QPoint& at,
                             const std::function<void(QMenu*, QAction*)>& visit, const QString& choose = {}) {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (seen || !menu || !menu->isVisible()) return;
        seen = true;
        poll.stop();
        QAction* chosen = nullptr;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator()) continue;
            if (visit) visit(menu, a);
            if (!choose.isEmpty() && a->text().remove('&') == choose && a->isEnabled()) chosen = a;
        }
        if (chosen && menu->isVisible())
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        else
            menu->close();
    });
    poll.start(10);
    // The panes that show their menu on the press itself do it here; the
    // others answer the context-menu event the window system follows it with.
    QTest::mousePress(widget, Qt::RightButton, {}, at);
    if (!seen && !QApplication::activePopupWidget()) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, widget->mapToGlobal(at));
        QApplication::sendEvent(widget, &event);
    }
    QTest::mouseRelease(widget, Qt::RightButton, {}, at);
    return WaitUntil([&] { return seen; }, 5000);
}

inline bool ChooseFromContextMenu(QWidget* widget, const QPoint& at, const QString& item) {
    return VisitContextMenu(widget, at, nullptr, item);
}
