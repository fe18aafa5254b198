// The session engine with real children, over a terminal and over pipes:
// what reaches the sink, in which order and chunks; how sessions end; and
// what Printf and Close do around them.

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include <gtest/gtest.h>

#include "support/RecordingRedirect.h"
#include "support/StartSignal.h"
#include "support/TempFolder.h"
#include "support/Transports.h"

namespace {

using namespace ChildTesting;
using Transports::Shown;

const std::string kEnded = "\r\n<TEST INFO>: Child process ended\r\n";
const std::string kDead = "The redir thread is dead\r\n";
// A stop bound short enough that the tests that wait for it take no time.
constexpr DWORD kShortStopBound = 200;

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

std::size_t CountOf(const std::string &text, const std::string &part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

class ChildRedirectTest : public ::testing::TestWithParam<SessionTransport>
{
protected:
    ChildRedirectTest() { m_engine.SetTransport(GetParam()); }
    std::string Shown(const std::string &text) const { return Transports::Shown(GetParam(), text); }

    RecordingRedirect m_engine;
};

INSTANTIATE_TEST_SUITE_P(Transports, ChildRedirectTest, Transports::kBoth, Transports::Name);

struct ChunkCase {
    long total;
    long writeSize;
};

class ChunkTest : public ::testing::TestWithParam<std::tuple<SessionTransport, ChunkCase>>
{
};

TEST_P(ChunkTest, OutputArrivesInOrderInChunksOfAtMost255ThenTheNotice)
{
    const auto [transport, param] = GetParam();
    RecordingRedirect engine;
    engine.SetTransport(transport);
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
    EXPECT_EQ(joined, Shown(transport, Pattern(param.total))) << "bytes lost, doubled or out of order";
    EXPECT_TRUE(engine.AllReleased()) << "the reader's Close left the session held";
    EXPECT_FALSE(engine.Printf("%s", "late\n")) << "Printf after the child ended";
}

std::string ChunkCaseName(const ::testing::TestParamInfo<std::tuple<SessionTransport, ChunkCase>> &info)
{
    const SessionTransport transport = std::get<0>(info.param);
    const ChunkCase param = std::get<1>(info.param);
    return std::string(transport == SessionTransport::Terminal ? "Terminal" : "Pipes") + "_total"
        + std::to_string(param.total) + "_writes" + std::to_string(param.writeSize);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ChunkTest,
                         ::testing::Combine(Transports::kBoth,
                                            ::testing::Values(ChunkCase{1000, 1000}, ChunkCase{1000, 7},
                                                              ChunkCase{255, 255}, ChunkCase{256, 256},
                                                              ChunkCase{200000, 65536},
                                                              // a stream of small writes up to the end
                                                              ChunkCase{200000, 7})),
                         ChunkCaseName);

TEST_P(ChildRedirectTest, AZeroByteEndsTheTextOfItsChunk)
{
    ASSERT_TRUE(m_engine.Open(Quoted(Helper("zero_byte")).c_str()));
    ASSERT_TRUE(m_engine.WaitForReaderClose());
    EXPECT_EQ(m_engine.Output(), "abc" + kEnded);
}

TEST_P(ChildRedirectTest, StandardOutputAndErrorArriveInTheOrderWritten)
{
    ASSERT_TRUE(m_engine.Open((Quoted(Helper("interleave")) + " 40").c_str()));
    ASSERT_TRUE(m_engine.WaitForReaderClose());
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        expected += (i % 2 == 0 ? "out " : "err ") + std::to_string(i) + "\n";
    }
    EXPECT_EQ(m_engine.Output(), Shown(expected) + kEnded);
}

TEST_P(ChildRedirectTest, OpenOfAMissingProgramFailsWithCodeTwo)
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
    EXPECT_FALSE(m_engine.GetStatus().running);
}

TEST_P(ChildRedirectTest, WithoutASessionNothingIsDone)
{
    EXPECT_FALSE(m_engine.Printf("%s\n", "dir"));
    EXPECT_FALSE(m_engine.WriteInput("q"));
    EXPECT_FALSE(m_engine.SendControl(ControlKey::Interrupt));
    m_engine.Close();
    m_engine.Close();
    EXPECT_TRUE(m_engine.Texts().empty());
    EXPECT_TRUE(m_engine.AllReleased());
    EXPECT_EQ(m_engine.GetChildWorkingDirectory(), "");
    const SessionStatus status = m_engine.GetStatus();
    EXPECT_FALSE(status.running);
    EXPECT_EQ(status.transport, GetParam());
    EXPECT_EQ(status.queuedInputBytes, 0u);
}

