/*
 * Finds which rows of the transcript stand in the viewport and lays out the segments they need.
 * RowsOf is the centre: it gives a line's cut into segments, from a cache, by wrapping, or as a
 * provisional cut while CountRows wraps a long line in steps. Layout turns one segment into
 * drawable rows, and Frame stacks these from the top row down. Stored lines are cached by number,
 * while live lines are checked against the transcript's version. Const methods fill these caches
 * too, so a call that only asks can evict rows or layouts. When rows change, the top is carried
 * over as a byte offset.
 */
#include "pane/PaneScreenLayout.h"

#include <algorithm>
#include <string_view>

#include <QTextLine>

#include "pane/PaneTranscript.h"

namespace {

// How many bytes from the start `before` and `now` hold alike, in text and
// styles (a little fewer where a style run changed, never more).
std::uint32_t AlikeBytes(const StyledLine &before, const StyledLine &now)
{
    const std::size_t shorter = std::min(before.text.size(), now.text.size());
    std::uint32_t alike = std::uint32_t(
        std::mismatch(before.text.begin(), before.text.begin() + std::ptrdiff_t(shorter), now.text.begin()).first
        - before.text.begin());
    const std::size_t spans = std::min(before.spans.size(), now.spans.size());
    for (std::size_t i = 0; i < spans; ++i) {
        const StyleSpan &a = before.spans[i];
        const StyleSpan &b = now.spans[i];
        // Spans come in ascending order, so once both start past the common text no later pair
        // matters.
        if (std::min(a.start, b.start) >= alike) {
            return alike;
        }
        if (a.start != b.start || !(a.style == b.style)) {
            // Up to the earlier start both are still alike: starts of 10 and 14 give 10.
            return std::min(alike, std::min(a.start, b.start));
        }
        if (a.length != b.length) {
            // The same style holds in both up to the shorter end: from 10, lengths of 5 and 8 give
            // 15.
            return std::min(alike, a.start + std::min(a.length, b.length));
        }
    }
    if (before.spans.size() != now.spans.size()) {
        // A span that only one of them has ends the likeness where it starts.
        const StyleSpan &extra = before.spans.size() > spans ? before.spans[spans] : now.spans[spans];
        alike = std::min(alike, extra.start);
    }
    return alike;
}

} // namespace

// The advances are made for the default look at once, so that the other methods can use them
// before SetLook is called.
PaneScreenLayout::PaneScreenLayout(const PaneTranscript &transcript)
    : m_transcript(transcript)
    , m_pAdvances(std::make_unique<GlyphAdvances>(m_look.font))
{
}

// Drops as little as the change allows: a new font or width drops rows and layouts, new colours or
// spacing only the layouts, and a new height nothing.
void PaneScreenLayout::SetLook(const LineLook &look, int viewportHeight)
{
    LineLook next = look;
    next.width = std::max(next.width, 1);
    next.lineSpacing = std::max(next.lineSpacing, 1);
    const bool sameFont = next.font == m_look.font;
    // Where lines wrap depends on the font and the width alone: a change of
    // colours or of the height (the focus, a zoom's second notice) keeps
    // the rows, which cost a long line all of its bytes.
    const bool sameRows = sameFont && next.width == m_look.width;
    const bool sameLayouts = sameRows && next.lineSpacing == m_look.lineSpacing && next.text == m_look.text
                             && next.background == m_look.background;
    // Read before m_look changes, since it may lay out the top line, and m_top counts rows of the
    // old look.
    const std::optional<PanePosition> top = sameRows ? std::nullopt : TopByte();
    m_look = next;
    m_viewportHeight = viewportHeight;
    if (!sameFont) {
        // Has to come before RestoreTop, which wraps the top line again with these advances.
        m_pAdvances = std::make_unique<GlyphAdvances>(m_look.font);
    }
    if (!sameRows) {
        ClearLayouts();
        // Comes after the clearing, or the top would be looked up in the old rows.
        RestoreTop(top);
    } else if (!sameLayouts) {
        m_layouts.Clear();
        m_liveSegments.clear();
    }
}

