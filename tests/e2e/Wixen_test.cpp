// The real program, started as a user starts it and watched from outside:
// its window appears, a typed command runs in the shell, File > Exit ends it
// promptly and leaves the profile behind, a missing file is reported, the
// command line and the install rules do what a Linux user expects, and Ctrl+C
// stops a job while the shell takes the next command.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <tuple>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "support/DisplayTest.h"
#include "support/E2eMain.h"
#include "support/WixenRun.h"
#include "support/XSession.h"

using namespace std::chrono_literals;

namespace {

// The entries of an INI file as "section/entry", in lower case: the profile
// matches names without regard to case.
std::set<QString> ProfileEntries(const QString &path)
{
    std::set<QString> entries;
    QFile file(path);
    // A file that is absent or cannot be read gives an empty set, just as one without entries
    // does. The exit test counts on this when it takes an empty set to mean that nothing was
    // saved.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        return entries;
    }
    QString section;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            // Both brackets go: "[Colors]" has 8 characters, so mid(1, 6) leaves "Colors". The
            // section then holds for the lines below it until the next header.
            section = line.mid(1, line.size() - 2).trimmed();
        } else if (const qsizetype equals = line.indexOf(QLatin1Char('=')); equals > 0 && !line.startsWith(u';')) {
            // Under "[Colors]", the line "Console text=5" becomes "colors/console text"; the value
            // is dropped. Names that differ only in case fall together in the set, and a line that
            // begins with the equals sign never gets here.
            entries.insert((section + QLatin1Char('/') + line.left(equals).trimmed()).toLower());
        }
    }
    return entries;
}

class WixenSessionTest : public DisplayTest
{
};

// Covers a whole session in order: the shell must have run a command before Exit, and the process
// must have ended before its exit code and profile are looked at.
TEST_F(WixenSessionTest, TypedCommandRunsAndExitLeavesTheWholeProfile)
{
    WixenRun run;
    run.Start({});
    const std::optional<QString> window = XSession::WaitForWindow(QStringLiteral("Untitled - Wixen"), kPatience);
    ASSERT_TRUE(window) << "the window \"Untitled - Wixen\" never appeared; " << run.Describe();

    // The file serves as the sign that the command ran: the test can see it appear without reading
    // anything from the pane. The path is quoted when typed, so a space in it would not split it.
    const QString created = run.Path(QStringLiteral("created-by-a-typed-command"));
    // Typing waits for the prompt, since keys sent before the shell is ready to read may be
    // dropped, and the command is typed only once.
    ASSERT_TRUE(run.WaitForPrompt()) << "the shell showed no prompt";
    ASSERT_TRUE(XSession::Focus(*window));
    XSession::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                       QStringLiteral("touch '%1'").arg(created)});
    XSession::Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(XSession::WaitUntil([&] { return QFileInfo::exists(created); }, kPatience))
        << "the typed command did not run in the shell";

    // File > Exit, through the menu's mnemonics.
    EXPECT_TRUE(run.PressUntilEnded(*window, {QStringLiteral("alt+f"), QStringLiteral("x")}))
        << "File > Exit did not end the program";
    // This one is an ASSERT because everything below reads what a finished process leaves: its
    // exit code, its standard error and the profile it saves.
    ASSERT_TRUE(run.Finish()) << "File > Exit did not end the program";
    EXPECT_TRUE(run.EndedNormally()) << run.Stderr().toStdString();
    EXPECT_EQ(run.ExitCode(), 0) << run.Stderr().toStdString();

    // Names are in lower case because ProfileEntries gives them so. The sets are compared for
    // equality, so an entry too many fails as surely as one missing, and a setting added to the
    // profile has to be added here too. The session changes no setting, so the entries must be
    // written even when untouched.
    const std::set<QString> expected = {
        QStringLiteral("colors/console background"),       QStringLiteral("colors/console text"),
        QStringLiteral("colors/console focus background"), QStringLiteral("colors/console focus text"),
        QStringLiteral("colors/command background"),       QStringLiteral("colors/command text"),
        QStringLiteral("colors/form"),                     QStringLiteral("fonts/console_desc"),
        QStringLiteral("fonts/console_name"),              QStringLiteral("fonts/command_desc"),
        QStringLiteral("fonts/command_name"),              QStringLiteral("transparency/level"),
    };
    const std::set<QString> written = ProfileEntries(run.ProfilePath());
    EXPECT_EQ(written, expected) << "the profile at " << run.ProfilePath().toStdString()
                                 << " does not hold the twelve entries";
}

