#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QPoint>
#include <QRect>

#include "output/StyledLine.h"
#include "pane/PaneLineLayout.h"
#include "pane/PanePosition.h"
#include "pane/RowPosition.h"
#include "pane/RowWrap.h"

class PaneTranscript;

// A segment of a line on screen: its layout and the y of its first row.
struct LinePlacement {
    std::uint64_t line = 0;
    std::uint32_t segment = 0;
    bool lastSegment = true;
    int y = 0;
    const LaidOutLine *layout = nullptr;
};

// What one paint shows: the end's top row, the top row and the segments on
// screen from it, computed once.
struct ScreenFrame {
    RowPosition endTop;
    RowPosition top;
    std::vector<LinePlacement> lines;
};

// Where the pane's text sits on screen: the lines laid out for the pane's
// look (kept while they stay the same), the row at the top, and whether the
// end is followed as text arrives. Only the lines that are shown, or that a
// scroll passes, are ever laid out.
class PaneScreenLayout
{
public:
    explicit PaneScreenLayout(const PaneTranscript &transcript);

    // The font, width and colours lines are laid out for, and the height of
    // the screen. Every layout is made anew.
    void SetLook(const LineLook &look, int viewportHeight);
    const LineLook &Look() const { return m_look; }
    // The text was replaced: nothing laid out, the top at the first line.
    void Reset();

    int LineSpacing() const { return m_look.lineSpacing; }
    // Whole rows on screen, at least 1.
    int ViewportRows() const;

    // Whether the last line is kept at the bottom as output arrives.
    bool IsFollowingEnd() const { return m_bAtEnd; }
    void FollowEnd() { m_bAtEnd = true; }
    // The row at the top; the end's top row while following the end.
    RowPosition TopRow() const { return TopRow(EndTop()); }
    RowPosition TopRow(RowPosition endTop) const;
    // The top row when the text's last row is at the bottom of the screen.
    RowPosition EndTop() const;
    // Puts `top` at the top; at or past the end's top, follows the end.
    void ScrollTo(RowPosition top);
    // `from` moved by `rows` screen rows (negative: up), within the text.
    RowPosition MovedBy(RowPosition from, std::int64_t rows) const;
    // The screen row that holds `position`.
    RowPosition RowOf(PanePosition position) const;

    // How many rows `to` is below `from` (negative: above), when that is
    // within `limit` rows either way.
    std::optional<int> RowDistance(RowPosition from, RowPosition to, int limit) const;

    // What is on screen now.
    ScreenFrame Frame() const;
    // The segments on screen, from the top.
    std::vector<LinePlacement> VisibleLines() const { return Frame().lines; }
    // The lines on screen, from the top.
    std::vector<std::uint64_t> LinesOnScreen() const;
    // The rectangle of `position` on screen, empty when it is not shown.
    QRect PositionRect(PanePosition position) const;
    // The place in the text nearest to `point` of the screen.
    PanePosition PositionAtPoint(QPoint point) const;

private:
    // A segment of a live line as it was laid out, kept while it stays the
    // same: a long line that grows is laid out again only at its end.
    struct LiveSegment {
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        StyledLine source; // its bytes
        std::unique_ptr<LaidOutLine> layout;
        std::uint64_t version = 0; // the transcript's, when last checked
    };
    // A live line's rows. The bytes of it that were in the store then
    // (`stable`) cannot change; the rest (`tail`, the screen's part) is
    // kept to tell what did, so that a line that grows is wrapped again
    // only from near its end.
    struct LiveRows {
        LineRows rows;
        std::uint32_t length = 0;
        std::uint32_t stable = 0;
        StyledLine tail;
        std::uint64_t version = 0;    // the transcript's, when last checked
        std::uint64_t generation = 0; // the text's
        bool valid = false;
    };

    // Line `line` of `length` bytes, read in slices.
    LineSource SourceOf(std::uint64_t line, std::uint32_t length) const;
    // Where line `line` wraps: cheap next to laying it out, and all that
    // scrolling needs.
    const LineRows &RowsOf(std::uint64_t line) const;
    // Brings `kept` up to the line's text now, wrapping again only what
    // may have changed.
    void Rewrap(std::uint64_t line, LiveRows &kept) const;
    const LaidOutLine &Layout(std::uint64_t line, std::uint32_t segment) const;
    std::uint32_t SegmentsOf(std::uint64_t line) const;
    RowLayout Rows() const;
    void ClearLayouts();
    void DropFinalLiveLines() const;

    const PaneTranscript &m_transcript;
    LineLook m_look;
    int m_viewportHeight = 1;

    std::unique_ptr<GlyphAdvances> m_pAdvances;
    // The rows of stored lines lately asked for, oldest first out.
    static constexpr std::size_t kRowsCapacity = 16384;
    mutable std::unordered_map<std::uint64_t, LineRows> m_rows;
    mutable std::deque<std::uint64_t> m_rowsOrder;
    // Live lines change with every batch, so their rows and layouts are
    // kept apart, by line (and segment); those that have become final since
    // are dropped, and made again as any stored line's.
    using SegmentKey = std::pair<std::uint64_t, std::uint32_t>;
    mutable std::map<std::uint64_t, LiveRows> m_liveRows;
    // Those of long live lines that have just become final, until asked for.
    static constexpr std::size_t kEndedRowsCapacity = 8;
    mutable std::map<std::uint64_t, LiveRows> m_endedRows;

    mutable LineLayoutCache m_layouts;
    mutable std::map<SegmentKey, LiveSegment> m_liveSegments;

    RowPosition m_top;
    bool m_bAtEnd = true;
};
