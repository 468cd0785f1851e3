#pragma once
// Test support: the program queues its start-up screens (the welcome pages of
// a first start, then the start choice). Tests that drive the program
// themselves dismiss them as they come.

#include "app/dialogs.h"
#include "app/tips_dialog.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

// Dismisses the start-up screens; true once the start choice was seen.
inline bool DismissStartScreens() {
    bool seen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&seen] {
        if (auto* tips = dynamic_cast<JzDlg*>(QApplication::activeModalWidget())) tips->reject();
        if (auto* d = qobject_cast<StartingDialog*>(QApplication::activeModalWidget())) {
            seen = true;
            d->reject();
        }
    });
    poll.start(5);
    return QTest::qWaitFor([&seen] { return seen; }, 30000);
}
