// The child's input side: what the owner writes reaches the input whole and
// in order, at once when nothing waits ahead of it, else behind what waits.

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/Descriptors.h"
#include "session/InputWriter.h"

namespace {

// What the pipe holds now, without waiting.
std::string ReadNow(int descriptor)
{
    std::string got;
    char buffer[4096];
    std::size_t count = 0;
    while (wixen::posix::ReadSome(descriptor, buffer, sizeof buffer, &count) == wixen::posix::ReadResult::Data) {
        got.append(buffer, count);
    }
    return got;
}

class InputWriterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(wixen::posix::OpenPipe(&m_pipe), 0);
        ASSERT_TRUE(wixen::posix::MakeNonBlocking(m_pipe.read.get()));
        // A small pipe, so that a few writes fill it.
        ASSERT_GE(::fcntl(m_pipe.write.get(), F_SETPIPE_SZ, 4096), 4096);
        ASSERT_EQ(m_writer.Start(std::move(m_pipe.write)), 0);
    }

    wixen::posix::Pipe m_pipe;
    InputWriter m_writer;
};

TEST_F(InputWriterTest, ACommandWithNothingAheadIsInTheInputWhenPushReturns)
{
    ASSERT_TRUE(m_writer.Push("ls -l\n"));
    EXPECT_EQ(ReadNow(m_pipe.read.get()), "ls -l\n") << "the command waited for the writer thread";
    EXPECT_EQ(m_writer.Queued(), 0u);
}

TEST_F(InputWriterTest, TextBehindAFullInputKeepsItsPlace)
{
    // More than the pipe takes: the rest waits for the reader.
    const std::string first(10000, 'a');
    ASSERT_TRUE(m_writer.Push(first));
    ASSERT_GT(m_writer.Queued(), 0u);
    // Room for a little appears, then a short text comes: it must not jump
    // ahead of what still waits.
    std::string got = ReadNow(m_pipe.read.get());
    ASSERT_TRUE(m_writer.Push("b\n"));
    while (got.size() < first.size() + 2) {
        got += ReadNow(m_pipe.read.get());
    }
    EXPECT_EQ(got, first + "b\n");
}

} // namespace
