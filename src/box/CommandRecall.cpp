/*
 * Keeps commands oldest first, each once, and walks through them by an index, where -1 means no
 * walk. Starting a walk saves the field's text, and stepping past the newest entry gives it back.
 * Loading and recording rearrange the list, so both end the walk, whose index would no longer fit.
 */
#include "box/CommandRecall.h"

#include <algorithm>

#include <QSet>

void AppendLatest(QStringList &order, const QString &command)
{
    order.removeAll(command);
    order.append(command);
}

QStringList LatestOnce(const QStringList &order)
{
    // From the newest back, so that the first sighting is the latest place.
    QStringList once;
    QSet<QString> seen;
    for (auto command = order.crbegin(); command != order.crend(); ++command) {
        if (!seen.contains(*command)) {
            seen.insert(*command);
            once.append(*command);
        }
    }
    std::reverse(once.begin(), once.end());
    return once;
}

void CommandRecall::Load(const QStringList &older)
{
    // Older commands go in front, so recorded ones keep the later place: older a, b and recorded
    // a, c become b, a, c.
    m_entries = LatestOnce(older + m_entries);
    StopWalking();
}

void CommandRecall::Record(const QString &command)
{
    AppendLatest(m_entries, command);
    m_recorded.append(command);
    StopWalking();
}

std::optional<QString> CommandRecall::Older(const QString &fieldText)
{
    if (!IsWalking()) {
        if (m_entries.isEmpty()) {
            return std::nullopt;
        }
        m_draft = fieldText;
        m_position = m_entries.size() - 1;
        return m_entries[m_position];
    }
    // The index stays on the oldest entry, so the walk is still under way and Newer can step back.
    if (m_position == 0) {
        return std::nullopt;
    }
    return m_entries[--m_position];
}

std::optional<QString> CommandRecall::Newer()
{
    if (!IsWalking()) {
        return std::nullopt;
    }
    if (m_position + 1 < m_entries.size()) {
        return m_entries[++m_position];
    }
    StopWalking();
    return m_draft;
}
