/*
 * Routes the child's output between the transcript and the grid. Feed hands the bytes to the
 * switch, which answers through OnNormalBytes, OnAlternateBytes and OnScreenChanged; the last of
 * these shows or hides the grid and emits the signal. Bytes for the grid are also kept in m_unseen
 * until ProgramSeen clears them, so that LeaveFullScreen can pass their tail on to the transcript.
 */
#include "pane/PaneScreens.h"

#include <QWidget>

#include "pane/PaneTranscript.h"

PaneScreens::PaneScreens(PaneTranscript &transcript, QWidget &viewport)
    : m_transcript(transcript), m_viewport(viewport), m_grid(&viewport), m_switch(*this)
{
    m_grid.hide();
}

void PaneScreens::Feed(const char *data, std::size_t size)
{
    m_switch.Feed(data, size);
}

void PaneScreens::ProgramSeen()
{
    m_unseen.clear();
    m_bUnseenOverflowed = false;
}

void PaneScreens::LeaveFullScreen()
{
    if (!IsFullScreen()) {
        return;
    }
    m_switch.LeaveAlternate();
    // `shell` points into m_unseen, so ProgramSeen may clear that only after the transcript has
    // been fed.
    std::string_view shell = AfterLastScreenDrawing(m_unseen);
    if (m_bUnseenOverflowed && shell.size() > kMaxShellAfterFlood) {
        // A flood without addressing: its last lines, from a line's start.
        shell.remove_prefix(shell.size() - kMaxShellAfterFlood);
        const std::size_t lineEnd = shell.find('\n');
        shell.remove_prefix(lineEnd == std::string_view::npos ? shell.size() : lineEnd + 1);
    }
    m_transcript.Feed(shell.data(), shell.size());
    ProgramSeen();
}

void PaneScreens::Reset()
{
    const bool wasFullScreen = IsFullScreen();
    m_switch.Reset();
    m_grid.Drop();
    ProgramSeen();
    if (wasFullScreen) {
        OnScreenChanged(ScreenSwitch::Screen::Normal);
    }
}

void PaneScreens::FitToViewport()
{
    m_grid.setGeometry(m_viewport.rect());
}

void PaneScreens::OnNormalBytes(const char *data, std::size_t size)
{
    m_transcript.Feed(data, size);
}

void PaneScreens::OnAlternateBytes(const char *data, std::size_t size)
{
    m_grid.Feed(data, size);
    // The shell's lines and the session's end come last: only the tail counts.
    if (size >= kMaxUnseen) {
        m_unseen.assign(data + size - kMaxUnseen, kMaxUnseen);
    } else {
        m_unseen.append(data, size);
    }
    // Trimming waits until more than 32 KiB are held and then keeps the last 16 KiB, so small
    // chunks do not shift the buffer each time.
    if (m_unseen.size() > 2 * kMaxUnseen) {
        m_unseen.erase(0, m_unseen.size() - kMaxUnseen);
        m_bUnseenOverflowed = true;
    }
    m_bUnseenOverflowed = m_bUnseenOverflowed || size >= kMaxUnseen;
}

void PaneScreens::OnScreenChanged(ScreenSwitch::Screen screen)
{
    const bool fullScreen = screen == ScreenSwitch::Screen::Alternate;
    if (fullScreen) {
        FitToViewport();
        ProgramSeen();
        m_grid.Restart();
        // Fed straight to the grid, these modes never enter m_unseen and cannot reach the
        // transcript as shell output.
        const std::string modes = m_switch.NormalScreenModes();
        m_grid.Feed(modes.data(), modes.size());
        m_grid.show();
        m_grid.raise();
    } else {
        m_grid.hide();
    }
    emit FullScreenChanged(fullScreen);
}
