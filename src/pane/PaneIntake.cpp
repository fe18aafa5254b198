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
// Output that follows the last by less than this is part of one burst.
constexpr qint64 kQuietMs = 16;
// The start of a burst (a command's echo, the program's answer) is taken as
// it comes; past this it is a stream, taken once per pace: the pane paints
// a stream once per frame anyway, so this costs it nothing it shows.
constexpr qint64 kUnpacedLeadMs = 4;
constexpr qint64 kPaceMs = 2;
// The backlog is what the feed takes in this time at its pace (so a key's
// echo waits little behind a flood), at least the least below: room for
// what a terminal passes on in a pace and more, so that its reader never
// waits for a paced drain.
constexpr double kBacklogNs = 2'000'000;
constexpr std::size_t kLeastBacklog = 128 * 1024;
// A batch shorter than this says little about the feed's pace.
constexpr qint64 kLeastMeasuredNs = 200'000;

QEvent::Type DrainEventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

PaneIntake::PaneIntake(Feed feed, std::function<void()> outputAdded, std::function<void()> outputPaused,
                       QObject *parent)
    : QObject(parent)
    , m_feed(std::move(feed))
    , m_outputAdded(std::move(outputAdded))
    , m_outputPaused(std::move(outputPaused))
    , m_backlogLimit(BoundedByteQueue::kDefaultCapacity)
    , m_fillLimit(BoundedByteQueue::kDefaultCapacity)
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
    m_paceTimer.setSingleShot(true);
    m_paceTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_paceTimer, &QTimer::timeout, this, &PaneIntake::DrainBatch);
}

PaneIntake::~PaneIntake()
{
    // A reader still waiting for room gives up instead of waiting on a pane
    // that is going away.
    m_queue.Close();
}

void PaneIntake::SetBacklogLimit(std::size_t bytes)
{
    m_backlogLimit = bytes;
    // A new screen feeds at a pace of its own, which is learnt anew.
    m_bytesPerNs = 0;
    m_fillLimit = bytes;
    m_queue.SetFillLimit(bytes);
}

void PaneIntake::FitBacklog(std::size_t bytes, qint64 nanoseconds)
{
    if (nanoseconds < kLeastMeasuredNs) {
        return;
    }
    const double pace = double(bytes) / double(nanoseconds);
    // Weighted towards the latest batches, so a change of output (long lines
    // after short ones) is followed within a few batches.
    m_bytesPerNs = m_bytesPerNs == 0 ? pace : 0.75 * m_bytesPerNs + 0.25 * pace;
    const std::size_t fitting = std::min(m_backlogLimit, std::max(std::size_t(m_bytesPerNs * kBacklogNs), kLeastBacklog));
    // Small changes are not worth the queue's lock.
    if (fitting > m_fillLimit + m_fillLimit / 8 || fitting < m_fillLimit - m_fillLimit / 8) {
        m_fillLimit = fitting;
        m_queue.SetFillLimit(fitting);
    }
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
    // A full queue's writer may call for this batch before the pace is up.
    m_paceTimer.stop();
    m_queue.BeginDrain();
    QElapsedTimer batch;
    batch.start();
    bool fed = false;
    std::size_t fedBytes = 0;
    m_bLastBatchCutShort = true;
    while (batch.nsecsElapsed() < kBatchTimeBoxNs) {
        std::size_t taken = 0;
        if (!m_queue.TakeBlock(m_block, &taken)) {
            m_bLastBatchCutShort = false;
            break;
        }
        m_feed(m_block.data(), taken);
        fed = true;
        fedBytes += taken;
    }
    FitBacklog(fedBytes, batch.nsecsElapsed());
    if (fed) {
        if (!m_sinceFed.isValid() || m_sinceFed.elapsed() >= kQuietMs) {
            m_sinceBurst.start();
        }
        m_sinceFed.start();
    }
    const qint64 batchMs = batch.elapsed();
    const bool caughtUp = fed && !m_bLastBatchCutShort;
    if (caughtUp && batchMs < kPaceMs && m_sinceBurst.elapsed() >= kUnpacedLeadMs) {
        // A stream that this batch caught up with: the next batch begins a
        // pace after this one began, with all that arrived meanwhile.
        m_queue.EndDrainPaced();
        m_paceTimer.start(int(kPaceMs - batchMs));
    } else {
        m_queue.EndDrain();
        if (caughtUp) {
            // Only to learn whether the output goes on.
            m_paceTimer.start(int(kPaceMs));
        }
    }
    if (fed) {
        m_outputAdded();
    } else if (m_outputPaused && m_sinceFed.isValid() && m_sinceFed.elapsed() < kQuietMs) {
        // A pace went by without output: the stream has paused (a program
        // waits for input after its answer), and the next output is taken
        // at once.
        m_outputPaused();
    }
}
