/*
 * Turns the command line into the fields of CCommandLineInfo before Qt is started. Both overloads
 * end in one left-to-right pass over the raw bytes, which tests the program's own options first,
 * then looks the argument up among Qt's through FindQtOption, and otherwise takes it as the file
 * name or an error. The outcome is left in m_nShellCommand, with m_strError set for Invalid;
 * nothing is printed or run here, and the help and version texts are returned as strings for the
 * caller.
 */
#include "shell/CCommandLineInfo.h"

#include <QCoreApplication>

namespace {

QString Tr(const char *text)
{
    return QCoreApplication::translate("CCommandLineInfo", text);
}

// Qt's standard options (those of QGuiApplication, QApplication and the X11
// platform), which Qt takes out of the command line when it starts. They are
// recognised here so that the command line can be read in full before Qt
// starts, which needs a display.
enum class QtValue { None, Required };

struct QtOption {
    const char *name;
    QtValue value;
};

// Names are compared whole, so "platform" does not catch "platformtheme" and the order of the
// entries has no effect on the result.
constexpr QtOption kQtOptions[] = {
    // QGuiApplication's.
    {"platform", QtValue::Required},
    {"platformpluginpath", QtValue::Required},
    {"platformtheme", QtValue::Required},
    {"plugin", QtValue::Required},
    {"qwindowgeometry", QtValue::Required},
    {"qwindowicon", QtValue::Required},
    {"qwindowtitle", QtValue::Required},
    {"session", QtValue::Required},
    {"reverse", QtValue::None},
    {"qmljsdebugger", QtValue::Required},
    // QApplication's.
    {"style", QtValue::Required},
    {"stylesheet", QtValue::Required},
    {"widgetcount", QtValue::None},
    // The X11 platform's.
    {"display", QtValue::Required},
    {"geometry", QtValue::Required},
    {"title", QtValue::Required},
    {"icon", QtValue::Required},
    {"name", QtValue::Required},
    {"visual", QtValue::Required},
    {"nograb", QtValue::None},
    {"dograb", QtValue::None},
    {"sync", QtValue::None},
};

// How an argument reads as one of Qt's options.
struct QtOptionUse {
    const QtOption *option = nullptr; // none: not Qt's
    bool valueAttached = false;       // "-style=fusion"
};

// `argument` as one of Qt's options: "-style", "--style", "-style=fusion".
QtOptionUse FindQtOption(const QString &argument)
{
    QStringView name(argument);
    // One or two characters are cut without a check for a single dash, so the argument must
    // already be known to start with '-'.
    name = name.mid(name.startsWith(u"--") ? 2 : 1);
    QtOptionUse use;
    // The first '=' divides name from value; later ones belong to the value, as in
    // "-stylesheet=a=b".
    const qsizetype equals = name.indexOf(u'=');
    use.valueAttached = equals >= 0;
    if (use.valueAttached) {
        name = name.left(equals);
    }
    for (const QtOption &option : kQtOptions) {
        // An option without a value does not match when one is attached: "-sync=1" is not taken as
        // Qt's and ends as an unknown option.
        if (name == QLatin1String(option.name) && (option.value == QtValue::Required || !use.valueAttached)) {
            use.option = &option;
            break;
        }
    }
    return use;
}

} // namespace

void CCommandLineInfo::ParseCommandLine(const QStringList &arguments)
{
    // Encoded back to the locale's bytes so that both overloads share one parser.
    std::vector<std::string> bytes;
    bytes.reserve(size_t(arguments.size()));
    for (const QString &argument : arguments) {
        bytes.push_back(argument.toLocal8Bit().toStdString());
    }
    ParseCommandLine(bytes);
}

