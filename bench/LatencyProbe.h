#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <QObject>
#include <QTimer>

#include "Samples.h"

class QComboBox;
class QLineEdit;

// Measures how the user-interface thread keeps up while it is busy:
// - a 10 ms timer on that thread records how late each firing comes (and
//   the gap between two firings, the longest time nothing else could run);
// - a typist thread presses keys for the command box every 30 ms,
//   alternately "x" and Backspace, and each records the time from sending
//   until the box has the key (handled) and until its field has painted the
//   text it changed (shown).
// The keys travel either through the X server to the window, as a user's
// keys do (they reach the box, which hands them to its field), or as key
// events posted to the box's field through Qt's event queue.
class LatencyProbe : public QObject
{
public:
    enum class KeySource { XServer, PostedEvents };

    LatencyProbe(QComboBox &box, KeySource source);
    ~LatencyProbe() override;

    void Start();
    // Stops the timer and the typist, then lets the event loop run until
    // every key sent so far has shown (at most `settleMs`).
    void Stop(int settleMs = 2000);

    const Samples &TimerLateness() const { return m_timerLateness; }
    const Samples &TimerGaps() const { return m_timerGaps; }
    const Samples &KeyToField() const { return m_keyToField; }
    const Samples &KeyToScreen() const { return m_keyToScreen; }
    long KeysSent() const { return m_nKeysSent; }
    // The `count` longest gaps between two timer firings, longest first, as
    // (from, to) in monotonic ns.
    std::vector<std::pair<std::int64_t, std::int64_t>> LongestGaps(std::size_t count) const;
    // Set when the typist could not send its keys.
    std::string TypistError() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnTimer();
    void Type();
    // The moment the key that `watched` now has was sent, or -1 for a key
    // that the probe did not send.
    std::int64_t TakeSentAt(const QObject &watched, const QEvent &event);
    void OnKeyReached(std::int64_t sentAt);
    void OnFieldPainted();

    QComboBox &m_box;
    QLineEdit &m_field;
    const KeySource m_source;
    QTimer m_timer;
    std::int64_t m_timerDueNs = 0;
    std::int64_t m_lastFiredNs = 0;
    Samples m_timerLateness;
    Samples m_timerGaps;
    std::vector<std::pair<std::int64_t, std::int64_t>> m_gaps;

    std::thread m_typist;
    unsigned long m_window = 0;
    std::atomic<bool> m_bTyping{false};
    std::atomic<long> m_nKeysSent{0};
    long m_nKeysShown = 0;
    // Keys sent through the X server, by the moment each was sent, oldest
    // first: the server delivers them in that order.
    mutable std::mutex m_mutex;
    std::deque<std::int64_t> m_sentThroughServer;
    std::string m_typistError;
    // Keys the field has handled, by the moment each was sent, waiting for
    // the field's next paint.
    std::vector<std::int64_t> m_handledSentAt;
    Samples m_keyToField;
    Samples m_keyToScreen;
};
