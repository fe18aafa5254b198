/*
 * Records what a session delivers and turns it into conditions that a test can wait for. The sink
 * methods append texts under one mutex and signal one condition variable, and the waits test their
 * condition again on each signal. When the reader thread runs Close, two flags bracket the base
 * class's Close, and the destructor uses them to hold off destruction until that call has
 * finished.
 */
#include "RecordingRedirect.h"

RecordingRedirect::~RecordingRedirect()
{
    Close(); // while this sink still exists
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_bReaderClosing; });
}

void RecordingRedirect::WriteStdOut(const char *text)
{
    std::lock_guard lock(m_mutex);
    m_texts.push_back({SinkText::Kind::Out, text, IsReaderThread()});
    m_changed.notify_all();
}

void RecordingRedirect::WriteStdError(const char *text)
{
    std::lock_guard lock(m_mutex);
    m_texts.push_back({SinkText::Kind::Error, text, IsReaderThread()});
    m_changed.notify_all();
}

void RecordingRedirect::Close()
{
    const bool onReader = IsReaderThread();
    if (onReader) {
        std::lock_guard lock(m_mutex);
        m_bReaderClosing = true;
    }
    // Runs without the mutex, so that other threads can record or read texts meanwhile.
    CChildRedirect::Close();
    if (onReader) {
        std::lock_guard lock(m_mutex);
        m_bReaderClosing = false;
        m_bReaderClosed = true;
        // Notified under the lock: the destructor cannot leave its wait, and destroy m_changed,
        // before this block releases the mutex.
        m_changed.notify_all();
    }
}

void RecordingRedirect::Forget()
{
    std::lock_guard lock(m_mutex);
    m_texts.clear();
    m_bReaderClosed = false;
}

std::vector<SinkText> RecordingRedirect::Texts() const
{
    std::lock_guard lock(m_mutex);
    return m_texts;
}

std::string RecordingRedirect::Output() const
{
    std::lock_guard lock(m_mutex);
    std::string joined;
    for (const SinkText &text : m_texts) {
        if (text.kind == SinkText::Kind::Out) {
            joined += text.text;
        }
    }
    return joined;
}

bool RecordingRedirect::WaitForOutput(const std::string &part)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, ChildTesting::kPatience, [&] {
        // Joins the texts itself, as Output() would lock the held mutex again; joining finds "bc"
        // in "ab" followed by "cd".
        std::string joined;
        for (const SinkText &text : m_texts) {
            if (text.kind == SinkText::Kind::Out) {
                joined += text.text;
            }
        }
        return joined.find(part) != std::string::npos;
    });
}

bool RecordingRedirect::WaitForReaderClose()
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, ChildTesting::kPatience, [&] { return m_bReaderClosed; });
}

bool RecordingRedirect::ReaderClosed() const
{
    std::lock_guard lock(m_mutex);
    return m_bReaderClosed;
}

bool RecordingRedirect::AllReleased() const
{
    return !HoldsSession();
}
