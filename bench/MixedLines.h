#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The scale workload's text: lines of mixed lengths (mostly short, one in
// sixteen a long one of up to about 4 KiB, some empty), each a function of
// its index alone, so that the harness can make any one line again without
// the gigabytes before it. Printable ASCII and blanks.
class MixedLines
{
public:
    static constexpr std::size_t kLongestLine = 4199;

    // The length of line `index`, without its "\n".
    static std::size_t Length(std::uint64_t index)
    {
        const std::uint64_t draw = Draw(index);
        return draw % 16 == 0 ? 200 + std::size_t((draw >> 8) % 4000) : std::size_t((draw >> 8) % 120);
    }

    // Appends line `index` and its "\n" to `out`.
    static void AppendLine(std::uint64_t index, std::string &out)
    {
        const std::size_t length = Length(index);
        std::uint64_t state = Draw(index) | 1;
        for (std::size_t column = 0; column < length; ++column) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            const std::uint32_t pick = std::uint32_t(state >> 32);
            out.push_back(pick % 9 == 0 ? ' ' : char('!' + pick % 94));
        }
        out.push_back('\n');
    }

private:
    // splitmix64: well spread from consecutive indices.
    static std::uint64_t Draw(std::uint64_t index)
    {
        std::uint64_t z = index + 0x9e3779b97f4a7c15ull;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
};
