/*
 * Builds the main window's bars around the view and manages its opacity. OnCreate lets the base
 * class make the view first, then adds toolbar and status bar, and loads the transparency level
 * last. Move and resize events feed OnSizeMoveStep, which turns the window opaque and restarts a
 * quiet timer; when that runs out, the stored level is applied again. The destructor takes the
 * view down and then writes the level.
 */
#include "shell/CMainFrame.h"

#include <QAction>
#include <QMoveEvent>
#include <QResizeEvent>
#include <QToolBar>

#include "settings/CTransparencyDlg.h"
#include "settings/TransparencyLevel.h"
#include "shell/CStatusBar.h"
#include "shell/ResourceIds.h"
#include "shell/ResourceImages.h"
#include "shell/Resources.h"

namespace {

// The alpha a level is shown with: its low eight bits.
BYTE AlphaOf(int level)
{
    // A level of 300 is shown with alpha 44 (300 - 256), while m_transparencyLevel itself stays
    // 300.
    return BYTE(level & 0xFF);
}

} // namespace

CMainFrame::CMainFrame()
{
    m_sizeMoveQuiet.setSingleShot(true);
    m_sizeMoveQuiet.setInterval(kSizeMoveQuietMs);
    connect(&m_sizeMoveQuiet, &QTimer::timeout, this, [this] { OnExitSizeMove(); });
}

CMainFrame::~CMainFrame()
{
    // Done here and not left to the base destructor: while this body runs, virtual calls still
    // reach this class's overrides, and the bars still exist.
    DestroyView();
    SaveTransparency();
}

int CMainFrame::OnCreate(const CCreateContext &context)
{
    if (CFrameWnd::OnCreate(context) == -1) {
        return -1;
    }

    m_wndToolBar = new QToolBar(tr("Toolbar"), this);
    m_wndToolBar->setObjectName(QStringLiteral("toolbar"));
    // The toolbar already has the frame as its parent, so an early return leaks nothing.
    if (!LoadToolBar()) {
        return -1;
    }

    m_wndStatusBar = new CStatusBar(this);
    if (!m_wndStatusBar->SetIndicators(Resources::Indicators())) {
        return -1;
    }
    setStatusBar(m_wndStatusBar);
    // An empty text fills the first pane with the view's message or the idle one. It has to follow
    // SetIndicators, as there is no pane to write to before.
    SetMessageText(QString());

    // Dockable on every side and free to float; docked at the top.
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);

    RegisterControlBar(AFX_IDW_TOOLBAR, m_wndToolBar);
    RegisterControlBar(AFX_IDW_STATUS_BAR, m_wndStatusBar);

    // Every Qt window can be drawn with a constant alpha, so there is no
    // layered style to switch on first; the level is applied at once.
    LoadTransparency();
    return 0;
}

void CMainFrame::LoadTransparency()
{
    m_transparencyLevel = LoadTransparencyLevel();
    m_bTransparencyLoaded = true;
    SetLayeredWindowAttributes(AlphaOf(m_transparencyLevel));
}

void CMainFrame::SaveTransparency()
{
    if (m_bTransparencyLoaded) {
        SaveTransparencyLevel(m_transparencyLevel);
    }
}

void CMainFrame::SetLayeredWindowAttributes(BYTE alpha)
{
    // Qt takes opacity from 0.0 to 1.0, so alpha 128 becomes about 0.502.
    setWindowOpacity(alpha / 255.0);
}

void CMainFrame::OnEnterSizeMove()
{
    m_bSizeMoving = true;
    SetLayeredWindowAttributes(255);
}

void CMainFrame::OnExitSizeMove()
{
    m_sizeMoveQuiet.stop();
    m_bSizeMoving = false;
    SetLayeredWindowAttributes(AlphaOf(m_transparencyLevel));
}

void CMainFrame::OnSizeMoveStep()
{
    // Only a window on screen is moved or sized by the user; the steps of
    // creation and of the first show are not.
    if (!isVisible() || !m_bTransparencyLoaded) {
        return;
    }
    if (!m_bSizeMoving) {
        OnEnterSizeMove();
    }
    // Starting a running timer begins its interval anew: steps at 0, 300 and 600 ms keep the
    // window opaque until 1000 ms.
    m_sizeMoveQuiet.start();
}

void CMainFrame::moveEvent(QMoveEvent *event)
{
    CFrameWnd::moveEvent(event);
    OnSizeMoveStep();
}

void CMainFrame::resizeEvent(QResizeEvent *event)
{
    CFrameWnd::resizeEvent(event);
    OnSizeMoveStep();
}

void CMainFrame::OnTransparency()
{
    CTransparencyDlg dialog(this, m_transparencyLevel);
    if (dialog.DoModal() != IDOK) {
        return;
    }
    if (m_transparencyLevel != 255) {
        SetLayeredWindowAttributes(255);
    }
    // Held in memory from here on; the destructor writes it to the profile.
    m_transparencyLevel = dialog.GetLevel();
    SetLayeredWindowAttributes(AlphaOf(m_transparencyLevel));
}

bool CMainFrame::HandlesCommand(UINT id) const
{
    return id == ID_VIEW_TRANSPARENCY || CFrameWnd::HandlesCommand(id);
}

void CMainFrame::OnCommand(UINT id)
{
    if (id == ID_VIEW_TRANSPARENCY) {
        OnTransparency();
    } else {
        CFrameWnd::OnCommand(id);
    }
}

bool CMainFrame::LoadToolBar()
{
    m_wndToolBar->setIconSize(QSize(ResourceImages::kToolbarImageWidth, ResourceImages::kToolbarImageHeight));
    m_wndToolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    int image = 0;
    for (const UINT id : Resources::ToolbarButtons()) {
        if (id == ID_SEPARATOR) {
            m_wndToolBar->addSeparator();
            continue;
        }
        // Separators use up no image, so a list of button, separator, button takes images 0 and 1.
        // More buttons than images makes the creation of the frame fail.
        if (image >= ResourceImages::kToolbarImageCount) {
            return false;
        }
        QAction *action = CommandAction(id);
        // The action is the one the command's menu item uses too, so the icon belongs to both.
        action->setIcon(ResourceImages::ToolbarIcon(image++));
        m_wndToolBar->addAction(action);
    }
    return true;
}

void CMainFrame::SetMessageText(const QString &text)
{
    // The view is created before the status bar, so a message sent that early is dropped here.
    if (!m_wndStatusBar) {
        return;
    }
    QString shown = text;
    if (shown.isEmpty() && GetActiveView()) {
        shown = GetActiveView()->StatusMessage();
    }
    if (shown.isEmpty()) {
        shown = Resources::LoadString(AFX_IDS_IDLEMESSAGE).value_or(QString());
    }
    m_wndStatusBar->SetPaneText(0, shown);
}

QString CMainFrame::GetMessageText() const
{
    return m_wndStatusBar ? m_wndStatusBar->GetPaneText(0) : QString();
}
