#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>

// Where the pane's top screen row is: a line, which of its segments, and
// which wrapped row of that segment. A long line is laid out in segments of
// a few thousand bytes, so that showing its end never lays out all of it.
// The scroll arithmetic walks segments one at a time and asks only for those
// it passes, so it never lays out what is off screen.
struct RowPosition {
    std::uint64_t line = 0;
    std::uint32_t segment = 0;
    int row = 0;

    friend auto operator<=>(const RowPosition &, const RowPosition &) = default;
};

// What the arithmetic asks about the text: how many segments line `line`
// has (at least 1) and how many screen rows a segment wraps into (at least 1).
struct RowLayout {
    std::function<std::uint32_t(std::uint64_t line)> segmentsOf;
    std::function<int(std::uint64_t line, std::uint32_t segment)> rowsOf;
};

// The top row when the text's last row is at the bottom of `viewportRows`
// rows; the first row when all of the text fits.
RowPosition EndTopRow(std::uint64_t lineCount, int viewportRows, const RowLayout &layout);

// `from` moved by `rows` screen rows (negative: up), kept within the text.
RowPosition MoveByRows(RowPosition from, std::int64_t rows, std::uint64_t lineCount, const RowLayout &layout);

// How many screen rows `to` lies below `from` (`from` <= `to`), when that is
// at most `limit`; none when it is farther.
std::optional<int> RowsBetween(RowPosition from, RowPosition to, int limit, std::uint64_t lineCount,
                               const RowLayout &layout);
