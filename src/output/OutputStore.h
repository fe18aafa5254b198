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
// memory. Text is kept in blocks of lines; once the blocks held in memory
// pass the resident budget, the oldest move to an unlinked temporary file
// and are read back when asked for. Positions and counts are 64-bit, and the
// line index is kept per block (a checkpoint every few dozen lines), so it
// costs far less than the text even when every line is one character.
//
// A line of any length stays one line: a long one is kept in pieces in as
// many blocks as it takes, and the readers below join them again (or hand
// them over piece by piece, so that nothing has to hold a whole line). The
// line that is still being written (the open line) is stored the same way
// as its pieces arrive, and counts as a line once it ends.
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

    // One completed line (its text without a line end); it ends the open
    // line when there is one, as its last piece.
    void AppendLine(const StyledLine &line) { AppendLine(line.text, line.spans); }
    void AppendLine(std::string_view text, const std::vector<StyleSpan> &spans);
    // The same for a line without styles, straight from the caller's text.
    void AppendPlainLine(std::string_view text);
    // Whole lines without styles, each ended by "\n", as if each were
    // appended by AppendPlainLine: a stream of short lines in one go.
    void AppendPlainLines(std::string_view lines);
    // A piece of a line that goes on: the open line grows.
    void AppendLinePiece(std::string_view text, const std::vector<StyleSpan> &spans);
    bool HasOpenLine() const { return m_bLineOpen; }
    // Bytes of the open line stored so far.
    std::uint64_t OpenLineBytes() const { return m_openLineBytes; }

    // Completed lines.
    std::uint64_t LineCount() const;
    // How far the lines have moved up since the start: with older lines
    // dropped (see below), line 0 is the store's own line saying how many,
    // and line i is what was line i + IndexShift().
    std::uint64_t IndexShift() const { return m_firstKept - (m_bDropped ? 1 : 0); }
    // Every completed line's text plus one "\n" each.
    std::uint64_t TextBytes() const;
    // Changes whenever the store is cleared, so a reader that walks it in
    // slices (search, saving) can tell that the lines it counted are gone.
    std::uint64_t Generation() const { return m_generation; }

    // Reading. A line index is a completed line, or LineCount() for what the
    // open line holds so far; past that, lines are empty.

    // The bytes of line `index`, without reading its text where its blocks
    // say so (a line over several blocks).
    std::uint64_t LineLength(std::uint64_t index) const;
    // Calls visit(piece, offset) with the pieces of line `index` from byte
    // `from` on, in order, while it returns true: nothing is copied, and a
    // piece is only valid during the call.
    void VisitLinePieces(std::uint64_t index, std::uint64_t from,
                         const std::function<bool(std::string_view piece, std::uint64_t offset)> &visit) const;
    // Bytes [from, from + length) of line `index` with their spans (cut to
    // the range, counted from `from`): what laying out a part of a long
    // line needs, without copying the rest.
    StyledLine LineSlice(std::uint64_t index, std::uint64_t from, std::uint64_t length) const;
    // The whole line at `index`.
    StyledLine Line(std::uint64_t index) const;
    // Calls `visit` for lines first, first+1, ... while it returns true and
    // completed lines remain. The line passed is only valid during the call.
    void VisitLines(std::uint64_t first,
                    const std::function<bool(std::uint64_t index, const StyledLine &line)> &visit) const;
    // The same for the text alone, without building styles. A line kept in
    // pieces is joined for the call: readers of long lines use
    // VisitTextPieces.
    void VisitLineTexts(std::uint64_t first,
                        const std::function<bool(std::uint64_t index, std::string_view text)> &visit) const;
    // The text from line `first` on as it is kept: visit(index, offset,
    // piece, bLineEnds) for each piece in order (`offset` in its line;
    // `bLineEnds` on a line's last piece), the open line's pieces included
    // (with bLineEnds false), while it returns true. What search and saving
    // read: no line is ever held whole.
    void VisitTextPieces(
        std::uint64_t first,
        const std::function<bool(std::uint64_t index, std::uint64_t offset, std::string_view piece, bool bLineEnds)>
            &visit) const;

    // A place in the text: a byte of a line.
    struct TextPosition {
        std::uint64_t line = 0;
        std::uint64_t offset = 0;
    };
    // How many bytes of the text (each completed line followed by "\n")
    // come before `position`, from what the blocks know of their sizes: a
    // spilled block is read back only when the line starts in it.
    std::uint64_t TextOffsetOf(TextPosition position) const;
    // A chunk of the text as VisitText hands it out: its bytes in memory,
    // or, for a whole block in the spill file, where the file keeps them
    // verbatim (the descriptor is valid during the call; a reader that
    // keeps it duplicates it, and the bytes there stay as they are until
    // the store is cleared or drops them, which Generation tells).
    struct TextChunk {
        std::string_view bytes;         // empty for a chunk in the file
        int spillDescriptor = -1;
        std::uint64_t spillOffset = 0;
        std::uint64_t size = 0;
        bool InFile() const { return spillDescriptor >= 0; }
    };
    // The text from `from` to the end of line `endLine - 1` as it is kept,
    // each line followed by "\n", in chunks of up to a block, while `visit`
    // returns true; `next` is where the text after the chunk starts, to go
    // on from. What saving writes: nothing is copied from a block in memory
    // nor read from the spill file for a block wholly there.
    void VisitText(TextPosition from, std::uint64_t endLine,
                   const std::function<bool(const TextChunk &chunk, TextPosition next)> &visit) const;

    // Frees everything, the spill file included.
    void Clear();

    // Bytes of text and styles held in memory, blocks read back included.
    std::size_t ResidentBytes() const;

    // Once, after the spill file could not be made or could not grow (a full
    // disk): the one line the pane shows about it. The store then keeps
    // what does not fit in memory up to a ceiling (kCeilingBudgets times the
    // budget), and tries the file again now and then. Past the ceiling the
    // oldest blocks are dropped, down to kDroppedToBudgets times the budget
    // (so that it happens now and then, not with every line), and line 0
    // says how many lines went and why.
    std::optional<std::string> TakeSpillNotice();
    static constexpr std::size_t kCeilingBudgets = 4;
    static constexpr std::size_t kDroppedToBudgets = 3;

