#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// The index of the most recent entry of `entries` (oldest first) before
// index `before` that contains `pattern` anywhere, ignoring case, or -1 when
// none does. An empty pattern matches nothing.
qsizetype FindOlderMatch(const QStringList &entries, const QString &pattern, qsizetype before);

// A reverse incremental search through the commands that ran: the pattern
// is what the user types, the match the most recent command containing it;
// each further step finds the next older one.
class HistorySearch
{
public:
    // Starts over `entries` (oldest first). `fieldText` is given back by
    // Cancel; `pattern` is searched at once.
    void Start(const QStringList &entries, const QString &fieldText, const QString &pattern);
    // Searches again from the most recent command.
    void SetPattern(const QString &pattern);
    // Finds the next older match; the current one stays when there is none.
    void FindOlder();
    // Ends the search and gives back the field's text from before it.
    QString Cancel();
    // Ends the search and gives the match, if any.
    std::optional<QString> Accept();

    bool IsActive() const { return m_bActive; }
    QString Pattern() const { return m_pattern; }
    std::optional<QString> Match() const;
    // Where the pattern begins in the match (-1 without a match).
    qsizetype MatchStart() const;

private:
    bool m_bActive = false;
    QStringList m_entries;
    QString m_savedText;
    QString m_pattern;
    qsizetype m_match = -1;
};
