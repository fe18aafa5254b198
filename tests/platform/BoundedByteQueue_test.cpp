// The buffer between the reader thread and the output pane: everything a
// producer writes comes out once, in order, however the two sides are paced,
// and a producer waiting for room gives up on its stop signal or on close.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "platform/BoundedByteQueue.h"
#include "platform/StopSignal.h"

namespace {

// A byte sequence where every position has a recognisable value, so a lost,
// repeated or reordered byte shows.
std::string Pattern(std::size_t size, unsigned seed = 0)
{
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = char((i * 7 + seed) % 251);
    }
    return bytes;
}

// Takes `total` bytes from the queue, `readSize` at a time, as the pane's
// drain does (begin, read until empty, end).
std::string DrainAll(BoundedByteQueue &queue, std::size_t total, std::size_t readSize)
{
    std::string received;
    std::vector<char> buffer(readSize);
    while (received.size() < total) {
        queue.BeginDrain();
        while (const std::size_t n = queue.Read(buffer.data(), buffer.size())) {
            received.append(buffer.data(), n);
        }
        queue.EndDrain();
        std::this_thread::yield();
    }
    return received;
}


struct TransferCase {
    std::size_t capacity;
    std::size_t chunkSize;
    std::size_t readSize;
    std::size_t total;
};

class QueueTransferTest : public ::testing::TestWithParam<TransferCase>
{
};

