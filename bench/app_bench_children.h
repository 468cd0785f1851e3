#pragma once
// Benchmarks whose sides run as processes of the benchmark program itself,
// started with a child flag: the program's main, its own file, and the one
// timed line a child writes.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <unistd.h>

// This program's own file, which its children are started from.
inline std::string& BenchSelf() {
    static std::string self;
    return self;
}

// The main of such a benchmark: an argument that starts with the flag runs
// the child, given what follows the flag; otherwise the benchmarks run.
inline int BenchMainWithChildren(int argc, char** argv, const char* flag,
                                 const std::function<int(const std::string&, int, char**)>& child) {
    const std::size_t length = std::strlen(flag);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, length) == 0) return child(argv[i] + length, 1, argv);
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    BenchSelf() = n > 0 ? std::string(path, static_cast<std::size_t>(n)) : std::string(argv[0]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// Starts this program with the child's argument and reads the line it
// writes, "<word> <milliseconds>"; -1 when the child failed.
inline double ChildMs(const std::string& argument, const std::string& word) {
    const std::string command = "'" + BenchSelf() + "' " + argument;
    FILE* out = popen(command.c_str(), "r");
    if (!out) return -1;
    char line[128] = {};
    double ms = -1;
    if (std::fgets(line, sizeof line, out) && std::strncmp(line, (word + ' ').c_str(), word.size() + 1) == 0)
        ms = std::strtod(line + word.size() + 1, nullptr);
    return pclose(out) == 0 ? ms : -1;
}
