#include "shell/CCommandLineInfo.h"

#include <QCoreApplication>

namespace {

QString Tr(const char *text)
{
    return QCoreApplication::translate("CCommandLineInfo", text);
}

} // namespace

void CCommandLineInfo::ParseCommandLine(const QStringList &arguments)
{
    m_nShellCommand = ShellCommand::FileNew;
    m_strFileName.clear();
    m_strError.clear();

    bool optionsEnded = false;
    for (const QString &argument : arguments) {
        const bool isOption = !optionsEnded && argument.size() > 1 && argument.startsWith(u'-');
        if (isOption) {
            if (argument == u"--") {
                optionsEnded = true;
            } else if (argument == u"--help" || argument == u"-h") {
                m_nShellCommand = ShellCommand::PrintHelp;
                return;
            } else if (argument == u"--version") {
                m_nShellCommand = ShellCommand::PrintVersion;
                return;
            } else {
                m_nShellCommand = ShellCommand::Invalid;
                m_strError = Tr("unknown option '%1'").arg(argument);
                return;
            }
            continue;
        }
        if (m_nShellCommand == ShellCommand::FileOpen) {
            m_nShellCommand = ShellCommand::Invalid;
            m_strError = Tr("only one file can be opened, but '%1' and '%2' were given")
                             .arg(m_strFileName, argument);
            return;
        }
        m_nShellCommand = ShellCommand::FileOpen;
        m_strFileName = argument;
    }
}

QString CCommandLineInfo::HelpText()
{
    return Tr("Usage: wixen [OPTION]... [FILE]\n"
              "Runs your shell in a window: everything it writes shows in a read-only\n"
              "pane, and commands are typed into a box whose history completes as you\n"
              "type. FILE, when given, becomes the window's document; it is not read.\n"
              "\n"
              "  -h, --help     display this help and exit\n"
              "      --version  output version information and exit\n"
              "\n"
              "Qt's standard options (-display, -platform, -style, ...) are accepted too.\n");
}

QString CCommandLineInfo::VersionText()
{
    return Tr("Wixen Version 1.0\n");
}
