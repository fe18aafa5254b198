/*
 * Start-up runs in a fixed order: the profile's key, the clean-up beside the profile, the document
 * template, then the command line, which creates the document through that template. Menu commands
 * arrive later through OnCommand, which keeps three ids here and passes the rest to the base
 * class.
 */
#include "shell/CWixenApp.h"

#include <utility>

#include "platform/Profile.h"
#include "shell/CAboutDlg.h"
#include "shell/CCommandLineInfo.h"
#include "shell/CMainFrame.h"
#include "shell/CWixenDoc.h"
#include "shell/ResourceIds.h"
#include "window/CWixenView.h"

CWixenApp::CWixenApp(ViewFactory viewFactory)
    : m_viewFactory(std::move(viewFactory))
{
}

CView *CWixenApp::CreateConsoleView(QWidget *parent)
{
    return new CWixenView(parent);
}

bool CWixenApp::InitInstance()
{
    CWinApp::InitInstance();
    SetRegistryKey("Local AppWizard-Generated Applications");
    // What a run killed while saving left beside the profile goes now, not
    // only at the next save.
    RemoveAbandonedProfileTemporaries();

    AddDocTemplate(std::make_unique<CSingleDocTemplate>(
        IDR_MAINFRAME, [] { return std::make_unique<CWixenDoc>(); },
        [] { return std::make_unique<CMainFrame>(); }, m_viewFactory));

    CCommandLineInfo commandLine;
    ParseCommandLine(commandLine);
    // False also covers help and version text, where the program ends before the main window is
    // shown.
    if (!ProcessShellCommand(commandLine)) {
        return false;
    }

    GetMainWnd()->show();
    return true;
}

void CWixenApp::OnAppAbout()
{
    CAboutDlg about(GetMainWnd());
    about.DoModal();
}

bool CWixenApp::HandlesCommand(UINT id) const
{
    // These ids match the cases of OnCommand; a command added to one belongs in the other too.
    return id == ID_APP_ABOUT || id == ID_FILE_NEW || id == ID_FILE_OPEN || CWinApp::HandlesCommand(id);
}

void CWixenApp::OnCommand(UINT id)
{
    switch (id) {
    case ID_APP_ABOUT:
        OnAppAbout();
        break;
    case ID_FILE_NEW:
        OnFileNew();
        break;
    case ID_FILE_OPEN:
        OnFileOpen();
        break;
    default:
        CWinApp::OnCommand(id);
        break;
    }
}
