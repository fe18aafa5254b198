#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/StyledLine.h"

class SpillFile;

// The pane's text: completed lines, append-only, any amount in bounded
// memory. Text is kept in blocks of whole lines; once the blocks held in
// memory pass the resident budget, the oldest move to an unlinked temporary
// file and are read back when asked for. Positions and counts are 64-bit, and
// the line index is kept per block (a checkpoint every few dozen lines), so
// it costs far less than the text even when every line is one character.
//
// Not thread-safe: the pane uses it from the user-interface thread only. The
// const readers fill a small cache of blocks read back from the file.
class OutputStore
{
public:
    struct Limits {
        std::size_t blockBytes = std::size_t(1) << 20;       // text is kept in blocks of about this size
        std::size_t residentBudget = std::size_t(64) << 20;  // blocks beyond it move to the spill file
    };

    OutputStore();
    explicit OutputStore(Limits limits, std::string spillFolder = DefaultSpillFolder());
    ~OutputStore();
    OutputStore(const OutputStore &) = delete;
    OutputStore &operator=(const OutputStore &) = delete;

    // Where the spill file goes: $XDG_CACHE_HOME, else $TMPDIR, else /tmp
    // (a variable counts only when it holds an absolute path).
    static std::string DefaultSpillFolder();

    // One completed line (its text without a line end).
    void AppendLine(const StyledLine &line) { AppendLine(line.text, line.spans); }
    void AppendLine(std::string_view text, const std::vector<StyleSpan> &spans);
    // The same for a line without styles, straight from the caller's text.
    void AppendPlainLine(std::string_view text);
    // A piece of a line that goes on: the open line grows, and the next
    // AppendLine ends it with its own text. LineCount() counts it once it
    // has ended.
    void AppendLinePiece(std::string_view text, const std::vector<StyleSpan> &spans);
    bool HasOpenLine() const { return m_bLineOpen; }
    // What the open line holds so far.
    const StyledLine &OpenLineStart() const { return m_openLine; }

    std::uint64_t LineCount() const;
    // Every line's text plus one "\n" each.
    std::uint64_t TextBytes() const;
    // Changes whenever the store is cleared, so a reader that walks it in
    // slices (search, saving) can tell that the lines it counted are gone.
    std::uint64_t Generation() const { return m_generation; }

    // The line at `index` (< LineCount()); an empty line past the end.
    StyledLine Line(std::uint64_t index) const;
    // Calls `visit` for lines first, first+1, ... while it returns true and
    // lines remain. The line passed is only valid during the call.
    void VisitLines(std::uint64_t first,
                    const std::function<bool(std::uint64_t index, const StyledLine &line)> &visit) const;
    // The same for the text alone, without building styles: what search and
    // saving read.
    void VisitLineTexts(std::uint64_t first,
                        const std::function<bool(std::uint64_t index, std::string_view text)> &visit) const;

    // Frees everything, the spill file included.
    void Clear();

    // Bytes of text and styles held in memory, blocks read back included.
    std::size_t ResidentBytes() const;

    // Once, after the spill file could not be made or could not grow (a full
    // disk): the one line the pane shows about it. The store then keeps
    // what does not fit in memory, and tries the file again now and then.
    std::optional<std::string> TakeSpillNotice();

private:
    struct Block;

    void Append(std::string_view text, const std::vector<StyleSpan> *spans);
    Block &TailBlock();
    const Block *BlockOf(std::uint64_t line) const;
    std::shared_ptr<const Block> Loaded(const Block &block) const;
    void CloseTailBlock();
    void SpillOverBudget();
    bool Spill(Block &block);
    void ReportSpillFailure(const std::string &reason);

    Limits m_limits;
    std::string m_spillFolder;
    std::vector<std::unique_ptr<Block>> m_blocks;
    std::uint64_t m_lineCount = 0;
    std::uint64_t m_textBytes = 0;
    std::uint64_t m_generation = 0;
    std::size_t m_residentBytes = 0;
    std::size_t m_firstResident = 0; // blocks before it are in the spill file
    std::unique_ptr<SpillFile> m_spillFile;
    std::size_t m_retryAtBlockCount = 0; // after a failed spill: when to try again
    bool m_bSpillFailureReported = false;
    std::optional<std::string> m_spillNotice;

    bool m_bLineOpen = false;
    StyledLine m_openLine;

    // The text buffer of the block spilled last, kept for the next block.
    std::string m_spareText;

    // Blocks read back from the spill file, most recently used first.
    mutable std::vector<std::shared_ptr<Block>> m_cache;
};
