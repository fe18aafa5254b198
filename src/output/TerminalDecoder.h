#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "output/StyledLine.h"
#include "output/TerminalParser.h"
#include "output/TerminalScreen.h"

class OutputStore;

// Carries out what programs write for an xterm on its normal screen: the
// parser reads the bytes, and the decoder applies what it finds to the live
// tail (TerminalScreen): text, SGR colours and attributes, "\r", "\n", "\b",
// tabs and tab stops (HT, CHT, CBT, HTS, TBC), cursor movement (CUU, CUD,
// CUF, CUB, CNL, CPL, CHA, HPA, VPA, CUP), saving and restoring the cursor,
// erasing (EL, ED, ECH), inserting and deleting characters and rows (ICH,
// DCH, IL, DL), scrolling and scroll regions (SU, SD, DECSTBM), autowrap at
// the screen's width, and the resets (RIS, DECSTR). Columns are cells: wide
// characters take two, combining marks none. Every other
// sequence (OSC, DCS and the other strings, private modes such as the
// alternate screen, charset selections) and every other control is consumed.
// Text is UTF-8; bytes that are not show as U+FFFD.
//
// The transcript is the store's lines followed by the live lines: a line
// leaves the tail for the store once its last row scrolls off the screen
// (or a clear pushes it out), and from then on it is final. A long line is
// one line however many rows it wraps over; its rows that have left are in
// the store as the open line's start, so the open line's text is the
// store's open part followed by live line 0 (OutputTranscript joins them).
//
// What the pane needs from it:
// - SetScreenSize on every resize and font change (the terminal's size in
//   cells, as the child is told);
// - LiveLineCount / LiveLine to draw the lines not yet in the store;
// - FreshScreenLine: the first line of the screen that the last clear (ED 2,
//   or erasing all from the top-left corner, or RIS) started, 0 before any.
//   A pane that follows the end keeps it at its top until output fills the
//   pane, so what follows begins at the top while everything before stays
//   above it, in the transcript.
class TerminalDecoder : private TerminalPerformer, private TerminalScreen::RowSink
{
public:
    explicit TerminalDecoder(OutputStore &store);

    void Feed(const char *data, std::size_t size);
    // A new session: an empty screen with the cursor home, default style,
    // the ground state. The store is the caller's to clear.
    void Reset();

    void SetScreenSize(int columns, int rows);
    // A line of the program's own (a notice), in the default style, on a
    // row of its own below everything written so far; control characters
    // in it show nothing.
    void WriteNotice(std::string_view line);
    int Columns() const { return m_screen.Columns(); }
    int Rows() const { return m_screen.Rows(); }

    // The live lines, after the store's; there is always at least one (the
    // cursor's). Line 0 continues the store's open line when it has one.
    std::size_t LiveLineCount() const { return m_screen.LineCount(); }
    const StyledLine &LiveLine(std::size_t index) const { return m_screen.Line(index); }
    // Changes whenever a live line changes.
    std::uint64_t LiveRevision() const { return m_screen.Revision(); }
    std::uint64_t FreshScreenLine() const;

private:
    // TerminalPerformer
    void Print(std::string_view asciiRun) override;
    void PrintLines(std::string_view asciiLines) override;
    void PrintCharacter(char32_t code) override;
    void Execute(char32_t control) override;
    void CsiDispatch(const CsiSequence &sequence) override;
    void EscDispatch(unsigned char intermediate, unsigned char final) override;
    // TerminalScreen::RowSink
    void RowLeft(std::string_view text, const std::vector<StyleSpan> &spans, bool bContinues) override;
    void LinesLeft(std::string_view lines) override;
    void ScreenCleared() override;

    void PrivateMode(const CsiSequence &sequence, bool bSet);
    void Sgr(const CsiSequence &sequence);

    OutputStore &m_store;
    TerminalScreen m_screen;
    TerminalParser m_parser;
    char32_t m_lastCharacter = 0; // for REP
    std::uint64_t m_freshScreenLine = 0; // counted as if no line had been dropped
};
