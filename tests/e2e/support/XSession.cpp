/*
 * Talks to the X server through short-lived xdotool processes and keeps no connection of its own
 * between calls. Run starts one process and sorts its outcome into a ToolResult, Xdotool repeats
 * the run while the server refuses it, and the window functions read their answer from the exit
 * code or the output. Waiting for a window is therefore repeated asking, through WaitUntil.
 * PrivateRuntimeFolder stands apart: it changes an environment variable of the whole process.
 */
#include "support/XSession.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include <stdlib.h>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace XSession {

bool TurnedAwayByTheServer(const QString &standardError)
{
    return standardError.contains(QStringLiteral("Can't open display"))
        || standardError.contains(QStringLiteral("could not connect to display"));
}

namespace {

ToolResult Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    ToolResult result;
    if (!process.waitForFinished(30000)) {
        // A program that could not be started ends up here too, since waitForFinished then returns
        // false. The result keeps exitCode -1 and no refusal, so Xdotool does not try again.
        process.kill();
        process.waitForFinished();
        return result;
    }
    // After a crash exitCode() means nothing, so -1 keeps it from passing for success.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    result.refusedByTheServer = result.exitCode != 0
        && TurnedAwayByTheServer(QString::fromLocal8Bit(process.readAllStandardError()));
    return result;
}

QString ExactName(const QString &name)
{
    // xdotool reads the name as a regular expression: "a.b" becomes "^a\.b$", which matches
    // neither "a-b" nor "xa.b".
    return QLatin1Char('^') + QRegularExpression::escape(name) + QLatin1Char('$');
}

} // namespace

QString Unavailable()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return QStringLiteral("DISPLAY is not set");
    }
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        return QStringLiteral("xdotool is not installed");
    }
    // A missing xdotool also gives a nonzero exit code, so it has to be ruled out before this
    // blames the server.
    if (Xdotool({QStringLiteral("getdisplaygeometry")}).exitCode != 0) {
        return QStringLiteral("the X server at DISPLAY does not answer");
    }
    return QString();
}

ToolResult Xdotool(const QStringList &arguments)
{
    // A loaded X server now and then turns a new client away; that is no
    // answer of the program under test, so the tool tries again.
    ToolResult result;
    for (int attempt = 0; attempt < 5; ++attempt) {
        result = Run(QStringLiteral("xdotool"), arguments);
        if (!result.refusedByTheServer) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return result;
}

bool WindowExists(const QString &name)
{
    return Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), ExactName(name)}).exitCode == 0;
}

std::optional<QString> WaitForWindow(const QString &name, std::chrono::milliseconds patience)
{
    std::optional<QString> window;
    WaitUntil(
        [&] {
            const ToolResult found = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), ExactName(name)});
            if (found.exitCode == 0 && !found.output.trimmed().isEmpty()) {
                // Several windows may match, one id per line; the first is taken.
                window = found.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts).constFirst().trimmed();
            }
            return window.has_value();
        },
        patience);
    return window;
}

bool Focus(const QString &window)
{
    return Xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window}).exitCode == 0;
}

bool WaitUntil(const std::function<bool()> &condition, std::chrono::milliseconds patience)
{
    const auto deadline = std::chrono::steady_clock::now() + patience;
    // The condition comes before the deadline, so it is checked once even with no patience at all.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

PrivateRuntimeFolder::PrivateRuntimeFolder()
{
    const char *tmp = std::getenv("TMPDIR");
    // A relative or empty TMPDIR falls back to /tmp. mkdtemp writes the real name over the X's in
    // this string.
    std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/wixen-e2e-runtime-XXXXXX";
    // mkdtemp makes the folder 0700, as the runtime folder must be.
    if (::mkdtemp(pattern.data()) != nullptr) {
        m_path = QString::fromStdString(pattern);
        ::setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
    }
}

PrivateRuntimeFolder::~PrivateRuntimeFolder()
{
    if (!m_path.isEmpty()) {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path.toStdString(), ignored);
    }
}

} // namespace XSession
