#include "box/KeptHistoryFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "platform/BaseDirectories.h"
#include "platform/FileReplacement.h"
#include "box/CommandRecall.h"

namespace {

// Far beyond what kKeptHistoryLimit commands typed by hand come to; a larger
// file is not one of ours.
constexpr qint64 kLargestFile = 64 * 1024 * 1024;

QStringList Newest(QStringList commands)
{
    if (commands.size() > kKeptHistoryLimit) {
        commands.remove(0, commands.size() - kKeptHistoryLimit);
    }
    return commands;
}

// On standard error: the file's problem is the user's to see, and a message
// box at start or exit would be in the way.
void ReportProblem(const QString &text)
{
    std::fprintf(stderr, "wixen: %s\n", qUtf8Printable(text));
    std::fflush(stderr);
}

} // namespace

QString KeptHistoryPath()
{
    return QString::fromStdString(wixen::xdg::BaseDirectory("XDG_STATE_HOME", ".local/state"))
        + QStringLiteral("/wixen/history");
}

QString EscapeHistoryLine(const QString &command)
{
    QString line;
    line.reserve(command.size());
    for (const QChar c : command) {
        if (c == u'\\') {
            line += QStringLiteral("\\\\");
        } else if (c == u'\n') {
            line += QStringLiteral("\\n");
        } else if (c == u'\r') {
            line += QStringLiteral("\\r");
        } else {
            line += c;
        }
    }
    return line;
}

bool UnescapeHistoryLine(const QString &line, QString *command)
{
    command->clear();
    command->reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != u'\\') {
            command->append(line[i]);
            continue;
        }
        if (++i == line.size()) {
            return false;
        }
        if (line[i] == u'\\') {
            command->append(u'\\');
        } else if (line[i] == u'n') {
            command->append(u'\n');
        } else if (line[i] == u'r') {
            command->append(u'\r');
        } else {
            return false;
        }
    }
    return true;
}

KeptHistoryContents ReadKeptHistory(const QString &path)
{
    using State = KeptHistoryContents::State;
    KeptHistoryContents contents;
    QFile file(path);
    if (!file.exists()) {
        return contents;
    }
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        contents.state = State::Unreadable;
        contents.problem = QFileInfo(path).isDir() ? QStringLiteral("it is a folder") : file.errorString();
        return contents;
    }
    if (file.size() > kLargestFile) {
        contents.state = State::Damaged;
        contents.problem = QStringLiteral("it is larger than a history file can be");
        return contents;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        contents.state = State::Unreadable;
        contents.problem = file.errorString();
        return contents;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError() || text.contains(QChar(u'\0'))) {
        contents.state = State::Damaged;
        contents.problem = QStringLiteral("it is not UTF-8 text");
        return contents;
    }
    const QStringList lines = text.split(u'\n');
    for (qsizetype number = 0; number < lines.size(); ++number) {
        if (lines[number].isEmpty()) {
            continue;
        }
        QString command;
        if (!UnescapeHistoryLine(lines[number], &command)) {
            contents.state = State::Damaged;
            contents.problem = QStringLiteral("line %1 holds a backslash that starts no escape").arg(number + 1);
            contents.commands.clear();
            return contents;
        }
        contents.commands.append(command);
    }
    contents.state = State::Read;
    contents.commands = Newest(contents.commands);
    return contents;
}

bool WriteKeptHistory(const QString &path, const QStringList &commands, QString *problem)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir(folder).exists()) {
        // The history may hold what the user typed anywhere: only they may
        // look into its folder.
        if (!QDir().mkpath(folder)) {
            *problem = QStringLiteral("cannot make the folder %1").arg(folder);
            return false;
        }
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QByteArray bytes;
    for (const QString &command : Newest(commands)) {
        bytes += EscapeHistoryLine(command).toUtf8();
        bytes += '\n';
    }
    const wixen::files::ReplaceOptions options{0600, wixen::files::ModeRule::Exactly,
                                               wixen::files::FolderSync::Skip};
    if (!wixen::files::ReplaceFile(QFile::encodeName(path).toStdString(),
                                   std::string_view(bytes.constData(), std::size_t(bytes.size())), options)) {
        *problem = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

QStringList MergeKeptHistory(const QStringList &stored, const QStringList &ranThisRun)
{
    return Newest(LatestOnce(stored + ranThisRun));
}

QStringList LoadKeptHistory(const QString &path)
{
    const KeptHistoryContents contents = ReadKeptHistory(path);
    if (contents.state == KeptHistoryContents::State::Damaged
        || contents.state == KeptHistoryContents::State::Unreadable) {
        ReportProblem(QStringLiteral("ignoring the command history %1: %2; it is left as it is")
                          .arg(path, contents.problem));
    }
    return contents.commands;
}

void SaveKeptHistory(const QString &path, const QStringList &ranThisRun)
{
    // Read again: another window may have kept its commands since the start.
    const KeptHistoryContents contents = ReadKeptHistory(path);
    if (contents.state == KeptHistoryContents::State::Damaged
        || contents.state == KeptHistoryContents::State::Unreadable) {
        ReportProblem(QStringLiteral("not saving the command history to %1: %2").arg(path, contents.problem));
        return;
    }
    const QStringList merged = MergeKeptHistory(contents.commands, ranThisRun);
    if (merged == contents.commands) {
        return;
    }
    QString problem;
    if (!WriteKeptHistory(path, merged, &problem)) {
        ReportProblem(QStringLiteral("cannot save the command history %1: %2").arg(path, problem));
    }
}
