// Start-up with a design on the command line against the reference window
// (bench/app_reference_window.h: the program's menus, toolbar and status bar
// made from its command rows, no command states) shown maximised, built
// with the same flags (this program is both), in pairs that alternate which
// starts first. Each start is a
// process of its own, timed from just before it is made: to the main
// window's first map (its first expose), to the first paint of the
// parameter list (the bare window's list pane), and to a quiet process (the
// last moment its processor time grew before half a second without).
//
// A second reference adds to the window's quiet time the design's read,
// open and pass, timed in a process of their own with the installation's
// templates already loaded.
//
// When QEL_BASE_STARTUP_BENCH names another build's benchmark program and
// QEL_BASE_STAGE_DIR its installation, that build's start with the design
// takes its turn in each round too, against the same bare window.
//
// Run under an X server (or QT_QPA_PLATFORM=offscreen) with a machine at
// rest: the counters are medians in milliseconds, and the ratios the design's
// over the reference window's (targets: quiet at most 1.5, and at most 1.2
// over the second reference).

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/main_frame.h"
#include "app/startup.h"
#include "bench/app_bench_application.h"
#include "bench/app_bench_children.h"
#include "bench/app_reference_window.h"
#include "core/ui/edit_list_view.h"
#include "platform/file_io.h"

#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <iterator>
#include <locale>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

const char* const kChildFlag = "--startup-child=";
const std::string kDesign = std::string(QEL_SOURCE_DIR) + "/tests/data/golden/lxq3683_fsk_transceiver.qel";

double NowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// ---- the child: one start, its moments written to stdout as they happen

class Moments : public QObject {
public:
    explicit Moments(double origin) : m_origin(origin) {}
    // The window whose expose is the map, and the pane whose paint counts.
    std::function<QWindow*()> window;
    std::function<bool(QObject*)> isList;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!m_mapped && event->type() == QEvent::Expose && window && watched == window() &&
            window()->isExposed()) {
            m_mapped = true;
            Say("map");
        }
        if (!m_painted && event->type() == QEvent::Paint && isList && isList(watched)) {
            m_painted = true;
            Say("paint");
        }
        return false;
    }

private:
    void Say(const char* what) {
        std::printf("%s %.3f\n", what, NowMs() - m_origin);
        std::fflush(stdout);
    }
    double m_origin;
    bool m_mapped = false;
    bool m_painted = false;
};

int RunChild(const std::string& mode, int argc, char** argv) {
    const char* origin = std::getenv("QEL_STARTUP_ORIGIN_MS");
    Moments moments(origin ? std::atof(origin) : NowMs());
    QApplication application(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    std::locale::global(std::locale::classic());
    QApplication::setApplicationDisplayName(QStringLiteral("CVN QEL Design Studio"));
    application.installEventFilter(&moments);
    if (mode == "bare") {
        ReferenceWindow window;
        moments.window = [&window] { return window.windowHandle(); };
        moments.isList = [&window](QObject* o) { return o == window.list->viewport(); };
        window.showMaximized();
        return QApplication::exec();
    }
    if (mode == "work") {
        // The design's read, open and pass, the templates loaded before.
        BenchTemplates();
        const auto start = NowMs();
        const auto bytes = ReadWholeFile(kDesign);
        QELStudioDoc doc;
        doc.LoadBytes(*bytes, "design.qel");
        doc.OpenDesign();
        std::printf("work %.3f\n", NowMs() - start);
        return doc.IsDesignOpen() ? 0 : 2;
    }
    Studio studio;
    moments.window = [&studio] { return studio.Frame() ? studio.Frame()->windowHandle() : nullptr; };
    moments.isList = [](QObject* o) {
        auto* w = qobject_cast<QWidget*>(o);
        return w && qobject_cast<CEdListView*>(w->parentWidget()) &&
               static_cast<CEdListView*>(w->parentWidget())->viewport() == w;
    };
    if (!studio.Start(ParseCommandLine(
            {QStringLiteral("qelstudio"), QStringLiteral("--no-splash"), QString::fromStdString(kDesign)})))
        return studio.ExitCode();
    return QApplication::exec();
}

// ---- the parent: one start as a process, timed

struct StartTimes {
    double map = -1;
    double paint = -1;
    double quiet = -1;
};

// Processor time of a process (all its threads), in clock ticks.
long CpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    // After the name: state, then fields 4.. ; utime and stime are 14 and 15.
    std::vector<std::string> fields;
    std::size_t at = close + 2;
    while (at < text.size() && fields.size() < 13) {
        const std::size_t space = text.find(' ', at);
        fields.push_back(text.substr(at, space - at));
        if (space == std::string::npos) break;
        at = space + 1;
    }
    if (fields.size() < 13) return -1;
    return std::atol(fields[11].c_str()) + std::atol(fields[12].c_str());
}

