/*
 * Stores commands per program in a text file, one escaped command to a line, under section lines
 * that name the program. Loading reads and parses the file and reports its problems. Saving reads
 * it again under a lock, merges in this run's commands and replaces the file only if something
 * changed. Lists run from oldest to newest throughout, which both the merging and the cutting to
 * the limit rely on.
 */
#include "box/KeptHistoryFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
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

// Entries are oldest first, so the surplus is cut from the front.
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

// Escaping line breaks keeps a command on one line. Escaping the backslash keeps decoding
// unambiguous and also keeps commands apart from section lines: the command \[x] is written as
// \\[x], which does not begin with \[.
QString EscapeHistoryLine(const QString &command)
{
    QString line;
    line.reserve(command.size());
    for (const QChar c : command) {
        const char16_t code = c.unicode();
        if (c == u'\\') {
            line += QStringLiteral("\\\\");
        } else if (c == u'\n') {
            line += QStringLiteral("\\n");
        } else if (c == u'\r') {
            line += QStringLiteral("\\r");
        } else if (c == u'\t') {
            line += QStringLiteral("\\t");
        } else if (code < 0x20 || code == 0x7f) {
            // Always two digits, padded with zero, because the reader takes exactly two: the
            // escape character 0x1b becomes \x1b, and 0x01 becomes \x01.
            line += QStringLiteral("\\x%1").arg(int(code), 2, 16, QLatin1Char('0'));
        } else {
            line += c;
        }
    }
    return line;
}

namespace {
bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
} // namespace

