#include "output/OutputTranscript.h"

#include <string>

#include "output/OutputStore.h"
#include "output/TerminalDecoder.h"

namespace {

void AppendStyled(StyledLine &to, const StyledLine &from)
{
    const auto offset = std::uint32_t(to.text.size());
    to.text += from.text;
    for (StyleSpan span : from.spans) {
        span.start += offset;
        if (!to.spans.empty() && to.spans.back().start + to.spans.back().length == span.start
            && to.spans.back().style == span.style) {
            to.spans.back().length += span.length;
        } else {
            to.spans.push_back(span);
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

StyledLine OutputTranscript::Line(std::uint64_t index) const
{
    const std::uint64_t stored = m_pStore->LineCount();
    if (index < stored) {
        return m_pStore->Line(index);
    }
    const std::uint64_t live = index - stored;
    if (live >= m_pDecoder->LiveLineCount()) {
        return StyledLine{};
    }
    if (live == 0 && m_pStore->HasOpenLine()) {
        StyledLine line = m_pStore->OpenLineStart();
        AppendStyled(line, m_pDecoder->LiveLine(0));
        return line;
    }
    return m_pDecoder->LiveLine(std::size_t(live));
}

std::uint64_t OutputTranscript::LineLength(std::uint64_t index) const
{
    const std::uint64_t stored = m_pStore->LineCount();
    if (index < stored) {
        return m_pStore->Line(index).text.size();
    }
    const std::uint64_t live = index - stored;
    if (live >= m_pDecoder->LiveLineCount()) {
        return 0;
    }
    const std::uint64_t start = live == 0 ? m_pStore->OpenLineStart().text.size() : 0;
    return start + m_pDecoder->LiveLine(std::size_t(live)).text.size();
}

void OutputTranscript::VisitLineTexts(std::uint64_t first,
                                      const std::function<bool(std::uint64_t, std::string_view)> &visit) const
{
    const std::uint64_t stored = m_pStore->LineCount();
    bool bGoOn = true;
    if (first < stored) {
        m_pStore->VisitLineTexts(first, [&](std::uint64_t index, std::string_view text) {
            bGoOn = visit(index, text);
            return bGoOn;
        });
    }
    const std::size_t liveCount = m_pDecoder->LiveLineCount();
    for (std::uint64_t index = std::max(first, stored); bGoOn && index < stored + liveCount; ++index) {
        const std::size_t live = std::size_t(index - stored);
        if (live == 0 && m_pStore->HasOpenLine()) {
            const std::string joined = m_pStore->OpenLineStart().text + m_pDecoder->LiveLine(0).text;
            bGoOn = visit(index, joined);
        } else {
            bGoOn = visit(index, m_pDecoder->LiveLine(live).text);
        }
    }
}

std::uint64_t OutputTranscript::TextBytes() const
{
    std::uint64_t bytes = m_pStore->TextBytes() + m_pStore->OpenLineStart().text.size();
    const std::size_t liveCount = m_pDecoder->LiveLineCount();
    for (std::size_t live = 0; live < liveCount; ++live) {
        bytes += m_pDecoder->LiveLine(live).text.size();
    }
    return bytes + liveCount - 1;
}
