// What a user waits for around a pass, each against the work it cannot do
// without, measured side by side in one run:
// - a PA Level entered in the shown parameter list, from Enter to a settled
//   program (the pass, the list's repaint, the analyser), against the pass
//   of the same edit (target at most 2.5 times, and at most two paints of
//   the list after Enter);
// - `--batch d.qel --report x.txt` as a process, against its floor: a
//   process of the same program that starts and ends (--version) plus the
//   design's read, open and pass and the report's text, timed inside a
//   fresh process each round (target at most 1.2 times);
// - the time a PDF report adds to that run.
// The process arms run this build's program and, when QEL_BASE_PROGRAM
// names one, another build's, in turns, for a before and after.

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/main_frame.h"
#include "app/startup.h"
#include "bench/app_bench_application.h"
#include "bench/app_bench_children.h"
#include "chipdata/design_context.h"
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
#include <string>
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

bool PassesDone(ELOSpectrumAnalyser* analyser) {
    return (!GetDeferredCalls() || GetDeferredCalls()->WaitingCount() == 0) &&
           (!analyser ||
            (!analyser->SignalPending() && analyser->Worker().GetState() != SpecAnWorker::State::kRunning));
}

// The program's loop after an input: the deferred passes, the events they
// post (repaints among them), until nothing is left to do.
void Settle(ELOSpectrumAnalyser* analyser) {
    const auto deadline = Clock::now() + std::chrono::seconds(20);
    do {
        if (DeferredCalls* calls = GetDeferredCalls()) calls->Flush();
        QApplication::processEvents();
    } while (!PassesDone(analyser) && Clock::now() < deadline);
    QApplication::processEvents();
}

void BM_EnterToSettledAgainstPass(benchmark::State& state) {
    BenchApplication();
    RecordingMessageBox box;
    Studio studio;
    if (!studio.Start(StudioCommandLine{false, QString::fromStdString(kDesign)}, &box, 0)) {
        state.SkipWithError("the program did not start");
        return;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(60);
    while (!studio.Frame()->ActiveChild() && !studio.OpenFailed() && Clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    CChildFrame* child = studio.Frame()->ActiveChild();
    if (!child) {
        state.SkipWithError("the design did not open");
        return;
    }
    // The window active, as the user's click makes it.
    child->window()->activateWindow();
    while (QApplication::activeWindow() != child->window() && Clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QELDesignContext& context = child->Document()->Context();
    auto* analyser = dynamic_cast<ELOSpectrumAnalyser*>(context.GetObject(kSlotSpectrumAnalyser));
    ELObject* tx = context.GetObject(kSlotTransmitter);
    ELDouble* level = tx ? tx->FindDouble("PA Level") : nullptr;
    CEdListView* list = child->EditList();
    Settle(analyser);
    if (!level || !list || level->GetChoiceValues().count < 2 || !ShowRow(list, level->GetRow())) {
        state.SkipWithError("no PA Level row to edit");
        return;
    }
    std::vector<std::string> entries;
    level->GetChoices(entries);
    const std::vector<double> values(level->GetChoiceValues().begin(), level->GetChoiceValues().end());
    // Two neighbouring entries, the value going from one to the other.
    std::size_t at = 0;
    while (at + 1 < values.size() && values[at] != level->Value())
        ++at;
    const std::size_t next = at + 1 < values.size() ? at + 1 : at - 1;
    const std::size_t pair[2] = {at, next};
    int to = 1;

    std::vector<double> ratios, enterMs, passMs;
    std::vector<double> paints, rowsDrawn;
    bool enterFirst = true;
    auto enter = [&]() -> double {
        // The entry typed on the value: its first key opens the row's editor.
        std::string text = entries[pair[to]];
        std::erase(text, ' ');
        TypeOnValue(list, level->GetRow(), QString::fromStdString(text));
        Settle(analyser);
        if (!list->OpenEditor()) return -2;
        list->ClearPainted();
        const double before = level->Value();
        const auto start = Clock::now();
        PressKey(list, Qt::Key_Return);
        Settle(analyser);
        const double ms = MsSince(start);
        paints.push_back(list->Painted().paints);
        rowsDrawn.push_back(static_cast<double>(list->Painted().rows.size()));
        return level->Value() != before ? ms : -1;
    };
    auto pass = [&]() -> double {
        const auto start = Clock::now();
        level->ApplyUserValue(values[pair[to]], true, true);
        while (GetDeferredCalls() && GetDeferredCalls()->WaitingCount() > 0)
            GetDeferredCalls()->Flush();
        const double ms = MsSince(start);
        Settle(analyser);
        return ms;
    };
    for (auto _ : state) {
        double e = 0, p = 0;
        for (int k = 0; k < 2; ++k) {
            if ((k == 0) == enterFirst)
                e = enter();
            else
                p = pass();
            to ^= 1;
        }
        if (e < 0) {
            state.SkipWithError(e < -1 ? "typing opened no editor" : "the list did not take the entry");
            return;
        }
        enterFirst = !enterFirst;
        enterMs.push_back(e);
        passMs.push_back(p);
        ratios.push_back(e / std::max(1e-6, p));
        state.SetIterationTime(e / 1000.0);
    }
    state.counters["enter_ms"] = Median(enterMs);
    state.counters["pass_ms"] = Median(passMs);
    state.counters["ratio"] = Median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["paints_max"] = *std::max_element(paints.begin(), paints.end());
    state.counters["rows_drawn"] = Median(rowsDrawn);
    state.counters["rows_shown"] = list->Model().GetShownCount();
}
BENCHMARK(BM_EnterToSettledAgainstPass)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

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

const char* const kFloorChild = "--floor-child";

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
    return BenchMainWithChildren(argc, argv, kFloorChild,
                                 [](const std::string&, int childArgc, char** childArgv) {
                                     return RunFloorChild(childArgc, childArgv);
                                 });
}
