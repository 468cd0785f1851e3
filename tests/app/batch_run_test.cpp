// The command line without a window: help, the version, and a batch run
// that opens a design, edits it, exports a result, writes the report and
// checks limits, with its exit code and its words on the two streams.

#include "app/batch_run.h"
#include "app/command_line.h"
#include "core/numbers/trace_table.h"
#include "platform/file_io.h"
#include "tests/app/studio_fixture.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using Request = StudioCommandLine::Request;

const std::string kGolden = std::string(QEL_TEST_DATA_DIR) + "/golden/template_default.qel";

TEST(CommandLine, RequestsAnsweredWithoutAWindow) {
    const struct {
        QStringList words;
        Request request;
        const char* refusal;
    } cases[] = {
        {{"qelstudio", "--help"}, Request::kHelp, ""},
        {{"qelstudio", "-h"}, Request::kHelp, ""},
        {{"qelstudio", "-help"}, Request::kHelp, ""},
        {{"qelstudio", "--version"}, Request::kVersion, ""},
        {{"qelstudio", "-v"}, Request::kVersion, ""},
        {{"qelstudio", "--batch", "a.qel"}, Request::kBatch, ""},
        {{"qelstudio", "--bogus"}, Request::kRefused, "Unknown option 'bogus'."},
        {{"qelstudio", "--set", "A.b=1", "a.qel"},
         Request::kRefused,
         "--set, --export, --report and --check need --batch DESIGN.qel."},
        {{"qelstudio", "--batch", "a.qel", "b.qel"},
         Request::kRefused,
         "A batch run takes its design after --batch only: b.qel"},
        {{"qelstudio", "--batch"}, Request::kRefused, "Missing value after '--batch'."},
        {{"qelstudio", "/nologo", "/P", "/d/a.qel"}, Request::kWindow, ""},
        {{"qelstudio"}, Request::kWindow, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        const StudioCommandLine line = ParseCommandLine(c.words);
        EXPECT_EQ(line.request, c.request);
        EXPECT_EQ(line.refusal.toStdString(), c.refusal);
    }
    const StudioCommandLine old = ParseCommandLine({"qelstudio", "/nologo", "/P", "/d/a.qel"});
    EXPECT_FALSE(old.splash);
    EXPECT_TRUE(old.print);
    EXPECT_EQ(old.file, "/d/a.qel");

    const StudioCommandLine batch =
        ParseCommandLine({"qelstudio", "--batch", "a.qel", "--set", "RADIO_LINK.Req'd Range=250m", "--export",
                          "FREQ_DOMAIN.LoopGain=g.csv", "--set", "TRANSMITTER.PA Level=0", "--report",
                          "r.txt", "--check", "limits.txt"});
    EXPECT_EQ(batch.batchDesign, "a.qel");
    EXPECT_EQ(batch.sets, (QStringList{"RADIO_LINK.Req'd Range=250m", "TRANSMITTER.PA Level=0"}));
    EXPECT_EQ(batch.exports, QStringList{"FREQ_DOMAIN.LoopGain=g.csv"});
    EXPECT_EQ(batch.report, "r.txt");
    EXPECT_EQ(batch.check, "limits.txt");
    EXPECT_TRUE(CommandLineHelp().startsWith("Usage: qelstudio [options] [file.qel]"));
}

struct BatchRun : ::testing::Test {
    FreshConfig config;
    QTemporaryDir dir;

    std::string Path(const char* name) const { return dir.filePath(QString::fromLatin1(name)).toStdString(); }
    void Write(const char* name, const std::string& text) const { std::ofstream(Path(name)) << text; }
    int Run(const QStringList& words) {
        QStringList all{"qelstudio"};
        all << words;
        const StudioCommandLine line = ParseCommandLine(all);
        EXPECT_EQ(line.request, Request::kBatch) << line.refusal.toStdString();
        out.str({});
        err.str({});
        return RunBatch(line, out, err);
    }
    std::ostringstream out, err;
};

TEST_F(BatchRun, ExitCodesAndWordsOfEachKindOfRun) {
    Write("limits_pass.txt", "# what the link must do\nRADIO_LINK.Link Margin >= 10 dB\n\n"
                             "Report.Lock Time to 1.0kHz < 1ms\nPOWER_CONS.Battery Life > 1000\n");
    Write("limits_fail.txt", "RADIO_LINK.Link Margin >= 100 dB\nReport.Lock Detect Time < 1ms\n");
    Write("limits_bad.txt", "RADIO_LINK.Link Margin about 10\n");
    Write("limits_unknown.txt", "RADIO_LINK.Flux Capacitance < 1\n");
    auto golden = ReadWholeFile(kGolden);
    ASSERT_TRUE(golden);
    const std::string cut(golden->begin(), golden->begin() + static_cast<long>(golden->size() / 2));
    Write("damaged.qel", cut);

    const QString design = QString::fromStdString(kGolden);
    const struct {
        const char* what;
        QStringList words;
        int exit;
        const char* out; // a text the output holds; empty: no output
        const char* err; // a text the error stream holds; empty: nothing said
    } cases[] = {
        {"a clean run", {"--batch", design, "--set", "RADIO_LINK.Req'd Range=250m"}, kBatchAllWell, "", ""},
        {"a passing check",
         {"--batch", design, "--check", QString::fromStdString(Path("limits_pass.txt"))},
         kBatchAllWell,
         "pass\tRADIO_LINK.Link Margin >= 10 dB\t",
         ""},
        {"a failing check",
         {"--batch", design, "--check", QString::fromStdString(Path("limits_fail.txt"))},
         kBatchCheckFailed,
         "FAIL\tReport.Lock Detect Time < 1ms\tnone",
         ""},
        {"a refused value",
         {"--batch", design, "--set", "RADIO_LINK.Req'd Range=abc"},
         kBatchError,
         "",
         "--set RADIO_LINK.Req'd Range=abc: Syntax Error: Unexpected symbols: abc"},
        {"a parameter the design has not",
         {"--batch", design, "--set", "RADIO_LINK.Flux=1"},
         kBatchError,
         "",
         "the design has no parameter RADIO_LINK.Flux"},
        {"a missing file",
         {"--batch", QString::fromStdString(Path("missing.qel"))},
         kBatchError,
         "",
         "Cannot open the file "},
        {"a damaged file",
         {"--batch", QString::fromStdString(Path("damaged.qel"))},
         kBatchError,
         "",
         "Unexpected file format."},
        {"a limit that is not one",
         {"--batch", design, "--check", QString::fromStdString(Path("limits_bad.txt"))},
         kBatchError,
         "",
         "limits_bad.txt:1: write OBJECT.Figure OP VALUE"},
        {"a figure the design has not",
         {"--batch", design, "--check", QString::fromStdString(Path("limits_unknown.txt"))},
         kBatchError,
         "",
         "the design has no figure RADIO_LINK.Flux Capacitance"},
        {"a result the design has not",
         {"--batch", design, "--export", "FREQ_DOMAIN.Nothing=" + QString::fromStdString(Path("n.csv"))},
         kBatchError,
         "",
         "the design has no result FREQ_DOMAIN.Nothing"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.words), c.exit) << err.str();
        if (*c.out)
            EXPECT_NE(out.str().find(c.out), std::string::npos) << out.str();
        else
            EXPECT_EQ(out.str(), "");
        if (*c.err)
            EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
        else
            EXPECT_EQ(err.str(), "");
    }
}