TEST_F(WixenSessionTest, CtrlCStopsAJobAndTheShellRunsTheNextCommand)
{
    WixenRun run;
    run.Start({});
    const std::optional<QString> window = XSession::WaitForWindow(QStringLiteral("Untitled - Wixen"), kPatience);
    ASSERT_TRUE(window) << "the window \"Untitled - Wixen\" never appeared; " << run.Describe();
    ASSERT_TRUE(run.WaitForPrompt()) << "the shell showed no prompt";
    ASSERT_TRUE(XSession::Focus(*window));
    // Sends the text and then Return to whichever window has the focus, so it relies on the Focus
    // call above.
    const auto type = [](const QString &text) {
        XSession::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
        XSession::Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    };

    // Ctrl+C comes once sleep runs: before that it would only drop the
    // line the shell is reading.
    type(QStringLiteral("sleep 100"));
    ASSERT_TRUE(XSession::WaitUntil([&] { return run.DescendantRuns(QStringLiteral("sleep")); }, kPatience))
        << "the shell never started sleep";
    XSession::Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
    // This is typed without waiting for sleep to end, so it also shows that input sent right after
    // the interrupt still reaches the shell. The name is relative: the shell has to be working in
    // the directory that run.Path gives, or the check below looks in the wrong place.
    type(QStringLiteral("echo back > back.txt"));
    // sleep would outlast the patience by far, and the command waits behind it.
    EXPECT_TRUE(XSession::WaitUntil([&] { return !run.DescendantRuns(QStringLiteral("sleep")); }, kPatience))
        << "sleep was not interrupted";
    EXPECT_TRUE(XSession::WaitUntil([&] { return QFileInfo::exists(run.Path(QStringLiteral("back.txt"))); }, kPatience))
        << "the next command did not run";

    EXPECT_TRUE(run.PressUntilEnded(*window, {QStringLiteral("alt+f"), QStringLiteral("x")}))
        << "File > Exit did not end the program";
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(run.ExitCode(), 0) << run.Stderr().toStdString();
}

struct ExitCase {
    const char *name;
    const char *shell; // WIXEN_SHELL; empty for the system shell
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages;
// without it, it would show the bytes of the struct.
void PrintTo(const ExitCase &exit, std::ostream *out)
{
    *out << exit.name;
}

// DisplayTest already brings in ::testing::Test, so the parameter comes through
// WithParamInterface. TestWithParam would add a second Test base and make it ambiguous.
class WixenExitTest : public DisplayTest, public ::testing::WithParamInterface<ExitCase>
{
};

// File > Exit ends the program promptly, saving as it goes. The time from the
// key to the end of the process is printed for the record (the benchmarks
// report it); the test asks only that the program ends, within its patience.
TEST_P(WixenExitTest, FileExitEndsTheProgramAndTellsHowLongItTook)
{
    WixenRun run;
    run.SetVariable(QStringLiteral("WIXEN_SHELL"), QString::fromUtf8(GetParam().shell));
    run.Start({});
    const std::optional<QString> window = XSession::WaitForWindow(QStringLiteral("Untitled - Wixen"), kPatience);
    ASSERT_TRUE(window) << "the window \"Untitled - Wixen\" never appeared; " << run.Describe();
    ASSERT_TRUE(XSession::Focus(*window));
    // There is no wait for a prompt here, since /bin/cat, one of the two shells, never shows one.
    // Nothing below depends on this line having run.
    XSession::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("true")});
    XSession::Xdotool({QStringLiteral("key"), QStringLiteral("Return")});

    QElapsedTimer sinceKey;
    bool ended = false;
    // The menu keys may be missed, so the sequence is tried up to five times. Each try waits 500
    // ms for the menu and up to 5 s for the end, about 27.5 s in all besides the time xdotool
    // takes.
    for (int attempt = 0; attempt < 5 && !ended; ++attempt) {
        if (attempt > 0) {
            // A failed try may have left the menu open, where alt+f would not start from the same
            // state; Escape closes it first.
            XSession::Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        }
        XSession::Focus(*window);
        // The menu opens first; the time runs from the key that picks Exit.
        XSession::Xdotool({QStringLiteral("key"), QStringLiteral("alt+f")});
        QThread::msleep(500);
        // The timer restarts with each try, so only the last one is measured: if the first fails
        // and the second ends the program in 40 ms, about 40 ms is reported, not more than 5 s. It
        // starts before xdotool does, so the time includes running that tool.
        sinceKey.start();
        XSession::Xdotool({QStringLiteral("key"), QStringLiteral("x")});
        ended = run.WaitForEnd(std::chrono::seconds(5));
    }
    const qint64 elapsed = sinceKey.elapsed();
    ASSERT_TRUE(ended) << "File > Exit did not end the program";
    std::printf("[   EXIT   ] %s: File > Exit to the end of the process took %lld ms\n", GetParam().name,
                static_cast<long long>(elapsed));
    RecordProperty("exit_ms", static_cast<int>(elapsed));
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(run.ExitCode(), 0) << run.Stderr().toStdString();
    EXPECT_FALSE(ProfileEntries(run.ProfilePath()).empty()) << "nothing was saved";
}

