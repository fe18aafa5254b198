/*
 * Measures how fast this process can drain a workload's output from a pseudo-terminal.
 * RunPtyReader opens the master, forks a child that runs the workload on the slave, and reads
 * blocks of at most readBytes, keeping only counts of what arrives. When the reads end it takes
 * the time, reaps the child and prints one result record; a setup failure, a timeout or a failed
 * child returns 1 without a record.
 */
#include "PtyReaderRuns.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "KernelActivity.h"
#include "MonotonicClock.h"
#include "ResultRecord.h"
#include "Workload.h"

namespace {

// errno must still be that of the failed call, so nothing that may change it can come in between.
int Fail(const char *what)
{
    std::fprintf(stderr, "wixen_bench: pty reader: %s: %s\n", what, std::strerror(errno));
    return 1;
}

// In the forked child: the slave becomes its controlling terminal and its
// three standard streams, then the workload runs in its place.
[[noreturn]] void RunOnSlave(const char *slaveName, std::vector<char *> &argv)
{
    ::setsid();
    // Opened without O_NOCTTY by a session leader that has no terminal yet, the slave becomes the
    // controlling one, so setsid has to come first.
    const int slave = ::open(slaveName, O_RDWR);
    if (slave < 0) {
        ::_exit(126);
    }
    for (int stream = 0; stream < 3; ++stream) {
        ::dup2(slave, stream);
    }
    // A slave that got descriptor 0, 1 or 2 is itself one of the streams and must stay open.
    if (slave > 2) {
        ::close(slave);
    }
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

} // namespace

int RunPtyReader(const Workload &workload, const std::string &childProgram, std::size_t readBytes,
                 int timeoutSeconds)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        return Fail("cannot open a pseudo-terminal");
    }
    char slaveName[128];
    if (::ptsname_r(master, slaveName, sizeof slaveName) != 0) {
        return Fail("cannot name the pseudo-terminal's slave");
    }
    std::vector<std::string> words = workload.Arguments(childProgram);
    // These pointers lead into the strings of words, which must stay unchanged until the child has
    // called execvp.
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    std::vector<char> buffer(readBytes);

    const KernelActivity activityBefore = ReadOwnActivity();
    const std::int64_t startedAt = MonotonicNs();
    const pid_t pid = ::fork();
    if (pid < 0) {
        return Fail("cannot start the child");
    }
    if (pid == 0) {
        RunOnSlave(slaveName, argv);
    }
    // Widened before the multiplication: 3 s is already 3,000,000,000 ns, more than a 32-bit int
    // holds.
    const std::int64_t deadline = startedAt + std::int64_t(timeoutSeconds) * 1000000000;
    unsigned long long received = 0;
    unsigned long long reads = 0;
    // What a timed workload wrote is known only from its line ends.
    unsigned long long lineEnds = 0;
    bool bTimedOut = false;
    for (;;) {
        const ssize_t got = ::read(master, buffer.data(), buffer.size());
        if (got > 0) {
            received += std::size_t(got);
            ++reads;
            if (workload.IsTimed()) {
                lineEnds += std::size_t(std::count(buffer.data(), buffer.data() + got, '\n'));
            }
            // A look at the clock now and then keeps the loop bare.
            if (reads % 4096 == 0 && MonotonicNs() > deadline) {
                bTimedOut = true;
                break;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        // End of file, or EIO once the last slave end has closed.
        break;
    }
    // Taken before the child is reaped, so the wait for its exit is not counted.
    const std::int64_t endedAt = MonotonicNs();
    const KernelActivity activity = ReadOwnActivity() - activityBefore;
    if (bTimedOut) {
        ::kill(pid, SIGKILL);
    }
    ::close(master);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A failed exec arrives here as exit status 127, a slave that could not be opened as 126.
    if (bTimedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "wixen_bench: pty reader: the child %s\n",
                     bTimedOut ? "did not end in time" : "failed");
        return 1;
    }
    const double seconds = NsToMs(endedAt - startedAt) / 1000.0;
    // The terminal turns each "\n" into "\r\n".
    const unsigned long long lines = workload.IsTimed() ? lineEnds : workload.Lines();
    // 10 lines in 100 bytes arrive as 110 bytes: a timed run subtracts its 10 line ends to get
    // 100, an untimed one is complete only if all 110 came.
    const unsigned long long bytes = workload.IsTimed() ? received - lineEnds : workload.Bytes();
    ResultRecord record;
    record.Set("tool", "pty-" + std::to_string(readBytes))
        .Set("workload", workload.Name())
        .Set("seconds", seconds)
        .Set("lines", double(lines))
        .Set("bytes", double(bytes))
        .Set("complete", received == bytes + lines ? "yes" : "no")
        .Set("bytes_read", double(received))
        .Set("reads", double(reads))
        .Set("lines_per_s", double(lines) / seconds)
        .Set("mib_per_s", double(bytes) / kBytesPerMiB / seconds);
    AddKernelActivity(record, "", activity, double(bytes));
    record.Print();
    return 0;
}