// Undoes EscapeHistoryLine. On false, `command` holds whatever was decoded before the bad escape,
// so callers must not use it.
bool UnescapeHistoryLine(const QString &line, QString *command)
{
    command->clear();
    command->reserve(line.size());
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] != u'\\') {
            command->append(line[i]);
            continue;
        }
        // Steps from the backslash to the character after it; a backslash at the end of the line
        // has none and makes the line invalid.
        if (++i == line.size()) {
            return false;
        }
        const QChar escape = line[i];
        if (escape == u'\\') {
            command->append(u'\\');
        } else if (escape == u'n') {
            command->append(u'\n');
        } else if (escape == u'r') {
            command->append(u'\r');
        } else if (escape == u't') {
            // Both digits must lie within the line. In \x1b the x is at 1 and the size is 4, so
            // index 3 is still inside and the value is 27.
            command->append(u'\t');
        } else if (escape == u'x' && i + 2 < line.size() && IsHexDigit(line[i + 1]) && IsHexDigit(line[i + 2])) {
            command->append(QChar(char16_t(line.mid(i + 1, 2).toInt(nullptr, 16))));
            // Stops on the last digit; the loop's own increment then moves past it.
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

namespace {

// A section's line: \[NAME].
std::optional<QString> SectionName(const QString &line)
{
    // The shortest section line is \[] with an empty name, hence the minimum of 3. Without the
    // closing bracket the line is no section, and unescaping then rejects it because \[ is no
    // escape.
    if (line.size() < 3 || !line.startsWith(QStringLiteral("\\[")) || !line.endsWith(u']')) {
        return std::nullopt;
    }
    // Cuts two characters in front and one behind: \[vim] has 6, so 3 are taken from index 2,
    // giving vim.
    const QString escaped = line.mid(2, line.size() - 3);
    QString name;
    // A name that is not escaped as ours are is taken as it stands, so that
    // its commands still come back under some name.
    return UnescapeHistoryLine(escaped, &name) ? name : escaped;
}

QString SectionLine(const QString &program)
{
    return QStringLiteral("\\[") + EscapeHistoryLine(program) + u']';
}

bool MakeHistoryFolder(const QString &path, QString *problem)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (QDir(folder).exists()) {
        return true;
    }
    // The history may hold what the user typed anywhere: only they may look
    // into its folder.
    if (!QDir().mkpath(folder)) {
        *problem = QStringLiteral("cannot make the folder %1").arg(folder);
        return false;
    }
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

void KeepNewest(ProgramCommands &commands)
{
    for (auto &[program, list] : commands) {
        list = Newest(list);
    }
}

// One message for the lines left out of the file at `path`.
void ReportDroppedLines(const QString &path, const QList<int> &lines)
{
    if (lines.isEmpty()) {
        return;
    }
    QStringList numbers;
    // Lists at most ten line numbers. For 12 dropped lines the message says 12, shows the first
    // ten and ends with dots.
    for (qsizetype i = 0; i < lines.size() && i < 10; ++i) {
        numbers.append(QString::number(lines[i]));
    }
    if (lines.size() > 10) {
        numbers.append(QStringLiteral("..."));
    }
    ReportProblem(QStringLiteral("the command history %1: left out %2 that %3 no command (not UTF-8 text or "
                                 "a backslash that starts no escape): line %4")
                      .arg(path, lines.size() == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(lines.size()),
                           lines.size() == 1 ? QStringLiteral("is") : QStringLiteral("are"), numbers.join(u' ')));
}

} // namespace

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
    // Tested before reading, so that an oversized file is never loaded into memory.
    if (file.size() > kLargestFile) {
        contents.state = State::Damaged;
        contents.problem = QStringLiteral("it is larger than a history file can be");
        return contents;
    }
    const QByteArray bytes = file.readAll();
    // A failed read can still return part of the file. Taking that part as the whole would let a
    // later save write back a shortened history.
    if (file.error() != QFileDevice::NoError) {
        contents.state = State::Unreadable;
        contents.problem = file.errorString();
        return contents;
    }
    // Line by line, so that a line that is no command costs that line only.
    QString program;
    // Points at the list that the following commands join. Lines before the first section go under
    // the empty name. The pointer is taken anew whenever a section adds to the map.
    QStringList *section = &contents.commands[program];
    int number = 0;
    for (qsizetype start = 0; start < bytes.size();) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0) {
            // A last line without a line break ends at the end of the data; the next start then
            // lies past it and ends the loop.
            end = bytes.size();
        }
        const QByteArrayView lineBytes(bytes.constData() + start, end - start);
        start = end + 1;
        // Counted before empty lines are skipped, so that reported numbers match the lines of the
        // file.
        ++number;
        if (lineBytes.isEmpty()) {
            continue;
        }
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoding happens in this conversion to QString, so the error test has to follow it.
        // A new decoder for each line keeps one line's error from marking the next.
        const QString line = decoder(lineBytes);
        if (decoder.hasError()) {
            contents.droppedLines.append(number);
            continue;
        }
        // Must come before unescaping, which would reject a section line as a bad escape. A name
        // that appears twice continues the same list.
        if (const std::optional<QString> name = SectionName(line)) {
            section = &contents.commands[*name];
            continue;
        }
        QString command;
        if (!UnescapeHistoryLine(line, &command)) {
            contents.droppedLines.append(number);
            continue;
        }
        section->append(command);
    }
    std::erase_if(contents.commands, [](const auto &entry) { return entry.second.isEmpty(); });
    // The limit holds for each program on its own, not for the file as a whole.
    KeepNewest(contents.commands);
    contents.state = State::Read;
    return contents;
}

