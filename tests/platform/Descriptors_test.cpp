// The engine's descriptor calls on real pipes: reads that tell data, empty
// and end apart, whole writes however large, a write without a reader that
// fails instead of killing, and a write into a full pipe that a wake-up ends.

#include <cerrno>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Descriptors.h"

namespace {

using namespace wixen::posix;

class DescriptorsTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests use both ends without
    // checking them.
    void SetUp() override { ASSERT_EQ(OpenPipe(&m_pipe), 0); }

    Pipe m_pipe;
};

TEST_F(DescriptorsTest, AReadTellsDataEmptyAndTheEndApart)
{
    // The write end is open in this same thread, so a blocking read of the empty pipe would never
    // return.
    ASSERT_TRUE(MakeNonBlocking(m_pipe.read.get()));
    char buffer[8];
    std::size_t count = 0;
    EXPECT_EQ(ReadSome(m_pipe.read.get(), buffer, sizeof buffer, &count), ReadResult::Empty);
    ASSERT_EQ(::write(m_pipe.write.get(), "abc", 3), 3);
    ASSERT_EQ(ReadSome(m_pipe.read.get(), buffer, sizeof buffer, &count), ReadResult::Data);
    EXPECT_EQ(std::string(buffer, count), "abc");
    // A duplicate keeps the pipe open until it goes too.
    UniqueFd copy = Duplicate(m_pipe.write.get());
    ASSERT_TRUE(copy);
    EXPECT_GE(copy.get(), 3);
    m_pipe.write.reset();
    EXPECT_EQ(ReadSome(m_pipe.read.get(), buffer, sizeof buffer, &count), ReadResult::Empty);
    // The last write end goes here; only now can an empty pipe read as ended.
    copy.reset();
    EXPECT_EQ(ReadSome(m_pipe.read.get(), buffer, sizeof buffer, &count), ReadResult::Ended);
}

TEST_F(DescriptorsTest, AWriteLargerThanThePipeArrivesWholeAndInOrder)
{
    ASSERT_TRUE(MakeNonBlocking(m_pipe.write.get()));
    std::string sent(1 << 20, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // The values repeat every 251 bytes, out of step with the 4096-byte reads (4096 % 251 is
        // 80), so a lost or swapped read shows.
        sent[i] = char(i * 7 % 251);
    }
    std::string received;
    std::thread reader([&] {
        char buffer[4096];
        std::size_t count = 0;
        // The read end stays blocking, so a pipe that is empty for a moment makes the loop wait,
        // not finish.
        while (ReadSome(m_pipe.read.get(), buffer, sizeof buffer, &count) == ReadResult::Data) {
            received.append(buffer, count);
        }
    });
    std::size_t written = 0;
    EXPECT_TRUE(WriteAllUntil(m_pipe.write.get(), sent.data(), sent.size(), &written, -1));
    EXPECT_EQ(written, sent.size());
    // Closing the only write end is what ends the reader's loop; joining before it would hang.
    m_pipe.write.reset();
    reader.join();
    EXPECT_TRUE(received == sent) << "received " << received.size() << " of " << sent.size() << " bytes";
}

TEST_F(DescriptorsTest, AWriteWithoutAReaderFailsAndDoesNotKill)
{
    // Writing with no read end open raises SIGPIPE, which by default would end the whole test
    // program.
    m_pipe.read.reset();
    std::size_t written = 0;
    EXPECT_FALSE(WriteAllUntil(m_pipe.write.get(), "x", 1, &written, -1));
    EXPECT_EQ(errno, EPIPE);
    EXPECT_FALSE(WriteOne(m_pipe.write.get(), 'x'));
}

TEST_F(DescriptorsTest, AWriteIntoAFullPipeEndsOnItsWakeUpWithWhatWentIn)
{
    ASSERT_TRUE(MakeNonBlocking(m_pipe.write.get()));
    const UniqueFd wake = OpenEvent();
    ASSERT_TRUE(wake);
    const std::string big(1 << 20, 'x'); // more than a pipe holds
    std::size_t written = 0;
    bool whole = true;
    int error = 0;
    std::thread writer([&] {
        whole = WriteAllUntil(m_pipe.write.get(), big.data(), big.size(), &written, wake.get());
        // errno belongs to each thread, so it has to be saved before this one ends.
        error = errno;
    });
    // The signal may come before the writer's first byte, yet some bytes must still go in: the
    // wake-up ends the wait for room, not the write before it.
    SignalEvent(wake.get());
    writer.join();
    EXPECT_FALSE(whole);
    EXPECT_EQ(error, ECANCELED);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, big.size());
    EXPECT_FALSE(WriteOne(m_pipe.write.get(), 'x')) << "the pipe is full";
    ClearEvent(wake.get());
    pollfd entry{wake.get(), POLLIN, 0};
    // With a timeout of 0 the call doesn't wait, and 0 means no entry was ready.
    EXPECT_EQ(Poll(&entry, 1, 0), 0) << "a cleared event is not readable";
}

} // namespace
