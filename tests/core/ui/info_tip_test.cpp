#include "core/ui/info_tip.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

TEST(CXInfoTip, BalloonFitsTheLongestLineAndPointsAtTheAnchor) {
    QWidget owner;
    QPointer<CXInfoTip> tip = new CXInfoTip;
    ASSERT_TRUE(tip->Create(&owner));
    EXPECT_FALSE(tip->isVisible());

    const QString text = "Value too large\n\nThe largest value allowed is 10 kHz";
    const QPoint anchor(300, 400);
    tip->Show(text, &anchor, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->isVisible(); }, 5000));

    const QSize block = QFontMetrics(tip->font()).size(0, text);
    EXPECT_EQ(block.height(), 3 * QFontMetrics(tip->font()).height()); // title, blank line, text
    const int w = block.width() + 14;
    const int h = block.height() + 14;
    EXPECT_EQ(tip->size(), QSize(w, h + 15));
    // The tail's tip (7, h + 8) lies on the anchor.
    EXPECT_EQ(tip->pos(), QPoint(anchor.x() - 7, anchor.y() - (h + 15) + 7));
    EXPECT_TRUE(tip->mask().contains(QPoint(8, h + 1)));
    EXPECT_FALSE(tip->mask().contains(QPoint(w - 2, h + 6)));

    // Showing again replaces the text and moves the balloon.
    const QPoint moved(100, 200);
    tip->Show("Short", &moved, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return tip->pos().x() == moved.x() - 7; }, 5000));
    EXPECT_EQ(tip->Text(), "Short");
    EXPECT_EQ(tip->pos().x(), moved.x() - 7);

    // Hiding for good deletes the widget; the owner's guarded pointer clears.
    tip->Destroy();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tip.isNull());
}

TEST(CXInfoTip, AutomaticHidingWaitsForTheCursorToLeaveTheAnchor) {
    QWidget owner;
    QPointer<CXInfoTip> hiding = new CXInfoTip;
    QPointer<CXInfoTip> staying = new CXInfoTip;
    hiding->Create(&owner);
    staying->Create(&owner);
    const QPoint away = QCursor::pos() + QPoint(50, 50);
    QElapsedTimer sinceShow;
    sinceShow.start();
    hiding->Show("auto", &away, true);
    staying->Show("stays", &away, false);
    // Polled, not slept: a loaded machine may run the timers late, never early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return hiding->isVisible(); }, 5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !hiding->isVisible(); }, 10000));
    EXPECT_GE(sinceShow.elapsed(), 1425); // a coarse timer may fire up to 5 % early
    EXPECT_TRUE(staying->isVisible());
    EXPECT_FALSE(hiding.isNull()); // hidden, not destroyed: a later Show brings it back
}
