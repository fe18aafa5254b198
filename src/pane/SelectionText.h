#pragma once

#include <chrono>
#include <cstdint>

#include <QByteArray>

#include "pane/PanePosition.h"

class PaneTranscript;

// The text from one place of the pane's text to another as UTF-8, "\n"
// between lines, made in slices: each Step appends what it takes in about
// the time it is given, so a selection of gigabytes never holds the
// user-interface thread for long.
class SelectionText
{
public:
    SelectionText(const PaneTranscript &transcript, PanePosition from, PanePosition to);

    // Appends the next part to `out`; true once all of it is there. False
    // also when the text was replaced meanwhile (Lost()).
    bool Step(std::chrono::nanoseconds budget, QByteArray &out);
    bool Lost() const { return m_bLost; }
    // How far it has come, 0 to 1.
    double Progress() const;

private:
    const PaneTranscript &m_transcript;
    const PanePosition m_from;
    const PanePosition m_to;
    const std::uint64_t m_generation;
    std::uint64_t m_nextLine;
    bool m_bDone = false;
    bool m_bLost = false;
};