// The lambda's result becomes the last part of each test's name. GoogleTest accepts only letters,
// digits and underscores there, and the names must differ within the suite.
INSTANTIATE_TEST_SUITE_P(Shells, WixenExitTest,
                         ::testing::Values(ExitCase{"SystemShell", ""}, ExitCase{"Cat", "/bin/cat"}),
                         [](const auto &info) { return std::string(info.param.name); });

struct DialogCase {
    const char *name;
    QStringList keys;   // from the main window, through the menu's mnemonics
    const char *caption; // the dialog's whole window name
};

void PrintTo(const DialogCase &dialog, std::ostream *out)
{
    *out << dialog.name;
}

class WixenDialogTest : public DisplayTest, public ::testing::WithParamInterface<DialogCase>
{
};

// The window system shows each dialog under its own caption, nothing added,
// and Escape closes it.
TEST_P(WixenDialogTest, OpensUnderItsCaptionAndEscapeClosesIt)
{
    const DialogCase &dialog = GetParam();
    WixenRun run;
    run.Start({});
    const std::optional<QString> window = XSession::WaitForWindow(QStringLiteral("Untitled - Wixen"), kPatience);
    ASSERT_TRUE(window) << "the window \"Untitled - Wixen\" never appeared; " << run.Describe();

    const QString caption = QString::fromUtf8(dialog.caption);
    std::optional<QString> shown;
    // A try that brings up no dialog is repeated, with Escape first to close a menu that may still
    // be open. Once the dialog is found, `shown` holds its window and the loop stops, so no second
    // dialog is asked for.
    for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
        if (attempt > 0) {
            XSession::Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        }
        XSession::Focus(*window);
        // The list is built explicitly so that the case's keys can be appended: for Colours the
        // arguments are key, --delay, 300, alt+v, c. The delay leaves the menu time to open before
        // its mnemonic arrives.
        XSession::Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("300")}
                          + dialog.keys);
        shown = XSession::WaitForWindow(caption, std::chrono::seconds(5));
    }
    ASSERT_TRUE(shown) << "no window named \"" << dialog.caption << "\" appeared; windows on screen: "
                       << XSession::Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                             QStringLiteral("--name"), QStringLiteral("."),
                                             QStringLiteral("getwindowname"), QStringLiteral("%@")})
                              .output.toStdString();

    // The name a window manager shows (_NET_WM_NAME), not only the old
    // Latin-1 one that the search also matches.
    EXPECT_EQ(XSession::Xdotool({QStringLiteral("getwindowname"), *shown}).output.trimmed().toStdString(),
              dialog.caption);

    // Escape goes to the focused window, so the dialog is focused first.
    XSession::Focus(*shown);
    XSession::Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    EXPECT_TRUE(XSession::WaitUntil([&] { return !XSession::WindowExists(caption); }, kPatience))
        << "Escape did not close \"" << dialog.caption << '"';

    // Exit is asked of the main window only after the dialog has gone, which also shows that the
    // program still takes input afterwards.
    EXPECT_TRUE(run.PressUntilEnded(*window, {QStringLiteral("alt+f"), QStringLiteral("x")}))
        << "File > Exit did not end the program";
    ASSERT_TRUE(run.Finish());
    EXPECT_EQ(run.ExitCode(), 0) << run.Stderr().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, WixenDialogTest,
    ::testing::Values(DialogCase{"Colours", {"alt+v", "c"}, "Colours"},
                      DialogCase{"Transparency", {"alt+v", "r"}, "Transparency"},
                      DialogCase{"About", {"alt+h", "a"}, "About Wixen"}),
    [](const auto &info) { return std::string(info.param.name); });

