#include "output/OutputStore.h"

#include <algorithm>
#include <cstring>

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

} // namespace

struct OutputStore::Block {
    std::uint64_t firstLine = 0;
    std::uint32_t lineCount = 0;
    // The lines, each followed by "\n", their spans in line order, and the
    // offset in `text` of line k * kCheckpointLines. All three are empty
    // while the block is in the spill file, so a spilled block costs a few
    // dozen bytes of memory however short its lines.
    std::string text;
    std::vector<SpanRecord> spans;
    std::vector<std::uint32_t> checkpoints;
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

    std::string_view LineText(std::uint32_t line) const
    {
        const std::size_t offset = LineOffset(line);
        const std::size_t end = text.find('\n', offset);
        return std::string_view(text).substr(offset, end - offset);
    }

    // Fills `spans` of `out` with the spans of line `line`.
    void LineSpans(std::uint32_t line, std::vector<StyleSpan> &out) const
    {
        out.clear();
        auto it = std::lower_bound(spans.begin(), spans.end(), line,
                                   [](const SpanRecord &record, std::uint32_t l) { return record.line < l; });
        for (; it != spans.end() && it->line == line; ++it) {
            out.push_back(FromRecord(*it));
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
    if (m_bLineOpen) {
        AppendLinePiece(text, spans);
        m_bLineOpen = false;
        Append(m_openLine.text, m_openLine.spans.empty() ? nullptr : &m_openLine.spans);
        m_openLine.text.clear();
        m_openLine.spans.clear();
        return;
    }
    Append(text, spans.empty() ? nullptr : &spans);
}

void OutputStore::AppendPlainLine(std::string_view text)
{
    static const std::vector<StyleSpan> kNoSpans;
    AppendLine(text, kNoSpans);
}

void OutputStore::AppendLinePiece(std::string_view text, const std::vector<StyleSpan> &spans)
{
    const auto offset = std::uint32_t(m_openLine.text.size());
    m_openLine.text.append(text);
    for (StyleSpan span : spans) {
        span.start += offset;
        std::vector<StyleSpan> &spans = m_openLine.spans;
        if (!spans.empty() && spans.back().start + spans.back().length == span.start
            && spans.back().style == span.style) {
            spans.back().length += span.length;
        } else {
            spans.push_back(span);
        }
    }
    m_bLineOpen = true;
}

// The block that takes the next line: a new one once the last is full.
OutputStore::Block &OutputStore::TailBlock()
{
    if (m_blocks.empty() || m_blocks.back()->text.size() >= m_limits.blockBytes) {
        CloseTailBlock();
        auto block = std::make_unique<Block>();
        block->firstLine = m_lineCount;
        // The buffer of the block spilled last, if there is one: a fresh one
        // costs a page fault for every page it fills.
        block->text.swap(m_spareText);
        block->text.reserve(m_limits.blockBytes + m_limits.blockBytes / 8);
        m_residentBytes += block->MemoryBytes();
        m_blocks.push_back(std::move(block));
    }
    return *m_blocks.back();
}

void OutputStore::Append(std::string_view text, const std::vector<StyleSpan> *spans)
{
    Block &block = TailBlock();
    const std::size_t before = block.MemoryBytes();

    if (block.lineCount % kCheckpointLines == 0) {
        block.checkpoints.push_back(std::uint32_t(block.text.size()));
    }
    const std::size_t start = block.text.size();
    block.text.append(text);
    // A line never holds a line end; one would break the index, so it shows
    // as a blank instead.
    if (text.find('\n') != std::string_view::npos) {
        std::replace(block.text.begin() + std::ptrdiff_t(start), block.text.end(), '\n', ' ');
    }
    block.text.push_back('\n');
    if (spans) {
        for (const StyleSpan &span : *spans) {
            block.spans.push_back(ToRecord(block.lineCount, span));
        }
    }
    ++block.lineCount;
    ++m_lineCount;
    m_textBytes += text.size() + 1;
    m_residentBytes += block.MemoryBytes() - before;

    if (m_residentBytes > m_limits.residentBudget) {
        SpillOverBudget();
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
    return m_lineCount;
}

std::uint64_t OutputStore::TextBytes() const
{
    return m_textBytes;
}

const OutputStore::Block *OutputStore::BlockOf(std::uint64_t line) const
{
    if (line >= m_lineCount) {
        return nullptr;
    }
    auto it = std::upper_bound(m_blocks.begin(), m_blocks.end(), line,
                               [](std::uint64_t l, const std::unique_ptr<Block> &block) { return l < block->firstLine; });
    return (it - 1)->get();
}

// The block itself when it is in memory, else its copy read back from the
// spill file (kept in the cache). A block that cannot be read back comes
// out with empty lines rather than stopping the pane.
std::shared_ptr<const OutputStore::Block> OutputStore::Loaded(const Block &block) const
{
    if (!block.bSpilled) {
        // Not owned by the pointer: a block in memory lives as long as the
        // store is not changed.
        return std::shared_ptr<const Block>(std::shared_ptr<const Block>(), &block);
    }
    for (std::size_t i = 0; i < m_cache.size(); ++i) {
        if (m_cache[i]->firstLine == block.firstLine) {
            std::rotate(m_cache.begin(), m_cache.begin() + std::ptrdiff_t(i), m_cache.begin() + std::ptrdiff_t(i) + 1);
            return m_cache.front();
        }
    }
    auto copy = std::make_shared<Block>();
    copy->firstLine = block.firstLine;
    copy->lineCount = block.lineCount;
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
        copy->text.assign(block.lineCount, '\n');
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

StyledLine OutputStore::Line(std::uint64_t index) const
{
    StyledLine line;
    const Block *block = BlockOf(index);
    if (!block) {
        return line;
    }
    const auto loaded = Loaded(*block);
    const auto inBlock = std::uint32_t(index - loaded->firstLine);
    line.text = loaded->LineText(inBlock);
    loaded->LineSpans(inBlock, line.spans);
    return line;
}

void OutputStore::VisitLines(std::uint64_t first,
                             const std::function<bool(std::uint64_t, const StyledLine &)> &visit) const
{
    StyledLine line;
    VisitLineTexts(first, [&](std::uint64_t index, std::string_view text) {
        const auto loaded = Loaded(*BlockOf(index));
        line.text.assign(text);
        loaded->LineSpans(std::uint32_t(index - loaded->firstLine), line.spans);
        return visit(index, line);
    });
}

void OutputStore::VisitLineTexts(std::uint64_t first,
                                 const std::function<bool(std::uint64_t, std::string_view)> &visit) const
{
    std::uint64_t index = first;
    while (index < m_lineCount) {
        // Held for the walk through the block, so a visitor that reads other
        // lines cannot push it out of the cache.
        const auto loaded = Loaded(*BlockOf(index));
        const std::string_view text(loaded->text);
        auto inBlock = std::uint32_t(index - loaded->firstLine);
        std::size_t offset = loaded->LineOffset(inBlock);
        for (; inBlock < loaded->lineCount; ++inBlock, ++index) {
            const std::size_t end = text.find('\n', offset);
            if (!visit(index, text.substr(offset, end - offset))) {
                return;
            }
            offset = end + 1;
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
    m_openLine = StyledLine{};
    m_lineCount = 0;
    m_textBytes = 0;
    m_residentBytes = 0;
    m_firstResident = 0;
    m_retryAtBlockCount = 0;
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
    if (m_blocks.size() < m_retryAtBlockCount) {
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
    const auto offset = m_spillFile->Append(
        {block.text,
         std::string_view(reinterpret_cast<const char *>(block.spans.data()), block.spans.size() * sizeof(SpanRecord)),
         std::string_view(reinterpret_cast<const char *>(block.checkpoints.data()),
                          block.checkpoints.size() * sizeof(std::uint32_t))},
        error);
    if (!offset) {
        ReportSpillFailure(error);
        return false;
    }
    m_residentBytes -= before;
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
    m_retryAtBlockCount = m_blocks.size() + kSpillRetryBlocks;
    if (!m_bSpillFailureReported) {
        m_bSpillFailureReported = true;
        m_spillNotice = "[Wixen: output can no longer be moved to disk (" + reason
            + "); it is kept in memory until there is room]";
    }
}
