#pragma once

#include <chrono>
#include <cstdint>
#include <limits>

#include <QByteArray>

#include "pane/PanePosition.h"

class PaneTranscript;

// The text from one place of the pane's text to another as UTF-8, "\n"
// between lines, made in slices: each Step appends what it takes in about
// the time it is given, so a selection of gigabytes never holds the
// user-interface thread for long. The text is read piece by piece as the
// store keeps it (a line of many megabytes is never joined first), and its
// size is known before any of it is read.
class SelectionText
{
public:
    SelectionText(const PaneTranscript &transcript, PanePosition from, PanePosition to);

    // The bytes the whole text takes.
    std::uint64_t Size() const { return m_size; }
    // Appends the next part to `out`, stopping once `out` holds `limit`
    // bytes (a piece may go past it); true once all of it is there. False
    // also when the text was replaced meanwhile (Lost()).
    bool Step(std::chrono::nanoseconds budget, QByteArray &out, qsizetype limit = std::numeric_limits<qsizetype>::max());
    bool Lost() const { return m_bLost; }
    // How far it has come, 0 to 1.
    double Progress() const;

private:
    // Appends what of `piece` (at `offset` in line `index`) is selected;
    // false once the text is done or the time is up.
    bool Take(std::uint64_t index, std::uint64_t offset, std::string_view piece, bool bLineEnds, QByteArray &out);

    const PaneTranscript &m_transcript;
    const PanePosition m_from;
    const PanePosition m_to;
    const std::uint64_t m_generation;
    const std::uint64_t m_size;
    std::uint64_t m_made = 0;
    // Where the next step goes on: a line and a byte of it.
    std::uint64_t m_nextLine;
    std::uint64_t m_nextOffset;
    std::chrono::steady_clock::time_point m_until;
    qsizetype m_limit = 0;
    std::uint64_t m_sinceClock = 0;
    bool m_bDone = false;
    bool m_bLost = false;
};
