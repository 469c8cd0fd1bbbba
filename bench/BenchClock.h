#pragma once

// The two clocks of the benchmarks: the calling thread's CPU time, which
// time lost to other processes does not inflate, and wall time, for figures
// that involve several threads.

#include <chrono>
#include <ctime>

inline double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

inline double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
