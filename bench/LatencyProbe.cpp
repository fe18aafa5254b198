#include "LatencyProbe.h"

#include <chrono>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include "MonotonicClock.h"

namespace {

constexpr int kTimerIntervalMs = 10;
constexpr auto kKeyInterval = std::chrono::milliseconds(30);

// A key press that carries the moment it was posted.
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

LatencyProbe::LatencyProbe(QLineEdit &field)
    : m_field(field)
{
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &LatencyProbe::OnTimer);
    m_field.installEventFilter(this);
}

LatencyProbe::~LatencyProbe()
{
    m_bTyping = false;
    if (m_typist.joinable()) {
        m_typist.join();
    }
    m_field.removeEventFilter(this);
}

void LatencyProbe::Start()
{
    m_lastFiredNs = MonotonicNs();
    m_timerDueNs = m_lastFiredNs + std::int64_t(kTimerIntervalMs) * 1000000;
    m_timer.start(kTimerIntervalMs);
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
    while (m_nKeysShown < m_nKeysPosted && settling.elapsed() < settleMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

bool LatencyProbe::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &m_field) {
        if (event->type() == QEvent::KeyPress) {
            if (const auto *key = dynamic_cast<const ProbeKeyEvent *>(event)) {
                // The field changes its text right after this filter.
                m_handledPostedAt.push_back(key->PostedAtNs());
            }
        } else if (event->type() == QEvent::Paint && !m_handledPostedAt.empty()) {
            // This paint shows every key handled so far. The moment is taken
            // before the painting, which is short for a one-line field.
            const std::int64_t now = MonotonicNs();
            for (const std::int64_t postedAt : m_handledPostedAt) {
                m_keyToScreen.Add(NsToMs(now - postedAt));
            }
            m_nKeysShown += long(m_handledPostedAt.size());
            m_handledPostedAt.clear();
        }
    }
    return QObject::eventFilter(watched, event);
}

void LatencyProbe::OnTimer()
{
    const std::int64_t now = MonotonicNs();
    m_timerLateness.Add(NsToMs(now - m_timerDueNs));
    m_timerGaps.Add(NsToMs(now - m_lastFiredNs));
    m_lastFiredNs = now;
    m_timerDueNs = now + std::int64_t(kTimerIntervalMs) * 1000000;
    m_timer.start(kTimerIntervalMs);
}

void LatencyProbe::Type()
{
    bool typeLetter = true;
    auto next = std::chrono::steady_clock::now();
    while (m_bTyping) {
        next += kKeyInterval;
        std::this_thread::sleep_until(next);
        if (!m_bTyping) {
            break;
        }
        const Qt::Key key = typeLetter ? Qt::Key_X : Qt::Key_Backspace;
        const QString text = typeLetter ? QStringLiteral("x") : QString();
        m_nKeysPosted.fetch_add(1);
        QCoreApplication::postEvent(&m_field, new ProbeKeyEvent(key, text));
        QCoreApplication::postEvent(&m_field, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
        typeLetter = !typeLetter;
    }
}
