#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "pane/LineText.h"
#include "pane/PanePosition.h"

class COutputEdit;

// The text of the lines on the pane's screen as one string, "\n" between
// lines, and the mapping between its offsets and places in the pane's text:
// what screen readers are given.
class ScreenText
{
public:
    explicit ScreenText(const COutputEdit &pane);

    const QString &Text() const { return m_text; }
    // The offset of `position`, clamped to the text on screen.
    int OffsetOf(PanePosition position) const;
    PanePosition PositionOf(int offset) const;

private:
    struct Line {
        std::uint64_t index = 0;
        int offset = 0;
        LineText text;
    };

    std::vector<Line> m_lines;
    QString m_text;
};
