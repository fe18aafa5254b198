#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One colour of a character: the pane's own (Default), one of the 256
// indexed terminal colours (0-15 the standard ones), or 24-bit RGB held as
// 0x00RRGGBB.
struct TextColor
{
    enum class Kind : std::uint8_t { Default, Indexed, Rgb };

    Kind kind = Kind::Default;
    std::uint32_t value = 0;

    friend bool operator==(const TextColor &, const TextColor &) = default;
};

// How a run of characters is drawn, over the pane's colour pair.
struct TextStyle
{
    enum Flag : std::uint8_t { Bold = 1, Italic = 2, Underline = 4, Inverse = 8 };

    TextColor foreground;
    TextColor background;
    std::uint8_t flags = 0;

    bool IsDefault() const { return *this == TextStyle{}; }
    friend bool operator==(const TextStyle &, const TextStyle &) = default;
};

// A run of a line's text in one style: `start` and `length` count bytes of
// the line's UTF-8 text.
struct StyleSpan
{
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    TextStyle style;

    friend bool operator==(const StyleSpan &, const StyleSpan &) = default;
};

// One line of the pane as shown: its text as UTF-8 (no line end, no control
// characters) and the runs that are not in the default style, in order and
// not overlapping. Most lines have no spans at all.
struct StyledLine
{
    std::string text;
    std::vector<StyleSpan> spans;

    friend bool operator==(const StyledLine &, const StyledLine &) = default;
};
