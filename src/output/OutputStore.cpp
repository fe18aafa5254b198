#include "output/OutputStore.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "output/LineEnd.h"
#include "output/SpillFile.h"
#include "platform/BaseDirectories.h"

namespace {

// A line start is remembered for every kCheckpointLines-th line of a block;
// the lines between are found by looking for their "\n".
constexpr std::uint32_t kCheckpointLines = 128;
// Blocks read back from the spill file that stay at hand.
constexpr std::size_t kCacheBlocks = 4;
// After a failed spill, how many new blocks until the next try.
constexpr std::size_t kSpillRetryBlocks = 16;

// One style span as kept in a block (and written to the spill file): fixed
// layout, no padding, so a block's spans go to the file as they are.
struct SpanRecord {
    std::uint32_t line = 0; // within the block
    std::uint32_t start = 0;
    std::uint32_t length = 0;
    std::uint8_t foregroundKind = 0;
    std::uint8_t backgroundKind = 0;
    std::uint8_t flags = 0;
    std::uint8_t unused = 0;
    std::uint32_t foreground = 0;
    std::uint32_t background = 0;
};
static_assert(sizeof(SpanRecord) == 24);

SpanRecord ToRecord(std::uint32_t line, const StyleSpan &span)
{
    SpanRecord record;
    record.line = line;
    record.start = span.start;
    record.length = span.length;
    record.foregroundKind = std::uint8_t(span.style.foreground.kind);
    record.backgroundKind = std::uint8_t(span.style.background.kind);
    record.flags = span.style.flags;
    record.foreground = span.style.foreground.value;
    record.background = span.style.background.value;
    return record;
}

StyleSpan FromRecord(const SpanRecord &record)
{
    StyleSpan span;
    span.start = record.start;
    span.length = record.length;
    span.style.foreground = {TextColor::Kind(record.foregroundKind), record.foreground};
    span.style.background = {TextColor::Kind(record.backgroundKind), record.background};
    span.style.flags = record.flags;
    return span;
}

// "64 MiB", "48 KiB".
std::string SizeText(std::size_t bytes)
{
    return bytes >= (std::size_t(1) << 20) ? std::to_string(bytes >> 20) + " MiB" : std::to_string(bytes >> 10) + " KiB";
}

} // namespace

struct OutputStore::Block {
    static constexpr std::uint32_t kNoLineEnd = 0xFFFFFFFF;

    std::uint64_t firstLine = 0; // the line its first byte belongs to
    std::uint32_t lineCount = 0; // lines with bytes here, a continued first and an open last included
    bool bContinued = false;     // its first line began in an earlier block
    bool bOpenEnd = false;       // its last line has no "\n" here: it goes on
    // The lines, each followed by "\n" (but an open last one), their spans
    // in line order, and the offset in `text` of line k * kCheckpointLines.
    // All three are empty while the block is in the spill file, so a
    // spilled block costs a few dozen bytes of memory however short its
    // lines.
    std::string text;
    std::vector<SpanRecord> spans;
    std::vector<std::uint32_t> checkpoints;
    // Kept when spilled, so the length of a line over several blocks is
    // known without reading them back: where the last line starts and where
    // the first one ends.
    std::uint32_t lastLineStart = 0;
    std::uint32_t firstLineEnd = kNoLineEnd;
    // The sizes of the three, recorded when the block is spilled.
    std::size_t textSize = 0;
    std::size_t spanCount = 0;
    std::size_t checkpointCount = 0;
    std::uint64_t fileOffset = 0;
    bool bSpilled = false;

    std::size_t MemoryBytes() const
    {
        return text.capacity() + spans.capacity() * sizeof(SpanRecord)
            + checkpoints.capacity() * sizeof(std::uint32_t);
    }
    std::uint64_t LastLine() const { return firstLine + lineCount - 1; }
    std::size_t TextSize() const { return bSpilled ? textSize : text.size(); }

    // Where line `line` of the block starts in `text` (the block must be in
    // memory).
    std::size_t LineOffset(std::uint32_t line) const
    {
        std::size_t offset = checkpoints[line / kCheckpointLines];
        for (std::uint32_t skip = line % kCheckpointLines; skip > 0; --skip) {
            offset = text.find('\n', offset) + 1;
        }
        return offset;
    }
    // Where the line starting at `offset` ends: its "\n" or the text's end.
    std::size_t LineEnd(std::size_t offset) const { return std::min(text.find('\n', offset), text.size()); }
    // Whether line `line` goes on in the next block.
    bool Continues(std::uint32_t line) const { return bOpenEnd && line + 1 == lineCount; }

