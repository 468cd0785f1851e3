// The PLL report: lock times, sample results of the sample mode and the RTF
// report with its table and settings summary.
#include "synth/pll_report.h"

#include "core/network/results.h"
#include "core/numbers/eng_numbers.h"
#include "core/parameters/edit_list_model.h"
#include "core/rich_text_report.h"
#include "platform/recorders.h"
#include "synth/channel_frequency.h"
#include "synth/crystal_osc.h"
#include "synth/freq_domain.h"
#include "synth/loop_filter.h"
#include "synth/pll.h"
#include "synth/vco.h"
#include "tests/common/design_fixture.h"

#include <string>
#include <vector>

namespace {

// A control that keeps what was streamed in and shows a given first line.
class FakeRichText : public IRichTextControl {
public:
    // Drains the transfer through its callback in 256-byte blocks until the callback returns
    // nonzero or yields no bytes. It counts each stream, and returns false while failStream is
    // set, so tests can drive the report's failure message.
    bool StreamIn(RichEditTransfer& transfer) override {
        text.clear();
        unsigned char block[256];
        long count = 0;
        while (RichEditTransfer::StreamInCallback(&transfer, block, sizeof block, &count) == 0 && count > 0)
            text.append(reinterpret_cast<const char*>(block), static_cast<std::size_t>(count));
        ++streams;
        return !failStream;
    }
    int FirstVisibleLine() const override { return firstLine; }
    void ScrollToLine(int line) override { scrolledTo.push_back(line); }

    // Everything the last stream delivered, compared with BuildReportText by the tests.
    std::string text;
    int streams = 0;
    bool failStream = false;
    // Reported as the first visible line, so tests can check that the report scrolls back to it.
    int firstLine = 0;
    // Every line passed to ScrollToLine, in call order.
    std::vector<int> scrolledTo;
};

// The report with the neighbours it quotes, on a new design.
struct PLLReportTest : ::testing::Test {
    DesignFixture f;
    // The PLL, VCO and channel are added beside the report because the report quotes them.
    ELO_PLL& pll = f.Add<ELO_PLL>(kSlotPLL);
    ELO_VCO& vco = f.Add<ELO_VCO>(kSlotVCO);
    ELOFrequency& channel = f.Add<ELOFrequency>(kSlotFrequency);
    PLLReport& report = f.Add<PLLReport>(kSlotReport);

    // A new design is made from the named spec before each test.
    void SetUp() override { f.NewDesign(DesignSpec{"LXQ3683"}); }
};

TEST_F(PLLReportTest, LockTimesFollowTheMode) {
    using Setter = void (*)(PLLReport&, double);
    // The setters and the figures share their index order, so setters[i] writes figures[i].
    const Setter setters[] = {[](PLLReport& r, double t) { r.SetFreqLockTime1(t); },
                              [](PLLReport& r, double t) { r.SetFreqLockTime2(t); },
                              [](PLLReport& r, double t) { r.SetPhaseLockTime1(t); },
                              [](PLLReport& r, double t) { r.SetPhaseLockTime2(t); },
                              [](PLLReport& r, double t) { r.SetLockDetectTime(t); }};
    ReportFigure* figures[] = {&report.m_freqLock[0], &report.m_freqLock[1], &report.m_phaseLock[0],
                               &report.m_phaseLock[1], &report.m_lockDetect};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // In modes 0 and 1 each setter stores the time and marks the figure valid.
        for (int mode : {0, 1}) {
            report.m_mode = mode;
            figures[i]->valid = 0;
            // Each index gets its own time, 1 ms times (i + 1), so a value left over from another
            // figure would show.
            setters[i](report, 1e-3 * (i + 1));
            EXPECT_EQ(figures[i]->valid, 1);
            EXPECT_DOUBLE_EQ(figures[i]->value, 1e-3 * (i + 1));
        }
        // Clearing resets validity but leaves the stored value in place, which the unchanged-value
        // checks below rely on.
        report.ClearLockTimes();
        EXPECT_EQ(figures[i]->valid, 0);
        // Other modes store nothing; mode 2 without sample results neither.
        for (int mode : {-1, 2, 3}) {
            report.m_mode = mode;
            setters[i](report, 5.0);
            EXPECT_EQ(figures[i]->valid, 0) << mode;
            // The value still being the earlier time shows that 5.0 was never written.
            EXPECT_DOUBLE_EQ(figures[i]->value, 1e-3 * (i + 1)) << mode;
        }
        // The mode is put back so the next figure starts in a storing mode.
        report.m_mode = 0;
    }
}

