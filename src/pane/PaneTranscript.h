#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "output/OutputStore.h"
#include "output/StyledLine.h"
#include "output/TerminalDecoder.h"
#include "pane/PanePosition.h"

// The text the pane shows, as one sequence of lines: the completed lines in
// the store, then the line the decoder is still writing (the open line),
// which always counts, even when empty. Everything that reads the pane's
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
    // A notice the store has for the user (a spill file that cannot grow),
    // added as a notice line.
    void AddStoreNotices();

    std::uint64_t LineCount() const { return m_pStore->LineCount() + 1; }
    // Whether `line` is the open line (the last one).
    bool IsOpenLine(std::uint64_t line) const { return line >= m_pStore->LineCount(); }
    // The line at `index`; the open line for any index past the stored ones.
    StyledLine Line(std::uint64_t index) const;
    const StyledLine &OpenLine() const { return m_pDecoder->OpenLine(); }
    std::uint32_t LineLength(std::uint64_t line) const;
    // The end of the text: the end of the open line.
    PanePosition EndPosition() const;

    // The text from `from` to `to` as UTF-8, "\n" between lines.
    std::string Utf8Between(PanePosition from, PanePosition to) const;
    // Every completed line followed by "\n", then the open line.
    std::string AllText() const;

    // Changes whenever the text is replaced or cleared.
    std::uint64_t Generation() const { return m_pStore->Generation(); }
    std::size_t ResidentBytes() const { return m_pStore->ResidentBytes(); }

    // For the readers that walk the stored lines in slices (search, saving).
    const OutputStore &Store() const { return *m_pStore; }
    const TerminalDecoder &Decoder() const { return *m_pDecoder; }

private:
    std::unique_ptr<OutputStore> m_pStore;
    std::unique_ptr<TerminalDecoder> m_pDecoder;
};