    // Appends the spans of line `line` to `out`, shifted by `shift`.
    void LineSpans(std::uint32_t line, std::vector<StyleSpan> &out, std::uint64_t shift = 0) const
    {
        auto it = std::lower_bound(spans.begin(), spans.end(), line,
                                   [](const SpanRecord &record, std::uint32_t l) { return record.line < l; });
        for (; it != spans.end() && it->line == line; ++it) {
            StyleSpan span = FromRecord(*it);
            span.start += std::uint32_t(shift);
            if (!out.empty() && out.back().start + out.back().length == span.start && out.back().style == span.style) {
                out.back().length += span.length;
            } else {
                out.push_back(span);
            }
        }
    }
};

OutputStore::OutputStore() : OutputStore(Limits()) { }

OutputStore::OutputStore(Limits limits, std::string spillFolder)
    : m_limits(limits), m_spillFolder(std::move(spillFolder))
{
    // Offsets within a block are 32-bit.
    m_limits.blockBytes = std::clamp<std::size_t>(m_limits.blockBytes, 64, std::size_t(1) << 30);
}

OutputStore::~OutputStore() = default;

std::string OutputStore::DefaultSpillFolder()
{
    for (const char *name : {"XDG_CACHE_HOME", "TMPDIR"}) {
        std::string folder = wixen::xdg::AbsolutePathVariable(name);
        if (!folder.empty()) {
            return folder;
        }
    }
    return "/tmp";
}

void OutputStore::AppendLine(std::string_view text, const std::vector<StyleSpan> &spans)
{
    Append(text, spans, true);
}

void OutputStore::AppendPlainLine(std::string_view text)
{
    static const std::vector<StyleSpan> kNoSpans;
    Append(text, kNoSpans, true);
}

void OutputStore::AppendPlainLines(std::string_view lines)
{
    const std::size_t blockBytes = m_limits.blockBytes;
    while (!lines.empty()) {
        // The lines that start within the tail block's room go into it, as
        // Append would put them there one by one. A line that Append would
        // cut at the block's end, and the end of an open line, take its way.
        std::size_t take = 0;
        if (!m_bLineOpen && !m_blocks.empty() && m_blocks.back()->text.size() < blockBytes) {
            const std::size_t room = blockBytes - m_blocks.back()->text.size();
            take = lines.size() <= room ? lines.size() : lines.find('\n', room - 1) + 1;
            const std::size_t lastStart = take >= 2 ? lines.rfind('\n', take - 2) + 1 : 0;
            const std::size_t lastLength = take - 1 - lastStart;
            if (lastLength > room - lastStart && lastLength > blockBytes / 8) {
                take = lastStart;
            }
        }
        if (take == 0) {
            const std::size_t end = lines.find('\n');
            AppendPlainLine(lines.substr(0, end));
            lines.remove_prefix(end + 1);
            continue;
        }
        Block &tail = *m_blocks.back();
        const std::size_t before = tail.MemoryBytes();
        const std::size_t at = tail.text.size();
        tail.text.append(lines.data(), take);
        const char *const text = tail.text.data();
        std::uint32_t count = 0;
        for (std::size_t start = at, end = at + take; start < end; ++count) {
            if (tail.lineCount % kCheckpointLines == 0) {
                tail.checkpoints.push_back(std::uint32_t(start));
            }
            tail.lastLineStart = std::uint32_t(start);
            ++tail.lineCount;
            start = std::size_t(FindLineEnd(text + start, text + end) - text);
            if (tail.firstLineEnd == Block::kNoLineEnd) {
                tail.firstLineEnd = std::uint32_t(start);
            }
            ++start;
        }
        tail.bOpenEnd = false;
        m_residentBytes += tail.MemoryBytes() - before;
        m_lineCount += count;
        m_textBytes += take;
        lines.remove_prefix(take);
        KeepWithinBudget();
    }
}

void OutputStore::AppendLinePiece(std::string_view text, const std::vector<StyleSpan> &spans)
{
    Append(text, spans, false);
}

// A new block for what follows; it continues the open line when there is
// one.
OutputStore::Block &OutputStore::NewBlock()
{
    CloseTailBlock();
    auto block = std::make_unique<Block>();
    block->firstLine = m_lineCount;
    block->bContinued = m_bLineOpen;
    // The buffer of the block spilled last, if there is one: a fresh one
    // costs a page fault for every page it fills.
    block->text.swap(m_spareText);
    block->text.reserve(m_limits.blockBytes + m_limits.blockBytes / 8);
    m_residentBytes += block->MemoryBytes();
    m_blocks.push_back(std::move(block));
    ++m_blocksMade;
    return *m_blocks.back();
}

