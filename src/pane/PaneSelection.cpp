/*
 * Clips the ordered selection to one line: a line between the ends is covered whole, and columns
 * past `length` are cut back to it.
 */
#include "pane/PaneSelection.h"

#include <algorithm>

PaneSelection::Range PaneSelection::InLine(std::uint64_t line, std::uint32_t length) const
{
    const PanePosition start = Start();
    const PanePosition end = End();
    if (IsEmpty() || line < start.line || line > end.line) {
        return {};
    }
    Range range;
    range.start = line == start.line ? std::min(start.column, length) : 0;
    range.end = line == end.line ? std::min(end.column, length) : length;
    if (range.end < range.start) {
        range.end = range.start;
    }
    return range;
}
