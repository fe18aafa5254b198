#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "output/StyledLine.h"

class OutputStore;
class TerminalDecoder;

// The pane's whole text as its readers see it (the view, copying, saving,
// search, the accessible text): the store's final lines, then the decoder's
// live lines, with the open line's start in the store and its rest on
// screen joined into one line. Lines below FinalLineCount() never change;
// the live ones after them may change with every chunk of output.
//
// A line may be very long: LineLength, LineSlice and the piece visitors
// read it without copying it whole; Line and VisitLineTexts copy.
class OutputTranscript
{
public:
    using PieceVisitor =
        std::function<bool(std::uint64_t index, std::uint64_t offset, std::string_view piece, bool bLineEnds)>;

    OutputTranscript(const OutputStore &store, const TerminalDecoder &decoder) : m_pStore(&store), m_pDecoder(&decoder) { }

    // At least one: the cursor's line is always there.
    std::uint64_t LineCount() const;
    std::uint64_t FinalLineCount() const;
    std::uint64_t LineLength(std::uint64_t index) const;
    // Bytes [from, from + length) of line `index` with their spans, counted
    // from `from`.
    StyledLine LineSlice(std::uint64_t index, std::uint64_t from, std::uint64_t length) const;
    // The line at `index`; an empty line past the end.
    StyledLine Line(std::uint64_t index) const;
    // Calls visit(piece, offset) for the pieces of line `index` from byte
    // `from` on while it returns true; a piece is only valid during the call.
    void VisitLinePieces(std::uint64_t index, std::uint64_t from,
                         const std::function<bool(std::string_view piece, std::uint64_t offset)> &visit) const;
    // The text from line `first` on, piece by piece (see
    // OutputStore::VisitTextPieces), the live lines included.
    void VisitTextPieces(std::uint64_t first, const PieceVisitor &visit) const;
    // Calls `visit` with the whole text of lines first, first+1, ... while
    // it returns true and lines remain; the text is only valid during the
    // call.
    void VisitLineTexts(std::uint64_t first,
                        const std::function<bool(std::uint64_t index, std::string_view text)> &visit) const;
    // Every line's text with "\n" between them.
    std::uint64_t TextBytes() const;

private:
    // Whether line `index` is live line 0 continuing the store's open line.
    bool Joined(std::uint64_t index) const;

    const OutputStore *m_pStore;
    const TerminalDecoder *m_pDecoder;
};
