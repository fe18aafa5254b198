/*
 * Turns one segment of a styled line into a QTextLayout whose rows break at byte offsets chosen
 * beforehand. LayOutRows converts the segment to UTF-16, maps the style spans to format ranges,
 * adds ranges of letter spacing to the same list and then cuts the rows by character count. The
 * LaidOutLine methods convert between bytes of the whole line, UTF-16 indexes in the segment and
 * points. LineLayoutCache owns finished layouts and drops the oldest inserted first, keeping its
 * map, its order and its character count in step.
 */
#include "pane/PaneLineLayout.h"

#include <algorithm>

#include <QTextCharFormat>
#include <QTextOption>

#include "output/CharacterWidth.h"
#include "pane/RowWrap.h"
#include "pane/TerminalPalette.h"

namespace {

QTextCharFormat FormatOf(const TextStyle &style, const LineLook &look)
{
    QTextCharFormat format;
    const RunColors colors = ResolveRunColors(style, look.text, look.background);
    // Text in the default colour gets no foreground, so the painter's pen colours it; inverse text
    // needs one even then.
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

// In a fixed-width face every character takes its cells (GlyphAdvances):
// the face's own through the letter spacing of the layout's font, the
// others (wide ones, glyphs of other faces, marks) through runs of their
// own. Ranges that overlap add up, so a run in a colour takes both.
void AddCellSpacing(const StyledLine &text, std::uint32_t textAt, const LaidOutLine &laidOut,
                    const GlyphAdvances &advances, QList<QTextLayout::FormatRange> &formats)
{
    const QString &shown = laidOut.text.Text();
    const std::vector<StyleSpan> &spans = text.spans;
    // Moves forward only, along with the characters, which needs the spans in ascending order.
    std::size_t span = 0;
    // An index rather than a pointer, since append may move the list's items. At -1, no style
    // range already in `formats` is taken for a spacing run.
    qsizetype lastRun = -1;
    char32_t base = 0; // what the marks that follow are drawn over
    for (int i = 0; i < shown.size();) {
        char32_t code = shown[i].unicode();
        int units = 1;
        // A surrogate pair is one character of two units; a lone surrogate passes as a character
        // of one unit.
        if (QChar::isHighSurrogate(code) && i + 1 < shown.size() && shown[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(shown[i], shown[i + 1]);
            units = 2;
        }
        const std::uint32_t byte = laidOut.byteStart + laidOut.text.ByteOfIndex(i) - textAt;
        while (span < spans.size() && spans[span].start + spans[span].length <= byte) {
            ++span;
        }
        const std::uint8_t flags = span < spans.size() && spans[span].start <= byte ? spans[span].style.flags : 0;
        // A run can grow only if it ends exactly here; after a stretch in the face's own spacing a
        // new one has to start.
        QTextLayout::FormatRange *run = lastRun >= 0 && formats[lastRun].start + formats[lastRun].length == i
                                            ? &formats[lastRun]
                                            : nullptr;
        // A mark from the face of the character before is shaped with it,
        // in its run, and adds nothing; one from another face is a glyph
        // of its own, which must add nothing either.
        const bool mark = CellWidth(code) == 0;
        const bool joins = mark && advances.SameFace(base, code);
        const double spacing = mark ? 0 : advances.SpacingOf(code, flags);
        if (joins) {
            if (run != nullptr) {
                run->length += units;
            }
        } else if (run != nullptr && run->format.fontLetterSpacing() == spacing) {
            run->length += units;
        } else if (spacing != advances.FaceSpacing()) {
            // Characters with the face's own spacing get no range, since the layout's font already
            // carries it.
            QTextLayout::FormatRange range;
            range.start = i;
            range.length = units;
            range.format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
            range.format.setFontLetterSpacing(spacing);
            lastRun = formats.size();
            formats.append(range);
        }
        if (!mark) {
            // Marks leave the base alone, so a second accent on one letter is still compared with
            // that letter.
            base = code;
        }
        i += units;
    }
}

} // namespace

std::unique_ptr<LaidOutLine> LayOutRows(const StyledLine &text, std::uint32_t textAt, std::uint32_t start,
                                        std::uint32_t end, const std::vector<std::uint32_t> &rowStarts,
                                        const LineLook &look, const GlyphAdvances &advances)
{
    auto laidOut = std::make_unique<LaidOutLine>();
    laidOut->byteStart = start;
    // `start` must not lie before `textAt`: the difference is unsigned, and substr throws when it
    // is past the end of the text.
    laidOut->text = LineText(std::string_view(text.text).substr(start - textAt, end - start));
    QTextLayout &layout = laidOut->layout;
    layout.setText(laidOut->text.Text());
    QFont font = look.font;
    if (advances.FaceSpacing() != 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, advances.FaceSpacing());
    }
    layout.setFont(font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAnywhere);
    layout.setTextOption(option);
    {
        QList<QTextLayout::FormatRange> formats;
        formats.reserve(qsizetype(text.spans.size()));
        for (const StyleSpan &span : text.spans) {
            const std::uint32_t spanStart = textAt + span.start;
            // Spans that only touch the segment are left out; those that cross its edge are cut by
            // IndexOf. In ASCII text with a segment from 4096, a span of 200 bytes at 4000 becomes
            // index 0 to 104.
            if (spanStart + span.length <= start || spanStart >= end) {
                continue;
            }
            QTextLayout::FormatRange range;
            range.start = laidOut->IndexOf(spanStart);
            range.length = laidOut->IndexOf(spanStart + span.length) - range.start;
            range.format = FormatOf(span.style, look);
            if (range.length > 0) {
                formats.append(range);
            }
        }
        AddCellSpacing(text, textAt, *laidOut, advances, formats);
        if (!formats.isEmpty()) {
            layout.setFormats(formats);
        }
    }
    // Keeps the shaped glyphs after endLayout, so that drawing does not shape the text again.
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
        // A row's columns are the distance to the next row's start: starts 0, 80 and 160 in 200
        // ASCII characters give rows of 80, 80 and 40.
        const int from = laidOut->IndexOf(rowStarts[i]);
        const int to = i + 1 < rowStarts.size() ? laidOut->IndexOf(rowStarts[i + 1]) : length;
        if (to > from) {
            row.setNumColumns(to - from);
        } else {
            // An empty line has no columns to set, but it still needs a row, for the cursor and
            // its height.
            row.setLineWidth(std::max(look.width, 1));
        }
        // Placed by row number and not by the font's height, so that ByteAt can divide y by the
        // spacing to find the row.
        row.setPosition(QPointF(0, double(rows) * look.lineSpacing));
        ++rows;
    }
    layout.endLayout();
    laidOut->rows = std::max(rows, 1);
    return laidOut;
}

