/*
 * Turns the profile's text into a byte count, falling back to the default for text it cannot use.
 */
#include "window/OutputBudget.h"

#include <charconv>
#include <cstdint>

#include "platform/Profile.h"

std::size_t ParseOutputBudget(const std::string &text)
{
    const char *begin = text.data();
    const char *end = text.data() + text.size();
    while (begin != end && (*begin == ' ' || *begin == '\t')) {
        ++begin;
    }
    while (end != begin && (end[-1] == ' ' || end[-1] == '\t')) {
        --end;
    }
    std::uint64_t value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    // Digits must reach the end, so "64MB" gives the default, as does a number too large for 64
    // bits or for size_t.
    if (error != std::errc() || stop != end || value == 0 || value > SIZE_MAX) {
        return kDefaultOutputBudget;
    }
    return std::size_t(value);
}

std::size_t ReadOutputBudget()
{
    return ParseOutputBudget(GetProfileString("Output", "Budget"));
}
