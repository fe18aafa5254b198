#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "output/OutputStore.h"
#include "output/OutputTranscript.h"
#include "output/TextMatcher.h"

class TerminalDecoder;

// A match: bytes of the line's UTF-8 text. A match never spans two lines.
struct TextMatch {
    std::uint64_t line = 0;
    std::uint32_t start = 0;
    std::uint32_t length = 0;

    friend bool operator==(const TextMatch &, const TextMatch &) = default;
};

// Finding text in the pane (the store's lines, then the live ones) without
// freezing the window: Step scans in time-boxed slices and the count grows.
// Matches are not kept one by one (a gigabyte of "y" holds half a billion):
// only how many fall in each stretch of lines, and a stretch is scanned
// again when its matches are asked for. The live lines are scanned at each
// question, since they may still change. A store that is cleared starts the
// count afresh.
class OutputSearch
{
public:
    OutputSearch(const OutputStore &store, const TerminalDecoder &decoder, std::string pattern, MatchCase matchCase);

    // Scans on for about `budget`; true once everything there is now has
    // been scanned. Lines appended later are scanned by later calls.
    bool Step(std::chrono::nanoseconds budget);
    // Found so far, the live lines' included.
    std::uint64_t MatchCount() const;
    bool Complete() const;

    // The first match at or after / before (line, start); wraps around;
    // none when there is none (so far).
    std::optional<TextMatch> Next(std::uint64_t line, std::uint32_t start) const;
    std::optional<TextMatch> Previous(std::uint64_t line, std::uint32_t start) const;
    // 1-based, for "N of M".
    std::uint64_t OrdinalOf(const TextMatch &match) const;
    // Every match in lines [firstLine, firstLine + lineCount): what is on
    // screen.
    std::vector<TextMatch> MatchesIn(std::uint64_t firstLine, std::uint64_t lineCount) const;
    // The matches that end after `from` and start before `to`: what is on
    // screen, which may be a part of a long line.
    std::vector<TextMatch> MatchesBetween(OutputStore::TextPosition from, OutputStore::TextPosition to) const;

private:
    // A stretch of scanned lines and the matches before it.
    struct Stretch {
        std::uint64_t firstLine = 0;
        std::uint64_t matchesBefore = 0;
    };

    void Restart();
    bool Outdated() const;
    std::uint64_t StretchMatches(std::size_t stretch) const;
    std::uint64_t StretchEnd(std::size_t stretch) const;
    std::size_t StretchOf(std::uint64_t line) const;
    // Calls `found` for every match in lines [first, end) of the
    // transcript until it returns false.
    template<typename Found>
    void Scan(std::uint64_t first, std::uint64_t end, Found found) const;
    std::uint64_t LiveMatchCount() const;
    std::optional<TextMatch> FirstFrom(std::uint64_t line, std::uint32_t start) const;
    std::optional<TextMatch> LastBefore(std::uint64_t line, std::uint32_t start) const;

    const OutputStore &m_store;
    OutputTranscript m_transcript;
    TextMatcher m_matcher;
    std::uint64_t m_generation = 0;
    std::vector<Stretch> m_stretches;
    std::uint64_t m_scannedLines = 0;
    std::uint64_t m_scannedMatches = 0;
    std::uint64_t m_stretchBytes = 0; // text in the last, open stretch
};
