// The command line without a window: help, the version, and a batch run
// that opens a design, edits it, exports a result, writes the report and
// checks limits, with its exit code and its words on the two streams; its
// outputs to every kind of target, and what a write that fails or dies leaves.

#include "app/batch_run.h"
#include "app/command_line.h"
#include "app/design_document.h"
#include "core/numbers/sample_draws.h"
#include "core/numbers/trace_table.h"
#include "core/parameters/edit_list_model.h"
#include "core/parameters/parameter_edit.h"
#include "design/design_batch.h"
#include "design/design_study.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "platform/format.h"
#include "platform/help_topics.h"
#include "tests/app/studio_fixture.h"
#include "tests/app_e2e/program_driver.h"
#include "tests/common/output_targets.h"
#include "tests/common/stream_words.h"
#include "views/richtext/rich_edit_doc.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Request = StudioCommandLine::Request;

const std::string kGolden = std::string(QEL_TEST_DATA_DIR) + "/golden/template_default.qel";
const std::string kGoldenTransmitOnly =
    std::string(QEL_TEST_DATA_DIR) + "/golden/lxq3683_ask_868_transmit_only.qel";

// --help names the installed topic that describes the command line, by the
// title the help's contents and index show.
TEST(CommandLine, HelpNamesTheTopicOfTheCommandLine) {
    const std::string path = InstallFolder() + kHelpFolder + kCommandLineTopicFile;
    const auto bytes = ReadWholeFile(path);
    ASSERT_TRUE(bytes) << path;
    const std::string topic(bytes->begin(), bytes->end());
    const std::string title = std::string("<title>") + kCommandLineTopicTitle + "</title>";
    EXPECT_NE(topic.find(title), std::string::npos) << path << " is not titled " << kCommandLineTopicTitle;
    const QString help = CommandLineHelp();
    EXPECT_TRUE(help.contains(QStringLiteral("\"%1\"").arg(QString::fromLatin1(kCommandLineTopicTitle))))
        << help.toStdString();
    // Each switch the topic describes is one the program takes.
    for (const char* word : {"--batch", "--set", "--export", "--report", "--check", "--sweep", "--sweep-out",
                             "--min-yield", "--jobs", "--no-splash"}) {
        EXPECT_TRUE(help.contains(QString::fromLatin1(word))) << word;
        EXPECT_NE(topic.find(word), std::string::npos) << word << " is not in " << path;
    }
    // --batch's line names every way a run ends that the topic's exit codes
    // give: a failed check, a yield below --min-yield, and the signals.
    for (const char* word :
         {"1 when a check fails or the yield is below --min-yield", "Ctrl+C", "SIGTERM", "SIGHUP"})
        EXPECT_TRUE(help.simplified().contains(QString::fromLatin1(word))) << word << "\n"
                                                                           << help.toStdString();
}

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
        // Of two, one would be dropped unsaid.
        {{"qelstudio", "--batch", "a.qel", "--report", "a.txt", "--report", "a.pdf"},
         Request::kRefused,
         "--report is given more than once: a batch run takes one --report."},
        {{"qelstudio", "--batch", "a.qel", "--check", "l1.txt", "--check", "l2.txt"},
         Request::kRefused,
         "--check is given more than once: a batch run takes one --check."},
        // The study's workers: a whole number from 1, given once, with a study.
        {{"qelstudio", "--batch", "a.qel", "--sweep", "s.txt", "--jobs", "0"},
         Request::kRefused,
         "--jobs 0: give the number of workers, a whole number from 1."},
        {{"qelstudio", "--batch", "a.qel", "--sweep", "s.txt", "--jobs", "x"},
         Request::kRefused,
         "--jobs x: give the number of workers, a whole number from 1."},
        {{"qelstudio", "--batch", "a.qel", "--sweep", "s.txt", "--jobs", "-2"},
         Request::kRefused,
         "--jobs -2: give the number of workers, a whole number from 1."},
        {{"qelstudio", "--batch", "a.qel", "--sweep", "s.txt", "--jobs", "2", "--jobs", "3"},
         Request::kRefused,
         "--jobs is given more than once: a batch run takes one --jobs."},
        {{"qelstudio", "--batch", "a.qel", "--jobs", "2"},
         Request::kRefused,
         "--sweep-out, --min-yield and --jobs need --sweep STUDY."},
        {{"qelstudio", "--batch", "a.qel", "--sweep", "s.txt", "--jobs", "3"}, Request::kBatch, ""},
        {{"qelstudio", "/nologo", "/P", "/d/a.qel"}, Request::kWindow, ""},
        {{"qelstudio"}, Request::kWindow, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        const StudioCommandLine line = ParseCommandLine(c.words);
        EXPECT_EQ(line.request, c.request);
        EXPECT_EQ(line.refusal.toStdString(), c.refusal);
    }
    EXPECT_EQ(ParseCommandLine({"qelstudio", "--batch", "a.qel", "--sweep", "s.txt", "--jobs", "3"}).jobs, 3);
    EXPECT_EQ(ParseCommandLine({"qelstudio", "--batch", "a.qel", "--sweep", "s.txt"}).jobs, 0);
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
    // progressLine: the study's progress on the error stream, as on a terminal.
    int Run(const QStringList& words, bool progressLine = false) {
        QStringList all{"qelstudio"};
        all << words;
        const StudioCommandLine line = ParseCommandLine(all);
        EXPECT_EQ(line.request, Request::kBatch) << line.refusal.toStdString();
        out.str({});
        err.str({});
        return RunBatch(line, out, err, progressLine);
    }
    // The table a run wrote, as Load Trace reads it; none when it does not read.
    std::vector<TraceData> Table(const std::string& path) const {
        std::vector<TraceData> traces;
        const auto bytes = ReadWholeFile(path);
        EXPECT_TRUE(bytes) << path;
        TraceTableError error;
        if (bytes && !ParseTraceTable(std::string(bytes->begin(), bytes->end()), traces, error)) {
            ADD_FAILURE() << path << ", line " << error.line << ": " << error.reason;
            traces.clear();
        }
        return traces;
    }
    std::ostringstream out, err;
};