// What the report prints after a label: the text up to the line's end.
std::string Printed(const PLLReport& report, const std::string& label) {
    // Finds the label followed by a tab and returns the text up to the RTF paragraph end " \par".
    // A missing label returns a marker naming it, so a failing expectation shows which line was
    // absent.
    const std::string text = report.BuildReportText();
    const std::size_t at = text.find(label + "\t");
    if (at == std::string::npos) return "(no line " + label + ")";
    const std::size_t from = at + label.size() + 1;
    return text.substr(from, text.find(" \\par", from) - from);
}

// A lock time that held prints as a time; one the run reached too close to
// its end prints its time as not confirmed, and is no figure; one not
// reached says so.
TEST_F(PLLReportTest, LockTimesSayWhatTheRunFound) {
    // The third argument is the stop time that the printed lock-time texts quote, 114.5 us.
    report.SetTransientRun(868.05e6, 869.95e6, 114.5e-6, 2);
    report.ClearLockTimes();
    // A lock time of zero still counts as held and prints without any "not".
    report.SetFreqLockTime1(0.0);
    // An unconfirmed time prints with a note but leaves the figure invalid.
    report.SetUnconfirmedLockTime(PLLReport::kFreqLock2Id, 113.9e-6);
    report.SetPhaseLockTime1(50.25e-6);
    EXPECT_EQ(report.m_freqLock[1].valid, 0);
    const std::string label1 = report.FigureLabel(PLLReport::kFreqLock1Id);
    EXPECT_EQ(Printed(report, label1).find("not"), std::string::npos) << Printed(report, label1);
    EXPECT_EQ(Printed(report, report.FigureLabel(PLLReport::kFreqLock2Id)),
              "113.9us, not confirmed within the Stop Time of 114.5us");
    EXPECT_EQ(Printed(report, report.FigureLabel(PLLReport::kPhaseLock1Id)), "50.25us");
    // A lock time never set prints as not reached, quoting the stop time.
    EXPECT_EQ(Printed(report, report.FigureLabel(PLLReport::kPhaseLock2Id)),
              "not reached within the Stop Time of 114.5us");
    // A new run forgets the unconfirmed time.
    report.ClearLockTimes();
    EXPECT_EQ(Printed(report, report.FigureLabel(PLLReport::kFreqLock2Id)),
              "not reached within the Stop Time of 114.5us");
}

// Spurs without a leakage current are below the model: the report says so
// rather than printing the figure's -300 dBc.
TEST_F(PLLReportTest, SpursWithoutALeakageCurrentAreBelowTheModel) {
    report.m_spursValid = 1;
    for (double& level : report.m_spurLevel)
        level = -300.0;
    // With the leakage flag cleared, all three spur lines print the note instead of a level.
    report.m_spursFromLeakage = 0;
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(Printed(report, report.FigureLabel(PLLReport::kSpur1Id + k)),
                  "below the model (no leakage current; pump mismatch is not modelled)");
    report.m_spursFromLeakage = 1;
    report.m_spurLevel[0] = -72.31;
    // Levels print to one decimal: -72.31 gives -72.3dBc.
    EXPECT_EQ(Printed(report, report.FigureLabel(PLLReport::kSpur1Id)), "-72.3dBc");
}