TEST_P(ChildRedirectTest, PrintfReachesTheChildAndASecondCloseDoesNothing)
{
    ASSERT_TRUE(m_engine.Open(Quoted(Helper("echo_input")).c_str()));
    EXPECT_TRUE(m_engine.GetStatus().running);
    EXPECT_TRUE(m_engine.Printf("%s %d\n", "hello", 42));
    EXPECT_TRUE(m_engine.WaitForOutput(Shown("hello 42\n"))) << "got: " << m_engine.Output();
    m_engine.Close();
    EXPECT_TRUE(m_engine.AllReleased());
    EXPECT_FALSE(m_engine.GetStatus().running);
    const std::size_t count = m_engine.Texts().size();
    m_engine.Close();
    EXPECT_EQ(m_engine.Texts().size(), count);
    EXPECT_FALSE(m_engine.Printf("again\n"));
}

TEST_P(ChildRedirectTest, PrintfIntoAChildThatDoesNotReadQueuesAtOnce)
{
    // sleep never reads its input: once the pipe (or the terminal) is full
    // the rest waits in the engine, and Printf has not waited for it.
    ASSERT_TRUE(m_engine.Open("sleep 1000"));
    const std::string line(99, 'x');
    for (int i = 0; i < 10000; ++i) {
        ASSERT_TRUE(m_engine.Printf("%s\n", line.c_str())) << "line " << i;
    }
    EXPECT_GT(m_engine.GetStatus().queuedInputBytes, 0u);
    EXPECT_NE(m_engine.GetChildWorkingDirectory(), "") << "the session must go on";
    m_engine.Close();
    EXPECT_TRUE(m_engine.AllReleased());
    EXPECT_EQ(m_engine.GetStatus().queuedInputBytes, 0u) << "Close must drop the queued input";
}

TEST_P(ChildRedirectTest, CommandsToAChildThatReadsLateArriveWholeAndInOrder)
{
    StartSignal start;
    ASSERT_TRUE(start.Ready());
    ASSERT_TRUE(m_engine.Open((Quoted(Helper("late_reader")) + " " + Quoted(start.Path())).c_str()));
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        const std::string command = "command " + std::to_string(i) + " " + std::string(std::size_t(i % 50), '.');
        ASSERT_TRUE(m_engine.Printf("%s\n", command.c_str()));
        expected += "got:" + command + "\n";
    }
    // Only now does the child begin to read.
    ASSERT_TRUE(start.Give());
    const std::string last = Shown("got:command 199 " + std::string(49, '.') + "\n");
    ASSERT_TRUE(m_engine.WaitForOutput(last)) << "got: " << m_engine.Output();
    // The terminal may have echoed the first lines before the child turned
    // its echo off; the answers alone must be the commands as sent, in order.
    std::string answers;
    const std::string output = m_engine.Output();
    for (std::size_t at = output.find("got:"); at != std::string::npos; at = output.find("got:", at + 1)) {
        answers += output.substr(at, output.find('\n', at) + 1 - at);
    }
    EXPECT_EQ(answers, Shown(expected));
    EXPECT_EQ(m_engine.GetStatus().queuedInputBytes, 0u);
}

TEST_P(ChildRedirectTest, ALineOfTheLongestTerminalLengthArrivesWhole)
{
    ASSERT_TRUE(m_engine.Open(Quoted(Helper("late_reader")).c_str()));
    const std::string line(CChildRedirect::kMaxTerminalLine - 1, 'q');
    ASSERT_TRUE(m_engine.Printf("%s\n", line.c_str()));
    EXPECT_TRUE(m_engine.WaitForOutput(Shown("got:" + line + "\n")))
        << "got " << m_engine.Output().size() << " bytes";
}

