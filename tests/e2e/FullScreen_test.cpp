// Programs that need a real terminal, under the real program on the X
// server: colours without being forced, and full-screen programs (editors,
// pagers, top) that draw in the pane's grid, take every key, and leave the
// transcript as it was when they end, or die.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>

#include <QFile>
#include <QGuiApplication>

#include "support/E2eMain.h"
#include "support/ScreenPixels.h"
#include "support/ShellWindow.h"
#include "support/XSession.h"

using namespace std::chrono_literals;

namespace {

// xterm's standard colours, which nothing else on screen has.
const QColor kMagenta(0xcd, 0x00, 0xcd);
// Background of the first five lines in the file that less pages through (escape code 41).
const QColor kRed(0xcd, 0x00, 0x00);
// Text colour of an added line in git diff, and the background of the filler lines shown in less
// (escape code 42).
const QColor kGreen(0x00, 0xcd, 0x00);
// Text colour of a folder in ls, and the background of the one line that less has to search for
// (escape code 44).
const QColor kBlue(0x00, 0x00, 0xee);

// What the pane shows is judged by counting pixels of known colours. The usual course is to print
// a magenta marker, start a program, wait until the magenta is gone because the grid covers it,
// send keys, and wait until the marker is back. Files written by the programs prove that the keys
// arrived.
class FullScreenTest : public ScreenTest
{
protected:
    void SetUp() override
    {
        ScreenTest::SetUp();
        // A skip in the base class ends just the base's SetUp, so it has to be asked for here
        // before going on.
        if (IsSkipped()) {
            return;
        }
        // git refuses to commit without a name and an address, and the test's home may hold no git
        // configuration.
        m_window.AddStartupLine(QStringLiteral("export GIT_AUTHOR_NAME=Tester GIT_AUTHOR_EMAIL=tester@example.com"));
        m_window.AddStartupLine(QStringLiteral("export GIT_COMMITTER_NAME=Tester GIT_COMMITTER_EMAIL=tester@example.com"));
    }

    // Not part of SetUp, so that a test can first add startup lines or write files that the shell
    // should find.
    void Start() { ASSERT_TRUE(m_window.Start()) << m_window.Problem(); }

