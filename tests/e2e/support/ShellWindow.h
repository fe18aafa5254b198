#pragma once

#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "support/WixenRun.h"

// The real program with a shell of the user's kind in a home of its own
// (a prompt of "$ ", nothing of the user's start-up files), driven as a
// user drives it: commands typed into the box, keys pressed, the screen
// read back from the X server.
class ShellWindow
{
public:
    ShellWindow();

    // Lines for the shell's start-up file, before Start.
    void AddStartupLine(const QString &line) { m_run.AddStartupLine(line); }
    // A variable of the program's environment, before Start.
    void SetVariable(const QString &name, const QString &value) { m_run.SetVariable(name, value); }
    // Starts the program and waits for its window, which gets the keyboard.
    // False, with the reason in Problem(), when that fails.
    bool Start();
    std::string Problem() const { return m_problem; }

    // Types `text`, paced as a person types.
    void Type(const QString &text);
    // Presses keys by their xdotool names ("Return", "ctrl+o").
    void Press(const QStringList &keys);
    // Types a command and presses Enter.
    void Run(const QString &command) { Type(command), Press({QStringLiteral("Return")}); }
    // Resizes the window to `width` x `height` pixels.
    bool Resize(int width, int height);

    QString Path(const QString &name) const { return m_run.Path(name); }
    QString Home() const { return m_run.Home(); }
    // Whether the program still runs, how it ended, and its standard error.
    std::string Describe() { return m_run.Describe(); }
    // Waits until the file holds `text` (all of it, or a line of it).
    bool WaitForFile(const QString &name, const QString &text) const;
    // The file's whole text, empty when it cannot be read.
    QString FileText(const QString &name) const;

    // The pids of the shell's children (the jobs it runs), and a process's
    // command name.
    std::vector<qint64> ShellChildren() const;
    static QString ProcessName(qint64 pid);
    // Clicks at (x, y) of the output pane (the window's client area less
    // its menu and tool bars).
    void ClickAt(int x, int y);

private:
    WixenRun m_run;
    QString m_window;
    std::string m_problem;
};
