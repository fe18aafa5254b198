#include "pane/PaneScreenLayout.h"

#include <algorithm>
#include <string_view>

#include <QTextLine>

#include "pane/PaneTranscript.h"

PaneScreenLayout::PaneScreenLayout(const PaneTranscript &transcript)
    : m_transcript(transcript)
{
}

void PaneScreenLayout::SetLook(const LineLook &look, int viewportHeight)
{
    m_look = look;
    m_look.width = std::max(m_look.width, 1);
    m_look.lineSpacing = std::max(m_look.lineSpacing, 1);
    m_viewportHeight = viewportHeight;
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

RowPosition PaneScreenLayout::TopRow() const
{
    const RowPosition end = EndTop();
    return m_bAtEnd || end < m_top ? end : m_top;
}

RowPosition PaneScreenLayout::EndTop() const
{
    return EndTopRow(m_transcript.LineCount(), ViewportRows(), Rows());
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
    const std::uint32_t segment = SegmentOf(m_transcript.Line(position.line).text, position.column);
    return {position.line, segment, Layout(position.line, segment).RowOf(position.column)};
}

std::vector<LinePlacement> PaneScreenLayout::VisibleLines() const
{
    std::vector<LinePlacement> lines;
    const RowPosition top = TopRow();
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
    return lines;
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

const LaidOutLine &PaneScreenLayout::Layout(std::uint64_t line, std::uint32_t segment) const
{
    if (m_transcript.IsOpenLine(line)) {
        const StyledLine &open = m_transcript.OpenLine();
        m_openSegments.resize(SegmentCount(open.text));
        segment = std::min<std::uint32_t>(segment, std::uint32_t(m_openSegments.size()) - 1);
        OpenSegment &kept = m_openSegments[segment];
        const auto [start, end] = SegmentBytes(open.text, segment);
        const std::string_view text = std::string_view(open.text).substr(start, end - start);
        if (!kept.layout || kept.source.text != text || kept.source.spans != open.spans) {
            kept.source.text.assign(text);
            kept.source.spans = open.spans;
            kept.layout = LayOutSegment(open, segment, m_look);
        }
        return *kept.layout;
    }
    if (const LaidOutLine *cached = m_layouts.Find({line, segment})) {
        return *cached;
    }
    return m_layouts.Insert({line, segment}, LayOutSegment(m_transcript.Line(line), segment, m_look));
}

std::uint32_t PaneScreenLayout::SegmentsOf(std::uint64_t line) const
{
    if (m_transcript.IsOpenLine(line)) {
        return SegmentCount(m_transcript.OpenLine().text);
    }
    if (const LaidOutLine *first = m_layouts.Find({line, 0}); first && first->text.ByteLength() < kSegmentBytes) {
        return 1; // a short line already laid out
    }
    return SegmentCount(m_transcript.Line(line).text);
}

RowLayout PaneScreenLayout::Rows() const
{
    return {[this](std::uint64_t line) { return SegmentsOf(line); },
            [this](std::uint64_t line, std::uint32_t segment) { return Layout(line, segment).rows; }};
}

void PaneScreenLayout::ClearLayouts()
{
    m_layouts.Clear();
    m_openSegments.clear();
}
