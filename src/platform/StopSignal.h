#pragma once

#include <atomic>

#include "platform/UniqueFd.h"

// A request to stop, raised once and seen two ways: a flag that costs no
// system call to look at (between two chunks of a busy loop), and an eventfd
// that turns readable for good, so that a wait in poll() wakes on it
// beside whatever else it waits for.
class StopSignal
{
public:
    // Throws std::system_error when no eventfd can be made.
    StopSignal();
    StopSignal(const StopSignal &) = delete;
    StopSignal &operator=(const StopSignal &) = delete;

    void Raise();
    bool Raised() const { return m_bRaised.load(std::memory_order_acquire); }
    // Readable (POLLIN) once raised.
    int Descriptor() const { return m_event.get(); }

private:
    UniqueFd m_event;
    std::atomic<bool> m_bRaised{false};
};
