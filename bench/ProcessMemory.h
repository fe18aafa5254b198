#pragma once

#include <sys/types.h>

// A process's resident memory, from /proc/<pid>/status.
struct MemoryReading {
    long residentKb = 0; // VmRSS: resident now
    long peakKb = 0;     // VmHWM: the most it has been resident
};

MemoryReading ReadOwnMemory();
// All zero when the process has gone (or is a zombie, which has no memory).
MemoryReading ReadProcessMemory(pid_t pid);