TEST_F(PLLReportTest, SampleResultsExistOnlyInSampleMode) {
    // Table-row ids and figure ids alike give no result outside mode 2.
    const int ids[] = {0, 4, 1000, 1003, 1005, 1010};
    for (int id : ids)
        EXPECT_EQ(report.GetAliasedResult(id, nullptr), nullptr) << id;
    report.m_mode = 2;
    struct Case {
        int id;
        const char* name;
        const char* label;
        const char* xLabel;
    };
    const Case cases[] = {
        {1000, "BrickWallPhaseJitter", "Brick Wall Phase Jitter", "Phase Jitter"},
        {1003, "FM_SNR", "FM SNR", "FM SNR"},
        {1005, "ACP_CH2", nullptr, "Adj. Channel Power"},
        {1007, "FreqLock2", nullptr, "Lock Time"},
        {1008, "PhaseLock1", nullptr, "Lock Time"},
        {1010, "LockDetect", "Lock Detect Time", "Lock Detect Time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Each figure id gives a sample result with its own name and axis labels, and a y label of
        // Percentage.
        NQResult* r = report.GetAliasedResult(c.id, nullptr);
        auto* sample = dynamic_cast<NQSampleResult*>(r);
        ASSERT_NE(sample, nullptr);
        EXPECT_STREQ(sample->GetName(), c.name);
        if (c.label) {
            EXPECT_EQ(sample->m_label, c.label);
        }
        EXPECT_EQ(sample->m_xLabel, c.xLabel);
        EXPECT_EQ(sample->m_yLabel, "Percentage");
        EXPECT_EQ(sample->m_displayFlags & 0x2000, 0);
    }
    // Labels name the bands and tolerances; a table row's name has no point.
    EXPECT_EQ(report.FigureLabel(1004).rfind("ACP at ", 0), 0u);
    EXPECT_NE(report.FigureLabel(1004).find("25"), std::string::npos);
    // 1011 has a label but no result, as the last check shows.
    EXPECT_EQ(report.FigureLabel(1011), "1st Ref Spur");
    EXPECT_EQ(report.FigureLabel(999), "");
    // An offset of 1500 appears in the row's result name as 1_5, with no dot.
    report.m_table[1].offset = 1500;
    NQResult* row = report.GetAliasedResult(1, nullptr);
    ASSERT_NE(row, nullptr);
    const std::string name = row->GetName();
    EXPECT_EQ(name.rfind("PhaseNoise", 0), 0u);
    EXPECT_NE(name.find("1_5"), std::string::npos) << name;
    EXPECT_EQ(name.find('.'), std::string::npos) << name;
    // Only ids of existing rows and figures.
    EXPECT_EQ(report.GetAliasedResult(PLLReport::kTableRows, nullptr), nullptr);
    EXPECT_EQ(report.GetAliasedResult(-1, nullptr), nullptr);
    EXPECT_EQ(report.GetAliasedResult(1011, nullptr), nullptr);
}

TEST_F(PLLReportTest, TextHasTitleDateTableOnlyWhenValidAndTheSettings) {
    report.SetDocumentTitle("Design1");
    // A fixed local time and an injected clock make the printed date predictable, and strftime
    // with %c gives the expected text in the current locale.
    std::tm when{};
    when.tm_year = 126;
    when.tm_mon = 11;
    when.tm_mday = 14;
    when.tm_hour = 12;
    when.tm_isdst = -1;
    const std::time_t t = std::mktime(&when);
    report.SetClock([t] { return std::optional<std::time_t>(t); });
    char expectedDate[128];
    std::strftime(expectedDate, sizeof expectedDate, "%c", &when);

    std::string text = report.BuildReportText();
    // The report is RTF: it begins with {\rtf1 and ends with "}\n".
    EXPECT_EQ(text.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(text.find(std::string("Design1 analysed at ") + expectedDate), std::string::npos) << text;
    EXPECT_NE(text.find("CVN QEL Design Studio Version 1.00.01"), std::string::npos);
    EXPECT_NE(text.find("\\fs20 "), std::string::npos);
    // Until m_tableValid is set, the table is left out.
    EXPECT_EQ(text.find("Phase Noise Table"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), "}\n");

    // The table once all rows were computed; an absent source prints "--".
    for (PhaseNoiseEntry& row : report.m_table) {
        row.total = -100.5;
        row.vco = -101.0;
        // A zero level marks an absent source and prints as "--".
        row.reference = 0.0;
        row.chip = -110.25;
        row.loopFilter = -120.0;
    }
    report.m_tableValid = 1;
    text = report.BuildReportText();
    EXPECT_NE(text.find("Phase Noise Table"), std::string::npos);
    EXPECT_NE(text.find("Freq\tTotal\tVCO\tRef\tChip\tFilter"), std::string::npos);
    // Levels print to one decimal place, so -110.25 appears as -110.2.
    EXPECT_NE(text.find("-101.0 \t--\t-110.2"), std::string::npos) << text;

    // A clock that cannot tell the time prints no date.
    report.SetClock([] { return std::optional<std::time_t>(); });
    // An empty optional leaves nothing between "at " and the paragraph end.
    EXPECT_NE(report.BuildReportText().find("Design1 analysed at  \\par"), std::string::npos);
}

// The loop filter was designed with the VCO's gain at the PLL's design
// frequency, the loop analysed with its gain at the channel.
TEST_F(PLLReportTest, QuotesTheVcoGainAtTheDesignAndTheChannelFrequency) {
    // Formats the value as the report does, so the expected text matches exactly.
    auto withUnit = [](double x, const char* unit) {
        ValueWithUnit v(x);
        v.unit = unit;
        return std::string(v.Format());
    };
    const double design = pll.DesignFrequency();
    ASSERT_GT(design, 0.0);
    // Moving the channel 300 kHz off the design frequency makes the two Kv lines quote different
    // frequencies.
    channel.m_frequency.SetValue(design + 300e3, false);
    const double analysis = channel.GetFrequency();
    ASSERT_EQ(analysis, design + 300e3);
    const std::string text = report.BuildReportText();
    EXPECT_NE(text.find("Kv at Design Frequency of " + withUnit(design, "Hz") + " is " +
                        withUnit(vco.SensitivityAt(design), "Hz/V")),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Kv at Analysis Frequency of " + withUnit(analysis, "Hz") + " is " +
                        withUnit(vco.SensitivityAt(analysis), "Hz/V")),
              std::string::npos)
        << text;
}

TEST_F(PLLReportTest, SummaryFollowsTheMarksOfItsLines) {
    EdListModel list;
    // A group row with one child, a bold top-level row, and a row with the %% mark, which must not
    // reach the report.
    EdListRow* group = list.AddRow(0, "Loop Filter");
    group->style |= EdListRow::kStyleGroup;
    list.AddRow(group->GetId(), "Loop Bandwidth");
    EdListRow* bold = list.AddRow(0, "Radio");
    bold->style |= EdListRow::kStyleBoldTopLevel;
    list.AddRow(0, "%%xhidden mark");
    // The report reads its summary lines through this callback. CollectText flattens the list into
    // the strings that the marks are read from.
    report.SetSettingsLines([&list] {
        std::vector<std::string> lines;
        list.CollectText(lines);
        return lines;
    });
    const std::string text = report.BuildReportText();
    const auto summary = text.find("Summary of Settings");
    ASSERT_NE(summary, std::string::npos);
    // A group title stands after an empty line, in bold; a plain row unchanged.
    EXPECT_NE(text.find("\\par\n\\f0\\b\\fs20 Loop Filter \\par", summary), std::string::npos) << text;
    EXPECT_NE(text.find("\\b0\\fs20 Loop Bandwidth \\par", summary), std::string::npos);
    EXPECT_NE(text.find("\\f0\\b\\fs20 Radio \\par", summary), std::string::npos);
    EXPECT_EQ(text.find("%%"), std::string::npos);
    EXPECT_EQ(text.find("hidden mark"), std::string::npos);
}

TEST_F(PLLReportTest, StreamKeepsThePagesFirstLineAndReportsFailure) {
    FakeRichText control;
    control.firstLine = 7;
    RecordingMessageBox box;
    // The built text is streamed in once, and the control is scrolled back to the line that was
    // first before the stream.
    report.WriteReportTo(&control, &box);
    EXPECT_EQ(control.streams, 1);
    EXPECT_EQ(control.text, report.BuildReportText());
    EXPECT_EQ(control.scrolledTo, std::vector<int>{7});
    EXPECT_TRUE(box.Boxes().empty());
    control.failStream = true;
    report.WriteReportTo(&control, &box);
    // A failed stream shows exactly one message box.
    ASSERT_EQ(box.Boxes().size(), 1u);
    EXPECT_EQ(box.Boxes()[0].text, "RichEdit Stream Unsuccessful");
    // Without a report page nothing is written.
    report.WriteReport();
    // WriteReport without an attached page streams nothing, so the count stays at 2.
    EXPECT_EQ(control.streams, 2);
}

} // namespace
