#include "platform/PseudoTerminal.h"

#include <cerrno>
#include <climits>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Descriptors.h"

namespace {

bool applyWindowSize(int descriptor, int rows, int columns)
{
    if (rows <= 0 || columns <= 0 || rows > USHRT_MAX || columns > USHRT_MAX) {
        errno = EINVAL;
        return false;
    }
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    return ::ioctl(descriptor, TIOCSWINSZ, &size) == 0;
}

} // namespace

int OpenPseudoTerminal(int rows, int columns, PseudoTerminal *terminal)
{
    wixen::posix::IgnoreBrokenPipeSignal();
    UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!master) {
        return errno;
    }
    char path[PATH_MAX];
    termios settings{};
    if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0
        || ::ptsname_r(master.get(), path, sizeof path) != 0 || ::tcgetattr(master.get(), &settings) != 0) {
        return errno;
    }
    // A line at a time, echoed by the line discipline, with the interrupt,
    // quit and suspend characters turned into signals.
    settings.c_lflag |= ICANON | ECHO | ISIG;
    if (::tcsetattr(master.get(), TCSANOW, &settings) != 0 || !applyWindowSize(master.get(), rows, columns)) {
        return errno;
    }
    terminal->master = std::move(master);
    terminal->slavePath = path;
    return 0;
}

bool SetTerminalWindowSize(int master, int rows, int columns)
{
    return applyWindowSize(master, rows, columns);
}

bool GetTerminalState(int master, TerminalState *state)
{
    termios settings{};
    const pid_t group = ::tcgetpgrp(master);
    if (group < 0 || ::tcgetattr(master, &settings) != 0) {
        return false;
    }
    state->foregroundGroup = group;
    state->echo = (settings.c_lflag & ECHO) != 0;
    state->signals = (settings.c_lflag & ISIG) != 0;
    state->flushOnSignal = (settings.c_lflag & NOFLSH) == 0;
    state->canonical = (settings.c_lflag & ICANON) != 0;
    state->interrupt = settings.c_cc[VINTR];
    state->endOfInput = settings.c_cc[VEOF];
    state->suspend = settings.c_cc[VSUSP];
    state->quit = settings.c_cc[VQUIT];
    return true;
}

bool FlushTerminalInput(int master)
{
    // What is on its way from the master to the slave's line discipline...
    if (::tcflush(master, TCOFLUSH) != 0) {
        return false;
    }
    // ...and the line discipline's buffer, which only the slave's side can
    // drop. The peer descriptor comes from the master itself (no path that
    // could name another terminal) and is closed at once: an open slave end
    // of ours would keep the master from ever seeing the child's hang-up.
    UniqueFd slave(::ioctl(master, TIOCGPTPEER, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    return slave && ::tcflush(slave.get(), TCIFLUSH) == 0;
}

bool SignalTerminalForeground(int master, int signal)
{
    return ::ioctl(master, TIOCSIG, signal) == 0;
}

std::string GetProcessGroupName(pid_t group)
{
    std::string name;
    if (group > 0) {
        std::ifstream comm("/proc/" + std::to_string(group) + "/comm");
        std::getline(comm, name);
    }
    return name;
}

bool SetTerminalEchoOn(int master)
{
    termios settings{};
    if (::tcgetattr(master, &settings) != 0) {
        return false;
    }
    settings.c_lflag |= ECHO;
    return ::tcsetattr(master, TCSANOW, &settings) == 0;
}

namespace {

// The mark in a line of /proc/PID/stat.
unsigned long long ReapedMarkIn(const std::string &line)
{
    // The command name in parentheses may hold blanks and parentheses; the
    // fields after the last ')' are numbers: state, ppid, pgrp, session,
    // tty, tpgid, flags, minflt, cminflt, majflt, cmajflt.
    const std::size_t end = line.rfind(')');
    if (end == std::string::npos) {
        return 0;
    }
    std::istringstream fields(line.substr(end + 1));
    std::string skipped;
    for (int field = 0; field < 8; ++field) {
        fields >> skipped;
    }
    unsigned long long childMinorFaults = 0;
    unsigned long long ownMajorFaults = 0;
    unsigned long long childMajorFaults = 0;
    fields >> childMinorFaults >> ownMajorFaults >> childMajorFaults;
    return fields ? childMinorFaults + childMajorFaults : 0;
}

} // namespace

ReapedChildrenMark::ReapedChildrenMark(pid_t pid)
    : m_pid(pid)
{
}

unsigned long long ReapedChildrenMark::Read()
{
    if (!m_stat) {
        const std::string path = "/proc/" + std::to_string(m_pid) + "/stat";
        m_stat.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!m_stat) {
            return 0;
        }
    }
    // One line of a few hundred bytes; the file is made anew at each read
    // from its start.
    char buffer[4096];
    ssize_t got = -1;
    do {
        got = ::pread(m_stat.get(), buffer, sizeof buffer, 0);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
        return 0;
    }
    return ReapedMarkIn(std::string(buffer, std::size_t(got)));
}
