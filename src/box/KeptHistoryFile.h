#pragma once

#include <chrono>
#include <map>

#include <QList>
#include <QString>
#include <QStringList>

// The commands kept between runs when the user asks for it: a UTF-8 text
// file with one command a line, oldest first, the shell's first and then a
// section for each other program that read lines from the box:
//
//     ls -l
//     \[python3]
//     print(6 * 7)
//
// Inside a command a backslash is written \\, a line feed \n, a carriage
// return \r, a tab \t and every other control character (NUL included) \xHH,
// so every command stays one line and comes back as it was. A section's
// line, \[NAME], can be no command's line, since a command's backslash is
// always doubled; NAME is escaped the same way. A file without sections (as
// older Wixen wrote) holds only the shell's commands.

// Commands by program, each oldest first; the shell's under the empty name.
using ProgramCommands = std::map<QString, QStringList>;

// The most commands the file keeps for each program; the oldest go first.
inline constexpr qsizetype kKeptHistoryLimit = 5000;

// How long a save waits for another window's save: the profile's bound.
inline constexpr std::chrono::milliseconds kKeptHistoryLockPatience{2000};

// $XDG_STATE_HOME/wixen/history, or ~/.local/state/wixen/history when the
// variable is unset or not an absolute path.
QString KeptHistoryPath();

QString EscapeHistoryLine(const QString &command);
// False when `line` holds a backslash that starts none of the escapes.
bool UnescapeHistoryLine(const QString &line, QString *command);

// What reading the file found.
struct KeptHistoryContents {
    enum class State {
        Missing,     // no file yet: nothing kept
        Read,        // `commands` holds what it keeps
        Damaged,     // too large to be a history file: not read at all
        Unreadable,  // it could not be opened or read
    };
    State state = State::Missing;
    ProgramCommands commands;
    QString problem;          // for Damaged and Unreadable: why, for the user
    QList<int> droppedLines;  // for Read: the lines (from 1) that were no command
};

KeptHistoryContents ReadKeptHistory(const QString &path);

// Replaces the file with `commands` (the newest kKeptHistoryLimit of each
// program) in one step: a reader sees the old file or the new one, never a
// part. The file is the user's alone (mode 0600), its folder made when
// missing. False, with `problem` set, when it could not be written; the old
// file then stays.
bool WriteKeptHistory(const QString &path, const ProgramCommands &commands, QString *problem);

// What the file keeps of one program after a run: what it held (`stored`,
// oldest first), then the commands of this run in the order they ran, each
// command once at its latest place, the newest kKeptHistoryLimit of them.
QStringList MergeKeptHistory(const QStringList &stored, const QStringList &ranThisRun);
// The same for every program of either side.
ProgramCommands MergeKeptHistories(const ProgramCommands &stored, const ProgramCommands &ranThisRun);

// The kept commands. A damaged or unreadable file counts as empty, and
// lines that are no command are left out; either is reported on standard
// error, in one message.
ProgramCommands LoadKeptHistory(const QString &path);

// Whether a save reports the lines it leaves out: not when the load at the
// start already did.
enum class DroppedLineReport { Report, AlreadyReported };

// Adds the commands of this run to the file (see MergeKeptHistories), under
// an advisory lock (the file's name with ".lock") that other windows' saves
// take too, waiting kKeptHistoryLockPatience at most. A file that is
// unreadable or too large now is reported and left as it is, never replaced
// by a shorter list; lines that are no command are left out.
void SaveKeptHistory(const QString &path, const ProgramCommands &ranThisRun,
                     DroppedLineReport report = DroppedLineReport::Report);
