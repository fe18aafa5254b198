#pragma once

#include <algorithm>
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
    // The most bytes a match can take in the text: letters may fold to
    // fewer bytes than they have.
    std::size_t MaxMatchBytes() const { return m_pattern.size() * (m_matchCase == MatchCase::Insensitive ? 4 : 1); }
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

// Finds the matches of a TextMatcher in a line that comes in pieces (a long
// line is kept in several), exactly as ForEach finds them in the whole line:
// a match may cross from one piece into the next. It keeps only the end of
// the text seen so far that a match could still start in.
class PieceMatcher
{
public:
    explicit PieceMatcher(const TextMatcher &matcher) : m_matcher(matcher) { }

    // Calls found(start, length), in bytes of the whole line, for every
    // match that ends in `piece` (at `offset` in its line: 0 starts a line;
    // `bLineEnds` on its last piece), until it returns false. False when it
    // did.
    template<typename Found>
    bool Feed(std::uint64_t offset, std::string_view piece, bool bLineEnds, Found found)
    {
        if (offset == 0) {
            m_window.clear();
            m_windowStart = 0;
            m_lastEnd = 0;
        }
        std::string_view text = piece;
        std::uint64_t textStart = offset;
        if (!m_window.empty()) {
            m_window.append(piece);
            text = m_window;
            textStart = m_windowStart;
        }
        const std::size_t from = m_lastEnd > textStart ? std::size_t(m_lastEnd - textStart) : 0;
        bool bGoOn = true;
        m_matcher.ForEach(text.substr(std::min(from, text.size())), [&](std::uint32_t start, std::uint32_t length) {
            const std::uint64_t at = textStart + from + start;
            m_lastEnd = at + length;
            bGoOn = found(at, length);
            return bGoOn;
        });
        if (bLineEnds || !bGoOn) {
            m_window.clear();
            return bGoOn;
        }
        // What a match that goes on into the next piece could start with,
        // from a character's start.
        const std::uint64_t textEnd = textStart + text.size();
        std::uint64_t keepFrom = std::max(textEnd - std::min<std::uint64_t>(m_matcher.MaxMatchBytes(), text.size()),
                                          std::max(m_lastEnd, textStart));
        while (keepFrom < textEnd && (static_cast<unsigned char>(text[std::size_t(keepFrom - textStart)]) & 0xC0) == 0x80) {
            ++keepFrom;
        }
        std::string kept(text.substr(std::size_t(keepFrom - textStart)));
        m_window.swap(kept);
        m_windowStart = keepFrom;
        return true;
    }

private:
    const TextMatcher &m_matcher;
    std::string m_window; // the end of the text seen, and the new piece
    std::uint64_t m_windowStart = 0;
    std::uint64_t m_lastEnd = 0; // where the last match found ended
};