// Adds `text` to the open line (a new line when there is none), and ends
// it when `bEnds`. Text that does not fit in the tail block goes on in new
// ones, cut between characters; a short line that does not fit stays whole
// in the block it starts in, which grows a little past its size, so that
// most lines are in one piece.
void OutputStore::Append(std::string_view text, const std::vector<StyleSpan> &spans, bool bEnds)
{
    const std::size_t blockBytes = m_limits.blockBytes;
    Block *block = m_blocks.empty() || m_blocks.back()->text.size() >= blockBytes ? &NewBlock() : m_blocks.back().get();
    std::size_t consumed = 0;
    for (;;) {
        Block &tail = *block;
        const std::size_t before = tail.MemoryBytes();
        const bool bStartsLine = !(tail.lineCount > 0 && tail.bOpenEnd);
        if (bStartsLine) {
            if (tail.lineCount % kCheckpointLines == 0) {
                tail.checkpoints.push_back(std::uint32_t(tail.text.size()));
            }
            tail.lastLineStart = std::uint32_t(tail.text.size());
            ++tail.lineCount;
        }
        const std::size_t remaining = text.size() - consumed;
        const std::size_t room = tail.text.size() < blockBytes ? blockBytes - tail.text.size() : 0;
        std::size_t take = remaining;
        if (remaining > room && remaining > blockBytes / 8) {
            take = room;
            while (take > 0 && (static_cast<unsigned char>(text[consumed + take]) & 0xC0) == 0x80) {
                --take;
            }
        }
        const std::size_t at = tail.text.size();
        const std::size_t pieceOffset = at - tail.lastLineStart;
        const std::string_view piece = text.substr(consumed, take);
        tail.text.append(piece);
        // A line never holds a line end; one would break the index, so it
        // shows as a blank instead.
        if (piece.find('\n') != std::string_view::npos) {
            std::replace(tail.text.begin() + std::ptrdiff_t(at), tail.text.end(), '\n', ' ');
        }
        const auto localLine = std::uint32_t(tail.lineCount - 1);
        for (const StyleSpan &span : spans) {
            const std::size_t from = std::max<std::size_t>(span.start, consumed);
            const std::size_t to = std::min<std::size_t>(std::size_t(span.start) + span.length, consumed + take);
            if (to <= from) {
                continue;
            }
            StyleSpan part = span;
            part.start = std::uint32_t(pieceOffset + from - consumed);
            part.length = std::uint32_t(to - from);
            if (!tail.spans.empty()) {
                SpanRecord &last = tail.spans.back();
                if (last.line == localLine && last.start + last.length == part.start
                    && FromRecord(last).style == part.style) {
                    last.length += part.length;
                    continue;
                }
            }
            tail.spans.push_back(ToRecord(localLine, part));
        }
        consumed += take;
        const bool bDone = consumed == text.size();
        if (bDone && bEnds) {
            if (tail.firstLineEnd == Block::kNoLineEnd) {
                tail.firstLineEnd = std::uint32_t(tail.text.size());
            }
            tail.text.push_back('\n');
        }
        tail.bOpenEnd = !(bDone && bEnds);
        m_residentBytes += tail.MemoryBytes() - before;
        if (bDone) {
            break;
        }
        m_bLineOpen = true; // the new block continues this line
        block = &NewBlock();
    }
    if (bEnds) {
        ++m_lineCount;
        m_textBytes += m_openLineBytes + text.size() + 1;
        m_openLineBytes = 0;
        m_bLineOpen = false;
    } else {
        m_openLineBytes += text.size();
        m_bLineOpen = true;
    }
    KeepWithinBudget();
}

void OutputStore::KeepWithinBudget()
{
    if (m_residentBytes > m_limits.residentBudget) {
        SpillOverBudget();
        if (m_residentBytes > kCeilingBudgets * m_limits.residentBudget) {
            // One more try before anything goes: the disk may have room by
            // now.
            m_retryAtBlocksMade = 0;
            SpillOverBudget();
        }
        if (m_residentBytes > kCeilingBudgets * m_limits.residentBudget) {
            DropOldest();
        }
    }
}

