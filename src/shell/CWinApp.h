#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QStringList>

#include "platform/qt/CView.h"

class CCommandLineInfo;
class CFrameWnd;
class CSingleDocTemplate;

// The framework's application: start-up through InitInstance, the command
// line, the single-document template, the message loop and the File commands
// that belong to the application (New, Open, Exit).
class CWinApp : public CCmdTarget
{
public:
    CWinApp();
    ~CWinApp() override;

    CWinApp(const CWinApp &) = delete;
    CWinApp &operator=(const CWinApp &) = delete;

    // Sets up the application; false ends the program before the loop runs.
    virtual bool InitInstance();
    // Runs InitInstance, the event loop while the main window is open, and
    // ExitInstance; returns the program's exit status.
    int Run();
    // Closes the document (view, frame, document); returns the exit status.
    virtual int ExitInstance();

    // The arguments ParseCommandLine reads, without the program's name: as
    // the program got them (bytes), or as text.
    void SetRawCommandLine(std::vector<std::string> arguments) { m_arguments = std::move(arguments); }
    void SetCommandLine(const QStringList &arguments);
    void ParseCommandLine(CCommandLineInfo &info) const;
    // Carries out the command line: creates the document (new or the named
    // file), or prints the help or version text, or reports a bad command
    // line. False when the program is to end; ExitCode() then tells how.
    bool ProcessShellCommand(const CCommandLineInfo &info);
    // Carries out a command line that needs no window (help, version, a bad
    // command line) and returns the exit status; nothing for any other. It
    // needs no QApplication, so it can answer before the toolkit starts.
    static std::optional<int> AnswerWithoutWindow(const CCommandLineInfo &info);

    // Keeps the profile under `registryKey` from here on.
    void SetRegistryKey(const char *registryKey);

    void AddDocTemplate(std::unique_ptr<CSingleDocTemplate> docTemplate);
    CSingleDocTemplate *GetDocTemplate() const { return m_docTemplate.get(); }
    CFrameWnd *GetMainWnd() const;

    // The exit status when the program ends without (or after) its loop.
    int ExitCode() const { return m_nExitCode; }

    // New: the document is re-initialised and the view's initial update runs.
    void OnFileNew();
    // Open: asks for a file; a chosen file becomes the document.
    void OnFileOpen();
    // Exit: closes the main window, which ends the program.
    void OnAppExit();

    bool HandlesCommand(UINT id) const override;
    void OnCommand(UINT id) override;

private:
    std::vector<std::string> m_arguments;
    std::unique_ptr<CSingleDocTemplate> m_docTemplate;
    int m_nExitCode = 1;
};
