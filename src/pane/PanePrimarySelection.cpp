#include "pane/PanePrimarySelection.h"

#include "pane/COutputEdit.h"

namespace {
const QString kPlainText = QStringLiteral("text/plain");
// The most a middle click takes: the text is made while the program that
// asked waits, on the user-interface thread. A larger selection offers
// nothing rather than a part of itself; Copy takes any size.
constexpr qsizetype kLimit = qsizetype(32) << 20;
} // namespace

PanePrimarySelection::PanePrimarySelection(const COutputEdit &pane, PanePosition start, PanePosition end,
                                           std::uint64_t generation)
    : m_pPane(&pane)
    , m_start(start)
    , m_end(end)
    , m_generation(generation)
{
}

bool PanePrimarySelection::hasFormat(const QString &mimeType) const
{
    return mimeType == kPlainText;
}

QStringList PanePrimarySelection::formats() const
{
    return {kPlainText};
}

QVariant PanePrimarySelection::retrieveData(const QString &mimeType, QMetaType type) const
{
    (void)type;
    if (mimeType != kPlainText || !m_pPane || m_pPane->TextGeneration() != m_generation) {
        return QVariant();
    }
    const std::optional<QByteArray> text = m_pPane->TextBetweenAtMost(m_start, m_end, kLimit);
    return text ? QVariant(*text) : QVariant();
}
