#include "window/TerminalLine.h"

#include "session/CChildRedirect.h"

QString TerminalLineRefusal(const std::string &command)
{
    // The command goes out followed by its line end.
    constexpr std::size_t kMaxCommand = CChildRedirect::kMaxTerminalLine - 1;
    if (command.size() <= kMaxCommand) {
        return QString();
    }
    return QStringLiteral("Command not sent: %1 bytes, a terminal line takes at most %2")
        .arg(command.size())
        .arg(kMaxCommand);
}
