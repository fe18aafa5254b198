// The output pane inside the real view: what a real shell writes for a
// terminal shows as a terminal shows it, the find bar opens between the pane
// and the box and gives the focus back, and the budget comes from the
// profile.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include "platform/Profile.h"
#include "support/TempFolder.h"
#include "support/TestProfile.h"
#include "support/ViewSession.h"
#include "window/CWixenView.h"

namespace {

// Drives the view through key presses and checks what the output pane holds, paints and keeps in
// memory. SetUp gives the shell a home of its own, StartView brings up an active window and waits
// for the first prompt, and Type enters a command as a user would. Output arrives later through
// the event loop, so tests wait for a line or a finished search before they compare. A test that
// wants cat or a profile entry sets it before StartView, because the view picks both up as it
// starts.
class ViewPaneTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestProfile::IsolateConfigHome();
        SetRegistryKey("Local AppWizard-Generated Applications");
        // The shell reads no start-up file of the user's, and a spill file
        // would go to a folder of the test's own.
        m_oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
        setenv("HOME", m_home.Path().c_str(), 1);
        GiveShellAPrompt(m_home);
        setenv("XDG_CACHE_HOME", m_home.Path().c_str(), 1);
        unsetenv("WIXEN_SHELL");
    }

    void TearDown() override
    {
        // The view goes first, so its session ends while the environment it was started with is
        // still in place.
        m_view.reset();
        setenv("HOME", m_oldHome.c_str(), 1);
        unsetenv("XDG_CACHE_HOME");
        unsetenv("WIXEN_SHELL");
        unsetenv("ENV");
    }

    CWixenView &StartView()
    {
        m_view = std::make_unique<CWixenView>();
        m_view->resize(640, 480);
        m_view->show();
        // A widget reports hasFocus() only in an active window, so the focus checks depend on this
        // wait. EXPECT is used because ASSERT cannot return from a function that has a result.
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_view.get())) << "the view's window did not become active";
        m_view->OnInitialUpdate();
        EXPECT_TRUE(WaitForFirstPrompt(*m_view)) << m_view->OutputPane().GetWindowText();
        return *m_view;
    }

    // Returns as soon as the keys are delivered, without waiting for the command's output.
    void Type(const QString &command)
    {
        CCommandCombo &box = m_view->CommandBox();
        box.setFocus();
        QTest::keyClicks(&box, command);
        QTest::keyClick(&box, Qt::Key_Return);
    }

    // The index of the first line that reads `text`, or the line count.
    std::uint64_t LineReading(const QString &text) const
    {
        const COutputEdit &pane = m_view->OutputPane();
        for (std::uint64_t i = 0; i < pane.LineCount(); ++i) {
            // The whole line must match, so the echoed command, which also contains "red", is not
            // taken for the output.
            if (pane.LineText(i) == text) {
                return i;
            }
        }
        return pane.LineCount();
    }

    TempFolder m_home{"wixen-view-home"};
    std::string m_oldHome;
    std::unique_ptr<CWixenView> m_view;
};

TEST_F(ViewPaneTest, TerminalTextFromARealShellShowsAsATerminalShowsIt)
{
    StartView();
    // The raw string leaves the backslashes for the shell's printf. "50%" is overwritten from
    // column 0 and becomes "60%". "10%" is erased by \033[K before the 9 is written; without the
    // erase the line would read "90%".
    Type(R"(printf '\033[31mred\033[0m\n50%%\r60%%\n10%%\r\033[K9\n')");
    COutputEdit &pane = m_view->OutputPane();
    ASSERT_TRUE(QTest::qWaitFor([&] { return LineReading("red") < pane.LineCount(); }, kViewPatienceMs))
        << pane.GetWindowText();
    // The 9 is printed last, so once its line is there the lines between are final too.
    ASSERT_TRUE(QTest::qWaitFor([&] { return LineReading("9") < pane.LineCount(); }, kViewPatienceMs)) << pane.GetWindowText();
    const std::uint64_t red = LineReading("red");
    EXPECT_EQ(pane.LineText(red + 1), "60%") << pane.GetWindowText();
    EXPECT_EQ(pane.LineText(red + 2), "9") << pane.GetWindowText();
    // The echoed command holds a backslash and digits, not the escape character, so it does not
    // upset this check.
    EXPECT_EQ(pane.GetWindowText().find('\033'), std::string::npos) << "no escape sequence is shown";

    // The word is drawn in red over the pane's background.
    const QRect word = pane.PositionRect({red, 0}).united(pane.PositionRect({red, 3}));
    ASSERT_FALSE(word.isNull()) << "the line is on screen";
    const QImage shown = pane.viewport()->grab().toImage();
    int reddish = 0;
    for (int y = word.top(); y <= word.bottom(); ++y) {
        for (int x = word.left(); x <= word.right(); ++x) {
            const QColor c = shown.pixelColor(x, y);
            // Green and blue must be low as well, which rules out white and grey text. Red may be
            // as low as 101, to count the softened edges of the letters.
            reddish += c.red() > 100 && c.green() < 40 && c.blue() < 40 ? 1 : 0;
        }
    }
    EXPECT_GT(reddish, 3) << "the text of \"red\" is not drawn in red";
}

