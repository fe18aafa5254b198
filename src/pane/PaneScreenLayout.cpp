#include "pane/PaneScreenLayout.h"

#include <algorithm>
#include <string_view>

#include <QTextLine>

#include "pane/PaneTranscript.h"

namespace {

// Whether `before` and `now` hold the same text and styles in bytes
// [0, end).
bool StartsAlike(const StyledLine &before, const StyledLine &now, std::uint32_t end)
{
    if (before.text.size() < end || now.text.size() < end
        || before.text.compare(0, end, now.text, 0, end) != 0) {
        return false;
    }
    const auto within = [end](const StyleSpan &span) { return span.start < end; };
    const auto beforeEnd = std::find_if_not(before.spans.begin(), before.spans.end(), within);
    const auto nowEnd = std::find_if_not(now.spans.begin(), now.spans.end(), within);
    if (beforeEnd - before.spans.begin() != nowEnd - now.spans.begin()) {
        return false;
    }
    for (auto a = before.spans.begin(), b = now.spans.begin(); a != beforeEnd; ++a, ++b) {
        // A run that reaches past `end` may have grown since.
        const std::uint32_t aEnd = std::min(a->start + a->length, end);
        const std::uint32_t bEnd = std::min(b->start + b->length, end);
        if (a->start != b->start || aEnd != bEnd || !(a->style == b->style)) {
            return false;
        }
    }
    return true;
}

} // namespace

PaneScreenLayout::PaneScreenLayout(const PaneTranscript &transcript)
    : m_transcript(transcript)
    , m_pAdvances(std::make_unique<GlyphAdvances>(m_look.font))
{
}

void PaneScreenLayout::SetLook(const LineLook &look, int viewportHeight)
{
    const bool sameFont = look.font == m_look.font;
    m_look = look;
    m_look.width = std::max(m_look.width, 1);
    m_look.lineSpacing = std::max(m_look.lineSpacing, 1);
    m_viewportHeight = viewportHeight;
    if (!sameFont) {
        m_pAdvances = std::make_unique<GlyphAdvances>(m_look.font);
    }
    ClearLayouts();
}

void PaneScreenLayout::Reset()
{
    ClearLayouts();
    m_top = {};
}

int PaneScreenLayout::ViewportRows() const
{
    return std::max(m_viewportHeight / LineSpacing(), 1);
}

RowPosition PaneScreenLayout::TopRow(RowPosition endTop) const
{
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
    m_bAtEnd = !(top < end);
    m_top = m_bAtEnd ? end : top;
}

RowPosition PaneScreenLayout::MovedBy(RowPosition from, std::int64_t rows) const
{
    return MoveByRows(from, rows, m_transcript.LineCount(), Rows());
}

RowPosition PaneScreenLayout::RowOf(PanePosition position) const
{
    const std::uint32_t segment = RowsOf(position.line).SegmentOf(position.column);
    return {position.line, segment, Layout(position.line, segment).RowOf(position.column)};
}

std::optional<int> PaneScreenLayout::RowDistance(RowPosition from, RowPosition to, int limit) const
{
    if (to < from) {
        const std::optional<int> up = RowsBetween(to, from, limit, m_transcript.LineCount(), Rows());
        return up ? std::optional<int>(-*up) : std::nullopt;
    }
    return RowsBetween(from, to, limit, m_transcript.LineCount(), Rows());
}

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
    int y = -top.row * spacing;
    std::uint32_t segment = top.segment;
    for (std::uint64_t line = top.line; line < count && y < height; ++line) {
        const std::uint32_t segments = SegmentsOf(line);
        for (; segment < segments && y < height; ++segment) {
            const LaidOutLine &layout = Layout(line, segment);
            lines.push_back({line, segment, segment + 1 == segments, y, &layout});
            y += layout.rows * spacing;
        }
        segment = 0;
    }
    return frame;
}

std::vector<std::uint64_t> PaneScreenLayout::LinesOnScreen() const
{
    std::vector<std::uint64_t> lines;
    for (const LinePlacement &placement : VisibleLines()) {
        if (lines.empty() || lines.back() != placement.line) {
            lines.push_back(placement.line);
        }
    }
    return lines;
}

