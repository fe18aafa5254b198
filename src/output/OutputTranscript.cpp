#include "output/OutputTranscript.h"

#include <algorithm>
#include <limits>
#include <string>

#include "output/OutputStore.h"
#include "output/TerminalDecoder.h"

namespace {

// Bytes [from, to) of `line` with their spans, appended to `out` at its end.
void AppendSlice(StyledLine &out, const StyledLine &line, std::uint64_t from, std::uint64_t to)
{
    // Callers may pass a `to` far past the end; cutting it here also turns a `from` past the end
    // into an empty range.
    to = std::min<std::uint64_t>(to, line.text.size());
    if (to <= from) {
        return;
    }
    // Taken before the text is appended, since the spans below are moved to start from here.
    const auto offset = std::uint32_t(out.text.size());
    out.text.append(line.text, std::size_t(from), std::size_t(to - from));
    for (const StyleSpan &span : line.spans) {
        const std::uint64_t spanFrom = std::max<std::uint64_t>(span.start, from);
        const std::uint64_t spanTo = std::min<std::uint64_t>(std::uint64_t(span.start) + span.length, to);
        if (spanTo <= spanFrom) {
            continue;
        }
        // With 3 bytes already in `out` and the range [2, 5), a span over bytes [1, 4) is cut to
        // [2, 4) and lands at 3 + 2 - 2 = 3, with length 2.
        const auto at = std::uint32_t(offset + spanFrom - from);
        // A style that runs across the joint between stored and live text stays one span instead
        // of two touching ones.
        if (!out.spans.empty() && out.spans.back().start + out.spans.back().length == at
            && out.spans.back().style == span.style) {
            out.spans.back().length += std::uint32_t(spanTo - spanFrom);
        } else {
            out.spans.push_back({at, std::uint32_t(spanTo - spanFrom), span.style});
        }
    }
}

} // namespace

std::uint64_t OutputTranscript::LineCount() const
{
    return m_pStore->LineCount() + m_pDecoder->LiveLineCount();
}

std::uint64_t OutputTranscript::FinalLineCount() const
{
    return m_pStore->LineCount();
}

bool OutputTranscript::Joined(std::uint64_t index) const
{
    return index == m_pStore->LineCount() && m_pStore->HasOpenLine();
}

std::uint64_t OutputTranscript::LineLength(std::uint64_t index) const
{
    const std::uint64_t stored = m_pStore->LineCount();
    if (index < stored) {
        return m_pStore->LineLength(index);
    }
    const std::uint64_t live = index - stored;
    if (live >= m_pDecoder->LiveLineCount()) {
        return 0;
    }
    const std::uint64_t start = Joined(index) ? m_pStore->OpenLineBytes() : 0;
    return start + m_pDecoder->LiveLine(std::size_t(live)).text.size();
}

StyledLine OutputTranscript::LineSlice(std::uint64_t index, std::uint64_t from, std::uint64_t length) const
{
    const std::uint64_t stored = m_pStore->LineCount();
    if (index < stored) {
        return m_pStore->LineSlice(index, from, length);
    }
    StyledLine slice;
    const std::uint64_t live = index - stored;
    if (live >= m_pDecoder->LiveLineCount()) {
        return slice;
    }
    // Stops at the largest value instead of wrapping: Line asks for the maximum length, which
    // would overflow with any `from` above 0.
    const std::uint64_t to = from + std::min(length, std::numeric_limits<std::uint64_t>::max() - from);
    std::uint64_t start = 0;
    if (Joined(index)) {
        start = m_pStore->OpenLineBytes();
        if (from < start) {
            slice = m_pStore->LineSlice(index, from, std::min(to, start) - from);
        }
    }
    // With 100 bytes in the open line, bytes [90, 120) take [90, 100) from the store and [0, 20)
    // from the live line. The comparisons keep the unsigned subtractions from wrapping when the
    // range starts or ends within the stored part.
    AppendSlice(slice, m_pDecoder->LiveLine(std::size_t(live)), from > start ? from - start : 0,
                to > start ? to - start : 0);
    return slice;
}

