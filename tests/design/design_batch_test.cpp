// A batch run's core on a design without a window, as --batch runs it: each
// --set typed as the parameter list takes it, --export writing a result's
// curves as a table that reads back, --check reading its limits against the
// design's figures; with the exit code and the words of each. This program
// links no Qt.

#include "chipdata/design_context.h"
#include "chipdata/design_settings.h"
#include "core/numbers/trace_table.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/el_double.h"
#include "design/design_batch.h"
#include "design/design_slots.h"
#include "synth/pll_report.h"
#include "tests/common/stream_words.h"
#include "tests/common/temp_folder.h"
#include "tests/design/study_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

struct DesignBatch : ::testing::Test {
    // The request on a kept design opened afresh; out and err hold its words.
    int Run(const BatchRequest& request, const char* golden = "template_default.qel",
            IBatchFrontEnd* frontEnd = nullptr) {
        OpenedDesign design(GoldenBytes(golden));
        out.str({});
        err.str({});
        StreamMessageBox box(err);
        return RunBatchOnDesign(design.doc, design.calls, design.log, box, request, frontEnd, out, err);
    }
    std::string Write(const char* name, const std::string& text) const {
        const std::string path = (folder.path / name).string();
        std::ofstream(path) << text;
        return path;
    }
    TempFolder folder;
    std::ostringstream out, err;
};

// The value of the one limit a passing check wrote: "pass\tLIMIT\tVALUE".
double CheckedValue(const std::string& out) {
    double value = 0;
    const std::size_t tab = out.rfind('\t');
    EXPECT_NE(tab, std::string::npos) << out;
    if (tab == std::string::npos || std::sscanf(out.c_str() + tab + 1, "%lf", &value) != 1)
        ADD_FAILURE() << out;
    return value;
}

// A sweep of one input over the values listed (as written, where given),
// with the first lock time as its figure.
DesignStudy LockTimeSweep(const std::string& path, std::vector<double> values,
                          std::vector<std::string> written = {}) {
    DesignStudy study;
    study.kind = DesignStudy::kSweep;
    StudyInput input;
    input.path = path;
    input.range.scale = StudyRange::kList;
    input.range.values = std::move(values);
    input.range.valueTexts = std::move(written);
    study.inputs.push_back(input);
    study.figures = {"Report.Lock Time to 1.0kHz"};
    return study;
}

} // namespace