TEST_P(ChildRedirectTest, OpenEndsTheRunningSessionBeforeTheNewOne)
{
    // The first child answers on its output as long as it has input; after
    // the second Open only the second may answer.
    // A terminal echoes the line and the child repeats it: twice each.
    const std::size_t copies = GetParam() == SessionTransport::Terminal ? 2 : 1;
    ASSERT_TRUE(m_engine.Open(Quoted(Helper("echo_input")).c_str()));
    ASSERT_TRUE(m_engine.Printf("first\n"));
    ASSERT_TRUE(m_engine.WaitForOutput(Shown(copies == 2 ? "first\nfirst\n" : "first\n")));
    ASSERT_TRUE(m_engine.Open(Quoted(Helper("echo_input")).c_str()));
    ASSERT_TRUE(m_engine.Printf("second\n"));
    ASSERT_TRUE(m_engine.WaitForOutput(Shown(copies == 2 ? "second\nsecond\n" : "second\n")));
    const std::string output = m_engine.Output();
    EXPECT_EQ(CountOf(output, "first"), copies);
    EXPECT_LT(output.find("first"), output.find("second"))
        << "the old reader delivered after the new session began";
    EXPECT_FALSE(Contains(m_engine.Texts(), kEnded)) << "the old session ended by itself instead of by Open";
    m_engine.Close();
}

TEST_P(ChildRedirectTest, AGrandchildHoldingTheOutputStillLetsTheSessionEnd)
{
    ASSERT_TRUE(m_engine.Open(Quoted(Helper("grandchild")).c_str()));
    ASSERT_TRUE(m_engine.WaitForReaderClose());
    // On a terminal the session leader's end hangs up its foreground group,
    // the grandchild with it, so the output may well break before the
    // reader looks: the notice may come or not.
    if (GetParam() == SessionTransport::Pipes) {
        EXPECT_EQ(m_engine.Output(), "");
    }
    EXPECT_TRUE(m_engine.AllReleased());
}

TEST(PipeSessionTest, CloseLeavesARunningChildAliveWithEndOfInput)
{
    const TempFolder folder;
    const std::string marker = folder.File("saw-end-of-input");
    RecordingRedirect engine;
    engine.SetTransport(SessionTransport::Pipes);
    ASSERT_TRUE(engine.Open((Quoted(Helper("await_input_end")) + " " + Quoted(marker)).c_str()));
    engine.Close();
    EXPECT_FALSE(Contains(engine.Texts(), kDead));
    EXPECT_TRUE(engine.AllReleased());
    EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(marker); }))
        << "the child was killed or never saw end of input";
}

TEST(TerminalSessionTest, WriteInputReachesAProgramInRawModeByteForByte)
{
    // A full-screen program's keys: control characters that the line
    // discipline would act on in its cooked mode, an escape and a NUL.
    RecordingRedirect engine;
    ASSERT_TRUE(engine.Open(R"(/bin/sh -c "stty raw -echo; echo ready; head -c 5 | od -An -tx1")"));
    ASSERT_TRUE(engine.WaitForOutput("ready"));
    ASSERT_TRUE(engine.WriteInput(std::string_view("\x03" "a\x1b\x00\r", 5)));
    EXPECT_TRUE(engine.WaitForOutput("03 61 1b 00 0d")) << "got: " << engine.Output();
}

TEST(PipeSessionTest, EndOfInputCannotBeSentOverPipes)
{
    RecordingRedirect engine;
    engine.SetTransport(SessionTransport::Pipes);
    ASSERT_TRUE(engine.Open(Quoted(Helper("echo_input")).c_str()));
    SetLastError(0);
    EXPECT_FALSE(engine.SendControl(ControlKey::EndOfInput));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    ASSERT_TRUE(engine.Printf("still open\n")) << "the input must stay open";
    EXPECT_TRUE(engine.WaitForOutput("still open\n"));
}

// A sink slower than the child: the output is never empty while it drains.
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

TEST_P(ChildRedirectTest, CloseStopsAReaderOfAFloodingChild)
{
    SlowRedirect engine;
    engine.SetTransport(GetParam());
    ASSERT_TRUE(engine.Open("yes flood"));
    ASSERT_TRUE(engine.WaitForOutput(Shown("flood\nflood\n")));
    engine.Close();
    EXPECT_FALSE(Contains(engine.Texts(), kDead)) << "the reader did not see the stop request in time";
    EXPECT_TRUE(engine.AllReleased());
}

