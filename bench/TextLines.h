#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The text workload: 76-character lines of printable ASCII and blanks from
// a fixed pseudo-random sequence, so that no two lines are alike (as in a
// build log) and every run writes the same. The child writes it; the
// harness makes it again to check what reached the pane.
class TextLines
{
public:
    static constexpr std::size_t kLineWidth = 76;
    static constexpr std::size_t kLineBytes = kLineWidth + 1; // with "\n"

    // Appends the next line and its "\n" to `out`.
    void AppendLine(std::string &out)
    {
        for (std::size_t column = 0; column < kLineWidth; ++column) {
            const std::uint32_t draw = Next();
            out.push_back(draw % 7 == 0 ? ' ' : char('!' + draw % 94));
        }
        out.push_back('\n');
    }

private:
    std::uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }

    std::uint32_t m_state = 2463534242u;
};
