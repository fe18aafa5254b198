#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

// What the command line asks the program to do. No argument opens a new
// document; one file name opens that file as the document; --help and
// --version do their work and end the program, as on any Linux program.
// "-e COMMAND [ARGS...]" and "-T TITLE" are the options of a terminal
// emulator (as in xterm): a command to run in place of the shell, and the
// window title's document part. Qt's own options are recognised and kept
// apart, so that the whole command line is read before Qt starts.
class CCommandLineInfo
{
public:
    enum class ShellCommand {
        FileNew,      // no file: a new, untitled document
        FileOpen,     // m_strFileName becomes the document
        PrintHelp,    // print the usage text and end
        PrintVersion, // print the version line and end
        Invalid,      // m_strError says what is wrong; end with status 2
    };

    // Reads `arguments` (without the program's name). Arguments are taken
    // left to right; the first help, version or error ends the reading.
    // "--" ends the options, so a file whose name starts with '-' can be
    // named after it; "-e" ends them too: every argument after it belongs to
    // the command.
    // The arguments come as the program got them, bytes in the locale's
    // encoding; the command after -e keeps them exactly.
    void ParseCommandLine(const std::vector<std::string> &arguments);
    void ParseCommandLine(const QStringList &arguments);

    static QString HelpText();
    static QString VersionText();

    ShellCommand m_nShellCommand = ShellCommand::FileNew;
    QString m_strFileName;
    QString m_strError;
    // The argument vector after -e; empty without -e.
    std::vector<std::string> m_command;
    // The title that -T gave, if it was given.
    std::optional<QString> m_title;
    // Qt's options with their values, in the order given: what Qt is started
    // with. Nothing after "--" or "-e" is among them.
    std::vector<std::string> m_qtArguments;
};