TEST_P(QueueTransferTest, DeliversEveryByteInOrder)
{
    const TransferCase &c = GetParam();
    BoundedByteQueue queue(nullptr, c.capacity);
    StopSignal stop;
    const std::string sent = Pattern(c.total);

    std::atomic<bool> allWritten{true};
    std::thread producer([&] {
        for (std::size_t at = 0; at < sent.size(); at += c.chunkSize) {
            const std::size_t n = std::min(c.chunkSize, sent.size() - at);
            if (!queue.Write(sent.data() + at, n, &stop)) {
                allWritten = false;
                return;
            }
        }
    });
    const std::string received = DrainAll(queue, sent.size(), c.readSize);
    producer.join();

    EXPECT_TRUE(allWritten) << "capacity " << c.capacity << ", chunks of " << c.chunkSize;
    EXPECT_EQ(received.size(), sent.size()) << "capacity " << c.capacity << ", chunks of " << c.chunkSize;
    EXPECT_TRUE(received == sent) << "bytes lost, repeated or reordered with capacity " << c.capacity
                                  << ", chunks of " << c.chunkSize << ", reads of " << c.readSize;
    EXPECT_EQ(queue.Size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Pacings, QueueTransferTest,
    ::testing::Values(
        // the reader thread's chunks into the full-size buffer
        TransferCase{BoundedByteQueue::kDefaultCapacity, 255, 64 * 1024, 3 * 1024 * 1024},
        // a small buffer: the producer waits for room and the ring wraps often
        TransferCase{64, 17, 5, 20000},
        TransferCase{64, 64, 64, 20000},
        // writes larger than the whole buffer go through in pieces
        TransferCase{100, 1000, 33, 50000},
        TransferCase{1, 7, 1, 3000}));

TEST(BoundedByteQueueTest, WriterWaitingForRoomGivesUpOnItsStopSignal)
{
    BoundedByteQueue queue(nullptr, 16);
    StopSignal stop;
    const std::string first = Pattern(16, 1);
    ASSERT_TRUE(queue.Write(first.data(), first.size(), &stop));

    std::atomic<int> result{-1};
    std::thread producer([&] {
        const std::string more = Pattern(8, 2);
        result = queue.Write(more.data(), more.size(), &stop) ? 1 : 0;
    });
    stop.Raise();
    producer.join();

    EXPECT_EQ(result, 0) << "a write into a full buffer must report that it gave up";
    std::string kept(16, '\0');
    EXPECT_EQ(queue.Read(kept.data(), kept.size() + 8), 16u) << "the stopped write must add nothing";
    EXPECT_EQ(kept, first);
}

TEST(BoundedByteQueueTest, WriterWaitingForRoomContinuesWhenRoomIsMade)
{
    BoundedByteQueue queue(nullptr, 16);
    StopSignal stop;
    const std::string first = Pattern(16, 1);
    const std::string second = Pattern(10, 2);
    ASSERT_TRUE(queue.Write(first.data(), first.size(), &stop));

    std::atomic<int> result{-1};
    std::thread producer([&] { result = queue.Write(second.data(), second.size(), &stop) ? 1 : 0; });

    // Room for the whole of the second write appears only after two reads.
    std::string received;
    char buffer[6];
    while (received.size() < first.size() + second.size()) {
        const std::size_t n = queue.Read(buffer, sizeof buffer);
        received.append(buffer, n);
        std::this_thread::yield();
    }
    producer.join();

    EXPECT_EQ(result, 1);
    EXPECT_EQ(received, first + second);
}

TEST(BoundedByteQueueTest, AFillLimitHoldsWritersBackUntilTheQueueDrainsBelowIt)
{
    BoundedByteQueue queue(nullptr, 64);
    queue.SetFillLimit(12);
    StopSignal stop;
    const std::string first = Pattern(8, 1);
    const std::string second = Pattern(8, 2);
    const std::string large = Pattern(40, 3);
    ASSERT_TRUE(queue.Write(first.data(), first.size(), &stop));

    std::atomic<bool> written{false};
    std::thread producer([&] {
        written = queue.Write(second.data(), second.size(), &stop) && queue.Write(large.data(), large.size(), &stop);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(queue.Size(), first.size()) << "the limit let a write past it";
    // A piece larger than the limit still goes into an empty queue.
    std::string received;
    char buffer[64];
    while (received.size() < first.size() + second.size() + large.size()) {
        received.append(buffer, queue.Read(buffer, sizeof buffer));
        std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(received, first + second + large);

    // Raising the limit frees a waiting writer at once.
    ASSERT_TRUE(queue.Write(first.data(), first.size(), &stop));
    std::thread waiting([&] { written = queue.Write(second.data(), second.size(), &stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    queue.SetFillLimit(64);
    waiting.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(queue.Size(), first.size() + second.size());
}

TEST(BoundedByteQueueTest, CloseReleasesWriterWithoutStopSignal)
{
    BoundedByteQueue queue(nullptr, 4);
    ASSERT_TRUE(queue.Write("abcd", 4, nullptr));

    std::atomic<int> result{-1};
    std::thread producer([&] { result = queue.Write("ef", 2, nullptr) ? 1 : 0; });
    queue.Close();
    producer.join();

    EXPECT_EQ(result, 0) << "a closed queue must release its waiting writer with a failure";
    EXPECT_FALSE(queue.Write("g", 1, nullptr)) << "a closed queue must refuse later writes";
}

TEST(BoundedByteQueueTest, WakesConsumerOncePerDrain)
{
    int wakes = 0;
    BoundedByteQueue queue([&] { ++wakes; }, 64);
    char buffer[64];

    queue.Write("a", 1, nullptr);
    queue.Write("b", 1, nullptr);
    queue.Write("c", 1, nullptr);
    EXPECT_EQ(wakes, 1) << "writes before the consumer drains must not wake it again";

    queue.BeginDrain();
    EXPECT_EQ(queue.Read(buffer, 2), 2u);
    queue.EndDrain();
    EXPECT_EQ(wakes, 2) << "a drain that leaves bytes behind must wake the consumer again";

    queue.Write("d", 1, nullptr);
    EXPECT_EQ(wakes, 2) << "the wake-up from the unfinished drain is still on its way";

    queue.BeginDrain();
    EXPECT_EQ(queue.Read(buffer, sizeof buffer), 2u);
    queue.EndDrain();
    EXPECT_EQ(wakes, 2) << "an emptied queue needs no further drain";

    queue.Write("e", 1, nullptr);
    EXPECT_EQ(wakes, 3) << "the first write after a drain must wake the consumer";
}

// A consumer that drains at its own pace while output streams in is not
// woken by writes; only a writer that would otherwise wait for room calls
// it, once, and then gets the room it needs.
TEST(BoundedByteQueueTest, APacedConsumerIsWokenOnlyByAWriterFindingNoRoom)
{
    std::atomic<int> wakes{0};
    BoundedByteQueue queue([&] { ++wakes; }, 16);
    char buffer[16];
    queue.Write("a", 1, nullptr);
    queue.BeginDrain();
    ASSERT_EQ(queue.Read(buffer, sizeof buffer), 1u);
    queue.EndDrainPaced();
    const int before = wakes;

    ASSERT_TRUE(queue.Write(Pattern(10).data(), 10, nullptr));
    EXPECT_EQ(wakes, before) << "a paced consumer must not be woken by a write that fits";

    std::atomic<bool> written{false};
    std::thread producer([&] { written = queue.Write(Pattern(10, 1).data(), 10, nullptr); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (wakes == before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    if (wakes == before) {
        queue.Close(); // lets the writer go
        producer.join();
        FAIL() << "a writer finding a paced consumer's queue full waits without waking it";
    }
    EXPECT_FALSE(written) << "the write cannot fit before the consumer drains";
    EXPECT_EQ(wakes, before + 1) << "the full queue wakes its paced consumer once";
    queue.BeginDrain();
    std::string received;
    while (received.size() < 20) {
        received.append(buffer, queue.Read(buffer, sizeof buffer));
        std::this_thread::yield();
    }
    queue.EndDrain();
    producer.join();
    EXPECT_TRUE(written);
    EXPECT_EQ(received, Pattern(10) + Pattern(10, 1));

    // The consumer answers the wake-up that the last write sent meanwhile.
    queue.BeginDrain();
    queue.EndDrain();
    const int drained = wakes;
    queue.Write("b", 1, nullptr);
    EXPECT_EQ(wakes, drained + 1) << "after an ordinary drain the first write wakes the consumer again";
}

TEST(BoundedByteQueueTest, WritesFromTwoProducersStayWhole)
{
    constexpr std::size_t kChunk = 40;
    constexpr int kChunksEach = 2000;
    BoundedByteQueue queue(nullptr, 100);
    auto produce = [&](char mark) {
        const std::string chunk(kChunk, mark);
        for (int i = 0; i < kChunksEach; ++i) {
            ASSERT_TRUE(queue.Write(chunk.data(), chunk.size(), nullptr));
        }
    };
    std::thread first(produce, 'x');
    std::thread second(produce, 'y');
    const std::string received = DrainAll(queue, 2 * kChunk * kChunksEach, 7);
    first.join();
    second.join();

    ASSERT_EQ(received.size(), 2 * kChunk * kChunksEach);
    for (std::size_t at = 0; at < received.size(); at += kChunk) {
        const std::string chunk = received.substr(at, kChunk);
        ASSERT_EQ(chunk, std::string(kChunk, chunk[0])) << "a write was split by another one at byte " << at;
    }
}

// The reader's whole blocks travel by swapping buffers: the consumer gets
// the very buffer that was read into, and the producer an emptied one of the
// same size to read into next. Small writes in between keep their order.
TEST(BoundedByteQueueTest, BlocksTravelWithoutACopyAndInOrderWithSmallWrites)
{
    BoundedByteQueue queue(nullptr, 1 << 20);
    std::vector<char> block(64 * 1024);
    const std::string first = Pattern(40000, 3);
    std::copy(first.begin(), first.end(), block.begin());
    const char *const handedIn = block.data();
    ASSERT_TRUE(queue.WriteBlock(block, first.size(), nullptr));
    EXPECT_NE(block.data(), handedIn) << "the producer must get another buffer back";
    EXPECT_EQ(block.size(), 64u * 1024) << "to read a whole block into";
    ASSERT_TRUE(queue.Write("tail", 4, nullptr));

    std::vector<char> taken;
    std::size_t size = 0;
    ASSERT_TRUE(queue.TakeBlock(taken, &size));
    EXPECT_EQ(taken.data(), handedIn) << "the block was copied on its way";
    // The small write went into the room the block had left.
    EXPECT_TRUE(std::string(taken.data(), size) == first + "tail") << size << " bytes";
    EXPECT_FALSE(queue.TakeBlock(taken, &size));
    EXPECT_EQ(queue.Size(), 0u);
}

TEST(BoundedByteQueueTest, ABlockWriterWaitsForRoomAndGivesUpOnItsStopSignal)
{
    BoundedByteQueue queue(nullptr, 100);
    ASSERT_TRUE(queue.Write(Pattern(60).data(), 60, nullptr));
    StopSignal stop;
    std::vector<char> block(50, 'b');
    std::atomic<int> result{-1};
    std::thread producer([&] { result = queue.WriteBlock(block, 50, &stop) ? 1 : 0; });
    stop.Raise();
    producer.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(block, std::vector<char>(50, 'b')) << "a block that did not go in stays the producer's";
    EXPECT_EQ(queue.Size(), 60u);
}

} // namespace
