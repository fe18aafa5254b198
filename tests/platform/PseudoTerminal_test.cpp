// The engine's side of a terminal: its settings, its size, how the master
// reads once the last slave end has closed, and the mark of the shell's
// reaped children that its looks at the terminal take.

#include <algorithm>
#include <string>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/PseudoTerminal.h"
#include "platform/Descriptors.h"
#include "platform/UniqueFd.h"

namespace {

class PseudoTerminalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PseudoTerminal terminal;
        ASSERT_EQ(OpenPseudoTerminal(24, 80, &terminal), 0);
        m_master = std::move(terminal.master);
        m_slave.reset(::open(terminal.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        ASSERT_TRUE(m_slave.valid());
    }

    UniqueFd m_master;
    UniqueFd m_slave;
};

TEST_F(PseudoTerminalTest, ANewTerminalEchoesAndHasTheUsualKeys)
{
    TerminalState state;
    ASSERT_TRUE(GetTerminalState(m_master.get(), &state));
    EXPECT_TRUE(state.echo);
    EXPECT_EQ(state.interrupt, 0x03);  // Ctrl+C
    EXPECT_EQ(state.endOfInput, 0x04); // Ctrl+D
    EXPECT_EQ(state.suspend, 0x1A);    // Ctrl+Z
    EXPECT_EQ(state.quit, 0x1C);       // Ctrl+backslash
}

TEST_F(PseudoTerminalTest, TheWindowSizeIsSetAndNonsenseIsRefused)
{
    winsize size{};
    ASSERT_EQ(::ioctl(m_slave.get(), TIOCGWINSZ, &size), 0);
    EXPECT_EQ(size.ws_row, 24);
    EXPECT_EQ(size.ws_col, 80);
    ASSERT_TRUE(SetTerminalWindowSize(m_master.get(), 50, 132));
    ASSERT_EQ(::ioctl(m_slave.get(), TIOCGWINSZ, &size), 0);
    EXPECT_EQ(size.ws_row, 50);
    EXPECT_EQ(size.ws_col, 132);
    for (const auto &[rows, columns] : {std::pair{0, 80}, std::pair{24, -1}, std::pair{70000, 80}}) {
        EXPECT_FALSE(SetTerminalWindowSize(m_master.get(), rows, columns)) << rows << "x" << columns;
    }
    ASSERT_EQ(::ioctl(m_slave.get(), TIOCGWINSZ, &size), 0);
    EXPECT_EQ(size.ws_row, 50) << "a refused size must change nothing";
}

TEST_F(PseudoTerminalTest, AFlushDropsTheInputTheSlaveHasNotReadAndKeepsWhatFollows)
{
    ASSERT_EQ(::write(m_master.get(), "queued one\nqueued two\nhalf a li", 30), 30);
    ASSERT_TRUE(FlushTerminalInput(m_master.get()));
    ASSERT_EQ(::write(m_master.get(), "after\n", 6), 6);
    char buffer[64];
    const ssize_t got = ::read(m_slave.get(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, std::size_t(std::max<ssize_t>(got, 0))), "after\n");
}

TEST_F(PseudoTerminalTest, OutputLeftByAClosedSlaveIsReadThenTheMasterIsBroken)
{
    ASSERT_EQ(::write(m_slave.get(), "bye\n", 4), 4);
    m_slave.reset();

    // Read in small pieces, non-blocking as the reader reads: the output
    // comes whole, then the end, for good.
    ASSERT_TRUE(wixen::posix::MakeNonBlocking(m_master.get()));
    std::string received;
    wixen::posix::ReadResult outcome;
    for (;;) {
        char buffer[3];
        std::size_t read = 0;
        outcome = wixen::posix::ReadSome(m_master.get(), buffer, sizeof buffer, &read);
        if (outcome != wixen::posix::ReadResult::Data) {
            break;
        }
        received.append(buffer, read);
    }
    EXPECT_EQ(received, "bye\r\n");
    EXPECT_EQ(outcome, wixen::posix::ReadResult::Ended) << "the end must read as the end";
    char buffer[4];
    std::size_t read = 0;
    EXPECT_EQ(wixen::posix::ReadSome(m_master.get(), buffer, sizeof buffer, &read), wixen::posix::ReadResult::Ended);
}

// A child that touches a few pages and ends; reaped here, its faults join
// this process's count of reaped children's faults.
void RunAndReapAChild()
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char *pages = static_cast<char *>(std::malloc(1 << 20));
        std::memset(pages, 1, 1 << 20);
        ::_exit(pages[4096] == 1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
}

TEST(ReapedChildrenMarkTest, EachReadingIsFreshAndGrowsOnlyWithAReapedChild)
{
    // The file stays open between readings: each must still read the
    // number as it is now, not as it was at the first.
    ReapedChildrenMark mark(::getpid());
    const unsigned long long before = mark.Read();
    EXPECT_EQ(mark.Read(), before) << "nothing was reaped in between";
    RunAndReapAChild();
    const unsigned long long after = mark.Read();
    EXPECT_GT(after, before) << "a reaped child moves the mark";
    EXPECT_EQ(mark.Read(), after);
}

TEST(ReapedChildrenMarkTest, AProcessThatHasGoneReadsAsNothing)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    ReapedChildrenMark mark(child);
    mark.Read();
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(mark.Read(), 0u) << "the file kept open must not outlive its process";
    EXPECT_EQ(ReapedChildrenMark(child).Read(), 0u);
}

} // namespace
