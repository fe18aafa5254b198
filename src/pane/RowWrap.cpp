#include "pane/RowWrap.h"

#include <algorithm>

#include <QFontInfo>
#include <QString>

#include "output/CharacterWidth.h"
#include "output/Utf8Decoder.h"

namespace {

constexpr std::size_t kBasicPlane = 0x10000;

bool IsBlank(char32_t code)
{
    return code == U' ' || code == U'\t' || code == 0x3000;
}

// The style flags that change a character's width.
std::uint8_t WidthFlags(std::uint8_t flags)
{
    return flags & (TextStyle::Bold | TextStyle::Italic);
}

// Calls `visit(code, flags, at, next)` for each character of [start, end)
// of a line, with the width flags of the run it is in and the bytes it
// takes (invalid bytes count as one character each, as LineText shows).
template <typename Visit>
void ForEachCharacter(const StyledLine &line, std::uint32_t start, std::uint32_t end, Visit visit)
{
    const std::string_view text(line.text);
    const std::vector<StyleSpan> &spans = line.spans;
    std::size_t span = 0;
    Utf8Decoder decoder;
    std::uint32_t characterStart = start;
    const auto place = [&](char32_t code, std::uint32_t at, std::uint32_t next) {
        while (span < spans.size() && spans[span].start + spans[span].length <= at) {
            ++span;
        }
        const std::uint8_t flags = span < spans.size() && spans[span].start <= at ? WidthFlags(spans[span].style.flags) : 0;
        visit(code, flags, at, next);
    };
    for (std::uint32_t at = start; at < end; ++at) {
        bool again = false;
        const char32_t code = decoder.Feed(static_cast<unsigned char>(text[at]), again);
        if (code == Utf8Decoder::kNone) {
            continue;
        }
        if (again) {
            // The byte that broke the sequence starts the next character.
            place(code, characterStart, at);
            characterStart = at;
            --at;
            continue;
        }
        place(code, characterStart, at + 1);
        characterStart = at + 1;
    }
    if (decoder.Pending()) {
        place(Utf8Decoder::kReplacement, characterStart, end);
    }
}

// Breaks the characters of [start, end) of a line into rows; `rowStarted`
// is called with each row's first byte after the first row.
template <typename RowStarted>
void Wrap(const StyledLine &line, std::uint32_t start, std::uint32_t end, const GlyphAdvances &advances,
          double width, RowStarted rowStarted)
{
    std::uint32_t rowStart = start;
    double rowWidth = 0;
    // The start of the character after the row's last blank, and the width
    // of the row up to there.
    std::uint32_t afterBlank = start;
    double widthToBlank = 0;
    ForEachCharacter(line, start, end, [&](char32_t code, std::uint8_t flags, std::uint32_t at, std::uint32_t next) {
        const double advance = advances.Of(code, flags);
        const bool blank = IsBlank(code);
        if (!blank && advance > 0 && at > rowStart && rowWidth + advance > width) {
            if (afterBlank > rowStart) {
                rowStart = afterBlank;
                rowWidth -= widthToBlank;
                rowStarted(rowStart);
            }
            // What follows the blank may still not fit: a word longer than a
            // row is cut where the edge falls.
            if (at > rowStart && rowWidth + advance > width) {
                rowStart = at;
                rowWidth = 0;
                rowStarted(rowStart);
            }
            afterBlank = rowStart;
            widthToBlank = 0;
        }
        rowWidth += advance;
        if (blank) {
            afterBlank = next;
            widthToBlank = rowWidth;
        }
    });
}

} // namespace

GlyphAdvances::GlyphAdvances(const QFont &font)
    : m_font(font)
{
    if (QFontInfo(font).fixedPitch()) {
        m_cell = QFontMetricsF(font).horizontalAdvance(QLatin1Char('M'));
    }
}

GlyphAdvances::Variant &GlyphAdvances::VariantFor(std::uint8_t flags) const
{
    Variant &variant = m_variants[WidthFlags(flags)];
    if (!variant.metrics) {
        QFont font = m_font;
        if (flags & TextStyle::Bold) {
            font.setWeight(QFont::Bold);
        }
        if (flags & TextStyle::Italic) {
            font.setItalic(true);
        }
        variant.metrics = std::make_unique<QFontMetricsF>(font);
        variant.basic.assign(kBasicPlane, -1.0f);
    }
    return variant;
}

