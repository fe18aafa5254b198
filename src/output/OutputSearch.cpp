/*
 * Counts a pattern's matches in the stored lines in time-boxed steps, and finds single matches
 * again by rescanning. Step keeps no match positions, only stretches of lines with the number of
 * matches before each, so a query can go straight to the right stretch and skip those without
 * matches. Lines past the stored ones can still change, so they are scanned afresh for each query
 * and join counts and navigation only when every stored line has been counted. A cleared store
 * makes the counts outdated until the next Step starts over.
 */
#include "output/OutputSearch.h"

#include <algorithm>
#include <limits>

#include "output/OutputStore.h"
#include "output/TerminalDecoder.h"

namespace {

// A stretch closes once it holds this much text, so finding a match again
// rescans at most this much (plus the stretches without any).
constexpr std::uint64_t kStretchBytes = 64 * 1024;
// Past this far into a line, the matches on screen are looked for from a
// little before the screen's first byte (a line of many megabytes is not
// scanned from its start at every paint).
constexpr std::uint64_t kFarIntoLine = 64 * 1024;
// The clock is read after this much scanned text.
constexpr std::uint64_t kClockBytes = 256 * 1024;

} // namespace

OutputSearch::OutputSearch(const OutputStore &store, const TerminalDecoder &decoder, std::string pattern,
                           MatchCase matchCase)
    : m_store(store), m_transcript(store, decoder), m_matcher(std::move(pattern), matchCase)
{
    Restart();
}

void OutputSearch::Restart()
{
    m_generation = m_store.Generation();
    // One stretch is there from the start, so StretchOf has one to return for any scanned line.
    m_stretches.assign(1, Stretch{});
    m_scannedLines = 0;
    m_scannedMatches = 0;
    m_stretchBytes = 0;
}

// The store was cleared since the lines were counted.
bool OutputSearch::Outdated() const
{
    // The second test also catches a store that now holds fewer lines than were counted.
    return m_generation != m_store.Generation() || m_scannedLines > m_store.LineCount();
}

bool OutputSearch::Step(std::chrono::nanoseconds budget)
{
    if (Outdated()) {
        Restart();
    }
    if (m_matcher.Empty()) {
        m_scannedLines = m_store.LineCount();
        return true;
    }
    const auto deadline = std::chrono::steady_clock::now() + budget;
    std::uint64_t sinceClock = 0;
    // A new matcher for each step is enough: the clock stops a step only after a line's end, so no
    // match is cut between two steps.
    PieceMatcher pieces(m_matcher);
    const std::uint64_t stored = m_store.LineCount();
    m_store.VisitTextPieces(m_scannedLines, [&](std::uint64_t index, std::uint64_t offset, std::string_view piece,
                                                bool bLineEnds) {
        if (index >= stored) {
            return false; // the open line may still change
        }
        pieces.Feed(offset, piece, bLineEnds, [&](std::uint64_t, std::uint64_t) {
            ++m_scannedMatches;
            return true;
        });
        m_stretchBytes += piece.size();
        sinceClock += piece.size();
        if (!bLineEnds) {
            return true;
        }
        ++m_scannedLines;
        // The line's end counts as a byte, so empty lines close stretches and reach the clock too:
        // 65536 of them fill one stretch.
        m_stretchBytes += 1;
        sinceClock += 1;
        if (m_stretchBytes >= kStretchBytes) {
            m_stretches.push_back({m_scannedLines, m_scannedMatches});
            m_stretchBytes = 0;
        }
        if (sinceClock >= kClockBytes) {
            sinceClock = 0;
            // Read only here, so even a budget of zero gets through about 256 KiB when there is
            // that much, and progress is sure.
            return std::chrono::steady_clock::now() < deadline;
        }
        return true;
    });
    return Complete();
}

bool OutputSearch::Complete() const
{
    // Turns false again when more lines are stored, until Step has counted them.
    return !Outdated() && m_scannedLines == m_store.LineCount();
}

std::uint64_t OutputSearch::MatchCount() const
{
    if (Outdated()) {
        return 0;
    }
    // Grows while the stored lines are being counted. The live part is rescanned at each call.
    return m_scannedMatches + (Complete() ? LiveMatchCount() : 0);
}

