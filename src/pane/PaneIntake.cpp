#include "pane/PaneIntake.h"

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>


namespace {

// How long one batch may keep the user-interface thread busy. Between
// batches the event loop handles input, timers and repaints, so this bounds
// how late a key or a timer can be while output floods in.
constexpr qint64 kBatchTimeBoxNs = 3'000'000;

QEvent::Type DrainEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

PaneIntake::PaneIntake(Feed feed, std::function<void()> outputAdded, QObject *parent)
    : QObject(parent)
    , m_feed(std::move(feed))
    , m_outputAdded(std::move(outputAdded))
    , m_uiThreadId(QThread::currentThreadId())
    , m_queue([this] { QCoreApplication::postEvent(this, new QEvent(DrainEventType())); })
{
    // Qt's loop delivers posted events ahead of timers that have fallen due,
    // so a flood that posted every batch could hold a due timer back for
    // several batches. A batch that follows one cut short by its time box
    // therefore runs from this zero timer, taking its turn among the other
    // timers in the order they fell due; output that trickles in is drained
    // at once, without the timer's cost for every small read.
    m_drainTimer.setSingleShot(true);
    m_drainTimer.setInterval(0);
    m_drainTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_drainTimer, &QTimer::timeout, this, &PaneIntake::DrainBatch);
}

PaneIntake::~PaneIntake()
{
    // A reader still waiting for room gives up instead of waiting on a pane
    // that is going away.
    m_queue.Close();
}

bool PaneIntake::Write(const char *data, std::size_t size, const StopSignal *stop)
{
    if (OnUiThread()) {
        // Waiting for room here would wait for this very thread. What is
        // buffered came first, so it goes in first.
        TakeBuffered(BufferedOutput::Show);
        m_feed(data, size);
        m_outputAdded();
        return true;
    }
    return m_queue.Write(data, size, stop);
}

bool PaneIntake::WriteBlock(std::vector<char> &block, std::size_t size, const StopSignal *stop)
{
    if (OnUiThread()) {
        return Write(block.data(), size, stop);
    }
    return m_queue.WriteBlock(block, size, stop);
}

void PaneIntake::TakeBuffered(BufferedOutput what)
{
    // Only what is buffered now: a busy reader must not keep this going, and
    // its later text is kept.
    std::size_t left = m_queue.Size();
    std::size_t taken = 0;
    while (left > 0 && m_queue.TakeBlock(m_block, &taken)) {
        if (what == BufferedOutput::Show) {
            m_feed(m_block.data(), taken);
        }
        left -= std::min(left, taken);
    }
}

bool PaneIntake::event(QEvent *event)
{
    if (event->type() == DrainEventType()) {
        if (m_bLastBatchCutShort) {
            m_drainTimer.start();
        } else {
            DrainBatch();
        }
        return true;
    }
    return QObject::event(event);
}

bool PaneIntake::OnUiThread() const
{
    return QThread::currentThreadId() == m_uiThreadId;
}

void PaneIntake::DrainBatch()
{
    m_queue.BeginDrain();
    QElapsedTimer batch;
    batch.start();
    bool fed = false;
    m_bLastBatchCutShort = true;
    while (batch.nsecsElapsed() < kBatchTimeBoxNs) {
        std::size_t taken = 0;
        if (!m_queue.TakeBlock(m_block, &taken)) {
            m_bLastBatchCutShort = false;
            break;
        }
        m_feed(m_block.data(), taken);
        fed = true;
    }
    m_queue.EndDrain();
    if (fed) {
        m_outputAdded();
    }
}
