#pragma once
// Processor time of the whole process, every thread's, in seconds: what a
// test bounds when it checks that work ends, since on a busy machine the
// wall-clock time grows with the load rather than with the work.

#include <ctime>

inline double ProcessorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}
