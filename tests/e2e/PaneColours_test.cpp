// The real program on the X server: what a command in its shell writes in a
// terminal colour reaches the screen in that colour. The screen is read back
// as the user sees it, from the X server.

#include <gtest/gtest.h>

#include <chrono>

#include <QColor>
#include <QGuiApplication>

#include "support/E2eMain.h"
#include "support/ScreenPixels.h"
#include "support/WixenRun.h"
#include "support/XSession.h"

using namespace std::chrono_literals;

namespace {

// How many pixels of the screen have exactly `color`.
int PixelsOf(const QColor &color)
{
    return ScreenPixels::PixelsOf(ScreenPixels::Screen(), color);
}

class PaneColoursTest : public ScreenTest
{
};

TEST_F(PaneColoursTest, TerminalColourOfTheShellsOutputReachesTheScreen)
{
    // The xterm red of the standard palette, which nothing else on screen has.
    const QColor red(205, 0, 0);
    ASSERT_LT(PixelsOf(red), 50) << "the screen shows that red already";

    WixenRun wixen;
    wixen.Start({});
    const std::optional<QString> window = XSession::WaitForWindow(QStringLiteral("Untitled - Wixen"), 30s);
    EXPECT_TRUE(window) << "the window never appeared; " << wixen.Describe();
    if (window) {
        // What is typed before the shell's first prompt may be dropped.
        ASSERT_TRUE(wixen.WaitForPrompt()) << "the shell showed no prompt";
        ASSERT_TRUE(XSession::Focus(*window));
        XSession::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"),
                           QStringLiteral(R"(printf '\033[41m%40s\033[0m\n' '')")});
        XSession::Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        // Forty cells of red background: far more than the threshold.
        EXPECT_TRUE(XSession::WaitUntil([&] { return PixelsOf(red) > 400; }, 30s))
            << "the red run never showed; " << PixelsOf(red) << " pixels of it on screen";
    }
}

} // namespace

int main(int argc, char **argv)
{
    return RunEndToEndTests<QGuiApplication>(argc, argv);
}
