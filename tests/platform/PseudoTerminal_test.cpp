// The engine's side of a terminal: its settings, its size, and how the
// master reads once the last slave end has closed.

#include <string>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/PseudoTerminal.h"
#include "platform/UniqueFd.h"
#include "platform/UniqueHandle.h"

namespace {

class PseudoTerminalTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(CreatePseudoTerminal(m_master.out(), &m_slavePath, 24, 80)) << "error " << GetLastError();
        m_slave.reset(::open(m_slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        ASSERT_TRUE(m_slave.valid());
    }

    UniqueHandle m_master;
    std::string m_slavePath;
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

TEST_F(PseudoTerminalTest, OutputLeftByAClosedSlaveIsReadThenTheMasterIsBroken)
{
    ASSERT_EQ(::write(m_slave.get(), "bye\n", 4), 4);
    m_slave.reset();

    std::string received;
    DWORD available = 0;
    while (PeekNamedPipe(m_master.get(), nullptr, 0, nullptr, &available, nullptr) && available > 0) {
        char buffer[64];
        DWORD read = 0;
        ASSERT_TRUE(ReadFile(m_master.get(), buffer, std::min<DWORD>(available, sizeof buffer), &read, nullptr));
        received.append(buffer, read);
    }
    EXPECT_EQ(received, "bye\r\n");
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE) << "the end must read as a broken pipe";
    char buffer[4];
    DWORD read = 0;
    SetLastError(0);
    EXPECT_FALSE(ReadFile(m_master.get(), buffer, sizeof buffer, &read, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
}

} // namespace
