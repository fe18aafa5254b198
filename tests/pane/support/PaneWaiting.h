#pragma once

// What the pane's tests wait with and read back.

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <QApplication>
#include <QDeadlineTimer>

// Runs the event loop until `done` holds or `patienceMs` have passed; the
// caller then checks what it waited for.
inline void ProcessEventsUntil(const std::function<bool()> &done, int patienceMs = 20000)
{
    const QDeadlineTimer deadline(patienceMs);
    while (!done() && !deadline.hasExpired()) {
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// The whole of the file at `path` (empty when there is none).
inline std::string ReadFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
