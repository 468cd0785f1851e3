// What a user waits for around a pass, each against the work it cannot do
// without, measured side by side in one run:
// - a PA Level entered in the shown parameter list, from Enter to a settled
//   program (the value taken, its pass, its undo step, the list's repaint,
//   the analyser's news), in the user-interface thread's processor time,
//   against the pass of the same edit, with the undo step's capture apart
//   and the list's paints after Enter counted, on the offscreen platform
//   and on xcb under Xvfb. The xcb arm's child (--child-enter) builds in an
//   older tree too and runs the same rounds there, for a before and after:
//   run in turns with this file built at 003ca2d, release builds on one X
//   server (8 processes of 30 Enters a side), an Enter took 0.60 times
//   003ca2d's main-thread time, the medians of all rounds, in two runs
//   (1.12 ms against 1.85 ms at load 10-13 on 8 cores, 0.97 ms against
//   1.63 ms at load 26);
// - `--batch d.qel --report x.txt` as a process, against its floor: a
//   process of the same program that starts and ends (--version) plus the
//   design's read, open and pass and the report's text, timed inside a
//   fresh process each round (target at most 1.2 times);
// - the time a PDF report adds to that run.
// The process arms run this build's program and, when QEL_BASE_PROGRAM
// names one, another build's, in turns, for a before and after.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/design_undo.h"
#include "app/main_frame.h"
#include "app/startup.h"
#include "bench/app_bench_application.h"
#include "bench/app_bench_children.h"
#include "chipdata/design_context.h"
#include "core/network/recalc_manager.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "core/ui/edit_list_view.h"
#include "design/design_slots.h"
#include "linksim/specan/spectrum_analyser.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "platform/recorders.h"
#include "synth/pll_report.h"
#include "tests/common/list_typing.h"
#include "views/richtext/rtf_reader.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const std::string kDesign = std::string(QEL_SOURCE_DIR) + "/tests/data/golden/lxq3683_fsk_transceiver.qel";

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// ---- Enter to a settled program

// The processor time of the calling thread: the user-interface thread's own
// work, whatever the analyser's worker or another program does meanwhile.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

bool PassesDone(ELOSpectrumAnalyser* analyser) {
    return (!GetDeferredCalls() || GetDeferredCalls()->WaitingCount() == 0) &&
           (!analyser ||
            (!analyser->SignalPending() && analyser->Worker().GetState() != SpecAnWorker::State::kRunning));
}

