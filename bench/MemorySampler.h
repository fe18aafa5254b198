#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

// Reads this process's resident memory every 20 ms on a thread of its own:
// the largest reading, and the first reading at or after a chosen moment.
// It also guards the machine: once resident memory passes `limitKb` it
// calls `onLimit` with the reading and ends the process at once, so that a
// pane that keeps everything in memory ends one run, not the machine.
class MemorySampler
{
public:
    MemorySampler(long limitKb, std::function<void(long residentKb)> onLimit);
    ~MemorySampler();
    MemorySampler(const MemorySampler &) = delete;
    MemorySampler &operator=(const MemorySampler &) = delete;

    // The moment (monotonic ns) whose reading MarkKb gives.
    void MarkAt(std::int64_t atNs) { m_markAtNs = atNs; }
    long PeakKb() const { return m_peakKb; }
    // 0 until the moment has come.
    long MarkKb() const { return m_markKb; }

private:
    void Sample();

    const long m_limitKb;
    std::function<void(long)> m_onLimit;
    std::atomic<bool> m_bRunning{true};
    std::atomic<std::int64_t> m_markAtNs{INT64_MAX};
    std::atomic<long> m_peakKb{0};
    std::atomic<long> m_markKb{0};
    std::thread m_thread;
};
