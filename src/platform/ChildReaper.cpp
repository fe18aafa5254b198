#include "platform/ChildReaper.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Syscall.h"

namespace wixen::kernel {
namespace {

struct Orphan {
    pid_t pid;
    int pidfd;
};

// Lives for the rest of the program: its thread never ends, so the state is
// never destroyed under it (not even by static destruction at exit).
class ReaperState
{
public:
    ReaperState() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) { }

    void add(Orphan orphan)
    {
        {
            std::lock_guard lock(m_mutex);
            m_orphans.push_back(orphan);
        }
        const std::uint64_t one = 1;
        retryOnInterrupt([&] { return ::write(m_wake, &one, sizeof one); });
    }

    [[noreturn]] void run()
    {
        std::vector<pollfd> entries;
        std::vector<Orphan> watched;
        for (;;) {
            {
                std::lock_guard lock(m_mutex);
                watched = m_orphans;
            }
            entries.assign(1, pollfd{m_wake, POLLIN, 0});
            for (const Orphan &orphan : watched) {
                entries.push_back(pollfd{orphan.pidfd, POLLIN, 0});
            }
            if (::poll(entries.data(), entries.size(), -1) < 0) {
                continue; // EINTR; nothing else can fail with valid descriptors
            }
            if (entries[0].revents & POLLIN) {
                std::uint64_t count;
                retryOnInterrupt([&] { return ::read(m_wake, &count, sizeof count); });
            }
            for (std::size_t i = 1; i < entries.size(); ++i) {
                if (entries[i].revents != 0) {
                    reap(watched[i - 1]);
                }
            }
        }
    }

private:
    void reap(const Orphan &orphan)
    {
        siginfo_t info{};
        const int result = retryOnInterrupt([&] { return ::waitid(P_PID, id_t(orphan.pid), &info, WEXITED | WNOHANG); });
        if (result == 0 && info.si_pid == 0) {
            return; // not ended after all: keep watching
        }
        // Reaped, or no longer ours to reap (ECHILD): either way it is done.
        closeDescriptor(orphan.pidfd);
        std::lock_guard lock(m_mutex);
        std::erase_if(m_orphans, [&](const Orphan &o) { return o.pid == orphan.pid; });
    }

    const int m_wake;
    std::mutex m_mutex;
    std::vector<Orphan> m_orphans;
};

ReaperState &reaper()
{
    static ReaperState *state = [] {
        auto created = std::make_unique<ReaperState>();
        std::thread([running = created.get()] { running->run(); }).detach();
        return created.release();
    }();
    return *state;
}

} // namespace

void ChildReaper::adopt(pid_t pid, int pidfd)
{
    // Called from destructors: nothing may escape. Without memory or a
    // thread for the reaper the child stays unreaped, which is all that
    // can be given up here.
    try {
        reaper().add(Orphan{pid, pidfd});
    } catch (...) {
        closeDescriptor(pidfd);
    }
}

} // namespace wixen::kernel