// Forgets the rows and the place scrolled to, but not whether the view follows the end.
void PaneScreenLayout::Reset()
{
    ClearLayouts();
    m_top = {};
    m_topAnchor.reset();
}

int PaneScreenLayout::ViewportRows() const
{
    // A row cut off at the bottom does not count: a height of 605 with a spacing of 20 gives 30
    // rows. It is at least 1, even for a pane with no height.
    return std::max(m_viewportHeight / LineSpacing(), 1);
}

RowPosition PaneScreenLayout::TopRow(RowPosition endTop) const
{
    // A stored top below the end's top, as when the pane has grown, gives way to it without being
    // changed.
    return m_bAtEnd || endTop < m_top ? endTop : m_top;
}

RowPosition PaneScreenLayout::EndTop() const
{
    // After a clear the fresh screen starts at the top, as in a terminal,
    // until its output fills the pane.
    const RowPosition end = EndTopRow(m_transcript.LineCount(), ViewportRows(), Rows());
    const RowPosition fresh{m_transcript.FreshScreenLine(), 0, 0};
    return end < fresh && fresh.line < m_transcript.LineCount() ? fresh : end;
}

void PaneScreenLayout::ScrollTo(RowPosition top)
{
    const RowPosition end = EndTop();
    // Scrolling to the end or past it makes the view follow new output; any place above it stops
    // that.
    m_bAtEnd = !(top < end);
    m_top = m_bAtEnd ? end : top;
}

RowPosition PaneScreenLayout::MovedBy(RowPosition from, std::int64_t rows) const
{
    return MoveByRows(from, rows, m_transcript.LineCount(), Rows());
}

RowPosition PaneScreenLayout::RowOf(PanePosition position) const
{
    // The segment is found from the byte alone; only that one segment is then laid out to find the
    // row in it.
    const std::uint32_t segment = RowsOf(position.line).SegmentOf(position.column);
    return {position.line, segment, Layout(position.line, segment).RowOf(position.column)};
}

std::optional<int> PaneScreenLayout::RowDistance(RowPosition from, RowPosition to, int limit) const
{
    // RowsBetween is given the upper row first, so the way up is measured downwards and negated.
    // No value comes back when RowsBetween gives none within the limit.
    if (to < from) {
        const std::optional<int> up = RowsBetween(to, from, limit, m_transcript.LineCount(), Rows());
        return up ? std::optional<int>(-*up) : std::nullopt;
    }
    return RowsBetween(from, to, limit, m_transcript.LineCount(), Rows());
}

// The placements point into the layout caches, so a frame holds good only while these keep their
// layouts.
ScreenFrame PaneScreenLayout::Frame() const
{
    ScreenFrame frame;
    frame.endTop = EndTop();
    frame.top = TopRow(frame.endTop);
    std::vector<LinePlacement> &lines = frame.lines;
    const RowPosition top = frame.top;
    const int spacing = LineSpacing();
    const int height = m_viewportHeight;
    const std::uint64_t count = m_transcript.LineCount();
    // The first segment starts above the viewport by the rows scrolled past: row 3 with a spacing
    // of 20 gives -60.
    int y = -top.row * spacing;
    std::uint32_t segment = top.segment;
    for (std::uint64_t line = top.line; line < count && y < height; ++line) {
        const std::uint32_t segments = SegmentsOf(line);
        // Stops at the bottom edge inside a line too, so a long line costs only the segments in
        // view.
        for (; segment < segments && y < height; ++segment) {
            const LaidOutLine &layout = Layout(line, segment);
            lines.push_back({line, segment, segment + 1 == segments, y, &layout});
            y += layout.rows * spacing;
        }
        // Only the first line starts at a later segment.
        segment = 0;
    }
    return frame;
}

std::vector<std::uint64_t> PaneScreenLayout::LinesOnScreen() const
{
    std::vector<std::uint64_t> lines;
    for (const LinePlacement &placement : VisibleLines()) {
        // The segments of a line follow one another, so comparing with the last entry is enough to
        // list it once.
        if (lines.empty() || lines.back() != placement.line) {
            lines.push_back(placement.line);
        }
    }
    return lines;
}

