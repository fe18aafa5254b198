#pragma once

#include <optional>

#include <QString>
#include <QStringList>

// Moves `command` to the newest end of `order` (oldest first): a command run
// again is met only at its latest place.
void AppendLatest(QStringList &order, const QString &command);

// `order` (oldest first) with each command once, at its latest place.
QStringList LatestOnce(const QStringList &order);

// The commands of the window in the order they ran, for Ctrl+Up and Ctrl+Down.
// Walking starts past the newest entry, at what the user was typing (the
// draft), goes towards older ones, and gives the draft back past the newest.
class CommandRecall
{
public:
    // Puts `older` (oldest first) before everything recorded so far; used for
    // the commands kept from earlier runs.
    void Load(const QStringList &older);

    // A command that ran: it becomes the newest entry and the walk ends.
    void Record(const QString &command);

    // Every entry, oldest first, each once.
    QStringList Entries() const { return m_entries; }
    // What Record was given, in order, repeats included.
    QStringList Recorded() const { return m_recorded; }

    // One step towards older entries. `fieldText` is kept as the draft when
    // the walk starts here. Nothing when there is no older entry.
    std::optional<QString> Older(const QString &fieldText);
    // One step towards newer entries; past the newest, the draft. Nothing
    // when no walk is under way.
    std::optional<QString> Newer();

    bool IsWalking() const { return m_position >= 0; }
    void StopWalking() { m_position = -1; }

private:
    QStringList m_entries;
    QStringList m_recorded;
    QString m_draft;
    // The entry shown by the walk, or -1 at the draft.
    qsizetype m_position = -1;
};