TEST_F(BatchRun, ExitCodesAndWordsOfEachKindOfRun) {
    Write("limits_pass.txt", "# what the link must do\nRADIO_LINK.Link Margin >= 10 dB\n\n"
                             "Report.Lock Time to 1.0kHz < 1ms\nPOWER_CONS.Battery Life > 1000\n");
    Write("limits_fail.txt", "RADIO_LINK.Link Margin >= 100 dB\nReport.Lock Detect Time < 1ms\n");
    Write("limits_bad.txt", "RADIO_LINK.Link Margin about 10\n");
    Write("limits_unknown.txt", "RADIO_LINK.Flux Capacitance < 1\n");
    // Nothing switches the residual FM on: it is no figure to check.
    Write("limits_never.txt", "Report.Residual FM < 1 kHz\n");
    auto golden = ReadWholeFile(kGolden);
    ASSERT_TRUE(golden);
    const std::string cut(golden->begin(), golden->begin() + static_cast<long>(golden->size() / 2));
    Write("damaged.qel", cut);
    const std::string bom = "\xEF\xBB\xBF";
    Write("limits_bom.txt", bom + "RADIO_LINK.Link Margin >= 10 dB\n");
    Write("limits_utf16.txt", std::string("\xFF\xFER\0A\0D\0", 8));
    Write("limits_none.txt", "# the limits come later\n\n");
    Write("limits_rows.txt", "POWER_CONS.Idle/Rx Time > 0\nPOWER_CONS.Sleep Current > 0\n");
    Write("limits_operator.txt", "RADIO_LINK.Link Margin => 10\n");
    Write("study_units.txt", "kind sweep\ninput LF_CPP_3C.Loop Bandwidth = list 20k 30kHz\n"
                             "figure LF_CPP_3C.Phase Margin\n");
    Write("study_bom.txt", bom + "kind sweep\ninput RADIO_LINK.Req'd Range = list 100 1000\n"
                                 "figure RADIO_LINK.Link Margin\n");
    Write("study_latin1.txt", "kind sweep\n# 100 \xB5m steps\n");
    Write("limits_20us.txt", "POWER_CONS.Idle/Rx Time <= 20us\n");
    Write("limits_tiny.txt", "RADIO_LINK.Link Margin >= 1e-400\n");
    Write("study_tiny.txt", "kind sweep\ninput RADIO_LINK.Req'd Range = list 100 1e-400\n"
                            "figure RADIO_LINK.Link Margin\n");
    auto file = [this](const char* name) { return QString::fromStdString(Path(name)); };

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
         "FAIL\tReport.Lock Detect Time < 1ms\tnot computed: off in this design",
         ""},
        // The receive path of a transmitter-only design computes no margin.
        {"a figure the design leaves out",
         {"--batch", QString::fromStdString(kGoldenTransmitOnly), "--check", file("limits_bom.txt")},
         kBatchCheckFailed,
         "FAIL\tRADIO_LINK.Link Margin >= 10 dB\tnot computed: off in this design\n",
         ""},
        {"a refused value",
         {"--batch", design, "--set", "RADIO_LINK.Req'd Range=abc"},
         kBatchError,
         "",
         "--set RADIO_LINK.Req'd Range=abc: Syntax Error: \"abc\" is not a number\n"},
        // A script's number: a unit the reader does not know is named whole
        // (its "f" is no femto); a bare number is in the row's own unit,
        // whatever group the row shows (Idle/Rx Time shows ms), and a typed
        // micro sign reads as u.
        {"a unit no row reads",
         {"--batch", design, "--set", "RADIO_LINK.Req'd Range=5 furlongs"},
         kBatchError,
         "",
         "--set RADIO_LINK.Req'd Range=5 furlongs: Syntax Error: \"furlongs\" is no unit of this "
         "value, which is in m"},
        {"a bare number in the row's unit",
         {"--batch", design, "--set", "POWER_CONS.Idle/Rx Time=0.02", "--set",
          "POWER_CONS.Sleep Current=0.0000002", "--check", file("limits_rows.txt")},
         kBatchAllWell,
         "pass\tPOWER_CONS.Idle/Rx Time > 0\t20.00ms\npass\tPOWER_CONS.Sleep Current > 0\t200.0nA\n",
         ""},
        {"a micro sign",
         {"--batch", design, "--set", "POWER_CONS.Idle/Rx Time=100\xC2\xB5s", "--check",
          file("limits_rows.txt")},
         kBatchAllWell,
         "pass\tPOWER_CONS.Idle/Rx Time > 0\t100.0",
         ""},
        // An engineering letter is the decimal it writes: 20us is 2e-5 to
        // the last bit.
        {"a letter read as its exponent form",
         {"--batch", design, "--set", "POWER_CONS.Idle/Rx Time=2e-5", "--check", file("limits_20us.txt")},
         kBatchAllWell,
         "pass\tPOWER_CONS.Idle/Rx Time <= 20us\t",
         ""},
        // A number nearer 0 than any double is refused alike by --set, a
        // limit and a study: it would read as 0.
        {"a number too small for a double in --set",
         {"--batch", design, "--set", "RADIO_LINK.Req'd Range=1e-400"},
         kBatchError,
         "",
         "--set RADIO_LINK.Req'd Range=1e-400: Syntax Error: \"1e-400\" is too small a number"},
        {"a number too small for a double in a limit",
         {"--batch", design, "--check", file("limits_tiny.txt")},
         kBatchError,
         "",
         "limits_tiny.txt:1: Syntax Error: \"1e-400\" is too small a number"},
        {"a number too small for a double in a study",
         {"--batch", design, "--sweep", file("study_tiny.txt")},
         kBatchError,
         "",
         "Input RADIO_LINK.Req'd Range: Syntax Error: \"1e-400\" is too small a number"},
        // A figure that is not finite fails every limit and says so.
        {"a figure that is not finite",
         {"--batch", design, "--set", "RADIO_LINK.Req'd Range=4.9e-324", "--check", file("limits_bom.txt")},
         kBatchCheckFailed,
         "FAIL\tRADIO_LINK.Link Margin >= 10 dB\tnot computed: not finite\n",
         ""},
        {"a wrong operator",
         {"--batch", design, "--check", file("limits_operator.txt")},
         kBatchError,
         "",
         "limits_operator.txt:1: \"=>\" is not an operator of a limit: write OBJECT.Figure OP VALUE "
         "with OP one of < <= > >=\n"},
        // Beside a table on standard output the check's lines go to the
        // error stream: the output is the table alone.
        {"a check beside a table on standard output",
         {"--batch", design, "--check", file("limits_bom.txt"), "--sweep", file("study_bom.txt")},
         kBatchAllWell,
         "Sample,RADIO_LINK.Req'd Range (m),RADIO_LINK.Link Margin (dB),Message id\n1,100,",
         "pass\tRADIO_LINK.Link Margin >= 10 dB\t"},
        // A warning of the calculation, said with the help it has, not with
        // the message window's right click a batch run has no window for.
        {"a warning of the calculation",
         {"--batch", design, "--set", "FREQ_DOMAIN.Start Frequency=15kHz"},
         kBatchAllWell,
         "",
         "\tWarning: Frequency range too small for phase jitter calculation: channel not within limits of "
         "frequency domain analysis\n\t\t1 warning,  processing complete \n\t\tFor help on messages, see the "
         "topic \"Messages\" of the help"},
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
        {"a figure no design computes",
         {"--batch", design, "--check", QString::fromStdString(Path("limits_never.txt"))},
         kBatchError,
         "",
         "the design has no figure Report.Residual FM"},
        {"a result the design has not",
         {"--batch", design, "--export", "FREQ_DOMAIN.Nothing=" + QString::fromStdString(Path("n.csv"))},
         kBatchError,
         "",
         "the design has no result FREQ_DOMAIN.Nothing"},
        // A refusal names what the design holds instead.
        {"a result named as no plot names it",
         {"--batch", design, "--export", "FREQ_DOMAIN.PhaseNoise=" + QString::fromStdString(Path("n.csv"))},
         kBatchError,
         "",
         "the design has no result FREQ_DOMAIN.PhaseNoise; the results of FREQ_DOMAIN are "},
        {"a parameter named by part of its name",
         {"--batch", design, "--set", "RADIO_LINK.Range=250m"},
         kBatchError,
         "",
         "--set RADIO_LINK.Range=250m: the design has no parameter RADIO_LINK.Range; nearest: "
         "RADIO_LINK.Req'd Range (Required Range), RADIO_LINK.Max Range (Maximum Range)\n"},
        // Standard output takes one output: the run is refused before it
        // opens the design when more would go there.
        {"an export and the report on standard output",
         {"--batch", design, "--export", "FREQ_DOMAIN.LoopGain=" + file("table.csv"), "--export",
          "FREQ_DOMAIN.LoopGain=-", "--report", "/dev/stdout"},
         kBatchError,
         "",
         "Only one output can go to standard output: --export FREQ_DOMAIN.LoopGain=-, --report "
         "/dev/stdout\n"},
        {"the sweep's table and the report there",
         {"--batch", design, "--sweep", file("study_bom.txt"), "--report", "-"},
         kBatchError,
         "",
         "--report -, --sweep "},
        {"the sweep's table there by two names",
         {"--batch", design, "--sweep", file("study_bom.txt"), "--sweep-out", "/dev/fd/1", "--export",
          "FREQ_DOMAIN.LoopGain=-"},
         kBatchError,
         "",
         "Only one output can go to standard output"},
        // Limits and studies are UTF-8, a byte-order mark passed over; a
        // limits file that checks nothing fails the run.
        {"limits with a byte-order mark",
         {"--batch", design, "--check", file("limits_bom.txt")},
         kBatchAllWell,
         "pass\tRADIO_LINK.Link Margin >= 10 dB\t",
         ""},
        {"limits in UTF-16",
         {"--batch", design, "--check", file("limits_utf16.txt")},
         kBatchError,
         "",
         "limits_utf16.txt: not UTF-8 text"},
        {"limits without a limit",
         {"--batch", design, "--check", file("limits_none.txt")},
         kBatchError,
         "",
         "limits_none.txt: the file holds no limit"},
        {"a study with a byte-order mark",
         {"--batch", design, "--sweep", file("study_bom.txt")},
         kBatchAllWell,
         "Sample,",
         "study_bom.txt: Sweep of 2 points\n"},
        // A study's numbers take engineering letters and units.
        {"a study whose values carry letters and units",
         {"--batch", design, "--sweep", file("study_units.txt")},
         kBatchAllWell,
         "Sample,LF_CPP_3C.Loop Bandwidth (Hz),LF_CPP_3C.Phase Margin (deg),Message id\n1,20000,",
         "study_units.txt: Input: LF_CPP_3C.Loop Bandwidth = list 20k 30kHz\n"},
        {"a study in Latin-1",
         {"--batch", design, "--sweep", file("study_latin1.txt")},
         kBatchError,
         "",
         "study_latin1.txt: not UTF-8 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.words), c.exit) << err.str();
        ExpectSaid(out.str(), c.out);
        ExpectSaid(err.str(), c.err);
        EXPECT_EQ(err.str().find("right click"), std::string::npos) << err.str();
    }
    EXPECT_FALSE(QFileInfo::exists(file("table.csv"))) << "a refused run wrote an output";
    // The phase noise a plot shows is among the results named.
    EXPECT_EQ(Run({"--batch", design, "--export", "FREQ_DOMAIN.PhaseNoise=" + file("n.csv")}), kBatchError);
    EXPECT_NE(err.str().find("OutputPhaseNoise"), std::string::npos) << err.str();
}

