/*
 * Two streams of measurements meet here on the user-interface thread: a timer that re-arms itself,
 * and keys that a second thread sends on a fixed beat. The sending time of a key travels inside
 * the posted event or waits in a queue under m_mutex. The event filter picks it up when the key
 * arrives and keeps it until the field's next paint completes the measurement. Stop joins the
 * typist first, so the number of sent keys is final when it waits for the last ones to show.
 */
#include "LatencyProbe.h"

#include <algorithm>
#include <chrono>

#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include "MonotonicClock.h"
#include "XKeySender.h"

namespace {

constexpr int kTimerIntervalMs = 10;
constexpr auto kKeyInterval = std::chrono::milliseconds(30);

// A key press posted by the probe, carrying the moment it was posted.
class ProbeKeyEvent : public QKeyEvent
{
public:
    ProbeKeyEvent(Qt::Key key, const QString &text)
        : QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text)
        , m_postedAtNs(MonotonicNs())
    {
    }
    std::int64_t PostedAtNs() const { return m_postedAtNs; }

private:
    std::int64_t m_postedAtNs;
};

} // namespace

LatencyProbe::LatencyProbe(QComboBox &box, KeySource source)
    : m_box(box)
    , m_field(*box.lineEdit())
    , m_source(source)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LatencyProbe::OnTimer);
    m_box.installEventFilter(this);
    m_field.installEventFilter(this);
}

LatencyProbe::~LatencyProbe()
{
    // Without a call to Stop the typist may still be running. It uses m_field and the members, and
    // destroying a joinable std::thread would terminate the program.
    m_bTyping = false;
    if (m_typist.joinable()) {
        m_typist.join();
    }
    m_field.removeEventFilter(this);
    m_box.removeEventFilter(this);
}

void LatencyProbe::Start()
{
    m_lastFiredNs = MonotonicNs();
    m_timerDueNs = m_lastFiredNs + std::int64_t(kTimerIntervalMs) * 1000000;
    m_timer.start(kTimerIntervalMs);
    // The keys go to the box's top-level window, whose focus is the box.
    m_box.setFocus();
    m_window = static_cast<unsigned long>(m_box.window()->winId());
    // Set before the thread starts, or Type could find it false and end without sending a key.
    m_bTyping = true;
    m_typist = std::thread([this] { Type(); });
}

void LatencyProbe::Stop(int settleMs)
{
    m_timer.stop();
    m_bTyping = false;
    if (m_typist.joinable()) {
        m_typist.join();
    }
    QElapsedTimer settling;
    settling.start();
    // OnFieldPainted counts the shown keys and runs only while events are processed, so this wait
    // has to turn the event loop itself. settleMs bounds it in case a key never shows.
    while (m_nKeysShown < m_nKeysSent && settling.elapsed() < settleMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

std::vector<std::pair<std::int64_t, std::int64_t>> LatencyProbe::LongestGaps(std::size_t count) const
{
    std::vector<std::pair<std::int64_t, std::int64_t>> gaps = m_gaps;
    const auto longer = [](const auto &a, const auto &b) { return a.second - a.first > b.second - b.first; };
    std::sort(gaps.begin(), gaps.end(), longer);
    gaps.resize(std::min(count, gaps.size()));
    return gaps;
}

std::string LatencyProbe::TypistError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_typistError;
}

std::int64_t LatencyProbe::TakeSentAt(const QObject &watched, const QEvent &event)
{
    // A posted key goes to the field itself; a key from the X server goes to
    // the box, which has the focus and hands it to its field directly.
    if (const auto *posted = dynamic_cast<const ProbeKeyEvent *>(&event)) {
        return posted->PostedAtNs();
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    // Keys from the server carry no mark of the probe, so they are matched by order: the oldest
    // noted time goes to the next spontaneous key press at the box. A press seen at the field
    // fails the first test and takes no entry from the queue.
    if (&watched != &m_box || !event.spontaneous() || m_sentThroughServer.empty()) {
        return -1;
    }
    const std::int64_t sentAt = m_sentThroughServer.front();
    m_sentThroughServer.pop_front();
    return sentAt;
}

bool LatencyProbe::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == &m_box || watched == &m_field) && event->type() == QEvent::KeyPress) {
        OnKeyReached(TakeSentAt(*watched, *event));
    } else if (watched == &m_field && event->type() == QEvent::Paint) {
        OnFieldPainted();
    }
    return QObject::eventFilter(watched, event);
}

void LatencyProbe::OnKeyReached(std::int64_t sentAt)
{
    if (sentAt < 0) {
        return;
    }
    // The field changes its text right after this filter.
    m_keyToField.Add(NsToMs(MonotonicNs() - sentAt));
    m_handledSentAt.push_back(sentAt);
}

void LatencyProbe::OnFieldPainted()
{
    if (m_handledSentAt.empty()) {
        return;
    }
    // This paint shows every key handled so far. The moment is taken before
    // the painting, which is short for a one-line field.
    const std::int64_t now = MonotonicNs();
    // Keys sent at 100 and 130 ms and painted together at 150 ms give 50 and 20 ms.
    for (const std::int64_t sentAt : m_handledSentAt) {
        m_keyToScreen.Add(NsToMs(now - sentAt));
    }
    m_nKeysShown += long(m_handledSentAt.size());
    m_handledSentAt.clear();
}

void LatencyProbe::OnTimer()
{
    const std::int64_t now = MonotonicNs();
    // A firing 13 ms after the previous one gives a lateness of 3 ms and a gap of 13 ms. The next
    // due time counts from now, so one late firing does not make the following ones late too.
    m_timerLateness.Add(NsToMs(now - m_timerDueNs));
    m_timerGaps.Add(NsToMs(now - m_lastFiredNs));
    m_gaps.emplace_back(m_lastFiredNs, now);
    m_lastFiredNs = now;
    m_timerDueNs = now + std::int64_t(kTimerIntervalMs) * 1000000;
    m_timer.start(kTimerIntervalMs);
}

void LatencyProbe::Type()
{
    XKeySender server;
    if (m_source == KeySource::XServer && !server.Open(m_window)) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_typistError = server.Error();
        return;
    }
    bool typeLetter = true;
    auto next = std::chrono::steady_clock::now();
    while (m_bTyping) {
        // The beat advances from the planned time, not from the wake-up: if the key due at 30 ms
        // goes out at 34, the next is still due at 60.
        next += kKeyInterval;
        std::this_thread::sleep_until(next);
        if (!m_bTyping) {
            break;
        }
        if (m_source == KeySource::XServer) {
            {
                // Noted before sending, so the key cannot arrive first.
                std::lock_guard<std::mutex> lock(m_mutex);
                m_sentThroughServer.push_back(MonotonicNs());
            }
            server.Click(typeLetter ? XKeySender::Key::LetterX : XKeySender::Key::Backspace);
        } else {
            const Qt::Key key = typeLetter ? Qt::Key_X : Qt::Key_Backspace;
            const QString text = typeLetter ? QStringLiteral("x") : QString();
            // postEvent may be called from this thread and takes ownership of the event, so
            // nothing is deleted here.
            QCoreApplication::postEvent(&m_field, new ProbeKeyEvent(key, text));
            QCoreApplication::postEvent(&m_field, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
        }
        m_nKeysSent.fetch_add(1);
        typeLetter = !typeLetter;
    }
}
