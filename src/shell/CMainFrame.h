#pragma once

#include <QTimer>

#include "shell/CFrameWnd.h"

class CStatusBar;
class QToolBar;

// The main window: the frame with its docking toolbar and its status bar,
// drawn as a whole with the transparency level from the profile.
class CMainFrame : public CFrameWnd
{
public:
    // How long the window must stay still after a move or resize before it
    // returns from opaque to its level. X11 tells no start or end of a
    // user's move or resize, only each step of it.
    static constexpr int kSizeMoveQuietMs = 400;

    CMainFrame();
    // The view goes first, so that it has saved its settings while the frame
    // still stands; then the frame saves its level. The bars go with the
    // frame's widgets, toolbar first.
    ~CMainFrame() override;

    // The level, 0 (fully transparent) to 255 (opaque); the window shows its
    // low eight bits.
    int GetTransparencyLevel() const { return m_transparencyLevel; }

    // Reads the level from the profile and applies it.
    void LoadTransparency();
    // Writes the level to the profile.
    void SaveTransparency();
    // The window turns opaque for a move or resize and back to its level
    // afterwards.
    void OnEnterSizeMove();
    void OnExitSizeMove();
    // View > Transparency...: the level chosen with OK is applied at once.
    void OnTransparency();

    bool HandlesCommand(UINT id) const override;
    void OnCommand(UINT id) override;

    CStatusBar *GetStatusBar() const { return m_wndStatusBar; }
    QToolBar *GetToolBar() const { return m_wndToolBar; }

    void SetMessageText(const QString &text) override;
    QString GetMessageText() const override;

protected:
    // Creates the view, then the toolbar (flat, with a grip, tooltips and
    // prompts, dockable on every side, docked at the top) and the status bar
    // with its indicator panes. -1 when any of them fails.
    int OnCreate(const CCreateContext &context) override;

    // Draws the whole window with constant `alpha` (255 is opaque).
    virtual void SetLayeredWindowAttributes(BYTE alpha);

    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool LoadToolBar();
    void OnSizeMoveStep();

    // Children of the frame, which deletes them.
    CStatusBar *m_wndStatusBar = nullptr;
    QToolBar *m_wndToolBar = nullptr;
    int m_transparencyLevel = 255;
    // Until the level has been loaded there is nothing of the user's to
    // save: a frame whose creation failed leaves the stored level alone.
    bool m_bTransparencyLoaded = false;
    bool m_bSizeMoving = false;
    QTimer m_sizeMoveQuiet;
};