// The program's loop after an input: the deferred passes, the events they
// post (repaints among them), until nothing is left to do and `done` holds.
// While only the analyser's worker has work the thread sleeps rather than
// spins, so that its processor time is the program's own. False when the
// state did not come.
bool SettleUntil(
    ELOSpectrumAnalyser* analyser, const std::function<bool()>& done = [] { return true; }) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    for (;;) {
        if (DeferredCalls* calls = GetDeferredCalls()) calls->Flush();
        QApplication::processEvents();
        if (PassesDone(analyser) && done()) break;
        if (Clock::now() > deadline) return false;
        if (!GetDeferredCalls() || GetDeferredCalls()->WaitingCount() == 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    QApplication::processEvents();
    return true;
}

// One Enter and one pass of the same kind of edit, their main-thread times.
struct EnterRound {
    double enterMs = 0;     // key press to settled: the edit, its pass, its undo step, the repaints
    double passMs = 0;      // the edit and its recalculation pass alone
    double afterPassMs = 0; // what the deferred calls do after that pass: its undo step's settling
    double captureMs = -1;  // of the Enter, the undo stack's capture (where the build tells it)
    double paints = 0;
    double rowsDrawn = 0;
};

// The undo stack's own time capturing the design's records, where the build
// keeps it; -1 where not.
template <class Undo> double CaptureCpuMs(const Undo& undo) {
    if constexpr (requires { undo.CaptureCpuMs(); })
        return undo.CaptureCpuMs();
    else
        return -1;
}

// The program with the kept transceiver design open and its PA Level row in
// view, entered from one neighbouring entry to the other and back.
class EnterSession {
public:
    // Empty when the program is ready; else why not.
    std::string Start() {
        BenchApplication();
        if (!m_studio.Start(StudioCommandLine{false, QString::fromStdString(kDesign)}, &m_box, 0))
            return "the program did not start";
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (!m_studio.Frame()->ActiveChild() && !m_studio.OpenFailed() && Clock::now() < deadline)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        m_child = m_studio.Frame()->ActiveChild();
        if (!m_child) return "the design did not open";
        // The window active, as the user's click makes it.
        m_child->window()->activateWindow();
        while (QApplication::activeWindow() != m_child->window() && Clock::now() < deadline)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        QELDesignContext& context = m_child->Document()->Context();
        m_analyser = dynamic_cast<ELOSpectrumAnalyser*>(context.GetObject(kSlotSpectrumAnalyser));
        ELObject* tx = context.GetObject(kSlotTransmitter);
        m_level = tx ? tx->FindDouble("PA Level") : nullptr;
        m_list = m_child->EditList();
        SettleUntil(m_analyser);
        if (!m_level || !m_list || m_level->GetChoiceValues().count < 2 ||
            !ShowRow(m_list, m_level->GetRow()))
            return "no PA Level row to edit";
        m_level->GetChoices(m_entries);
        m_values.assign(m_level->GetChoiceValues().begin(), m_level->GetChoiceValues().end());
        // Two neighbouring entries, the value going from one to the other.
        std::size_t at = 0;
        while (at + 1 < m_values.size() && m_values[at] != m_level->Value())
            ++at;
        m_pair[0] = at;
        m_pair[1] = at + 1 < m_values.size() ? at + 1 : at - 1;
        return {};
    }
    std::string Platform() const { return QGuiApplication::platformName().toStdString(); }
    int RowsShown() const { return m_list->Model().GetShownCount(); }

    // An Enter and a pass, in the order asked; empty when both were made.
    std::string Round(bool enterFirst, EnterRound& round) {
        for (int k = 0; k < 2; ++k) {
            const std::string failed = (k == 0) == enterFirst ? Enter(round) : Pass(round);
            if (!failed.empty()) return failed;
            m_to ^= 1;
        }
        return {};
    }

private:
    DesignUndo& Undo() const { return m_child->Document()->Undo(); }
    // The edit's step has been made and nothing waits to settle.
    std::function<bool()> StepMade(int stepsBefore) const {
        return [this, stepsBefore] { return Undo().Stack().index() != stepsBefore && !Undo().IsSettling(); };
    }
    std::string Enter(EnterRound& round) {
        // The entry typed on the value: its first key opens the row's editor.
        std::string text = m_entries[m_pair[m_to]];
        std::erase(text, ' ');
        TypeOnValue(m_list, m_level->GetRow(), QString::fromStdString(text));
        SettleUntil(m_analyser);
        if (!m_list->OpenEditor()) return "typing opened no editor";
        m_list->ClearPainted();
        const double before = m_level->Value();
        const int steps = Undo().Stack().index();
        const double captured = CaptureCpuMs(Undo());
        const double start = ThreadCpuMs();
        PressKey(m_list, Qt::Key_Return);
        // Until the value is taken, its pass has run and its undo step is made.
        const bool settled =
            SettleUntil(m_analyser, [&] { return m_level->Value() != before && StepMade(steps)(); });
        round.enterMs = ThreadCpuMs() - start;
        if (captured >= 0) round.captureMs = CaptureCpuMs(Undo()) - captured;
        if (!settled) return "the list did not take the entry";
        round.paints = m_list->Painted().paints;
        round.rowsDrawn = static_cast<double>(m_list->Painted().rows.size());
        return {};
    }
    std::string Pass(EnterRound& round) {
        NQRecalcManager* manager = m_child->Document()->GetRecalcManager();
        const int steps = Undo().Stack().index();
        const double start = ThreadCpuMs();
        m_level->ApplyUserValue(m_values[m_pair[m_to]], true, true);
        manager->AutoRecalc();
        const double passed = ThreadCpuMs();
        // What the pass left to the deferred calls: the undo step's settling.
        while (GetDeferredCalls() && GetDeferredCalls()->WaitingCount() > 0)
            GetDeferredCalls()->Flush();
        round.afterPassMs = ThreadCpuMs() - passed;
        round.passMs = passed - start;
        if (!SettleUntil(m_analyser, StepMade(steps))) return "the pass made no undo step";
        return {};
    }

    RecordingMessageBox m_box;
    Studio m_studio;
    CChildFrame* m_child = nullptr;
    ELOSpectrumAnalyser* m_analyser = nullptr;
    ELDouble* m_level = nullptr;
    CEdListView* m_list = nullptr;
    std::vector<std::string> m_entries;
    std::vector<double> m_values;
    std::size_t m_pair[2] = {0, 0};
    int m_to = 1;
};

constexpr int kEnterRounds = 30;

// The figures of the rounds as counters: medians of main-thread processor
// time (enter_cpu_ms, pass_cpu_ms, after_pass_cpu_ms, and of the Enter the
// undo step's capture_cpu_ms with its share), the Enter against its pass
// (ratio, its least and most: no Enter may cost less than its pass), and
// the list's paints.
void ReportEnters(benchmark::State& state, const std::vector<EnterRound>& rounds, int rowsShown) {
    std::vector<double> enter, pass, afterPass, capture, ratio, paints, rows;
    for (const EnterRound& r : rounds) {
        enter.push_back(r.enterMs);
        pass.push_back(r.passMs);
        afterPass.push_back(r.afterPassMs);
        capture.push_back(r.captureMs);
        ratio.push_back(r.enterMs / std::max(1e-6, r.passMs));
        paints.push_back(r.paints);
        rows.push_back(r.rowsDrawn);
    }
    if (rounds.empty()) return;
    state.counters["enter_cpu_ms"] = Median(enter);
    state.counters["pass_cpu_ms"] = Median(pass);
    state.counters["after_pass_cpu_ms"] = Median(afterPass);
    if (Median(capture) >= 0) {
        state.counters["capture_cpu_ms"] = Median(capture);
        state.counters["capture_share"] = Median(capture) / std::max(1e-6, Median(enter));
    }
    state.counters["ratio"] = Median(ratio);
    state.counters["ratio_min"] = *std::min_element(ratio.begin(), ratio.end());
    state.counters["ratio_max"] = *std::max_element(ratio.begin(), ratio.end());
    state.counters["paints_max"] = *std::max_element(paints.begin(), paints.end());
    state.counters["rows_drawn"] = Median(rows);
    state.counters["rows_shown"] = rowsShown;
}

// In this process, on the platform the run was started with (offscreen
// unless QT_QPA_PLATFORM says otherwise).
void BM_EnterToSettledAgainstPass(benchmark::State& state) {
    EnterSession session;
    if (const std::string failed = session.Start(); !failed.empty()) {
        state.SkipWithError(failed.c_str());
        return;
    }
    state.SetLabel(session.Platform());
    std::vector<EnterRound> rounds;
    bool enterFirst = true;
    for (auto _ : state) {
        EnterRound round;
        if (const std::string failed = session.Round(enterFirst, round); !failed.empty()) {
            state.SkipWithError(failed.c_str());
            return;
        }
        enterFirst = !enterFirst;
        rounds.push_back(round);
        state.SetIterationTime(round.enterMs / 1000.0);
    }
    ReportEnters(state, rounds, session.RowsShown());
}
BENCHMARK(BM_EnterToSettledAgainstPass)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(kEnterRounds);

const char* const kEnterChild = "--child-enter";

// The rounds in a process of their own, one line each:
// "round <enter> <pass> <after pass> <capture> <paints> <rows>", then "rows <shown>".
int RunEnterChild() {
    EnterSession session;
    if (const std::string failed = session.Start(); !failed.empty()) {
        std::fprintf(stderr, "%s\n", failed.c_str());
        return 1;
    }
    for (int i = 0; i < kEnterRounds; ++i) {
        EnterRound r;
        if (const std::string failed = session.Round(i % 2 == 0, r); !failed.empty()) {
            std::fprintf(stderr, "%s\n", failed.c_str());
            return 1;
        }
        std::printf("round %.4f %.4f %.4f %.4f %.0f %.0f\n", r.enterMs, r.passMs, r.afterPassMs, r.captureMs,
                    r.paints, r.rowsDrawn);
    }
    std::printf("rows %d\n", session.RowsShown());
    return 0;
}

// The same on Qt's xcb platform, in a child of this program under a virtual
// X server of its own (xvfb-run): real windows, painted and flushed to the
// server.
void BM_EnterToSettledAgainstPassOnX(benchmark::State& state) {
    if (std::system("command -v xvfb-run > /dev/null 2>&1") != 0) {
        state.SkipWithError("xvfb-run is not installed");
        return;
    }
    state.SetLabel("xcb");
    std::vector<EnterRound> rounds;
    int rowsShown = 0;
    for (auto _ : state) {
        const std::string command = "xvfb-run -a -s '-screen 0 1600x1200x24' env QT_QPA_PLATFORM=xcb '" +
                                    BenchSelf() + "' " + kEnterChild;
        FILE* out = popen(command.c_str(), "r");
        if (!out) {
            state.SkipWithError("the child did not start");
            return;
        }
        char line[256] = {};
        while (std::fgets(line, sizeof line, out)) {
            EnterRound r;
            if (std::sscanf(line, "round %lf %lf %lf %lf %lf %lf", &r.enterMs, &r.passMs, &r.afterPassMs,
                            &r.captureMs, &r.paints, &r.rowsDrawn) == 6)
                rounds.push_back(r);
            std::sscanf(line, "rows %d", &rowsShown);
        }
        if (pclose(out) != 0 || rounds.size() != static_cast<std::size_t>(kEnterRounds)) {
            state.SkipWithError("the child on xcb failed");
            return;
        }
        std::vector<double> enter;
        for (const EnterRound& r : rounds)
            enter.push_back(r.enterMs);
        state.SetIterationTime(Median(enter) / 1000.0);
    }
    ReportEnters(state, rounds, rowsShown);
}
BENCHMARK(BM_EnterToSettledAgainstPassOnX)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// ---- a batch run as a process against its floor

// This build's program, then another build's when one is named.
std::vector<QString> Programs() {
    std::vector<QString> programs{QStringLiteral(QEL_PROGRAM)};
    if (const char* base = std::getenv("QEL_BASE_PROGRAM")) programs.push_back(QString::fromLocal8Bit(base));
    return programs;
}

// One process of a program, from its start to its exit; -1 when it failed.
double ProcessMs(const QString& program, const QStringList& arguments) {
    QProcess process;
    // Each program reads its own build's installation.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QELSTUDIO_HOME"));
    process.setProcessEnvironment(environment);
    const auto start = Clock::now();
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0) return -1;
    return MsSince(start);
}

