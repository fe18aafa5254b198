#pragma once

// One run of the real wixen binary, started as a user starts it, with a home,
// a profile folder and a runtime folder of its own, watched from outside.

#include <chrono>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "support/XSession.h"

using namespace std::chrono_literals;

// Generous bounds for things that take a moment: none of them is timed, a
// test only gives up after them.
constexpr auto kPatience = 30s;

// One run of wixen with a profile folder of its own.
class WixenRun
{
public:
    WixenRun()
    {
        EXPECT_TRUE(m_home.isValid());
        QDir(m_home.path()).mkpath(QStringLiteral("config"));
        QDir(m_home.path()).mkpath(QStringLiteral("runtime"));
        // Qt takes a runtime folder only when no one else may enter it.
        QFile::setPermissions(RuntimeFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The shell marks each prompt it shows: what is typed before the
        // first one may be dropped as the shell takes the terminal.
        WriteStartupFile("PROMPT_COMMAND='touch \"$HOME/.prompted\"'\n");
    }

    // Adds `line` to the shell's start-up file (~/.bashrc).
    void AddStartupLine(const QString &line) { WriteStartupFile((line + QLatin1Char('\n')).toUtf8()); }

    // Waits until the shell has shown a prompt since the last call.
    bool WaitForPrompt()
    {
        const QString mark = m_home.filePath(QStringLiteral(".prompted"));
        const bool prompted = XSession::WaitUntil([&] { return QFileInfo::exists(mark); }, kPatience);
        QFile::remove(mark);
        return prompted;
    }

    ~WixenRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    // Sets `name` to `value` in the environment of the next Start, or
    // leaves it out of it.
    void SetVariable(const QString &name, const QString &value) { m_variables.insert(name, value); }
    void RemoveVariable(const QString &name) { m_removed.append(name); }

    void Start(const QStringList &arguments, bool withDisplay = true)
    {
        m_process.setProcessEnvironment(Environment(withDisplay));
        m_process.setWorkingDirectory(m_home.path());
        for (int attempt = 0;; ++attempt) {
            m_process.start(QStringLiteral(WIXEN_EXECUTABLE), arguments);
            ASSERT_TRUE(m_process.waitForStarted()) << m_process.errorString().toStdString();
            // A loaded X server now and then turns a new client away: the
            // program then ends at once, saying so, and is started again.
            if (!withDisplay || attempt == 4 || !TurnedAway()) {
                return;
            }
            m_stderr.clear();
        }
    }

    // The environment the program starts in: the test's own, less what
    // would let the user's settings, shell or desktop take part.
    QProcessEnvironment Environment(bool withDisplay = true) const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The system shell on its default transport unless a test says otherwise.
        environment.remove(QStringLiteral("WIXEN_SHELL"));
        environment.remove(QStringLiteral("WIXEN_TERMINAL"));
        // bash, whatever the shell of whoever runs the tests.
        environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
        // No desktop portal of the session: a file dialog stays Qt's own.
        environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        // Nothing of the user's: the shell reads no start-up files of theirs,
        // and the profile and Qt's runtime files stay in the run's folder.
        environment.insert(QStringLiteral("HOME"), m_home.path());
        // No history file: the shell, hung up as the run ends, would write it
        // while the run's folder is being removed.
        environment.insert(QStringLiteral("HISTFILE"), QString());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
        // The pane's spill file, Qt's and fontconfig's caches.
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), RuntimeFolder());
        if (withDisplay) {
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        } else {
            environment.remove(QStringLiteral("DISPLAY"));
            environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
            environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        }
        for (const QString &name : m_removed) {
            environment.remove(name);
        }
        environment.insert(m_variables);
        return environment;
    }

    // Waits up to `patience` for the program to end.
    bool WaitForEnd(std::chrono::milliseconds patience)
    {
        return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(int(patience.count()));
    }

    // Gives `window` the focus and presses `keys`, paced as a person types,
    // until the program ends. A key sent the instant a window or menu opens
    // can come before it takes the keyboard; Escape then closes what the
    // lost key left open for another try. False if the program never ends.
    bool PressUntilEnded(const QString &window, const QStringList &keys)
    {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (attempt > 0) {
                XSession::Xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
            }
            XSession::Focus(window);
            XSession::Xdotool(QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("300")}
                              + keys);
            if (WaitForEnd(std::chrono::seconds(5))) {
                return true;
            }
        }
        return false;
    }

    // Waits for the program to end and collects its output; false if it
    // does not end.
    bool Finish()
    {
        if (!WaitForEnd(kPatience)) {
            return false;
        }
        m_stdout += QString::fromLocal8Bit(m_process.readAllStandardOutput());
        m_stderr += QString::fromLocal8Bit(m_process.readAllStandardError());
        return true;
    }

    // Where the program stands, for a failure message: running, or how it
    // ended, and what it wrote on standard error so far.
    std::string Describe()
    {
        // Without an event loop QProcess learns of the end, and reads what
        // the program wrote, only in its waits.
        m_process.waitForFinished(100);
        m_stderr += QString::fromLocal8Bit(m_process.readAllStandardError());
        std::string state = "the program ";
        if (m_process.state() != QProcess::NotRunning) {
            state += "is still running";
        } else if (m_process.exitStatus() == QProcess::CrashExit) {
            state += "crashed (" + m_process.errorString().toStdString() + ")";
        } else {
            state += "exited with status " + std::to_string(m_process.exitCode());
        }
        state += "; its standard error: \"" + m_stderr.toStdString() + "\"";
        if (m_process.state() != QProcess::NotRunning) {
            state += "; " + WhereItWaits();
        }
        return state;
    }

    // What a program that does not answer is doing: the windows of the
    // display that bear its name, and each thread's state and wait channel,
    // with the threads' stacks where gdb is at hand.
    std::string WhereItWaits() const
    {
        const XSession::ToolResult windows =
            XSession::Xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("Wixen"),
                               QStringLiteral("getwindowname"), QStringLiteral("%@")});
        std::string report = "windows named Wixen: [" + windows.output.trimmed().replace(QLatin1Char('\n'), QStringLiteral(" | ")).toStdString() + "]; threads:";
        const QString task = QStringLiteral("/proc/%1/task").arg(m_process.processId());
        for (const QString &thread : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const auto read = [&](const char *name) {
                QFile file(task + QLatin1Char('/') + thread + QLatin1Char('/') + QLatin1String(name));
                return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).simplified().toStdString()
                                                      : std::string("?");
            };
            const std::string stat = read("stat");
            const std::size_t afterName = stat.rfind(')');
            report += " " + read("comm") + "(" + (afterName == std::string::npos ? "?" : stat.substr(afterName + 2, 1))
                      + " " + read("wchan") + ")";
        }
        QProcess gdb;
        gdb.start(QStringLiteral("gdb"), {QStringLiteral("-batch"), QStringLiteral("-p"),
                                          QString::number(m_process.processId()), QStringLiteral("-ex"),
                                          QStringLiteral("thread apply all bt 30")});
        if (gdb.waitForStarted(2000) && gdb.waitForFinished(60000)) {
            report += "\n" + QString::fromLocal8Bit(gdb.readAllStandardOutput()).toStdString();
        }
        return report;
    }

    // Whether a process named `name` runs below the program (its shell's
    // child, or further down).
    bool DescendantRuns(const QString &name) const
    {
        struct Entry {
            QString name;
            qint64 parent = 0;
            bool running = false;
        };
        std::map<qint64, Entry> processes;
        for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (!stat.open(QIODevice::ReadOnly)) {
                continue;
            }
            // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
            const QString line = QString::fromUtf8(stat.readAll());
            const qsizetype open = line.indexOf(u'(');
            const qsizetype close = line.lastIndexOf(u')');
            if (open < 0 || close < open) {
                continue;
            }
            const QStringList rest = line.mid(close + 2).split(u' ');
            if (rest.size() > 1) {
                processes[pid.toLongLong()] = {line.mid(open + 1, close - open - 1), rest[1].toLongLong(),
                                               rest[0] != QStringLiteral("Z")};
            }
        }
        for (const auto &[pid, entry] : processes) {
            if (entry.name != name || !entry.running) {
                continue;
            }
            for (qint64 up = entry.parent; up > 1 && processes.count(up); up = processes[up].parent) {
                if (up == m_process.processId()) {
                    return true;
                }
            }
        }
        return false;
    }

    qint64 ProcessId() const { return m_process.processId(); }
    bool EndedNormally() const { return m_process.exitStatus() == QProcess::NormalExit; }
    int ExitCode() const { return m_process.exitCode(); }
    const QString &Stdout() const { return m_stdout; }
    const QString &Stderr() const { return m_stderr; }

    QString Home() const { return m_home.path(); }
    QString Path(const QString &name) const { return m_home.filePath(name); }
    QString ConfigHome() const { return m_home.filePath(QStringLiteral("config")); }
    QString RuntimeFolder() const { return m_home.filePath(QStringLiteral("runtime")); }
    QString ProfilePath() const
    {
        return ConfigHome() + QStringLiteral("/Local AppWizard-Generated Applications/Wixen.ini");
    }

private:
    // Waits until the program has a window or has ended; true when it ended
    // because the X server would not take it.
    bool TurnedAway()
    {
        const QString pid = QString::number(m_process.processId());
        XSession::WaitUntil(
            [&] {
                return m_process.state() == QProcess::NotRunning || m_process.waitForFinished(0)
                    || XSession::Xdotool({QStringLiteral("search"), QStringLiteral("--pid"), pid}).exitCode == 0;
            },
            kPatience);
        if (m_process.state() != QProcess::NotRunning) {
            return false;
        }
        m_stderr += QString::fromLocal8Bit(m_process.readAllStandardError());
        return XSession::TurnedAwayByTheServer(m_stderr);
    }

    void WriteStartupFile(const QByteArray &lines)
    {
        QFile startup(m_home.filePath(QStringLiteral(".bashrc")));
        EXPECT_TRUE(startup.open(QIODevice::WriteOnly | QIODevice::Append));
        startup.write(lines);
    }

    QTemporaryDir m_home;
    QProcessEnvironment m_variables;
    QStringList m_removed;
    QProcess m_process;
    QString m_stdout;
    QString m_stderr;
};
