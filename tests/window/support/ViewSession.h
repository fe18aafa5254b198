#pragma once

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include <QString>

#include "support/TempFolder.h"

class CWixenView;

// The whole content of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::string &path);

// How long a view test waits for a state before it gives up: a bound for
// failure only, generous for a loaded machine.
inline constexpr int kViewPatienceMs = 30000;

// The prompt of the system shell in a home made by GiveShellAPrompt.
inline constexpr char kShellPrompt[] = "wixen-view> ";

// Writes the start-up file of the shell in `home` (bash reads ~/.bashrc, sh
// reads $ENV, which this sets) so that its prompt is kShellPrompt.
void GiveShellAPrompt(const TempFolder &home);

// Waits until the view's pane shows the system shell's first prompt: what
// is typed before it may be dropped by the shell as it takes the terminal.
// True at once when WIXEN_SHELL names another program.
bool WaitForFirstPrompt(CWixenView &view);

// A real view, shown offscreen, whose shell runs with a HOME and a profile of
// its own (a temporary folder), so no start-up file or setting of the
// machine's takes part. WIXEN_SHELL and WIXEN_TERMINAL start out unset; a
// test sets them before StartView, which returns once the system shell has
// shown its first prompt.
class ViewSessionTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    CWixenView &StartView();

    // Types `command` into the command box and presses Enter; returns the
    // box's text as Enter found it (completion may have changed it).
    std::string Type(const QString &command);
    // Presses Ctrl with `key` in the command box.
    void PressControl(Qt::Key key);

    // Waits until the pane holds `text`.
    bool PaneShows(const std::string &text, int milliseconds = kViewPatienceMs);
    // Waits until the pane holds `text` `times` times.
    bool PaneShowsTimes(const std::string &text, int times, int milliseconds = kViewPatienceMs);
    std::string Pane() const;

    // Waits until the view's status message is `message`.
    bool StatusShows(const QString &message, int milliseconds = kViewPatienceMs);
    std::string Status() const;

    // Waits until a process named `name` runs below this one (the shell's
    // child): over pipes there is no foreground job for the status to name.
    bool ProgramRuns(const std::string &name, int milliseconds = kViewPatienceMs);

    // Runs `command` in the view's shell and waits for its answer, marked
    // so that the terminal's echo of the command does not count.
    std::string Answer(const QString &command);

    TempFolder m_home{"wixen-view"};
    std::unique_ptr<CWixenView> m_view;

private:
    std::optional<std::string> m_savedHome;
    int m_nAnswers = 0;
};
