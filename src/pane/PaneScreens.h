#pragma once

#include <cstddef>
#include <string>

#include <QObject>

#include "output/ScreenSwitch.h"
#include "pane/TerminalGridView.h"

class PaneTranscript;
class QWidget;

// The pane's two screens: the transcript for the normal screen and, while a
// full-screen program has switched to the alternate screen, a grid laid
// over the pane's viewport. Every byte of the child's output passes through
// here, in order; the switch sends each to its screen. When the program
// leaves, the grid goes and the transcript shows again as it was: nothing
// the program drew is added to it.
class PaneScreens : public QObject, private ScreenSwitch::Receiver
{
    Q_OBJECT

public:
    PaneScreens(PaneTranscript &transcript, QWidget &viewport);

    void Feed(const char *data, std::size_t size);
    bool IsFullScreen() const { return m_switch.Current() == ScreenSwitch::Screen::Alternate; }
    // The program that switched is still there (it holds the terminal).
    void ProgramSeen();
    // The program died on the alternate screen: back to the transcript.
    // What reached the grid since the program was last seen, after its last
    // drawing, is most likely the shell's (its notice of the death, its
    // prompt) or the session's end, so it goes to the transcript too; after
    // a flood, only its last lines (kMaxShellAfterFlood).
    void LeaveFullScreen();
    // A new session: the transcript's screen, nothing held.
    void Reset();

    TerminalGridView &Grid() { return m_grid; }
    // After the viewport changed size.
    void FitToViewport();

Q_SIGNALS:
    void FullScreenChanged(bool fullScreen);

private:
    void OnNormalBytes(const char *data, std::size_t size) override;
    void OnAlternateBytes(const char *data, std::size_t size) override;
    void OnScreenChanged(ScreenSwitch::Screen screen) override;

    PaneTranscript &m_transcript;
    QWidget &m_viewport;
    TerminalGridView m_grid;
    ScreenSwitch m_switch;
    // The grid's bytes since ProgramSeen, the last kMaxUnseen of them
    // (up to twice that between trims).
    std::string m_unseen;
    bool m_bUnseenOverflowed = false;
    static constexpr std::size_t kMaxUnseen = 16 * 1024;
    static constexpr std::size_t kMaxShellAfterFlood = 1024;
};