// Nothing creates the file, so opening it must fail. The main window is looked for while the
// message is still up, before Return dismisses it and lets the program end.
TEST_F(WixenSessionTest, MissingFileIsReportedAndTheProgramEndsWithoutItsWindow)
{
    WixenRun run;
    const QString missing = run.Path(QStringLiteral("missing.txt"));
    run.Start({missing});
    const std::optional<QString> message = XSession::WaitForWindow(QStringLiteral("Wixen"), kPatience);
    ASSERT_TRUE(message) << "no message about the missing file appeared";
    EXPECT_FALSE(XSession::WindowExists(QStringLiteral("missing.txt - Wixen")))
        << "the main window was shown for a file that cannot be opened";

    EXPECT_TRUE(run.PressUntilEnded(*message, {QStringLiteral("Return")})) << "Enter did not close the message";
    ASSERT_TRUE(run.Finish()) << "the program did not end after the message";
    EXPECT_TRUE(run.EndedNormally());
    EXPECT_NE(run.ExitCode(), 0) << "a failed start was reported as success";
    // Standard error has to hold the full path as it was passed, not just the file's name.
    EXPECT_TRUE(run.Stderr().contains(missing)) << "standard error: " << run.Stderr().toStdString();
}

struct CommandLineCase {
    const char *name;
    QStringList arguments;
    int exitCode;
    // This and the next are searched for as parts of the output, not compared with the whole. An
    // empty part is found in any text and so asks nothing of that stream.
    const char *stdoutPart;
    const char *stderrPart;
};

void PrintTo(const CommandLineCase &commandLine, std::ostream *out)
{
    *out << commandLine.name;
}

// Each case with no display at all, once with no platform named and once
// with xcb named: Qt would abort without a display to connect to.
class CommandLineTest : public ::testing::TestWithParam<std::tuple<CommandLineCase, const char *>>
{
};

// --help and --version answer without a display; a command line the program
// does not understand ends it with status 2 and a hint, before Qt starts.
TEST_P(CommandLineTest, AnswersAndEndsWithoutADisplay)
{
    const auto &[expected, platform] = GetParam();
    WixenRun run;
    // The variable is set only when the parameter names a platform; otherwise the program chooses
    // one itself.
    if (*platform) {
        run.SetVariable(QStringLiteral("QT_QPA_PLATFORM"), QString::fromUtf8(platform));
    }
    run.Start(expected.arguments, false);
    // No key is sent and there is no window to close, so the program must reach its end unaided.
    ASSERT_TRUE(run.Finish()) << "the program did not end by itself";
    EXPECT_TRUE(run.EndedNormally()) << run.Stderr().toStdString();
    EXPECT_EQ(run.ExitCode(), expected.exitCode) << run.Stderr().toStdString();
    EXPECT_TRUE(run.Stdout().contains(QString::fromUtf8(expected.stdoutPart)))
        << "standard output: " << run.Stdout().toStdString();
    EXPECT_TRUE(run.Stderr().contains(QString::fromUtf8(expected.stderrPart)))
        << "standard error: " << run.Stderr().toStdString();
    EXPECT_FALSE(QFileInfo::exists(run.ProfilePath())) << "the profile was written";
}

