// A key that only types or modifies (Shift, pressed and released) in the
// program's window with a design open, the keyboard in the parameter list,
// against the same key in the reference window (bench/app_reference_window.h:
// the same menus, toolbar and status bar, no command states). Each side runs
// in a process of its own, so that neither sees the other's application-wide
// event filters; the processes take turns at going first. Per press: the
// time from the press to the loop having nothing left to do (median), and
// the processor time of all threads (mean over the presses). Counters are
// medians over the rounds in microseconds and the
// median over the rounds of the program's over the reference's (target at
// most 1.1).

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/main_frame.h"
#include "app/startup.h"
#include "bench/app_bench_children.h"
#include "bench/app_reference_window.h"
#include "chipdata/design_context.h"
#include "core/ui/edit_list_view.h"
#include "design/design_slots.h"
#include "linksim/specan/spectrum_analyser.h"
#include "platform/deferred_calls.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

const char* const kChildFlag = "--keys-child=";
const std::string kDesign = std::string(QEL_SOURCE_DIR) + "/tests/data/golden/lxq3683_fsk_transceiver.qel";
constexpr int kPresses = 2000;

using Clock = std::chrono::steady_clock;

double CpuUs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The loop's work after an input: the deferred calls and the events, until
// a round finds nothing to do.
void Settle() {
    for (int i = 0; i < 3; ++i) {
        if (DeferredCalls* calls = GetDeferredCalls()) calls->Flush();
        QApplication::processEvents();
    }
}

// ---- the child: one window, its presses timed, the medians written out

int Presses(QWidget* target) {
    std::vector<double> wall;
    double cpuStart = 0;
    for (int i = 0; i < kPresses + 5; ++i) {
        // The first few warm the caches. The processor time is read around
        // all the presses: a reading sums every thread's time, which costs
        // more the more threads a process has.
        if (i == 5) cpuStart = CpuUs();
        const auto start = Clock::now();
        QTest::keyPress(target, Qt::Key_Shift);
        Settle();
        QTest::keyRelease(target, Qt::Key_Shift, Qt::ShiftModifier);
        Settle();
        if (i >= 5) wall.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    std::printf("%.3f %.3f\n", Median(wall), (CpuUs() - cpuStart) / kPresses);
    std::fflush(stdout);
    return 0;
}

int RunChild(const std::string& mode, int argc, char** argv) {
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    if (mode == "reference") {
        ReferenceWindow window;
        window.showMaximized();
        if (!QTest::qWaitForWindowExposed(&window)) return 2;
        window.list->setFocus();
        window.list->setCurrentRow(3);
        Settle();
        return Presses(window.list);
    }
    Studio studio;
    if (!studio.Start(ParseCommandLine(
            {QStringLiteral("qelstudio"), QStringLiteral("--no-splash"), QString::fromStdString(kDesign)})))
        return 2;
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!studio.Frame()->ActiveChild() && !studio.OpenFailed() && Clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    CChildFrame* child = studio.Frame()->ActiveChild();
    if (!child) return 2;
    // The held work done and the analyser's traces all accumulated, so that
    // its worker takes no processor from the presses.
    auto* analyser =
        dynamic_cast<ELOSpectrumAnalyser*>(child->Document()->Context().GetObject(kSlotSpectrumAnalyser));
    const bool settled = QTest::qWaitFor(
        [analyser] {
            DeferredCalls* calls = GetDeferredCalls();
            if (calls && (calls->Flush() > 0 || calls->WaitingCount() > 0)) return false;
            return !analyser ||
                   (!analyser->SignalPending() && analyser->TracesDone() >= analyser->TraceTarget() &&
                    analyser->Worker().GetState() != SpecAnWorker::State::kRunning);
        },
        60000);
    if (!settled) return 2;
    child->EditList()->setFocus();
    Settle();
    return Presses(child->EditList());
}

// ---- the parent: the two sides in turns

bool RunOnce(const std::string& self, const char* mode, double& wall, double& cpu) {
    const std::string command = "'" + self + "' " + kChildFlag + mode;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return false;
    char line[256] = {};
    const bool read = std::fgets(line, sizeof line, out) != nullptr;
    const int status = pclose(out);
    return read && status == 0 && std::sscanf(line, "%lf %lf", &wall, &cpu) == 2;
}

void BM_ShiftKeyAgainstReferenceWindow(benchmark::State& state) {
    // Neither side may touch the user's settings or home.
    static QTemporaryDir home;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit().constData(), 1);
    if (!std::getenv("QELSTUDIO_HOME")) setenv("QELSTUDIO_HOME", QEL_STAGE_DIR, 1);
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<double> wall[2], cpu[2], wallRatio, cpuRatio;
    int round = 0;
    for (auto _ : state) {
        double w[2] = {}, c[2] = {};
        for (int k = 0; k < 2; ++k) {
            const int which = (round + k) % 2; // 0 the program, 1 the reference
            if (!RunOnce(BenchSelf(), which == 0 ? "program" : "reference", w[which], c[which])) {
                state.SkipWithError("a window did not start");
                return;
            }
            wall[which].push_back(w[which]);
            cpu[which].push_back(c[which]);
        }
        wallRatio.push_back(w[0] / std::max(1e-9, w[1]));
        cpuRatio.push_back(c[0] / std::max(1e-9, c[1]));
        state.SetIterationTime(w[0] / 1e6);
        ++round;
    }
    state.counters["program_us"] = Median(wall[0]);
    state.counters["reference_us"] = Median(wall[1]);
    state.counters["program_cpu_us"] = Median(cpu[0]);
    state.counters["reference_cpu_us"] = Median(cpu[1]);
    state.counters["ratio"] = Median(wallRatio);
    state.counters["ratio_min"] = *std::min_element(wallRatio.begin(), wallRatio.end());
    state.counters["ratio_max"] = *std::max_element(wallRatio.begin(), wallRatio.end());
    state.counters["cpu_ratio"] = Median(cpuRatio);
}
BENCHMARK(BM_ShiftKeyAgainstReferenceWindow)->Iterations(12)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return BenchMainWithChildren(argc, argv, kChildFlag, RunChild);
}