// Gives a bar one pixel wide before the character at `position`, or a null rectangle when no
// segment in view holds it.
QRect PaneScreenLayout::PositionRect(PanePosition position) const
{
    for (const LinePlacement &placement : VisibleLines()) {
        const LaidOutLine &line = *placement.layout;
        const std::uint32_t end = line.byteStart + line.text.ByteLength();
        // A byte where two segments meet belongs to the later one: 4096 is the start of the
        // segment from 4096, not the end of the one before. Only the last segment takes its end,
        // where the cursor stands after the text.
        if (placement.line != position.line || position.column < line.byteStart || position.column > end
            || (position.column == end && !placement.lastSegment)) {
            continue;
        }
        const int row = line.RowOf(position.column);
        const QTextLine textLine = line.layout.lineAt(row);
        const int x = textLine.isValid() ? int(textLine.cursorToX(line.IndexOf(position.column))) : 0;
        return QRect(x, placement.y + row * LineSpacing(), 1, LineSpacing());
    }
    return QRect();
}

PanePosition PaneScreenLayout::PositionAtPoint(QPoint point) const
{
    const std::vector<LinePlacement> lines = VisibleLines();
    if (lines.empty()) {
        return {};
    }
    // The first placement starts at or above 0, so this takes points over the pane, as in a drag
    // that leaves it.
    if (point.y() < lines.front().y) {
        return {lines.front().line, 0};
    }
    const int spacing = LineSpacing();
    for (const LinePlacement &placement : lines) {
        // Only the lower edge is tested, since the placements run from top to bottom without gaps.
        if (point.y() < placement.y + placement.layout->rows * spacing) {
            return {placement.line, placement.layout->ByteAt(point.x(), point.y() - placement.y, spacing)};
        }
    }
    // Below the text, the end of the last segment in view counts.
    const LinePlacement &last = lines.back();
    return {last.line, last.layout->byteStart + last.layout->text.ByteLength()};
}

LineSource PaneScreenLayout::SourceOf(std::uint64_t line, std::uint32_t length) const
{
    // The text is read in slices when asked for, so a long line is not copied whole. The function
    // holds `this`, so a wrapper made with it must not outlive this object.
    return {length, [this, line](std::uint32_t from, std::uint32_t bytes) { return m_transcript.LineSlice(line, from, bytes); }};
}

// The reference points into a cache: it holds until the line's rows are evicted, cleared or moved
// on as the line ends.
LineRows &PaneScreenLayout::RowsOf(std::uint64_t line) const
{
    // Done first, so that a line that has just ended is found among the ended rows below.
    DropFinalLiveLines();
    if (m_transcript.IsLiveLine(line)) {
        LiveRows &kept = m_liveRows[line];
        // With the transcript's version unchanged, the rows need no look at the text.
        if (kept.valid && kept.version == m_transcript.Version()) {
            return kept.rows;
        }
        Rewrap(line, kept);
        return kept.rows;
    }
    if (const auto it = m_rows.find(line); it != m_rows.end()) {
        return it->second;
    }
    // Evicts before the new line is entered, so that it cannot evict itself. A count goes with its
    // rows, because CountRows writes its result into them.
    while (m_rows.size() >= kRowsCapacity && !m_rowsOrder.empty()) {
        m_rows.erase(m_rowsOrder.front());
        m_counts.erase(m_rowsOrder.front());
        m_rowsOrder.pop_front();
    }
    m_rowsOrder.push_back(line);
    LineRows &rows = m_rows[line];
    // A line that was live a moment ago keeps what is still true of its
    // rows: a long line that ends is not wrapped again from its start.
    if (const auto ended = m_endedRows.find(line); ended != m_endedRows.end()) {
        // Brings the kept rows up to the final text before they become a stored line's.
        Rewrap(line, ended->second);
        rows = std::move(ended->second.rows);
        if (ended->second.counting) {
            // The unfinished count moves along, so CountRows goes on where it stood.
            m_counts[line] = std::move(ended->second.counting);
        }
        m_endedRows.erase(ended);
        return rows;
    }
    const std::uint32_t length = m_transcript.LineLength(line);
    // A long line gets provisional rows at once and its true ones later, from CountRows.
    if (std::unique_ptr<LineWrapper> counting = CountInSteps(line, length, nullptr, 0)) {
        rows = Provisional(*counting, length);
        m_counts[line] = std::move(counting);
        return rows;
    }
    return rows = WrapLine(SourceOf(line, length), *m_pAdvances, double(m_look.width), kSegmentBytes);
}

