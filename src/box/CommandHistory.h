#pragma once

#include <QString>
#include <QStringList>

// The command box's history rules, apart from the widget: the history is the
// box's list, kept sorted without regard to case; a search finds the first
// entry that begins with a text, ignoring case. Every `history` given here is
// sorted so, as SortedInsertIndex keeps it; the searches rely on it.

// The index of the first entry of `history` that begins with `text`,
// ignoring case, or -1 when none does. The empty text begins every entry.
int FindHistoryEntry(const QStringList &history, const QString &text);

// Where `entry` goes in the sorted `history`: after every entry that sorts
// before it or equal to it, without regard to case.
int SortedInsertIndex(const QStringList &history, const QString &entry);

// Whether an entered `command` joins the history: it is not empty and no
// entry begins with it (a known command, the same in other letter case, or
// the leading part of a known one adds nothing).
bool IsNewHistoryEntry(const QStringList &history, const QString &command);

// `history` with each of `commands` that is a new entry (IsNewHistoryEntry)
// at its sorted place.
QStringList WithNewEntries(QStringList history, const QStringList &commands);

// A selection in the edit field: from `start` to `end` (the position after
// the last selected character); start == end is the caret alone.
struct EditSelection {
    int start = 0;
    int end = 0;

    friend bool operator==(const EditSelection &, const EditSelection &) = default;
};

// What the edit field shows after one completion step, and the history
// entry it completed to (-1 when none matched), which the list selects.
struct CompletionStep {
    QString text;
    EditSelection selection;
    int entry = -1;
};

// One completion step after the user changed the field to `typed`, with
// `selection` the field's selection after that change. The first matching
// entry replaces the text in its own letter case. Typing at the end selects
// the part beyond what was typed, so the next character replaces it; typing
// inside the text keeps the selection where it was. Without a match the text
// stays as typed. An empty field is left empty.
CompletionStep CompleteFromHistory(const QStringList &history, const QString &typed,
                                   EditSelection selection);