TEST_F(ViewPaneTest, FindBarOpensBetweenPaneAndBoxAndGivesTheFocusBack)
{
    setenv("WIXEN_SHELL", "cat", 1);
    StartView();
    COutputEdit &pane = m_view->OutputPane();
    // Two of the three lines match when case is ignored, which gives the "of 2" below; with Match
    // case only the first is left.
    pane.AppendText("findme one\nother\nFINDME two\n", nullptr);
    // Kept to show that opening the bar leaves the pane's top edge alone and closing it restores
    // the whole rectangle.
    const QRect paneBefore = pane.geometry();
    CCommandCombo &box = m_view->CommandBox();
    box.setFocus();

    QTest::keyClick(&box, Qt::Key_F, Qt::ControlModifier);
    PaneFindBar &bar = m_view->FindBar();
    ASSERT_TRUE(bar.isVisible()) << "Ctrl+F in the box opens the find bar";
    EXPECT_TRUE(bar.PatternField().hasFocus());
    EXPECT_LT(pane.geometry().bottom(), bar.geometry().top()) << "the bar is below the pane";
    EXPECT_LT(bar.geometry().bottom(), box.geometry().top()) << "and above the box";
    EXPECT_EQ(pane.geometry().top(), paneBefore.top());

    QTest::keyClicks(&bar.PatternField(), "findme");
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.IsSearchComplete(); }));
    EXPECT_EQ(bar.StatusText(), "1 of 2");
    QTest::keyClick(&bar.PatternField(), Qt::Key_Return);
    EXPECT_EQ(bar.StatusText(), "2 of 2");
    QTest::keyClick(&bar.PatternField(), Qt::Key_F3, Qt::ShiftModifier);
    EXPECT_EQ(bar.StatusText(), "1 of 2");
    bar.MatchCaseBox().setChecked(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.IsSearchComplete(); }));
    EXPECT_EQ(bar.StatusText(), "1 of 1") << "Match case";

    QTest::keyClick(&bar.PatternField(), Qt::Key_Escape);
    EXPECT_FALSE(bar.isVisible());
    EXPECT_TRUE(box.hasFocus()) << "Escape gives the focus back";
    EXPECT_EQ(pane.geometry(), paneBefore) << "the pane takes its place back";

    // From the pane as well.
    pane.setFocus();
    // Opened from the pane this time, so Escape must return to whichever widget had the focus and
    // not simply to the box.
    QTest::keyClick(&pane, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(bar.isVisible()) << "Ctrl+F in the pane opens the find bar";
    QTest::keyClick(&bar.PatternField(), Qt::Key_Escape);
    EXPECT_TRUE(pane.hasFocus());
}

TEST_F(ViewPaneTest, BudgetComesFromTheProfile)
{
    setenv("WIXEN_SHELL", "cat", 1);
    struct Case {
        const char *stored; // null: no entry
        bool spills;
    };
    // The case without an entry has to come first, since a value written by one case stays in the
    // profile for the next. "-5" and "zero" must behave like no entry.
    const Case cases[] = {{nullptr, false}, {"4096", true}, {"-5", false}, {"zero", false}};
    for (const Case &c : cases) {
        if (c.stored != nullptr) {
            WriteProfileString("Output", "Budget", c.stored);
        }
        StartView();
        std::string text;
        // Each line is 36 bytes, 3.6 million in all. A budget of 4096 must leave less than half of
        // that in memory, while the other cases must keep at least half.
        for (int i = 0; i < 100'000; ++i) {
            text += "a line of output to fill the budget\n";
        }
        m_view->OutputPane().AppendText(text.c_str(), nullptr);
        const std::size_t resident = m_view->OutputPane().ResidentBytes();
        EXPECT_EQ(resident < text.size() / 2, c.spills) << (c.stored ? c.stored : "missing") << ": " << resident;
        // Destroyed before the entry is read back, so that a write made on closing would be
        // noticed too.
        m_view.reset();
        EXPECT_EQ(GetProfileString("Output", "Budget", "none"), c.stored ? c.stored : "none")
            << "the entry is only read";
    }
}

} // namespace