QRect PaneScreenLayout::PositionRect(PanePosition position) const
{
    for (const LinePlacement &placement : VisibleLines()) {
        const LaidOutLine &line = *placement.layout;
        const std::uint32_t end = line.byteStart + line.text.ByteLength();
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
    if (point.y() < lines.front().y) {
        return {lines.front().line, 0};
    }
    const int spacing = LineSpacing();
    for (const LinePlacement &placement : lines) {
        if (point.y() < placement.y + placement.layout->rows * spacing) {
            return {placement.line, placement.layout->ByteAt(point.x(), point.y() - placement.y, spacing)};
        }
    }
    const LinePlacement &last = lines.back();
    return {last.line, last.layout->byteStart + last.layout->text.ByteLength()};
}

const LineRows &PaneScreenLayout::RowsOf(std::uint64_t line) const
{
    const double width = double(m_look.width);
    if (m_transcript.IsLiveLine(line)) {
        DropFinalLiveLines();
        LiveRows &kept = m_liveRows[line];
        if (kept.valid && kept.version == m_transcript.Version()) {
            return kept.rows;
        }
        StyledLine live = m_transcript.Line(line);
        if (!kept.valid || kept.source.text != live.text || kept.source.spans != live.spans) {
            // A line that only grew at its end (all it held is still there,
            // in the same styles) keeps the rows before its last segment.
            const bool grew = kept.valid && !kept.rows.segments.empty()
                && StartsAlike(kept.source, live, std::uint32_t(kept.source.text.size()));
            LineRows rows = WrapLine(live, *m_pAdvances, width, kSegmentBytes, grew ? &kept.rows : nullptr);
            kept.source = std::move(live);
            kept.rows = std::move(rows);
            kept.valid = true;
        }
        kept.version = m_transcript.Version();
        return kept.rows;
    }
    if (const auto it = m_rows.find(line); it != m_rows.end()) {
        return it->second;
    }
    while (m_rows.size() >= kRowsCapacity && !m_rowsOrder.empty()) {
        m_rows.erase(m_rowsOrder.front());
        m_rowsOrder.pop_front();
    }
    m_rowsOrder.push_back(line);
    return m_rows[line] = WrapLine(m_transcript.Line(line), *m_pAdvances, width, kSegmentBytes);
}

const LaidOutLine &PaneScreenLayout::Layout(std::uint64_t line, std::uint32_t segment) const
{
    const LineRows &rows = RowsOf(line);
    segment = std::min(segment, rows.SegmentCount() - 1);
    const double width = double(m_look.width);
    if (m_transcript.IsLiveLine(line)) {
        const StyledLine &open = m_liveRows[line].source;
        LiveSegment &kept = m_liveSegments[{line, segment}];
        const std::uint32_t start = rows.SegmentStart(segment);
        const std::uint32_t end = rows.SegmentEnd(segment, std::uint32_t(open.text.size()));
        const std::string_view text = std::string_view(open.text).substr(start, end - start);
        if (!kept.layout || kept.start != start || kept.source.text != text || kept.source.spans != open.spans) {
            kept.start = start;
            kept.source.text.assign(text);
            kept.source.spans = open.spans;
            kept.layout = LayOutRows(open, start, end, RowStarts(open, start, end, *m_pAdvances, width), m_look,
                                     *m_pAdvances);
        }
        return *kept.layout;
    }
    if (const LaidOutLine *cached = m_layouts.Find({line, segment})) {
        return *cached;
    }
    const StyledLine text = m_transcript.Line(line);
    const std::uint32_t start = rows.SegmentStart(segment);
    const std::uint32_t end = rows.SegmentEnd(segment, std::uint32_t(text.text.size()));
    return m_layouts.Insert({line, segment},
                            LayOutRows(text, start, end, RowStarts(text, start, end, *m_pAdvances, width), m_look,
                                       *m_pAdvances));
}

std::uint32_t PaneScreenLayout::SegmentsOf(std::uint64_t line) const
{
    return RowsOf(line).SegmentCount();
}

RowLayout PaneScreenLayout::Rows() const
{
    return {[this](std::uint64_t line) { return SegmentsOf(line); },
            [this](std::uint64_t line, std::uint32_t segment) {
                const LineRows &rows = RowsOf(line);
                return rows.segments[std::min(segment, rows.SegmentCount() - 1)].rows;
            }};
}

void PaneScreenLayout::ClearLayouts()
{
    m_rows.clear();
    m_rowsOrder.clear();
    m_liveRows.clear();
    m_layouts.Clear();
    m_liveSegments.clear();
}

void PaneScreenLayout::DropFinalLiveLines() const
{
    const std::uint64_t firstLive = m_transcript.FirstLiveLine();
    m_liveRows.erase(m_liveRows.begin(), m_liveRows.lower_bound(firstLive));
    m_liveSegments.erase(m_liveSegments.begin(), m_liveSegments.lower_bound({firstLive, 0}));
}