// A full block gives back room it did not use: the spans' always, the
// text's only when a long last line made it grow well past its reserve
// (copying a whole block for a few unused bytes is not worth it).
void OutputStore::CloseTailBlock()
{
    if (m_blocks.empty()) {
        return;
    }
    Block &block = *m_blocks.back();
    const std::size_t before = block.MemoryBytes();
    if (block.text.capacity() > block.text.size() + m_limits.blockBytes / 4) {
        block.text.shrink_to_fit();
    }
    block.spans.shrink_to_fit();
    block.checkpoints.shrink_to_fit();
    m_residentBytes -= before - block.MemoryBytes();
}

std::uint64_t OutputStore::LineCount() const
{
    return Public(m_lineCount);
}

std::uint64_t OutputStore::TextBytes() const
{
    return m_textBytes + (m_bDropped ? m_dropNotice.size() + 1 : 0);
}

std::shared_ptr<const OutputStore::Block> OutputStore::Loaded(const Block &block) const
{
    if (!block.bSpilled) {
        // Not owned by the pointer: a block in memory lives as long as the
        // store is not changed.
        return std::shared_ptr<const Block>(std::shared_ptr<const Block>(), &block);
    }
    for (std::size_t i = 0; i < m_cache.size(); ++i) {
        if (m_cache[i]->fileOffset == block.fileOffset) {
            std::rotate(m_cache.begin(), m_cache.begin() + std::ptrdiff_t(i), m_cache.begin() + std::ptrdiff_t(i) + 1);
            return m_cache.front();
        }
    }
    auto copy = std::make_shared<Block>();
    copy->firstLine = block.firstLine;
    copy->lineCount = block.lineCount;
    copy->bContinued = block.bContinued;
    copy->bOpenEnd = block.bOpenEnd;
    copy->lastLineStart = block.lastLineStart;
    copy->firstLineEnd = block.firstLineEnd;
    copy->fileOffset = block.fileOffset;
    copy->text.resize(block.textSize);
    copy->spans.resize(block.spanCount);
    copy->checkpoints.resize(block.checkpointCount);
    const std::size_t spanBytes = block.spanCount * sizeof(SpanRecord);
    const bool bRead = m_spillFile
        && m_spillFile->Read(block.fileOffset, copy->text.data(), block.textSize)
        && m_spillFile->Read(block.fileOffset + block.textSize, copy->spans.data(), spanBytes)
        && m_spillFile->Read(block.fileOffset + block.textSize + spanBytes, copy->checkpoints.data(),
                             block.checkpointCount * sizeof(std::uint32_t));
    if (!bRead) {
        copy->text.assign(block.lineCount - (block.bOpenEnd ? 1 : 0), '\n');
        copy->spans.clear();
        for (std::uint32_t k = 0; k < copy->checkpoints.size(); ++k) {
            copy->checkpoints[k] = k * kCheckpointLines;
        }
    }
    if (m_cache.size() >= kCacheBlocks) {
        m_cache.pop_back();
    }
    m_cache.insert(m_cache.begin(), copy);
    return copy;
}

// The block where line `line` starts: the first whose last line is at or
// after it.
std::size_t OutputStore::FirstBlockOf(std::uint64_t line) const
{
    const auto it = std::partition_point(m_blocks.begin(), m_blocks.end(),
                                         [&](const std::unique_ptr<Block> &block) { return block->LastLine() < line; });
    return std::size_t(it - m_blocks.begin());
}

template<typename Piece>
void OutputStore::ForEachPiece(std::uint64_t index, std::uint64_t from, Piece piece) const
{
    if (index < m_firstKept || index > m_lineCount || (index == m_lineCount && !m_bLineOpen)) {
        return;
    }
    std::uint64_t offset = 0; // of the piece in its line
    const std::size_t first = FirstBlockOf(index);
    for (std::size_t b = first; b < m_blocks.size(); ++b) {
        const Block &block = *m_blocks[b];
        const auto local = std::uint32_t(b == first ? index - block.firstLine : 0);
        // A piece that the line goes on from and that ends before `from` is
        // passed over on what the block knows of its first and last line,
        // so reading the middle of a long line does not read its start back
        // from the spill file.
        if (block.Continues(local)) {
            const std::uint64_t length = b == first ? block.TextSize() - block.lastLineStart : block.TextSize();
            if (offset + length <= from) {
                offset += length;
                continue;
            }
        }
        // Held for the call, so a visitor that reads other lines cannot
        // push it out of the cache.
        const std::shared_ptr<const Block> loaded = Loaded(block);
        const std::size_t start = loaded->LineOffset(local);
        const std::size_t end = loaded->LineEnd(start);
        if (!piece(*loaded, local, start, end, offset) || !loaded->Continues(local)) {
            return;
        }
        offset += end - start;
    }
}

