// The real program as a screen reader meets it through AT-SPI: the output
// pane and the command box are named and described by their tips, keep their
// roles, and output that a command prints is announced, a few times a second
// while it floods in. The probe (support/atspi_probe.py) runs in a session
// bus of its own with the accessibility bus, starts the program and types
// into it.

#include <gtest/gtest.h>

#include <map>
#include <string>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include "support/E2eMain.h"
#include "support/WixenRun.h"
#include "support/XSession.h"

namespace {

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kBusLauncher[] = "/usr/libexec/at-spi-bus-launcher";

// Why the probe cannot run here, or empty.
std::string Missing()
{
    const QString display = XSession::Unavailable();
    if (!display.isEmpty()) {
        return display.toStdString();
    }
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-run-session")).isEmpty()) {
        return "no dbus-run-session";
    }
    if (!QFile::exists(QString::fromLatin1(kBusLauncher))) {
        return "no AT-SPI bus (at-spi2-core)";
    }
    QProcess check;
    check.start(QString::fromLatin1(kPython), {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
    if (!check.waitForFinished(30000) || check.exitCode() != 0) {
        return "no pyatspi (python3-pyatspi)";
    }
    return {};
}

TEST(AccessibilityTest, PaneAndBoxAreNamedAndOutputIsAnnouncedAFewTimesASecond)
{
    const std::string missing = Missing();
    if (!missing.empty()) {
        GTEST_SKIP() << missing;
    }
    // The probe starts the program, in the environment of a run of its own;
    // it runs again when a loaded X server turned the program away.
    const WixenRun run;
    QProcess probe;
    QString output;
    QString errors;
    for (int attempt = 0; attempt < 3; ++attempt) {
        probe.setProcessEnvironment(run.Environment());
        probe.setWorkingDirectory(run.Home());
        probe.start(QStringLiteral("dbus-run-session"),
                    {QStringLiteral("--"), QString::fromLatin1(kPython), QStringLiteral(ATSPI_PROBE),
                     QStringLiteral(WIXEN_EXECUTABLE)});
        ASSERT_TRUE(probe.waitForStarted());
        ASSERT_TRUE(probe.waitForFinished(240000)) << "the probe did not finish";
        output = QString::fromUtf8(probe.readAllStandardOutput());
        errors = QString::fromUtf8(probe.readAllStandardError());
        if (probe.exitCode() == 0 || !XSession::TurnedAwayByTheServer(errors)) {
            break;
        }
    }
    const std::string shown = output.toStdString() + errors.toStdString();
    std::map<std::string, std::string> found;
    for (const QString &line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (equals > 0) {
            found[line.left(equals).toStdString()] = line.mid(equals + 1).toStdString();
        }
    }
    ASSERT_EQ(probe.exitCode(), 0) << shown;
    EXPECT_EQ(found["pane_name"], "Console output window") << shown;
    EXPECT_EQ(found["pane_description"], "Console output window");
    EXPECT_EQ(found["pane_role"], "text") << "the pane's role stays";
    EXPECT_EQ(found["box_name"], "Select from list or type your own");
    EXPECT_EQ(found["box_description"], "Select from list or type your own");
    EXPECT_EQ(found["box_role"], "combo box") << "the box's role stays";
    EXPECT_EQ(found["answer_announced"], "yes") << "what a command printed reaches the screen reader";
    EXPECT_EQ(found["flood_end_announced"], "yes") << shown;
    ASSERT_FALSE(found["flood_busiest_second"].empty()) << shown;
    EXPECT_LE(std::stoi(found["flood_busiest_second"]), 6) << "announcements in the busiest second of a flood";
    EXPECT_GE(std::stoi(found["flood_events"]), 1);
}

} // namespace

int main(int argc, char **argv)
{
    return RunEndToEndTests<QCoreApplication>(argc, argv);
}
