/*
 * Picks the find bar's label, testing for zero matches first so that "0 of 0" never appears, and
 * marks unfinished counts.
 */
#include "pane/FindStatusText.h"

QString FindStatusText(bool searching, std::uint64_t ordinal, std::uint64_t count, bool complete)
{
    if (!searching) {
        return QString();
    }
    if (count == 0) {
        return complete ? QStringLiteral("No matches") : QStringLiteral("Searching...");
    }
    const QString text = QStringLiteral("%1 of %2").arg(ordinal).arg(count);
    return complete ? text : text + QStringLiteral(" so far");
}
