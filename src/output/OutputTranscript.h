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
class OutputTranscript
{
public:
    OutputTranscript(const OutputStore &store, const TerminalDecoder &decoder) : m_pStore(&store), m_pDecoder(&decoder) { }

    // At least one: the cursor's line is always there.
    std::uint64_t LineCount() const;
    std::uint64_t FinalLineCount() const;
    // The line at `index`; an empty line past the end.
    StyledLine Line(std::uint64_t index) const;
    std::uint64_t LineLength(std::uint64_t index) const;
    // Calls `visit` with the text of lines first, first+1, ... while it
    // returns true and lines remain; the text is only valid during the call.
    void VisitLineTexts(std::uint64_t first,
                        const std::function<bool(std::uint64_t index, std::string_view text)> &visit) const;
    // Every line's text with "\n" between them.
    std::uint64_t TextBytes() const;

private:
    const OutputStore *m_pStore;
    const TerminalDecoder *m_pDecoder;
};
