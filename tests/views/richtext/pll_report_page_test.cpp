// The PLL report on its rich-text page: read back through our RTF reader, and
// rewritten without losing the page's place.

#include "chipdata/design_context.h"
#include "core/network/workbook_doc.h"
#include "core/parameters/edit_list_model.h"
#include "platform/recorders.h"
#include "synth/pll_report.h"
#include "views/richtext/rich_edit_doc.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

struct ReportPageTest : ::testing::Test {
    ReportPageTest() : view(&page, &parent) {
        context = std::make_unique<QELDesignContext>(&doc);
        report = std::make_unique<PLLReport>(*context);
        report->SetDocumentTitle("Design1");
        report->SetEditList(&list);
        for (int i = 0; i < 60; ++i)
            list.AddRow(0, ("Setting " + std::to_string(i)).c_str());
        view.resize(500, 200);
        view.OnInitialUpdate();
    }
    ~ReportPageTest() override { report->SetEditList(nullptr); }
    std::string Text() { return page.Document()->toPlainText().toStdString(); }

    CNQWorkbookDoc doc;
    std::unique_ptr<QELDesignContext> context;
    std::unique_ptr<PLLReport> report;
    EdListModel list;
    RecordingMessageBox box;
    QWidget parent;
    NQRichEditDoc page;
    NQRichEditView view;
};

TEST_F(ReportPageTest, ReadsBackWithHeaderTableAndSummary) {
    for (PhaseNoiseEntry& row : report->m_table) {
        row.total = -95.25;
        row.vco = -96.0;
        row.chip = -103.2;
    }
    report->m_tableValid = 1;
    report->WriteReportTo(page.Control(), &box);
    EXPECT_TRUE(box.Boxes().empty());
    const std::string text = Text();
    EXPECT_NE(text.find("Design1 analysed at "), std::string::npos) << text;
    EXPECT_NE(text.find("CVN QEL Design Studio Version 1.0"), std::string::npos);
    EXPECT_NE(text.find("Phase Noise Table"), std::string::npos);
    EXPECT_NE(text.find("Freq\tTotal\tVCO\tRef\tChip\tFilter"), std::string::npos) << text;
    EXPECT_NE(text.find("-96.00"), std::string::npos);
    EXPECT_NE(text.find("--\t-103.2"), std::string::npos) << text;
    EXPECT_NE(text.find("Summary of Settings"), std::string::npos);
    EXPECT_NE(text.find("Setting 59"), std::string::npos);
    // No RTF control words leak into the text.
    EXPECT_EQ(text.find('\\'), std::string::npos);
}

TEST_F(ReportPageTest, RewritingKeepsTheFirstVisibleLine) {
    IRichTextControl* control = page.Control();
    report->WriteReportTo(control, &box);
    ASSERT_EQ(control->FirstVisibleLine(), 0);
    control->ScrollToLine(30);
    const int first = control->FirstVisibleLine();
    ASSERT_GT(first, 20);
    report->WriteReportTo(control, &box);
    EXPECT_EQ(control->FirstVisibleLine(), first);
}

} // namespace