// One start of a program's child: this benchmark's or another build's
// (whose installation home is then named).
bool StartOnce(const std::string& self, const char* mode, StartTimes& times, const std::string& home = {}) {
    int out[2];
    if (pipe(out) != 0) return false;
    const double origin = NowMs();
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        const std::string originText = std::to_string(origin);
        setenv("QEL_STARTUP_ORIGIN_MS", originText.c_str(), 1);
        if (!home.empty()) setenv("QELSTUDIO_HOME", home.c_str(), 1);
        const std::string flag = std::string(kChildFlag) + mode;
        execl(self.c_str(), self.c_str(), flag.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
    std::string said;
    long ticks = -1;
    double lastGrowth = 0;
    const double deadline = origin + 60000;
    while (NowMs() < deadline) {
        char buffer[256];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n > 0) said.append(buffer, static_cast<std::size_t>(n));
        const long now = CpuTicks(pid);
        if (now < 0) break;
        if (now != ticks) {
            ticks = now;
            lastGrowth = NowMs() - origin;
        }
        const bool both = said.find("map ") != std::string::npos && said.find("paint ") != std::string::npos;
        if (both && NowMs() - origin - lastGrowth > 500) break;
        // The next line of the program's, or the next sample of its time.
        pollfd ready{out[0], POLLIN, 0};
        poll(&ready, 1, 2);
    }
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(out[0]);
    std::sscanf(said.c_str() + std::min(said.size(), said.find("map ")), "map %lf", &times.map);
    std::sscanf(said.c_str() + std::min(said.size(), said.find("paint ")), "paint %lf", &times.paint);
    times.quiet = lastGrowth;
    return times.map >= 0 && times.paint >= 0;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_StartWithDesignAgainstBareWindow(benchmark::State& state) {
    // Neither start may touch the user's settings or home.
    static QTemporaryDir home;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/config").toLocal8Bit().constData(), 1);
    setenv("XDG_CACHE_HOME", (home.path() + "/cache").toLocal8Bit().constData(), 1);
    if (!std::getenv("QELSTUDIO_HOME")) setenv("QELSTUDIO_HOME", QEL_STAGE_DIR, 1);
    // Another build's start with the design, for a before and after: its
    // benchmark program and its installation.
    const char* baseProgram = std::getenv("QEL_BASE_STARTUP_BENCH");
    const char* baseHome = std::getenv("QEL_BASE_STAGE_DIR");
    const bool withBase = baseProgram && baseHome;
    const int sides = withBase ? 3 : 2;
    std::vector<double> map[3], paint[3], quiet[3], work, quietRatio, secondRatio, baseRatio, baseSecond;
    int round = 0;
    for (auto _ : state) {
        double roundQuiet[3] = {};
        // The sides take turns at starting first.
        for (int k = 0; k < sides; ++k) {
            const int which = (round + k) % sides; // 0 design, 1 bare, 2 the other build's design
            StartTimes t;
            const bool started = which == 2 ? StartOnce(baseProgram, "design", t, baseHome)
                                            : StartOnce(BenchSelf(), which == 0 ? "design" : "bare", t);
            if (!started) {
                state.SkipWithError("a start did not map or paint");
                return;
            }
            map[which].push_back(t.map);
            paint[which].push_back(t.paint);
            quiet[which].push_back(t.quiet);
            roundQuiet[which] = t.quiet;
            if (which == 0) state.SetIterationTime(t.paint / 1000.0);
        }
        // The design's read, open and pass in a process of their own.
        const double w = ChildMs(std::string(kChildFlag) + "work", "work");
        if (w < 0) {
            state.SkipWithError("the design did not open");
            return;
        }
        work.push_back(w);
        quietRatio.push_back(roundQuiet[0] / std::max(1e-9, roundQuiet[1]));
        secondRatio.push_back(roundQuiet[0] / std::max(1e-9, roundQuiet[1] + w));
        if (withBase) {
            baseRatio.push_back(roundQuiet[2] / std::max(1e-9, roundQuiet[1]));
            baseSecond.push_back(roundQuiet[2] / std::max(1e-9, roundQuiet[1] + w));
        }
        ++round;
    }
    state.counters["design_map_ms"] = Median(map[0]);
    state.counters["bare_map_ms"] = Median(map[1]);
    state.counters["design_paint_ms"] = Median(paint[0]);
    state.counters["bare_paint_ms"] = Median(paint[1]);
    state.counters["design_quiet_ms"] = Median(quiet[0]);
    state.counters["bare_quiet_ms"] = Median(quiet[1]);
    state.counters["map_ratio"] = Median(map[0]) / std::max(1e-9, Median(map[1]));
    state.counters["paint_ratio"] = Median(paint[0]) / std::max(1e-9, Median(paint[1]));
    state.counters["work_ms"] = Median(work);
    // Medians of the rounds' ratios, with their range.
    state.counters["quiet_ratio"] = Median(quietRatio);
    state.counters["quiet_ratio_min"] = *std::min_element(quietRatio.begin(), quietRatio.end());
    state.counters["quiet_ratio_max"] = *std::max_element(quietRatio.begin(), quietRatio.end());
    state.counters["quiet_over_second_reference"] = Median(secondRatio);
    state.counters["second_min"] = *std::min_element(secondRatio.begin(), secondRatio.end());
    state.counters["second_max"] = *std::max_element(secondRatio.begin(), secondRatio.end());
    if (withBase) {
        state.counters["base_design_map_ms"] = Median(map[2]);
        state.counters["base_design_quiet_ms"] = Median(quiet[2]);
        state.counters["base_map_ratio"] = Median(map[2]) / std::max(1e-9, Median(map[1]));
        state.counters["base_quiet_ratio"] = Median(baseRatio);
        state.counters["base_quiet_over_second_reference"] = Median(baseSecond);
    }
}
BENCHMARK(BM_StartWithDesignAgainstBareWindow)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return BenchMainWithChildren(argc, argv, kChildFlag, RunChild);
}
