/*
 * Raising sets the flag before signalling the eventfd, so a thread woken by the descriptor already
 * finds Raised() true.
 */
#include "platform/StopSignal.h"

#include <cerrno>
#include <system_error>

#include "platform/Descriptors.h"

StopSignal::StopSignal() : m_event(wixen::posix::OpenEvent())
{
    if (!m_event) {
        throw std::system_error(errno, std::generic_category(), "eventfd");
    }
}

void StopSignal::Raise()
{
    m_bRaised.store(true, std::memory_order_release);
    wixen::posix::SignalEvent(m_event.get());
}
