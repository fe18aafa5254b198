#include "support/XSession.h"

#include <thread>

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

namespace XSession {

namespace {

ToolResult Run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    ToolResult result;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAllStandardOutput());
    return result;
}

QString ExactName(const QString &name)
{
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
    if (Xdotool({QStringLiteral("getdisplaygeometry")}).exitCode != 0) {
        return QStringLiteral("the X server at DISPLAY does not answer");
    }
    return QString();
}

ToolResult Xdotool(const QStringList &arguments)
{
    return Run(QStringLiteral("xdotool"), arguments);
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
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

} // namespace XSession
