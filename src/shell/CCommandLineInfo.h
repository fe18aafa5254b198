#pragma once

#include <QString>
#include <QStringList>

// What the command line asks the program to do. No argument opens a new
// document; one file name opens that file as the document; --help and
// --version do their work and end the program, as on any Linux program.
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
    // named after it.
    void ParseCommandLine(const QStringList &arguments);

    static QString HelpText();
    static QString VersionText();

    ShellCommand m_nShellCommand = ShellCommand::FileNew;
    QString m_strFileName;
    QString m_strError;
};