// An edit is typed as the list takes it and the figures follow it: the link
// margin drops by 20 log10 of the range's ratio under free-space loss.
TEST_F(BatchRun, AnEditMovesTheFiguresAsTheModelSays) {
    Write("limits.txt", "RADIO_LINK.Link Margin > -1000\n");
    auto margin = [this](const QString& range) {
        QStringList words{"--batch", QString::fromStdString(kGolden),
                          "--set",   "RADIO_LINK.Propagation Model=Free Space",
                          "--set",   "RADIO_LINK.Req'd Range=" + range,
                          "--check", QString::fromStdString(Path("limits.txt"))};
        EXPECT_EQ(Run(words), kBatchAllWell) << err.str();
        const std::string text = out.str();
        const std::size_t tab = text.rfind('\t');
        double value = 0;
        EXPECT_EQ(std::sscanf(text.c_str() + tab + 1, "%lf", &value), 1) << text;
        return value;
    };
    EXPECT_NEAR(margin("100m") - margin("1km"), 20.0, 0.02);
}

TEST_F(BatchRun, AnExportReadsBackAsTheResultsCurvesAndTheReportAsText) {
    const std::string csv = Path("gain.csv");
    const std::string report = Path("report.txt");
    ASSERT_EQ(Run({"--batch", QString::fromStdString(kGolden), "--export",
                   "FREQ_DOMAIN.LoopGain=" + QString::fromStdString(csv), "--report",
                   QString::fromStdString(report)}),
              kBatchAllWell)
        << err.str();
    auto bytes = ReadWholeFile(csv);
    ASSERT_TRUE(bytes);
    std::vector<TraceData> traces;
    TraceTableError error;
    ASSERT_TRUE(ParseTraceTable(std::string(bytes->begin(), bytes->end()), traces, error)) << error.reason;
    ASSERT_GE(traces.size(), 1u);
    EXPECT_EQ(traces[0].xUnit, "Hz");
    EXPECT_EQ(traces[0].unit, "dB");
    EXPECT_GT(traces[0].x.size(), 10u);
    // A loop gain falls through 0 dB once, at the loop's unity-gain frequency.
    EXPECT_GT(traces[0].y.front(), 0);
    EXPECT_LT(traces[0].y.back(), 0);

    auto text = ReadWholeFile(report);
    ASSERT_TRUE(text);
    const std::string page(text->begin(), text->end());
    EXPECT_NE(page.find("template_default.qel analysed at"), std::string::npos) << page;
    EXPECT_NE(page.find("Lock Time to 1.0kHz"), std::string::npos) << page;
    EXPECT_EQ(page.find("\\par"), std::string::npos) << "plain text, not RTF";
}

} // namespace

