#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "output/OutputStore.h"
#include "output/OutputTranscript.h"
#include "output/StyledLine.h"
#include "output/TerminalDecoder.h"
#include "pane/PanePosition.h"

// The text the pane shows, as one sequence of lines: the final lines in the
// store, then the decoder's live lines (the terminal's screen, where the
// cursor still writes), of which there is always one, even when empty. Everything that reads the pane's
// text (layout, selection, find, saving, screen readers) reads it here, so
// lines that are shown but not stored yet have one place to come from.
class PaneTranscript
{
public:
    PaneTranscript();
    ~PaneTranscript();
    PaneTranscript(const PaneTranscript &) = delete;
    PaneTranscript &operator=(const PaneTranscript &) = delete;

    // A new store with these limits, empty; the old store and decoder go,
    // so whatever read them must have let go first.
    void Replace(const OutputStore::Limits &limits);
    // Empties the text and returns the decoder to its ground state.
    void Clear();

    // What the child wrote, in order.
    void Feed(const char *data, std::size_t size);
    // One line of the program's own at the end; an open line is ended first.
    void AppendNotice(const std::string &line);
    // The terminal's size in cells: the decoder wraps and moves the cursor
    // in it. Kept for the next store's decoder.
    void SetScreenSize(int columns, int rows);
    // The first line of the screen the last clear started (0 before any):
    // while the pane follows the end, it keeps this line at its top or
    // above, so output after a clear begins at the top of the pane.
    std::uint64_t FreshScreenLine() const { return m_pDecoder->FreshScreenLine(); }
    // A notice the store has for the user (a spill file that cannot grow),
    // added as a notice line. True when the store has dropped its oldest
    // lines since (a full disk and full memory): every line has moved up,
    // so what was laid out, selected or found by line is stale.
    bool AddStoreNotices();

    std::uint64_t LineCount() const { return m_lines.LineCount(); }
    // Whether `line` is live: it may still change, unlike a stored one.
    bool IsLiveLine(std::uint64_t line) const { return line >= FirstLiveLine(); }
    std::uint64_t FirstLiveLine() const { return m_pStore->LineCount(); }
    // The line at `index`; an empty line past the end.
    StyledLine Line(std::uint64_t index) const { return m_lines.Line(index); }
    std::uint32_t LineLength(std::uint64_t line) const;
    // The bytes at the start of `line` that can no longer change: all of a
    // stored line, the store's part of the open line.
    std::uint32_t StoredBytesOf(std::uint64_t line) const;
    // Bytes [from, from + length) of `line` with their spans, and its text
    // piece by piece: a very long line read without copying it whole.
    StyledLine LineSlice(std::uint64_t line, std::uint64_t from, std::uint64_t length) const
    {
        return m_lines.LineSlice(line, from, length);
    }
    void VisitLinePieces(std::uint64_t line, std::uint64_t from,
                         const std::function<bool(std::string_view piece, std::uint64_t offset)> &visit) const
    {
        m_lines.VisitLinePieces(line, from, visit);
    }
    // How many bytes of the text ("\n" between lines) come before
    // `position`, without reading the text between: what a selection
    // holds is known before it is copied.
    std::uint64_t TextOffsetOf(PanePosition position) const;
    // The text from line `first` on, piece by piece as it is kept (see
    // OutputTranscript::VisitTextPieces).
    void VisitTextPieces(std::uint64_t first, const OutputTranscript::PieceVisitor &visit) const
    {
        m_lines.VisitTextPieces(first, visit);
    }
    // The end of the text: the end of the last line.
    PanePosition EndPosition() const;

    // Calls `visit` with the whole text of lines first, first+1, ... while
    // it returns true and lines remain (valid only during the call).
    void VisitLineTexts(std::uint64_t first,
                        const std::function<bool(std::uint64_t index, std::string_view text)> &visit) const
    {
        m_lines.VisitLineTexts(first, visit);
    }
    // The text from `from` to `to` as UTF-8, "\n" between lines.
    std::string Utf8Between(PanePosition from, PanePosition to) const;
    // Every line, "\n" between them.
    std::string AllText() const;

    // Changes whenever anything may have changed the text (output, a notice,
    // a new screen size, clearing): what was read of a live line stays
    // good while it stays the same.
    std::uint64_t Version() const { return m_version; }
    // Changes whenever the text is replaced or cleared.
    std::uint64_t Generation() const { return m_pStore->Generation(); }
    std::size_t ResidentBytes() const { return m_pStore->ResidentBytes(); }

    // For the readers that walk the stored lines in slices (search, saving).
    const OutputStore &Store() const { return *m_pStore; }
    const TerminalDecoder &Decoder() const { return *m_pDecoder; }

private:
    std::uint64_t m_version = 0;
    std::unique_ptr<OutputStore> m_pStore;
    std::unique_ptr<TerminalDecoder> m_pDecoder;
    OutputTranscript m_lines;
    int m_columns = TerminalScreen::kDefaultColumns;
    int m_rows = TerminalScreen::kDefaultRows;
    std::uint64_t m_indexShift = 0;
};