std::uint64_t OutputSearch::StretchEnd(std::size_t stretch) const
{
    // The last stretch is still open and ends where the counting has got to.
    return stretch + 1 < m_stretches.size() ? m_stretches[stretch + 1].firstLine : m_scannedLines;
}

std::uint64_t OutputSearch::StretchMatches(std::size_t stretch) const
{
    // A difference of running totals: 40 before this stretch and 47 before the next make 7.
    const std::uint64_t end = stretch + 1 < m_stretches.size() ? m_stretches[stretch + 1].matchesBefore
                                                                : m_scannedMatches;
    return end - m_stretches[stretch].matchesBefore;
}

// The stretch that holds `line` (a scanned line).
std::size_t OutputSearch::StretchOf(std::uint64_t line) const
{
    auto it = std::upper_bound(m_stretches.begin(), m_stretches.end(), line,
                               [](std::uint64_t l, const Stretch &stretch) { return l < stretch.firstLine; });
    return std::size_t(it - m_stretches.begin()) - 1;
}

// Shows `found` the matches of lines [first, end) in order, until it returns false. It reads the
// transcript, live lines included, and does not depend on what Step has counted.
template<typename Found>
void OutputSearch::Scan(std::uint64_t first, std::uint64_t end, Found found) const
{
    PieceMatcher pieces(m_matcher);
    m_transcript.VisitTextPieces(first, [&](std::uint64_t index, std::uint64_t offset, std::string_view piece,
                                            bool bLineEnds) {
        if (index >= end) {
            return false;
        }
        return pieces.Feed(offset, piece, bLineEnds, [&](std::uint64_t start, std::uint64_t length) {
            return found(TextMatch{index, std::uint32_t(start), std::uint32_t(length)});
        });
    });
}

// Counted, not kept: a long live line may hold millions.
std::uint64_t OutputSearch::LiveMatchCount() const
{
    std::uint64_t count = 0;
    Scan(m_store.LineCount(), m_transcript.LineCount(), [&](const TextMatch &) {
        ++count;
        return true;
    });
    return count;
}

std::vector<TextMatch> OutputSearch::MatchesIn(std::uint64_t firstLine, std::uint64_t lineCount) const
{
    std::vector<TextMatch> matches;
    const std::uint64_t end = lineCount > std::numeric_limits<std::uint64_t>::max() - firstLine
        ? std::numeric_limits<std::uint64_t>::max()
        : firstLine + lineCount;
    Scan(firstLine, end, [&](const TextMatch &match) {
        matches.push_back(match);
        return true;
    });
    return matches;
}

std::vector<TextMatch> OutputSearch::MatchesBetween(OutputStore::TextPosition from, OutputStore::TextPosition to) const
{
    std::vector<TextMatch> matches;
    if (Outdated() || m_matcher.Empty() || to.line < from.line) {
        return matches;
    }
    const auto take = [&](std::uint64_t line, std::uint64_t start, std::uint64_t length) {
        // `to` is exclusive, and matches come in order, so the first one at or past it ends the
        // search.
        if (line == to.line && start >= to.offset) {
            return false;
        }
        // A match that began before `from` but reaches past it is kept: with `from` at 100, one at
        // 95 needs a length of 6 or more.
        if (line > from.line || start + length > from.offset) {
            matches.push_back({line, std::uint32_t(start), std::uint32_t(length)});
        }
        return true;
    };
    // Far into a long line the scan starts a little before `from`, not at
    // the line's start.
    PieceMatcher pieces(m_matcher);
    std::uint64_t first = from.line;
    if (from.offset > kFarIntoLine) {
        bool bGoOn = true;
        // A match that reaches past `from` cannot start further back than the longest match.
        // Offsets still count from the line's start.
        const std::uint64_t back = from.offset - std::min<std::uint64_t>(from.offset, m_matcher.MaxMatchBytes());
        m_transcript.VisitLinePieces(from.line, back, [&](std::string_view piece, std::uint64_t offset) {
            // VisitLinePieces does not tell where the line ends, so it is worked out from the
            // line's length.
            const bool bLineEnds = offset + piece.size() >= m_transcript.LineLength(from.line);
            bGoOn = pieces.Feed(offset, piece, bLineEnds, [&](std::uint64_t start, std::uint64_t length) {
                return take(from.line, start, length);
            });
            return bGoOn && !bLineEnds;
        });
        if (!bGoOn || from.line == to.line) {
            return matches;
        }
        ++first;
    }
    Scan(first, to.line + 1, [&](const TextMatch &match) { return take(match.line, match.start, match.length); });
    return matches;
}

