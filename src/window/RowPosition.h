#pragma once

#include <compare>
#include <cstdint>
#include <functional>

// Where the pane's top screen row is: a line and which of its wrapped rows.
// The scroll arithmetic walks lines one at a time and asks only for the rows
// of the lines it passes, so it never lays out what is off screen.
struct RowPosition {
    std::uint64_t line = 0;
    int row = 0;

    friend auto operator<=>(const RowPosition &, const RowPosition &) = default;
};

// How many screen rows line `line` wraps into (at least 1).
using RowCounter = std::function<int(std::uint64_t line)>;

// The top row when the text's last row is at the bottom of `viewportRows`
// rows; the first row when all of the text fits.
RowPosition EndTopRow(std::uint64_t lineCount, int viewportRows, const RowCounter &rowsOf);

// `from` moved by `rows` screen rows (negative: up), kept within the text.
RowPosition MoveByRows(RowPosition from, std::int64_t rows, std::uint64_t lineCount, const RowCounter &rowsOf);
