// The session engine with real children: what reaches the sink, in which
// order and chunks; how sessions end; and what Printf and Close do around
// them.

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "support/RecordingRedirect.h"

namespace {

using namespace ChildTesting;

const std::string kEnded = "\r\n<TEST INFO>: Child process ended\r\n";
const std::string kDead = "The redir thread is dead\r\n";

// The pattern that write_bytes writes.
std::string Pattern(long total)
{
    std::string bytes;
    for (long i = 0; i < total; ++i) {
        bytes += (i % 65 == 64) ? '\n' : char('A' + i % 26);
    }
    return bytes;
}

bool Contains(const std::vector<SinkText> &texts, const std::string &part)
{
    for (const SinkText &text : texts) {
        if (text.text.find(part) != std::string::npos) {
            return true;
        }
    }
    return false;
}

class ChildRedirectTest : public ::testing::Test
{
protected:
    RecordingRedirect m_engine;
};

struct ChunkCase {
    long total;
    long writeSize;
};

class ChunkTest : public ::testing::TestWithParam<ChunkCase>
{
};

TEST_P(ChunkTest, OutputArrivesInOrderInChunksOfAtMost255ThenTheNotice)
{
    const ChunkCase param = GetParam();
    RecordingRedirect engine;
    const std::string command = Quoted(Helper("write_bytes")) + " " + std::to_string(param.total)
        + " " + std::to_string(param.writeSize);
    ASSERT_TRUE(engine.Open(command.c_str())) << "error " << GetLastError();
    ASSERT_TRUE(engine.WaitForReaderClose()) << "the session did not end by itself";

    const std::vector<SinkText> texts = engine.Texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().text, kEnded) << "the last text must be the end notice";
    std::string joined;
    for (std::size_t i = 0; i + 1 < texts.size(); ++i) {
        EXPECT_EQ(texts[i].kind, SinkText::Kind::Out) << "chunk " << i;
        EXPECT_TRUE(texts[i].onReader) << "chunk " << i << " was not delivered by the reader";
        EXPECT_GE(texts[i].text.size(), 1u) << "chunk " << i;
        EXPECT_LE(texts[i].text.size(), 255u) << "chunk " << i;
        joined += texts[i].text;
    }
    EXPECT_EQ(joined, Pattern(param.total)) << "bytes lost, doubled or out of order";
    EXPECT_TRUE(engine.AllReleased()) << "the reader's Close left a handle";
    EXPECT_FALSE(engine.Printf("%s", "late\n")) << "Printf after the child ended";
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChunkTest,
                         ::testing::Values(ChunkCase{1000, 1000}, ChunkCase{1000, 7},
                                           ChunkCase{255, 255}, ChunkCase{256, 256},
                                           ChunkCase{200000, 65536}),
                         [](const auto &info) {
                             return "total" + std::to_string(info.param.total) + "_writes"
                                 + std::to_string(info.param.writeSize);
                         });

TEST_F(ChildRedirectTest, AZeroByteEndsTheTextOfItsChunk)
{
    ASSERT_TRUE(m_engine.Open(Quoted(Helper("zero_byte")).c_str()));
    ASSERT_TRUE(m_engine.WaitForReaderClose());
    EXPECT_EQ(m_engine.Output(), "abc" + kEnded);
}

TEST_F(ChildRedirectTest, StandardOutputAndErrorArriveInTheOrderWritten)
{
    ASSERT_TRUE(m_engine.Open((Quoted(Helper("interleave")) + " 40").c_str()));
    ASSERT_TRUE(m_engine.WaitForReaderClose());
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        expected += (i % 2 == 0 ? "out " : "err ") + std::to_string(i) + "\n";
    }
    EXPECT_EQ(m_engine.Output(), expected + kEnded);
}

TEST_F(ChildRedirectTest, OpenOfAMissingProgramFailsWithCodeTwo)
{
    SetLastError(0);
    EXPECT_FALSE(m_engine.Open("/nonexistent/wixen-no-such-program --flag"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    const std::vector<SinkText> texts = m_engine.Texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].kind, SinkText::Kind::Error);
    EXPECT_EQ(texts[0].text, "Redirect console error: 2\r\n");
    EXPECT_TRUE(m_engine.AllReleased());
    EXPECT_FALSE(m_engine.Printf("x"));
}

