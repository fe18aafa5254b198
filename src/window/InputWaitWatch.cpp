/*
 * Times how long the queue has stayed filled, starting afresh whenever a call finds it empty.
 */
#include "window/InputWaitWatch.h"

bool InputWaitWatch::IsWaiting(std::size_t queuedBytes, Clock::time_point now)
{
    if (queuedBytes == 0) {
        m_queuedSince.reset();
        return false;
    }
    if (!m_queuedSince) {
        m_queuedSince = now;
    }
    return now - *m_queuedSince >= kPatience;
}
