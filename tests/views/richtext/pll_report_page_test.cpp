// The PLL report on its rich-text page: read back through our RTF reader, and
// rewritten without losing the page's place.

#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "chipdata/design_seams.h"
#include "core/network/workbook_doc.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "platform/recorders.h"
#include "synth/pll_report.h"
#include "views/richtext/rich_edit_doc.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <numbers>
#include <string>

namespace {

// The PLL, the VCO and the channel that the report quotes, in one stand-in.
class QuotedLoop : public ELObject, public IPLLDesign, public IVCODesign, public IChannelFrequencyDesign {
public:
    explicit QuotedLoop(QELDesignContext& context) : ELObject(context, "QUOTED_LOOP") {}
    double PhaseDetectorGain() override { return 5e-3; }
    void ApplyChipConfig(const ChipConfig&) override {}
    double DesignFrequency() const override { return 868e6; }
    double PDFrequency() const override { return 1e6; }
    double ChargePumpCurrent() const override { return 5e-3 * 2 * std::numbers::pi; }
    double LeakageCurrent() const override { return 0.0; }
    double PhaseNoiseFOM() const override { return -300.0; }
    double SensitivityAt(double) override { return 10e6; }
    double GetFrequency() const override { return 868.3e6; }
    double GetIntWord() const override { return 0; }
    double GetFracWord() const override { return 0; }
    bool ComputeIntFrac(double, int*, int*) override { return false; }
    std::string GetFrequencyText() override { return "868.3MHz"; }
};

struct ReportPageTest : ::testing::Test {
    ReportPageTest() : view(&page, &parent) {
        context = std::make_unique<QELDesignContext>(&doc);
        loop = std::make_unique<QuotedLoop>(*context);
        report = std::make_unique<PLLReport>(*context);
        report->BindInput(*loop);
        report->SetDocumentTitle("Design1");
        report->SetSettingsLines([this] {
            std::vector<std::string> lines;
            list.CollectText(lines);
            return lines;
        });
        for (int i = 0; i < 60; ++i)
            list.AddRow(0, ("Setting " + std::to_string(i)).c_str());
        view.resize(500, 200);
        view.OnInitialUpdate();
    }
    std::string Text() { return page.Document()->toPlainText().toStdString(); }

    CNQWorkbookDoc doc;
    std::unique_ptr<QELDesignContext> context;
    std::unique_ptr<QuotedLoop> loop;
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
    EXPECT_NE(text.find("CVN QEL Design Studio Version 1.00.01"), std::string::npos);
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
    parent.show();
    IRichTextControl* control = page.Control();
    report->WriteReportTo(control, &box);
    ASSERT_FALSE(page.HoldsText());
    ASSERT_EQ(control->FirstVisibleLine(), 0);
    control->ScrollToLine(30);
    const int first = control->FirstVisibleLine();
    ASSERT_GT(first, 20);
    report->WriteReportTo(control, &box);
    EXPECT_EQ(control->FirstVisibleLine(), first);
}

// A pass rewrites the report on every edit, mostly while another tab is in
// front: the page then holds the text, and reads the last one written when
// it comes into view (at the line it was left at), is printed, or its text
// is asked for.
TEST_F(ReportPageTest, APageOutOfSightReadsTheLastTextWhenItIsNeeded) {
    parent.show();
    IRichTextControl* control = page.Control();
    report->WriteReportTo(control, &box);
    control->ScrollToLine(30);
    const int first = control->FirstVisibleLine();
    ASSERT_GT(first, 20);
    // The view keeps showing the text it last read.
    auto writeHidden = [&](const char* title, const char* shown) {
        view.hide();
        report->SetDocumentTitle(title);
        report->WriteReportTo(control, &box);
        report->WriteReportTo(control, &box);
        EXPECT_TRUE(page.HoldsText()) << title;
        EXPECT_TRUE(view.toPlainText().contains(QString::fromLatin1(shown) + " analysed at ")) << title;
    };
    auto reads = [](const QString& text, const char* title) {
        return text.contains(QString::fromLatin1(title) + " analysed at ");
    };

    writeHidden("Design2", "Design1");
    view.show();
    EXPECT_FALSE(page.HoldsText());
    EXPECT_TRUE(reads(view.toPlainText(), "Design2"));
    EXPECT_EQ(control->FirstVisibleLine(), first);

    writeHidden("Design3", "Design2");
    EXPECT_TRUE(reads(page.Document()->toPlainText(), "Design3"));
    EXPECT_FALSE(page.HoldsText());

    writeHidden("Design4", "Design3");
    QImage paper(800, 1100, QImage::Format_RGB32);
    PrintGeometry geometry{&paper, 96, 96, QRect(0, 0, 700, 1000)};
    ASSERT_GT(view.PreparePages(geometry), 0);
    EXPECT_TRUE(reads(view.PrintedText()->toPlainText(), "Design4"));
    view.EndPages();

    // A page read from its file out of sight (a task page): its links are
    // there when asked for.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("tasks.rtf"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("{\\rtf1 See <a \"TASK1\">task one</a>.\\par}");
    }
    page.linkFlags |= kConvertLinkMarkup;
    view.hide();
    ASSERT_TRUE(page.LoadFromFile(path.toStdString()));
    EXPECT_TRUE(page.HoldsText());
    EXPECT_EQ(view.LinkTargets(), QStringList{QStringLiteral("TASK1")});
    EXPECT_FALSE(page.HoldsText());
    EXPECT_EQ(view.toPlainText(), QStringLiteral("See task one."));
}

// The summary reads as a table: short and long captions alike have their
// values in one column, right of the captions.
TEST_F(ReportPageTest, SummaryValuesStandInOneColumnRightOfTheCaptions) {
    ELDouble values[4];
    const char* captions[4] = {"Chip", "Rel. Level", "Second Idle/Rx Time", "Analysis BER"};
    for (int i = 0; i < 4; ++i) {
        values[i].Init(captions[i], nullptr, i, 0, 0.001, "");
        values[i].AttachRow(list.AddRow(0, nullptr));
    }
    for (bool tableAbove : {false, true}) {
        report->m_tableValid = tableAbove ? 1 : 0;
        report->WriteReportTo(page.Control(), &box);
        QTextDocument* d = page.Document();
        std::vector<double> valueX;
        double widestCaption = 0;
        for (QTextBlock b = d->begin(); b.isValid(); b = b.next()) {
            const int tab = static_cast<int>(b.text().indexOf('\t'));
            if (tab < 0 || b.text().startsWith("Freq") || !b.text().contains("0.001")) continue;
            d->documentLayout()->blockBoundingRect(b);
            const QTextLine line = b.layout()->lineAt(0);
            widestCaption = std::max(widestCaption, line.cursorToX(tab));
            valueX.push_back(line.cursorToX(tab + 1));
        }
        ASSERT_EQ(valueX.size(), 4u) << tableAbove;
        for (double x : valueX) {
            EXPECT_DOUBLE_EQ(x, valueX.front()) << tableAbove;
            EXPECT_GT(x, widestCaption) << tableAbove;
        }
    }
    for (ELDouble& v : values)
        v.DetachRow();
}

// A report written while its page is out of sight shows its top when the
// page first comes into view.
TEST_F(ReportPageTest, ThePageFirstShowsItsTop) {
    report->WriteReportTo(page.Control(), &box);
    report->WriteReportTo(page.Control(), &box);
    parent.show();
    view.show();
    QApplication::processEvents();
    EXPECT_EQ(view.verticalScrollBar()->value(), 0);
    EXPECT_EQ(page.Control()->FirstVisibleLine(), 0);
}

} // namespace
