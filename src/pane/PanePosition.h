#pragma once

#include <compare>
#include <cstdint>

// A place in the pane's text: a line (the stored lines, then the open line)
// and a byte offset into its UTF-8 text.
struct PanePosition {
    std::uint64_t line = 0;
    std::uint32_t column = 0;

    friend auto operator<=>(const PanePosition &, const PanePosition &) = default;
};