// At or after (line, start), without wrapping; only what has been counted.
std::optional<TextMatch> OutputSearch::FirstFrom(std::uint64_t line, std::uint32_t start) const
{
    std::optional<TextMatch> result;
    auto take = [&](const TextMatch &match) {
        // The scans begin at `line` or later, so a match on another line is after the position.
        if (match.line > line || match.start >= start) {
            result = match;
            return false;
        }
        return true;
    };
    if (line < m_scannedLines) {
        std::size_t stretch = StretchOf(line);
        Scan(line, StretchEnd(stretch), take);
        for (++stretch; !result && stretch < m_stretches.size(); ++stretch) {
            // The counts alone rule a stretch out, without reading its text.
            if (StretchMatches(stretch) > 0) {
                Scan(m_stretches[stretch].firstLine, StretchEnd(stretch), take);
            }
        }
    }
    // Before the count is complete, going on to the live lines could pass over matches in stored
    // lines not yet scanned.
    if (!result && Complete() && line < m_transcript.LineCount()) {
        Scan(std::max(line, m_store.LineCount()), m_transcript.LineCount(), take);
    }
    return result;
}

// Before (line, start), without wrapping; only what has been counted.
std::optional<TextMatch> OutputSearch::LastBefore(std::uint64_t line, std::uint32_t start) const
{
    std::optional<TextMatch> result;
    auto keep = [&](const TextMatch &match) {
        if (match.line < line || match.start < start) {
            // Each match before the position replaces the last one, so the closest is left when
            // the scan stops.
            result = match;
            return true;
        }
        return false;
    };
    const std::uint64_t firstLive = m_store.LineCount();
    if (Complete() && line >= firstLive) {
        // Limited before the 1 is added, as Previous passes the largest line number to mean the
        // end.
        const std::uint64_t end = std::min(line, m_transcript.LineCount() - 1) + 1;
        Scan(firstLive, end, keep);
    }
    if (result || m_scannedLines == 0) {
        return result;
    }
    const std::uint64_t last = std::min(line, m_scannedLines - 1);
    // Stretches are tried from the last to the first, but each is scanned forward. The condition
    // lowers the index before the body uses it, hence the + 1.
    for (std::size_t stretch = StretchOf(last) + 1; !result && stretch-- > 0;) {
        if (StretchMatches(stretch) > 0) {
            Scan(m_stretches[stretch].firstLine, std::min(last + 1, StretchEnd(stretch)), keep);
        }
    }
    return result;
}

std::optional<TextMatch> OutputSearch::Next(std::uint64_t line, std::uint32_t start) const
{
    if (Outdated()) {
        return std::nullopt;
    }
    // A match exactly at the position counts, so to move on from one the caller passes a start
    // past its own.
    if (auto match = FirstFrom(line, start)) {
        return match;
    }
    return FirstFrom(0, 0);
}

std::optional<TextMatch> OutputSearch::Previous(std::uint64_t line, std::uint32_t start) const
{
    if (Outdated()) {
        return std::nullopt;
    }
    if (auto match = LastBefore(line, start)) {
        return match;
    }
    // Wraps to the last match; a lone match is therefore found again from its own position.
    return LastBefore(std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::uint32_t>::max());
}

std::uint64_t OutputSearch::OrdinalOf(const TextMatch &match) const
{
    if (Outdated()) {
        return 0;
    }
    std::uint64_t before = 0;
    std::uint64_t first = match.line;
    if (match.line < m_scannedLines) {
        const Stretch &stretch = m_stretches[StretchOf(match.line)];
        before = stretch.matchesBefore;
        first = stretch.firstLine;
    } else {
        // A line not counted yet, or a live one: the scan goes on from where the counting stands.
        before = m_scannedMatches;
        first = m_scannedLines;
    }
    Scan(first, match.line + 1, [&](const TextMatch &found) {
        if (found.line < match.line || found.start < match.start) {
            ++before;
            return true;
        }
        return false;
    });
    // Counted from 1: the third match of a stretch with 40 before it is number 43.
    return before + 1;
}
