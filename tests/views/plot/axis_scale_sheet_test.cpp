/*
 * Checks that the sheet, which holds one axis scale page per tab, refuses to switch tabs or accept
 * while the shown page fails its leaving check. Once the page is valid, accepting succeeds and
 * writes the bounds of the page that was shown.
 */
#include "views/plot/axis_scale_sheet.h"

#include "core/ui/in_place_editors.h"
#include "platform/recorders.h"
#include "views/plot/axis_scale_page.h"

#include <QTabWidget>

#include <gtest/gtest.h>

TEST(AxisScaleSheet, ARefusingPageKeepsItsTabAndTheDialogOpen) {
    AxisScale x, y;
    x.m_start = 0;
    x.m_stop = 100;
    x.m_step = 10;
    y.m_start = -5; // left as it is unless its page is shown
    y.m_stop = 5;
    y.m_step = 0;
    RecordingMessageBox box;
    AxisScaleSheet sheet(nullptr, &box);
    AxisScalePPage* xPage = sheet.AddPage("X Axis", &x);
    sheet.AddPage("Y Axis", &y);
    sheet.show();
    ASSERT_EQ(sheet.Tabs()->tabText(0), "X Axis");

    xPage->Edit(AxisScalePPage::kStart)->setText("200");
    ASSERT_TRUE(xPage->Edit(AxisScalePPage::kStart)->Commit());
    sheet.Tabs()->setCurrentIndex(1);
    // The switch is undone because X's start of 200 is not below its stop of 100.
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 0);
    sheet.accept();
    EXPECT_TRUE(sheet.isVisible());
    // Two messages: one from the refused tab switch and one from the refused accept.
    ASSERT_EQ(box.Boxes().size(), 2u);
    EXPECT_EQ(box.Boxes()[1].text, "Must have Stop > Start");

    xPage->Edit(AxisScalePPage::kStop)->setText("300");
    ASSERT_TRUE(xPage->Edit(AxisScalePPage::kStop)->Commit());
    sheet.accept();
    EXPECT_EQ(sheet.result(), QDialog::Accepted);
    EXPECT_EQ(x.m_start, 200);
    EXPECT_EQ(x.m_stop, 300);
    EXPECT_EQ(y.m_step, 0); // never shown: not normalised
}
