// Undo against the edit it takes back: a Loop Bandwidth typed into the kept
// transceiver design and computed to settled figures, then Edit > Undo and
// its figures, in the same run. The undo should cost at most 1.3 times the
// edit (counter undo_per_edit).

#include "app/design_document.h"
#include "bench/app_bench_application.h"
#include "chipdata/design_context.h"
#include "chipdata/design_object.h"
#include "core/parameters/el_double.h"
#include "core/parameters/templates.h"
#include "design/design_slots.h"
#include "platform/deferred_calls.h"
#include "platform/file_io.h"
#include "res/command_ids.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// The kept design's path is built from this source file's own folder, so the benchmark finds it
// whatever the working directory is.
std::string KeptDesign() {
    return (std::filesystem::path(__FILE__).parent_path() /
            "../tests/data/golden/lxq3683_fsk_transceiver.qel")
        .string();
}

void BM_UndoOfALoopBandwidthEdit(benchmark::State& state) {
    ScopedTemplateManager templates(&BenchTemplates());
    DeferredCalls calls;
    // While this scope lasts the document's deferred calls go to this queue, and each Flush below
    // runs them on this thread.
    ScopedDeferredCalls installed(&calls);
    QELStudioDoc doc;
    auto bytes = ReadWholeFile(KeptDesign());
    if (!bytes) {
        state.SkipWithError("the kept design is missing");
        return;
    }
    doc.LoadBytes(std::move(*bytes), KeptDesign());
    doc.OpenDesign();
    // The open's deferred passes run here, before timing starts, so they are not counted in the
    // first edit.
    calls.Flush();
    ELObject* filter = doc.Context().GetObject(kSlotLoopFilter);
    ELDouble* bandwidth = filter ? filter->FindDouble("Loop Bandwidth") : nullptr;
    if (!bandwidth) {
        state.SkipWithError("no Loop Bandwidth");
        return;
    }
    // Three quarters of the loaded value, e.g. 40 becomes 30; since every undo restores the
    // original, each iteration makes the same change.
    const double edited = bandwidth->Value() * 0.75;
    using Clock = std::chrono::steady_clock;
    Clock::duration edits{}, undos{};
    for (auto _ : state) {
        const auto start = Clock::now();
        bandwidth->ApplyUserValue(edited, true, true);
        // The flush runs the edit's deferred pass, so the edit's time ends at settled figures; the
        // flush after the undo does the same for it.
        calls.Flush();
        const auto edit = Clock::now();
        doc.OnUndoCommand(ID_EDIT_UNDO);
        calls.Flush();
        const auto undo = Clock::now();
        edits += edit - start;
        undos += undo - edit;
    }
    // Per-iteration means; undo_per_edit divides the summed times, e.g. 13 ms of undo over 10 ms
    // of edits gives 1.3.
    const double n = static_cast<double>(state.iterations());
    state.counters["edit_ms"] = std::chrono::duration<double, std::milli>(edits).count() / n;
    state.counters["undo_ms"] = std::chrono::duration<double, std::milli>(undos).count() / n;
    state.counters["undo_per_edit"] =
        std::chrono::duration<double>(undos).count() / std::chrono::duration<double>(edits).count();
}
BENCHMARK(BM_UndoOfALoopBandwidthEdit)->Unit(benchmark::kMillisecond);

} // namespace
