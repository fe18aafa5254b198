#include "shell/CMainFrame.h"

#include <QAction>
#include <QToolBar>

#include "shell/CStatusBar.h"
#include "shell/ResourceIds.h"
#include "shell/ResourceImages.h"
#include "shell/Resources.h"

CMainFrame::CMainFrame() = default;

CMainFrame::~CMainFrame()
{
    DestroyView();
}

int CMainFrame::OnCreate(const CCreateContext &context)
{
    if (CFrameWnd::OnCreate(context) == -1) {
        return -1;
    }

    m_wndToolBar = new QToolBar(tr("Toolbar"), this);
    m_wndToolBar->setObjectName(QStringLiteral("toolbar"));
    if (!LoadToolBar()) {
        return -1;
    }

    m_wndStatusBar = new CStatusBar(this);
    if (!m_wndStatusBar->SetIndicators(Resources::Indicators())) {
        return -1;
    }
    setStatusBar(m_wndStatusBar);
    SetMessageText(QString());

    // Dockable on every side and free to float; docked at the top.
    m_wndToolBar->setMovable(true);
    m_wndToolBar->setFloatable(true);
    m_wndToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    addToolBar(Qt::TopToolBarArea, m_wndToolBar);

    RegisterControlBar(AFX_IDW_TOOLBAR, m_wndToolBar);
    RegisterControlBar(AFX_IDW_STATUS_BAR, m_wndStatusBar);
    return 0;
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
        if (image >= ResourceImages::kToolbarImageCount) {
            return false;
        }
        QAction *action = CommandAction(id);
        action->setIcon(ResourceImages::ToolbarIcon(image++));
        m_wndToolBar->addAction(action);
    }
    return true;
}

void CMainFrame::SetMessageText(const QString &text)
{
    if (m_wndStatusBar) {
        m_wndStatusBar->SetPaneText(0, text.isEmpty() ? Resources::LoadString(AFX_IDS_IDLEMESSAGE).value_or(QString())
                                                      : text);
    }
}

QString CMainFrame::GetMessageText() const
{
    return m_wndStatusBar ? m_wndStatusBar->GetPaneText(0) : QString();
}