std::uint64_t OutputStore::LineLength(std::uint64_t index) const
{
    if (IsNotice(index)) {
        return m_dropNotice.size();
    }
    index = Internal(index);
    if (index < m_firstKept || index > m_lineCount || (index == m_lineCount && !m_bLineOpen)) {
        return 0;
    }
    std::size_t b = FirstBlockOf(index);
    if (b >= m_blocks.size()) {
        return 0;
    }
    const Block &first = *m_blocks[b];
    if (!first.Continues(std::uint32_t(index - first.firstLine))) {
        // In one block: its text says where it ends.
        std::uint64_t length = 0;
        ForEachPiece(index, 0, [&](const Block &, std::uint32_t, std::size_t start, std::size_t end, std::uint64_t) {
            length = end - start;
            return false;
        });
        return length;
    }
    // Over several: what each block knows of its first and last line.
    std::uint64_t length = first.TextSize() - first.lastLineStart;
    for (++b; b < m_blocks.size(); ++b) {
        const Block &next = *m_blocks[b];
        if (next.firstLineEnd == Block::kNoLineEnd) {
            length += next.TextSize();
            if (!next.bOpenEnd || next.lineCount > 1) {
                break;
            }
        } else {
            length += next.firstLineEnd;
            break;
        }
    }
    return length;
}

void OutputStore::VisitLinePieces(std::uint64_t index, std::uint64_t from,
                                  const std::function<bool(std::string_view, std::uint64_t)> &visit) const
{
    if (IsNotice(index)) {
        if (from < m_dropNotice.size()) {
            visit(std::string_view(m_dropNotice).substr(std::size_t(from)), from);
        }
        return;
    }
    ForEachPiece(Internal(index), from,
                 [&](const Block &block, std::uint32_t, std::size_t start, std::size_t end, std::uint64_t pieceStart) {
                     const std::uint64_t length = end - start;
                     if (pieceStart + length <= from && length > 0) {
                         return true;
                     }
                     const std::uint64_t skip = from > pieceStart ? from - pieceStart : 0;
                     if (skip > length) {
                         return false; // `from` is past the line's end
                     }
                     return visit(std::string_view(block.text).substr(start + skip, length - skip), pieceStart + skip);
                 });
}

StyledLine OutputStore::LineSlice(std::uint64_t index, std::uint64_t from, std::uint64_t length) const
{
    StyledLine slice;
    const std::uint64_t to = from + std::min(length, std::numeric_limits<std::uint64_t>::max() - from);
    if (IsNotice(index)) {
        if (from < m_dropNotice.size()) {
            slice.text = m_dropNotice.substr(std::size_t(from), std::size_t(std::min<std::uint64_t>(to, m_dropNotice.size()) - from));
        }
        return slice;
    }
    std::vector<StyleSpan> spans;
    ForEachPiece(Internal(index), from, [&](const Block &block, std::uint32_t local, std::size_t start, std::size_t end,
                                            std::uint64_t pieceStart) {
        const std::uint64_t pieceEnd = pieceStart + (end - start);
        if (pieceEnd <= from && end > start) {
            return true;
        }
        const std::uint64_t cutFrom = std::max(from, pieceStart);
        const std::uint64_t cutTo = std::min(to, pieceEnd);
        if (cutTo > cutFrom) {
            slice.text.append(std::string_view(block.text).substr(start + (cutFrom - pieceStart), cutTo - cutFrom));
        }
        spans.clear();
        block.LineSpans(local, spans);
        for (const StyleSpan &span : spans) {
            const std::uint64_t spanFrom = std::max<std::uint64_t>(pieceStart + span.start, cutFrom);
            const std::uint64_t spanTo = std::min<std::uint64_t>(pieceStart + span.start + span.length, cutTo);
            if (spanTo <= spanFrom) {
                continue;
            }
            const auto at = std::uint32_t(spanFrom - from);
            if (!slice.spans.empty() && slice.spans.back().start + slice.spans.back().length == at
                && slice.spans.back().style == span.style) {
                slice.spans.back().length += std::uint32_t(spanTo - spanFrom);
            } else {
                slice.spans.push_back({at, std::uint32_t(spanTo - spanFrom), span.style});
            }
        }
        return pieceEnd < to;
    });
    return slice;
}

