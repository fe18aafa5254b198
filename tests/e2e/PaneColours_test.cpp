// The real program on the X server: what a command in its shell writes in a
// terminal colour reaches the screen in that colour. The screen is read back
// as the user sees it, from the X server.

#include <gtest/gtest.h>

#include <chrono>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include "support/XSession.h"

using namespace std::chrono_literals;

namespace {

// How many pixels of the screen have exactly `color`.
int PixelsOf(const QColor &color)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return 0;
    }
    const QImage shot = screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            count += qRgb(qRed(row[x]), qGreen(row[x]), qBlue(row[x])) == color.rgb() ? 1 : 0;
        }
    }
    return count;
}

TEST(PaneColoursTest, TerminalColourOfTheShellsOutputReachesTheScreen)
{
    const QString why = XSession::Unavailable();
    if (!why.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb")) {
        GTEST_SKIP() << "no X server to read: " << why.toStdString();
    }
    // The xterm red of the standard palette, which nothing else on screen has.
    const QColor red(205, 0, 0);
    ASSERT_LT(PixelsOf(red), 50) << "the screen shows that red already";

    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    // No history file: the shell, hung up as the run ends, would write it
    // while the run's folder is being removed.
    environment.insert(QStringLiteral("HISTFILE"), QString());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcess wixen;
    wixen.setProcessEnvironment(environment);
    wixen.setWorkingDirectory(home.path());
    wixen.start(QStringLiteral(WIXEN_EXECUTABLE), {});
    ASSERT_TRUE(wixen.waitForStarted()) << wixen.errorString().toStdString();

    const std::optional<QString> window = XSession::WaitForWindow(QStringLiteral("Untitled - Wixen"), 30s);
    EXPECT_TRUE(window) << "the window never appeared";
    if (window) {
        ASSERT_TRUE(XSession::Focus(*window));
        XSession::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                           QStringLiteral(R"(printf '\033[41m%40s\033[0m\n' '')")});
        XSession::Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        // Forty cells of red background: far more than the threshold.
        EXPECT_TRUE(XSession::WaitUntil([&] { return PixelsOf(red) > 400; }, 30s))
            << "the red run never showed; " << PixelsOf(red) << " pixels of it on screen";
    }
    wixen.kill();
    wixen.waitForFinished();
}

} // namespace

int main(int argc, char **argv)
{
    // The X server when there is one, so the screen can be read; otherwise
    // the test skips.
    const XSession::PrivateRuntimeFolder runtime;
    QGuiApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
