// The pane's selection as the X primary selection, read by another client
// (xclip) as a middle click reads it: a small text in every text target,
// with the list of targets, and 64 MiB streamed, byte for byte. A selection
// that the command box takes stops the pane's being offered, and selecting
// in the pane again offers it anew.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QThread>

#include "support/DisplayTest.h"
#include "support/E2eMain.h"
#include "support/ShellWindow.h"
#include "support/XSession.h"

#ifdef WIXEN_E2E_XCB
#include <xcb/xcb.h>
#endif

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

#ifdef WIXEN_E2E_XCB
// A requestor of its own on the X server, that asks for PRIMARY and then
// does what a test says: reads on, stops reading, or goes away.
class RawRequestor
{
public:
    RawRequestor()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection)) {
            return;
        }
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        m_utf8 = Intern("UTF8_STRING");
        m_incr = Intern("INCR");
        m_property = Intern("WIXEN_TEST_SELECTION");
    }
    ~RawRequestor() { xcb_disconnect(m_connection); }

    bool Connected() const { return !xcb_connection_has_error(m_connection) && m_property != XCB_NONE; }

    // Asks for the text: whether the owner answered by INCR.
    bool AsksAndGetsIncr()
    {
        xcb_convert_selection(m_connection, m_window, XCB_ATOM_PRIMARY, m_utf8, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_connection);
        for (int waited = 0; waited < 1000; ++waited) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                const bool bNotify = (event->response_type & ~0x80) == XCB_SELECTION_NOTIFY;
                const xcb_atom_t property =
                    bNotify ? reinterpret_cast<xcb_selection_notify_event_t *>(event)->property : XCB_NONE;
                free(event);
                if (bNotify) {
                    return property != XCB_NONE && PropertyType() == m_incr;
                }
            }
            QThread::msleep(10);
        }
        return false;
    }
    // Deleting the property asks for the next chunk.
    void TakesAChunk()
    {
        xcb_delete_property(m_connection, m_window, m_property);
        xcb_flush(m_connection);
    }
    void DestroysItsWindow()
    {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }

private:
    xcb_atom_t Intern(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
        free(reply);
        return atom;
    }
    xcb_atom_t PropertyType()
    {
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0),
            nullptr);
        const xcb_atom_t type = reply ? reply->type : XCB_NONE;
        free(reply);
        return type;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_window = XCB_NONE;
    xcb_atom_t m_utf8 = XCB_NONE;
    xcb_atom_t m_incr = XCB_NONE;
    xcb_atom_t m_property = XCB_NONE;
};
#endif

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
        // Qt reports an error of the X server (a request about a window
        // that is gone) only in its debug output.
        m_window.SetVariable(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("qt.qpa.xcb.debug=true"));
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

    // Writes `payload` to the file `name` in the test's home, has the shell
    // cat it, and gives what PRIMARY holds once the pane shows it all (see
    // PaneOnceShown); nothing when the file cannot be written or the pane
    // never shows it.
    std::optional<QByteArray> CatInThePane(const QString &name, const QByteArray &payload,
                                           std::chrono::milliseconds patience)
    {
        QFile file(m_window.Path(name));
        if (!file.open(QIODevice::WriteOnly) || file.write(payload) != payload.size()) {
            ADD_FAILURE() << "cannot write " << file.fileName().toStdString();
            return std::nullopt;
        }
        file.close();
        const QString command = QStringLiteral("cat '%1'").arg(file.fileName());
        m_window.Run(command);
        return PaneOnceShown(command.toUtf8(), payload, patience);
    }

    ShellWindow m_window;
};

TEST_F(PrimarySelectionTest, ASmallSelectionIsOfferedInEveryTextTargetAndTheBoxTakesItOver)
{
    const QByteArray payload = "small caf\xC3\xA9 \xE2\x82\xAC \xE6\xBC\xA2 \xF0\x9F\x98\x80 end\n";
    const std::optional<QByteArray> utf8 = CatInThePane(QStringLiteral("small.txt"), payload, kPatience);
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
    const std::optional<QByteArray> utf8 = CatInThePane(QStringLiteral("large.txt"), payload, 4 * kPatience);
    ASSERT_TRUE(utf8) << "PRIMARY never held the 64 MiB that cat wrote, byte for byte";

    // Latin-1 goes by INCR as well.
    const std::optional<QByteArray> latin1 = ReadPrimary(QStringLiteral("STRING"));
    ASSERT_TRUE(latin1);
    EXPECT_TRUE(*latin1 == Latin1(*utf8)) << "STRING differs from the Latin-1 of the text (" << latin1->size()
                                          << " bytes)";
}

#ifdef WIXEN_E2E_XCB
TEST_F(PrimarySelectionTest, RequestorsThatStallOrGoAwayLeaveTheOthersServed)
{
    const QByteArray payload = MixedLines(qsizetype(16) << 20);
    const std::optional<QByteArray> utf8 = CatInThePane(QStringLiteral("medium.txt"), payload, 2 * kPatience);
    ASSERT_TRUE(utf8) << "PRIMARY never held the 16 MiB that cat wrote";

    // One stops reading after the start, one destroys its window after a
    // chunk, one's connection ends in the middle.
    RawRequestor stalled;
    RawRequestor destroyed;
    auto vanished = std::make_unique<RawRequestor>();
    ASSERT_TRUE(stalled.Connected() && destroyed.Connected() && vanished->Connected());
    ASSERT_TRUE(stalled.AsksAndGetsIncr());
    ASSERT_TRUE(destroyed.AsksAndGetsIncr());
    ASSERT_TRUE(vanished->AsksAndGetsIncr());
    destroyed.TakesAChunk();
    vanished->TakesAChunk();
    QThread::msleep(200);
    destroyed.DestroysItsWindow();
    vanished.reset();

    // Two readers at once, and the owner still serves them whole.
    QProcess first;
    QProcess second;
    for (QProcess *reader : {&first, &second}) {
        reader->start(QStringLiteral("sh"), {QStringLiteral("-c"),
                                             QStringLiteral("xclip -o -selection primary | cksum")});
    }
    QProcess expected;
    expected.start(QStringLiteral("cksum"));
    expected.write(*utf8);
    expected.closeWriteChannel();
    ASSERT_TRUE(expected.waitForFinished(60000));
    const QByteArray sum = expected.readAllStandardOutput();
    for (QProcess *reader : {&first, &second}) {
        ASSERT_TRUE(reader->waitForFinished(120000)) << "a reader never finished; " << m_window.Describe();
        EXPECT_EQ(reader->readAllStandardOutput(), sum) << "a reader beside the others did not get the whole text";
    }
    // Past the time a stalled requestor is given (10 s), when the owner lets
    // go of them all.
    QThread::msleep(11000);
    const std::string state = m_window.Describe();
    EXPECT_NE(state.find("is still running"), std::string::npos) << state;
    EXPECT_EQ(state.find("XCB error"), std::string::npos) << "an error about a requestor reached Qt: " << state;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    return RunEndToEndTests<QCoreApplication>(argc, argv);
}