TEST_F(DesignBatch, EachRequestGivesItsExitCodeAndWords) {
    const std::string pass = Write("pass.txt", "# the link\nRADIO_LINK.Link Margin >= 10 dB\n");
    const std::string fail =
        Write("fail.txt", "RADIO_LINK.Link Margin >= 100 dB\nReport.Lock Detect Time < 1ms\n");
    const std::string unknown = Write("unknown.txt", "RADIO_LINK.Flux Capacitance < 1\n");
    const struct {
        const char* what;
        std::vector<std::string> sets;
        std::string check;
        int exit;
        const char* out; // a text the output holds; empty: no output
        const char* err; // a text the error stream holds; empty: nothing said
    } cases[] = {
        {"an edit taken", {"RADIO_LINK.Req'd Range=250m"}, "", kBatchAllWell, "", ""},
        {"a value refused", {"RADIO_LINK.Req'd Range=abc"}, "", kBatchError, "", "Syntax Error"},
        {"a parameter the design has not",
         {"RADIO_LINK.Flux=1"},
         "",
         kBatchError,
         "",
         "the design has no parameter RADIO_LINK.Flux"},
        {"no parameter named", {"250m"}, "", kBatchError, "", "write OBJECT.Parameter=VALUE"},
        {"a passing check", {}, pass, kBatchAllWell, "pass\tRADIO_LINK.Link Margin >= 10 dB\t", ""},
        {"a failing check",
         {},
         fail,
         kBatchCheckFailed,
         "FAIL\tReport.Lock Detect Time < 1ms\tnot computed: off in this design",
         ""},
        {"a figure the design has not", {}, unknown, kBatchError, "", "the design has no figure"},
        // The check reads the design as the edits left it: a thousand
        // kilometres leave the link no margin.
        {"an edit before its check",
         {"RADIO_LINK.Req'd Range=1000km"},
         pass,
         kBatchCheckFailed,
         "FAIL\tRADIO_LINK.Link Margin >= 10 dB\t",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BatchRequest request;
        request.sets = c.sets;
        request.check = c.check;
        EXPECT_EQ(Run(request), c.exit) << err.str();
        ExpectSaid(out.str(), c.out);
        ExpectSaid(err.str(), c.err);
    }
}

// Under free-space loss the link margin drops by 20 log10 of the range's
// ratio: ten times the range, 20 dB less.
TEST_F(DesignBatch, AnEditMovesTheCheckedFigureAsFreeSpaceLossSays) {
    const std::string limits = Write("limits.txt", "RADIO_LINK.Link Margin > -1000\n");
    auto margin = [&](const std::string& range) {
        BatchRequest request;
        request.sets = {"RADIO_LINK.Propagation Model=Free Space", "RADIO_LINK.Req'd Range=" + range};
        request.check = limits;
        EXPECT_EQ(Run(request), kBatchAllWell) << err.str();
        return CheckedValue(out.str());
    };
    EXPECT_NEAR(margin("100m") - margin("1km"), 20.0, 0.02);
}

// --export writes the result's curves as Load Trace reads them: the loop
// gain falls through 0 dB once, at the loop's unity-gain frequency; a result
// the design has not, or one that is no curve, is refused by name.
TEST_F(DesignBatch, AnExportWritesTheResultsCurvesAsATableThatReadsBack) {
    const std::string csv = (folder.path / "gain.csv").string();
    BatchRequest request;
    request.exports = {"FREQ_DOMAIN.LoopGain=" + csv};
    ASSERT_EQ(Run(request), kBatchAllWell) << err.str();
    EXPECT_EQ(out.str(), "");
    auto bytes = ReadWholeFile(csv);
    ASSERT_TRUE(bytes);
    std::vector<TraceData> traces;
    TraceTableError error;
    ASSERT_TRUE(ParseTraceTable(std::string(bytes->begin(), bytes->end()), traces, error)) << error.reason;
    ASSERT_GE(traces.size(), 1u);
    EXPECT_EQ(traces[0].xUnit, "Hz");
    EXPECT_EQ(traces[0].unit, "dB");
    ASSERT_GT(traces[0].y.size(), 10u);
    int crossings = 0;
    for (std::size_t i = 1; i < traces[0].y.size(); ++i)
        crossings += (traces[0].y[i - 1] > 0) != (traces[0].y[i] > 0);
    EXPECT_EQ(crossings, 1);
    EXPECT_GT(traces[0].y.front(), 0);

    request.exports = {"FREQ_DOMAIN.Nothing=" + csv};
    EXPECT_EQ(Run(request), kBatchError);
    EXPECT_NE(err.str().find("the design has no result FREQ_DOMAIN.Nothing"), std::string::npos) << err.str();
    request.exports = {"FREQ_DOMAIN.LoopGain"};
    EXPECT_EQ(Run(request), kBatchError);
    EXPECT_NE(err.str().find("write OBJECT.Result=FILE.csv"), std::string::npos) << err.str();
}

// A design of the one-channel "868 MHz SRD Transmitter" template changes
// channel from its one channel to itself: the run steps nothing, so its four
// lock times have no value. The Report says why, every limit on them fails
// with that reason, and a study counts it among each sample's messages.
TEST_F(DesignBatch, AChannelChangeWithoutAStepHasNoLockTimes) {
    const char* const golden = "template_868_srd_transmitter.qel";
    const char* const labels[] = {"Lock Time to 1.0kHz", "Lock Time to  10 Hz", "Lock Time to  10 deg",
                                  "Lock Time to 1.0 deg"};
    {
        OpenedDesign design(GoldenBytes(golden));
        const auto* report = dynamic_cast<const PLLReport*>(design.doc.Context().GetObject(kSlotReport));
        ASSERT_NE(report, nullptr);
        const std::string page = report->BuildReportText();
        for (const char* label : labels)
            EXPECT_NE(page.find(std::string(label) + "\tno frequency step (Old = New Frequency)"),
                      std::string::npos)
                << label;
    }

    BatchRequest request;
    request.check = Write("lock.txt", "Report.Lock Time to 1.0kHz < 50us\nReport.Lock Time to 1.0 deg > 0\n");
    EXPECT_EQ(Run(request, golden), kBatchCheckFailed) << err.str();
    ExpectSaid(out.str(), "FAIL\tReport.Lock Time to 1.0kHz < 50us\tnot computed: no frequency step");
    ExpectSaid(out.str(), "FAIL\tReport.Lock Time to 1.0 deg > 0\tnot computed: no frequency step");

    DesignStudy study = LockTimeSweep("LF_CPP_3C.Loop Bandwidth", {50e3, 100e3});
    study.limits = {{"Report.Lock Time to 1.0kHz", "<", 50e-6}};
    const StudyOutcome outcome = StudyRun::RunHere(GoldenBytes(golden), study, nullptr);
    ASSERT_EQ(outcome.refusal, "");
    ASSERT_EQ(outcome.samples.size(), 2u);
    for (const StudySample& sample : outcome.samples) {
        EXPECT_FALSE(sample.figures.at(0).has_value());
        EXPECT_NE(std::find(sample.messages.begin(), sample.messages.end(),
                            "Report.Lock Time to 1.0kHz: not computed: no frequency step"),
                  sample.messages.end());
    }
    EXPECT_EQ(outcome.yield.inside, 0);
}

// The transient's Old Frequency beyond the band is held at the grid
// frequency nearest within it, and said as any value taken as another:
// typed at its row, in the message window once the edit's pass has run (and
// not again); from --set, on standard error; in a sweep, once for each
// listed value when the sweep is set up, where two values beyond the band
// would give identical rows.
TEST_F(DesignBatch, ATransientFrequencyHeldAtTheBandsEdgeIsSaid) {
    const char* const golden = "lxq3683_fsk_transceiver.qel";
    std::string held;
    {
        OpenedDesign design(GoldenBytes(golden));
        auto* old =
            dynamic_cast<ELDouble*>(FindDesignParameter(design.doc.Context(), "TIME_DOMAIN.Old Frequency"));
        ASSERT_NE(old, nullptr);
        const DesignSettings& s = design.doc.Context().GetSettings();
        EdListModel list;
        EdListRow* row = list.AddRow(0, nullptr);
        old->AttachRow(row);
        ELStringSubItem* cell = row->GetTextCell();
        ASSERT_NE(cell->BeginEdit(), kEditNone);
        ASSERT_TRUE(cell->CommitEdit("800MHz"));
        SettleDesign(design.calls, design.doc);
        // The lowest frequency of the band's grid (its channels are on it).
        EXPECT_GE(old->Value(), s.lowerBandEdge);
        EXPECT_LE(old->Value(), s.firstChannelCentre);
        held = old->ValueWords(old->Value());
        const std::string words = "\"Old Frequency\" took " + held + ", the nearest it holds to 800MHz";
        EXPECT_NE(design.log.Text().find("TIME_DOMAIN: " + words), std::string::npos) << design.log.Text();
        design.doc.GetRecalcManager()->RequestFullPass();
        SettleDesign(design.calls, design.doc);
        EXPECT_EQ(design.log.Text().find(words), std::string::npos) << design.log.Text();
    }

    BatchRequest request;
    request.sets = {"TIME_DOMAIN.Old Frequency=800MHz"};
    EXPECT_EQ(Run(request, golden), kBatchAllWell) << err.str();
    const std::string said = "--set TIME_DOMAIN.Old Frequency=800MHz: \"Old Frequency\" took " + held +
                             ", the nearest it holds to 800MHz";
    ExpectSaid(err.str(), said.c_str());

    const DesignStudy study = LockTimeSweep("TIME_DOMAIN.Old Freq", {800e6, 850e6}, {"800MHz", "850MHz"});
    const StudyOutcome outcome = StudyRun::RunHere(GoldenBytes(golden), study, nullptr);
    ASSERT_EQ(outcome.refusal, "");
    for (const char* typed : {"800MHz", "850MHz"}) {
        const std::string note =
            "Input TIME_DOMAIN.Old Freq: \"Old Freq\" took " + held + ", the nearest it holds to " + typed;
        EXPECT_EQ(std::count(outcome.setupNotes.begin(), outcome.setupNotes.end(), note), 1) << note;
    }
}

// A sweep with limits says what share of its points lies inside every limit,
// and holds it to --min-yield: the exit code is never set without a word.
TEST_F(DesignBatch, ASweepWithLimitsSaysItsShareOfPointsAndItsVerdict) {
    // Free-space loss takes 20 dB a decade off the margin: the three ranges
    // lie a decade apart, and only the shortest keeps 35 dB.
    const std::string study =
        Write("margin.txt", "kind sweep\ninput RADIO_LINK.Req'd Range = list 100 1000 10000\n"
                            "limit RADIO_LINK.Link Margin >= 35\n");
    const std::string csv = (folder.path / "margin.csv").string();
    BatchRequest request;
    request.sweep = study;
    request.sweepOut = csv;
    request.minYield = "90";
    EXPECT_EQ(Run(request), kBatchCheckFailed) << err.str();
    std::vector<TraceData> table;
    TraceTableError error;
    const auto bytes = ReadWholeFile(csv);
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(ParseTraceTable(std::string(bytes->begin(), bytes->end()), table, error)) << error.reason;
    const auto margin = std::find_if(table.begin(), table.end(),
                                     [](const TraceData& t) { return t.name == "RADIO_LINK.Link Margin"; });
    ASSERT_NE(margin, table.end());
    ASSERT_EQ(margin->y.size(), 3u);
    EXPECT_EQ(std::count_if(margin->y.begin(), margin->y.end(), [](double m) { return m >= 35; }), 1);
    EXPECT_NEAR(margin->y[0] - margin->y[1], 20, 1e-6);
    ExpectSaid(err.str(), "\nInside every limit: 1 of 3 points (33.3 %), below --min-yield 90 %\n");
    request.minYield = "33.3";
    EXPECT_EQ(Run(request), kBatchAllWell) << err.str();
    ExpectSaid(err.str(), "\nInside every limit: 1 of 3 points (33.3 %), at least --min-yield 33.3 %\n");
    request.minYield = "33.3333333333";
    EXPECT_EQ(Run(request), kBatchError);
    ExpectSaid(err.str(),
               "--min-yield 33.3333333333: give a percentage from 0 to 100, with at most 9 decimals");
}

// A study names each parameter and each statement of one value once: two
// inputs of one parameter (by its caption, or in another case) would move
// it twice while the table claims the first one's values.
TEST_F(DesignBatch, AStudyThatNamesAThingTwiceIsRefused) {
    const struct {
        const char* what;
        const char* study;
        const char* err;
    } cases[] = {
        {"a name and the caption of its row",
         "kind sweep\ninput RADIO_LINK.Req'd Range = list 100 200\ninput RADIO_LINK.Required Range = list "
         "1000 "
         "2000\nfigure RADIO_LINK.Link Margin\n",
         "The inputs RADIO_LINK.Req'd Range and RADIO_LINK.Required Range are one parameter: a study moves "
         "each "
         "parameter once."},
        {"one name twice, in another case",
         "kind tolerance\nsamples 5\ninput RADIO_LINK.Req'd Range = normal 5 %\ninput radio_link.REQ'D RANGE "
         "= "
         "uniform 1 %\nfigure RADIO_LINK.Link Margin\n",
         "The inputs RADIO_LINK.Req'd Range and radio_link.REQ'D RANGE are one parameter"},
        {"a statement of one value twice",
         "kind tolerance\nsamples 3\nsamples 5\ninput RADIO_LINK.Req'd Range = normal 5 %\n",
         "line 3: \"samples\" was given on line 2: a study takes one"},
    };
    const std::string csv = (folder.path / "twice.csv").string();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BatchRequest request;
        request.sweep = Write("twice.txt", c.study);
        request.sweepOut = csv;
        EXPECT_EQ(Run(request), kBatchError);
        ExpectSaid(err.str(), c.err);
        EXPECT_EQ(folder.Names(), std::set<std::string>{"twice.txt"});
    }
}

