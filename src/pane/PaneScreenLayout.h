#pragma once

#include <chrono>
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

    // A line longer than this is not wrapped all at once when it is first
    // shown (or the look changes): its rows are counted in steps, and
    // meanwhile the line shows in rows that start afresh every few
    // kilobytes from where the count stands (exact for a fixed-width face
    // and text of one kind of character without blanks), so the rows
    // around the top show at once.
    static constexpr std::uint32_t kStepwiseBytes = 512 * 1024;
    // Lets tests count short lines in short steps.
    void SetCountingForTest(std::uint32_t stepwiseBytes, std::uint32_t stepBytes)
    {
        m_stepwiseBytes = stepwiseBytes;
        m_stepBytes = stepBytes;
    }
    // Whether the rows of some line are still being counted.
    bool IsCounting() const;
    // Counts on for about `budget`, at least one slice of a line; true
    // when some line's count ended, so that its rows changed.
    bool CountRows(std::chrono::steady_clock::duration budget);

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
        std::unique_ptr<LineWrapper> counting; // while its rows are counted in steps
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
    LineRows &RowsOf(std::uint64_t line) const;
    // The rows shown while `counting` goes on: those it has made, then
    // rows that start afresh every few kilobytes up to the line's end,
    // their counts left at 0 until asked for.
    LineRows Provisional(const LineWrapper &counting, std::uint32_t length) const;
    // Segment `segment`'s rows, measuring a provisional one.
    int SegmentRows(std::uint64_t line, std::uint32_t segment) const;
    // Starts counting line `line` of `length` bytes in steps from
    // `restart` of `before`, when what is left to wrap is long.
    std::unique_ptr<LineWrapper> CountInSteps(std::uint64_t line, std::uint32_t length, const LineRows *before,
                                              std::uint32_t restart) const;
    // The first byte of screen row `row`, and the row that holds it once
    // the rows changed: keeps the text at the top where it was.
    std::optional<PanePosition> TopByte() const;
    void RestoreTop(std::optional<PanePosition> byte);
    // A count that ended: its rows replace the provisional ones.
    void CountEnded(std::uint64_t line, LineRows &rows, LineWrapper &counting);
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

    // The counts in steps of stored lines, whose provisional rows are in m_rows.
    mutable std::map<std::uint64_t, std::unique_ptr<LineWrapper>> m_counts;
    std::uint32_t m_stepwiseBytes = kStepwiseBytes;
    std::uint32_t m_stepBytes = 64 * 1024; // a slice: well under a millisecond

    mutable LineLayoutCache m_layouts;
    mutable std::map<SegmentKey, LiveSegment> m_liveSegments;

    RowPosition m_top;
    bool m_bAtEnd = true;
    // The byte the top row was last put at by RestoreTop, while it stays
    // there: a row start of provisional rows is not one of the counted
    // rows, and the text at the top must not creep with each new look.
    std::optional<std::pair<RowPosition, PanePosition>> m_topAnchor;
};
