#include "platform/PseudoTerminal.h"

#include <climits>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/KernelObject.h"
#include "platform/Syscall.h"

using namespace wixen::kernel;

namespace {

int masterDescriptor(HANDLE master)
{
    DescriptorObject *object = descriptorOf(master, KernelObject::Kind::Pipe);
    return object != nullptr ? object->descriptor() : -1;
}

bool applyWindowSize(int descriptor, int rows, int columns)
{
    if (rows <= 0 || columns <= 0 || rows > USHRT_MAX || columns > USHRT_MAX) {
        errno = ERROR_INVALID_PARAMETER;
        return false;
    }
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    return ::ioctl(descriptor, TIOCSWINSZ, &size) == 0;
}

} // namespace

BOOL CreatePseudoTerminal(HANDLE *master, std::string *slavePath, int rows, int columns)
{
    if (master == nullptr || slavePath == nullptr) {
        errno = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    ignoreBrokenPipeSignal();
    const int descriptor = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) {
        return FALSE;
    }
    char path[PATH_MAX];
    termios settings{};
    bool made = ::grantpt(descriptor) == 0 && ::unlockpt(descriptor) == 0
        && ::ptsname_r(descriptor, path, sizeof path) == 0 && ::tcgetattr(descriptor, &settings) == 0;
    if (made) {
        // A line at a time, echoed by the line discipline, with the
        // interrupt, quit and suspend characters turned into signals.
        settings.c_lflag |= ICANON | ECHO | ISIG;
        made = ::tcsetattr(descriptor, TCSANOW, &settings) == 0
            && applyWindowSize(descriptor, rows, columns);
    }
    if (!made) {
        closeDescriptor(descriptor);
        return FALSE;
    }
    *master = handleOf(new DescriptorObject(KernelObject::Kind::Pipe, descriptor));
    *slavePath = path;
    return TRUE;
}

BOOL SetTerminalWindowSize(HANDLE master, int rows, int columns)
{
    const int descriptor = masterDescriptor(master);
    return descriptor >= 0 && applyWindowSize(descriptor, rows, columns);
}

BOOL GetTerminalState(HANDLE master, TerminalState *state)
{
    const int descriptor = masterDescriptor(master);
    if (descriptor < 0) {
        return FALSE;
    }
    if (state == nullptr) {
        errno = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    termios settings{};
    const pid_t group = ::tcgetpgrp(descriptor);
    if (group < 0 || ::tcgetattr(descriptor, &settings) != 0) {
        return FALSE;
    }
    state->foregroundGroup = group;
    state->echo = (settings.c_lflag & ECHO) != 0;
    state->canonical = (settings.c_lflag & ICANON) != 0;
    state->interrupt = settings.c_cc[VINTR];
    state->endOfInput = settings.c_cc[VEOF];
    state->suspend = settings.c_cc[VSUSP];
    state->quit = settings.c_cc[VQUIT];
    return TRUE;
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

BOOL SetTerminalEchoOn(HANDLE master)
{
    const int descriptor = masterDescriptor(master);
    termios settings{};
    if (descriptor < 0 || ::tcgetattr(descriptor, &settings) != 0) {
        return FALSE;
    }
    settings.c_lflag |= ECHO;
    return ::tcsetattr(descriptor, TCSANOW, &settings) == 0;
}

unsigned long long GetReapedChildrenMark(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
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
