#pragma once
// The frame of every data tool's main: whatever escapes the tool's work is
// reported with the tool's name and ends the run with exit code 1, so that a
// build step never stops without saying why, and never succeeds after a fault.

#include <cstdio>
#include <exception>

template <class Work> int RunTool(const char* tool, Work&& work) noexcept {
    try {
        return work();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", tool, e.what());
    } catch (...) {
        std::fprintf(stderr, "%s: stopped by an error that carries no message\n", tool);
    }
    return 1;
}
