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
    if (!m_bUnseenOverflowed) {
        const std::string_view shell = AfterLastScreenDrawing(m_unseen);
        m_transcript.Feed(shell.data(), shell.size());
    }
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
    // A flood is the program's own drawing, never the shell's few lines.
    if (!m_bUnseenOverflowed && m_unseen.size() + size <= kMaxUnseen) {
        m_unseen.append(data, size);
    } else {
        m_unseen.clear();
        m_bUnseenOverflowed = true;
    }
}

void PaneScreens::OnScreenChanged(ScreenSwitch::Screen screen)
{
    const bool fullScreen = screen == ScreenSwitch::Screen::Alternate;
    if (fullScreen) {
        FitToViewport();
        ProgramSeen();
        m_grid.Restart();
        const std::string modes = m_switch.NormalScreenModes();
        m_grid.Feed(modes.data(), modes.size());
        m_grid.show();
        m_grid.raise();
    } else {
        m_grid.hide();
    }
    emit FullScreenChanged(fullScreen);
}
