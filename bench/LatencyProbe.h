#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include <QObject>
#include <QTimer>

#include "Samples.h"

class QLineEdit;

// Measures how the user-interface thread keeps up while it is busy:
// - a 10 ms timer on that thread records how late each firing comes (and
//   the gap between two firings, the longest time nothing else could run);
// - a typist thread posts key presses to the command box's field through
//   the event queue, as the X connection's reader does, every 30 ms,
//   alternately "x" and Backspace, and each records the time from posting
//   until the field has painted the text it changed.
class LatencyProbe : public QObject
{
public:
    explicit LatencyProbe(QLineEdit &field);
    ~LatencyProbe() override;

    void Start();
    // Stops the timer and the typist, then lets the event loop run until
    // every key posted so far has shown (at most `settleMs`).
    void Stop(int settleMs = 2000);

    const Samples &TimerLateness() const { return m_timerLateness; }
    const Samples &TimerGaps() const { return m_timerGaps; }
    const Samples &KeyToScreen() const { return m_keyToScreen; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnTimer();
    void Type();

    QLineEdit &m_field;
    QTimer m_timer;
    std::int64_t m_timerDueNs = 0;
    std::int64_t m_lastFiredNs = 0;
    Samples m_timerLateness;
    Samples m_timerGaps;

    std::thread m_typist;
    std::atomic<bool> m_bTyping{false};
    std::atomic<long> m_nKeysPosted{0};
    long m_nKeysShown = 0;
    // Keys the field has handled, by the moment each was posted, waiting
    // for the field's next paint.
    std::vector<std::int64_t> m_handledPostedAt;
    Samples m_keyToScreen;
};
