#include "core/ui/info_tip.h"

#include <QApplication>
#include <QCursor>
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
    QTest::qWait(60);
    ASSERT_TRUE(tip->isVisible());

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
    QTest::qWait(60);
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
    hiding->Show("auto", &away, true);
    staying->Show("stays", &away, false);
    QTest::qWait(300);
    EXPECT_TRUE(hiding->isVisible());
    QTest::qWait(1500);
    EXPECT_FALSE(hiding->isVisible());
    EXPECT_TRUE(staying->isVisible());
    EXPECT_FALSE(hiding.isNull()); // hidden, not destroyed: a later Show brings it back
}
