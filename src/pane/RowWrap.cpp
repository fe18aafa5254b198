#include "pane/RowWrap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <QFontInfo>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>
#include <QTextLayout>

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

// Breaks the characters of a line into rows, fed the line's text in
// slices; `rowStarted` is called with each row's first byte after the
// first row. A character may be cut between two slices.
template <typename RowStarted>
class RowBreaker
{
public:
    RowBreaker(const GlyphAdvances &advances, double width, std::uint32_t start, RowStarted rowStarted)
        : m_advances(advances)
        , m_width(width)
        , m_rowStarted(rowStarted)
        , m_rowStart(start)
        , m_afterBlank(start)
        , m_characterStart(start)
        , m_end(start)
        , m_cell(advances.SingleCell())
    {
    }

    // Bytes [from, to) of the line; `text` holds its bytes from `textAt`
    // on, its spans counted from there.
    void Feed(const StyledLine &text, std::uint32_t textAt, std::uint32_t from, std::uint32_t to)
    {
        m_pSpans = &text.spans;
        m_span = 0;
        m_textAt = textAt;
        const char *bytes = text.text.data() - textAt; // bytes[at] is the line's byte `at`
        for (std::uint32_t at = from; at < to; ++at) {
            if (m_cell > 0 && !m_decoder.Pending()) {
                at = PlaceSingleCells(bytes, at, to);
                if (at == to) {
                    break;
                }
            }
            const auto byte = static_cast<unsigned char>(bytes[at]);
            if (byte < 0x80 && !m_decoder.Pending()) {
                // Most text is ASCII: a character of one byte needs no decoding.
                Place(byte, at, at + 1, FlagsAt(at));
                m_characterStart = at + 1;
                continue;
            }
            if (!m_decoder.Pending()) {
                // A character's width is that of the run its first byte is
                // in, which may be a slice before the one that completes it.
                m_characterFlags = FlagsAt(at);
            }
            bool again = false;
            const char32_t code = m_decoder.Feed(byte, again);
            if (code == Utf8Decoder::kNone) {
                continue;
            }
            if (again) {
                // The byte that broke the sequence starts the next character.
                Place(code, m_characterStart, at, m_characterFlags);
                m_characterStart = at;
                --at;
                continue;
            }
            Place(code, m_characterStart, at + 1, m_characterFlags);
            m_characterStart = at + 1;
        }
        m_end = to;
    }

    // The line ends.
    void Finish()
    {
        if (m_decoder.Pending()) {
            Place(Utf8Decoder::kReplacement, m_characterStart, m_end, m_characterFlags);
        }
    }

private:
    // Places a run of printable ASCII characters from `at` on, in a
    // fixed-width face, where each takes one cell whatever its style: the
    // characters that cannot end a row are taken a row at a time (the last
    // blank among them found with memrchr), and each one that may end a
    // row goes through Place as any other. Returns where the run ends.
    std::uint32_t PlaceSingleCells(const char *bytes, std::uint32_t at, std::uint32_t to)
    {
        while (at < to) {
            if (at >= m_singleCellsEnd) {
                m_singleCellsEnd = SingleCellsEnd(bytes, at, to);
                if (m_singleCellsEnd == at) {
                    return at;
                }
            }
            const std::uint32_t runEnd = std::min(m_singleCellsEnd, to);
            // How many more cells fit in the row: none of them can end it.
            const std::uint32_t fit = std::min<std::uint64_t>(CellsThatFit(), runEnd - at);
            if (fit > 0) {
                if (const void *blank = ::memrchr(bytes + at, ' ', fit)) {
                    const auto after = std::uint32_t(static_cast<const char *>(blank) - bytes) + 1;
                    m_afterBlank = after;
                    m_widthToBlank = m_rowWidth + double(after - at) * m_cell;
                }
                m_rowWidth += double(fit) * m_cell;
                at += fit;
                m_characterStart = at;
                if (at == runEnd) {
                    continue;
                }
            }
            Place(static_cast<unsigned char>(bytes[at]), at, at + 1, 0); // a style changes no cell
            ++at;
            m_characterStart = at;
        }
        return at;
    }

