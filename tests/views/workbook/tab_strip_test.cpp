// The tab strip with fixed metrics: layout, divider, arrows, clicks, and the
// selection rules of ShowTabs, SelectTab and removal.

#include "views/workbook/scroll_tab.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace {

// Arrow 17, frame 2, slant 8, character 6; names measured from a table.
struct StripFixture : ::testing::Test {
    StripFixture() : strip(nullptr) {
        TabMetrics m;
        m.arrowWidth = 17;
        m.frameWidth = 2;
        m.charWidth = 6;
        m.textWidth = [](const QString& s) {
            static const std::map<QString, int> widths{{"Block", 40}, {"Plots", 52}, {"Report", 30}};
            const auto it = widths.find(s);
            return it == widths.end() ? 30 : it->second;
        };
        strip.SetMetrics(m);
        strip.SetSlant(8);
    }
    void AddViews(int n) {
        for (int i = 0; i < n; ++i) {
            views.push_back(std::make_unique<QWidget>());
            strip.AddTab(names[static_cast<std::size_t>(i)], views.back().get());
        }
    }
    ScrollTab strip;
    std::vector<std::unique_ptr<QWidget>> views;
    const std::vector<QString> names{"Block", "Plots", "Report", "Four", "Five"};
};

int Right(const QRect& r) {
    return r.left() + r.width();
}

} // namespace

TEST_F(StripFixture, LayoutPlacesArrowsDividerAndTabs) {
    AddViews(3);
    strip.resize(1000, 17);
    strip.Layout(1000, 17, false);
    EXPECT_EQ(strip.TabScrollRect().left(), 0);
    EXPECT_EQ(Right(strip.TabScrollRect()), 28);
    EXPECT_EQ(strip.SplitPosition(), 700);
    EXPECT_EQ(strip.DividerRect().left(), 700);
    EXPECT_EQ(strip.ViewScrollRect().left(), 702);
    EXPECT_EQ(strip.DividerLimit(), 966);
    const int expected[3][2] = {{36, 82}, {90, 148}, {156, 192}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(strip.Tab(i)->rect.left(), expected[i][0]) << i;
        EXPECT_EQ(Right(strip.Tab(i)->rect), expected[i][1]) << i;
    }
    EXPECT_FALSE(strip.Overflow());
    // Resizing keeps the divider's share of the width.
    strip.Layout(500, 17, false);
    EXPECT_EQ(strip.SplitPosition(), 350);
}

TEST_F(StripFixture, ArrowsEnableSeparately) {
    AddViews(5);
    strip.resize(1000, 17);
    strip.Layout(1000, 17, false);
    // No overflow, nothing scrolled out: both off.
    EXPECT_FALSE(strip.LeftArrow()->isEnabled());
    EXPECT_FALSE(strip.RightArrow()->isEnabled());
    strip.SetFirstShown(2);
    EXPECT_FALSE(strip.LeftArrow()->isEnabled());
    EXPECT_TRUE(strip.RightArrow()->isEnabled());
    // A narrow strip overflows: the left arrow scrolls more out.
    strip.SetFirstShown(0);
    strip.Layout(200, 17, false);
    EXPECT_TRUE(strip.Overflow());
    EXPECT_TRUE(strip.LeftArrow()->isEnabled());
    EXPECT_FALSE(strip.RightArrow()->isEnabled());
    QTest::mouseClick(strip.LeftArrow(), Qt::LeftButton);
    EXPECT_EQ(strip.FirstShown(), 1);
    EXPECT_TRUE(strip.RightArrow()->isEnabled());
    QTest::mouseClick(strip.RightArrow(), Qt::LeftButton);
    EXPECT_EQ(strip.FirstShown(), 0);
}

TEST_F(StripFixture, ClicksAreMatchedOnlyAgainstTheShownTabs) {
    AddViews(5);
    strip.resize(1000, 17);
    strip.Layout(1000, 17, false);
    strip.ActivateTab(strip.Tab(4), false);
    strip.SetFirstShown(2);
    // Where "Block" was drawn, "Report" is now.
    QTest::mouseClick(&strip, Qt::LeftButton, {}, QPoint(50, 8));
    EXPECT_EQ(strip.GetSelectedTabName(), "Report");
    int answering = 0;
    for (int x = 0; x < 700; ++x)
        answering += strip.TabAt(QPoint(x, 8)) != nullptr ? 1 : 0;
    EXPECT_GT(answering, 0);
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(strip.Tab(i)->rect.isNull()) << i;
    for (int x = 0; x < 700; ++x) {
        ViewTab* t = strip.TabAt(QPoint(x, 8));
        if (t) {
            EXPECT_TRUE(t == strip.Tab(2) || t == strip.Tab(3) || t == strip.Tab(4)) << x;
        }
    }
}

