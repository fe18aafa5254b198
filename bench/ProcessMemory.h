#pragma once

// This process's resident memory, from /proc/self/status.
struct MemoryReading {
    long residentKb = 0; // VmRSS: resident now
    long peakKb = 0;     // VmHWM: the most it has been resident
};

MemoryReading ReadOwnMemory();
