/*
 * Converts scroll distances into positions by walking line by line and spending each line's rows
 * from a budget. Both functions count a line of fewer than 1 rows as 1, so each step makes
 * progress, and give the first row when there are no lines.
 */
#include "window/RowPosition.h"

#include <algorithm>

RowPosition EndTopRow(std::uint64_t lineCount, int viewportRows, const RowCounter &rowsOf)
{
    if (lineCount == 0) {
        return {};
    }
    int remaining = std::max(viewportRows, 1);
    std::uint64_t line = lineCount - 1;
    for (;;) {
        const int rows = std::max(rowsOf(line), 1);
        if (rows >= remaining) {
            return {line, rows - remaining};
        }
        remaining -= rows;
        if (line == 0) {
            return {};
        }
        --line;
    }
}

RowPosition MoveByRows(RowPosition from, std::int64_t rows, std::uint64_t lineCount, const RowCounter &rowsOf)
{
    if (lineCount == 0) {
        return {};
    }
    RowPosition at{std::min(from.line, lineCount - 1), std::max(from.row, 0)};
    at.row = std::min(at.row, std::max(rowsOf(at.line), 1) - 1);
    std::int64_t left = rows;
    while (left < 0) {
        if (-left <= at.row) {
            at.row -= int(-left);
            return at;
        }
        // Leaving row r upwards costs r + 1 rows, since it lands on the last row of the line
        // above.
        left += at.row + 1;
        if (at.line == 0) {
            at.row = 0;
            return at;
        }
        --at.line;
        at.row = std::max(rowsOf(at.line), 1) - 1;
    }
    while (left > 0) {
        const int lineRows = std::max(rowsOf(at.line), 1);
        if (at.row + left < lineRows) {
            at.row += int(left);
            return at;
        }
        if (at.line + 1 >= lineCount) {
            at.row = lineRows - 1;
            return at;
        }
        left -= lineRows - at.row;
        ++at.line;
        at.row = 0;
    }
    return at;
}