// Returns null when little enough is left to wrap, and the caller then wraps at once. What counts
// is the part from the restart on: in a line of 1,000,000 bytes that restarts at 999,424, only 576
// bytes are weighed against m_stepwiseBytes.
std::unique_ptr<LineWrapper> PaneScreenLayout::CountInSteps(std::uint64_t line, std::uint32_t length,
                                                            const LineRows *before, std::uint32_t restart) const
{
    const std::uint32_t from =
        before != nullptr && restart > 0 && restart < before->SegmentCount() ? before->SegmentStart(restart) : 0;
    // The min keeps the unsigned difference from wrapping when the line is now shorter than where
    // the restart begins.
    if (length - std::min(from, length) <= m_stepwiseBytes) {
        return nullptr;
    }
    return std::make_unique<LineWrapper>(SourceOf(line, length), *m_pAdvances, double(m_look.width), kSegmentBytes,
                                         before, restart);
}

// Takes the segments the count has finished and cuts the rest evenly. These cuts have 0 rows,
// which means not counted yet; SegmentRows counts them when asked.
LineRows PaneScreenLayout::Provisional(const LineWrapper &counting, std::uint32_t length) const
{
    LineRows rows;
    const std::vector<LineRows::Segment> &made = counting.Rows().segments;
    rows.segments.assign(made.begin(), made.end() - 1); // the last is still open
    // In a fixed-width face a provisional segment is a multiple of 12 rows'
    // cells in bytes: it holds whole rows of text of one kind of character
    // (of one to four bytes), and does not cut one of them.
    std::uint32_t bytes = kSegmentBytes;
    if (const double cell = m_pAdvances->SingleCell(); cell > 0) {
        // For a width of 800 and a cell of 8, a row has 100 cells and the unit is 1200 bytes;
        // three units fit in 4096, so segments are 3600 bytes. A unit over 4096 is used once,
        // whole.
        const auto unit = 12 * std::max<std::uint32_t>(std::uint32_t(double(m_look.width) / cell), 1);
        bytes = unit * std::max<std::uint32_t>(kSegmentBytes / unit, 1);
    }
    // In 64 bits, so that the last step past a very long line does not wrap around and keep the
    // loop going.
    std::uint64_t start = made.back().start;
    // Runs at least once: the rows need a segment even when no text is left after the finished
    // ones.
    do {
        rows.segments.push_back({std::uint32_t(start), 0});
        start += bytes;
    } while (start < length);
    return rows;
}

// Counts by wrapping alone, without a layout, and keeps the result in the rows, so each segment is
// counted once per cut.
int PaneScreenLayout::SegmentRows(std::uint64_t line, std::uint32_t segment) const
{
    LineRows &rows = RowsOf(line);
    // A position from before a rewrap may name a segment that is gone; it then counts as the last
    // one.
    segment = std::min(segment, rows.SegmentCount() - 1);
    int &count = rows.segments[segment].rows;
    if (count == 0) {
        const auto it = m_liveRows.find(line);
        // A live line uses the length its rows were made for, so that the segment's end fits them.
        const std::uint32_t length = it != m_liveRows.end() ? it->second.length : m_transcript.LineLength(line);
        const std::uint32_t start = rows.SegmentStart(segment);
        const std::uint32_t end = rows.SegmentEnd(segment, length);
        const StyledLine text = m_transcript.LineSlice(line, start, end - start);
        count = int(RowStarts(text, start, start, start + std::uint32_t(text.text.size()), *m_pAdvances,
                              double(m_look.width))
                        .size());
    }
    return count;
}