StyledLine OutputStore::Line(std::uint64_t index) const
{
    return LineSlice(index, 0, std::numeric_limits<std::uint64_t>::max());
}

void OutputStore::VisitLines(std::uint64_t first,
                             const std::function<bool(std::uint64_t, const StyledLine &)> &visit) const
{
    StyledLine line;
    const std::uint64_t count = LineCount();
    VisitTextPieces(first, [&](std::uint64_t index, std::uint64_t offset, std::string_view piece, bool bLineEnds) {
        if (index >= count) {
            return false;
        }
        if (offset == 0) {
            line.text.clear();
            line.spans.clear();
        }
        line.text.append(piece);
        if (!bLineEnds) {
            return true;
        }
        std::uint64_t shift = 0;
        ForEachPiece(IsNotice(index) ? 0 : Internal(index), 0, [&](const Block &block, std::uint32_t local, std::size_t start, std::size_t end, std::uint64_t) {
            block.LineSpans(local, line.spans, shift);
            shift += end - start;
            return true;
        });
        return visit(index, line);
    });
}

void OutputStore::VisitLineTexts(std::uint64_t first,
                                 const std::function<bool(std::uint64_t, std::string_view)> &visit) const
{
    const std::uint64_t count = LineCount();
    VisitTextPieces(first, [&](std::uint64_t index, std::uint64_t offset, std::string_view piece, bool bLineEnds) {
        if (index >= count) {
            return false;
        }
        if (offset == 0 && bLineEnds) {
            return visit(index, piece); // the common case: a line in one piece
        }
        if (offset == 0) {
            m_joined.clear();
        }
        m_joined.append(piece);
        return !bLineEnds || visit(index, m_joined);
    });
}

void OutputStore::VisitTextPieces(
    std::uint64_t first,
    const std::function<bool(std::uint64_t, std::uint64_t, std::string_view, bool)> &visit) const
{
    if (IsNotice(first)) {
        if (!visit(0, 0, m_dropNotice, true)) {
            return;
        }
        ++first;
    }
    first = Internal(first);
    std::uint64_t offset = 0; // in the line that goes on from the block before
    for (std::size_t b = FirstBlockOf(first); b < m_blocks.size(); ++b) {
        const std::shared_ptr<const Block> loaded = Loaded(*m_blocks[b]);
        const std::string_view text(loaded->text);
        std::uint32_t local = first > loaded->firstLine ? std::uint32_t(first - loaded->firstLine) : 0;
        std::size_t start = loaded->LineOffset(local);
        if (local > 0 || !loaded->bContinued) {
            offset = 0;
        }
        for (; local < loaded->lineCount; ++local) {
            const std::size_t end = loaded->LineEnd(start);
            const bool bEnds = !loaded->Continues(local);
            if (!visit(Public(loaded->firstLine + local), offset, text.substr(start, end - start), bEnds)) {
                return;
            }
            offset = bEnds ? 0 : offset + (end - start);
            start = end + 1;
        }
    }
}

std::uint64_t OutputStore::TextOffsetOf(TextPosition position) const
{
    std::uint64_t offset = 0;
    if (m_bDropped) {
        const std::uint64_t notice = m_dropNotice.size() + 1;
        if (position.line == 0) {
            return std::min(position.offset, notice - 1);
        }
        offset = notice;
    }
    const std::uint64_t line = Internal(position.line);
    if (line > m_lineCount || (line == m_lineCount && !m_bLineOpen)) {
        return TextBytes() + m_openLineBytes;
    }
    // The blocks hold the text one after the other, so the line starts
    // after every block before its first, and where its block says.
    const std::size_t first = FirstBlockOf(line);
    for (std::size_t b = 0; b < first; ++b) {
        offset += m_blocks[b]->TextSize();
    }
    if (first < m_blocks.size()) {
        const Block &block = *m_blocks[first];
        const auto local = std::uint32_t(line - block.firstLine);
        if (block.Continues(local)) {
            offset += block.lastLineStart; // known without reading it back
        } else {
            offset += Loaded(block)->LineOffset(local);
        }
    }
    return offset + std::min(position.offset, LineLength(position.line));
}

