// The pane's engine: the error prefix, text dropped without a pane, and a
// pane that makes the reader wait for room.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>

#include <gtest/gtest.h>

#include "session/CPaneRedirect.h"
#include "support/RecordingRedirect.h"

namespace {

using namespace ChildTesting;

const std::string kEnded = "\r\n<TEST INFO>: Child process ended\r\n";

// A window that keeps what is appended. With `m_bFull` it has no room: an
// append then waits until its stop signal is raised, and fails.
class RecordingPane : public CPaneWindow
{
public:
    bool AppendText(const char *text, const StopSignal *stop) override { return Append(text, stop); }
    bool AppendBlock(std::vector<char> &block, std::size_t size, const StopSignal *stop) override
    {
        return Append(std::string(block.data(), size), stop);
    }

    std::string Text() const
    {
        std::lock_guard lock(m_mutex);
        return m_text;
    }
    std::vector<std::string> Appends() const
    {
        std::lock_guard lock(m_mutex);
        return m_appends;
    }

    std::atomic<bool> m_bFull{false};
    std::atomic<int> m_nWaiting{0};
    std::atomic<bool> m_bStoppedWaiting{false};

private:
    bool Append(const std::string &text, const StopSignal *stop)
    {
        if (m_bFull) {
            m_nWaiting++;
            m_nWaiting.notify_all();
            pollfd raised{stop != nullptr ? stop->Descriptor() : -1, POLLIN, 0};
            m_bStoppedWaiting = stop != nullptr && ::poll(&raised, 1, -1) == 1 && stop->Raised();
            return false;
        }
        std::lock_guard lock(m_mutex);
        m_text += text;
        m_appends.emplace_back(text);
        return true;
    }

    mutable std::mutex m_mutex;
    std::string m_text;
    std::vector<std::string> m_appends;
};

bool WaitForPaneText(const RecordingPane &pane, const std::string &part)
{
    return Eventually([&] { return pane.Text().find(part) != std::string::npos; });
}

TEST(PaneRedirectTest, AFailedOpenShowsTheErrorAfterItsPrefix)
{
    RecordingPane pane;
    CPaneRedirect engine;
    engine.m_pPane = &pane;
    SetLastError(0);
    EXPECT_FALSE(engine.Open("wixen-no-such-program-anywhere"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(pane.Appends(),
              (std::vector<std::string>{"\r\nError message: ", "Redirect console error: 2\r\n"}));
}

TEST(PaneRedirectTest, WithoutAPaneAllTextIsDropped)
{
    // Notices from both threads: the failure on this one, the child's
    // output and the end notice on the reader. None may turn up anywhere,
    // not even on this program's own output.
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    {
        CPaneRedirect engine;
        engine.SetTransport(SessionTransport::Pipes);
        EXPECT_FALSE(engine.Open("wixen-no-such-program-anywhere"));
        EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
        ASSERT_TRUE(engine.Open((Quoted(Helper("interleave")) + " 6").c_str()));
        // The reader ends the session once it has delivered the end notice.
        EXPECT_TRUE(Eventually([&] { return !engine.GetStatus().running && !engine.Printf("x"); }));
    }
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const std::string complained = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "");
    EXPECT_EQ(complained, "");
}

TEST(PaneRedirectTest, TheChildsOutputReachesThePaneInOrder)
{
    RecordingPane pane;
    CPaneRedirect engine;
    engine.m_pPane = &pane;
    engine.SetTransport(SessionTransport::Pipes); // the bytes exactly as written
    ASSERT_TRUE(engine.Open((Quoted(Helper("interleave")) + " 6").c_str()));
    ASSERT_TRUE(WaitForPaneText(pane, kEnded)) << "pane holds: " << pane.Text();
    EXPECT_EQ(pane.Text(), "out 0\nerr 1\nout 2\nerr 3\nout 4\nerr 5\n" + kEnded);
}

TEST(PaneRedirectTest, ThePaneGetsWholeBlocksWithEveryByte)
{
    // The 255-byte chunks of the sink end at a zero byte; the pane takes the
    // blocks as read, so nothing after one is lost.
    RecordingPane pane;
    CPaneRedirect engine;
    engine.m_pPane = &pane;
    engine.SetTransport(SessionTransport::Pipes);
    ASSERT_TRUE(engine.Open(Quoted(Helper("zero_byte")).c_str()));
    ASSERT_TRUE(WaitForPaneText(pane, kEnded)) << "pane holds: " << pane.Text();
    EXPECT_EQ(pane.Text(), std::string("abc\0def", 7) + kEnded);
}

TEST(PaneRedirectTest, CloseReleasesAReaderWaitingForRoomInThePane)
{
    RecordingPane pane;
    pane.m_bFull = true;
    CPaneRedirect engine;
    engine.m_pPane = &pane;
    ASSERT_TRUE(engine.Open("yes full"));
    pane.m_nWaiting.wait(0);
    engine.Close();
    EXPECT_TRUE(pane.m_bStoppedWaiting) << "the pane was not given the session's stop event";
    EXPECT_EQ(pane.Text().find("The redir thread is dead"), std::string::npos);
    EXPECT_EQ(pane.m_nWaiting.load(), 1) << "the reader went on delivering after a stop request";
}

} // namespace