// Brings `kept` up to the line's present text and wraps again only from the last segment that
// still holds. It finds what changed by comparing the tail it kept; with no valid rows, or after a
// change of generation, nothing is taken as unchanged.
void PaneScreenLayout::Rewrap(std::uint64_t line, LiveRows &kept) const
{
    const std::uint32_t length = m_transcript.LineLength(line);
    const bool known = kept.valid && kept.generation == m_transcript.Generation();
    std::uint64_t unchanged = 0;
    if (known) {
        // What was in the store then is still there; only the rest, the
        // screen's part, may have changed.
        const StyledLine now = m_transcript.LineSlice(line, kept.stable, kept.tail.text.size());
        const std::uint32_t alike = AlikeBytes(kept.tail, now);
        // Another line changed the version: this one only takes the new number and keeps its rows.
        if (alike == kept.tail.text.size() && now.text.size() == kept.tail.text.size() && length == kept.length) {
            kept.version = m_transcript.Version();
            return;
        }
        // `alike` counts from the tail's start: 5000 stable bytes and 20 alike make 5020
        // unchanged.
        unchanged = std::uint64_t(kept.stable) + alike;
    }
    if (known && kept.counting && unchanged >= kept.counting->Position()) {
        // The count has not reached what changed: it goes on to the new end.
        kept.counting->SetLength(length);
        kept.rows = Provisional(*kept.counting, length);
    } else if (kept.counting) {
        // It passed what changed: it starts again from the last of its
        // segments that is still true.
        const std::uint32_t restart =
            known ? RestartSegment(kept.counting->Rows(), kept.counting->Position(), unchanged) : 0;
        std::unique_ptr<LineWrapper> again = CountInSteps(line, length, &kept.counting->Rows(), restart);
        if (again) {
            kept.counting = std::move(again);
            kept.rows = Provisional(*kept.counting, length);
        } else {
            kept.rows = WrapLine(SourceOf(line, length), *m_pAdvances, double(m_look.width), kSegmentBytes,
                                 &kept.counting->Rows(), restart);
            // Comes only after WrapLine has read the old count's rows.
            kept.counting.reset();
        }
    } else {
        // Finished rows are true up to the old length, so that is how far they reach here, where a
        // count in progress gives its position.
        const std::uint32_t restart = known ? RestartSegment(kept.rows, kept.length, unchanged) : 0;
        const LineRows *before = known ? &kept.rows : nullptr;
        if (std::unique_ptr<LineWrapper> counting = CountInSteps(line, length, before, restart)) {
            kept.counting = std::move(counting);
            kept.rows = Provisional(*kept.counting, length);
        } else {
            kept.rows = WrapLine(SourceOf(line, length), *m_pAdvances, double(m_look.width), kSegmentBytes, before,
                                 restart);
        }
    }
    kept.length = length;
    // Splits the line for the next comparison: the stored bytes need no copy, the rest is kept.
    // The min keeps the difference on the next line from going below zero.
    kept.stable = std::min(m_transcript.StoredBytesOf(line), length);
    kept.tail = m_transcript.LineSlice(line, kept.stable, length - kept.stable);
    kept.version = m_transcript.Version();
    kept.generation = m_transcript.Generation();
    kept.valid = true;
}

// A count can sit with a stored line, a live one or one that has just ended, so all three are
// asked.
bool PaneScreenLayout::IsCounting() const
{
    if (!m_counts.empty()) {
        return true;
    }
    const auto counting = [](const auto &entry) { return entry.second.counting != nullptr; };
    return std::any_of(m_liveRows.begin(), m_liveRows.end(), counting)
           || std::any_of(m_endedRows.begin(), m_endedRows.end(), counting);
}

