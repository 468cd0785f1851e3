// A batch run's core on a design without a window, as --batch runs it: each
// --set typed as the parameter list takes it, --export writing a result's
// curves as a table that reads back, --check reading its limits against the
// design's figures; with the exit code and the words of each. This program
// links no Qt.

#include "core/numbers/trace_table.h"
#include "design/design_batch.h"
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
