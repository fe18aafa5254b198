/*
 * Ties the output store, the decoder that writes into it and the line view over both together.
 * Bytes go in through the decoder, and lengths and text are read back through the view; lines from
 * the store's LineCount() on are live. Replace, Clear, Feed, AppendNotice and SetScreenSize each
 * raise the version, which tells readers that what they kept of a live line is stale.
 */
#include "pane/PaneTranscript.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <QByteArray>

#include "pane/SelectionText.h"

PaneTranscript::PaneTranscript()
    : m_pStore(std::make_unique<OutputStore>())
    , m_pDecoder(std::make_unique<TerminalDecoder>(*m_pStore))
    , m_lines(*m_pStore, *m_pDecoder)
{
}

PaneTranscript::~PaneTranscript() = default;

void PaneTranscript::Replace(const OutputStore::Limits &limits)
{
    ++m_version;
    // The decoder writes into the store, so it goes first.
    m_pDecoder.reset();
    m_pStore = std::make_unique<OutputStore>(limits);
    m_pDecoder = std::make_unique<TerminalDecoder>(*m_pStore);
    m_pDecoder->SetScreenSize(m_columns, m_rows);
    // The view was made over the old store and decoder, so it has to be made again over the new
    // pair.
    m_lines = OutputTranscript(*m_pStore, *m_pDecoder);
    m_indexShift = 0;
}

void PaneTranscript::Clear()
{
    ++m_version;
    // A save in progress notices the clearing and reports it.
    m_pStore->Clear();
    m_pDecoder->Reset();
    m_indexShift = 0;
}

void PaneTranscript::Feed(const char *data, std::size_t size)
{
    ++m_version;
    m_pDecoder->Feed(data, size);
}

void PaneTranscript::AppendNotice(const std::string &line)
{
    ++m_version;
    m_pDecoder->WriteNotice(line);
}

void PaneTranscript::SetScreenSize(int columns, int rows)
{
    ++m_version;
    m_columns = columns;
    m_rows = rows;
    m_pDecoder->SetScreenSize(columns, rows);
}

bool PaneTranscript::AddStoreNotices()
{
    if (const std::optional<std::string> notice = m_pStore->TakeSpillNotice()) {
        AppendNotice(*notice);
    }
    // Read after the notice is written, so a shift caused by writing it counts in this same call.
    // The exchange remembers the new value: going from 0 to 5 gives true once, then false while it
    // stays 5.
    const std::uint64_t shift = m_pStore->IndexShift();
    return std::exchange(m_indexShift, shift) != shift;
}

std::uint32_t PaneTranscript::LineLength(std::uint64_t line) const
{
    return std::uint32_t(m_lines.LineLength(line));
}

std::uint32_t PaneTranscript::StoredBytesOf(std::uint64_t line) const
{
    if (!IsLiveLine(line)) {
        return LineLength(line);
    }
    // Only the first live line can have its beginning in the store already; the live lines after
    // it count 0.
    return line == FirstLiveLine() && m_pStore->HasOpenLine() ? std::uint32_t(m_pStore->OpenLineBytes()) : 0;
}

std::uint64_t PaneTranscript::TextOffsetOf(PanePosition position) const
{
    const std::uint64_t stored = FirstLiveLine();
    if (position.line < stored) {
        return m_pStore->TextOffsetOf({position.line, position.column});
    }
    // Live lines are added one by one, each with its "\n": with 100 stored bytes and a first live
    // line of 4, column 3 of the second is at 100 + 5 + 3 = 108. A line or column past the end is
    // held to the last one.
    std::uint64_t offset = m_pStore->TextBytes();
    const std::uint64_t last = std::min(position.line, LineCount() - 1);
    for (std::uint64_t line = stored; line < last; ++line) {
        offset += LineLength(line) + 1;
    }
    return offset + std::min(position.column, LineLength(last));
}

PanePosition PaneTranscript::EndPosition() const
{
    const std::uint64_t last = LineCount() - 1;
    return {last, LineLength(last)};
}

std::string PaneTranscript::Utf8Between(PanePosition from, PanePosition to) const
{
    SelectionText between(*this, from, to);
    QByteArray text;
    // Step works within a time budget; a day lets this single call copy the whole range.
    between.Step(std::chrono::hours(24), text);
    return text.toStdString();
}

std::string PaneTranscript::AllText() const
{
    std::string text;
    text.reserve(std::size_t(m_lines.TextBytes()));
    m_lines.VisitLineTexts(0, [&](std::uint64_t index, std::string_view line) {
        if (index > 0) {
            text.push_back('\n');
        }
        text.append(line);
        return true;
    });
    return text;
}