// Takes at least one step, even with no budget, and looks at the clock only between steps, so it
// may run over. Live lines come first, then stored ones, then those that ended. True means that a
// count was finished and rows may have moved.
bool PaneScreenLayout::CountRows(std::chrono::steady_clock::duration budget)
{
    const auto until = std::chrono::steady_clock::now() + budget;
    bool changed = false;
    do {
        // Leaves nothing for the same call inside RowsOf to erase while the loop below walks
        // m_liveRows.
        DropFinalLiveLines();
        LineWrapper *counting = nullptr;
        std::uint64_t line = 0;
        for (auto &[number, kept] : m_liveRows) {
            if (kept.counting) {
                // Brought up to the line's text first: the count may have
                // to go back to what changed.
                RowsOf(number);
                // Asked again, because RowsOf may have wrapped the rest at once and dropped the
                // count.
                if (kept.counting) {
                    counting = kept.counting.get();
                    line = number;
                    break;
                }
            }
        }
        if (counting == nullptr && !m_counts.empty()) {
            counting = m_counts.begin()->second.get();
            line = m_counts.begin()->first;
        }
        if (counting == nullptr) {
            // A line that ended while it was counted: its count goes on
            // as the stored line's.
            const auto ended = std::find_if(m_endedRows.begin(), m_endedRows.end(),
                                            [](const auto &entry) { return entry.second.counting != nullptr; });
            if (ended == m_endedRows.end()) {
                break;
            }
            // With rows already made for the stored line, the old entry is of no use. Otherwise
            // RowsOf moves it into m_rows and m_counts, and the next turn finds it there. Either
            // way it leaves m_endedRows, so the loop gets on.
            if (m_rows.count(ended->first) != 0) {
                m_endedRows.erase(ended);
            } else {
                RowsOf(ended->first);
            }
            continue;
        }
        if (counting->Step(m_stepBytes)) {
            if (const auto live = m_liveRows.find(line); live != m_liveRows.end() && live->second.counting) {
                // The count is dropped only after CountEnded has taken the rows out of it.
                CountEnded(line, live->second.rows, *live->second.counting);
                live->second.counting.reset();
            } else {
                CountEnded(line, m_rows[line], *m_counts[line]);
                m_counts.erase(line);
            }
            changed = true;
        }
    } while (std::chrono::steady_clock::now() < until && IsCounting());
    return changed;
}

void PaneScreenLayout::CountEnded(std::uint64_t line, LineRows &rows, LineWrapper &counting)
{
    // Read while the provisional rows still stand, since m_top names a segment and a row of
    // theirs.
    const std::optional<PanePosition> top = m_top.line == line ? TopByte() : std::nullopt;
    rows = counting.TakeRows();
    // The segments of the provisional rows are gone.
    m_layouts.Clear();
    // The keys are ordered by line and then by segment, so this range is every segment of the
    // line.
    m_liveSegments.erase(m_liveSegments.lower_bound({line, 0}), m_liveSegments.lower_bound({line + 1, 0}));
    RestoreTop(top);
}

std::optional<PanePosition> PaneScreenLayout::TopByte() const
{
    // A view that follows the end has no place of its own to keep.
    if (m_bAtEnd || m_top.line >= m_transcript.LineCount()) {
        return std::nullopt;
    }
    // The byte first aimed at is kept as long as the top has not moved, so repeated changes of
    // width do not drift. Byte 200 in rows of 80 is in the row from 160; back at rows of 50 it is
    // row 4 again, where 160 would give row 3.
    if (m_topAnchor && m_topAnchor->first == m_top) {
        return m_topAnchor->second;
    }
    const LaidOutLine &layout = Layout(m_top.line, m_top.segment);
    // A live line may have fewer rows now than when the top was set, so the row is clamped.
    const QTextLine row = layout.layout.lineAt(std::clamp(m_top.row, 0, std::max(layout.layout.lineCount() - 1, 0)));
    const std::uint32_t byte = row.isValid() ? layout.byteStart + layout.text.ByteOfIndex(row.textStart()) : layout.byteStart;
    return PanePosition{m_top.line, byte};
}

// Must run after the new rows are in place. Without a byte the top stays as it is.
void PaneScreenLayout::RestoreTop(std::optional<PanePosition> byte)
{
    if (byte) {
        m_top = RowOf(*byte);
        m_topAnchor = {m_top, *byte};
    }
}

