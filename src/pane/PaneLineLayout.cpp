#include "pane/PaneLineLayout.h"

#include <algorithm>

#include <QTextCharFormat>
#include <QTextOption>

#include "pane/TerminalPalette.h"

namespace {

QTextCharFormat FormatOf(const TextStyle &style, const LineLook &look)
{
    QTextCharFormat format;
    const RunColors colors = ResolveRunColors(style, look.text, look.background);
    if (style.foreground.kind != TextColor::Kind::Default || (style.flags & TextStyle::Inverse)) {
        format.setForeground(colors.foreground);
    }
    if (colors.fillsBackground) {
        format.setBackground(colors.background);
    }
    if (style.flags & TextStyle::Bold) {
        format.setFontWeight(QFont::Bold);
    }
    if (style.flags & TextStyle::Italic) {
        format.setFontItalic(true);
    }
    if (style.flags & TextStyle::Underline) {
        format.setFontUnderline(true);
    }
    return format;
}

// `at` moved forward to the start of a character.
std::uint32_t CharacterStart(std::string_view text, std::uint32_t at)
{
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
        ++at;
    }
    return std::min<std::uint32_t>(at, std::uint32_t(text.size()));
}

std::uint32_t SegmentStart(std::string_view text, std::uint32_t segment)
{
    if (segment == 0) {
        return 0;
    }
    const std::uint64_t at = std::uint64_t(segment) * kSegmentBytes;
    return at >= text.size() ? std::uint32_t(text.size()) : CharacterStart(text, std::uint32_t(at));
}

} // namespace

std::uint32_t SegmentCount(std::string_view text)
{
    std::uint32_t count = std::max<std::uint32_t>(1, std::uint32_t((text.size() + kSegmentBytes - 1) / kSegmentBytes));
    // The last character may reach over the last boundary.
    if (count > 1 && SegmentStart(text, count - 1) >= text.size()) {
        --count;
    }
    return count;
}

std::pair<std::uint32_t, std::uint32_t> SegmentBytes(std::string_view text, std::uint32_t segment)
{
    const std::uint32_t count = SegmentCount(text);
    segment = std::min(segment, count - 1);
    const std::uint32_t end = segment + 1 < count ? SegmentStart(text, segment + 1) : std::uint32_t(text.size());
    return {SegmentStart(text, segment), end};
}

std::uint32_t SegmentOf(std::string_view text, std::uint32_t byte)
{
    const std::uint32_t count = SegmentCount(text);
    std::uint32_t segment = std::min(byte / kSegmentBytes, count - 1);
    if (segment > 0 && byte < SegmentStart(text, segment)) {
        --segment;
    }
    return segment;
}

std::unique_ptr<LaidOutLine> LayOutSegment(const StyledLine &line, std::uint32_t segment, const LineLook &look)
{
    auto laidOut = std::make_unique<LaidOutLine>();
    const auto [start, end] = SegmentBytes(line.text, segment);
    laidOut->byteStart = start;
    laidOut->text = LineText(std::string_view(line.text).substr(start, end - start));
    QTextLayout &layout = laidOut->layout;
    layout.setText(laidOut->text.Text());
    layout.setFont(look.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    if (!line.spans.empty()) {
        QList<QTextLayout::FormatRange> formats;
        formats.reserve(qsizetype(line.spans.size()));
        for (const StyleSpan &span : line.spans) {
            if (span.start + span.length <= start || span.start >= end) {
                continue;
            }
            QTextLayout::FormatRange range;
            range.start = laidOut->IndexOf(span.start);
            range.length = laidOut->IndexOf(span.start + span.length) - range.start;
            range.format = FormatOf(span.style, look);
            if (range.length > 0) {
                formats.append(range);
            }
        }
        layout.setFormats(formats);
    }
    layout.setCacheEnabled(true);
    layout.beginLayout();
    int rows = 0;
    for (QTextLine row = layout.createLine(); row.isValid(); row = layout.createLine()) {
        row.setLineWidth(std::max(look.width, 1));
        row.setPosition(QPointF(0, double(rows) * look.lineSpacing));
        ++rows;
    }
    layout.endLayout();
    laidOut->rows = std::max(rows, 1);
    return laidOut;
}

std::uint32_t LaidOutLine::ByteAt(double x, double y, int lineSpacing) const
{
    if (layout.lineCount() == 0) {
        return 0;
    }
    const int row = std::clamp(int(y / std::max(lineSpacing, 1)), 0, layout.lineCount() - 1);
    const QTextLine line = layout.lineAt(row);
    return byteStart + text.ByteOfIndex(line.xToCursor(x, QTextLine::CursorBetweenCharacters));
}

int LaidOutLine::IndexOf(std::uint32_t byte) const
{
    return byte <= byteStart ? 0 : text.IndexOfByte(byte - byteStart);
}

int LaidOutLine::RowOf(std::uint32_t byte) const
{
    const int index = IndexOf(byte);
    for (int row = 0; row < layout.lineCount(); ++row) {
        const QTextLine line = layout.lineAt(row);
        if (index < line.textStart() + line.textLength()) {
            return row;
        }
    }
    return std::max(layout.lineCount() - 1, 0);
}

const LaidOutLine *LineLayoutCache::Find(Key line) const
{
    const auto it = m_layouts.find(line);
    return it == m_layouts.end() ? nullptr : it->second.get();
}

const LaidOutLine &LineLayoutCache::Insert(Key line, std::unique_ptr<LaidOutLine> layout)
{
    if (auto it = m_layouts.find(line); it != m_layouts.end()) {
        m_characters -= std::size_t(it->second->text.Text().size());
        m_layouts.erase(it);
        m_order.erase(std::find(m_order.begin(), m_order.end(), line));
    }
    const std::size_t characters = std::size_t(layout->text.Text().size());
    // The newest layout stays even when it alone is over the bound: it is
    // the one the caller is about to use.
    while (!m_order.empty() && (m_layouts.size() >= kCapacity || m_characters + characters > kCharacterCapacity)) {
        const auto oldest = m_layouts.find(m_order.front());
        m_characters -= std::size_t(oldest->second->text.Text().size());
        m_layouts.erase(oldest);
        m_order.pop_front();
    }
    m_order.push_back(line);
    m_characters += characters;
    return *(m_layouts[line] = std::move(layout));
}

void LineLayoutCache::Clear()
{
    m_layouts.clear();
    m_order.clear();
    m_characters = 0;
}