bool WriteKeptHistory(const QString &path, const ProgramCommands &commands, QString *problem)
{
    if (!MakeHistoryFolder(path, problem)) {
        return false;
    }
    QByteArray bytes;
    // The map puts the shell's (the empty name) first, without a section line.
    for (const auto &[program, list] : commands) {
        if (list.isEmpty()) {
            continue;
        }
        // The nameless list can do without a section line only because it comes first; after
        // another section, the reader would add its commands to that one.
        if (!program.isEmpty()) {
            bytes += SectionLine(program).toUtf8();
            bytes += '\n';
        }
        for (const QString &command : Newest(list)) {
            bytes += EscapeHistoryLine(command).toUtf8();
            bytes += '\n';
        }
    }
    const wixen::files::ReplaceOptions options{0600, wixen::files::ModeRule::Exactly,
                                               wixen::files::FolderSync::Skip};
    // The error text is built from errno right after the failed call, before other calls can
    // change it.
    if (!wixen::files::ReplaceFile(QFile::encodeName(path).toStdString(),
                                   std::string_view(bytes.constData(), std::size_t(bytes.size())), options)) {
        *problem = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

// This run's commands go last, so a command run again moves to the newer end. Repeats are removed
// before the cut, so they do not use up the limit: stored a, b, c and run a, d give b, c, a, d,
// and a limit of 3 would leave c, a, d.
QStringList MergeKeptHistory(const QStringList &stored, const QStringList &ranThisRun)
{
    return Newest(LatestOnce(stored + ranThisRun));
}

ProgramCommands MergeKeptHistories(const ProgramCommands &stored, const ProgramCommands &ranThisRun)
{
    // Starts from the stored map, so programs that ran nothing this time keep their commands.
    ProgramCommands merged = stored;
    for (const auto &[program, ran] : ranThisRun) {
        // An empty list would otherwise add an empty entry for an unknown program, and the saving
        // code would see a change where there is none.
        if (!ran.isEmpty()) {
            merged[program] = MergeKeptHistory(merged[program], ran);
        }
    }
    return merged;
}

ProgramCommands LoadKeptHistory(const QString &path)
{
    // After a failed read the commands are still empty, as those returns come before parsing, so
    // the caller simply starts without history.
    const KeptHistoryContents contents = ReadKeptHistory(path);
    if (contents.state == KeptHistoryContents::State::Damaged
        || contents.state == KeptHistoryContents::State::Unreadable) {
        ReportProblem(QStringLiteral("ignoring the command history %1: %2; it is left as it is")
                          .arg(path, contents.problem));
    }
    ReportDroppedLines(path, contents.droppedLines);
    return contents.commands;
}

void SaveKeptHistory(const QString &path, const ProgramCommands &ranThisRun, DroppedLineReport report)
{
    QString problem;
    // The folder has to exist before the lock is taken, since the lock's file lies in it beside
    // the history.
    if (!MakeHistoryFolder(path, &problem)) {
        ReportProblem(QStringLiteral("cannot save the command history %1: %2").arg(path, problem));
        return;
    }
    // Read, merge and write under the lock, so that what another window
    // saves meanwhile is neither lost nor loses ours. A holder that keeps
    // the lock past the bound is not waited for any longer: this run's
    // commands are worth more than the wait.
    const wixen::files::FileLock lock(QFile::encodeName(path).toStdString() + ".lock", kKeptHistoryLockPatience);
    // A failure to lock is reported but does not end the save.
    if (lock.status() == wixen::files::FileLock::Status::Failed) {
        ReportProblem(QStringLiteral("cannot lock the command history %1: %2")
                          .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    }
    const KeptHistoryContents contents = ReadKeptHistory(path);
    // Saving stops here because a write would replace the unread file with this run's commands
    // alone.
    if (contents.state == KeptHistoryContents::State::Damaged
        || contents.state == KeptHistoryContents::State::Unreadable) {
        ReportProblem(QStringLiteral("not saving the command history to %1: %2").arg(path, contents.problem));
        return;
    }
    if (report == DroppedLineReport::Report) {
        ReportDroppedLines(path, contents.droppedLines);
    }
    const ProgramCommands merged = MergeKeptHistories(contents.commands, ranThisRun);
    // Nothing is written when the merge changes nothing, as when only the newest command was run
    // again. Dropped lines force a write even then: the new file no longer has them, so the next
    // start does not report them again.
    if (merged == contents.commands && contents.droppedLines.isEmpty()) {
        return;
    }
    if (!WriteKeptHistory(path, merged, &problem)) {
        ReportProblem(QStringLiteral("cannot save the command history %1: %2").arg(path, problem));
    }
}
