// Running a large model text: 12,000 names, each defined once and read by
// the next line, as a generated model of a long table would be.

#include "core/language/expression_parser.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

namespace {

void BM_ModelTextWith12000Names(benchmark::State& state) {
    std::string text;
    for (int i = 0; i < 12000; ++i)
        text += "n" + std::to_string(i) + " = " + (i ? "n" + std::to_string(i - 1) + " + 1" : "0") + "\n";
    for (auto _ : state) {
        std::istringstream in(text);
        ExpressionParser parser(in);
        parser.Run();
        benchmark::DoNotOptimize(parser.FindSymbol("n11999"));
    }
    state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_ModelTextWith12000Names)->Unit(benchmark::kMillisecond);

} // namespace