void CCommandLineInfo::ParseCommandLine(const std::vector<std::string> &rawArguments)
{
    *this = CCommandLineInfo();
    // Decoded copies with the same indices as rawArguments. Options, titles and file names use the
    // text; the command and Qt's options are copied from the bytes, so decoding can't alter them.
    QStringList arguments;
    for (const std::string &argument : rawArguments) {
        arguments << QString::fromLocal8Bit(argument);
    }

    // Only records the error; the caller must return right after it, or later arguments could
    // overwrite the Invalid state. Fields filled before the error keep their values.
    const auto fail = [this](const QString &error) {
        m_nShellCommand = ShellCommand::Invalid;
        m_strError = error;
    };

    bool optionsEnded = false;
    for (qsizetype index = 0; index < arguments.size(); ++index) {
        const QString &argument = arguments.at(index);
        // A lone "-" and an empty argument are too short to be options and count as file names.
        const bool isOption = !optionsEnded && argument.size() > 1 && argument.startsWith(u'-');
        const bool hasNext = index + 1 < arguments.size();
        if (isOption) {
            if (argument == u"--") {
                optionsEnded = true;
            } else if (argument == u"--help" || argument == u"-h") {
                m_nShellCommand = ShellCommand::PrintHelp;
                return;
            } else if (argument == u"--version") {
                m_nShellCommand = ShellCommand::PrintVersion;
                return;
            } else if (argument == u"-e") {
                if (!hasNext) {
                    fail(Tr("option '-e' needs a command to run"));
                    return;
                }
                // Takes everything that is left, even words that look like options: "notes.txt -e
                // top -h" keeps notes.txt as the file and gives the command {"top", "-h"}.
                m_command.assign(rawArguments.begin() + index + 1, rawArguments.end());
                break;
            } else if (argument == u"-T") {
                if (!hasNext) {
                    fail(Tr("option '-T' needs a title"));
                    return;
                }
                // Stepping the index consumes the title, so the loop never examines it: in "-T -e"
                // the title is "-e".
                m_title = arguments.at(++index);
            } else if (const QtOptionUse qt = FindQtOption(argument); qt.option) {
                m_qtArguments.push_back(rawArguments[size_t(index)]);
                // "-style=fusion" stays one element, while "-style fusion" adds two and moves past
                // the value, which would otherwise be taken as the file name.
                if (qt.option->value == QtValue::Required && !qt.valueAttached) {
                    if (!hasNext) {
                        fail(Tr("option '%1' needs a value").arg(argument));
                        return;
                    }
                    m_qtArguments.push_back(rawArguments[size_t(++index)]);
                }
            } else {
                fail(Tr("unknown option '%1'").arg(argument));
                return;
            }
            continue;
        }
        // Tests the state and not the name, so an empty file name given first still counts as the
        // one file.
        if (m_nShellCommand == ShellCommand::FileOpen) {
            fail(Tr("only one file can be opened, but '%1' and '%2' were given").arg(m_strFileName, argument));
            return;
        }
        m_nShellCommand = ShellCommand::FileOpen;
        m_strFileName = argument;
    }
}

QString CCommandLineInfo::HelpText()
{
    return Tr("Usage: wixen [OPTION]... [FILE] [-e COMMAND [ARGUMENT]...]\n"
              "Runs your shell in a window: everything it writes shows in a read-only\n"
              "pane, and commands are typed into a box whose history completes as you\n"
              "type. FILE, when given, becomes the window's document; it is not read.\n"
              "\n"
              "  -e COMMAND [ARGUMENT]...  run COMMAND with its arguments in place of the\n"
              "                            shell; every argument after -e belongs to it\n"
              "  -T TITLE                  show TITLE in the window's title\n"
              "  -h, --help                display this help and exit\n"
              "      --version             output version information and exit\n"
              "\n"
              "The shell is WIXEN_SHELL when set, else SHELL, else your login shell.\n"
              "Qt's standard options (-display, -platform, -style, ...) are accepted too.\n"
              "See wixen(1) for the environment variables, files and keys.\n");
}

QString CCommandLineInfo::VersionText()
{
    return Tr("Wixen Version 1.0\n");
}
