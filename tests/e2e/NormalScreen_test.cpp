// The real program on the X server: programs that redraw the normal screen
// (cursor up, erase, a multi-line progress display, clear) redraw in place
// in the pane, as in a terminal, and nothing that scrolled away is lost. The
// pane's text is read back as a user gets it (Select All and Copy) and its
// look from the screen.

#include <gtest/gtest.h>

#include <chrono>

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QRect>
#include <QRegularExpression>
#include <QTextStream>

#include "support/E2eMain.h"
#include "support/ScreenPixels.h"
#include "support/WixenRun.h"
#include "support/XSession.h"

using namespace std::chrono_literals;

namespace {

// Colours no theme uses, so the pane, its text and the box can be told
// apart on screen. COLORREF is 0x00BBGGRR.
const QColor kPaneBackground(16, 40, 96);
const QColor kPaneText(250, 250, 250);
const QColor kBoxBackground(96, 16, 40);
// How the pane marks the matches of Find other than the current one (which
// is selected).
const QColor kMatch(255, 225, 90);

unsigned ColorRef(const QColor &color)
{
    return unsigned(color.red()) | unsigned(color.green()) << 8 | unsigned(color.blue()) << 16;
}

class NormalScreenTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        const QString config = m_run.ConfigHome() + QStringLiteral("/Local AppWizard-Generated Applications");
        ASSERT_TRUE(QDir().mkpath(config));
        QFile profile(m_run.ProfilePath());
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        QTextStream(&profile) << "[Colors]\n"
                              << "Console background=" << ColorRef(kPaneBackground) << "\n"
                              << "Console focus background=" << ColorRef(kPaneBackground) << "\n"
                              << "Console text=" << ColorRef(kPaneText) << "\n"
                              << "Console focus text=" << ColorRef(kPaneText) << "\n"
                              << "Command background=" << ColorRef(kBoxBackground) << "\n";
        profile.close();

        m_run.SetVariable(QStringLiteral("WIXEN_TERMINAL"), QStringLiteral("1"));
        m_run.Start({});
        if (HasFatalFailure()) {
            return;
        }
        const std::optional<QString> window = XSession::WaitForWindow(QStringLiteral("Untitled - Wixen"), kPatience);
        ASSERT_TRUE(window) << "the window never appeared";
        m_window = *window;
        ASSERT_TRUE(XSession::Focus(m_window));
        ASSERT_TRUE(XSession::WaitUntil(
            [&] {
                const QImage shot = ScreenPixels::Screen();
                m_pane = ScreenPixels::BoundsOf(shot, kPaneBackground);
                m_box = ScreenPixels::BoundsOf(shot, kBoxBackground);
                return m_pane.height() > 100 && m_box.height() > 5;
            },
            kPatience))
            << "the pane and the box are not on screen in their colours";
        // What is typed before the shell's first prompt may be dropped.
        ASSERT_TRUE(m_run.WaitForPrompt()) << "the shell showed no prompt";
    }

    void Click(const QRect &region)
    {
        const QPoint at = region.center();
        XSession::Xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y())});
        XSession::Xdotool({QStringLiteral("click"), QStringLiteral("1")});
    }

    // Types `command` into the box and runs it.
    void Run(const QString &command)
    {
        Click(m_box);
        XSession::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), command});
        XSession::Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    }

    // The pane's whole text, as Select All and Copy give it.
    QString PaneText()
    {
        Click(m_pane);
        QGuiApplication::clipboard()->clear();
        XSession::Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        XSession::Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")});
        QString text;
        XSession::WaitUntil(
            [&] {
                QCoreApplication::processEvents();
                text = QGuiApplication::clipboard()->text();
                return !text.isEmpty();
            },
            kPatience);
        // A click leaves no selection, so the text shows in its colours.
        Click(m_pane);
        return text;
    }

    // Waits until the pane's text has a line `marker` (a command writes it
    // last), and returns its lines.
    QStringList LinesOnceShown(const QString &marker)
    {
        QStringList lines;
        XSession::WaitUntil(
            [&] {
                lines = PaneText().split(QLatin1Char('\n'));
                return lines.contains(marker);
            },
            kPatience);
        return lines;
    }

    // The rows of the pane that hold text: the first and last y, relative to
    // the pane's top; (-1, -1) when it shows none.
    std::pair<int, int> TextRows()
    {
        const QImage shot = ScreenPixels::Screen();
        int first = -1;
        int last = -1;
        for (int y = m_pane.top(); y <= m_pane.bottom(); ++y) {
            const auto *row = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
            for (int x = m_pane.left(); x <= m_pane.right(); ++x) {
                if ((row[x] & 0xFFFFFF) == (kPaneText.rgb() & 0xFFFFFF)) {
                    first = first < 0 ? y - m_pane.top() : first;
                    last = y - m_pane.top();
                    break;
                }
            }
        }
        return {first, last};
    }

    WixenRun m_run;
    QString m_window;
    QRect m_pane;
    QRect m_box;
};

