#include "session/InputWriter.h"

#include <system_error>

InputWriter::~InputWriter()
{
    Stop();
}

BOOL InputWriter::Start(HANDLE input)
{
    m_hInput.reset(input);
    m_hStop.reset(CreateEventA(nullptr, TRUE, FALSE, nullptr));
    if (!m_hStop) {
        m_hInput.reset();
        return FALSE;
    }
    try {
        m_thread = std::thread(&InputWriter::Run, this);
        std::lock_guard lock(m_mutex);
        m_bStarted = true;
    } catch (const std::system_error &failure) {
        m_hInput.reset();
        SetLastError(DWORD(failure.code().value()));
        return FALSE;
    }
    return TRUE;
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
        m_nQueued += bytes.size();
        m_pending.push_back(std::move(bytes));
    }
    m_queued.notify_one();
    return true;
}

std::size_t InputWriter::Queued() const
{
    std::lock_guard lock(m_mutex);
    return m_nQueued;
}

void InputWriter::Stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_bStopping = true;
    }
    m_queued.notify_one();
    if (m_thread.joinable()) {
        SetEvent(m_hStop.get());
        m_thread.join();
    }
    std::lock_guard lock(m_mutex);
    m_pending.clear();
    m_nFrontDone = 0;
    m_nQueued = 0;
    m_hInput.reset();
}

void InputWriter::Run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_queued.wait(lock, [this] { return m_bStopping || !m_pending.empty(); });
        if (m_bStopping) {
            return;
        }
        const std::string &front = m_pending.front();
        const char *data = front.data() + m_nFrontDone;
        const DWORD size = DWORD(front.size() - m_nFrontDone);
        lock.unlock();
        DWORD written = 0;
        const BOOL whole = WriteFileUntil(m_hInput.get(), data, size, &written, m_hStop.get());
        lock.lock();
        m_nQueued -= written;
        m_nFrontDone += written;
        if (whole) {
            m_pending.pop_front();
            m_nFrontDone = 0;
        } else if (!m_bStopping) {
            // The child's input is gone: nothing queued can reach it.
            m_bFailed = true;
            m_pending.clear();
            m_nFrontDone = 0;
            m_nQueued = 0;
            return;
        }
    }
}