private:
    struct Block;

    void Append(std::string_view text, const std::vector<StyleSpan> &spans, bool bEnds);
    void KeepWithinBudget();
    Block &NewBlock();
    std::size_t FirstBlockOf(std::uint64_t line) const;
    std::shared_ptr<const Block> Loaded(const Block &block) const;
    // Calls piece(block, local line, start, end, offset in the line) for
    // each block that holds a part of line `index`, in order, while it
    // returns true; the parts that end at or before byte `from` may be
    // left out.
    template<typename Piece>
    void ForEachPiece(std::uint64_t index, std::uint64_t from, Piece piece) const;
    void CloseTailBlock();
    void SpillOverBudget();
    bool Spill(Block &block);
    void ReportSpillFailure(const std::string &reason);
    void DropOldest();
    // Public line indices and the blocks' own.
    bool IsNotice(std::uint64_t index) const { return m_bDropped && index == 0; }
    std::uint64_t Internal(std::uint64_t index) const { return index + IndexShift(); }
    std::uint64_t Public(std::uint64_t internal) const { return internal - IndexShift(); }

    Limits m_limits;
    std::string m_spillFolder;
    std::vector<std::unique_ptr<Block>> m_blocks;
    std::uint64_t m_lineCount = 0;
    std::uint64_t m_textBytes = 0;
    std::uint64_t m_generation = 0;
    bool m_bLineOpen = false;
    std::uint64_t m_openLineBytes = 0;
    std::size_t m_residentBytes = 0;
    std::size_t m_firstResident = 0; // blocks before it are in the spill file
    std::uint64_t m_spilledTextBytes = 0; // the text of the blocks spilled since the start
    std::unique_ptr<SpillFile> m_spillFile;
    std::uint64_t m_blocksMade = 0;
    std::uint64_t m_retryAtBlocksMade = 0; // after a failed spill: when to try again
    std::string m_spillFailure;            // why the file could not grow
    bool m_bDropped = false;               // older blocks were dropped
    std::uint64_t m_firstKept = 0;         // the first line (of the blocks' own) not dropped
    std::string m_dropNotice;
    bool m_bSpillFailureReported = false;
    std::optional<std::string> m_spillNotice;

    // The text buffer of the block spilled last, kept for the next block.
    std::string m_spareText;

    // Blocks read back from the spill file, most recently used first.
    mutable std::vector<std::shared_ptr<Block>> m_cache;
    // A line in pieces, joined for VisitLineTexts and Line.
    mutable std::string m_joined;
};
