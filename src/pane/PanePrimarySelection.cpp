#include "pane/PanePrimarySelection.h"

#include "pane/COutputEdit.h"

namespace {
const QString kPlainText = QStringLiteral("text/plain");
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
    return m_pPane->TextBetween(m_start, m_end);
}
