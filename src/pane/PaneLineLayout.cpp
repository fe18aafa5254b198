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

} // namespace

std::unique_ptr<LaidOutLine> LayOutRows(const StyledLine &line, std::uint32_t start, std::uint32_t end,
                                        const std::vector<std::uint32_t> &rowStarts, const LineLook &look,
                                        const GlyphAdvances &advances)
{
    auto laidOut = std::make_unique<LaidOutLine>();
    laidOut->byteStart = start;
    laidOut->text = LineText(std::string_view(line.text).substr(start, end - start));
    QTextLayout &layout = laidOut->layout;
    layout.setText(laidOut->text.Text());
    layout.setFont(look.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    const std::vector<CellSpacing> spacings = CellSpacings(line, start, end, advances);
    if (!line.spans.empty() || !spacings.empty()) {
        QList<QTextLayout::FormatRange> formats;
        formats.reserve(qsizetype(line.spans.size() + spacings.size()));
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
        // Overlapping ranges add up: a run in a colour and of wide
        // characters takes both.
        for (const CellSpacing &spacing : spacings) {
            QTextLayout::FormatRange range;
            range.start = laidOut->IndexOf(spacing.start);
            range.length = laidOut->IndexOf(spacing.end) - range.start;
            range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            range.format.setFontLetterSpacing(spacing.spacing);
            formats.append(range);
        }
        layout.setFormats(formats);
    }
    layout.setCacheEnabled(true);
    layout.beginLayout();
    // The rows end where the wrapping put them, whatever Qt would choose.
    const int length = int(laidOut->text.Text().size());
    int rows = 0;
    for (std::size_t i = 0; i < rowStarts.size(); ++i) {
        QTextLine row = layout.createLine();
        if (!row.isValid()) {
            break;
        }
        const int from = laidOut->IndexOf(rowStarts[i]);
        const int to = i + 1 < rowStarts.size() ? laidOut->IndexOf(rowStarts[i + 1]) : length;
        if (to > from) {
            row.setNumColumns(to - from);
        } else {
            row.setLineWidth(std::max(look.width, 1));
        }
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
