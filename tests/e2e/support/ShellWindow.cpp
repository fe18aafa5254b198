/*
 * Runs the program through a WixenRun and plays its user with xdotool, judging the outcome by
 * files and by /proc. Start() has to succeed before a resize or a click, since it stores the
 * window id both pass on. Typing and key presses name no window: they go to whichever has the
 * focus.
 */
#include "support/ShellWindow.h"

#include <QFile>

#include "support/XSession.h"

namespace {

// Lists the children forked by the main thread of `pid`; a process that is gone or unreadable
// gives an empty list.
std::vector<qint64> ChildrenOf(qint64 pid)
{
    std::vector<qint64> children;
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &word : file.readAll().split(' ')) {
            bool ok = false;
            const qint64 child = word.trimmed().toLongLong(&ok);
            // The list ends in a blank, so the last piece of the split is empty and fails to
            // parse.
            if (ok) {
                children.push_back(child);
            }
        }
    }
    return children;
}

} // namespace

ShellWindow::ShellWindow()
{
    m_run.AddStartupLine(QStringLiteral("PS1='$ '"));
    // Editors and pagers as a fresh account has them.
    for (const char *name : {"VISUAL", "EDITOR", "LESS", "LS_COLORS"}) {
        // A later SetVariable still wins, because the run inserts its set variables after dropping
        // the removed ones.
        m_run.RemoveVariable(QString::fromLatin1(name));
    }
}

bool ShellWindow::Start()
{
    m_run.Start({});
    // An ASSERT inside m_run.Start returns only from that function, so its failure is picked up
    // here.
    if (::testing::Test::HasFatalFailure()) {
        m_problem = "the program did not start";
        return false;
    }
    const std::optional<QString> window = XSession::WaitForWindow(QStringLiteral("Untitled - Wixen"), kPatience);
    if (!window) {
        m_problem = "the window never appeared; " + m_run.Describe();
        return false;
    }
    m_window = *window;
    if (!XSession::Focus(m_window)) {
        m_problem = "the window did not take the focus";
        return false;
    }
    // What is typed before the shell's first prompt may be dropped.
    if (!m_run.WaitForPrompt()) {
        m_problem = "the shell showed no prompt";
        return false;
    }
    return true;
}

void ShellWindow::Type(const QString &text)
{
    XSession::Xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text});
}

void ShellWindow::Press(const QStringList &keys)
{
    XSession::Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")} + keys);
}

bool ShellWindow::Resize(int width, int height)
{
    return XSession::Xdotool({QStringLiteral("windowsize"), QStringLiteral("--sync"), m_window,
                              QString::number(width), QString::number(height)})
               .exitCode
           == 0;
}

QString ShellWindow::FileText(const QString &name) const
{
    QFile file(Path(name));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool ShellWindow::WaitForFile(const QString &name, const QString &text) const
{
    return XSession::WaitUntil(
        [&] {
            const QString held = FileText(name);
            // A file holding "a\nb\n" matches "b" as a line, but "a\nb\n" only as the whole text.
            return held == text || held.split(QLatin1Char('\n')).contains(text);
        },
        kPatience);
}

// Goes exactly two levels down: the program's direct children count as shells and their children
// as jobs, so what a job itself starts is not listed.
std::vector<qint64> ShellWindow::ShellChildren() const
{
    std::vector<qint64> jobs;
    for (const qint64 shell : ChildrenOf(m_run.ProcessId())) {
        const std::vector<qint64> children = ChildrenOf(shell);
        jobs.insert(jobs.end(), children.begin(), children.end());
    }
    return jobs;
}

// The kernel cuts this name to 15 characters, so longer program names come back shortened.
QString ShellWindow::ProcessName(qint64 pid)
{
    QFile file(QStringLiteral("/proc/%1/comm").arg(pid));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

void ShellWindow::ClickAt(int x, int y)
{
    // Below the menu bar and the tool bar, which are less than 100 pixels high.
    XSession::Xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), m_window, QString::number(x),
                       QString::number(y + 100), QStringLiteral("click"), QStringLiteral("1")});
}
