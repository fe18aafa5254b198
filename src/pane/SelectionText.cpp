/*
 * Copies a selection out of the transcript in time slices. Step picks up at m_nextLine and
 * m_nextOffset, finishes a line begun earlier, then visits the lines after it; both visits hand
 * their pieces to Take. Take clips a piece to the selection, moves the resume point and returns
 * false to stop the visit. The transcript is held by reference and must outlive this object.
 */
#include "pane/SelectionText.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "pane/PaneTranscript.h"

namespace {

// The clock is read after this much text.
constexpr std::uint64_t kClockBytes = 256 * 1024;

} // namespace

// An empty or reversed range has size 0 and is done from the start.
SelectionText::SelectionText(const PaneTranscript &transcript, PanePosition from, PanePosition to)
    : m_transcript(transcript)
    , m_from(from)
    , m_to(to)
    , m_generation(transcript.Generation())
    , m_size(from < to ? transcript.TextOffsetOf(to) - transcript.TextOffsetOf(from) : 0)
    , m_nextLine(from.line)
    , m_nextOffset(from.column)
    , m_bDone(!(from < to))
{
}

bool SelectionText::Take(std::uint64_t index, std::uint64_t offset, std::string_view piece, bool bLineEnds,
                         QByteArray &out)
{
    if (index > m_to.line) {
        m_bDone = true;
        return false;
    }
    const std::uint64_t lineFrom = index == m_from.line ? m_from.column : 0;
    const std::uint64_t lineTo = index == m_to.line ? m_to.column : std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t pieceEnd = offset + piece.size();
    // With a selection from column 3, a piece of 6 bytes at offset 2 gives start 3 and end 8: five
    // bytes, from the piece's second on.
    const std::uint64_t start = std::max(offset, lineFrom);
    const std::uint64_t end = std::min(pieceEnd, lineTo);
    if (end > start) {
        out.append(piece.data() + (start - offset), qsizetype(end - start));
        m_made += end - start;
    }
    // Moved before any return below, so a stopped step neither repeats nor skips a piece.
    m_nextLine = index;
    m_nextOffset = pieceEnd;
    if (index == m_to.line && (bLineEnds || pieceEnd >= lineTo)) {
        m_bDone = true;
        return false;
    }
    if (bLineEnds) {
        out.append('\n');
        ++m_made;
        m_nextLine = index + 1;
        m_nextOffset = 0;
    }
    // Counts what the caller already had in `out`, too.
    if (out.size() >= m_limit) {
        return false;
    }
    // The extra 1 lets empty lines count towards the next clock reading.
    m_sinceClock += piece.size() + 1;
    if (m_sinceClock >= kClockBytes) {
        m_sinceClock = 0;
        return std::chrono::steady_clock::now() < m_until;
    }
    return true;
}

bool SelectionText::Step(std::chrono::nanoseconds budget, QByteArray &out, qsizetype limit)
{
    if (m_bDone || m_bLost) {
        return m_bDone;
    }
    if (m_transcript.Generation() != m_generation) {
        m_bLost = true;
        return false;
    }
    m_until = std::chrono::steady_clock::now() + budget;
    m_limit = limit;
    m_sinceClock = 0;
    bool bGoOn = true;
    if (m_nextOffset > 0) {
        // The rest of a line a step ended in.
        const std::uint64_t line = m_nextLine;
        const std::uint64_t length = m_transcript.LineLength(line);
        if (m_nextOffset >= length) {
            // Nothing is left of the line but its end: the empty piece makes Take add the "\n" or
            // finish.
            bGoOn = Take(line, length, {}, true, out);
        } else {
            m_transcript.VisitLinePieces(line, m_nextOffset, [&](std::string_view piece, std::uint64_t offset) {
                bGoOn = Take(line, offset, piece, offset + piece.size() >= length, out);
                return bGoOn;
            });
        }
    }
    if (bGoOn && !m_bDone) {
        m_transcript.VisitTextPieces(m_nextLine, [&](std::uint64_t index, std::uint64_t offset, std::string_view piece,
                                                     bool bLineEnds) { return Take(index, offset, piece, bLineEnds, out); });
    }
    // The selection may reach past the last line; running out of lines ends it as well.
    if (!m_bDone && m_nextLine >= m_transcript.LineCount()) {
        m_bDone = true;
    }
    return m_bDone;
}

double SelectionText::Progress() const
{
    return m_bDone || m_size == 0 ? 1.0 : std::min(1.0, double(m_made) / double(m_size));
}
