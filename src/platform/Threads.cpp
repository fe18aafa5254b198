// CreateThread, GetCurrentThreadId and GetExitCodeThread on std::thread.
// Threads are detached at once: nothing joins them. Their end is published
// through an eventfd that the handle waits on, so a thread handle can be
// waited on, closed early, or duplicated like any other handle.

#include "platform/Kernel.h"

#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/KernelObject.h"
#include "platform/Syscall.h"

namespace wixen::kernel {
namespace {

// Shared by the thread's handles and the running thread: it lives until the
// last of them lets go, so a thread may outlive every handle on it.
struct ThreadState {
    explicit ThreadState(int descriptor) : endEvent(descriptor) { }
    ~ThreadState() { closeDescriptor(endEvent); }
    ThreadState(const ThreadState &) = delete;
    ThreadState &operator=(const ThreadState &) = delete;

    const int endEvent;
    std::atomic<bool> ended{false};
    std::atomic<DWORD> exitCode{STILL_ACTIVE};
};

class ThreadObject : public KernelObject
{
public:
    explicit ThreadObject(std::shared_ptr<ThreadState> state)
        : KernelObject(Kind::Thread), m_state(std::move(state)) { }
    int waitDescriptor() const override { return m_state->endEvent; }
    void acquireSignal() const override { m_state->ended.load(std::memory_order_acquire); }
    KernelObject *duplicate() const override { return new ThreadObject(m_state); }
    const ThreadState &state() const { return *m_state; }

private:
    std::shared_ptr<ThreadState> m_state;
};

std::atomic<DWORD> g_lastThreadId{0};

DWORD newThreadId()
{
    DWORD id;
    do {
        id = g_lastThreadId.fetch_add(1, std::memory_order_relaxed) + 1;
    } while (id == 0);
    return id;
}

thread_local DWORD t_threadId = 0;

} // namespace
} // namespace wixen::kernel

using namespace wixen::kernel;

HANDLE CreateThread(SECURITY_ATTRIBUTES *, std::size_t, LPTHREAD_START_ROUTINE routine,
                    void *parameter, DWORD creationFlags, DWORD *threadId)
{
    // Suspended creation has no user here; the stack size is the default.
    if (routine == nullptr || creationFlags != 0) {
        errno = ERROR_INVALID_PARAMETER;
        return nullptr;
    }
    const int endEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (endEvent < 0) {
        return nullptr;
    }
    auto state = std::make_shared<ThreadState>(endEvent);
    const DWORD id = newThreadId();
    // The identifier is stored before the thread runs, so the new thread
    // can compare its own identifier with it from its first instruction.
    if (threadId != nullptr) {
        *threadId = id;
    }
    auto *object = new ThreadObject(state);
    try {
        std::thread([state, routine, parameter, id] {
            t_threadId = id;
            const DWORD result = routine(parameter);
            state->exitCode.store(result, std::memory_order_relaxed);
            state->ended.store(true, std::memory_order_release);
            const std::uint64_t one = 1;
            retryOnInterrupt([&] { return ::write(state->endEvent, &one, sizeof one); });
        }).detach();
    } catch (const std::system_error &error) {
        delete object;
        if (threadId != nullptr) {
            *threadId = 0;
        }
        errno = error.code().value() != 0 ? error.code().value() : EAGAIN;
        return nullptr;
    }
    return handleOf(object);
}

DWORD GetCurrentThreadId()
{
    if (t_threadId == 0) {
        t_threadId = newThreadId();
    }
    return t_threadId;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD *exitCode)
{
    KernelObject *object = objectOf(thread, KernelObject::Kind::Thread);
    if (object == nullptr || exitCode == nullptr) {
        if (object != nullptr) {
            errno = ERROR_INVALID_PARAMETER;
        }
        return FALSE;
    }
    const ThreadState &state = static_cast<ThreadObject *>(object)->state();
    *exitCode = state.ended.load(std::memory_order_acquire) ? state.exitCode.load(std::memory_order_relaxed)
                                                            : STILL_ACTIVE;
    return TRUE;
}
