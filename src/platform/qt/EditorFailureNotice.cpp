#include "platform/qt/EditorFailureNotice.h"

#include <cstring>
#include <vector>

#include <QCoreApplication>
#include <QStringList>

#include "platform/WinExec.h"

namespace {

// A word as it would be typed in a command line: quoted when it is empty or
// holds blanks or quotes.
QString Quoted(const std::string &word)
{
    const QString text = QString::fromStdString(word);
    if (!text.isEmpty() && !text.contains(QLatin1Char(' ')) && !text.contains(QLatin1Char('\t'))
        && !text.contains(QLatin1Char('"'))) {
        return text;
    }
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString Translated(const char *text)
{
    return QCoreApplication::translate("EditorFailureNotice", text);
}

} // namespace

QString EditorFailureNotice(const char *commandLine, const std::string &workingDirectory, DWORD error)
{
    // WinExec starts these in turn and stops at the first that fails; all
    // but xdg-open's run of one file after another are a single command.
    const std::vector<std::vector<std::string>> commands = WinExecArguments(commandLine);
    if (commands.empty()) {
        // No editor on PATH, so xdg-open would open each file, and there is none.
        return Translated("Cannot start the editor: none was found on PATH and no file was named for xdg-open");
    }
    QStringList words;
    for (const std::string &word : commands.front()) {
        words << Quoted(word);
    }
    const QString command = words.join(QLatin1Char(' '));
    const QString reason = QString::fromLocal8Bit(std::strerror(int(error)));
    if (workingDirectory.empty()) {
        return Translated("Cannot start the editor: %1: %2").arg(command, reason);
    }
    return Translated("Cannot start the editor: %1 (in %2): %3")
        .arg(command, QString::fromStdString(workingDirectory), reason);
}
