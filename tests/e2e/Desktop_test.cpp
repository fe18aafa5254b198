// The real program as a desktop starts it: as an x-terminal-emulator with
// -e and -T, with the user's own shell, asking for files through the
// desktop portal, and tidying what a killed run left beside the profile as
// it starts.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include "support/DisplayTest.h"
#include "support/E2eMain.h"
#include "support/PrivateBus.h"
#include "support/WixenRun.h"
#include "support/XSession.h"

namespace {

// Each test sets up a WixenRun with its own files and variables, starts the program, finds its
// window by title and sends it keys, then judges the result by window titles and by files on disk.
// Since the program, its shell and the portal are separate processes, most checks poll until a
// condition holds or patience runs out. This function serves those polls: a file that cannot be
// opened reads as empty text, so a report not yet written simply counts as not there yet.
// Variables and files have to be in place before Start, as the program meets them while starting.
QString ReadText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class DesktopTest : public DisplayTest
{
protected:
    // Types `command` and Enter into `window` until `done` holds: what is
    // typed before the shell has taken its terminal may be dropped.
    static bool TypeUntil(const QString &window, const QString &command, const std::function<bool()> &done)
    {
        // The condition is tested before typing, so nothing more is typed once it holds. A command
        // may still run several times, up to five with five seconds' wait after each, so it must
        // be harmless to repeat.
        for (int attempt = 0; attempt < 5 && !done(); ++attempt) {
            XSession::Focus(window);
            XSession::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), command});
            XSession::Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
            XSession::WaitUntil(done, 5s);
        }
        // Asked once more because the last wait may have ended with the condition fulfilled or
        // with the time used up.
        return done();
    }
};

TEST_F(DesktopTest, ECommandRunsWithItsOwnArgumentsAndTTitlesTheWindow)
{
    WixenRun run;
    // The same file that the command below writes as $HOME/arguments. After sh -c and its script,
    // the first word becomes $0 and is not counted in $#: "a b" is $0, "*" is $1 and $# is 1,
    // hence a b|*|1. A shell in between would have split the first word and expanded the second.
    const QString report = run.Path(QStringLiteral("arguments"));
    // Words with a blank and a glob reach the command as they were given:
    // an argument vector, never a shell's command line.
    run.Start({QStringLiteral("-T"), QStringLiteral("Build log"), QStringLiteral("-e"), QStringLiteral("/bin/sh"),
               QStringLiteral("-c"), QStringLiteral("printf '%s|%s|%s\\n' \"$0\" \"$1\" \"$#\" > \"$HOME/arguments\""),
               QStringLiteral("a b"), QStringLiteral("*")});
    const std::optional<QString> window = XSession::WaitForWindow(QStringLiteral("Build log - Wixen"), kPatience);
    ASSERT_TRUE(window) << "the window \"Build log - Wixen\" never appeared; " << run.Describe();
    ASSERT_TRUE(XSession::WaitUntil([&] { return QFileInfo::exists(report); }, kPatience))
        << "the command did not run; " << run.Describe();
    // Waits for the content separately, because the redirection creates the file before printf has
    // written to it.
    EXPECT_TRUE(XSession::WaitUntil([&] { return ReadText(report) == QStringLiteral("a b|*|1\n"); }, kPatience))
        << ReadText(report).toStdString();
    // The command's end ends the session, not the window: its output stays.
    EXPECT_TRUE(XSession::WindowExists(QStringLiteral("Build log - Wixen"))) << run.Describe();
    EXPECT_TRUE(run.PressUntilEnded(*window, {QStringLiteral("alt+f"), QStringLiteral("x")}))
        << "File > Exit did not end the program";
}

struct ShellCase {
    const char *name;
    const char *shell;   // what SHELL names: a program on PATH
    const char *runs;    // the program that runs: on PATH
    bool standIn;        // SHELL is a link named `shell` to `runs`' stand-in
};

void PrintTo(const ShellCase &shellCase, std::ostream *out)
{
    *out << shellCase.name;
}