// --sweep: the study's samples as a table that reads back, the edits of
// --set in force, the yield against --min-yield, a study that cannot be
// read said as an error.
TEST_F(BatchRun, SweepWritesItsSamplesAndItsYield) {
    const QString design = QString::fromStdString(kGolden);
    Write("sweep.txt",
          "# the margin over distance\nkind sweep\ninput RADIO_LINK.Req'd Range = list 100 1000\n"
          "figure RADIO_LINK.Link Margin\n");
    const std::string csv = Path("sweep.csv");
    ASSERT_EQ(Run({"--batch", design, "--set", "RADIO_LINK.Propagation Model=Free Space", "--sweep",
                   QString::fromStdString(Path("sweep.txt")), "--sweep-out", QString::fromStdString(csv)}),
              kBatchAllWell)
        << err.str();
    EXPECT_EQ(out.str(), "");
    auto bytes = ReadWholeFile(csv);
    ASSERT_TRUE(bytes);
    std::vector<TraceData> columns;
    TraceTableError error;
    ASSERT_TRUE(ParseTraceTable(std::string(bytes->begin(), bytes->end()), columns, error)) << error.reason;
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[0].xName, "Sample");
    EXPECT_EQ(columns[0].x, (std::vector<double>{1, 2}));
    EXPECT_EQ(columns[0].name, "RADIO_LINK.Req'd Range");
    EXPECT_EQ(columns[0].y, (std::vector<double>{100, 1000}));
    EXPECT_EQ(columns[1].name, "RADIO_LINK.Link Margin");
    EXPECT_EQ(columns[1].unit, "dB");
    ASSERT_EQ(columns[1].y.size(), 2u);
    EXPECT_NEAR(columns[1].y[0] - columns[1].y[1], 20.0, 1e-9);

    // A tolerance run whose limit part of the boards miss.
    Write("boards.txt", "kind tolerance\nseed 3\nsamples 40\ninput RADIO_LINK.Req'd Range = normal 30 %\n"
                        "limit RADIO_LINK.Link Margin >= " +
                            ShortestNumber(columns[1].y[0] - 20 * std::log10(1.1)) + "\n");
    Write("bad.txt", "kind sweep\ninput RADIO_LINK.Req'd Range = log 0 10 3\n");
    const QString boards = QString::fromStdString(Path("boards.txt"));
    const QStringList freeSpace{"--batch", design,
                                "--set",   "RADIO_LINK.Propagation Model=Free Space",
                                "--set",   "RADIO_LINK.Req'd Range=100m"};
    const struct {
        const char* what;
        QStringList words;
        int exit;
        const char* err;
    } cases[] = {
        {"a yield above the least asked", {"--sweep", boards, "--min-yield", "10"}, kBatchAllWell, "Yield "},
        {"a yield below the least asked",
         {"--sweep", boards, "--min-yield", "99.9"},
         kBatchCheckFailed,
         "Yield "},
        {"a least yield that is none",
         {"--sweep", boards, "--min-yield", "all"},
         kBatchError,
         "give a percentage"},
        {"a study that cannot be read",
         {"--sweep", QString::fromStdString(Path("bad.txt"))},
         kBatchError,
         "bad.txt: line 2: a log range runs between values above 0"},
        {"a missing study",
         {"--sweep", QString::fromStdString(Path("none.txt"))},
         kBatchError,
         "Cannot open the study"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(freeSpace + c.words), c.exit) << err.str();
        EXPECT_NE(err.str().find(c.err), std::string::npos) << err.str();
    }
    // Without --sweep-out the table goes to the output: a header and 40 rows.
    ASSERT_EQ(Run(freeSpace + QStringList{"--sweep", boards}), kBatchAllWell) << err.str();
    const std::string table = out.str();
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 41);
    EXPECT_EQ(ParseCommandLine({"qelstudio", "--batch", "a.qel", "--sweep-out", "x.csv"}).refusal,
              "--sweep-out and --min-yield need --sweep STUDY.");
    EXPECT_EQ(ParseCommandLine({"qelstudio", "--sweep", "s.txt"}).refusal,
              "--sweep, --sweep-out and --min-yield need --batch DESIGN.qel.");
}