StyledLine OutputTranscript::Line(std::uint64_t index) const
{
    return LineSlice(index, 0, std::numeric_limits<std::uint64_t>::max());
}

void OutputTranscript::VisitLinePieces(std::uint64_t index, std::uint64_t from,
                                       const std::function<bool(std::string_view, std::uint64_t)> &visit) const
{
    const std::uint64_t stored = m_pStore->LineCount();
    if (index < stored) {
        m_pStore->VisitLinePieces(index, from, visit);
        return;
    }
    const std::uint64_t live = index - stored;
    if (live >= m_pDecoder->LiveLineCount()) {
        return;
    }
    std::uint64_t start = 0;
    if (Joined(index)) {
        bool bGoOn = true;
        // The store's visitor returns nothing, so the caller's answer is kept here; otherwise the
        // live part would still be visited after a stop.
        m_pStore->VisitLinePieces(index, from, [&](std::string_view piece, std::uint64_t offset) {
            bGoOn = visit(piece, offset);
            return bGoOn;
        });
        if (!bGoOn) {
            return;
        }
        start = m_pStore->OpenLineBytes();
    }
    const std::string_view text = m_pDecoder->LiveLine(std::size_t(live)).text;
    const std::uint64_t skip = std::min<std::uint64_t>(from > start ? from - start : 0, text.size());
    // An empty live text is still visited once, while a `from` at or past the end of a non-empty
    // one gives no call.
    if (skip < text.size() || text.empty()) {
        visit(text.substr(std::size_t(skip)), start + skip);
    }
}

void OutputTranscript::VisitTextPieces(std::uint64_t first, const PieceVisitor &visit) const
{
    const std::uint64_t stored = m_pStore->LineCount();
    bool bGoOn = true;
    if (first <= stored) {
        m_pStore->VisitTextPieces(first, [&](std::uint64_t index, std::uint64_t offset, std::string_view piece,
                                             bool bLineEnds) {
            bGoOn = visit(index, offset, piece, bLineEnds);
            return bGoOn;
        });
    }
    const std::size_t liveCount = m_pDecoder->LiveLineCount();
    for (std::uint64_t index = std::max(first, stored); bGoOn && index < stored + liveCount; ++index) {
        const std::uint64_t offset = Joined(index) ? m_pStore->OpenLineBytes() : 0;
        bGoOn = visit(index, offset, m_pDecoder->LiveLine(std::size_t(index - stored)).text, true);
    }
}

void OutputTranscript::VisitLineTexts(std::uint64_t first,
                                      const std::function<bool(std::uint64_t, std::string_view)> &visit) const
{
    std::string joined;
    VisitTextPieces(first, [&](std::uint64_t index, std::uint64_t offset, std::string_view piece, bool bLineEnds) {
        // A line that comes in one piece is passed on without a copy; only lines in several pieces
        // are gathered in `joined`, which starts afresh at offset 0.
        if (offset == 0 && bLineEnds) {
            return visit(index, piece);
        }
        if (offset == 0) {
            joined.clear();
        }
        joined.append(piece);
        return !bLineEnds || visit(index, joined);
    });
}

std::uint64_t OutputTranscript::TextBytes() const
{
    std::uint64_t bytes = m_pStore->TextBytes() + m_pStore->OpenLineBytes();
    const std::size_t liveCount = m_pDecoder->LiveLineCount();
    for (std::size_t live = 0; live < liveCount; ++live) {
        bytes += m_pDecoder->LiveLine(live).text.size();
    }
    // The store's count has a "\n" for each completed line, but live lines only have them in
    // between: 3 live lines add 2. This relies on there being at least one live line.
    return bytes + liveCount - 1;
}
