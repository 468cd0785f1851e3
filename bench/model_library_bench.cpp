// Indexing a model-text library happens while a document or the wizard opens:
// a library of the largest allowed size must index in well under a millisecond.

#include "core/parameters/library_keystream.h"
#include "core/parameters/template_library.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

std::string FullLibrary() {
    std::string text;
    // The size is checked before each block is appended, and a block adds about 130 bytes, so the
    // text ends just under kMaxBytes.
    for (int i = 0; text.size() < LibTextFile::kMaxBytes - 200; ++i)
        text += ".model \"Model " + std::to_string(i) +
                "\"\ndesc = \"A design template\"\nFLower = 433.05M\nFUpper = 434.79M\n"
                "views = {\"Schematic\", \"PLL\"; \"PLL\"}\n.endmodel\n\n";
    return text;
}

void BM_IndexLargestLibrary(benchmark::State& state) {
    const std::string text = FullLibrary();
    ELTemplateLibrary library("");
    std::string report;
    for (auto _ : state) {
        // The same text is indexed again on every iteration, and the report string is reused.
        benchmark::DoNotOptimize(library.IndexText(text, report));
        benchmark::DoNotOptimize(library.GetModelCount());
    }
    // Counting bytes processed lets the benchmark report throughput as well as time.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_IndexLargestLibrary);

void BM_UnscrambleLargestLibrary(benchmark::State& state) {
    std::string text = FullLibrary();
    for (auto _ : state) {
        // The keystream works in place on the same buffer each time, and ClobberMemory keeps its
        // writes from being optimized away.
        ApplyLibraryKeystream(text.data(), text.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_UnscrambleLargestLibrary);

} // namespace
