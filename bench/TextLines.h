#pragma once

#include <array>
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

    // Appends the next line and its "\n" to `out`. Each draw gives four
    // characters through a table, written in place: the child must write
    // faster than the program reads, or the figure would measure the child.
    void AppendLine(std::string &out)
    {
        static_assert(kLineWidth % 4 == 0);
        const std::size_t at = out.size();
        out.resize(at + kLineBytes);
        char *line = out.data() + at;
        for (std::size_t column = 0; column < kLineWidth; column += 4) {
            const std::uint32_t draw = Next();
            for (std::size_t k = 0; k < 4; ++k) {
                line[column + k] = Alphabet()[(draw >> (8 * k)) & 0xFF];
            }
        }
        line[kLineWidth] = '\n';
    }

private:
    // A byte's character: printable ASCII, about one in seven a blank.
    static const char *Alphabet()
    {
        static const auto table = [] {
            std::array<char, 256> characters{};
            for (std::size_t byte = 0; byte < characters.size(); ++byte) {
                characters[byte] = byte % 7 == 0 ? ' ' : char('!' + byte % 94);
            }
            return characters;
        }();
        return table.data();
    }

    std::uint32_t Next()
    {
        m_state ^= m_state << 13;
        m_state ^= m_state >> 17;
        m_state ^= m_state << 5;
        return m_state;
    }

    std::uint32_t m_state = 2463534242u;
};