// Combine pairs each of the six command lines with both platforms, which makes twelve tests.
INSTANTIATE_TEST_SUITE_P(
    Forms, CommandLineTest,
    ::testing::Combine(
        ::testing::Values(
            CommandLineCase{"Version", {"--version"}, 0, "Wixen Version 1.0\n", ""},
            CommandLineCase{"Help", {"--help"}, 0, "Usage: wixen [OPTION]... [FILE]", ""},
            CommandLineCase{"UnknownOption", {"--frobnicate"}, 2, "", "unknown option '--frobnicate'"},
            CommandLineCase{"TwoFiles", {"a", "b"}, 2, "", "Try 'wixen --help'"},
            CommandLineCase{"EWithoutCommand", {"-T", "x", "-e"}, 2, "", "option '-e' needs a command"},
            CommandLineCase{"QtOptionWithoutValue", {"-style"}, 2, "", "option '-style' needs a value"}),
        ::testing::Values("", "xcb")),
    [](const auto &info) {
        // The suffix keeps the two platforms apart: the Version case becomes "Version" and
        // "VersionOnXcb". With the case's name alone, GoogleTest would meet duplicate test names
        // and refuse them.
        return std::string(std::get<0>(info.param).name) + (*std::get<1>(info.param) ? "OnXcb" : "");
    });

TEST(InstallTest, PutsTheBinaryDesktopEntryMetadataManualAndIconWhereTheDesktopFindsThem)
{
    // Everything is installed below a temporary directory that is removed when the test ends, so
    // the test needs no special rights and leaves the system's own directories alone.
    QTemporaryDir prefix;
    ASSERT_TRUE(prefix.isValid());
    QProcess install;
    // The two macros must expand to string literals, as QStringLiteral takes nothing else. The
    // build tree has to be built already, since `cmake --install` only copies.
    install.start(QStringLiteral(WIXEN_CMAKE_COMMAND),
                  {QStringLiteral("--install"), QStringLiteral(WIXEN_BINARY_DIR), QStringLiteral("--prefix"),
                   prefix.path()});
    ASSERT_TRUE(install.waitForFinished(120000));
    ASSERT_EQ(install.exitCode(), 0) << install.readAllStandardError().toStdString();

    const QFileInfo binary(prefix.filePath(QStringLiteral("bin/wixen")));
    EXPECT_TRUE(binary.isFile() && binary.isExecutable()) << "no executable bin/wixen";

    QFile entry(prefix.filePath(QStringLiteral("share/applications/io.github.wixen.Wixen.desktop")));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly)) << "no desktop entry in share/applications";
    const QString text = QString::fromUtf8(entry.readAll());
    // Each line is looked for as a substring, so "Exec=wixen" is also found in an entry that goes
    // on with arguments after the program's name.
    for (const char *line : {"[Desktop Entry]", "Type=Application", "Name=Wixen", "Exec=wixen", "Icon=wixen",
                             "StartupNotify=true"}) {
        EXPECT_TRUE(text.contains(QString::fromUtf8(line))) << "the desktop entry lacks " << line;
    }
    for (const char *file : {"share/metainfo/io.github.wixen.Wixen.metainfo.xml", "share/man/man1/wixen.1.gz",
                             "share/doc/wixen/copyright", "share/doc/wixen/changelog.gz"}) {
        // QFileInfo gives size 0 for a file that does not exist, so this one check catches both a
        // missing file and an empty one. The icons below are checked the same way.
        EXPECT_GT(QFileInfo(prefix.filePath(QString::fromUtf8(file))).size(), 0) << "no " << file;
    }
    for (const char *size : {"16x16", "32x32", "48x48", "256x256"}) {
        EXPECT_TRUE(QFileInfo(prefix.filePath(QStringLiteral("share/icons/hicolor/%1/apps/wixen.png")
                                                  .arg(QString::fromUtf8(size))))
                        .size() > 0)
            << "no " << size << " icon in the hicolor theme";
    }
}

} // namespace

int main(int argc, char **argv)
{
    // A QCoreApplication is enough: the tests act on the program through xdotool and its process,
    // and open no window or clipboard of their own.
    return RunEndToEndTests<QCoreApplication>(argc, argv);
}