void OutputStore::VisitText(TextPosition from, std::uint64_t endLine,
                            const std::function<bool(const TextChunk &chunk, TextPosition next)> &visit) const
{
    if (from.line >= endLine) {
        return;
    }
    if (IsNotice(from.line)) {
        const std::string notice = m_dropNotice + "\n";
        TextChunk chunk;
        chunk.bytes = std::string_view(notice).substr(std::size_t(std::min<std::uint64_t>(from.offset, notice.size())));
        chunk.size = chunk.bytes.size();
        if (!visit(chunk, {1, 0})) {
            return;
        }
        from = {1, 0};
        if (from.line >= endLine) {
            return;
        }
    }
    const std::uint64_t end = Internal(endLine);
    std::uint64_t line = Internal(from.line);
    // The block that holds byte `from.offset` of the line: a line goes on
    // in the next block only from a block's end, and its blocks say how much
    // each holds.
    std::size_t b = FirstBlockOf(line);
    std::uint64_t lineOffset = 0; // of the chunk's start in `line`
    bool bAtLineStart = true;
    if (from.offset > 0 && b < m_blocks.size()) {
        const Block &first = *m_blocks[b];
        if (first.Continues(std::uint32_t(line - first.firstLine))) {
            lineOffset = first.TextSize() - first.lastLineStart;
            for (++b; b < m_blocks.size() && lineOffset < from.offset; ++b) {
                lineOffset += m_blocks[b]->TextSize();
            }
            bAtLineStart = false;
        }
    }
    for (; b < m_blocks.size(); ++b) {
        const Block &block = *m_blocks[b];
        if (block.firstLine >= end && !(block.bContinued && !bAtLineStart)) {
            return;
        }
        // Where the chunk starts and ends in the block's text: the first and
        // last blocks need the line index, the ones between are whole.
        const auto localFirst = std::uint32_t(bAtLineStart ? line - block.firstLine : 0);
        const std::uint64_t localEnd = end - block.firstLine;
        const bool bToBlockEnd = localEnd >= block.lineCount;
        std::shared_ptr<const Block> loaded;
        if (localFirst > 0 || !bToBlockEnd || !block.bSpilled || !m_spillFile) {
            loaded = Loaded(block);
        }
        const std::size_t start = localFirst > 0 ? loaded->LineOffset(localFirst) : 0;
        const std::size_t stop = bToBlockEnd ? block.TextSize() : loaded->LineOffset(std::uint32_t(localEnd));
        TextChunk chunk;
        if (loaded) {
            chunk.bytes = std::string_view(loaded->text).substr(start, stop - start);
        } else {
            // A whole block in the spill file: where its text is, not read.
            chunk.spillDescriptor = m_spillFile->Descriptor();
            chunk.spillOffset = block.fileOffset;
        }
        chunk.size = stop - start;
        TextPosition next;
        if (!bToBlockEnd || !block.bOpenEnd) {
            next = {Public(block.firstLine + std::min<std::uint64_t>(localEnd, block.lineCount)), 0};
            bAtLineStart = true;
            line = block.firstLine + std::min<std::uint64_t>(localEnd, block.lineCount);
        } else {
            // The block's last line goes on in the next one.
            lineOffset = block.lineCount == 1 && block.bContinued ? lineOffset + chunk.size
                                                                   : block.TextSize() - block.lastLineStart;
            next = {Public(block.LastLine()), lineOffset};
            bAtLineStart = false;
            line = block.LastLine();
        }
        if (!visit(chunk, next) || !bToBlockEnd) {
            return;
        }
    }
}

void OutputStore::Clear()
{
    m_blocks.clear();
    m_cache.clear();
    std::string().swap(m_spareText);
    m_spillFile.reset();
    m_bLineOpen = false;
    m_openLineBytes = 0;
    m_lineCount = 0;
    m_textBytes = 0;
    m_residentBytes = 0;
    m_firstResident = 0;
    m_spilledTextBytes = 0;
    m_retryAtBlocksMade = m_blocksMade;
    m_spillFailure.clear();
    m_bDropped = false;
    m_firstKept = 0;
    m_dropNotice.clear();
    m_bSpillFailureReported = false;
    m_spillNotice.reset();
    ++m_generation;
}

std::size_t OutputStore::ResidentBytes() const
{
    std::size_t cached = 0;
    for (const auto &block : m_cache) {
        cached += block->MemoryBytes();
    }
    // The spare buffer, when it is one on the heap.
    const std::size_t spare = m_spareText.capacity() > std::string().capacity() ? m_spareText.capacity() : 0;
    return m_residentBytes + cached + spare;
}

std::optional<std::string> OutputStore::TakeSpillNotice()
{
    return std::exchange(m_spillNotice, std::nullopt);
}

