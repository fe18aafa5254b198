/*
 * Joins the text of the laid-out segments on screen into one string and maps offsets in it to
 * places in the pane and back. The constructor gathers the pieces once, in screen order; both
 * lookups are binary searches that rely on that order.
 */
#include "pane/ScreenText.h"

#include <algorithm>

#include "pane/COutputEdit.h"

ScreenText::ScreenText(const COutputEdit &pane)
{
    for (const LinePlacement &placement : pane.SegmentsOnScreen()) {
        // Segments of one line join without a break; only a new line number adds "\n".
        if (!m_pieces.empty() && m_pieces.back().line != placement.line) {
            m_text.append(QLatin1Char('\n'));
        }
        Piece piece;
        piece.line = placement.line;
        piece.byteStart = placement.layout->byteStart;
        // Taken after the break and before the text, so it is where the piece's own text begins.
        piece.offset = int(m_text.size());
        piece.text = placement.layout->text;
        m_text.append(piece.text.Text());
        m_pieces.push_back(std::move(piece));
    }
}

int ScreenText::OffsetOf(PanePosition position) const
{
    if (m_pieces.empty() || position < m_pieces.front().Start()) {
        return 0;
    }
    if (m_pieces.back().End() < position) {
        return int(m_text.size());
    }
    // The last piece that starts at or before `position`.
    const auto after = std::upper_bound(m_pieces.begin(), m_pieces.end(), position,
                                        [](PanePosition at, const Piece &piece) { return at < piece.Start(); });
    // `after` is past the first piece here, since earlier positions have returned 0.
    const Piece &piece = *(after - 1);
    if (piece.End() < position) {
        return piece.offset + int(piece.text.Text().size());
    }
    return piece.offset + piece.text.IndexOfByte(position.column - piece.byteStart);
}

PanePosition ScreenText::PositionOf(int offset) const
{
    if (m_pieces.empty()) {
        return {};
    }
    const auto after = std::upper_bound(m_pieces.begin(), m_pieces.end(), offset,
                                        [](int at, const Piece &piece) { return at < piece.offset; });
    const Piece &piece = after == m_pieces.begin() ? m_pieces.front() : *(after - 1);
    // The offset of a "\n" belongs to the piece before it and gives that piece's end.
    return {piece.line, piece.byteStart + piece.text.ByteOfIndex(std::max(offset - piece.offset, 0))};
}