TEST_F(ChildRedirectTest, WithoutASessionPrintfFailsAndCloseDoesNothing)
{
    EXPECT_FALSE(m_engine.Printf("%s\n", "dir"));
    m_engine.Close();
    m_engine.Close();
    EXPECT_TRUE(m_engine.Texts().empty());
    EXPECT_TRUE(m_engine.AllReleased());
    EXPECT_EQ(m_engine.GetChildWorkingDirectory(), "");
}

TEST_F(ChildRedirectTest, PrintfReachesTheChildAndASecondCloseDoesNothing)
{
    ASSERT_TRUE(m_engine.Open(Quoted(Helper("echo_input")).c_str()));
    EXPECT_TRUE(m_engine.Printf("%s %d\n", "hello", 42));
    EXPECT_TRUE(m_engine.WaitForOutput("hello 42\n")) << "got: " << m_engine.Output();
    m_engine.Close();
    EXPECT_TRUE(m_engine.AllReleased());
    const std::size_t count = m_engine.Texts().size();
    m_engine.Close();
    EXPECT_EQ(m_engine.Texts().size(), count);
    EXPECT_FALSE(m_engine.Printf("again\n"));
}

TEST_F(ChildRedirectTest, PrintfIntoAChildThatNeverReadsGivesUpInsteadOfHanging)
{
    // sleep keeps its input open and never reads it: the pipe fills up. A
    // write that waited for room for ever would hang the caller (the
    // user-interface thread) and this test.
    ASSERT_TRUE(m_engine.Open("sleep 1000"));
    const std::string command(1 << 20, 'x');
    SetLastError(0);
    EXPECT_FALSE(m_engine.Printf("%s\n", command.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
    // The session goes on.
    EXPECT_NE(m_engine.GetChildWorkingDirectory(), "");
    m_engine.Close();
    EXPECT_TRUE(m_engine.AllReleased());
}

TEST_F(ChildRedirectTest, OpenEndsTheRunningSessionBeforeTheNewOne)
{
    // The first child answers on its output as long as it has input; after
    // the second Open only the second may answer.
    ASSERT_TRUE(m_engine.Open(Quoted(Helper("echo_input")).c_str()));
    ASSERT_TRUE(m_engine.Printf("first\n"));
    ASSERT_TRUE(m_engine.WaitForOutput("first\n"));
    ASSERT_TRUE(m_engine.Open(Quoted(Helper("echo_input")).c_str()));
    ASSERT_TRUE(m_engine.Printf("second\n"));
    ASSERT_TRUE(m_engine.WaitForOutput("second\n"));
    EXPECT_EQ(m_engine.Output(), "first\nsecond\n")
        << "the old reader delivered after the new session began";
    const std::vector<SinkText> texts = m_engine.Texts();
    EXPECT_FALSE(Contains(texts, kEnded)) << "the old session ended by itself instead of by Open";
    m_engine.Close();
}

TEST_F(ChildRedirectTest, AGrandchildHoldingTheOutputEndsTheSessionWithoutTheNotice)
{
    ASSERT_TRUE(m_engine.Open(Quoted(Helper("grandchild")).c_str()));
    ASSERT_TRUE(m_engine.WaitForReaderClose());
    EXPECT_EQ(m_engine.Output(), "");
    EXPECT_TRUE(m_engine.AllReleased());
}

TEST_F(ChildRedirectTest, CloseLeavesARunningChildAliveWithEndOfInput)
{
    const std::string marker = FreshFolder() + "/saw-end-of-input";
    ASSERT_TRUE(m_engine.Open((Quoted(Helper("await_input_end")) + " " + Quoted(marker)).c_str()));
    m_engine.Close();
    EXPECT_FALSE(Contains(m_engine.Texts(), kDead));
    EXPECT_TRUE(m_engine.AllReleased());
    EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(marker); }))
        << "the child was killed or never saw end of input";
}

// A sink slower than the child: the pipe is never empty while it drains.
class SlowRedirect : public RecordingRedirect
{
public:
    ~SlowRedirect() override { Close(); }
    void WriteStdOut(const char *text) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        RecordingRedirect::WriteStdOut(text);
    }
};

