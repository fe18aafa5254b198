/*
 * One case-insensitive prefix search serves both completion and the test for new entries, while a
 * separate scan finds where an entry belongs in sorted order.
 */
#include "window/CommandHistory.h"

int FindHistoryEntry(const QStringList &history, const QString &text)
{
    for (int i = 0; i < history.size(); ++i) {
        if (history[i].startsWith(text, Qt::CaseInsensitive)) {
            return i;
        }
    }
    return -1;
}

int SortedInsertIndex(const QStringList &history, const QString &entry)
{
    int index = 0;
    // Needs a list already sorted without regard to case; an equal entry goes after those present.
    while (index < history.size() && QString::compare(history[index], entry, Qt::CaseInsensitive) <= 0) {
        ++index;
    }
    return index;
}

bool IsNewHistoryEntry(const QStringList &history, const QString &command)
{
    // A prefix counts as present: with "dir" stored, "di" is not new.
    return !command.isEmpty() && FindHistoryEntry(history, command) < 0;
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
    // With the caret at the end, the added tail is selected so that further typing replaces it:
    // "di" completed to "dir" selects 2 to 3. Without a match the selection is empty.
    if (selection.end >= typedLength) {
        step.selection = {typedLength, int(step.text.size())};
    }
    return step;
}