// Every switch's argument a run says back is cut after 80 characters in
// each place it is quoted, and shows its control and reordering characters
// as their codes: file names, results, percentages, worker counts, options,
// names and a sweep's list.
TEST_F(BatchRun, EveryArgumentSaidBackIsCutAndShownByItsCodes) {
    // 300 characters: an escape sequence that would clear the terminal, a
    // right-to-left override, then tildes, which no message of the program holds.
    const std::string given = "\x1B[2J\xE2\x80\xAE" + std::string(295, '~');
    const QString arg = QString::fromStdString(given);
    ASSERT_EQ(arg.size(), 300);
    const QString design = QString::fromStdString(kGolden);
    Write("study.txt",
          "kind sweep\ninput RADIO_LINK.Req'd Range = list 100 200\nfigure RADIO_LINK.Link Margin\n");
    Write("limits.txt", "RADIO_LINK.Link Margin > 0\n");
    const QString study = QString::fromStdString(Path("study.txt"));
    // A name in a folder that exists, so that the name itself is what fails.
    const QString named = QString::fromStdString(Path("")) + arg;
    const struct {
        const char* what;
        QStringList words;
    } cases[] = {
        {"--batch", {"qelstudio", "--batch", named}},
        {"--set", {"qelstudio", "--batch", design, "--set", "RADIO_LINK." + arg + "=1"}},
        {"--export's result", {"qelstudio", "--batch", design, "--export", "FREQ_DOMAIN." + arg + "=t.csv"}},
        {"--export's file", {"qelstudio", "--batch", design, "--export", "FREQ_DOMAIN.LoopGain=" + named}},
        {"--export's form", {"qelstudio", "--batch", design, "--export", arg}},
        {"--report", {"qelstudio", "--batch", design, "--report", named + ".txt"}},
        {"--check", {"qelstudio", "--batch", design, "--check", named}},
        {"--sweep", {"qelstudio", "--batch", design, "--sweep", named}},
        {"--sweep-out", {"qelstudio", "--batch", design, "--sweep", study, "--sweep-out", named}},
        {"--min-yield", {"qelstudio", "--batch", design, "--sweep", study, "--min-yield", arg}},
        {"--jobs", {"qelstudio", "--batch", design, "--sweep", study, "--jobs", arg}},
        {"a second design", {"qelstudio", "--batch", design, arg}},
        {"an option", {"qelstudio", "--" + arg}},
        {"two outputs on standard output",
         {"qelstudio", "--batch", design, "--report", "-", "--sweep", named}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const StudioCommandLine line = ParseCommandLine(c.words);
        out.str({});
        err.str({});
        if (line.request == Request::kBatch)
            EXPECT_EQ(RunBatch(line, out, err, false), kBatchError);
        else
            err << line.refusal.toStdString() << '\n';
        const std::string said = err.str();
        EXPECT_EQ(said.find('\x1B'), std::string::npos) << said;
        EXPECT_EQ(said.find("\xE2\x80\xAE"), std::string::npos) << said;
        EXPECT_NE(said.find("\\x1B[2J\\u202E~"), std::string::npos) << said;
        // Each quote of it holds at most 80 of its characters.
        std::size_t run = 0, longest = 0;
        for (char ch : said) {
            run = ch == '~' ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        EXPECT_LE(longest, 80u) << said;
    }

    // A sweep's set-up line cuts a long list.
    std::string list = "kind sweep\ninput RADIO_LINK.Req'd Range = list";
    for (int i = 0; i < 61; ++i)
        list += " " + std::to_string(1000 + 10 * i);
    Write("long.txt", list + "\nfigure RADIO_LINK.Link Margin\n");
    EXPECT_EQ(Run({"--batch", design, "--sweep", QString::fromStdString(Path("long.txt")), "--sweep-out",
                   QString::fromStdString(Path("long.csv"))}),
              kBatchAllWell)
        << err.str();
    const std::string said = err.str();
    const std::size_t input = said.find("Input: ");
    ASSERT_NE(input, std::string::npos) << said;
    const std::string line = said.substr(input + 7, said.find('\n', input) - input - 7);
    EXPECT_EQ(line, "RADIO_LINK.Req'd Range = list 1000 1010 1020 1030 1040 1050 1060 1070 1080 1090 ...");
}

// What a run quotes of its input is cut after 80 characters and shows its
// control and reordering characters as their codes: a megabyte given to
// --set is not said back whole, nor can it move the terminal's caret or
// turn the text around.
TEST_F(BatchRun, InputQuotedInMessagesIsCutAndShownByItsCodes) {
    const std::string value = "\xE2\x80\xAE\x1B[2J5" + std::string(1 << 20, 'x');
    const QString set = QString::fromStdString("RADIO_LINK.Req'd Range=" + value);
    EXPECT_EQ(Run({"--batch", QString::fromStdString(kGolden), "--set", set}), kBatchError);
    const std::string said = err.str();
    EXPECT_LT(said.size(), 400u) << said.size();
    EXPECT_EQ(said.find('\x1B'), std::string::npos);
    EXPECT_EQ(said.find("\xE2\x80\xAE"), std::string::npos);
    EXPECT_NE(said.find("Syntax Error: \"\\u202E\\x1B[2J5xxx"), std::string::npos) << said;
    EXPECT_NE(said.find("x...\" is not a number\n"), std::string::npos) << said;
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
    const std::vector<TraceData> traces = Table(csv);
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

// The lines from the report's "Summary of Settings" to its end, the empty
// ones at the end aside.
std::vector<std::string> SummaryLines(const std::string& report) {
    std::vector<std::string> lines;
    std::istringstream in(report);
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        inside = inside || line.find("Summary of Settings") != std::string::npos;
        if (inside) lines.push_back(line);
    }
    while (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

struct BatchReportAndWindow : StudioFixture {};

// A text report sums up the settings as the Report page of the same design
// in a window does: the same lines, one per row the parameter list shows.
TEST_F(BatchReportAndWindow, TheTextReportHoldsTheSummaryOfSettingsOfTheReportPage) {
    StartProgram();
    const QString design = QString::fromLatin1(QEL_TEST_DATA_DIR) + "/golden/lxq3683_fsk_transceiver.qel";
    CChildFrame* child = studio.Frame()->OpenDocumentFile(design);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(WaitUntil([this] { return !studio.Frame()->AnyCalculating(); }, 20000));
    QELStudioDoc* doc = child->Document();
    ASSERT_NE(doc->GetReportPage(), nullptr);
    if (DeferredCalls* calls = GetDeferredCalls()) calls->Flush();
    const std::vector<std::string> page =
        SummaryLines(doc->GetReportPage()->Document()->toPlainText().toStdString());
    // The rows the list shows, each a line of the summary.
    std::vector<std::string> rows;
    doc->GetEditList()->CollectText(rows);
    ASSERT_GT(rows.size(), 100u);
    EXPECT_GT(page.size(), rows.size());

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("report.txt"));
    std::ostringstream out, err;
    ASSERT_EQ(RunBatch(ParseCommandLine({"qelstudio", "--batch", design, "--report", file}), out, err),
              kBatchAllWell)
        << err.str();
    const auto text = ReadWholeFile(file.toStdString());
    ASSERT_TRUE(text);
    EXPECT_EQ(SummaryLines(std::string(text->begin(), text->end())), page);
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
    const std::vector<TraceData> columns = Table(csv);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[2].name, "Message id");
    EXPECT_EQ(columns[2].y, (std::vector<double>{0, 0}));
    EXPECT_EQ(columns[0].xName, "Sample");
    EXPECT_EQ(columns[0].x, (std::vector<double>{1, 2}));
    EXPECT_EQ(columns[0].name, "RADIO_LINK.Req'd Range");
    EXPECT_EQ(columns[0].unit, "m");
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
        std::string err;
    } cases[] = {
        {"a yield above the least asked",
         {"--sweep", boards, "--min-yield", "10"},
         kBatchAllWell,
         "samples inside every limit; 99 % interval "},
        {"a yield below the least asked",
         {"--sweep", boards, "--min-yield", "99.9"},
         kBatchCheckFailed,
         ", below --min-yield 99.9 %\n"},
        {"a least yield for a study without limits",
         {"--sweep", QString::fromStdString(Path("sweep.txt")), "--min-yield", "50"},
         kBatchError,
         "--min-yield 50: " + Path("sweep.txt") + " has no limit, so its run has no yield to hold to it\n"},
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
    EXPECT_EQ(err.str().find('\r'), std::string::npos) << err.str();
    // On a terminal a progress line is rewritten in place and ended before
    // the yield; the table is the same, whatever the workers.
    ASSERT_EQ(Run(freeSpace + QStringList{"--sweep", boards, "--jobs", "3"}, true), kBatchAllWell)
        << err.str();
    EXPECT_EQ(out.str(), table);
    const std::size_t last = err.str().rfind("\r40 of 40 samples, ");
    ASSERT_NE(last, std::string::npos) << err.str();
    const std::size_t end = err.str().find('\n', last);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(err.str().compare(end + 1, 6, "Yield "), 0) << err.str();
    EXPECT_EQ(ParseCommandLine({"qelstudio", "--batch", "a.qel", "--sweep-out", "x.csv"}).refusal,
              "--sweep-out, --min-yield and --jobs need --sweep STUDY.");
    EXPECT_EQ(ParseCommandLine({"qelstudio", "--sweep", "s.txt"}).refusal,
              "--sweep, --sweep-out, --min-yield and --jobs need --batch DESIGN.qel.");
}

// The progress line: samples done of the total, the rate so far and the
// time left at that rate, in seconds, minutes or hours.
TEST(ProgressLine, SaysTheSamplesDoneTheRateAndTheTimeLeft) {
    const struct {
        int done, total;
        double seconds;
        const char* text;
    } cases[] = {
        {0, 100, 0.0, "0 of 100 samples"},
        {0, 100, 3.0, "0 of 100 samples"},
        {2400, 10000, 2.955, "2400 of 10000 samples, 812 a second, 10 s left"},
        {100, 100000, 1.0, "100 of 100000 samples, 100 a second, 16 min 39 s left"},
        {10, 1000000, 1.0, "10 of 1000000 samples, 10 a second, 27 h 46 min left"},
        {5, 5, 0.5, "5 of 5 samples, 10 a second, 0 s left"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProgressLineText(c.done, c.total, c.seconds), c.text);
}

// The yield line shows why --min-yield passed or failed: the counts, and
// the share to as many decimals as put it on the side of the least yield
// the gate puts it (the share itself, not its rounding, is compared).
// A sample whose pass ends in an error has no figures: the phase-margin
// sweep of the kept transceiver writes nan and the error's number in the
// rows whose last pole falls too low (Error 201), and the table reads back
// as Load Trace reads it.
TEST_F(BatchRun, ASampleWhosePassFailsWritesNanAndItsErrorsNumber) {
    const QString design =
        QString::fromStdString(std::string(QEL_TEST_DATA_DIR) + "/golden/lxq3683_fsk_transceiver.qel");
    Write("margin.txt", "kind sweep\ninput LF_CPP_3C.Phase Margin = list 45 60 70 75 80 85 89\n"
                        "figure LF_CPP_3C.C1\nfigure LF_CPP_3C.R2\nfigure Report.Lock Time to 1.0kHz\n");
    const std::string csv = Path("margin.csv");
    ASSERT_EQ(Run({"--batch", design, "--sweep", QString::fromStdString(Path("margin.txt")), "--sweep-out",
                   QString::fromStdString(csv)}),
              kBatchAllWell)
        << err.str();
    EXPECT_NE(err.str().find("2 of 7 samples: Error 201: Loop Filter Error - "), std::string::npos)
        << err.str();
    const std::vector<TraceData> columns = Table(csv);
    ASSERT_EQ(columns.size(), 5u);
    EXPECT_EQ(columns.back().name, "Message id");
    EXPECT_EQ(columns.back().y, (std::vector<double>{0, 0, 0, 0, 0, 201, 201}));
    for (std::size_t f = 1; f <= 3; ++f) {
        SCOPED_TRACE(columns[f].name);
        ASSERT_EQ(columns[f].y.size(), 7u);
        for (std::size_t i = 0; i < 7; ++i)
            EXPECT_EQ(std::isnan(columns[f].y[i]), i >= 5) << i;
    }
    // The computed points move with the margin: no row repeats another's C1.
    for (std::size_t i = 1; i < 5; ++i)
        EXPECT_NE(columns[1].y[i], columns[1].y[i - 1]) << i;
}

// The yield counts a sample whose draw its row refused outside every limit:
// recomputed from the table, refusals counted as failures, it is the yield
// the run prints. A board keeps its loop filter's parts, so a margin spread
// (a filter redesigned per board) is refused at set-up.
TEST_F(BatchRun, TheYieldCountsRefusedSamplesOutside) {
    const QString design =
        QString::fromStdString(std::string(QEL_TEST_DATA_DIR) + "/golden/lxq3683_fsk_transceiver.qel");
    Write("margin.txt", "kind tolerance\nseed 7\nsamples 40\ninput LF_CPP_3C.Phase Margin = uniform 8\n"
                        "limit LF_CPP_3C.Phase Margin <= 86\n");
    EXPECT_EQ(Run({"--batch", design, "--sweep", QString::fromStdString(Path("margin.txt"))}), kBatchError);
    EXPECT_NE(
        err.str().find("Input LF_CPP_3C.Phase Margin: \"Phase Margin\" is not an input: calculated while "
                       "Specify is Components"),
        std::string::npos)
        << err.str();
    // Ranges below 0 m, and parts below 0, are beyond their rows' limits.
    Write("boards.txt", "kind tolerance\nseed 7\nsamples 40\n"
                        "input LF_CPP_3C.R1 = normal 150 %\n"
                        "input RADIO_LINK.Req'd Range = normal 80\n"
                        "figure LF_CPP_3C.Loop Bandwidth\nlimit LF_CPP_3C.Phase Margin <= 86\n"
                        "limit RADIO_LINK.Link Margin >= 0 dB\n");
    const std::string csv = Path("boards.csv");
    ASSERT_EQ(Run({"--batch", design, "--set", "LF_CPP_3C.Phase Margin=80", "--sweep",
                   QString::fromStdString(Path("boards.txt")), "--sweep-out", QString::fromStdString(csv)}),
              kBatchAllWell)
        << err.str();
    const std::vector<TraceData> columns = Table(csv);
    // Sample, the two inputs, the figure and the limits' two, the message id.
    ASSERT_EQ(columns.size(), 6u);
    const std::vector<double>& part = columns[0].y;
    const std::vector<double>& range = columns[1].y;
    const std::vector<double>& phase = columns[3].y;
    const std::vector<double>& link = columns[4].y;
    const std::vector<double>& id = columns[5].y;
    int inside = 0, refused = 0;
    for (std::size_t i = 0; i < id.size(); ++i) {
        SCOPED_TRACE(i);
        if (range[i] <= 0 || part[i] <= 0) {
            EXPECT_EQ(id[i], kEditOutsideLimits);
            ++refused;
        } else {
            EXPECT_EQ(id[i], 0);
        }
        EXPECT_EQ(std::isnan(phase[i]), id[i] != 0);
        if (phase[i] <= 86 && link[i] >= 0) ++inside;
    }
    ASSERT_GT(refused, 0);
    EXPECT_NE(err.str().find(std::to_string(refused) + " of 40 samples: a draw the row cannot take"),
              std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("(" + std::to_string(inside) + " of 40 samples inside every limit"),
              std::string::npos)
        << err.str();
}

// ---- Where the outputs go, and what is left when a write fails or dies.

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
    const auto bytes = ReadWholeFile(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<missing>");
}

bool IsTable(const std::string& bytes) {
    std::vector<TraceData> traces;
    TraceTableError error;
    return ParseTraceTable(bytes, traces, error) && !traces.empty();
}

bool IsReportText(const std::string& bytes) {
    return bytes.find("Lock Time to 1.0kHz") != std::string::npos;
}

// A whole PDF: its head, and its trailer's end-of-file mark at the end.
bool IsWholePdf(const std::string& bytes) {
    const std::size_t end = bytes.rfind("%%EOF");
    return bytes.rfind("%PDF-", 0) == 0 && end != std::string::npos && bytes.size() - end <= 7;
}

// The page objects of a PDF.
int PdfPages(const std::string& bytes) {
    int pages = 0;
    for (std::size_t at = bytes.find("/Type /Page"); at != std::string::npos;
         at = bytes.find("/Type /Page", at + 1))
        if (at + 11 < bytes.size() && bytes[at + 11] != 's') ++pages;
    return pages;
}

// Standard output (or error) on another descriptor for a while, the test's
// own put back at the end.
class Redirected {
public:
    Redirected(int stream, int fd) : m_stream(stream), m_saved(::dup(stream)) {
        std::fflush(nullptr);
        ::dup2(fd, stream);
    }
    ~Redirected() {
        std::fflush(nullptr);
        ::dup2(m_saved, m_stream);
        ::close(m_saved);
    }

private:
    int m_stream;
    int m_saved;
};

} // namespace

// Each output of a run, to each kind of target: a regular file, a link to
// one and a link to nothing are written whole (the links kept); a device
// and a FIFO are written in place and stay what they are; "-" is the run's
// output stream; /dev/stdout is the descriptor the run was given, whether a
// pipe or a file opened for appending; a folder is refused.
TEST_F(BatchRun, EachOutputGoesToWhatItsNameStandsFor) {
    Write("sweep.txt",
          "kind sweep\ninput RADIO_LINK.Req'd Range = list 100 1000\nfigure RADIO_LINK.Link Margin\n");
    const QString sweep = QString::fromStdString(Path("sweep.txt"));
    const struct {
        const char* what;
        const char* suffix;
        QStringList (*words)(const QString& study, const QString& target);
        bool (*valid)(const std::string& bytes);
    } outputs[] = {
        {"--sweep-out", ".csv",
         [](const QString& study, const QString& target) {
             return QStringList{"--sweep", study, "--sweep-out", target};
         },
         IsTable},
        {"--export", ".csv",
         [](const QString&, const QString& target) {
             return QStringList{"--export", "FREQ_DOMAIN.LoopGain=" + target};
         },
         IsTable},
        {"--report .txt", ".txt",
         [](const QString&, const QString& target) {
             return QStringList{"--report", target};
         },
         IsReportText},
        {"--report .pdf", ".pdf",
         [](const QString&, const QString& target) {
             return QStringList{"--report", target};
         },
         IsWholePdf},
    };
    enum Kind { kRegular, kLink, kDangling, kDevice, kFifo, kDash, kStdoutPipe, kStdoutAppended, kFolder };
    const char* const kinds[] = {
        "a regular file",        "a link to a regular file",       "a link to nothing",
        "a character device",    "a FIFO with a reader",           "-",
        "/dev/stdout on a pipe", "/dev/stdout appended to a file", "a folder"};
    const bool devices = MakeNullDevice(Path("probe"));
    for (int kind = kRegular; kind <= kFolder; ++kind) {
        for (const auto& output : outputs) {
            const bool standardOutput = kind == kDash || kind == kStdoutPipe || kind == kStdoutAppended;
            // A report to standard output is its text: a PDF cannot be named there.
            if ((standardOutput && output.suffix == std::string(".pdf")) || (kind == kDevice && !devices))
                continue;
            SCOPED_TRACE(std::string(output.what) + " to " + kinds[kind]);
            const std::string name = "k" + std::to_string(kind) + "_" + std::string(output.what).substr(2, 6);
            const fs::path target = Path((name + output.suffix).c_str());
            const fs::path got = Path((name + ".got").c_str());
            std::string given = target.string();
            std::unique_ptr<ForkedReader> reader;
            std::unique_ptr<Redirected> stdoutTo;
            int pipeEnds[2] = {-1, -1};
            int appended = -1;
            switch (kind) {
            case kRegular:
                Write((name + output.suffix).c_str(), "old");
                break;
            case kLink:
                Write((name + ".real").c_str(), "old");
                fs::create_symlink(name + ".real", target);
                break;
            case kDangling:
                fs::create_symlink(name + ".made", target);
                break;
            case kDevice:
                ASSERT_TRUE(MakeNullDevice(target));
                break;
            case kFifo:
                ASSERT_EQ(::mkfifo(target.c_str(), 0600), 0);
                reader = std::make_unique<ForkedReader>(target, got);
                break;
            case kDash:
                given = "-";
                break;
            case kStdoutPipe:
                given = "/dev/stdout";
                ASSERT_EQ(::pipe(pipeEnds), 0);
                reader = std::make_unique<ForkedReader>(pipeEnds[0], pipeEnds[1], got);
                stdoutTo = std::make_unique<Redirected>(STDOUT_FILENO, pipeEnds[1]);
                ::close(pipeEnds[1]);
                break;
            case kStdoutAppended:
                given = "/dev/stdout";
                Write((name + ".log").c_str(), "earlier line\n");
                appended = ::open(Path((name + ".log").c_str()).c_str(), O_WRONLY | O_APPEND);
                ASSERT_GE(appended, 0);
                stdoutTo = std::make_unique<Redirected>(STDOUT_FILENO, appended);
                ::close(appended);
                break;
            case kFolder:
                fs::create_directory(target);
                break;
            }
            const int exit = Run(QStringList{"--batch", QString::fromStdString(kGolden)} +
                                 output.words(sweep, QString::fromStdString(given)));
            stdoutTo.reset();
            if (kind == kFolder) {
                EXPECT_EQ(exit, kBatchError);
                EXPECT_NE(err.str().find("Cannot write the file " + given + ": it is a folder"),
                          std::string::npos)
                    << err.str();
                EXPECT_TRUE(fs::is_directory(target));
                continue;
            }
            EXPECT_EQ(exit, kBatchAllWell) << err.str();
            std::string bytes;
            switch (kind) {
            case kRegular:
                bytes = ReadText(target);
                break;
            case kLink:
                EXPECT_TRUE(fs::is_symlink(target));
                bytes = ReadText(Path((name + ".real").c_str()));
                break;
            case kDangling:
                EXPECT_TRUE(fs::is_symlink(target));
                bytes = ReadText(Path((name + ".made").c_str()));
                break;
            case kDevice:
                EXPECT_TRUE(IsCharacterDevice(target));
                continue;
            case kFifo:
                bytes = reader->Finish();
                EXPECT_TRUE(IsFifo(target));
                break;
            case kDash:
                bytes = out.str();
                break;
            case kStdoutPipe:
                bytes = reader->Finish();
                break;
            case kStdoutAppended: {
                const std::string log = ReadText(Path((name + ".log").c_str()));
                ASSERT_EQ(log.rfind("earlier line\n", 0), 0u) << log.substr(0, 100);
                bytes = log.substr(13);
                break;
            }
            }
            EXPECT_TRUE(output.valid(bytes)) << bytes.size() << " bytes: " << bytes.substr(0, 200);
            if (kind != kDash) {
                EXPECT_EQ(out.str(), "");
            }
        }
    }
}

// The standard streams are checked at the end of the run: a table on a full
// device, or on a pipe whose reader left while SIGPIPE is ignored, ends the
// run with exit 2 and the system's reason on standard error.
TEST_F(BatchRun, AStandardOutputThatFailsEndsTheRunWithItsReason) {
    Write("sweep.txt",
          "kind sweep\ninput RADIO_LINK.Req'd Range = list 100 1000\nfigure RADIO_LINK.Link Margin\n");
    const BrokenOutputs broken;
    const struct {
        const char* what;
        int fd;
        const char* reason;
    } cases[] = {{"a full device", broken.full, "No space left on device"},
                 {"a closed pipe", broken.closedPipe, "Broken pipe"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path said = Path("stderr.txt");
        const int errFile = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(errFile, 0);
        int exit = -1;
        {
            Redirected toOut(STDOUT_FILENO, c.fd);
            Redirected toErr(STDERR_FILENO, errFile);
            exit = RunBatchOnStandardStreams(
                ParseCommandLine({"qelstudio", "--batch", QString::fromStdString(kGolden), "--sweep",
                                  QString::fromStdString(Path("sweep.txt"))}));
        }
        ::close(errFile);
        EXPECT_EQ(exit, kBatchError);
        EXPECT_NE(ReadText(said).find(std::string("Cannot write to standard output: ") + c.reason),
                  std::string::npos)
            << ReadText(said);
    }
}

namespace {

// The report's write at each step the watcher reports: what the file holds
// there (what a kill at that moment would leave), and the temporary removed
// at the step to be failed, which fails the rename.
class ReportSteps : public IAtomicWriteWatcher {
public:
    ReportSteps(fs::path report, std::optional<Step> fail) : m_report(std::move(report)), m_fail(fail) {}
    void OnStep(Step step, const fs::path& temporary) override {
        // The program's other files (the chip library's cache) are not the report's.
        if (temporary.parent_path() != m_report.parent_path()) return;
        steps.push_back(step);
        held.push_back(ReadText(m_report));
        if (m_fail == step) fs::remove(temporary);
    }
    std::vector<Step> steps;
    std::vector<std::string> held;

private:
    fs::path m_report;
    std::optional<Step> m_fail;
};

} // namespace

// A PDF report replaces the old one whole: up to the rename the file is the
// old report byte for byte, after it a whole new one; a write failed at any
// step leaves the old report, no temporary, and exit 2 with the reason.
TEST_F(BatchRun, APdfReportIsTheOldOneUntilTheNewOneIsWhole) {
    using Step = IAtomicWriteWatcher::Step;
    const fs::path report = Path("review.pdf");
    const QStringList words{"--batch", QString::fromStdString(kGolden), "--report",
                            QString::fromStdString(report)};
    ASSERT_EQ(Run(words), kBatchAllWell) << err.str();
    const std::string old = ReadText(report);
    ASSERT_TRUE(IsWholePdf(old));
    const std::vector<Step> all = {Step::kCreated, Step::kSynced, Step::kRenaming};
    for (const std::optional<Step> fail :
         {std::optional<Step>(Step::kCreated), std::optional<Step>(Step::kSynced),
          std::optional<Step>(Step::kRenaming), std::optional<Step>()}) {
        SCOPED_TRACE(fail ? static_cast<int>(*fail) : -1);
        ReportSteps watcher(report, fail);
        int exit = -1;
        {
            ScopedAtomicWriteWatcher watching(&watcher);
            exit = Run(words);
        }
        EXPECT_EQ(watcher.steps, all);
        for (const std::string& held : watcher.held)
            EXPECT_TRUE(held == old) << "the report changed before its rename";
        for (const auto& entry : fs::directory_iterator(dir.path().toStdString()))
            EXPECT_EQ(entry.path().filename().string().find(kAtomicWriteInfix), std::string::npos)
                << entry.path() << " was left behind";
        if (fail) {
            EXPECT_EQ(exit, kBatchError);
            EXPECT_NE(
                err.str().find("Cannot write the file " + report.string() + ": No such file or directory"),
                std::string::npos)
                << err.str();
            EXPECT_TRUE(ReadText(report) == old);
        } else {
            EXPECT_EQ(exit, kBatchAllWell) << err.str();
            EXPECT_TRUE(IsWholePdf(ReadText(report)));
            EXPECT_EQ(PdfPages(ReadText(report)), PdfPages(old));
        }
    }
}

namespace {

// The program itself, started with its outputs on the given descriptors and
// a settings folder of its own; its pid.
pid_t StartProgram(const QStringList& words, int out, int err, const std::string& config) {
    std::vector<std::string> arguments{QEL_PROGRAM};
    for (const QString& word : words)
        arguments.push_back(word.toStdString());
    std::vector<std::string> environment{"XDG_CONFIG_HOME=" + config, "ASAN_OPTIONS=detect_leaks=0"};
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0 && std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
            environment.emplace_back(*e);
    auto pointers = [](std::vector<std::string>& texts) {
        std::vector<char*> list;
        for (std::string& t : texts)
            list.push_back(t.data());
        list.push_back(nullptr);
        return list;
    };
    std::vector<char*> argv = pointers(arguments), envp = pointers(environment);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, QEL_PROGRAM, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

// Waits for the program to end, up to the deadline; `status` says how it
// ended. One still running then is killed, so that no test hangs, and the
// answer is false.
bool EndsWithin(pid_t program, int milliseconds, int& status) {
    pid_t ended = 0;
    const bool done =
        QTest::qWaitFor([&] { return (ended = ::waitpid(program, &status, WNOHANG)) != 0; }, milliseconds);
    if (!done) {
        ::kill(program, SIGKILL);
        ::waitpid(program, &status, 0);
    }
    return done && ended == program;
}

} // namespace

// The whole program killed at random moments of a --report run: the report
// is always a whole PDF of the design's pages, the old one or the new one.
// With SIGPIPE at its default, a closed output pipe ends the program by the
// signal, as it ends any Unix tool.
TEST_F(BatchRun, TheProgramKilledWhileItWritesItsReportLeavesAWholeOne) {
    const fs::path report = Path("review.pdf");
    const QStringList words{"--batch", QString::fromStdString(kGolden), "--report",
                            QString::fromStdString(report)};
    const int quiet = ::open("/dev/null", O_WRONLY);
    ASSERT_GE(quiet, 0);
    const std::string config = Path("config");
    const auto start = std::chrono::steady_clock::now();
    pid_t program = StartProgram(words, quiet, quiet, config);
    ASSERT_GT(program, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kBatchAllWell) << status;
    const auto whole = std::chrono::steady_clock::now() - start;
    const int pages = PdfPages(ReadText(report));
    ASSERT_GT(pages, 1);

    std::mt19937 random(77);
    std::uniform_int_distribution<std::int64_t> delay(
        0, std::chrono::duration_cast<std::chrono::microseconds>(whole).count());
    for (int round = 0; round < 10; ++round) {
        program = StartProgram(words, quiet, quiet, config);
        ASSERT_GT(program, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        ::kill(program, SIGKILL);
        ASSERT_EQ(::waitpid(program, &status, 0), program);
        const std::string left = ReadText(report);
        EXPECT_TRUE(IsWholePdf(left) && PdfPages(left) == pages)
            << "round " << round << ": " << left.size() << " bytes";
    }

    Write("sweep.txt",
          "kind sweep\ninput RADIO_LINK.Req'd Range = list 100 1000\nfigure RADIO_LINK.Link Margin\n");
    int closed[2];
    ASSERT_EQ(::pipe(closed), 0);
    ::close(closed[0]);
    program = StartProgram(
        {"--batch", QString::fromStdString(kGolden), "--sweep", QString::fromStdString(Path("sweep.txt"))},
        closed[1], quiet, config);
    ::close(closed[1]);
    ASSERT_GT(program, 0);
    ASSERT_EQ(::waitpid(program, &status, 0), program);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
    ::close(quiet);
}

// Ctrl+C, SIGTERM (what timeout, CI runners and service managers send) and
// SIGHUP while a study runs: the workers stop, the rows done up to the
// first one not done make a whole table, renamed into place (no temporary
// left) and the same as the first rows of the whole run, standard error
// says where the run was cut with the yield of those samples, and the
// program ends by the signal, as its caller must see.
TEST_F(BatchRun, ASignalCutsAStudyAtTheSamplesDone) {
    const std::string study = "kind tolerance\nseed 9\nsamples 1000000\nparts at tolerance\n"
                              "chip vco gain = normal 5 %\nfigure LF_CPP_3C.Loop Bandwidth\n"
                              "limit LF_CPP_3C.Phase Margin >= 40\n";
    Write("boards.txt", study);
    const fs::path table = Path("boards.csv");
    const fs::path said = Path("said.txt");
    // The rows go to the table's temporary as they are done.
    auto rowsSoFar = [&] {
        for (const auto& entry : fs::directory_iterator(dir.path().toStdString()))
            if (entry.path().filename().string().find(kAtomicWriteInfix) != std::string::npos) {
                const std::string text = ReadText(entry.path());
                return std::count(text.begin(), text.end(), '\n') - 1;
            }
        return std::ptrdiff_t{0};
    };
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        const int quiet = ::open("/dev/null", O_WRONLY);
        const int errors = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(quiet, 0);
        ASSERT_GE(errors, 0);
        const pid_t program = StartProgram({"--batch", QString::fromStdString(kGolden), "--sweep",
                                            QString::fromStdString(Path("boards.txt")), "--sweep-out",
                                            QString::fromStdString(table), "--jobs", "2"},
                                           quiet, errors, Path("config"));
        ::close(quiet);
        ::close(errors);
        ASSERT_GT(program, 0);
        const bool rows = QTest::qWaitFor([&] { return rowsSoFar() >= 2; }, 120000);
        ::kill(program, rows ? signal : SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(program, &status, 0), program);
        ASSERT_TRUE(rows) << ReadText(said);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status << "\n" << ReadText(said);

        const std::string words = ReadText(said);
        EXPECT_EQ(words.find('\r'), std::string::npos) << "a progress line on a file";
        const std::string cut = "Cut at sample ";
        const std::size_t at = words.find(cut);
        ASSERT_NE(at, std::string::npos) << words;
        std::istringstream line(words.substr(at + cut.size()));
        int k = 0;
        std::string of;
        int total = 0;
        line >> k >> of >> total;
        EXPECT_EQ(of, "of");
        EXPECT_EQ(total, 1000000);
        EXPECT_GE(k, 2);
        // The yield of those K samples follows, as a finished run says it.
        const std::size_t next = words.find('\n', at) + 1;
        EXPECT_EQ(words.compare(next, 6, "Yield "), 0) << words;
        EXPECT_NE(
            words.find(" of " + std::to_string(k) + " samples inside every limit; 99 % interval ", next),
            std::string::npos)
            << words;
        for (const auto& entry : fs::directory_iterator(dir.path().toStdString()))
            EXPECT_EQ(entry.path().filename().string().find(kAtomicWriteInfix), std::string::npos)
                << entry.path() << " was left behind";

        // The table is the whole run's first K rows: the run of K samples
        // writes the same bytes.
        const std::string kept = ReadText(table);
        std::string first = study;
        first.replace(first.find("samples 1000000"), 15, "samples " + std::to_string(k));
        Write("first.txt", first);
        ASSERT_EQ(Run({"--batch", QString::fromStdString(kGolden), "--sweep",
                       QString::fromStdString(Path("first.txt")), "--jobs", "2"}),
                  kBatchAllWell)
            << err.str();
        EXPECT_EQ(kept, out.str());
        EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), k + 1);
    }
}

// A write of the table that fails (a full disk) stops the run at once, with
// exit code 2 and the system's reason: a million boards are not computed
// for a table no one gets.
TEST_F(BatchRun, ATableThatCannotBeWrittenStopsTheRunAtOnce) {
    Write("boards.txt", "kind tolerance\nseed 9\nsamples 1000000\nparts at tolerance\n"
                        "figure LF_CPP_3C.Loop Bandwidth\n");
    const int full = ::open("/dev/full", O_WRONLY);
    const int errors = ::open(Path("said.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(full, 0);
    ASSERT_GE(errors, 0);
    const pid_t program = StartProgram(
        {"--batch", QString::fromStdString(kGolden), "--sweep", QString::fromStdString(Path("boards.txt"))},
        full, errors, Path("config"));
    ::close(full);
    ::close(errors);
    ASSERT_GT(program, 0);
    int status = 0;
    ASSERT_TRUE(EndsWithin(program, 300000, status))
        << "the run went on after its table could not be written";
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), kBatchError);
    EXPECT_NE(ReadText(Path("said.txt")).find("Cannot write to standard output: No space left on device"),
              std::string::npos)
        << ReadText(Path("said.txt"));
}

namespace {

// A report without the line that says when it was made.
std::string WithoutTimeOfRun(const std::string& text) {
    std::istringstream lines(text);
    std::string line, kept;
    while (std::getline(lines, line))
        if (line.find(" analysed at ") == std::string::npos) kept += line + '\n';
    return kept;
}

} // namespace

// A run that draws nothing is the program's on an application that has no
// fonts and no platform: it writes what the same run writes in a process
// that has them, its text report, tables and checks alike.
TEST_F(BatchRun, TheProgramWritesWhatTheRunWritesInAProcessThatDraws) {
    Write("limits.txt", "RADIO_LINK.Link Margin >= 10 dB\nReport.Lock Time to 1.0kHz < 1ms\n");
    const QString design = QString::fromStdString(kGolden);
    const QString limits = QString::fromStdString(Path("limits.txt"));
    const QStringList runs[] = {
        {"--batch", design, "--set", "RADIO_LINK.Req'd Range=250m", "--report", "-"},
        {"--batch", design, "--export", "SPEC_ANALYSER.Spectrum=-"},
        {"--batch", design, "--export", "FREQ_DOMAIN.LoopGain=-"},
        {"--batch", design, "--check", limits},
    };
    const std::string config = Path("config");
    for (const QStringList& words : runs) {
        SCOPED_TRACE(words.join(' ').toStdString());
        const int exit = Run(words);
        const std::string expected = WithoutTimeOfRun(out.str());
        ASSERT_FALSE(expected.empty());
        const fs::path written = Path("program.out");
        const int file = ::open(written.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int said = ::open(Path("program.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(file, 0);
        ASSERT_GE(said, 0);
        const pid_t program = StartProgram(words, file, said, config);
        ::close(file);
        ::close(said);
        ASSERT_GT(program, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(program, &status, 0), program);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), exit) << ReadText(Path("program.err"));
        EXPECT_EQ(WithoutTimeOfRun(ReadText(written)), expected);
    }
}

// An output never overwrites a file the run reads, nor another output's,
// whatever name leads to it (the same name, a hard link, a symbolic link,
// a file not there yet): the run is refused before anything runs, and the
// files it reads keep their bytes. Two outputs to a device are no files.
TEST_F(BatchRun, AnOutputOverAnInputOrAnotherOutputIsRefusedBeforeAnythingRuns) {
    const std::string design = Path("d.qel");
    fs::copy_file(kGolden, design);
    Write("s.txt",
          "kind sweep\ninput RADIO_LINK.Req'd Range = list 100 1000\nfigure RADIO_LINK.Link Margin\n");
    Write("lim.txt", "RADIO_LINK.Link Margin >= 10 dB\n");
    fs::create_hard_link(design, Path("d2.qel"));
    fs::create_symlink(Path("s.txt"), Path("link.txt"));
    const std::map<std::string, std::string> inputs = {{design, ReadText(design)},
                                                       {Path("s.txt"), ReadText(Path("s.txt"))},
                                                       {Path("lim.txt"), ReadText(Path("lim.txt"))}};
    const std::set<std::string> files = {"d.qel", "d2.qel", "s.txt", "lim.txt", "link.txt"};
    auto q = [](const std::string& s) { return QString::fromStdString(s); };
    const std::string gain = "FREQ_DOMAIN.LoopGain=" + Path("new.csv");
    // The messages quote each name as every message quotes what it was given.
    auto e = [](const std::string& s) { return EchoedText(s); };
    const struct {
        QStringList words;
        std::string refusal;
    } cases[] = {
        {{"--batch", q(design), "--sweep", q(Path("s.txt")), "--sweep-out", q(design)},
         "--sweep-out " + e(design) + " is the file of --batch " + e(design) +
             ": an output never overwrites an input"},
        {{"--batch", q(design), "--sweep", q(Path("s.txt")), "--sweep-out", q(Path("s.txt"))},
         "--sweep-out " + e(Path("s.txt")) + " is the file of --sweep " + e(Path("s.txt"))},
        {{"--batch", q(design), "--check", q(Path("lim.txt")), "--report", q(Path("lim.txt"))},
         "--report " + e(Path("lim.txt")) + " is the file of --check " + e(Path("lim.txt"))},
        {{"--batch", q(design), "--sweep", q(Path("s.txt")), "--sweep-out", q(Path("d2.qel"))},
         "--sweep-out " + e(Path("d2.qel")) + " is the file of --batch " + e(design)},
        {{"--batch", q(design), "--sweep", q(Path("link.txt")), "--report", q(Path("s.txt"))},
         "--report " + e(Path("s.txt")) + " is the file of --sweep " + e(Path("link.txt"))},
        {{"--batch", q(design), "--export", q(gain), "--sweep", q(Path("s.txt")), "--sweep-out",
          q(dir.path().toStdString() + "/./x/../new.csv")},
         " is the file of --export " + e(gain) + ": each output needs a file of its own"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.join(' ').toStdString());
        EXPECT_EQ(Run(c.words), kBatchError);
        EXPECT_NE(err.str().find(c.refusal), std::string::npos) << err.str();
        EXPECT_EQ(out.str(), "");
        for (const auto& [path, bytes] : inputs)
            EXPECT_TRUE(ReadText(path) == bytes) << path << " changed";
        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir.path().toStdString()))
            left.insert(entry.path().filename().string());
        EXPECT_EQ(left, files);
    }
    EXPECT_EQ(Run({"--batch", q(design), "--export", "FREQ_DOMAIN.LoopGain=/dev/null", "--sweep",
                   q(Path("s.txt")), "--sweep-out", "/dev/null"}),
              kBatchAllWell)
        << err.str();
}

namespace {

// Signals raised while a table is committed: after its bytes are synced and
// as it is renamed into place, each only if a handler would take it (a
// signal at its default would end the tests' own program).
class SignalsAtCommit : public IAtomicWriteWatcher {
public:
    explicit SignalsAtCommit(fs::path table) : m_table(std::move(table)) {}
    void OnStep(Step step, const fs::path& temporary) override {
        if (temporary.parent_path() != m_table.parent_path() || step == Step::kCreated) return;
        const int signal = step == Step::kSynced ? SIGTERM : SIGINT;
        struct sigaction now {};
        if (::sigaction(signal, nullptr, &now) != 0 || now.sa_handler == SIG_DFL) {
            ++unarmed;
            return;
        }
        std::raise(signal);
        ++raised;
    }
    int raised = 0, unarmed = 0;

private:
    fs::path m_table;
};

} // namespace

// A signal between the end of the samples and the commit (Ctrl+C, then
// SIGTERM as a second one) cuts nothing: the handlers stay armed until the
// table is in place and its lines are written, so the table is whole, the
// same as a run without the signals writes, and no temporary is left.
TEST_F(BatchRun, SignalsWhileTheTableIsCommittedLeaveItWhole) {
    Write("boards.txt", "kind tolerance\nseed 3\nsamples 4\nparts at tolerance\n"
                        "figure LF_CPP_3C.Loop Bandwidth\nlimit LF_CPP_3C.Phase Margin >= 30\n");
    const QStringList study{"--batch", QString::fromStdString(kGolden),
                            "--sweep", QString::fromStdString(Path("boards.txt")),
                            "--jobs",  "2"};
    ASSERT_EQ(Run(study), kBatchAllWell) << err.str();
    const std::string whole = out.str();
    const std::string said = err.str();
    const fs::path table = Path("boards.csv");
    Write("boards.csv", "an earlier table\n");
    SignalsAtCommit raising(table);
    int exit = -1;
    {
        ScopedAtomicWriteWatcher watching(&raising);
        exit = Run(QStringList(study) << "--sweep-out" << QString::fromStdString(table));
    }
    EXPECT_EQ(raising.unarmed, 0) << "the handlers were given back before the table was committed";
    EXPECT_EQ(raising.raised, 2);
    EXPECT_EQ(exit, kBatchAllWell) << err.str();
    EXPECT_EQ(ReadText(table), whole);
    EXPECT_EQ(err.str(), said);
    for (const auto& entry : fs::directory_iterator(dir.path().toStdString()))
        EXPECT_EQ(entry.path().filename().string().find(kAtomicWriteInfix), std::string::npos)
            << entry.path() << " was left behind";
}

// A run blocked on its output, a FIFO no one opens for reading or a pipe no
// one reads, ends on SIGTERM at once: the wait is given up as the stop, no
// temporary is left, and standard error says where the run was cut. The
// program is killed after 5 s, and the test fails, so that it never hangs.
TEST_F(BatchRun, ARunBlockedOnItsOutputEndsOnASignal) {
    Write("boards.txt", "kind tolerance\nseed 9\nsamples 1000000\nparts at tolerance\n"
                        "figure LF_CPP_3C.Loop Bandwidth\n");
    const fs::path fifo = Path("rows.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path said = Path("said.txt");
    const QStringList words{"--batch", QString::fromStdString(kGolden),
                            "--sweep", QString::fromStdString(Path("boards.txt")),
                            "--jobs",  "2"};
    for (const bool toFifo : {true, false}) {
        SCOPED_TRACE(toFifo ? "a FIFO without a reader" : "a full pipe on standard output");
        int rows[2] = {-1, -1};
        ASSERT_EQ(::pipe(rows), 0);
        // A pipe of one page fills after a few rows.
        ::fcntl(rows[1], F_SETPIPE_SZ, 4096);
        const int quiet = ::open("/dev/null", O_WRONLY);
        const int errors = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(quiet, 0);
        ASSERT_GE(errors, 0);
        const pid_t program =
            StartProgram(toFifo ? QStringList(words) << "--sweep-out" << QString::fromStdString(fifo) : words,
                         toFifo ? quiet : rows[1], errors, Path("config"));
        ::close(quiet);
        ::close(errors);
        ::close(rows[1]);
        ASSERT_GT(program, 0);
        // Blocked: the study has begun on the FIFO, or the pipe is full.
        auto blocked = [&] {
            if (toFifo) return ReadText(said).find("boards.txt: Tolerance run") != std::string::npos;
            int held = 0;
            return ::ioctl(rows[0], FIONREAD, &held) == 0 && held > 4096 - 512;
        };
        const bool waits = QTest::qWaitFor(blocked, 120000);
        ::kill(program, waits ? SIGTERM : SIGKILL);
        int status = 0;
        const bool done = EndsWithin(program, 5000, status);
        ::close(rows[0]);
        ASSERT_TRUE(waits) << ReadText(said);
        ASSERT_TRUE(done) << "the run went on 5 s after SIGTERM\n" << ReadText(said);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status << "\n" << ReadText(said);
        const std::string text = ReadText(said);
        EXPECT_NE(
            text.find(toFifo ? "\nCut at sample 0 of 1000000\nNo sample was done\n" : "\nCut at sample "),
            std::string::npos)
            << text;
        std::set<std::string> left;
        for (const auto& entry : fs::directory_iterator(dir.path().toStdString()))
            left.insert(entry.path().filename().string());
        left.erase("config");
        EXPECT_EQ(left, (std::set<std::string>{"boards.txt", "rows.fifo", "said.txt"})) << text;
    }
}
