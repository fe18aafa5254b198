/*
 * Turns a session's status into what the status bar and the command box show, by testing
 * conditions in order and returning at the first that holds. ComposeStatusMessage uses
 * IsPasswordInput for its own password message.
 */
#include "window/SessionStatusText.h"

bool IsPasswordInput(const SessionStatus &status)
{
    return status.running && status.transport == SessionTransport::Terminal && !status.echoOn && status.canonical;
}

QString HistoryProgram(const SessionStatus &status, const QString &current)
{
    if (!status.running || status.transport != SessionTransport::Terminal || status.foregroundIsShell) {
        return QString();
    }
    return status.foregroundName.empty() ? current : QString::fromStdString(status.foregroundName);
}

QString ComposeStatusMessage(const SessionStatus &status, const QString &notice, const QString &boxText)
{
    if (!notice.isEmpty()) {
        return notice;
    }
    if (!boxText.isEmpty()) {
        return boxText;
    }
    if (!status.running) {
        return QString();
    }
    // Has to come before the two tests below: a foreground program that reads a password would
    // otherwise be reported as running, with no word that typing is hidden.
    if (IsPasswordInput(status)) {
        return QStringLiteral("Password input: typing is hidden");
    }
    if (status.queuedInputBytes > 0) {
        return QStringLiteral("Waiting for the program to read its input");
    }
    if (!status.foregroundIsShell) {
        const QString name = status.foregroundName.empty() ? QStringLiteral("a program")
                                                           : QString::fromStdString(status.foregroundName);
        return QStringLiteral("Running: %1 (Ctrl+C interrupts)").arg(name);
    }
    return QString();
}
