/*
 * Polls a condition on a 1 ms timer and records the monotonic time of the first check that finds
 * it true; Wait runs a nested event loop, which that check or the timeout ends.
 */
#include "PaneWatch.h"

#include <QEventLoop>

#include "MonotonicClock.h"

PaneWatch::PaneWatch(const PaneText &pane, Condition condition)
    : m_pane(pane)
    , m_condition(std::move(condition))
{
    m_poll.setTimerType(Qt::PreciseTimer);
    connect(&m_poll, &QTimer::timeout, this, &PaneWatch::Check);
    m_poll.start(1);
    Check();
}

std::optional<std::int64_t> PaneWatch::Wait(int timeoutMs)
{
    if (m_reachedAtNs) {
        return m_reachedAtNs;
    }
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    timeout.start(timeoutMs);
    // Check ends the wait through this pointer, which is cleared afterwards because the loop lives
    // only as long as this call.
    m_pLoop = &loop;
    loop.exec();
    m_pLoop = nullptr;
    return m_reachedAtNs;
}

QString PaneWatch::EndNotice()
{
    // "\r\n<TEST INFO>: Child process ended\r\n", with "\r\n" shown as a
    // line end.
    return QStringLiteral("\n<TEST INFO>: Child process ended\n");
}

bool PaneWatch::EndNoticeShown(const PaneText &pane)
{
    return pane.EndsWith(EndNotice());
}

void PaneWatch::Check()
{
    if (m_reachedAtNs || !m_condition(m_pane)) {
        return;
    }
    m_reachedAtNs = MonotonicNs();
    m_poll.stop();
    if (m_pLoop != nullptr) {
        m_pLoop->quit();
    }
}
