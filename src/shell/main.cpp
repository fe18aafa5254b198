// Wixen's entry point: the command line, then the Qt application, then the
// program's own application object, which runs until the main window closes.

#include <string>
#include <vector>

#include <QApplication>

#include "shell/CCommandLineInfo.h"
#include "shell/CWixenApp.h"
#include "shell/ResourceImages.h"

int main(int argc, char **argv)
{
    const std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);

    // The whole command line is read before Qt starts: --help, --version
    // and a bad command line answer without a display, which Qt needs.
    CCommandLineInfo commandLine;
    commandLine.ParseCommandLine(arguments);
    if (const std::optional<int> answered = CWinApp::AnswerWithoutWindow(commandLine)) {
        return *answered;
    }

    // Qt gets only its own options: the command after -e, and a file named
    // after "--", are not Qt's to take options from.
    std::vector<std::string> qtArguments{argc > 0 ? argv[0] : "wixen"};
    qtArguments.insert(qtArguments.end(), commandLine.m_qtArguments.begin(), commandLine.m_qtArguments.end());
    std::vector<char *> qtArgv;
    for (std::string &argument : qtArguments) {
        qtArgv.push_back(argument.data());
    }
    qtArgv.push_back(nullptr);
    int qtArgc = int(qtArguments.size());

    QApplication application(qtArgc, qtArgv.data());
    // No display name: Qt would add " — Wixen" to every window's title, and
    // the dialogs' captions ("Colours", "Transparency") stand as they are.
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QApplication::setDesktopFileName(QStringLiteral("io.github.wixen.Wixen"));
    QApplication::setWindowIcon(ResourceImages::WixenIcon());

    CWixenApp app;
    app.SetRawCommandLine(arguments);
    return app.Run();
}
