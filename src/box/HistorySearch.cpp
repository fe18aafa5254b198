/*
 * Searches a list of commands from the newest back for a pattern. Starting or changing the pattern
 * searches from the end, and each further step goes on from the current match. Accept and Cancel
 * both end the search and differ in the text they give back.
 */
#include "box/HistorySearch.h"

#include <algorithm>

qsizetype FindOlderMatch(const QStringList &entries, const QString &pattern, qsizetype before)
{
    if (pattern.isEmpty()) {
        return -1;
    }
    // The bound is exclusive and may exceed the list's size: with 3 entries, 3 or more starts at
    // index 2, and 0 searches nothing.
    for (qsizetype i = std::min(before, entries.size()) - 1; i >= 0; --i) {
        if (entries[i].contains(pattern, Qt::CaseInsensitive)) {
            return i;
        }
    }
    return -1;
}

void HistorySearch::Start(const QStringList &entries, const QString &fieldText, const QString &pattern)
{
    m_bActive = true;
    // The search works on its own copy, so commands recorded meanwhile do not shift the match's
    // index.
    m_entries = entries;
    m_savedText = fieldText;
    SetPattern(pattern);
}

void HistorySearch::SetPattern(const QString &pattern)
{
    m_pattern = pattern;
    m_match = FindOlderMatch(m_entries, m_pattern, m_entries.size());
}

void HistorySearch::FindOlder()
{
    if (m_match < 0) {
        return;
    }
    const qsizetype older = FindOlderMatch(m_entries, m_pattern, m_match);
    if (older >= 0) {
        m_match = older;
    }
}

QString HistorySearch::Cancel()
{
    m_bActive = false;
    return m_savedText;
}

std::optional<QString> HistorySearch::Accept()
{
    m_bActive = false;
    return Match();
}

std::optional<QString> HistorySearch::Match() const
{
    if (m_match < 0) {
        return std::nullopt;
    }
    return m_entries[m_match];
}

qsizetype HistorySearch::MatchStart() const
{
    if (m_match < 0) {
        return -1;
    }
    return m_entries[m_match].indexOf(m_pattern, 0, Qt::CaseInsensitive);
}