namespace {

// A front end that watches a study's stop: armed from StudyBegins to
// StudyEnds, and what the run had written when it ended.
struct WatchedStop : IBatchFrontEnd {
    WatchedStop(std::ostringstream& err, std::string table) : err(err), table(std::move(table)) {}
    void DeliverPosted() override {}
    bool WriteReport(DesignDocument&, const std::string&, std::ostream&, std::ostream&) override {
        return false;
    }
    const std::atomic<bool>* StudyBegins() override {
        ++begun;
        return &stop;
    }
    void StudyEnds() override {
        ++ended;
        saidAtEnd = err.str();
        const auto bytes = ReadWholeFile(table);
        tableAtEnd = bytes ? std::string(bytes->begin(), bytes->end()) : std::string();
    }
    std::ostringstream& err;
    std::string table;
    std::atomic<bool> stop{false};
    int begun = 0, ended = 0;
    std::string saidAtEnd, tableAtEnd;
};

} // namespace

// The stop stays armed until the table is committed and its lines are
// written, so that a signal then cuts nothing; a run stopped before its
// first sample leaves the file it would have written as it was.
TEST_F(DesignBatch, TheStopHoldsUntilTheTableIsInPlaceAndACutBeforeAnySampleTouchesNothing) {
    const std::string csv = (folder.path / "boards.csv").string();
    BatchRequest request;
    request.sweep =
        Write("boards.txt", "kind tolerance\nsamples 3\nparts at tolerance\n"
                            "figure LF_CPP_3C.Loop Bandwidth\nlimit LF_CPP_3C.Phase Margin >= 30\n");
    request.sweepOut = csv;
    WatchedStop whole(err, csv);
    EXPECT_EQ(Run(request, "template_default.qel", &whole), kBatchAllWell) << err.str();
    EXPECT_EQ(whole.begun, 1);
    EXPECT_EQ(whole.ended, 1);
    const auto bytes = ReadWholeFile(csv);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(whole.tableAtEnd, std::string(bytes->begin(), bytes->end()));
    EXPECT_EQ(std::count(whole.tableAtEnd.begin(), whole.tableAtEnd.end(), '\n'), 4);
    EXPECT_EQ(whole.saidAtEnd, err.str());
    ExpectSaid(whole.saidAtEnd, "\nYield ");

    const std::string old = "the table of an earlier run\n";
    Write("boards.csv", old);
    WatchedStop cut(err, csv);
    cut.stop = true;
    EXPECT_EQ(Run(request, "template_default.qel", &cut), kBatchCut) << err.str();
    EXPECT_EQ(cut.tableAtEnd, old);
    EXPECT_EQ(cut.saidAtEnd, err.str());
    ExpectSaid(err.str(), "\nCut at sample 0 of 3\nNo sample was done\n");
    EXPECT_EQ(err.str().find("Yield"), std::string::npos) << err.str();
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"boards.csv", "boards.txt"}));
}