    // A line of the transcript in a colour of its own, to see it go when a
    // grid covers the pane and come back where it was.
    QRect ShowMarker()
    {
        // Prints thirty blanks on a magenta background (escape code 45). The typed command itself
        // contains no magenta, so the colour appears only once printf has run.
        m_window.Run(QStringLiteral(R"(printf '\033[45m%30s\033[0m\n' '')"));
        QRect bounds;
        EXPECT_TRUE(XSession::WaitUntil(
            [&] {
                // The last rectangle measured is the one returned, and WaitForTranscript later
                // compares against it exactly.
                bounds = ScreenPixels::BoundsOf(ScreenPixels::Screen(), kMagenta);
                return bounds.width() > 100;
            },
            kPatience))
            << "the marker never showed";
        return bounds;
    }
    // Means something only after ShowMarker: with no magenta on screen beforehand it would hold at
    // once.
    bool WaitForGrid()
    {
        return XSession::WaitUntil([] { return ScreenPixels::PixelsOf(ScreenPixels::Screen(), kMagenta) == 0; },
                                   kPatience);
    }
    // Asks for the same rectangle, not just the colour, so a transcript that came back scrolled or
    // shifted by a line does not pass.
    bool WaitForTranscript(const QRect &marker)
    {
        return XSession::WaitUntil([&] { return ScreenPixels::BoundsOf(ScreenPixels::Screen(), kMagenta) == marker; },
                                   kPatience);
    }
    bool WaitForColour(const QColor &color, int atLeast)
    {
        return XSession::WaitUntil([&] { return ScreenPixels::PixelsOf(ScreenPixels::Screen(), color) >= atLeast; },
                                   kPatience);
    }
    // For colours that letters are drawn in, whereas WaitForColour is used for filled backgrounds.
    bool WaitForText(const QColor &color, int atLeast)
    {
        return XSession::WaitUntil(
            [&] { return ScreenPixels::TextPixelsOf(ScreenPixels::Screen(), color) >= atLeast; }, kPatience);
    }
    // The box has the keyboard again and the shell takes commands.
    void ExpectTheBoxRunsCommands()
    {
        // The redirection makes the proof a file, which does not depend on what the pane draws. It
        // works while the shell is still in its starting folder.
        m_window.Run(QStringLiteral("echo back > back.txt"));
        EXPECT_TRUE(m_window.WaitForFile(QStringLiteral("back.txt"), QStringLiteral("back")))
            << "the command box did not take the keyboard back";
    }
    bool WriteFile(const QString &name, const QByteArray &bytes)
    {
        QFile file(m_window.Path(name));
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    ShellWindow m_window;
};

TEST_F(FullScreenTest, LsAndGitDiffColourByThemselves)
{
    Start();
    // The two counts taken beforehand give the later ones their meaning: if the colours were on
    // screen already, the waits for 60 pixels would succeed without ls or git.
    ASSERT_LT(ScreenPixels::TextPixelsOf(ScreenPixels::Screen(), kBlue), 10) << "the screen shows that blue already";
    ASSERT_LT(ScreenPixels::TextPixelsOf(ScreenPixels::Screen(), kGreen), 10) << "the screen shows that green already";
    // With --color=auto ls uses colour only when its output is a terminal, so blue letters show
    // that the shell's output is one. The run of w's gives the name plenty of coloured pixels.
    m_window.Run(QStringLiteral("mkdir -p tree/subfolder_wwwwwwwwwwww && ls --color=auto tree"));
    EXPECT_TRUE(WaitForText(kBlue, 60)) << "the folder's name was not drawn in the palette's blue";

    // The first line is committed so that the line appended next shows up in the diff as added.
    m_window.Run(QStringLiteral("git init -q repo && cd repo && echo one > f && git add f && git commit -qm one"));
    m_window.Run(QStringLiteral("echo wwwwwwwwwwwwwwwwwwww >> f; git diff"));
    EXPECT_TRUE(WaitForText(kGreen, 60)) << "git diff's added line was not green";
}

TEST_F(FullScreenTest, NanoWritesTheFileAndLeavesTheTranscriptAsItWas)
{
    Start();
    const QRect marker = ShowMarker();
    m_window.Run(QStringLiteral("nano notes.txt"));
    ASSERT_TRUE(WaitForGrid()) << "nano's grid never covered the transcript";
    m_window.Type(QStringLiteral("a line from nano"));
    // Ctrl+O makes nano ask for the file name, and Return accepts the one offered.
    m_window.Press({QStringLiteral("ctrl+o")});
    m_window.Press({QStringLiteral("Return")});
    // The file must be written before Ctrl+X; with unsaved text nano would stop to ask instead of
    // leaving.
    EXPECT_TRUE(m_window.WaitForFile(QStringLiteral("notes.txt"), QStringLiteral("a line from nano")))
        << "Ctrl+O did not write the file: " << m_window.FileText(QStringLiteral("notes.txt")).toStdString();
    m_window.Press({QStringLiteral("ctrl+x")});
    EXPECT_TRUE(WaitForTranscript(marker)) << "the transcript did not come back as it was";
    ExpectTheBoxRunsCommands();
}

TEST_F(FullScreenTest, ViInsertsAndWritesWithColonWq)
{
    Start();
    const QRect marker = ShowMarker();
    m_window.Run(QStringLiteral("vi typed.txt"));
    ASSERT_TRUE(WaitForGrid());
    // The first letter is vi's insert command, so the file receives hello without the i.
    m_window.Type(QStringLiteral("ihello"));
    m_window.Press({QStringLiteral("Escape")});
    m_window.Type(QStringLiteral(":wq"));
    m_window.Press({QStringLiteral("Return")});
    EXPECT_TRUE(m_window.WaitForFile(QStringLiteral("typed.txt"), QStringLiteral("hello")));
    EXPECT_TRUE(WaitForTranscript(marker));
    ExpectTheBoxRunsCommands();
}

TEST_F(FullScreenTest, LessPagesWithSpaceFindsWithSlashAndLeavesWithQ)
{
    // Its first lines red, the rest green, one far down blue and holding the
    // word: what shows tells which part of the file is on screen.
    QByteArray text;
    for (int line = 1; line <= 500; ++line) {
        const char *colour = line <= 5 ? "41" : line == 450 ? "44" : "42";
        text += QByteArray("\033[") + colour + "m line " + QByteArray::number(line)
                + (line == 450 ? " needle" : "") + " \033[0m\n";
    }
    ASSERT_TRUE(WriteFile(QStringLiteral("pages.txt"), text));
    Start();
    const QRect marker = ShowMarker();
    // With -R less passes the colour codes on instead of showing them as text.
    m_window.Run(QStringLiteral("less -R pages.txt"));
    ASSERT_TRUE(WaitForGrid());
    EXPECT_TRUE(WaitForColour(kRed, 200)) << "less did not show the file's first lines";
    m_window.Press({QStringLiteral("space")});
    EXPECT_TRUE(XSession::WaitUntil([] { return ScreenPixels::PixelsOf(ScreenPixels::Screen(), kRed) == 0; }, kPatience))
        << "Space did not page on";
    // Still no blue after one page, so the blue seen next must come from the search and not from
    // paging.
    EXPECT_EQ(ScreenPixels::PixelsOf(ScreenPixels::Screen(), kBlue), 0);
    m_window.Type(QStringLiteral("/needle"));
    m_window.Press({QStringLiteral("Return")});
    EXPECT_TRUE(WaitForColour(kBlue, 100)) << "the search did not find the word";
    m_window.Type(QStringLiteral("q"));
    EXPECT_TRUE(WaitForTranscript(marker));
    ExpectTheBoxRunsCommands();
}

TEST_F(FullScreenTest, TopLeavesWithQAndTheTranscriptIsIntact)
{
    // top redraws the normal screen (it takes no alternate screen, as in
    // xterm), so its keys come from the box: q and Enter.
    Start();
    // The rectangle is not kept, because top's output joins the transcript and may move the
    // marker.
    ShowMarker();
    m_window.Run(QStringLiteral("top"));
    // Waits until top is the shell's single child. A q sent earlier would reach the shell as a
    // command of its own.
    ASSERT_TRUE(XSession::WaitUntil(
        [&] {
            const std::vector<qint64> jobs = m_window.ShellChildren();
            return jobs.size() == 1
                   && m_window.ProcessName(jobs[0]) == QStringLiteral("top");
        },
        kPatience))
        << "top never started";
    m_window.Run(QStringLiteral("q"));
    EXPECT_TRUE(XSession::WaitUntil([&] { return m_window.ShellChildren().empty(); }, kPatience))
        << "q did not end top";
    ExpectTheBoxRunsCommands();
    // What came before top is still there, above its screen.
    m_window.ClickAt(20, 20);
    // Goes to the start of the transcript, where the marker stands even if top's screen has pushed
    // it out of view.
    m_window.Press({QStringLiteral("ctrl+Home")});
    EXPECT_TRUE(WaitForColour(kMagenta, 100)) << "the transcript before top was lost";
}

TEST_F(FullScreenTest, GitCommitOpensTheEditorInTheGridAndCommits)
{
    // Has to come before Start, since the shell reads its startup lines once, as it begins.
    m_window.AddStartupLine(QStringLiteral("export EDITOR=nano"));
    Start();
    m_window.Run(QStringLiteral("git init -q repo && cd repo && echo one > f && git add f"));
    const QRect marker = ShowMarker();
    m_window.Run(QStringLiteral("git commit"));
    ASSERT_TRUE(WaitForGrid()) << "the editor never came up";
    // The text lands on the empty first line of git's message template, above the commented lines,
    // and so becomes the subject that %s prints.
    m_window.Type(QStringLiteral("message from nano"));
    m_window.Press({QStringLiteral("ctrl+o"), QStringLiteral("Return"), QStringLiteral("ctrl+x")});
    EXPECT_TRUE(WaitForTranscript(marker));
    // The shell is inside repo after the earlier cd, so ../ puts the file where WaitForFile looks
    // for it. That the command runs at all shows that the box has the keyboard back.
    m_window.Run(QStringLiteral("git log -1 --format=%s > ../log.txt"));
    EXPECT_TRUE(m_window.WaitForFile(QStringLiteral("log.txt"), QStringLiteral("message from nano")))
        << "got: " << m_window.FileText(QStringLiteral("log.txt")).toStdString();
}

TEST_F(FullScreenTest, TheGridFollowsAResizeWhileViRuns)
{
    Start();
    // Resized before the marker is printed, so the marker is measured at the starting width.
    ASSERT_TRUE(m_window.Resize(900, 600));
    const QRect marker = ShowMarker();
    m_window.Run(QStringLiteral("vi"));
    ASSERT_TRUE(WaitForGrid());
    // vi itself writes its idea of the width to a file: &columns is its current column count. Two
    // file names keep the answers from before and after the resize apart.
    const QString save = QStringLiteral(":call writefile([string(&columns)], '%1')");
    m_window.Type(save.arg(QStringLiteral("wide.txt")));
    m_window.Press({QStringLiteral("Return")});
    ASSERT_TRUE(XSession::WaitUntil([&] { return !m_window.FileText(QStringLiteral("wide.txt")).isEmpty(); }, kPatience));
    ASSERT_TRUE(m_window.Resize(600, 600));
    m_window.Type(save.arg(QStringLiteral("narrow.txt")));
    m_window.Press({QStringLiteral("Return")});
    ASSERT_TRUE(XSession::WaitUntil([&] { return !m_window.FileText(QStringLiteral("narrow.txt")).isEmpty(); }, kPatience));
    // toInt() gives 0 for text that is no number, which the check against 40 then catches.
    const int wide = m_window.FileText(QStringLiteral("wide.txt")).trimmed().toInt();
    const int narrow = m_window.FileText(QStringLiteral("narrow.txt")).trimmed().toInt();
    EXPECT_GT(wide, 40);
    // With 110 columns at first, for example, vi must report fewer than 100 once the window is 300
    // pixels narrower.
    EXPECT_LT(narrow, wide - 10) << "vi was not told of the narrower pane";
    m_window.Type(QStringLiteral(":q"));
    m_window.Press({QStringLiteral("Return")});
    // The transcript is back (narrower, so the marker may sit elsewhere).
    EXPECT_TRUE(WaitForColour(kMagenta, marker.width() * marker.height() / 2)) << "vi did not leave";
    ExpectTheBoxRunsCommands();
}

TEST_F(FullScreenTest, AViKilledFromOutsideLeavesTheGrid)
{
    Start();
    const QRect marker = ShowMarker();
    m_window.Run(QStringLiteral("vi"));
    ASSERT_TRUE(WaitForGrid());
    const std::vector<qint64> jobs = m_window.ShellChildren();
    // A single child means that jobs[0] is vi, so the signal below cannot hit another process.
    ASSERT_EQ(jobs.size(), 1u) << "vi should be the shell's one job";
    // SIGKILL cannot be caught, so vi has no chance to send the codes that leave the alternate
    // screen; the pane has to return to the transcript without them.
    ASSERT_EQ(::kill(pid_t(jobs[0]), SIGKILL), 0);
    EXPECT_TRUE(WaitForTranscript(marker)) << "the pane stayed in the dead program's grid";
    ExpectTheBoxRunsCommands();
}

} // namespace

// These tests look at the screen's pixels, and Qt's screen and pixmap classes need a
// QGuiApplication.
int main(int argc, char **argv)
{
    return RunEndToEndTests<QGuiApplication>(argc, argv);
}