const LaidOutLine &PaneScreenLayout::Layout(std::uint64_t line, std::uint32_t segment) const
{
    // Has to come first: for a live line it also brings m_liveRows up to date, whose length is
    // read below.
    const LineRows &rows = RowsOf(line);
    segment = std::min(segment, rows.SegmentCount() - 1);
    const double width = double(m_look.width);
    const std::uint32_t start = rows.SegmentStart(segment);
    if (m_transcript.IsLiveLine(line)) {
        const std::uint32_t end = rows.SegmentEnd(segment, m_liveRows[line].length);
        LiveSegment &kept = m_liveSegments[{line, segment}];
        // The bounds are compared too, since a finished count can move a segment without a new
        // version.
        if (kept.layout && kept.version == m_transcript.Version() && kept.start == start && kept.end == end) {
            return *kept.layout;
        }
        StyledLine text = m_transcript.LineSlice(line, start, end - start);
        // The version also rises for changes elsewhere. If this segment's text and spans are the
        // same, the layout stays and only its version is renewed.
        if (!kept.layout || kept.start != start || kept.end != end || kept.source.text != text.text
            || kept.source.spans != text.spans) {
            kept.layout = LayOutRows(text, start, start, end, RowStarts(text, start, start, end, *m_pAdvances, width),
                                     m_look, *m_pAdvances);
            kept.start = start;
            kept.end = end;
            // Moved only now, after the layout has been made from it.
            kept.source = std::move(text);
        }
        kept.version = m_transcript.Version();
        return *kept.layout;
    }
    // A stored line's text does not change, so its number and segment are enough as a key;
    // CountEnded clears the cache when the segments themselves change.
    if (const LaidOutLine *cached = m_layouts.Find({line, segment})) {
        return *cached;
    }
    const std::uint32_t end = rows.SegmentEnd(segment, m_transcript.LineLength(line));
    const StyledLine text = m_transcript.LineSlice(line, start, end - start);
    return m_layouts.Insert({line, segment},
                            LayOutRows(text, start, start, end, RowStarts(text, start, start, end, *m_pAdvances, width),
                                       m_look, *m_pAdvances));
}

std::uint32_t PaneScreenLayout::SegmentsOf(std::uint64_t line) const
{
    return RowsOf(line).SegmentCount();
}

RowLayout PaneScreenLayout::Rows() const
{
    // Handed out as functions, so that a segment's rows are counted only when a walk asks for
    // them.
    return {[this](std::uint64_t line) { return SegmentsOf(line); },
            [this](std::uint64_t line, std::uint32_t segment) { return SegmentRows(line, segment); }};
}

// Drops all that was made for one font and width, unfinished counts included. m_top stays, for the
// caller to restore or reset.
void PaneScreenLayout::ClearLayouts()
{
    m_rows.clear();
    m_rowsOrder.clear();
    m_liveRows.clear();
    m_endedRows.clear();
    m_counts.clear();
    m_layouts.Clear();
    m_liveSegments.clear();
}

void PaneScreenLayout::DropFinalLiveLines() const
{
    const std::uint64_t firstLive = m_transcript.FirstLiveLine();
    // The live lines are ordered by number, so all those before the first live one have ended.
    const auto ended = m_liveRows.lower_bound(firstLive);
    for (auto it = m_liveRows.begin(); it != ended; ++it) {
        // Only a line with many rows is worth the keeping.
        if (it->second.valid && it->second.rows.SegmentCount() > 1) {
            m_endedRows[it->first] = std::move(it->second);
        }
    }
    m_liveRows.erase(m_liveRows.begin(), ended);
    // Bounded, because an ended line may never be asked for again.
    while (m_endedRows.size() > kEndedRowsCapacity) {
        m_endedRows.erase(m_endedRows.begin());
    }
    // Layouts of ended lines are not carried over; Layout makes them anew under the stored line's
    // key.
    m_liveSegments.erase(m_liveSegments.begin(), m_liveSegments.lower_bound({firstLive, 0}));
}