// The design's read, open and pass and the Report page's text, in this process.
double InProcessReportMs() {
    const auto start = Clock::now();
    const auto bytes = ReadWholeFile(kDesign);
    QELStudioDoc doc;
    doc.LoadBytes(*bytes, "design.qel");
    doc.OpenDesign();
    auto* report = dynamic_cast<PLLReport*>(doc.Context().GetObject(kSlotReport));
    QTextDocument page;
    if (report) RtfReader().Read(report->BuildReportText(), &page);
    benchmark::DoNotOptimize(page.toPlainText());
    return MsSince(start);
}

const char* const kFloorChild = "--child-floor";

// The floor's work timed in a process of its own, as a batch run does it
// once in its process: nothing it makes on first use (the transforms'
// plans, the planner itself) is left over from an earlier round. The
// process has what a batch run has before it reads the design: an
// application that draws nothing and the installation's templates.
int RunFloorChild(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    BenchTemplates();
    std::printf("floor %.3f\n", InProcessReportMs());
    return 0;
}

void BM_BatchReportAgainstFloor(benchmark::State& state) {
    BenchApplication();
    static QTemporaryDir dir;
    const QString design = QString::fromStdString(kDesign);
    const QString text = dir.filePath(QStringLiteral("x.txt"));
    const QString pdf = dir.filePath(QStringLiteral("x.pdf"));
    const std::vector<QString> programs = Programs();
    const std::size_t n = programs.size();
    std::vector<std::vector<double>> batch(n), withPdf(n), bare(n), ratio(n), extra(n);
    std::vector<double> floorMs;
    int round = 0;
    for (auto _ : state) {
        const double inProcess = ChildMs(kFloorChild, "floor");
        if (inProcess < 0) {
            state.SkipWithError("the floor's design did not open");
            return;
        }
        for (std::size_t k = 0; k < n; ++k) {
            // The programs take turns at going first.
            const std::size_t p = (k + static_cast<std::size_t>(round)) % n;
            const double start = ProcessMs(programs[p], {QStringLiteral("--version")});
            const double run = ProcessMs(programs[p], {QStringLiteral("--batch"), design});
            const double txt =
                ProcessMs(programs[p], {QStringLiteral("--batch"), design, QStringLiteral("--report"), text});
            const double withReport =
                ProcessMs(programs[p], {QStringLiteral("--batch"), design, QStringLiteral("--report"), pdf});
            if (start < 0 || run < 0 || txt < 0 || withReport < 0) {
                state.SkipWithError(("a batch run failed: " + programs[p].toStdString()).c_str());
                return;
            }
            batch[p].push_back(txt);
            bare[p].push_back(run);
            withPdf[p].push_back(withReport);
            extra[p].push_back(withReport - run);
            ratio[p].push_back(txt / (start + inProcess));
            if (p == 0) {
                floorMs.push_back(start + inProcess);
                state.SetIterationTime(txt / 1000.0);
            }
        }
        ++round;
    }
    const char* const names[] = {"", "base_"};
    for (std::size_t p = 0; p < n; ++p) {
        const std::string name = names[p];
        state.counters[name + "batch_txt_ms"] = Median(batch[p]);
        state.counters[name + "batch_ms"] = Median(bare[p]);
        state.counters[name + "batch_pdf_ms"] = Median(withPdf[p]);
        state.counters[name + "pdf_extra_ms"] = Median(extra[p]);
        state.counters[name + "ratio_to_floor"] = Median(ratio[p]);
    }
    state.counters["floor_ms"] = Median(floorMs);
}
BENCHMARK(BM_BatchReportAgainstFloor)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(12);

} // namespace

int main(int argc, char** argv) {
    return BenchMainWithChildren(
        argc, argv, "--child-", [](const std::string& which, int childArgc, char** childArgv) {
            return which == "enter" ? RunEnterChild() : RunFloorChild(childArgc, childArgv);
        });
}