// A sink that stops in its first delivery until the test lets it go, deaf
// to the stop request: the reader misses the bound.
class StuckRedirect : public RecordingRedirect
{
public:
    explicit StuckRedirect(DWORD stopBoundMs) : RecordingRedirect(stopBoundMs) { }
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

TEST_P(ChildRedirectTest, ADeafReaderIsReportedAndEndsItsSessionLater)
{
    StuckRedirect engine(kShortStopBound);
    engine.SetTransport(GetParam());
    ASSERT_TRUE(engine.Open("yes stuck"));
    engine.m_bEntered.wait(false);
    engine.Close();
    EXPECT_TRUE(Contains(engine.Texts(), kDead)) << "no notice for a reader that missed the bound";
    EXPECT_FALSE(engine.Printf("x\n")) << "the session's input must go with the owner's Close";

    // A new session cannot share the sink with the old reader.
    SetLastError(0);
    EXPECT_FALSE(engine.Open("yes other"));
    EXPECT_EQ(GetLastError(), ERROR_BUSY);

    engine.Release();
    ASSERT_TRUE(engine.WaitForReaderClose()) << "the released reader did not end its session";
    ASSERT_TRUE(Eventually([&] { return engine.AllReleased(); }));
    engine.Forget();
    ASSERT_TRUE(engine.Open(Quoted(Helper("zero_byte")).c_str()));
    EXPECT_TRUE(engine.WaitForOutput("abc" + kEnded));
    EXPECT_TRUE(engine.WaitForReaderClose());
    EXPECT_TRUE(engine.AllReleased());
}

TEST(StuckReaderTest, AFailedWaitForTheReaderStillWaitsForItsEnd)
{
    // A wait that fails says nothing about the reader: releasing the
    // session then would close what the reader still uses, and the object
    // could go while the reader runs on it. With no descriptor allowed,
    // poll() fails at once (EINVAL), so every wait fails until the limit is
    // put back; only then is the reader let go. The limit is the whole
    // process's, so the case runs in a child process of its own.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StuckRedirect engine(kShortStopBound);
            engine.SetTransport(SessionTransport::Pipes);
            // The same Close once with descriptors: the sanitizers' checks
            // may need one the first time they meet a type.
            if (!engine.Open(Quoted(Helper("echo_input")).c_str())) {
                TempFolder::ExitChild(10);
            }
            engine.Close();
            (void)engine.ReaderClosed();
            (void)engine.Texts();
            (void)engine.AllReleased();
            if (!engine.Open((Quoted(Helper("write_bytes")) + " 10").c_str())) {
                TempFolder::ExitChild(10);
            }
            engine.m_bEntered.wait(false);
            rlimit old{};
            getrlimit(RLIMIT_NOFILE, &old);
            std::thread releaser([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                setrlimit(RLIMIT_NOFILE, &old);
                engine.Release();
            });
            rlimit none = old;
            none.rlim_cur = 0;
            setrlimit(RLIMIT_NOFILE, &none);
            engine.Close();
            const bool readerHadClosed = engine.ReaderClosed();
            releaser.join();
            if (!readerHadClosed) {
                TempFolder::ExitChild(11); // Close returned while the reader was still delivering
            }
            if (Contains(engine.Texts(), kDead) || !engine.AllReleased()) {
                TempFolder::ExitChild(12);
            }
            TempFolder::ExitChild(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_P(ChildRedirectTest, PrintfRacingTheEndOfTheSessionIsSafe)
{
    // The reader ends the session while Printf may be queueing into it.
    for (int round = 0; round < 50; ++round) {
        m_engine.Forget();
        ASSERT_TRUE(m_engine.Open(Quoted(Helper("zero_byte")).c_str())) << "round " << round;
        while (m_engine.Printf("%d\n", round)) {
        }
        ASSERT_TRUE(m_engine.WaitForReaderClose()) << "round " << round;
        (void)m_engine.GetChildWorkingDirectory();
        (void)m_engine.GetStatus();
        m_engine.Close();
        ASSERT_TRUE(m_engine.AllReleased()) << "round " << round;
    }
}

} // namespace
