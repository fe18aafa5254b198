#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class MatchCase { Sensitive, Insensitive };

// Finds a pattern in one line of UTF-8 text, every match in turn, not
// overlapping. Without regard to case, both sides are compared with their
// letters folded (Unicode simple case folding), and matches are still given
// in bytes of the line as it is.
class TextMatcher
{
public:
    TextMatcher(std::string pattern, MatchCase matchCase);

    bool Empty() const { return m_pattern.empty(); }
    // Calls found(start, length) for every match in `line`, in order, until
    // it returns false.
    template<typename Found>
    void ForEach(std::string_view line, Found found) const
    {
        if (m_pattern.empty()) {
            return;
        }
        std::string_view text = line;
        const bool bMapped = m_matchCase == MatchCase::Insensitive && Fold(line);
        if (m_matchCase == MatchCase::Insensitive) {
            text = m_folded;
        }
        std::size_t from = 0;
        while (from + m_pattern.size() <= text.size()) {
            const std::size_t at = text.find(m_pattern, from);
            if (at == std::string_view::npos) {
                return;
            }
            const std::size_t end = at + m_pattern.size();
            const std::uint32_t start = bMapped ? m_offsets[at] : std::uint32_t(at);
            const std::uint32_t stop = bMapped ? m_offsets[end] : std::uint32_t(end);
            if (!found(start, stop - start)) {
                return;
            }
            from = end;
        }
    }

private:
    // Folds `line` into m_folded; true when the folded text's offsets
    // differ from the line's, and m_offsets then maps them back.
    bool Fold(std::string_view line) const;

    std::string m_pattern;
    MatchCase m_matchCase;
    mutable std::string m_folded;
    mutable std::vector<std::uint32_t> m_offsets;
};
