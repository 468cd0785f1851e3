// Reading the worst RTF for the document: 16 MB (the reader's limit) of
// one-character runs that alternate bold and plain, each run a change of the
// character format the document must record.

#include "views/richtext/rtf_reader.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "rtf_reader_bench";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QGuiApplication> app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
    return *app;
}

std::string AlternatingRuns(std::size_t bytes) {
    std::string rtf = "{\\rtf1\\ansi ";
    const std::string pair = "\\b x\\b0 y";
    while (rtf.size() + pair.size() + 1 <= bytes)
        rtf += pair;
    rtf += "}";
    return rtf;
}

void BM_RtfReaderAlternatingRuns(benchmark::State& state) {
    App();
    const std::string rtf = AlternatingRuns(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        QTextDocument document;
        RtfReader reader;
        reader.Read(rtf, &document);
        benchmark::DoNotOptimize(document.characterCount());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_RtfReaderAlternatingRuns)
    ->Arg(128 * 1024)
    ->Arg(16 * 1024 * 1024)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

} // namespace
