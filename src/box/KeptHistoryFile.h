#pragma once

#include <QString>
#include <QStringList>

// The commands kept between runs when the user asks for it: a UTF-8 text
// file with one command a line, oldest first. A backslash, a line feed and a
// carriage return inside a command are written as \\, \n and \r, so a pasted
// multi-line command stays one entry.

// The most commands the file keeps; the oldest go first.
inline constexpr qsizetype kKeptHistoryLimit = 5000;

// $XDG_STATE_HOME/wixen/history, or ~/.local/state/wixen/history when the
// variable is unset or not an absolute path.
QString KeptHistoryPath();

QString EscapeHistoryLine(const QString &command);
// False when `line` holds a backslash that starts none of the three escapes.
bool UnescapeHistoryLine(const QString &line, QString *command);

// What reading the file found.
struct KeptHistoryContents {
    enum class State {
        Missing,     // no file yet: nothing kept
        Read,        // `commands` holds what it keeps
        Damaged,     // not a history file: invalid UTF-8, a bad escape, too large
        Unreadable,  // it could not be opened or read
    };
    State state = State::Missing;
    QStringList commands;
    QString problem; // for Damaged and Unreadable: why, for the user
};

KeptHistoryContents ReadKeptHistory(const QString &path);

// Replaces the file with `commands` (the newest kKeptHistoryLimit of them)
// in one step: a reader sees the old file or the new one, never a part. The
// file is the user's alone (mode 0600), its folder made when missing. False,
// with `problem` set, when it could not be written; the old file then stays.
bool WriteKeptHistory(const QString &path, const QStringList &commands, QString *problem);

// What the file keeps after a run: what it held (`stored`, oldest first),
// then the commands of this run in the order they ran, each command once at
// its latest place, the newest kKeptHistoryLimit of them.
QStringList MergeKeptHistory(const QStringList &stored, const QStringList &ranThisRun);

// The kept commands, oldest first. A damaged or unreadable file counts as
// empty and is reported on standard error.
QStringList LoadKeptHistory(const QString &path);

// Adds the commands of this run to the file (see MergeKeptHistory). A file
// that is damaged or unreadable now is reported and left as it is, never
// replaced by a shorter list.
void SaveKeptHistory(const QString &path, const QStringList &ranThisRun);
