/*
 * Scroll arithmetic over rows that are grouped into segments and lines. Each function walks from
 * segment to segment with StepBack or StepForward, using up whole segments until the rows left
 * fall inside one. Those two helpers change only the line and segment, so the caller sets the row
 * after each step.
 */
#include "pane/RowPosition.h"

#include <algorithm>

namespace {

int RowsOf(const RowLayout &layout, const RowPosition &at)
{
    // At least 1, so that every segment passed uses up a row and the last row, rows - 1, is never
    // negative.
    return std::max(layout.rowsOf(at.line, at.segment), 1);
}

std::uint32_t SegmentsOf(const RowLayout &layout, std::uint64_t line)
{
    return std::max<std::uint32_t>(layout.segmentsOf(line), 1);
}

// The segment before `at`'s (its row unset); false at the text's start.
bool StepBack(RowPosition &at, const RowLayout &layout)
{
    if (at.segment > 0) {
        --at.segment;
        return true;
    }
    if (at.line == 0) {
        return false;
    }
    --at.line;
    at.segment = SegmentsOf(layout, at.line) - 1;
    return true;
}

// The segment after `at`'s; false at the text's end.
bool StepForward(RowPosition &at, std::uint64_t lineCount, const RowLayout &layout)
{
    if (at.segment + 1 < SegmentsOf(layout, at.line)) {
        ++at.segment;
        return true;
    }
    if (at.line + 1 >= lineCount) {
        return false;
    }
    ++at.line;
    at.segment = 0;
    return true;
}

} // namespace

RowPosition EndTopRow(std::uint64_t lineCount, int viewportRows, const RowLayout &layout)
{
    if (lineCount == 0) {
        return {};
    }
    int remaining = std::max(viewportRows, 1);
    RowPosition at{lineCount - 1, 0, 0};
    at.segment = SegmentsOf(layout, at.line) - 1;
    for (;;) {
        const int rows = RowsOf(layout, at);
        if (rows >= remaining) {
            // The segment's last `remaining` rows are the ones shown. For 10 viewport rows, a last
            // segment of 4 leaves 6, and one of 8 before it gives row 8 - 6 = 2.
            at.row = rows - remaining;
            return at;
        }
        remaining -= rows;
        if (!StepBack(at, layout)) {
            return {};
        }
    }
}

RowPosition MoveByRows(RowPosition from, std::int64_t rows, std::uint64_t lineCount, const RowLayout &layout)
{
    if (lineCount == 0) {
        return {};
    }
    RowPosition at = from;
    if (at.line >= lineCount) {
        at = {lineCount - 1, SegmentsOf(layout, lineCount - 1) - 1, 0};
    }
    // `from` may name a segment or row that the current layout no longer has, so both are brought
    // into range before any row is counted.
    at.segment = std::min(at.segment, SegmentsOf(layout, at.line) - 1);
    at.row = std::clamp(at.row, 0, RowsOf(layout, at) - 1);
    std::int64_t left = rows;
    while (left < 0) {
        if (-left <= at.row) {
            at.row -= int(-left);
            return at;
        }
        // The extra 1 is the step onto the last row of the segment before. Five up from row 2
        // leaves 2 to go from there; if that segment has 6 rows, it ends at row 5 - 2 = 3.
        left += at.row + 1;
        if (!StepBack(at, layout)) {
            at.row = 0;
            return at;
        }
        at.row = RowsOf(layout, at) - 1;
    }
    while (left > 0) {
        const int segmentRows = RowsOf(layout, at);
        if (at.row + left < segmentRows) {
            at.row += int(left);
            return at;
        }
        // Counts up to the first row of the next segment: from row 1 of 4, that takes 3.
        left -= segmentRows - at.row;
        const RowPosition last = at;
        if (!StepForward(at, lineCount, layout)) {
            at = last;
            at.row = segmentRows - 1;
            return at;
        }
        at.row = 0;
    }
    return at;
}

// Stops as soon as the count passes `limit`, so a distant `to` costs no more layout than a near
// one. From row 2 of a 5-row segment to row 1 of the next is 3 + 1 = 4.
std::optional<int> RowsBetween(RowPosition from, RowPosition to, int limit, std::uint64_t lineCount,
                               const RowLayout &layout)
{
    int rows = 0;
    RowPosition at = from;
    while (at < to) {
        if (at.line == to.line && at.segment == to.segment) {
            rows += to.row - at.row;
            return rows <= limit ? std::optional<int>(rows) : std::nullopt;
        }
        rows += RowsOf(layout, at) - at.row;
        if (rows > limit || !StepForward(at, lineCount, layout)) {
            return std::nullopt;
        }
        at.row = 0;
    }
    // Equal places give 0. A `to` above `from`, or in a segment its line does not have, is never
    // met and gives none.
    return at == to ? std::optional<int>(rows) : std::nullopt;
}
