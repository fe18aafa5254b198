// Wixen's entry point: the Qt application, then the program's own application
// object, which runs until the main window closes.

#include <cstdio>

#include <QApplication>
#include <QStringList>

#include "shell/CCommandLineInfo.h"
#include "shell/CWixenApp.h"
#include "shell/ResourceImages.h"

namespace {

QStringList RawArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int index = 1; index < argc; ++index) {
        arguments << QString::fromLocal8Bit(argv[index]);
    }
    return arguments;
}

} // namespace

int main(int argc, char **argv)
{
    // --help and --version answer without a display, before Qt needs one.
    // Qt's own options are not known yet here; the full reading below, after
    // Qt has taken them out, reports anything else.
    CCommandLineInfo early;
    early.ParseCommandLine(RawArguments(argc, argv));
    if (early.m_nShellCommand == CCommandLineInfo::ShellCommand::PrintHelp) {
        std::fputs(qUtf8Printable(CCommandLineInfo::HelpText()), stdout);
        return 0;
    }
    if (early.m_nShellCommand == CCommandLineInfo::ShellCommand::PrintVersion) {
        std::fputs(qUtf8Printable(CCommandLineInfo::VersionText()), stdout);
        return 0;
    }

    QApplication application(argc, argv);
    // No display name: Qt would add " — Wixen" to every window's title, and
    // the dialogs' captions ("Colours", "Transparency") stand as they are.
    QApplication::setApplicationVersion(QStringLiteral("1.0"));
    QApplication::setDesktopFileName(QStringLiteral("wixen"));
    QApplication::setWindowIcon(ResourceImages::WixenIcon());

    CWixenApp app;
    app.SetCommandLine(QApplication::arguments().mid(1));
    return app.Run();
}
