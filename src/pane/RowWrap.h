#pragma once

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <QFont>
#include <QFontMetricsF>

#include "output/StyledLine.h"

// How wide each character is drawn in the pane's font, for wrapping a line
// without laying it out: bold and italic runs have metrics of their own.
// What is measured once is kept (a table for the Basic Multilingual Plane,
// a map beyond it).
//
// In a fixed-width face the pane's columns are the terminal's cells, as
// wide as the terminal's size counts them (a whole number of pixels): a
// character takes one cell, a wide one two and a combining mark none,
// whatever face draws it. LayOutRows draws them so, with letter spacing.
class GlyphAdvances
{
public:
    explicit GlyphAdvances(const QFont &font);

    // The advance of `code` drawn with `flags` (TextStyle::Bold, ::Italic).
    double Of(char32_t code, std::uint8_t flags) const;

    // The letter spacing that makes the face's own characters take a cell
    // each; 0 in a face that is not fixed-width.
    double FaceSpacing() const { return m_faceSpacing; }
    // The letter spacing that makes the glyph drawing `code` take Of():
    // FaceSpacing() for most; what a wide character or a glyph of another
    // face needs for its cells; 0 in a face that is not fixed-width.
    double SpacingOf(char32_t code, std::uint8_t flags) const;
    // Both characters are drawn from the same face (the pane's own, or one
    // that stands in for it).
    bool SameFace(char32_t first, char32_t second) const;
    // What Of() gives every printable ASCII character in any style: a
    // cell of a fixed-width face; 0 in a face that is not fixed-width.
    double SingleCell() const { return m_cell; }

private:
    double GlyphOf(char32_t code, std::uint8_t flags) const;

    struct Variant {
        std::unique_ptr<QFontMetricsF> metrics;
        std::vector<float> basic; // negative: not measured yet
        std::unordered_map<char32_t, float> beyond;
    };

    Variant &VariantFor(std::uint8_t flags) const;
    const QString &FaceOf(char32_t code) const;

    QFont m_font;
    double m_cell = 0;        // a cell of a fixed-width face; 0 in any other
    double m_faceSpacing = 0; // a cell less the face's own advance
    mutable std::array<Variant, 4> m_variants;
    mutable std::unordered_map<char32_t, QString> m_faces; // of the characters asked about
};

// Where a line's rows start when it wraps at `width`: at the last blank
// that leaves the row within the width, else at the last character that
// does (a word longer than a row is cut). Blanks at a row's end hang past
// the edge, as in an editor. Row starts are byte offsets of the line.
//
// A long line is kept as segments of whole rows, each starting at the first
// row that starts at least kSegmentBytes after the segment before: a
// segment can be laid out alone (a row always starts fresh), and every row
// but the line's last ends at the edge.
struct LineRows {
    struct Segment {
        std::uint32_t start = 0;
        int rows = 1;
    };
    std::vector<Segment> segments; // at least one

    std::uint32_t SegmentCount() const { return std::uint32_t(segments.size()); }
    // The bytes [start, end) of segment `segment` of a line of `length` bytes.
    std::uint32_t SegmentStart(std::uint32_t segment) const;
    std::uint32_t SegmentEnd(std::uint32_t segment, std::uint32_t length) const;
    // The segment that holds byte `byte` (the last for the line's end).
    std::uint32_t SegmentOf(std::uint32_t byte) const;
};

// A line read in slices, so that a long one is never held whole: its
// length, and its bytes [from, from + length) with their spans counted from
// `from`.
struct LineSource {
    std::uint32_t length = 0;
    std::function<StyledLine(std::uint32_t from, std::uint32_t length)> slice;
};

// Wraps a line a piece at a time, so that a long one can be counted in
// short steps: the rows it has made are those of the line from its start
// (or from the segment it picked up at), the last segment still open.
class LineWrapper
{
public:
    // As WrapLine below.
    LineWrapper(LineSource line, const GlyphAdvances &advances, double width, std::uint32_t segmentBytes,
                const LineRows *before = nullptr, std::uint32_t restartSegment = 0);
    ~LineWrapper();
    LineWrapper(const LineWrapper &) = delete;
    LineWrapper &operator=(const LineWrapper &) = delete;

    // Wraps up to `bytes` more of the line; true once all of it is.
    bool Step(std::uint32_t bytes);
    bool Done() const;
    // How many bytes of the line are wrapped.
    std::uint32_t Position() const;
    // The line now has `length` bytes: it grew, or changed past Position().
    void SetLength(std::uint32_t length);
    const LineRows &Rows() const;
    LineRows TakeRows();

private:
    struct State;
    std::unique_ptr<State> m_pState;
};

// The rows of a whole line, grouped into segments of about `segmentBytes`.
// With `before`, the rows of an earlier state of the line: its segments
// before `restartSegment` are kept and the rest is wrapped again from that
// segment's start (a line that grows costs its new end, not all of it).
LineRows WrapLine(const LineSource &line, const GlyphAdvances &advances, double width, std::uint32_t segmentBytes,
                  const LineRows *before = nullptr, std::uint32_t restartSegment = 0);
// The segment of `before` (the rows of a line of `beforeLength` bytes) that
// wrapping may pick up at when only the first `unchangedBytes` of the line
// are known to be as they were.
std::uint32_t RestartSegment(const LineRows &before, std::uint32_t beforeLength, std::uint64_t unchangedBytes);
// The same for a line held whole; `before` is an earlier state whose text
// up to the start of its last segment is unchanged.
LineRows WrapLine(const StyledLine &line, const GlyphAdvances &advances, double width,
                  std::uint32_t segmentBytes, const LineRows *before = nullptr);
// The row starts of the bytes [start, end) of a line, `start` first;
// `text` holds the line's bytes from `textAt` on (its spans counted from
// there), at least up to `end`.
std::vector<std::uint32_t> RowStarts(const StyledLine &text, std::uint32_t textAt, std::uint32_t start,
                                     std::uint32_t end, const GlyphAdvances &advances, double width);
std::vector<std::uint32_t> RowStarts(const StyledLine &line, std::uint32_t start, std::uint32_t end,
                                     const GlyphAdvances &advances, double width);

