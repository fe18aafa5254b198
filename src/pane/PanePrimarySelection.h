#pragma once

#include <cstdint>

#include <QMimeData>
#include <QPointer>

#include "pane/PanePosition.h"

class COutputEdit;

// The pane's selection offered as the X11 primary selection. Its text is
// made only when another program asks for it (a middle click), so selecting
// gigabytes with Ctrl+A or growing a selection key by key copies nothing.
// Once the pane is gone or its text cleared, it offers nothing; nor does a
// selection of more than 32 MiB, which would be made while the program that
// asks waits (Copy takes any size).
class PanePrimarySelection : public QMimeData
{
    Q_OBJECT

public:
    PanePrimarySelection(const COutputEdit &pane, PanePosition start, PanePosition end, std::uint64_t generation);

    bool hasFormat(const QString &mimeType) const override;
    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    QPointer<const COutputEdit> m_pPane;
    PanePosition m_start;
    PanePosition m_end;
    std::uint64_t m_generation;
};
