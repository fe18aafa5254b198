/*
 * Drives a real console view from a test: it prepares a private home and environment, starts the
 * view, sends key events to its command box and polls what the view displays. `SetUp` must set the
 * environment before `StartView` creates the view, and the typing and pane helpers work on that
 * view, so they need `StartView` first. The waits go through `QTest::qWaitFor`, which keeps
 * processing events while it polls, so the view can go on updating. Those waits report a timeout
 * by returning false, which the calling test has to check.
 */
#include "support/ViewSession.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include <QTest>

#include "platform/Profile.h"
#include "platform/support/ChildTesting.h"
#include "window/CWixenView.h"

std::string ReadFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void GiveShellAPrompt(const TempFolder &home)
{
    // The single quotes keep the prompt's trailing space. The temporary stream closes at the end
    // of the statement, so the file is complete before a shell reads it.
    std::ofstream(home.File(".bashrc")) << "PS1='" << kShellPrompt << "'\n";
    setenv("ENV", home.File(".bashrc").c_str(), 1);
    // No history file: a shell hung up as the test ends would write it
    // while the test's folder is being removed.
    setenv("HISTFILE", "", 1);
}

bool WaitForFirstPrompt(CWixenView &view)
{
    if (std::getenv("WIXEN_SHELL") != nullptr) {
        return true;
    }
    return QTest::qWaitFor([&] { return view.OutputPane().GetWindowText().find(kShellPrompt) != std::string::npos; },
                           kViewPatienceMs);
}

void ViewSessionTest::SetUp()
{
    // The old value is copied because `setenv` may invalidate the pointer that `getenv` returned.
    if (const char *home = std::getenv("HOME")) {
        m_savedHome = home;
    }
    setenv("HOME", m_home.Path().c_str(), 1);
    GiveShellAPrompt(m_home);
    const std::string config = m_home.File("config");
    std::filesystem::create_directory(config);
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    SetRegistryKey(kDefaultRegistryKey);
    unsetenv("WIXEN_SHELL");
    unsetenv("WIXEN_TERMINAL");
}

void ViewSessionTest::TearDown()
{
    // The view goes first, while the variables and the temporary folder it was started with are
    // still in place.
    m_view.reset();
    unsetenv("WIXEN_SHELL");
    unsetenv("WIXEN_TERMINAL");
    unsetenv("ENV");
    if (m_savedHome) {
        setenv("HOME", m_savedHome->c_str(), 1);
    }
}

CWixenView &ViewSessionTest::StartView()
{
    m_view = std::make_unique<CWixenView>();
    m_view->resize(640, 480);
    m_view->show();
    m_view->OnInitialUpdate();
    // A missing prompt marks the test as failed but does not stop it; the view is returned either
    // way.
    EXPECT_TRUE(WaitForFirstPrompt(*m_view)) << "no prompt from the shell:\n" << Pane();
    return *m_view;
}

std::string ViewSessionTest::Type(const QString &command)
{
    // Keys go to the box, as the window system sends them to the widget
    // with the keyboard focus.
    CCommandCombo &box = m_view->CommandBox();
    box.setFocus();
    QTest::keyClicks(&box, command);
    const std::string entered = box.GetWindowText();
    QTest::keyClick(&box, Qt::Key_Return);
    return entered;
}

void ViewSessionTest::PressControl(Qt::Key key)
{
    m_view->CommandBox().setFocus();
    QTest::keyClick(&m_view->CommandBox(), key, Qt::ControlModifier);
}

bool ViewSessionTest::PaneShows(const std::string &text, int milliseconds)
{
    return PaneShowsTimes(text, 1, milliseconds);
}

// Succeeds on at least `times` matches, not exactly that many. Matches do not overlap: "aa" counts
// twice in "aaaa". `text` must not be empty, because the search advances by its length.
bool ViewSessionTest::PaneShowsTimes(const std::string &text, int times, int milliseconds)
{
    return QTest::qWaitFor(
        [&] {
            const std::string pane = Pane();
            int found = 0;
            for (std::size_t at = pane.find(text); at != std::string::npos; at = pane.find(text, at + text.size())) {
                ++found;
            }
            return found >= times;
        },
        milliseconds);
}

std::string ViewSessionTest::Pane() const
{
    return m_view->OutputPane().GetWindowText();
}

bool ViewSessionTest::StatusShows(const QString &message, int milliseconds)
{
    return QTest::qWaitFor([&] { return m_view->StatusMessage() == message; }, milliseconds);
}

std::string ViewSessionTest::Status() const
{
    return m_view->StatusMessage().toStdString();
}

// The first call with `pwd` types echo "<an""swer1>$(pwd)</an""swer1>", which the shell prints as
// <answer1>, the folder and </answer1>. The new number in each call keeps an earlier answer from
// ending the wait. The shell strips trailing newlines from the result.
std::string ViewSessionTest::Answer(const QString &command)
{
    // The quotes split the marker in the echoed command, not in the answer.
    const std::string mark = "answer" + std::to_string(++m_nAnswers);
    // The command is filled in last, so a percent sign followed by a digit inside it is not taken
    // for a placeholder.
    Type(QStringLiteral("echo \"<an\"\"swer%1>$(%2)</an\"\"swer%1>\"").arg(m_nAnswers).arg(command));
    const std::string open = "<" + mark + ">";
    const std::string close = "</" + mark + ">";
    if (!PaneShows(close)) {
        ADD_FAILURE() << "no answer to " << command.toStdString() << ":\n" << Pane();
        return {};
    }
    const std::string pane = Pane();
    // The closing mark has been seen by now, and the opening one is printed before it, so both
    // searches find the latest pair.
    const std::size_t start = pane.rfind(open) + open.size();
    return pane.substr(start, pane.rfind(close) - start);
}

bool ViewSessionTest::ProgramRuns(const std::string &name, int milliseconds)
{
    return QTest::qWaitFor([&] { return ChildTesting::DescendantRuns(::getpid(), name); }, milliseconds);
}
