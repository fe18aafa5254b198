/*
 * Polls resident memory on a background thread, keeping the peak and one marked reading in atomics
 * that other threads can read meanwhile.
 */
#include "MemorySampler.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "MonotonicClock.h"
#include "ProcessMemory.h"

// m_thread is declared last in the class, so the members that Sample uses are ready before the
// thread starts.
MemorySampler::MemorySampler(long limitKb, std::function<void(long residentKb)> onLimit)
    : m_limitKb(limitKb)
    , m_onLimit(std::move(onLimit))
    , m_thread([this] { Sample(); })
{
}

MemorySampler::~MemorySampler()
{
    m_bRunning = false;
    m_thread.join();
}

void MemorySampler::Sample()
{
    while (m_bRunning) {
        const long resident = ReadOwnMemory().residentKb;
        m_peakKb = std::max(m_peakKb.load(), resident);
        if (m_markKb == 0 && MonotonicNs() >= m_markAtNs) {
            m_markKb = resident;
        }
        if (resident > m_limitKb) {
            m_onLimit(resident);
            std::_Exit(3);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}
