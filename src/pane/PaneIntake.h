#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "platform/BoundedByteQueue.h"

// How the child's output reaches the pane's text. The reader thread writes
// into a bounded buffer (waiting for room, so nothing is lost and memory
// stays bounded); the user-interface thread empties it in time-boxed
// batches into `feed` (the pane's screens, in front of the transcript) and
// calls `outputAdded` after each batch that
// brought something. Between batches the event loop handles input, timers
// and repaints, so a flood never freezes typing. Output that streams in
// for longer than a moment is taken at a steady pace rather than at every
// read, which spares the thread a wake-up for each of a program's writes.
//
// Every byte enters through Write (a pointer and a length) or WriteBlock (a
// whole block, which travels by swapping buffers), from any thread.
class PaneIntake : public QObject
{
    Q_OBJECT

public:
    using Feed = std::function<void(const char *data, std::size_t size)>;
    // `outputPaused` (may be empty) is called once a stream of output has
    // stopped for a moment, all of it fed: what is shown need not wait for
    // its frame any longer.
    PaneIntake(Feed feed, std::function<void()> outputAdded, std::function<void()> outputPaused = {},
               QObject *parent = nullptr);
    ~PaneIntake() override;

    // Callable from any thread. From the user-interface thread the text goes
    // into the transcript at once, after what is still buffered; from another
    // thread it waits for room in the buffer. False when a wait gave up:
    // `stop` was raised or the pane is going away.
    bool Write(const char *data, std::size_t size, const StopSignal *stop);
    // The same for the first `size` bytes of a whole block, which goes into
    // the buffer without a copy: `block` comes back as an emptied buffer of
    // the same size.
    bool WriteBlock(std::vector<char> &block, std::size_t size, const StopSignal *stop);

    // The most output that may wait in the buffer (1 MiB at first); a slower
    // screen asks for less. Within it the intake keeps the backlog to what
    // the feed takes in a few milliseconds, as measured, so that a key's
    // echo is not queued behind long work (see BoundedByteQueue::SetFillLimit).
    void SetBacklogLimit(std::size_t bytes);

    enum class BufferedOutput { Show, Discard };
    // Takes what the reader has buffered so far, shown at the end or dropped.
    void TakeBuffered(BufferedOutput what);

protected:
    bool event(QEvent *event) override;

private:
    bool OnUiThread() const;
    void DrainBatch();
    // Learns the feed's pace from a batch and fits the backlog to it.
    void FitBacklog(std::size_t bytes, qint64 nanoseconds);

    const Feed m_feed;
    const std::function<void()> m_outputAdded;
    const std::function<void()> m_outputPaused;
    std::size_t m_backlogLimit; // set from outside
    std::size_t m_fillLimit;    // the queue's, within it
    double m_bytesPerNs = 0;    // the feed's pace, learnt; 0 before the first batch
    Qt::HANDLE m_uiThreadId;
    QTimer m_drainTimer; // runs the next batch of buffered output
    QTimer m_paceTimer;  // runs the next batch while output streams in
    QElapsedTimer m_sinceFed;  // since the last batch that brought output
    QElapsedTimer m_sinceBurst; // since the first batch after a quiet moment
    bool m_bLastBatchCutShort = false; // its time box ended it, output was left
    std::vector<char> m_block; // the block being fed; swapped with the buffer's
    BoundedByteQueue m_queue;
};