// Moves the oldest blocks out until the rest fit the budget; the block that
// is being filled always stays. After a failure the store tries again only
// every few blocks, so a full disk costs one failed write now and then, and
// spilling resumes once there is room.
void OutputStore::SpillOverBudget()
{
    if (m_blocksMade < m_retryAtBlocksMade) {
        return;
    }
    while (m_residentBytes > m_limits.residentBudget && m_firstResident + 1 < m_blocks.size()) {
        if (!Spill(*m_blocks[m_firstResident])) {
            return;
        }
        ++m_firstResident;
    }
}

bool OutputStore::Spill(Block &block)
{
    std::string error;
    if (!m_spillFile) {
        auto file = SpillFile::Open(m_spillFolder, error);
        if (!file) {
            ReportSpillFailure(error);
            return false;
        }
        m_spillFile = std::make_unique<SpillFile>(std::move(*file));
    }
    const std::size_t before = block.MemoryBytes();
    block.textSize = block.text.size();
    block.spanCount = block.spans.size();
    block.checkpointCount = block.checkpoints.size();
    // The text goes where it stands within a page as it does in the whole
    // text, so saving copies it from the file in whole pages.
    const auto offset = m_spillFile->Append(
        {block.text,
         std::string_view(reinterpret_cast<const char *>(block.spans.data()), block.spans.size() * sizeof(SpanRecord)),
         std::string_view(reinterpret_cast<const char *>(block.checkpoints.data()),
                          block.checkpoints.size() * sizeof(std::uint32_t))},
        error, m_spilledTextBytes);
    if (!offset) {
        ReportSpillFailure(error);
        return false;
    }
    m_residentBytes -= before;
    m_spilledTextBytes += block.textSize;
    block.fileOffset = *offset;
    block.bSpilled = true;
    // Swapped out, not assigned: assigning an empty string keeps the old
    // buffer (its text fits the string's own small buffer). The text's
    // buffer waits, emptied, for the next block, unless the budget is too
    // small to hold a spare block besides the one being filled.
    std::string().swap(m_spareText);
    m_spareText.swap(block.text);
    m_spareText.clear();
    if (m_limits.residentBudget < 4 * m_limits.blockBytes) {
        std::string().swap(m_spareText);
    }
    std::vector<SpanRecord>().swap(block.spans);
    std::vector<std::uint32_t>().swap(block.checkpoints);
    return true;
}

void OutputStore::ReportSpillFailure(const std::string &reason)
{
    m_retryAtBlocksMade = m_blocksMade + kSpillRetryBlocks;
    m_spillFailure = reason;
    if (!m_bSpillFailureReported) {
        m_bSpillFailureReported = true;
        m_spillNotice = "[Wixen: output can no longer be moved to disk (" + reason + "); up to "
            + SizeText(kCeilingBudgets * m_limits.residentBudget) + " of it is kept in memory until there is room, and the oldest lines are dropped past that]";
    }
}

// Past the ceiling, with the spill file unable to take more: the oldest
// blocks go (the one being filled always stays), whether in memory or in
// the file, so that what is dropped is the start of the output and line 0
// can say how much. The file gives their room back to the disk.
void OutputStore::DropOldest()
{
    std::size_t dropped = 0;
    while (m_residentBytes > kDroppedToBudgets * m_limits.residentBudget && dropped + 1 < m_blocks.size()) {
        Block &block = *m_blocks[dropped];
        const std::size_t bytes = block.TextSize();
        std::size_t openBytes = 0;
        if (block.bOpenEnd && block.LastLine() == m_lineCount && m_bLineOpen) {
            openBytes = bytes - block.lastLineStart; // the open line's start
        }
        m_openLineBytes -= openBytes;
        m_textBytes -= bytes - openBytes;
        if (block.bSpilled) {
            if (m_spillFile) {
                m_spillFile->Release(block.fileOffset, block.textSize + block.spanCount * sizeof(SpanRecord)
                                                           + block.checkpointCount * sizeof(std::uint32_t));
            }
        } else {
            m_residentBytes -= block.MemoryBytes();
        }
        ++dropped;
    }
    if (dropped == 0) {
        return;
    }
    m_blocks.erase(m_blocks.begin(), m_blocks.begin() + std::ptrdiff_t(dropped));
    m_firstResident = m_firstResident > dropped ? m_firstResident - dropped : 0;
    m_cache.clear();
    m_bDropped = true;
    m_firstKept = m_blocks.front()->firstLine;
    m_dropNotice = "[Wixen: " + std::to_string(m_firstKept) + " older lines were dropped: the output could not be moved to disk ("
        + m_spillFailure + ") and memory is full]";
    ++m_generation;
}
