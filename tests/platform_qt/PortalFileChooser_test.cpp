// The file chooser through the desktop portal, against a stand-in portal on
// a bus of the test's own: what is asked of it, how each answer comes back,
// that the program's windows are blocked meanwhile, and that a missing or
// vanished portal hands the question on instead of hanging.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include "platform/qt/PortalFileChooser.h"
#include "support/PrivateBus.h"

namespace {

// Each case gets a fresh private bus, and most also a helper process that claims the portal's name
// there and writes the request it received to a report file. The test then makes the blocking
// chooser call, while a timer polls the report, records whether a modal widget is up and tells the
// helper to answer. The returned status and path, the report's contents and the modal state
// afterwards are checked against the case's row.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
constexpr int kPatienceMs = 20000;

using Status = PortalAnswer::Status;

// `uri` is compared with the result only when `status` is Chosen, and `reportPart` only when
// `response` is not null.
struct PortalCase {
    const char *name;
    FileChooserRequest::Mode mode;
    const char *proposedName;
    const char *response; // the stand-in's answer; nullptr: no portal on the bus
    const char *uri;      // "-": no uri in the answer
    Status status;
    const char *reportPart; // what the portal was asked
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const PortalCase &portalCase, std::ostream *out)
{
    *out << portalCase.name;
}

class PortalFileChooserTest : public ::testing::TestWithParam<PortalCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.isValid());
        ASSERT_FALSE(m_privateBus.Address().isEmpty()) << "no bus of the test's own: "
                                                       << m_privateBus.Error().toStdString();
        m_address = m_privateBus.Address();
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(m_address, m_busName));
        ASSERT_TRUE(m_bus->isConnected()) << m_bus->lastError().message().toStdString();
    }

    void TearDown() override
    {
        // Without a portal in the case the process was never started, and after a vanish it may
        // have ended already; killing is for one still running.
        if (m_portal.state() != QProcess::NotRunning) {
            m_portal.kill();
            m_portal.waitForFinished();
        }
        // The handle goes first, since Qt keeps a named connection open while a QDBusConnection
        // still refers to it. Closing it lets the next case use the same name for its own bus.
        m_bus.reset();
        QDBusConnection::disconnectFromBus(m_busName);
    }

    void StartPortal(const char *response, const char *uri)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child inherits the rest of the environment, but its session bus becomes the private
        // one, so it does not claim the name on the user's real bus.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_portal.setProcessEnvironment(environment);
        m_portal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_portal.start(QStringLiteral(WIXEN_TEST_HELPER_DIR "/fake_portal"),
                       {ReportPath(), QString::fromUtf8(response), QString::fromUtf8(uri)});
        ASSERT_TRUE(m_portal.waitForStarted());
        // A started process has not necessarily claimed its name yet; asking before that would
        // look like the case with no portal.
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_bus->interface()->isServiceRegistered(kService).value(); },
                                    kPatienceMs))
            << "the stand-in portal never took its name";
    }

    QString ReportPath() const { return m_folder.filePath(QStringLiteral("report")); }
    // Gives an empty string while the file does not exist, so it can be polled before the helper
    // has written anything.
    QString Report() const
    {
        QFile file(ReportPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QTemporaryDir m_folder;
    PrivateBus m_privateBus;
    QProcess m_portal;
    QString m_address;
    const QString m_busName = QStringLiteral("wixen-test-bus");
    std::unique_ptr<QDBusConnection> m_bus;
};

TEST_P(PortalFileChooserTest, AsksThePortalAndTakesItsAnswer)
{
    const PortalCase &param = GetParam();
    if (param.response) {
        StartPortal(param.response, param.uri);
    }
    QWidget owner;
    owner.show();
    FileChooserRequest request;
    request.mode = param.mode;
    request.title = QStringLiteral("Pick one");
    request.nameFilters = {QStringLiteral("Text files (*.txt)"), QStringLiteral("All files (*)")};
    request.proposedName = QString::fromUtf8(param.proposedName);

    // Once the portal has the request, look at the program, then let the
    // portal answer.
    bool blockedWhileAsking = false;
    bool answered = false;
    // The chooser call below does not return until it has an answer, so this timer depends on
    // events being processed during that call.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (answered || !Report().contains(QStringLiteral("method="))) {
            return;
        }
        // Set before the call goes out, so that later ticks, 20 ms apart, do not send a second
        // Respond.
        answered = true;
        // Sampled before Respond is sent, because the answer may end the modal state.
        blockedWhileAsking = QApplication::activeModalWidget() != nullptr;
        // Asynchronous, so the callback does not wait for a reply inside the event loop that must
        // also deliver the portal's answer.
        m_bus->asyncCall(
            QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.wixen.FakePortal"),
                                           QStringLiteral("Respond")));
    });
    watch.start();
    const PortalAnswer answer = ChooseFileThroughPortal(&owner, request, *m_bus);
    watch.stop();

    EXPECT_EQ(answer.status, param.status);
    if (param.status == Status::Chosen) {
        EXPECT_EQ(answer.path, QUrl(QString::fromUtf8(param.uri)).toLocalFile());
    }
    // With no portal there is no report, so the timer never gets as far as sampling the modal
    // state.
    if (param.response) {
        EXPECT_TRUE(blockedWhileAsking) << "the windows took input while the portal asked";
        EXPECT_TRUE(Report().contains(QString::fromUtf8(param.reportPart))) << Report().toStdString();
        EXPECT_TRUE(Report().contains(QStringLiteral("title=Pick one\nmodal=true\n"))) << Report().toStdString();
        // Each filter is split into label and pattern: `Text files (*.txt)` arrives as `Text
        // files:*.txt`, in the order given.
        EXPECT_TRUE(Report().contains(QStringLiteral("filters=Text files:*.txt;All files:*\n")))
            << Report().toStdString();
    }
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the windows stay blocked";
}

// Response "0" with a URI means chosen, but "0" without one counts as cancelled, just like "1".
// The names become test name suffixes, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Answers, PortalFileChooserTest,
    ::testing::Values(
        PortalCase{"OpenChosen", FileChooserRequest::Mode::Open, "", "0", "file:///tmp/some%20where/notes.txt",
                   Status::Chosen, "method=OpenFile\n"},
        PortalCase{"SaveOffersTheName", FileChooserRequest::Mode::Save, "output.txt", "0",
                   "file:///tmp/kept/output.txt", Status::Chosen, "method=SaveFile\n"},
        PortalCase{"SaveNamesTheProposal", FileChooserRequest::Mode::Save, "output.txt", "1", "-",
                   Status::Cancelled, "current_name=output.txt\n"},
        PortalCase{"OpenCancelled", FileChooserRequest::Mode::Open, "", "1", "-", Status::Cancelled,
                   "method=OpenFile\n"},
        PortalCase{"ChosenWithoutAFileIsCancelled", FileChooserRequest::Mode::Open, "", "0", "-",
                   Status::Cancelled, "method=OpenFile\n"},
        PortalCase{"PortalVanishes", FileChooserRequest::Mode::Open, "", "vanish", "-", Status::Unavailable,
                   "method=OpenFile\n"},
        PortalCase{"NoPortal", FileChooserRequest::Mode::Open, "", nullptr, "-", Status::Unavailable, ""}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
