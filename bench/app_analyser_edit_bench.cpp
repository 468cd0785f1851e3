// A PA Level edit in the FSK design the program keeps as a test file, from
// the value committed to the settled program, with the spectrum analyser on:
// the analyser keeps its traces and moves their reference, against the same
// edit with the analyser made to rebuild its simulated signal as it did
// before it kept them. Both run in turns in one benchmark; "ratio" is the
// kept edit's time over the rebuilt one's (target at most 0.2).

#include "app/child_frame.h"
#include "app/design_document.h"
#include "app/main_frame.h"
#include "app/startup.h"
#include "bench/app_bench_application.h"
#include "chipdata/design_context.h"
#include "core/parameters/el_double.h"
#include "core/parameters/el_model.h"
#include "design/design_slots.h"
#include "linksim/specan/spectrum_analyser.h"
#include "platform/deferred_calls.h"
#include "platform/recorders.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

namespace {

const std::string kDesign = std::string(QEL_SOURCE_DIR) + "/tests/data/golden/lxq3683_fsk_transceiver.qel";

QApplication& App() {
    return BenchApplication();
}

// The edit's value committed, then the passes it posts and the events they
// leave, as the program's loop runs them after the key.
void Settle() {
    for (int i = 0; i < 3; ++i) {
        if (DeferredCalls* calls = GetDeferredCalls()) calls->Flush();
        QApplication::processEvents();
    }
}

void BM_PALevelEditKeptAgainstRebuilt(benchmark::State& state) {
    App();
    RecordingMessageBox box;
    Studio studio;
    // The design on the command line: no start-up dialogs; it opens after
    // the window's first paint.
    if (!studio.Start(StudioCommandLine{false, QString::fromStdString(kDesign)}, &box, 0)) {
        state.SkipWithError("the program did not start");
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!studio.Frame()->ActiveChild() && !studio.OpenFailed() &&
           std::chrono::steady_clock::now() < deadline)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    CChildFrame* child = studio.Frame()->ActiveChild();
    if (!child) {
        state.SkipWithError("the design did not open");
        return;
    }
    Settle();
    QELDesignContext& context = child->Document()->Context();
    auto* sa = dynamic_cast<ELOSpectrumAnalyser*>(context.GetObject(kSlotSpectrumAnalyser));
    ELObject* tx = context.GetObject(kSlotTransmitter);
    ELDouble* level = tx ? tx->FindDouble("PA Level") : nullptr;
    if (!sa || !level) {
        state.SkipWithError("no analyser or no PA Level");
        return;
    }
    // On, with one trace: the worker adds none that would share the time.
    sa->m_spectAnalyzer.SelectId(1);
    sa->OnUpdate(sa->m_spectAnalyzer.GetItemId());
    sa->m_numTraces.ApplyUserValue(1, true, true);
    Settle();
    double low = level->Value();
    double high = low;
    if (!level->GetAdjacentChoice(&high, low, 1)) high = low + 2;

    using Clock = std::chrono::steady_clock;
    bool up = true;
    auto edit = [&](bool rebuild) {
        if (rebuild) sa->ForgetBuiltSignal();
        const auto start = Clock::now();
        level->ApplyUserValue(up ? high : low, true, true);
        Settle();
        up = !up;
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    double kept = 0;
    double rebuilt = 0;
    const long rebuildsBefore = sa->RebuildCount();
    // The arms take turns at going first, so each makes the step up and the
    // step down equally often and neither always follows the other.
    bool keptFirst = true;
    for (auto _ : state) {
        const double first = edit(!keptFirst);
        const double second = edit(keptFirst);
        const double k = keptFirst ? first : second;
        rebuilt += keptFirst ? second : first;
        kept += k;
        keptFirst = !keptFirst;
        state.SetIterationTime(k);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["kept_ms"] = 1e3 * kept / n;
    state.counters["rebuilt_ms"] = 1e3 * rebuilt / n;
    state.counters["ratio"] = rebuilt > 0 ? kept / rebuilt : 0;
    // Only the made-to-rebuild edits rebuild.
    state.counters["rebuilds_per_pair"] = (sa->RebuildCount() - rebuildsBefore) / n;
}
BENCHMARK(BM_PALevelEditKeptAgainstRebuilt)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

} // namespace