TEST(FloodTest, CloseStopsAReaderOfAFloodingChild)
{
    SlowRedirect engine;
    ASSERT_TRUE(engine.Open("yes flood"));
    ASSERT_TRUE(engine.WaitForOutput("flood\nflood\n"));
    engine.Close();
    EXPECT_FALSE(Contains(engine.Texts(), kDead)) << "the reader did not see the stop request in time";
    EXPECT_TRUE(engine.AllReleased());
}

// A sink that stops in its first delivery until the test lets it go, deaf
// to the stop request: the reader misses the bound.
class StuckRedirect : public RecordingRedirect
{
public:
    ~StuckRedirect() override { Close(); }
    void WriteStdOut(const char *text) override
    {
        if (IsReaderThread() && !m_bReleased.load()) {
            m_bEntered = true;
            m_bEntered.notify_all();
            m_bReleased.wait(false);
        }
        RecordingRedirect::WriteStdOut(text);
    }
    void Release()
    {
        m_bReleased = true;
        m_bReleased.notify_all();
    }

    std::atomic<bool> m_bEntered{false};
    std::atomic<bool> m_bReleased{false};
};

TEST(StuckReaderTest, ADeafReaderIsReportedAndEndsItsSessionLater)
{
    StuckRedirect engine;
    ASSERT_TRUE(engine.Open("yes stuck"));
    engine.m_bEntered.wait(false);
    engine.Close();
    EXPECT_TRUE(Contains(engine.Texts(), kDead)) << "no notice for a reader that missed the bound";
    EXPECT_FALSE(engine.Printf("x\n")) << "the input pipe must go with the owner's Close";

    // A new session cannot share the object with the old reader.
    SetLastError(0);
    EXPECT_FALSE(engine.Open("yes other"));
    EXPECT_EQ(GetLastError(), ERROR_BUSY);

    engine.Release();
    ASSERT_TRUE(engine.WaitForReaderClose()) << "the released reader did not end its session";
    EXPECT_TRUE(engine.AllReleased());
    ASSERT_TRUE(engine.Open(Quoted(Helper("zero_byte")).c_str()));
    EXPECT_TRUE(engine.WaitForOutput("abc" + kEnded));
}

TEST(StuckReaderTest, AFailedWaitForTheReaderStillWaitsForItsEnd)
{
    // A wait that fails says nothing about the reader: releasing the
    // session then would close what the reader still uses, and the object
    // could go while the reader runs on it. With no descriptor allowed,
    // poll() fails at once (EINVAL), so every wait fails until the limit is
    // put back; only then is the reader let go.
    StuckRedirect engine;
    // The same Close once with descriptors: the sanitizers' checks may need
    // one the first time they meet a type.
    ASSERT_TRUE(engine.Open(Quoted(Helper("echo_input")).c_str()));
    engine.Close();
    (void)engine.ReaderClosed();
    ASSERT_TRUE(engine.Open((Quoted(Helper("write_bytes")) + " 10").c_str()));
    engine.m_bEntered.wait(false);
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        setrlimit(RLIMIT_NOFILE, &old);
        engine.Release();
    });
    rlimit none = old;
    none.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    engine.Close();
    const bool readerHadClosed = engine.ReaderClosed();
    releaser.join();
    EXPECT_TRUE(readerHadClosed) << "Close returned while the reader was still delivering";
    EXPECT_TRUE(engine.AllReleased());
    EXPECT_FALSE(Contains(engine.Texts(), kDead)) << "the reader ended well within the bound";
}

TEST_F(ChildRedirectTest, PrintfRacingTheEndOfTheSessionIsSafe)
{
    // The reader releases the input pipe while Printf may be writing to it.
    for (int round = 0; round < 50; ++round) {
        m_engine.Forget();
        ASSERT_TRUE(m_engine.Open(Quoted(Helper("zero_byte")).c_str())) << "round " << round;
        while (m_engine.Printf("%d\n", round)) {
        }
        ASSERT_TRUE(m_engine.WaitForReaderClose()) << "round " << round;
        (void)m_engine.GetChildWorkingDirectory();
        m_engine.Close();
        ASSERT_TRUE(m_engine.AllReleased()) << "round " << round;
    }
}

} // namespace
