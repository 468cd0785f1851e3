// Start-up reads both schematic symbol libraries; together they must load
// well under 20 ms.

#include "views/schematic/schematic_lib.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// Each iteration builds both libraries from the res/ folder below QEL_STAGE_DIR, so the time
// covers opening and reading both files.
void BM_LoadSymbolLibraries(benchmark::State& state) {
    const std::string res = std::string(QEL_STAGE_DIR) + "/res/";
    for (auto _ : state) {
        NQSchematicLib symbols(res + NQSchematicLib::kSymbolLibraryFile);
        NQSchematicLib chips(res + NQSchematicLib::kChipLibraryFile);
        // A library that failed to open ends the run with an error, so a read that did nothing is
        // never timed.
        if (symbols.openFailed || chips.openFailed) {
            state.SkipWithError("the schematic libraries are not staged");
            return;
        }
        benchmark::DoNotOptimize(symbols.GetCount() + chips.GetCount());
    }
}
BENCHMARK(BM_LoadSymbolLibraries)->Unit(benchmark::kMillisecond);

} // namespace
