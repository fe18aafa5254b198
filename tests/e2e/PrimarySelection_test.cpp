// The pane's selection as the X primary selection, read by another client
// (xclip) as a middle click reads it: a small text in every text target,
// with the list of targets, and 64 MiB streamed, byte for byte. A selection
// that the command box takes stops the pane's being offered, and selecting
// in the pane again offers it anew.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "support/DisplayTest.h"
#include "support/E2eMain.h"
#include "support/ShellWindow.h"
#include "support/XSession.h"

using namespace std::chrono_literals;

namespace {

// What `xclip -o` reads of PRIMARY in `target`; nothing when it fails.
std::optional<QByteArray> ReadPrimary(const QString &target = QStringLiteral("UTF8_STRING"))
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("primary"), QStringLiteral("-t"),
                 target});
    if (!xclip.waitForStarted(10000)) {
        return std::nullopt;
    }
    QByteArray out;
    // Read as it comes: a pipe holds far less than the text.
    while (xclip.state() != QProcess::NotRunning || xclip.bytesAvailable() > 0) {
        xclip.waitForReadyRead(100);
        out += xclip.readAllStandardOutput();
        if (xclip.state() == QProcess::NotRunning) {
            out += xclip.readAllStandardOutput();
            break;
        }
    }
    if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0) {
        return std::nullopt;
    }
    return out;
}

// Latin-1 as the target STRING holds it: '?' for what it cannot.
QByteArray Latin1(const QByteArray &utf8)
{
    QByteArray out;
    for (const char32_t c : QString::fromUtf8(utf8).toUcs4()) {
        out += c <= 0xFF ? char(c) : '?';
    }
    return out;
}

// Lines of characters of one to four bytes, `size` bytes at least.
QByteArray MixedLines(qsizetype size)
{
    static const char *const kWords[] = {"plain", "caf\xC3\xA9", "\xE2\x82\xAC" "uro", "\xE6\xBC\xA2\xE5\xAD\x97",
                                         "\xF0\x9F\x98\x80", "Zeile", "\xC3\xBC" "ber"};
    QByteArray text;
    text.reserve(size + 200);
    for (int line = 0; text.size() < size; ++line) {
        text += QByteArray::number(line).rightJustified(8, '0');
        for (int word = 1; word < 12; ++word) {
            text += ' ';
            text += kWords[(line * word) % 7];
        }
        text += '\n';
    }
    return text;
}

class PrimarySelectionTest : public DisplayTest
{
protected:
    void SetUp() override
    {
        DisplayTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) {
            GTEST_SKIP() << "xclip is not installed (scripts/install-deps.sh installs it)";
        }
        ASSERT_TRUE(m_window.Start()) << m_window.Problem();
    }

    // Selects the whole pane, as Ctrl+A there does.
    void SelectAllOfThePane()
    {
        m_window.ClickAt(100, 50);
        m_window.Press({QStringLiteral("ctrl+a")});
    }

    // Selects the pane's text until PRIMARY holds `payload` as the last
    // output of `command`, and returns what it held; nothing if it never did.
    std::optional<QByteArray> PaneOnceShown(const QByteArray &command, const QByteArray &payload,
                                            std::chrono::milliseconds patience)
    {
        std::optional<QByteArray> held;
        const bool shown = XSession::WaitUntil(
            [&] {
                SelectAllOfThePane();
                held = ReadPrimary();
                return held && held->endsWith(payload + "$ ")
                    && held->left(held->size() - payload.size() - 2).endsWith("$ " + command + "\n");
            },
            patience);
        if (!shown) {
            return std::nullopt;
        }
        return held;
    }

    ShellWindow m_window;
};

TEST_F(PrimarySelectionTest, ASmallSelectionIsOfferedInEveryTextTargetAndTheBoxTakesItOver)
{
    const QByteArray payload = "small caf\xC3\xA9 \xE2\x82\xAC \xE6\xBC\xA2 \xF0\x9F\x98\x80 end\n";
    QFile file(m_window.Path(QStringLiteral("small.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(payload);
    file.close();
    const QString command = QStringLiteral("cat '%1'").arg(file.fileName());
    m_window.Run(command);
    const std::optional<QByteArray> utf8 = PaneOnceShown(command.toUtf8(), payload, kPatience);
    ASSERT_TRUE(utf8) << "PRIMARY never held the output of cat; it held \"" << ReadPrimary().value_or("(nothing)").toStdString()
                      << "\"";

    const std::optional<QByteArray> targets = ReadPrimary(QStringLiteral("TARGETS"));
    ASSERT_TRUE(targets);
    for (const char *target : {"TARGETS", "TIMESTAMP", "UTF8_STRING", "text/plain;charset=utf-8", "STRING", "TEXT"}) {
        EXPECT_TRUE(targets->split('\n').contains(QByteArray(target))) << target << " is not among " << targets->toStdString();
    }
    EXPECT_EQ(ReadPrimary(QStringLiteral("text/plain;charset=utf-8")), utf8);
    EXPECT_EQ(ReadPrimary(QStringLiteral("TEXT")), utf8);
    EXPECT_EQ(ReadPrimary(QStringLiteral("STRING")), Latin1(*utf8));

    // The box's own selection takes PRIMARY from the pane...
    m_window.Press({QStringLiteral("shift+Tab")});
    m_window.Type(QStringLiteral("boxword"));
    m_window.Press({QStringLiteral("shift+Home")});
    EXPECT_TRUE(XSession::WaitUntil([] { return ReadPrimary() == QByteArray("boxword"); }, kPatience))
        << "the box's selection did not take PRIMARY";
    // ...and selecting in the pane offers the pane's again.
    SelectAllOfThePane();
    EXPECT_TRUE(XSession::WaitUntil([&] { return ReadPrimary() == utf8; }, kPatience))
        << "the pane's selection was not offered again after the box had PRIMARY";
}

TEST_F(PrimarySelectionTest, ASelectionOf64MiBIsStreamedWhole)
{
    const QByteArray payload = MixedLines(qsizetype(64) << 20);
    QFile file(m_window.Path(QStringLiteral("large.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(payload), payload.size());
    file.close();
    const QString command = QStringLiteral("cat '%1'").arg(file.fileName());
    m_window.Run(command);
    const std::optional<QByteArray> utf8 = PaneOnceShown(command.toUtf8(), payload, 4 * kPatience);
    ASSERT_TRUE(utf8) << "PRIMARY never held the 64 MiB that cat wrote, byte for byte";

    // Latin-1 goes by INCR as well.
    const std::optional<QByteArray> latin1 = ReadPrimary(QStringLiteral("STRING"));
    ASSERT_TRUE(latin1);
    EXPECT_TRUE(*latin1 == Latin1(*utf8)) << "STRING differs from the Latin-1 of the text (" << latin1->size()
                                          << " bytes)";
}

} // namespace

int main(int argc, char **argv)
{
    return RunEndToEndTests<QCoreApplication>(argc, argv);
}