    // The first byte from `at` on (before `to`) that is not printable
    // ASCII, read a word at a time.
    static std::uint32_t SingleCellsEnd(const char *bytes, std::uint32_t at, std::uint32_t to)
    {
        constexpr std::uint64_t kOnes = ~std::uint64_t(0) / 255;
        constexpr std::uint64_t kHigh = kOnes * 0x80;
        while (to - at >= 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes + at, sizeof word);
            // A byte below 0x20, or above 0x7e (the high bit included).
            const std::uint64_t below = (word - kOnes * 0x20) & ~word & kHigh;
            const std::uint64_t above = ((word + kOnes * (127 - 0x7e)) | word) & kHigh;
            if ((below | above) != 0) {
                break;
            }
            at += 8;
        }
        while (at < to && IsSingleCell(static_cast<unsigned char>(bytes[at]))) {
            ++at;
        }
        return at;
    }

    static bool IsSingleCell(unsigned char byte) { return byte >= 0x20 && byte <= 0x7e; }

    // How many characters of one cell the row still takes without one of
    // them passing the edge.
    std::uint64_t CellsThatFit() const
    {
        if (m_rowWidth + m_cell > m_width) {
            return 0;
        }
        auto cells = std::uint64_t((m_width - m_rowWidth) / m_cell);
        // The division may round either way; the test is Place's own.
        while (cells > 0 && m_rowWidth + double(cells) * m_cell > m_width) {
            --cells;
        }
        while (m_rowWidth + double(cells + 1) * m_cell <= m_width) {
            ++cells;
        }
        return cells;
    }

    // The width flags of the run the byte `at` of the slice being fed is in.
    std::uint8_t FlagsAt(std::uint32_t at)
    {
        const std::vector<StyleSpan> &spans = *m_pSpans;
        const std::uint32_t local = at > m_textAt ? at - m_textAt : 0;
        while (m_span < spans.size() && spans[m_span].start + spans[m_span].length <= local) {
            ++m_span;
        }
        return m_span < spans.size() && spans[m_span].start <= local ? WidthFlags(spans[m_span].style.flags) : 0;
    }

    void Place(char32_t code, std::uint32_t at, std::uint32_t next, std::uint8_t flags)
    {
        const double advance = m_advances.Of(code, flags);
        const bool blank = IsBlank(code);
        if (!blank && advance > 0 && at > m_rowStart && m_rowWidth + advance > m_width) {
            if (m_afterBlank > m_rowStart) {
                m_rowStart = m_afterBlank;
                m_rowWidth -= m_widthToBlank;
                m_rowStarted(m_rowStart);
            }
            // What follows the blank may still not fit: a word longer than a
            // row is cut where the edge falls.
            if (at > m_rowStart && m_rowWidth + advance > m_width) {
                m_rowStart = at;
                m_rowWidth = 0;
                m_rowStarted(m_rowStart);
            }
            m_afterBlank = m_rowStart;
            m_widthToBlank = 0;
        }
        m_rowWidth += advance;
        if (blank) {
            m_afterBlank = next;
            m_widthToBlank = m_rowWidth;
        }
    }

    const GlyphAdvances &m_advances;
    const double m_width;
    RowStarted m_rowStarted;
    std::uint32_t m_rowStart;
    double m_rowWidth = 0;
    // The start of the character after the row's last blank, and the width
    // of the row up to there.
    std::uint32_t m_afterBlank;
    double m_widthToBlank = 0;
    Utf8Decoder m_decoder;
    std::uint32_t m_characterStart;
    std::uint8_t m_characterFlags = 0; // of the character being decoded
    std::uint32_t m_end;
    const std::vector<StyleSpan> *m_pSpans = nullptr;
    std::size_t m_span = 0;
    std::uint32_t m_textAt = 0;
    // A cell of a fixed-width face, 0 in any other; the end of the run of
    // printable ASCII last found.
    const double m_cell;
    std::uint32_t m_singleCellsEnd = 0;
};

// How much of a line wrapping reads at once.
constexpr std::uint32_t kReadBytes = 64 * 1024;

} // namespace

GlyphAdvances::GlyphAdvances(const QFont &font)
    : m_font(font)
{
    if (QFontInfo(font).fixedPitch()) {
        m_cell = std::max(QFontMetrics(font).horizontalAdvance(QLatin1Char('M')), 1);
        m_faceSpacing = m_cell - QFontMetricsF(font).horizontalAdvance(QLatin1Char('M'));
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
        return CellWidth(code) * m_cell;
    }
    return GlyphOf(code, flags);
}

double GlyphAdvances::SpacingOf(char32_t code, std::uint8_t flags) const
{
    if (m_cell == 0) {
        return 0;
    }
    const int cells = CellWidth(code);
    if (cells == 0) {
        return 0; // drawn over the character before (see LayOutRows)
    }
    const double spacing = cells * m_cell - GlyphOf(code, flags);
    // The face's own glyphs take the face's spacing; measuring them apart
    // would only add rounding.
    return std::abs(spacing - m_faceSpacing) < 0.01 ? m_faceSpacing : spacing;
}

bool GlyphAdvances::SameFace(char32_t first, char32_t second) const
{
    return FaceOf(first) == FaceOf(second);
}