// The parameter comes through WithParamInterface because DesktopTest already brings the
// ::testing::Test base; TestWithParam would add a second one.
class UsersShellTest : public DesktopTest, public ::testing::WithParamInterface<ShellCase>
{
};

TEST_P(UsersShellTest, TheUsersShellAnswersTypedCommands)
{
    const ShellCase &param = GetParam();
    const QString runs = QStandardPaths::findExecutable(QString::fromUtf8(param.runs));
    QString shell = QStandardPaths::findExecutable(QString::fromUtf8(param.shell));
    if (runs.isEmpty() || (!param.standIn && shell.isEmpty())) {
        GTEST_SKIP() << param.shell << " is not installed (scripts/install-deps.sh installs it)";
    }
    WixenRun run;
    if (param.standIn) {
        // A shell whose own line editor stays on (fish): bash runs instead.
        shell = run.Path(QString::fromUtf8(param.shell));
        // The link carries the name fish but leads to /bin/sh, so the name is what can make the
        // program choose bash.
        ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sh"), shell));
    }
    run.SetVariable(QStringLiteral("SHELL"), shell);
    // Every shell's start-up file: zsh reads $ZDOTDIR/.zshrc, dash $ENV.
    run.SetVariable(QStringLiteral("ZDOTDIR"), run.Path(QString()));
    run.SetVariable(QStringLiteral("ENV"), run.Path(QStringLiteral(".bashrc")));
    run.Start({});
    const std::optional<QString> window = XSession::WaitForWindow(QStringLiteral("Untitled - Wixen"), kPatience);
    ASSERT_TRUE(window) << "the window never appeared; " << run.Describe();

    const QString report = run.Path(QStringLiteral("shell"));
    // $$ is the shell's own process, so its exe link names the binary that really runs, whatever
    // SHELL says. The wait is for text rather than for the file, since > creates it empty first.
    // Repeating the command merely overwrites the report.
    EXPECT_TRUE(TypeUntil(*window, QStringLiteral("readlink /proc/$$/exe > '%1'").arg(report),
                          [&] { return !ReadText(report).isEmpty(); }))
        << "the typed command did not run; " << run.Describe();
    // The kernel's exe link has its symbolic links resolved, so the expected path is made
    // canonical as well; trimmed() drops readlink's newline.
    EXPECT_EQ(ReadText(report).trimmed().toStdString(), QFileInfo(runs).canonicalFilePath().toStdString());
    EXPECT_TRUE(run.PressUntilEnded(*window, {QStringLiteral("alt+f"), QStringLiteral("x")}))
        << "File > Exit did not end the program";
}

