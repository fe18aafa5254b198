#include "session/InputWriter.h"

#include <system_error>

#include "platform/Descriptors.h"

InputWriter::~InputWriter()
{
    Stop();
}

int InputWriter::Start(UniqueFd input)
{
    m_input = std::move(input);
    m_wake = wixen::posix::OpenEvent();
    if (!m_wake || !wixen::posix::MakeNonBlocking(m_input.get())) {
        const int error = errno;
        m_input.reset();
        return error;
    }
    try {
        m_thread = std::thread(&InputWriter::Run, this);
    } catch (const std::system_error &failure) {
        m_input.reset();
        return failure.code().value();
    }
    std::lock_guard lock(m_mutex);
    m_bStarted = true;
    return 0;
}

bool InputWriter::Push(std::string bytes)
{
    {
        std::lock_guard lock(m_mutex);
        if (!m_bStarted || m_bStopping || m_bFailed) {
            return false;
        }
        if (bytes.empty()) {
            return true;
        }
        // With nothing ahead of it, what the child's input takes now is
        // written at once: a typed command then reaches the child without
        // waiting for the writer thread to be scheduled. The lock keeps the
        // writer from starting a text meanwhile; the write never blocks.
        std::size_t written = 0;
        if (m_pending.empty() && !m_bWriting
            && wixen::posix::WriteWhatFits(m_input.get(), bytes.data(), bytes.size(), &written)
            && written == bytes.size()) {
            return true;
        }
        // The rest, or all of it after a failed write (the writer meets the
        // failure again and reports it as for any text), goes to the writer.
        bytes.erase(0, written);
        m_nPending += bytes.size();
        m_pending.push_back(std::move(bytes));
    }
    m_changed.notify_all();
    return true;
}

std::size_t InputWriter::Queued() const
{
    std::lock_guard lock(m_mutex);
    return m_nPending + m_nCurrentLeft;
}

void InputWriter::Drop()
{
    std::unique_lock lock(m_mutex);
    m_pending.clear();
    m_nPending = 0;
    if (!m_bWriting) {
        return;
    }
    m_bDropCurrent = true;
    wixen::posix::SignalEvent(m_wake.get());
    // The writer waits only in poll(), which the wake-up ends, so this is a
    // moment's wait.
    m_changed.wait(lock, [this] { return !m_bWriting; });
}

void InputWriter::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_bStopping = true;
    }
    m_changed.notify_all();
    if (m_thread.joinable()) {
        wixen::posix::SignalEvent(m_wake.get());
        m_thread.join();
    }
    std::lock_guard lock(m_mutex);
    m_pending.clear();
    m_nPending = 0;
    m_nCurrentLeft = 0;
    m_input.reset();
}

void InputWriter::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_bStopping || !m_pending.empty(); });
        if (m_bStopping) {
            return;
        }
        // The text leaves the queue while it is written, so that a drop can
        // empty the queue without pulling it from under the write.
        const std::string text = std::move(m_pending.front());
        m_pending.pop_front();
        m_nPending -= text.size();
        m_nCurrentLeft = text.size();
        std::size_t done = 0;
        bool whole = true;
        while (done < text.size() && !m_bDropCurrent && !m_bStopping) {
            m_bWriting = true;
            lock.unlock();
            std::size_t written = 0;
            whole = wixen::posix::WriteAllUntil(m_input.get(), text.data() + done, text.size() - done, &written,
                                                m_wake.get());
            const bool cancelled = !whole && errno == ECANCELED;
            lock.lock();
            m_bWriting = false;
            done += written;
            m_nCurrentLeft = text.size() - done;
            if (cancelled) {
                wixen::posix::ClearEvent(m_wake.get());
                whole = true; // not a failure: dropped or stopping, looked at above
                continue;
            }
            if (!whole) {
                break;
            }
        }
        m_nCurrentLeft = 0;
        const bool dropped = m_bDropCurrent;
        m_bDropCurrent = false;
        m_changed.notify_all();
        if (!whole && !dropped && !m_bStopping) {
            // The child's input is gone: nothing queued can reach it.
            m_bFailed = true;
            m_pending.clear();
            m_nPending = 0;
            return;
        }
    }
}
