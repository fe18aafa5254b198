#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

// The X server the end-to-end tests drive, seen from outside: its windows
// found by name and keys typed into them with xdotool.
namespace XSession {

struct ToolResult {
    int exitCode = -1;
    QString output;
    bool refusedByTheServer = false; // the tool could not connect to the X server
};

// Why the tests cannot run here (no DISPLAY, no answer from it, no
// xdotool); empty when they can.
QString Unavailable();

// Whether a program's standard error says the X server turned it away as
// it connected, which a loaded server now and then does.
bool TurnedAwayByTheServer(const QString &standardError);

// Runs xdotool with `arguments` and waits for it, again when the server
// turned it away.
ToolResult Xdotool(const QStringList &arguments);

// The first window on screen whose whole name is `name`, once there is one;
// nothing if none appears before `patience` runs out.
std::optional<QString> WaitForWindow(const QString &name, std::chrono::milliseconds patience);
bool WindowExists(const QString &name);

// Gives `window` the keyboard focus (there is no window manager to do it).
bool Focus(const QString &window);

// Checks `condition` every 100 ms until it holds or `patience` runs out.
bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds patience);

// Points XDG_RUNTIME_DIR at a fresh private folder for the life of the
// object, and removes it afterwards: made before the test's own Qt
// application looks for one, it keeps Qt from leaving $TMPDIR/runtime-USER.
class PrivateRuntimeFolder
{
public:
    PrivateRuntimeFolder();
    ~PrivateRuntimeFolder();
    PrivateRuntimeFolder(const PrivateRuntimeFolder &) = delete;
    PrivateRuntimeFolder &operator=(const PrivateRuntimeFolder &) = delete;

private:
    QString m_path;
};

} // namespace XSession
