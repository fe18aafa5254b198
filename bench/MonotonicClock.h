#pragma once

#include <cstdint>

#include <time.h>

// Nanoseconds on the system-wide monotonic clock. Every figure of the bench
// is a difference of two such readings, possibly taken in two processes (the
// clock is the same for all of them).
inline std::int64_t MonotonicNs()
{
    timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

inline double NsToMs(std::int64_t ns)
{
    return double(ns) / 1e6;
}
