#pragma once
// Shared pieces of the workbook view tests: running modal dialogs.

#include <QApplication>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// Runs `act` on the modal dialog as soon as it is open.
inline void WhenModal(std::function<void(QWidget*)> act, int triesLeft = 200) {
    QTimer::singleShot(10, [act, triesLeft] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
            act(w);
        } else if (triesLeft > 0) {
            WhenModal(act, triesLeft - 1);
        }
    });
}

inline void PressButton(QWidget* dialog, QDialogButtonBox::StandardButton which) {
    auto* box = dialog->findChild<QDialogButtonBox*>();
    ASSERT_TRUE(box);
    QTest::mouseClick(box->button(which), Qt::LeftButton);
}
