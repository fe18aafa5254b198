/*
 * Finds, adds and completes commands in a sorted list by binary search. Lookup, insertion and the
 * test for new entries share one case-insensitive comparison, so a list in another order gives
 * wrong indexes. Completion uses the same lookup and then works out the selection.
 */
#include "box/CommandHistory.h"

#include <algorithm>

namespace {

bool SortsBefore(const QString &left, const QString &right)
{
    return QString::compare(left, right, Qt::CaseInsensitive) < 0;
}

} // namespace

int FindHistoryEntry(const QStringList &history, const QString &text)
{
    // Every entry that begins with `text` sorts at or after it, and they all
    // stand together: the first of them, if any, is the first not before it.
    const auto first = std::lower_bound(history.begin(), history.end(), text, SortsBefore);
    // The search gives a place even when nothing matches, so the prefix is checked here. In
    // "Copy", "dir" both "d" and "cz" land on index 1, but only "d" begins "dir".
    if (first != history.end() && first->startsWith(text, Qt::CaseInsensitive)) {
        return int(first - history.begin());
    }
    return -1;
}

int SortedInsertIndex(const QStringList &history, const QString &entry)
{
    return int(std::upper_bound(history.begin(), history.end(), entry, SortsBefore) - history.begin());
}

bool IsNewHistoryEntry(const QStringList &history, const QString &command)
{
    return !command.isEmpty() && FindHistoryEntry(history, command) < 0;
}

QStringList WithNewEntries(QStringList history, const QStringList &commands)
{
    // Each command is tested against the list as already extended, so order matters: "dir /w" then
    // "dir" adds one entry, "dir" then "dir /w" adds both.
    for (const QString &command : commands) {
        if (IsNewHistoryEntry(history, command)) {
            history.insert(SortedInsertIndex(history, command), command);
        }
    }
    return history;
}

CompletionStep CompleteFromHistory(const QStringList &history, const QString &typed,
                                   EditSelection selection)
{
    const int typedLength = int(typed.size());
    if (typed.isEmpty()) {
        return {typed, selection};
    }
    const int match = FindHistoryEntry(history, typed);
    CompletionStep step{match < 0 ? typed : history[match], selection, match};
    // Typing "di" with the caret at 2 completes to "dir" and selects 2 to 3.
    if (selection.end >= typedLength) {
        step.selection = {typedLength, int(step.text.size())};
    }
    return step;
}
