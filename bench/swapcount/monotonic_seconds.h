#pragma once
// The preloads' clock: CLOCK_MONOTONIC in seconds, the clock the
// benchmarks that read their logs compare with.

#include <ctime>

inline double MonotonicSeconds() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}