TEST_F(StripFixture, DividerDragStaysBetweenTheTabAreaAndItsLimit) {
    AddViews(2);
    strip.resize(1000, 17);
    strip.Layout(1000, 17, false);
    // Grabbed at its left edge, the divider follows the pointer.
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(700, 8));
    ASSERT_TRUE(strip.IsDraggingDivider());
    QTest::mouseMove(&strip, QPoint(600, 8));
    EXPECT_EQ(strip.SplitPosition(), 600);
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(5, 8));
    EXPECT_EQ(strip.SplitPosition(), 29);
    QTest::mousePress(&strip, Qt::LeftButton, {}, QPoint(strip.SplitPosition(), 8));
    QTest::mouseRelease(&strip, Qt::LeftButton, {}, QPoint(999, 8));
    EXPECT_EQ(strip.SplitPosition(), 966);
    EXPECT_FALSE(strip.IsDraggingDivider());
}

TEST_F(StripFixture, ShowTabsSelectTabAndRemoval) {
    AddViews(4);
    strip.resize(1000, 17);
    strip.Layout(1000, 17, false);
    strip.ActivateTab(strip.Tab(0), false);

    // An empty list with show hides every tab; without show shows every tab
    // and selects the first.
    strip.ShowTabs({}, true);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(strip.Tab(i)->visible) << i;
    strip.ShowTabs({}, false);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(strip.Tab(i)->visible) << i;
    EXPECT_EQ(strip.GetSelectedTabName(), "Block");

    // Shown tabs: the listed ones, the first of them selected.
    strip.ShowTabs({"Report", "Plots"}, true);
    EXPECT_FALSE(strip.Tab(0)->visible);
    EXPECT_EQ(strip.GetSelectedTabName(), "Report");

    // SelectTab of an invisible tab fails and changes nothing.
    EXPECT_FALSE(strip.SelectTab("Block"));
    EXPECT_EQ(strip.GetSelectedTabName(), "Report");
    EXPECT_TRUE(strip.SelectTab("Report"));
    EXPECT_TRUE(strip.SelectTab("Plots"));
    EXPECT_EQ(strip.LastTabName(), "Report");

    // Removing an unselected tab keeps the selection; removing the selected
    // one selects the first visible tab.
    EXPECT_TRUE(strip.RemoveTabOfView(views[2].get()));
    EXPECT_EQ(strip.GetSelectedTabName(), "Plots");
    strip.ShowTabs({}, false);
    strip.SelectTab("Four");
    EXPECT_TRUE(strip.RemoveTabOfView(views[3].get()));
    EXPECT_EQ(strip.GetSelectedTabName(), "Block");
    EXPECT_FALSE(strip.RemoveTabOfView(views[3].get()));
    EXPECT_FALSE(strip.RemoveTabOfView(nullptr));
}

TEST_F(StripFixture, EachTabKeepsItsViewScrollPosition) {
    AddViews(2);
    strip.resize(1000, 17);
    strip.Layout(1000, 17, false);
    strip.ActivateTab(strip.Tab(0), false);
    strip.ViewScrollBar()->setRange(0, 500);
    strip.ViewScrollBar()->setValue(120);
    strip.ActivateTab(strip.Tab(1), false);
    strip.ViewScrollBar()->setRange(0, 300);
    strip.ViewScrollBar()->setValue(40);
    strip.ActivateTab(strip.Tab(0), false);
    EXPECT_EQ(strip.ViewScrollBar()->maximum(), 500);
    EXPECT_EQ(strip.ViewScrollBar()->value(), 120);
}

// Tabs are sized for their names in the normal font; the selected tab's bold
// name is set closer so that it still fits the width its tab was given.
TEST(TabStripFonts, TheSelectedBoldNameFitsItsTab) {
    ScrollTab strip(nullptr);
    std::vector<std::unique_ptr<QWidget>> views;
    const QStringList names = {"Report",        "Tasks",   "Task Notes", "Schematic",
                               "Loop Response", "Tx Spec", "Pwr Cons",   "W"};
    for (const QString& name : names) {
        views.push_back(std::make_unique<QWidget>());
        strip.AddTab(name, views.back().get());
    }
    strip.resize(2000, 17);
    strip.Layout(2000, 17, false);
    const QFont normal = strip.NameFont(*strip.Tab(1));
    QFont bold = normal;
    bold.setBold(true);
    // The case the user met: the plain bold name is wider than its tab.
    ASSERT_GT(QFontMetrics(bold).horizontalAdvance("Loop Response"),
              QFontMetrics(normal).horizontalAdvance("Loop Response"));
    for (int i = 0; i < strip.TabCount(); ++i) {
        ViewTab* tab = strip.Tab(i);
        ASSERT_TRUE(strip.ActivateTab(tab, false));
        const QFont font = strip.NameFont(*tab);
        EXPECT_TRUE(font.bold()) << tab->name.toStdString();
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(tab->name),
                  QFontMetrics(normal).horizontalAdvance(tab->name))
            << tab->name.toStdString();
        EXPECT_LE(QFontMetrics(font).horizontalAdvance(tab->name), tab->rect.width())
            << tab->name.toStdString();
        EXPECT_FALSE(strip.NameFont(*strip.Tab((i + 1) % strip.TabCount())).bold());
    }
}