double GlyphAdvances::Of(char32_t code, std::uint8_t flags) const
{
    if (m_cell > 0) {
        switch (CellWidth(code)) {
        case 0:
            return 0;
        case 2:
            return 2 * m_cell;
        default:
            break;
        }
    }
    return GlyphOf(code, flags);
}

double GlyphAdvances::SpacingOf(char32_t code, std::uint8_t flags) const
{
    if (m_cell == 0 || CellWidth(code) != 2) {
        return 0;
    }
    return 2 * m_cell - GlyphOf(code, flags);
}

double GlyphAdvances::GlyphOf(char32_t code, std::uint8_t flags) const
{
    Variant &variant = VariantFor(flags);
    if (code < kBasicPlane) {
        float &advance = variant.basic[code];
        if (advance < 0) {
            // Surrogates never come alone from the decoder; a control
            // character that is drawn at all is drawn as a box.
            advance = float(variant.metrics->horizontalAdvance(QChar(char16_t(code))));
            advance = std::max(advance, 0.0f);
        }
        return advance;
    }
    if (const auto it = variant.beyond.find(code); it != variant.beyond.end()) {
        return it->second;
    }
    const char32_t units[1] = {code};
    const float advance = float(std::max(variant.metrics->horizontalAdvance(QString::fromUcs4(units, 1)), 0.0));
    variant.beyond.emplace(code, advance);
    return advance;
}

std::uint32_t LineRows::SegmentStart(std::uint32_t segment) const
{
    return segment < segments.size() ? segments[segment].start : 0;
}

std::uint32_t LineRows::SegmentEnd(std::uint32_t segment, std::uint32_t length) const
{
    return segment + 1 < segments.size() ? segments[segment + 1].start : length;
}

std::uint32_t LineRows::SegmentOf(std::uint32_t byte) const
{
    const auto after = std::upper_bound(segments.begin(), segments.end(), byte,
                                        [](std::uint32_t at, const Segment &segment) { return at < segment.start; });
    return after == segments.begin() ? 0 : std::uint32_t(after - segments.begin() - 1);
}

LineRows WrapLine(const StyledLine &line, const GlyphAdvances &advances, double width, std::uint32_t segmentBytes,
                  const LineRows *before)
{
    LineRows rows;
    std::uint32_t from = 0;
    if (before != nullptr && !before->segments.empty()) {
        // Each segment starts at a row's start, so wrapping can pick up at
        // the last one.
        rows.segments.assign(before->segments.begin(), before->segments.end() - 1);
        from = std::min<std::uint32_t>(before->segments.back().start, std::uint32_t(line.text.size()));
    }
    rows.segments.push_back({from, 1});
    Wrap(line, from, std::uint32_t(line.text.size()), advances, width, [&](std::uint32_t rowStart) {
        LineRows::Segment &last = rows.segments.back();
        if (rowStart - last.start >= segmentBytes) {
            rows.segments.push_back({rowStart, 1});
        } else {
            ++last.rows;
        }
    });
    return rows;
}

std::vector<std::uint32_t> RowStarts(const StyledLine &line, std::uint32_t start, std::uint32_t end,
                                     const GlyphAdvances &advances, double width)
{
    std::vector<std::uint32_t> starts{start};
    Wrap(line, start, end, advances, width, [&](std::uint32_t rowStart) { starts.push_back(rowStart); });
    return starts;
}

std::vector<CellSpacing> CellSpacings(const StyledLine &line, std::uint32_t start, std::uint32_t end,
                                      const GlyphAdvances &advances)
{
    std::vector<CellSpacing> runs;
    ForEachCharacter(line, start, end, [&](char32_t code, std::uint8_t flags, std::uint32_t at, std::uint32_t next) {
        if (code < 0x300) {
            return; // never wide: the common case, decided at once
        }
        const double spacing = advances.SpacingOf(code, flags);
        if (spacing == 0) {
            return;
        }
        if (!runs.empty() && runs.back().end == at && runs.back().spacing == spacing) {
            runs.back().end = next;
        } else {
            runs.push_back({at, next, spacing});
        }
    });
    return runs;
}
