// The view while a program has the alternate screen: the grid takes every
// key and writes it to the terminal, the box is disabled and the status bar
// names the program; a program that leaves, or dies, gives everything back.
// A real shell runs behind the real view.

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include <QTest>

#include "support/ViewSession.h"
#include "window/CWixenView.h"

namespace {

QString FullScreen(const char *name)
{
    return QStringLiteral("Full screen: %1 (keys go to the program)").arg(QLatin1String(name));
}

class FullScreenViewTest : public ViewSessionTest
{
protected:
    bool GridShows(bool shown)
    {
        return QTest::qWaitFor([&] { return m_view->OutputPane().Screens().IsFullScreen() == shown; }, kViewPatienceMs);
    }
    TerminalGridView &Grid() { return m_view->OutputPane().Screens().Grid(); }
};

TEST_F(FullScreenViewTest, EveryKeyReachesTheProgramAndTheTranscriptComesBackWithoutItsDrawing)
{
    StartView();
    const std::string keys = m_home.Path() + "/keys";
    // In raw mode, as editors read: Ctrl+C and F1 are bytes like any other.
    // The screen switches once the mode is set, so no key comes before it.
    Type(QStringLiteral(R"(sh -c "stty raw -echo; printf '\033[?1049h%s by the program' drawn; head -c 6 > '%1'; )"
                        R"(stty sane; printf '\033[?1049l'")")
             .arg(QString::fromStdString(keys)));
    ASSERT_TRUE(GridShows(true)) << Pane();
    ASSERT_TRUE(StatusShows(FullScreen("sh"))) << Status();
    EXPECT_FALSE(m_view->CommandBox().isEnabled());
    EXPECT_TRUE(Grid().hasFocus() || !m_view->window()->isActiveWindow());

    QTest::keyClick(&Grid(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&Grid(), Qt::Key_Q);
    QTest::keyClick(&Grid(), Qt::Key_Escape);
    QTest::keyClick(&Grid(), Qt::Key_F1);
    ASSERT_TRUE(GridShows(false)) << "the program never got its six bytes";
    EXPECT_EQ(ReadFile(keys), "\x03q\x1b\x1bOP");
    EXPECT_TRUE(m_view->CommandBox().isEnabled());
    EXPECT_TRUE(StatusShows(QString())) << Status();
    EXPECT_EQ(Pane().find("drawn by"), std::string::npos) << Pane();
    EXPECT_EQ(Answer(QStringLiteral("echo still here")), "still here") << "F1 started a new session";
}

TEST_F(FullScreenViewTest, AProgramThatDiesOnTheAlternateScreenLeavesTheGrid)
{
    StartView();
    Type(QStringLiteral(R"(sh -c "printf '\033[?1049h'; exec sleep 1000")"));
    ASSERT_TRUE(GridShows(true)) << Pane();
    ASSERT_TRUE(StatusShows(FullScreen("sleep"))) << Status();
    // Ctrl+C is a character for the terminal, whose line discipline turns
    // it into the signal: sleep dies without a word about the screen.
    QTest::keyClick(&Grid(), Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(GridShows(false)) << "the grid outlived its program";
    EXPECT_TRUE(m_view->CommandBox().isEnabled());
    // The shell's prompt after the death reached the transcript, not the grid.
    EXPECT_TRUE(PaneShowsTimes(kShellPrompt, 2)) << Pane();
    EXPECT_EQ(Answer(QStringLiteral("echo $?")), "130");
}

// The session's own process floods the grid and ends without a word about
// the screen: the window leaves the grid and says the session ended, as it
// does for a shell, without the flood in the transcript.
TEST_F(FullScreenViewTest, ASessionThatEndsOnTheAlternateScreenShowsItsEndInTheTranscript)
{
    const std::string script = m_home.File("flood.sh");
    std::ofstream(script) << "printf '\\033[?1049h'\n"
                             "yes \"$(printf '\\033[5;5Hflooding the grid')\" | head -c 3000000\n";
    setenv("WIXEN_SHELL", ("sh " + script).c_str(), 1);
    StartView();
    ASSERT_TRUE(PaneShows("Child process ended")) << Pane();
    EXPECT_TRUE(GridShows(false));
    EXPECT_TRUE(m_view->CommandBox().isEnabled());
    const std::string pane = Pane();
    std::size_t floods = 0;
    for (std::size_t at = pane.find("flooding"); at != std::string::npos; at = pane.find("flooding", at + 1)) {
        ++floods;
    }
    // At most the row the last address drew, which nothing tells from the
    // shell's, and the rest of a line cut where the grid was left.
    EXPECT_LE(floods, 2u) << pane.substr(0, 2000);
}

// A program run in place of the shell (wixen -e vi) starts before the window
// is first shown; the terminal must have the pane's size already, or vi
// lays its first screen out for a sliver of a window.
TEST_F(FullScreenViewTest, AProgramInPlaceOfTheShellSeesThePanesSizeFromItsStart)
{
    const std::string sizeFile = m_home.File("size");
    const std::string script = m_home.File("size.sh");
    std::ofstream(script) << "stty size > '" << sizeFile << ".part' && mv '" << sizeFile << ".part' '" << sizeFile
                          << "'\n";
    setenv("WIXEN_SHELL", ("sh " + script).c_str(), 1);
    setenv("WIXEN_TERMINAL", "1", 1);
    m_view = std::make_unique<CWixenView>();
    m_view->resize(640, 480);
    m_view->OnInitialUpdate(); // as the frame does, before it shows the window
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ReadFile(sizeFile).empty(); }, kViewPatienceMs)) << Pane();
    const QSize cells = m_view->OutputPane().TerminalSize();
    EXPECT_GT(cells.width(), 40);
    EXPECT_EQ(ReadFile(sizeFile), std::to_string(cells.height()) + " " + std::to_string(cells.width()) + "\n");
}

} // namespace