// The family of the face that draws `code`: laid out alone, as only a
// layout picks the face that stands in for the pane's.
const QString &GlyphAdvances::FaceOf(char32_t code) const
{
    if (const auto it = m_faces.find(code); it != m_faces.end()) {
        return it->second;
    }
    QTextLayout layout(QString::fromUcs4(&code, 1), m_font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return m_faces[code] = runs.isEmpty() ? QString() : runs.front().rawFont().familyName();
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

std::uint32_t RestartSegment(const LineRows &before, std::uint32_t beforeLength, std::uint64_t unchangedBytes)
{
    // A row start is decided by a character of the row it starts, and a
    // segment's first row ends where the next segment starts at the
    // latest: so segment m starts where it did, and the ones before it are
    // the same, while the text up to segment m + 1 is.
    for (std::uint32_t segment = before.SegmentCount(); segment-- > 1;) {
        if (before.SegmentEnd(segment, beforeLength) <= unchangedBytes) {
            return segment;
        }
    }
    return 0;
}

// Counts each row start into the segments of the rows being made.
struct SegmentCounter {
    LineRows *rows;
    std::uint32_t segmentBytes;

    void operator()(std::uint32_t rowStart) const
    {
        LineRows::Segment &last = rows->segments.back();
        if (rowStart - last.start >= segmentBytes) {
            rows->segments.push_back({rowStart, 1});
        } else {
            ++last.rows;
        }
    }
};

struct LineWrapper::State {
    State(LineSource source, const GlyphAdvances &advances, double width, std::uint32_t segmentBytes, std::uint32_t from)
        : line(std::move(source))
        , at(from)
        , breaker(advances, width, from, SegmentCounter{&rows, segmentBytes})
    {
    }

    LineSource line;
    LineRows rows;
    std::uint32_t at;
    bool done = false;
    RowBreaker<SegmentCounter> breaker;
};

LineWrapper::LineWrapper(LineSource line, const GlyphAdvances &advances, double width, std::uint32_t segmentBytes,
                         const LineRows *before, std::uint32_t restartSegment)
{
    std::uint32_t from = 0;
    if (before != nullptr && restartSegment > 0 && restartSegment < before->SegmentCount()) {
        from = std::min(before->segments[restartSegment].start, line.length);
    }
    m_pState = std::make_unique<State>(std::move(line), advances, width, segmentBytes, from);
    if (from > 0) {
        // Each segment starts at a row's start, so wrapping can pick up at
        // any of them.
        m_pState->rows.segments.assign(before->segments.begin(), before->segments.begin() + restartSegment);
    }
    m_pState->rows.segments.push_back({from, 1});
}

LineWrapper::~LineWrapper() = default;

bool LineWrapper::Step(std::uint32_t bytes)
{
    State &state = *m_pState;
    const std::uint32_t length = state.line.length;
    while (!state.done && bytes > 0) {
        if (state.at >= length) {
            state.breaker.Finish();
            state.done = true;
            break;
        }
        const StyledLine slice = state.line.slice(state.at, std::min({kReadBytes, length - state.at, bytes}));
        if (slice.text.empty()) {
            state.line.length = state.at; // shorter than it said
            continue;
        }
        const auto fed = std::uint32_t(std::min<std::size_t>({slice.text.size(), length - state.at, bytes}));
        state.breaker.Feed(slice, state.at, state.at, state.at + fed);
        state.at += fed;
        bytes -= fed;
    }
    if (!state.done && state.at >= length && bytes > 0) {
        state.breaker.Finish();
        state.done = true;
    }
    return state.done;
}

bool LineWrapper::Done() const
{
    return m_pState->done;
}

std::uint32_t LineWrapper::Position() const
{
    return m_pState->at;
}

void LineWrapper::SetLength(std::uint32_t length)
{
    m_pState->line.length = std::max(length, m_pState->at);
}

const LineRows &LineWrapper::Rows() const
{
    return m_pState->rows;
}

LineRows LineWrapper::TakeRows()
{
    return std::move(m_pState->rows);
}

LineRows WrapLine(const LineSource &line, const GlyphAdvances &advances, double width, std::uint32_t segmentBytes,
                  const LineRows *before, std::uint32_t restartSegment)
{
    LineWrapper wrapper(line, advances, width, segmentBytes, before, restartSegment);
    while (!wrapper.Step(std::numeric_limits<std::uint32_t>::max())) {
    }
    return wrapper.TakeRows();
}

LineRows WrapLine(const StyledLine &line, const GlyphAdvances &advances, double width, std::uint32_t segmentBytes,
                  const LineRows *before)
{
    const LineSource source{std::uint32_t(line.text.size()), [&line](std::uint32_t from, std::uint32_t length) {
                                StyledLine slice;
                                slice.text = line.text.substr(from, length);
                                for (const StyleSpan &span : line.spans) {
                                    const std::uint32_t spanFrom = std::max(span.start, from);
                                    const std::uint32_t spanTo = std::min(span.start + span.length, from + length);
                                    if (spanTo > spanFrom) {
                                        slice.spans.push_back({spanFrom - from, spanTo - spanFrom, span.style});
                                    }
                                }
                                return slice;
                            }};
    const std::uint32_t restart = before != nullptr && !before->segments.empty() ? before->SegmentCount() - 1 : 0;
    return WrapLine(source, advances, width, segmentBytes, before, restart);
}

std::vector<std::uint32_t> RowStarts(const StyledLine &text, std::uint32_t textAt, std::uint32_t start,
                                     std::uint32_t end, const GlyphAdvances &advances, double width)
{
    std::vector<std::uint32_t> starts{start};
    RowBreaker breaker(advances, width, start, [&](std::uint32_t rowStart) { starts.push_back(rowStart); });
    breaker.Feed(text, textAt, start, end);
    breaker.Finish();
    return starts;
}

std::vector<std::uint32_t> RowStarts(const StyledLine &line, std::uint32_t start, std::uint32_t end,
                                     const GlyphAdvances &advances, double width)
{
    return RowStarts(line, 0, start, end, advances, width);
}
