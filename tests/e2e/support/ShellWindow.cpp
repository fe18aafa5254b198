#include "support/ShellWindow.h"

#include <algorithm>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include "support/XSession.h"

using namespace std::chrono_literals;

namespace {

constexpr auto kPatience = 30s;

std::vector<qint64> ChildrenOf(qint64 pid)
{
    std::vector<qint64> children;
    QFile file(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray &word : file.readAll().split(' ')) {
            bool ok = false;
            const qint64 child = word.trimmed().toLongLong(&ok);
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
    m_startup = QStringLiteral("PS1='$ '\n");
}

ShellWindow::~ShellWindow()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished();
    }
}

bool ShellWindow::Start()
{
    if (!m_home.isValid()) {
        m_problem = "no temporary home";
        return false;
    }
    const QDir home(m_home.path());
    home.mkpath(QStringLiteral("config"));
    home.mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(Path(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile startup(Path(QStringLiteral(".bashrc")));
    if (!startup.open(QIODevice::WriteOnly) || startup.write(m_startup.toUtf8()) < 0) {
        m_problem = "the shell's start-up file cannot be written";
        return false;
    }
    startup.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"WIXEN_SHELL", "WIXEN_TERMINAL", "VISUAL", "EDITOR", "LESS", "LS_COLORS"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/bash"));
    environment.insert(QStringLiteral("HOME"), m_home.path());
    // No history file: the shell, hung up as the run ends, would write it
    // while the run's folder is being removed.
    environment.insert(QStringLiteral("HISTFILE"), QString());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), Path(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), Path(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_process.setProcessEnvironment(environment);
    m_process.setWorkingDirectory(m_home.path());
    m_process.start(QStringLiteral(WIXEN_EXECUTABLE), {});
    if (!m_process.waitForStarted()) {
        m_problem = m_process.errorString().toStdString();
        return false;
    }
    const std::optional<QString> window = XSession::WaitForWindow(QStringLiteral("Untitled - Wixen"), kPatience);
    if (!window) {
        m_problem = "the window never appeared";
        return false;
    }
    m_window = *window;
    if (!XSession::Focus(m_window)) {
        m_problem = "the window did not take the focus";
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
            return held == text || held.split(QLatin1Char('\n')).contains(text);
        },
        kPatience);
}

QImage ShellWindow::Screen()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return QImage();
    }
    return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

int ShellWindow::PixelsOf(const QImage &screen, const QColor &color)
{
    int count = 0;
    for (int y = 0; y < screen.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            count += (row[x] & 0xFFFFFF) == (color.rgb() & 0xFFFFFF) ? 1 : 0;
        }
    }
    return count;
}

int ShellWindow::TextPixelsOf(const QImage &screen, const QColor &color)
{
    const int brightest = std::max({color.red(), color.green(), color.blue()});
    int count = 0;
    for (int y = 0; y < screen.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            const int level = std::max({qRed(row[x]), qGreen(row[x]), qBlue(row[x])});
            if (brightest == 0 || level * 10 < brightest * 6) {
                continue;
            }
            const auto near = [&](int channel, int target) { return std::abs(channel - target * level / brightest) <= 16; };
            count += near(qRed(row[x]), color.red()) && near(qGreen(row[x]), color.green())
                             && near(qBlue(row[x]), color.blue())
                         ? 1
                         : 0;
        }
    }
    return count;
}

QRect ShellWindow::BoundsOf(const QImage &screen, const QColor &color)
{
    QRect bounds;
    for (int y = 0; y < screen.height(); ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(screen.constScanLine(y));
        for (int x = 0; x < screen.width(); ++x) {
            if ((row[x] & 0xFFFFFF) == (color.rgb() & 0xFFFFFF)) {
                bounds |= QRect(x, y, 1, 1);
            }
        }
    }
    return bounds;
}

std::vector<qint64> ShellWindow::ShellChildren() const
{
    std::vector<qint64> jobs;
    for (const qint64 shell : ChildrenOf(m_process.processId())) {
        const std::vector<qint64> children = ChildrenOf(shell);
        jobs.insert(jobs.end(), children.begin(), children.end());
    }
    return jobs;
}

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
