#pragma once

#include "shell/CFrameWnd.h"

class CStatusBar;
class QToolBar;

// The main window: the frame with its docking toolbar and its status bar.
class CMainFrame : public CFrameWnd
{
public:
    CMainFrame();
    // The view goes first, so that it has saved its settings while the frame
    // still stands; the bars go with the frame's widgets, toolbar first.
    ~CMainFrame() override;

    CStatusBar *GetStatusBar() const { return m_wndStatusBar; }
    QToolBar *GetToolBar() const { return m_wndToolBar; }

    void SetMessageText(const QString &text) override;
    QString GetMessageText() const override;

protected:
    // Creates the view, then the toolbar (flat, with a grip, tooltips and
    // prompts, dockable on every side, docked at the top) and the status bar
    // with its indicator panes. -1 when any of them fails.
    int OnCreate(const CCreateContext &context) override;

private:
    bool LoadToolBar();

    // Children of the frame, which deletes them.
    CStatusBar *m_wndStatusBar = nullptr;
    QToolBar *m_wndToolBar = nullptr;
};
