/*
 * Runs the application from command line to exit status. ProcessShellCommand either answers in the
 * terminal or opens a document through the template, and leaves the status in m_nExitCode. Run
 * enters the event loop only if InitInstance succeeds, but calls ExitInstance either way.
 * ExitInstance closes the document and frame inside one profile batch, so their settings are
 * stored together.
 */
#include "shell/CWinApp.h"

#include <cstdio>

#include <QApplication>

#include "platform/Profile.h"
#include "platform/ProfileBatch.h"
#include "platform/SystemShell.h"
#include "shell/CCommandLineInfo.h"
#include "shell/CFrameWnd.h"
#include "shell/CSingleDocTemplate.h"
#include "shell/ExitSaveReport.h"
#include "shell/FileNameDialog.h"
#include "shell/ResourceIds.h"

namespace {

// Exit statuses: 1 when the program could not start its window, 2 for a
// command line it does not understand (the usual convention for usage errors).
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void Print(std::FILE *stream, const QString &text)
{
    // fputs writes the text as it is, so a percent sign in a path or argument is not taken as a
    // format. The flush makes it appear at once even when the stream is buffered.
    std::fputs(qUtf8Printable(text), stream);
    std::fflush(stream);
}

} // namespace

CWinApp::CWinApp() = default;

CWinApp::~CWinApp()
{
    // The template holds a pointer to this object as its command target, so it is destroyed while
    // the application still stands.
    m_docTemplate.reset();
}

bool CWinApp::InitInstance()
{
    return true;
}

int CWinApp::Run()
{
    if (!InitInstance()) {
        // Whatever was created before the failure is still closed. The status comes from
        // m_nExitCode, for example 2 after a command line that was not understood.
        ExitInstance();
        return m_nExitCode;
    }
    m_nExitCode = QApplication::exec();
    return ExitInstance();
}

int CWinApp::ExitInstance()
{
    if (m_docTemplate) {
        // The view and the frame save what they keep as they go; it all
        // reaches the profile in one replacement, so a kill meanwhile
        // leaves the old settings or the new ones, never a mix.
        ProfileBatch save;
        // Must come before Commit: the view and frame write their settings while being destroyed,
        // and these belong in the batch.
        m_docTemplate->CloseAllDocuments();
        const ProfileStoreResult saved = save.Commit(kExitLockPatience);
        const QString report = ExitSaveReport(saved, QString::fromStdString(GetProfilePath()));
        // An empty report means there is nothing to tell the user. A failed save does not change
        // the exit status.
        if (!report.isEmpty()) {
            Print(stderr, report);
        }
    }
    return m_nExitCode;
}

void CWinApp::SetCommandLine(const QStringList &arguments)
{
    m_arguments.clear();
    for (const QString &argument : arguments) {
        m_arguments.push_back(argument.toLocal8Bit().toStdString());
    }
}

void CWinApp::ParseCommandLine(CCommandLineInfo &info) const
{
    info.ParseCommandLine(m_arguments);
}

std::optional<int> CWinApp::AnswerWithoutWindow(const CCommandLineInfo &info)
{
    using ShellCommand = CCommandLineInfo::ShellCommand;
    switch (info.m_nShellCommand) {
    case ShellCommand::PrintHelp:
        Print(stdout, CCommandLineInfo::HelpText());
        return 0;
    case ShellCommand::PrintVersion:
        Print(stdout, CCommandLineInfo::VersionText());
        return 0;
    case ShellCommand::Invalid:
        Print(stderr, QStringLiteral("wixen: %1\nTry 'wixen --help' for more information.\n").arg(info.m_strError));
        return kExitUsage;
    case ShellCommand::FileNew:
    case ShellCommand::FileOpen:
        break;
    }
    return std::nullopt;
}

bool CWinApp::ProcessShellCommand(const CCommandLineInfo &info)
{
    // Checked before the template, so help and version are answered even when no template was
    // added.
    if (const std::optional<int> answered = AnswerWithoutWindow(info)) {
        m_nExitCode = *answered;
        return false;
    }
    if (!m_docTemplate) {
        m_nExitCode = kExitFailure;
        return false;
    }
    // Every session of this run runs the command, the first one included.
    SetSessionCommand(info.m_command);
    // Must precede the open, because the title is copied into the frame's context when the frame
    // is created.
    m_docTemplate->SetDocumentTitleOverride(info.m_title);
    // An empty path makes the template start a new document instead of opening a file.
    const QString path =
        info.m_nShellCommand == CCommandLineInfo::ShellCommand::FileOpen ? info.m_strFileName : QString();
    if (!m_docTemplate->OpenDocumentFile(path)) {
        m_nExitCode = kExitFailure;
        return false;
    }
    m_nExitCode = 0;
    return true;
}

void CWinApp::SetRegistryKey(const char *registryKey)
{
    ::SetRegistryKey(registryKey);
}

void CWinApp::AddDocTemplate(std::unique_ptr<CSingleDocTemplate> docTemplate)
{
    // Replacing a template destroys the previous one, which closes its view, frame and document.
    m_docTemplate = std::move(docTemplate);
    if (m_docTemplate) {
        m_docTemplate->SetApplication(this);
    }
}

CFrameWnd *CWinApp::GetMainWnd() const
{
    return m_docTemplate ? m_docTemplate->GetFrame() : nullptr;
}

void CWinApp::OnFileNew()
{
    if (m_docTemplate) {
        m_docTemplate->OpenDocumentFile(QString());
    }
}

void CWinApp::OnFileOpen()
{
    if (!m_docTemplate) {
        return;
    }
    const std::optional<QString> path = FileNameDialog::Ask(GetMainWnd(), FileNameDialog::Purpose::Open);
    // Without a chosen path the current document is left alone.
    if (path) {
        m_docTemplate->OpenDocumentFile(*path);
    }
}

void CWinApp::OnAppExit()
{
    if (CFrameWnd *frame = GetMainWnd()) {
        // Goes through the frame's close event, which can still refuse, instead of ending the
        // event loop directly.
        frame->close();
    }
}

bool CWinApp::HandlesCommand(UINT id) const
{
    // Has to name the same ids as OnCommand, since the frame uses this answer both for routing and
    // for enabling the menu item.
    return id == ID_APP_EXIT;
}

void CWinApp::OnCommand(UINT id)
{
    if (id == ID_APP_EXIT) {
        OnAppExit();
    }
}
