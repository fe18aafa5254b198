#include "pane/PaneTranscript.h"

#include <algorithm>

PaneTranscript::PaneTranscript()
    : m_pStore(std::make_unique<OutputStore>())
    , m_pDecoder(std::make_unique<TerminalDecoder>(*m_pStore))
{
}

PaneTranscript::~PaneTranscript() = default;

void PaneTranscript::Replace(const OutputStore::Limits &limits)
{
    // The decoder writes into the store, so it goes first.
    m_pDecoder.reset();
    m_pStore = std::make_unique<OutputStore>(limits);
    m_pDecoder = std::make_unique<TerminalDecoder>(*m_pStore);
}

void PaneTranscript::Clear()
{
    // A save in progress notices the clearing and reports it.
    m_pStore->Clear();
    m_pDecoder->Reset();
}

void PaneTranscript::Feed(const char *data, std::size_t size)
{
    m_pDecoder->Feed(data, size);
}

void PaneTranscript::AppendNotice(const std::string &line)
{
    if (!m_pDecoder->OpenLine().text.empty()) {
        m_pDecoder->Feed("\n", 1);
    }
    StyledLine notice;
    notice.text = line;
    m_pStore->AppendLine(notice);
}

void PaneTranscript::AddStoreNotices()
{
    if (const std::optional<std::string> notice = m_pStore->TakeSpillNotice()) {
        AppendNotice(*notice);
    }
}

StyledLine PaneTranscript::Line(std::uint64_t index) const
{
    if (index < m_pStore->LineCount()) {
        return m_pStore->Line(index);
    }
    return m_pDecoder->OpenLine();
}

std::uint32_t PaneTranscript::LineLength(std::uint64_t line) const
{
    if (IsOpenLine(line)) {
        return std::uint32_t(m_pDecoder->OpenLine().text.size());
    }
    return std::uint32_t(m_pStore->Line(line).text.size());
}

PanePosition PaneTranscript::EndPosition() const
{
    return {LineCount() - 1, std::uint32_t(m_pDecoder->OpenLine().text.size())};
}

std::string PaneTranscript::Utf8Between(PanePosition from, PanePosition to) const
{
    std::string text;
    const std::uint64_t stored = m_pStore->LineCount();
    const auto take = [&](std::uint64_t index, std::string_view line) {
        const std::size_t start = index == from.line ? std::min<std::size_t>(from.column, line.size()) : 0;
        const std::size_t end = index == to.line ? std::min<std::size_t>(to.column, line.size()) : line.size();
        if (end > start) {
            text.append(line.substr(start, end - start));
        }
        if (index != to.line) {
            text.push_back('\n');
        }
        return index < to.line;
    };
    if (from.line < stored) {
        m_pStore->VisitLineTexts(from.line, take);
    }
    if (to.line >= stored) {
        take(stored, m_pDecoder->OpenLine().text);
    }
    return text;
}

std::string PaneTranscript::AllText() const
{
    std::string text;
    text.reserve(std::size_t(m_pStore->TextBytes()) + m_pDecoder->OpenLine().text.size());
    m_pStore->VisitLineTexts(0, [&](std::uint64_t, std::string_view line) {
        text.append(line);
        text.push_back('\n');
        return true;
    });
    text += m_pDecoder->OpenLine().text;
    return text;
}
