#pragma once

#include "shell/CSingleDocTemplate.h"
#include "shell/CWinApp.h"

// The application: its start-up sequence and the About command. The view
// that the template puts into the frame comes from a factory, the console
// view unless another is given (tests give one of their own).
class CWixenApp : public CWinApp
{
public:
    using ViewFactory = CSingleDocTemplate::ViewFactory;

    explicit CWixenApp(ViewFactory viewFactory = &CreateConsoleView);

    // The program's view: the console form.
    static CView *CreateConsoleView(QWidget *parent);

    // Registers the profile's root before any window exists, creates the
    // single-document template (CWixenDoc, CMainFrame, the view), carries out
    // the command line and shows the main window.
    bool InitInstance() override;

    // Runs the About box; its result is of no interest.
    void OnAppAbout();

    bool HandlesCommand(UINT id) const override;
    void OnCommand(UINT id) override;

private:
    ViewFactory m_viewFactory;
};
