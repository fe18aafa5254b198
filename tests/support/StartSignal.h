#pragma once

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/TempFolder.h"

// A byte that a helper child waits for before it goes on, instead of a
// sleep of a guessed length: a FIFO of the test's own, whose path the
// child is given. The test holds it open both ways, so the child's open
// returns at once and its read waits for Give().
class StartSignal
{
public:
    StartSignal()
    {
        ::mkfifo(Path().c_str(), 0600);
        m_fifo = ::open(Path().c_str(), O_RDWR | O_CLOEXEC);
    }
    ~StartSignal()
    {
        if (m_fifo >= 0) {
            ::close(m_fifo);
        }
    }
    StartSignal(const StartSignal &) = delete;
    StartSignal &operator=(const StartSignal &) = delete;

    std::string Path() const { return m_folder.File("start"); }
    bool Ready() const { return m_fifo >= 0; }
    // Lets the child go on.
    bool Give() { return ::write(m_fifo, "g", 1) == 1; }

private:
    TempFolder m_folder{"wixen-start"};
    int m_fifo = -1;
};