INSTANTIATE_TEST_SUITE_P(Shells, UsersShellTest,
                         ::testing::Values(ShellCase{"Zsh", "zsh", "zsh", false},
                                           ShellCase{"Dash", "dash", "dash", false},
                                           ShellCase{"FishGivesWayToBash", "fish", "bash", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(DesktopTest, OpenAsksTheDesktopPortalAndQtProjectConfStaysAsItWas)
{
    // Declared first and so destroyed last: the bus outlives both the run and the portal process
    // that are connected to it.
    PrivateBus bus;
    ASSERT_FALSE(bus.Address().isEmpty()) << "no bus of the test's own: " << bus.Error().toStdString();
    WixenRun run;
    const QString chosen = run.Path(QStringLiteral("chosen.txt"));
    QFile(chosen).open(QIODevice::WriteOnly);
    const QString shared = run.ConfigHome() + QStringLiteral("/QtProject.conf");
    // Qt's own file dialog keeps its last folder in this shared file. These exact bytes are
    // compared again at the end, so a change to any entry would show.
    const QByteArray otherPrograms = "[FileDialog]\nlastVisited=file:///elsewhere\n";
    QFile sharedFile(shared);
    ASSERT_TRUE(sharedFile.open(QIODevice::WriteOnly));
    sharedFile.write(otherPrograms);
    sharedFile.close();

    const QString report = run.Path(QStringLiteral("portal-report"));
    QProcess portal;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
    portal.setProcessEnvironment(environment);
    portal.start(QStringLiteral(WIXEN_FAKE_PORTAL), {report, QStringLiteral("0"), QUrl::fromLocalFile(chosen).toString()});
    // The portal's first output is the sign that it is up. Starting the program sooner could let
    // it look for a portal that is not on the bus yet.
    ASSERT_TRUE(portal.waitForReadyRead(int(std::chrono::milliseconds(kPatience).count())))
        << "the stand-in portal did not start";

    // Program and portal get the same bus address, which is how they meet without touching the
    // desktop's own session bus.
    run.SetVariable(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.Address());
    run.Start({});
    const std::optional<QString> window = XSession::WaitForWindow(QStringLiteral("Untitled - Wixen"), kPatience);
    ASSERT_TRUE(window) << "the window never appeared; " << run.Describe();
    const auto asked = [&] { return ReadText(report).contains(QStringLiteral("method=OpenFile")); };
    // Ctrl+O is pressed again only while the report shows no OpenFile call, because a key sent
    // before the window is ready may be lost.
    for (int attempt = 0; attempt < 5 && !asked(); ++attempt) {
        XSession::Focus(*window);
        XSession::Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+o")});
        XSession::WaitUntil(asked, 5s);
    }
    ASSERT_TRUE(asked()) << "Ctrl+O did not ask the portal; " << run.Describe();
    // On X11 a portal's parent handle is x11: followed by the window's id; it lets the chooser be
    // placed over the window that asked.
    EXPECT_TRUE(ReadText(report).contains(QStringLiteral("parent=x11:"))) << ReadText(report).toStdString();

    QDBusConnection test = QDBusConnection::connectToBus(bus.Address(), QStringLiteral("e2e-portal-test"));
    // The call blocks until the portal replies. It comes after the request has been checked, so
    // the answer follows a request known to have arrived.
    test.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                             QStringLiteral("/org/freedesktop/portal/desktop"),
                                             QStringLiteral("org.wixen.FakePortal"), QStringLiteral("Respond")));
    QDBusConnection::disconnectFromBus(QStringLiteral("e2e-portal-test"));
    EXPECT_TRUE(XSession::WaitForWindow(QStringLiteral("chosen.txt - Wixen"), kPatience))
        << "the portal's answer did not become the document; " << run.Describe();
    // The title has changed by now, but the window id found under the old title still names the
    // same window.
    EXPECT_TRUE(run.PressUntilEnded(*window, {QStringLiteral("alt+f"), QStringLiteral("x")}))
        << "File > Exit did not end the program";
    portal.kill();
    portal.waitForFinished();
    // Read after the program has ended, so that anything it saves on its way out would be noticed
    // too.
    ASSERT_TRUE(sharedFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(sharedFile.readAll().toStdString(), otherPrograms.toStdString()) << "QtProject.conf was written";
}

TEST_F(DesktopTest, AnAbandonedProfileTemporaryGoesAsTheProgramStarts)
{
    WixenRun run;
    const QString folder = QFileInfo(run.ProfilePath()).absolutePath();
    // The program has not run yet, so the profile's folder may not exist; mkpath also succeeds
    // when it does.
    ASSERT_TRUE(QDir().mkpath(folder));
    // The profile's name, a dot and six characters, the form QSaveFile gives its temporaries.
    const QString abandoned = run.ProfilePath() + QStringLiteral(".Ab12Cd");
    QFile file(abandoned);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Colors]\nForm=1\n");
    file.close();

    run.Start({});
    ASSERT_TRUE(XSession::WaitForWindow(QStringLiteral("Untitled - Wixen"), kPatience)) << run.Describe();
    // Checked once, without waiting: the file has to be gone by the time the window shows.
    EXPECT_FALSE(QFileInfo::exists(abandoned)) << "the temporary a killed run left is still there";
}

} // namespace

// A QCoreApplication is enough here, as the test process runs other programs and talks to D-Bus
// but shows no window.
int main(int argc, char **argv)
{
    return RunEndToEndTests<QCoreApplication>(argc, argv);
}