// Points above or below the rows are clamped to the first or last row, and x goes to the nearest
// gap between characters.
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
    // The test keeps the unsigned difference from wrapping for bytes before the segment.
    return byte <= byteStart ? 0 : text.IndexOfByte(byte - byteStart);
}

int LaidOutLine::RowOf(std::uint32_t byte) const
{
    const int index = IndexOf(byte);
    for (int row = 0; row < layout.lineCount(); ++row) {
        const QTextLine line = layout.lineAt(row);
        // A byte where two rows meet belongs to the later one: with rows of 80, index 80 is in row
        // 1. An index past the end falls through to the last row.
        if (index < line.textStart() + line.textLength()) {
            return row;
        }
    }
    return std::max(layout.lineCount() - 1, 0);
}

// A find does not renew a layout's age. The pointer holds until that layout is evicted, replaced
// or cleared.
const LaidOutLine *LineLayoutCache::Find(Key line) const
{
    const auto it = m_layouts.find(line);
    return it == m_layouts.end() ? nullptr : it->second.get();
}

const LaidOutLine &LineLayoutCache::Insert(Key line, std::unique_ptr<LaidOutLine> layout)
{
    // A layout under the same key goes first, so that each key stands once in the order and its
    // characters are not counted twice.
    if (auto it = m_layouts.find(line); it != m_layouts.end()) {
        m_characters -= std::size_t(it->second->text.Text().size());
        m_layouts.erase(it);
        m_order.erase(std::find(m_order.begin(), m_order.end(), line));
    }
    const std::size_t characters = std::size_t(layout->text.Text().size());
    // The newest layout stays even when it alone is over the bound: it is
    // the one the caller is about to use.
    while (!m_order.empty() && (m_layouts.size() >= kCapacity || m_characters + characters > kCharacterCapacity)) {
        // The front of the order is in the map, as both hold the same keys. With 512 layouts one
        // goes, and the new one makes 512 again; a layout over the character bound empties the
        // cache and then stays alone.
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