// The index of the line `line` in `lines`, -1 when it is not there.
qsizetype IndexOf(const QStringList &lines, const QString &line)
{
    return lines.indexOf(line);
}

TEST_F(NormalScreenTest, CursorUpRedrawsALineInPlace)
{
    Run(QStringLiteral(R"(printf 'one\ntwo\n\e[2A\e[2Kup\n\n'; echo done-1)"));
    QStringList lines = LinesOnceShown(QStringLiteral("done-1"));
    const qsizetype up = IndexOf(lines, QStringLiteral("up"));
    ASSERT_GE(up, 0) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines.value(up + 1), QStringLiteral("two"));
    EXPECT_FALSE(lines.contains(QStringLiteral("one"))) << "the line that was redrawn is still there";

    // Without erasing the line first, "up" covers only the start of "one".
    Run(QStringLiteral(R"(printf 'one\ntwo\n\e[2Aup\n\n'; echo done-2)"));
    lines = LinesOnceShown(QStringLiteral("done-2"));
    const qsizetype upe = IndexOf(lines, QStringLiteral("upe"));
    ASSERT_GE(upe, 0) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines.value(upe + 1), QStringLiteral("two"));
}

TEST_F(NormalScreenTest, MultiLineProgressDisplayStaysThreeLines)
{
    Run(QStringLiteral(R"(for i in $(seq 50); do [ $i -gt 1 ] && printf '\e[3A'; )"
                       R"(printf 'fetch %d%%\nbuild %d%%\ntest %d%%\n' $i $i $i; done; echo done-3)"));
    const QStringList lines = LinesOnceShown(QStringLiteral("done-3"));
    EXPECT_EQ(lines.filter(QRegularExpression(QStringLiteral("^fetch [0-9]+%$"))).size(), 1)
        << lines.join(QLatin1Char('|')).toStdString();
    const qsizetype fetch = IndexOf(lines, QStringLiteral("fetch 50%"));
    ASSERT_GE(fetch, 0) << lines.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(lines.value(fetch + 1), QStringLiteral("build 50%"));
    EXPECT_EQ(lines.value(fetch + 2), QStringLiteral("test 50%"));
}

TEST_F(NormalScreenTest, ClearStartsAtTheTopAndKeepsEverythingBefore)
{
    // Enough output to fill the pane, with a word to find later.
    Run(QStringLiteral("echo findme-before; seq 1 300; echo done-4"));
    LinesOnceShown(QStringLiteral("done-4"));
    ASSERT_GT(TextRows().second, m_pane.height() / 2) << "the pane is not full of text";

    Run(QStringLiteral("clear"));
    Run(QStringLiteral("echo x"));
    ASSERT_TRUE(LinesOnceShown(QStringLiteral("x")).contains(QStringLiteral("findme-before")))
        << "the output before the clear is not in the pane's text";
    // The fresh screen begins at the top of the pane: "$ echo x", "x" and
    // the prompt take its first rows, and the rest is empty.
    std::pair<int, int> rows;
    EXPECT_TRUE(XSession::WaitUntil(
        [&] {
            rows = TextRows();
            return rows.first >= 0 && rows.first < m_pane.height() / 10 && rows.second < m_pane.height() / 3;
        },
        kPatience))
        << "text from row " << rows.first << " to " << rows.second << " of a pane " << m_pane.height() << " high";

    // Scrolling up shows the earlier output again.
    const QPoint middle = m_pane.center();
    XSession::Xdotool({QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y())});
    XSession::Xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("10"), QStringLiteral("4")});
    EXPECT_TRUE(XSession::WaitUntil([&] { return TextRows().second > m_pane.height() / 2; }, kPatience))
        << "scrolling up shows no earlier output";

    // Find reaches it too: "findme" is in the command and in its output, so
    // one match is selected and the other marked.
    Click(m_box);
    XSession::Xdotool({QStringLiteral("key"), QStringLiteral("ctrl+f")});
    XSession::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("10"), QStringLiteral("findme")});
    XSession::Xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(XSession::WaitUntil([&] { return ScreenPixels::BoundsOf(ScreenPixels::Screen(), kMatch).intersects(m_pane); }, kPatience))
        << "no match of Find is marked in the pane";
}

} // namespace

int main(int argc, char **argv)
{
    return RunEndToEndTests<QGuiApplication>(argc, argv);
}
