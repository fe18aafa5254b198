// A file replaced on a thread of its own: the chunks handed over, in order,
// replace the file only once committed; a writer dropped before that, or
// one that cannot start, leaves the old file as it was.

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>

#include "platform/FileWriterThread.h"
#include "support/TempFolder.h"

namespace {

std::string ReadWhole(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Hands `chunk` over, waiting while the writer's queue is full.
void HandOver(FileWriterThread &writer, std::string chunk)
{
    while (!writer.Write(chunk)) {
        ASSERT_EQ(writer.Poll(), FileWriterThread::State::Writing);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(chunk.empty()) << "taken over";
}

FileWriterThread::State WaitForEnd(const FileWriterThread &writer)
{
    for (int wait = 0; wait < 20000 && writer.Poll() == FileWriterThread::State::Writing; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return writer.Poll();
}

TEST(FileWriterThread, ChunksReplaceTheFileInOrderOnceCommitted)
{
    TempFolder folder;
    const std::string path = folder.File("saved.txt");
    Write(path, "old");
    FileWriterThread writer(2);
    ASSERT_TRUE(writer.Begin(path, {}));
    std::string expected;
    // More chunks than the queue holds, some of them past the size after
    // which the file is written out as it goes.
    for (int chunk = 0; chunk < 40; ++chunk) {
        const std::string text = std::string(chunk % 5 == 0 ? (std::size_t(3) << 20) : 1000, char('a' + chunk % 26))
            + std::to_string(chunk) + "\n";
        expected += text;
        HandOver(writer, text);
    }
    EXPECT_EQ(ReadWhole(path), "old") << "nothing replaced before the commit";
    writer.Commit();
    ASSERT_EQ(WaitForEnd(writer), FileWriterThread::State::Done);
    EXPECT_TRUE(ReadWhole(path) == expected) << "every chunk, in order";
}

std::size_t OpenDescriptors()
{
    return std::size_t(
        std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator()));
}

// Ranges of another file go between the chunks where they were handed
// over, and each range's descriptor is closed once it is copied.
TEST(FileWriterThread, RangesOfAFileKeepTheirPlaceAmongTheChunks)
{
    TempFolder folder;
    std::string source;
    for (int i = 0; source.size() < 300000; ++i) {
        source += std::to_string(i) + ",";
    }
    Write(folder.File("source"), source);
    const std::string path = folder.File("saved.txt");
    const std::size_t descriptors = OpenDescriptors();
    std::string expected;
    {
        FileWriterThread writer(1);
        ASSERT_TRUE(writer.Begin(path, {}));
        for (int piece = 0; piece < 60; ++piece) {
            if (piece % 3 == 0) {
                const std::string text = "chunk " + std::to_string(piece) + "\n";
                expected += text;
                HandOver(writer, text);
                continue;
            }
            const std::uint64_t offset = std::uint64_t(piece) * 4093 % source.size();
            const std::uint64_t length = std::min<std::uint64_t>(std::uint64_t(piece) * 997, source.size() - offset);
            expected += source.substr(std::size_t(offset), std::size_t(length));
            UniqueFd from(::open(folder.File("source").c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_TRUE(from);
            while (!writer.Copy(from, offset, length)) {
                writer.Wait(std::chrono::milliseconds(10));
            }
            EXPECT_FALSE(from) << "the descriptor is taken";
        }
        for (int wait = 0; wait < 2000 && !writer.Drained(); ++wait) {
            writer.Wait(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(writer.Drained());
        EXPECT_EQ(writer.Written(), expected.size());
        EXPECT_EQ(ReadWhole(path), "") << "nothing replaced before the commit";
        writer.Commit();
        ASSERT_EQ(WaitForEnd(writer), FileWriterThread::State::Done);
    }
    EXPECT_TRUE(ReadWhole(path) == expected) << "every piece, in order";
    EXPECT_EQ(OpenDescriptors(), descriptors) << "a range's descriptor was left open";
}

TEST(FileWriterThread, DroppedBeforeTheCommitLeavesTheOldFile)
{
    TempFolder folder;
    const std::string path = folder.File("saved.txt");
    Write(path, "old");
    {
        FileWriterThread writer;
        ASSERT_TRUE(writer.Begin(path, {}));
        HandOver(writer, std::string(1 << 20, 'x'));
    }
    // The thread finishes on its own: its temporary file goes.
    for (int wait = 0; wait < 5000 && std::distance(std::filesystem::directory_iterator(folder.Path()),
                                                    std::filesystem::directory_iterator()) > 1; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(ReadWhole(path), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()), 1)
        << "no temporary file is left";
}

TEST(FileWriterThread, ATargetThatCannotBeReplacedFailsAtOnce)
{
    TempFolder folder;
    FileWriterThread writer;
    errno = 0;
    EXPECT_FALSE(writer.Begin(folder.File("missing/saved.txt"), {}));
    EXPECT_EQ(errno, ENOENT);
}

} // namespace
