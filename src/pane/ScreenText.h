#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "pane/LineText.h"
#include "pane/PanePosition.h"

class COutputEdit;

// The text on the pane's screen as one string, "\n" between lines, and the
// mapping between its offsets and places in the pane's text: what screen
// readers are given. It holds the laid-out segments on screen, so a line of
// many megabytes gives the few kilobytes that show, not all of itself.
class ScreenText
{
public:
    explicit ScreenText(const COutputEdit &pane);

    const QString &Text() const { return m_text; }
    // The offset of `position`, clamped to the text on screen.
    int OffsetOf(PanePosition position) const;
    PanePosition PositionOf(int offset) const;

private:
    // A segment of a line on screen: its bytes from `byteStart` on.
    struct Piece {
        std::uint64_t line = 0;
        std::uint32_t byteStart = 0;
        int offset = 0;
        LineText text;

        PanePosition Start() const { return {line, byteStart}; }
        PanePosition End() const { return {line, byteStart + text.ByteLength()}; }
    };

    std::vector<Piece> m_pieces;
    QString m_text;
};
