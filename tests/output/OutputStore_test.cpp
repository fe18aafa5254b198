#include "output/OutputStore.h"

#include <chrono>
#include <cstdlib>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "output/OutputFileWriter.h"
#include "output/OutputSearch.h"
#include "output/TerminalDecoder.h"
#include "support/FolderEntries.h"
#include "support/TempFolder.h"

namespace {

StyledLine Plain(std::string text)
{
    return StyledLine{std::move(text), {}};
}

// Line `i` of a test's output: its length varies (empty lines included) and
// every third line has two styled runs.
StyledLine NumberedLine(std::uint64_t i)
{
    StyledLine line;
    line.text = "line " + std::to_string(i) + std::string(i % 37, '.');
    if (i % 3 == 0) {
        line.spans.push_back({0, 4, TextStyle{{TextColor::Kind::Indexed, std::uint32_t(i % 256)}, {}, 0}});
        line.spans.push_back({5, 1, TextStyle{{}, {TextColor::Kind::Rgb, std::uint32_t(i)}, TextStyle::Bold}});
    }
    if (i % 101 == 0) {
        line = StyledLine{};
    }
    return line;
}

// Checks every line of `store` against NumberedLine; the first difference.
std::string FirstWrongLine(const OutputStore &store, std::uint64_t count)
{
    if (store.LineCount() != count) {
        return "line count " + std::to_string(store.LineCount());
    }
    for (std::uint64_t i = 0; i < count; i += 7) {
        if (store.Line(i) != NumberedLine(i)) {
            return "Line(" + std::to_string(i) + ") is \"" + store.Line(i).text + "\"";
        }
    }
    std::string wrong;
    std::uint64_t expected = 0;
    store.VisitLines(0, [&](std::uint64_t index, const StyledLine &line) {
        if (index != expected || line != NumberedLine(index)) {
            wrong = "visited line " + std::to_string(index) + " is \"" + line.text + "\"";
            return false;
        }
        ++expected;
        return true;
    });
    if (wrong.empty() && expected != count) {
        wrong = "visited " + std::to_string(expected) + " lines";
    }
    return wrong;
}

TEST(OutputStore, KeepsLinesInOrderWithTheirStyles)
{
    TempFolder folder;
    OutputStore store(OutputStore::Limits{}, folder.Path());
    StyledLine styled{"red here", {{0, 3, TextStyle{{TextColor::Kind::Indexed, 1}, {}, TextStyle::Bold}}}};
    store.AppendLine(Plain("first"));
    store.AppendLine(styled);
    store.AppendLine(Plain(""));

    EXPECT_EQ(store.LineCount(), 3u);
    EXPECT_EQ(store.TextBytes(), 6u + 9u + 1u);
    EXPECT_EQ(store.Line(0), Plain("first"));
    EXPECT_EQ(store.Line(1), styled);
    EXPECT_EQ(store.Line(2), Plain(""));
    EXPECT_EQ(store.Line(3), Plain("")) << "past the end";
}

TEST(OutputStore, FindsEveryLineAcrossManySmallBlocks)
{
    TempFolder folder;
    OutputStore store(OutputStore::Limits{64, std::size_t(1) << 30}, folder.Path());
    std::uint64_t bytes = 0;
    for (std::uint64_t i = 0; i < 5000; ++i) {
        store.AppendLine(NumberedLine(i));
        bytes += NumberedLine(i).text.size() + 1;
    }
    const StyledLine longer = Plain(std::string(1000, 'x')); // longer than a block
    store.AppendLine(longer);

    EXPECT_EQ(store.TextBytes(), bytes + 1001);
    EXPECT_EQ(store.Line(5000), longer);
    store.AppendLine(NumberedLine(5001));
    EXPECT_EQ(store.Line(5001), NumberedLine(5001));

    std::vector<std::uint64_t> visited;
    store.VisitLines(4998, [&](std::uint64_t index, const StyledLine &) {
        visited.push_back(index);
        return index < 5000;
    });
    EXPECT_EQ(visited, (std::vector<std::uint64_t>{4998, 4999, 5000})) << "stops when asked";
}

// The pieces as kept, block by block: two stores that differ in how
// their blocks were filled differ here.
std::vector<std::string> Pieces(const OutputStore &store)
{
    std::vector<std::string> pieces;
    store.VisitTextPieces(0, [&](std::uint64_t index, std::uint64_t offset, std::string_view piece, bool bLineEnds) {
        pieces.push_back(std::to_string(index) + "+" + std::to_string(offset) + (bLineEnds ? "$" : "") + ":"
                         + std::string(piece));
        return true;
    });
    return pieces;
}

// Plain lines appended together are kept as if appended one by one:
// lines that fill a block exactly or end past it, lines long enough to be
// cut at a block's end, empty lines, after an open line, with the oldest
// blocks spilled.
TEST(OutputStore, PlainLinesTogetherAreKeptAsOneByOne)
{
    const std::size_t lengths[] = {0, 1, 2, 7, 8, 9, 30, 63, 64, 65, 200};
    std::mt19937 random(77);
    for (const std::size_t blockBytes : {std::size_t(64), std::size_t(100), std::size_t(1) << 20}) {
        for (int round = 0; round < 20; ++round) {
            TempFolder folder;
            const OutputStore::Limits limits{blockBytes, 1024};
            OutputStore together(limits, folder.Path() + "/together");
            OutputStore oneByOne(limits, folder.Path() + "/one");
            for (int batch = 0; batch < 30; ++batch) {
                if (random() % 4 == 0) {
                    const std::string piece(lengths[random() % std::size(lengths)], 'o');
                    together.AppendLinePiece(piece, {});
                    oneByOne.AppendLinePiece(piece, {});
                }
                std::string lines;
                for (int line = int(random() % 40); line >= 0; --line) {
                    const std::string text(lengths[random() % std::size(lengths)], char('a' + random() % 26));
                    oneByOne.AppendPlainLine(text);
                    lines += text + "\n";
                }
                together.AppendPlainLines(lines);
            }
            ASSERT_EQ(together.LineCount(), oneByOne.LineCount()) << blockBytes << " round " << round;
            ASSERT_EQ(together.TextBytes(), oneByOne.TextBytes()) << blockBytes << " round " << round;
            ASSERT_EQ(Pieces(together), Pieces(oneByOne)) << blockBytes << " round " << round;
            for (std::uint64_t i = 0; i < together.LineCount(); ++i) {
                ASSERT_EQ(together.LineLength(i), oneByOne.LineLength(i)) << blockBytes << " line " << i;
            }
        }
    }
}

TEST(OutputStore, LinesLineEndsWouldBreakShowAsBlanks)
{
    TempFolder folder;
    OutputStore store(OutputStore::Limits{}, folder.Path());
    store.AppendLine(Plain("a\nb"));
    store.AppendLine(Plain("c"));
    EXPECT_EQ(store.LineCount(), 2u);
    EXPECT_EQ(store.Line(0).text, "a b");
    EXPECT_EQ(store.Line(1).text, "c");
}

TEST(OutputStore, SpillsPastTheBudgetAndReadsBack)
{
    TempFolder folder;
    const OutputStore::Limits limits{256, 4096};
    OutputStore store(limits, folder.Path());
    const std::uint64_t count = 20000;
    for (std::uint64_t i = 0; i < count; ++i) {
        store.AppendLine(NumberedLine(i));
        ASSERT_LE(store.ResidentBytes(), limits.residentBudget + 2 * limits.blockBytes) << "after line " << i;
    }
    EXPECT_GT(store.TextBytes(), 100 * limits.residentBudget);
    EXPECT_EQ(FirstWrongLine(store, count), "");
    EXPECT_LE(store.ResidentBytes(), limits.residentBudget + 8 * limits.blockBytes) << "the cache stays small";
    EXPECT_EQ(store.TakeSpillNotice(), std::nullopt);
    EXPECT_EQ(EntriesIn(folder.Path()), 0u) << "the spill file has no name";
}

// The bytes the C library has handed out and not yet been given back.
std::size_t HeapInUse()
{
    const struct mallinfo2 info = ::mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What the store counts as resident is what the process holds: a spilled
// block's memory really goes back (short lines, as `yes` writes them).
TEST(OutputStore, SpilledBlocksGiveTheirMemoryBack)
{
    if (HeapInUse() == 0) {
        GTEST_SKIP() << "this C library (or a sanitizer's) does not report its heap";
    }
    TempFolder folder;
    const OutputStore::Limits limits{std::size_t(64) << 10, std::size_t(1) << 20};
    OutputStore store(limits, folder.Path());
    const std::size_t before = HeapInUse();
    for (int i = 0; i < 12 * 1024 * 1024; ++i) {
        store.AppendPlainLine("y");
    }
    ASSERT_GT(store.TextBytes(), 20 * limits.residentBudget);
    EXPECT_LE(store.ResidentBytes(), limits.residentBudget + 2 * limits.blockBytes);
    EXPECT_LE(HeapInUse() - before, 4 * limits.residentBudget)
        << "the heap holds " << (HeapInUse() - before) << " bytes for a budget of " << limits.residentBudget;
}

// Whether `folder`'s file system has `bytes` free.
bool HasRoom(const std::string &folder, std::uint64_t bytes)
{
    struct statvfs room;
    return ::statvfs(folder.c_str(), &room) == 0 && std::uint64_t(room.f_bavail) * room.f_frsize >= bytes;
}

TEST(OutputStore, PositionsPastFourGigabytes)
{
    // The spill file really grows past 4 GiB. It goes to memory (/dev/shm)
    // where there is room, so that the run does not flood the disk that
    // the other tests use; a machine without the room anywhere would only
    // show a full disk, which a test of its own covers.
    const std::uint64_t needed = std::uint64_t(6) << 30;
    const char *parent = HasRoom("/dev/shm", needed) ? "/dev/shm" : nullptr;
    TempFolder folder = parent ? TempFolder("wixen-test", parent) : TempFolder();
    if (!HasRoom(folder.Path(), needed)) {
        GTEST_SKIP() << "needs 6 GiB free in " << folder.Path();
    }
    OutputStore store(OutputStore::Limits{std::size_t(1) << 20, std::size_t(8) << 20}, folder.Path());
    const std::size_t lineBytes = (std::size_t(1) << 20) - 1;
    const std::uint64_t count = 4200; // 4200 MiB
    std::string text(lineBytes, ' ');
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string mark = std::to_string(i) + ";";
        text.replace(0, mark.size(), mark);
        store.AppendLine(Plain(text));
    }
    EXPECT_EQ(store.TextBytes(), count * (lineBytes + 1));
    EXPECT_GT(store.TextBytes(), std::uint64_t(1) << 32);
    EXPECT_EQ(store.TakeSpillNotice(), std::nullopt);
    for (std::uint64_t i : {std::uint64_t(0), std::uint64_t(4095), std::uint64_t(4096), std::uint64_t(4097), count - 1}) {
        const StyledLine line = store.Line(i);
        ASSERT_EQ(line.text.size(), lineBytes) << "line " << i;
        EXPECT_EQ(line.text.substr(0, line.text.find(';')), std::to_string(i));
    }
}

TEST(OutputStore, ClearingFreesEverythingAndStartsAfresh)
{
    TempFolder folder;
    OutputStore store(OutputStore::Limits{256, 2048}, folder.Path());
    for (std::uint64_t i = 0; i < 3000; ++i) {
        store.AppendLine(NumberedLine(i));
    }
    store.Line(0); // one block read back into the cache
    const std::uint64_t generation = store.Generation();

    store.Clear();
    EXPECT_EQ(store.LineCount(), 0u);
    EXPECT_EQ(store.TextBytes(), 0u);
    EXPECT_EQ(store.ResidentBytes(), 0u);
    EXPECT_NE(store.Generation(), generation);
    EXPECT_EQ(store.Line(0), StyledLine{});

    for (std::uint64_t i = 0; i < 3000; ++i) {
        store.AppendLine(NumberedLine(i));
    }
    EXPECT_EQ(FirstWrongLine(store, 3000), "");
}

TEST(OutputStore, MakesAMissingSpillFolder)
{
    TempFolder folder;
    const std::string cache = folder.File("cache");
    OutputStore store(OutputStore::Limits{256, 1024}, cache);
    for (std::uint64_t i = 0; i < 2000; ++i) {
        store.AppendLine(NumberedLine(i));
    }
    EXPECT_EQ(store.TakeSpillNotice(), std::nullopt);
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
    EXPECT_EQ(FirstWrongLine(store, 2000), "");
}

// Without a spill file, what is over the budget but under the ceiling stays
// in memory, every line of it.
TEST(OutputStore, WithoutASpillFileWhatFitsUnderTheCeilingStaysInMemory)
{
    TempFolder folder;
    std::ofstream(folder.File("file")) << "not a folder\n";
    OutputStore store(OutputStore::Limits{1024, 24 * 1024}, folder.File("file/cache"));
    for (std::uint64_t i = 0; i < 1000; ++i) {
        store.AppendLine(NumberedLine(i));
    }
    ASSERT_GT(store.ResidentBytes(), 24u * 1024);
    const auto notice = store.TakeSpillNotice();
    ASSERT_TRUE(notice);
    EXPECT_NE(notice->find("Not a directory"), std::string::npos) << *notice;
    EXPECT_EQ(store.TakeSpillNotice(), std::nullopt) << "said once";
    EXPECT_EQ(FirstWrongLine(store, 1000), "");
    EXPECT_EQ(store.IndexShift(), 0u);
}

// The bytes of a long line as a test writes it, so that it can be checked
// without holding it: digits with a letter every so often.
char LongLineByte(std::uint64_t at)
{
    return at % 97 == 0 ? 'x' : char('0' + at % 10);
}

struct LongLineCase {
    const char *name;
    std::uint64_t bytes;
};

class LongLineTest : public ::testing::TestWithParam<LongLineCase> { };

// A line without a line end arrives in pieces (as its rows leave the
// screen), far longer than a block and than the budget: it stays one line,
// spills like any block, and reads back whole, piece by piece or in slices.
TEST_P(LongLineTest, StaysOneLineInBoundedMemory)
{
    TempFolder folder;
    const OutputStore::Limits limits{std::size_t(1) << 20, std::size_t(8) << 20};
    OutputStore store(limits, folder.Path());
    store.AppendLine(Plain("before"));
    const std::uint64_t size = GetParam().bytes;
    const TextStyle bold{{}, {}, TextStyle::Bold};
    std::string piece;
    std::size_t peakResident = 0;
    for (std::uint64_t at = 0; at < size;) {
        const std::size_t length = std::size_t(std::min<std::uint64_t>(4000, size - at));
        piece.clear();
        for (std::size_t i = 0; i < length; ++i) {
            piece.push_back(LongLineByte(at + i));
        }
        store.AppendLinePiece(piece, {{0, 3, bold}});
        at += length;
        peakResident = std::max(peakResident, store.ResidentBytes());
        if (at == 4000) {
            EXPECT_TRUE(store.HasOpenLine());
            EXPECT_EQ(store.LineCount(), 1u) << "the open line counts once it ends";
            EXPECT_EQ(store.LineLength(1), 4000u);
        }
    }
    store.AppendLine(Plain("!"));
    store.AppendLine(Plain("after"));

    EXPECT_LE(peakResident, limits.residentBudget + 4 * limits.blockBytes);
    ASSERT_EQ(store.LineCount(), 3u);
    EXPECT_EQ(store.TextBytes(), 7 + size + 2 + 6);
    EXPECT_EQ(store.LineLength(1), size + 1);
    EXPECT_EQ(store.Line(0), Plain("before"));
    EXPECT_EQ(store.Line(2), Plain("after"));

    std::uint64_t expectedAt = 0;
    std::uint64_t wrong = std::numeric_limits<std::uint64_t>::max();
    store.VisitLinePieces(1, 0, [&](std::string_view text, std::uint64_t offset) {
        EXPECT_EQ(offset, expectedAt);
        for (std::size_t i = 0; i < text.size() && wrong == std::numeric_limits<std::uint64_t>::max(); ++i) {
            const char expected = offset + i < size ? LongLineByte(offset + i) : '!';
            if (text[i] != expected) {
                wrong = offset + i;
            }
        }
        expectedAt += text.size();
        return true;
    });
    EXPECT_EQ(wrong, std::numeric_limits<std::uint64_t>::max()) << "a wrong byte at " << wrong;
    EXPECT_EQ(expectedAt, size + 1);

    // A slice across the cut between two pieces, with its spans.
    const StyledLine slice = store.LineSlice(1, 3998, 5);
    const std::string across{LongLineByte(3998), LongLineByte(3999), LongLineByte(4000), LongLineByte(4001),
                             LongLineByte(4002)};
    EXPECT_EQ(slice.text, across);
    EXPECT_EQ(slice.spans, (std::vector<StyleSpan>{{2, 3, bold}}));
    const StyledLine end = store.LineSlice(1, size - 2, 100);
    const std::string last{LongLineByte(size - 2), LongLineByte(size - 1), '!'};
    EXPECT_EQ(end.text, last);
    // Slices and pieces from far into the line, where the pieces before are
    // passed over by their sizes: across the cut between two blocks, and
    // inside blocks of the spill file and of memory.
    for (const std::uint64_t from : {std::uint64_t(limits.blockBytes) - 7 - 2, 5 * std::uint64_t(limits.blockBytes) + 3,
                                     size / 2, size - 4000}) {
        if (from + 5 > size) {
            continue;
        }
        std::string expected;
        for (std::uint64_t i = 0; i < 5; ++i) {
            expected.push_back(LongLineByte(from + i));
        }
        EXPECT_EQ(store.LineSlice(1, from, 5).text, expected) << "from " << from;
        std::string visited;
        store.VisitLinePieces(1, from, [&](std::string_view text, std::uint64_t offset) {
            EXPECT_EQ(offset, from + visited.size());
            visited.append(text.substr(0, 5 - std::min<std::size_t>(5, visited.size())));
            return visited.size() < 5;
        });
        EXPECT_EQ(visited, expected) << "pieces from " << from;
    }

    // Saving and search read it in pieces, and never see a line end in it.
    std::uint64_t lineEnds = 0;
    std::uint64_t text = 0;
    store.VisitTextPieces(0, [&](std::uint64_t, std::uint64_t, std::string_view part, bool bLineEnds) {
        lineEnds += bLineEnds ? 1 : 0;
        text += part.size() + (bLineEnds ? 1 : 0);
        EXPECT_EQ(part.find('\n'), std::string_view::npos);
        return true;
    });
    EXPECT_EQ(lineEnds, 3u);
    EXPECT_EQ(text, store.TextBytes());
}

INSTANTIATE_TEST_SUITE_P(Sizes, LongLineTest,
                         ::testing::Values(LongLineCase{"one_MiB", std::uint64_t(1) << 20},
                                           LongLineCase{"hundred_MiB", std::uint64_t(100) << 20}),
                         [](const auto &info) { return std::string(info.param.name); });

// Whether any process still holds a descriptor on the file (device, inode).
bool AnyoneHolds(dev_t device, ino_t inode)
{
    for (const auto &process : std::filesystem::directory_iterator("/proc")) {
        std::error_code error;
        for (const auto &fd : std::filesystem::directory_iterator(process.path() / "fd", error)) {
            struct stat status {};
            if (::stat(fd.path().c_str(), &status) == 0 && status.st_dev == device && status.st_ino == inode) {
                return true;
            }
        }
    }
    return false;
}

// A large spill file is freed by a child of its own when the store goes (so
// that freeing gigabytes holds up neither the closing window nor a new
// session): soon nobody holds it any more, so the kernel has freed it, and
// the child does not linger.
TEST(OutputStore, ItsSpillFileIsFreedAfterTheStoreGoes)
{
    TempFolder folder;
    dev_t device = 0;
    ino_t inode = 0;
    {
        OutputStore store(OutputStore::Limits{std::size_t(1) << 20, std::size_t(4) << 20}, folder.Path());
        const std::string line(1000, 'x');
        for (int i = 0; i < 48 * 1024; ++i) {
            store.AppendPlainLine(line);
        }
        // The spill file: the one descriptor of ours on a deleted file in
        // the folder with tens of megabytes in it.
        for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            struct stat status {};
            std::error_code error;
            const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
            if (target.rfind(folder.Path(), 0) == 0 && ::stat(fd.path().c_str(), &status) == 0
                && status.st_nlink == 0 && status.st_size > (32 << 20)) {
                device = status.st_dev;
                inode = status.st_ino;
            }
        }
        ASSERT_NE(inode, 0u) << "nothing was spilled";
    }
    bool bHeld = true;
    for (int i = 0; i < 300 && bHeld; ++i) {
        bHeld = AnyoneHolds(device, inode);
        if (bHeld) {
            ::usleep(20000);
        }
    }
    EXPECT_FALSE(bHeld) << "the spill file is still open somewhere";
}

// A full disk: a file size limit stops the spill file from growing (SIGXFSZ
// is ignored, so the write fails with EFBIG instead); lifting it is the disk
// getting room again. The store keeps what does not fit in memory up to its
// ceiling, then drops the oldest lines and says so in its line 0; search and
// saving see that line and the lines kept. Runs in a child, which says on
// stderr what it found.
void FillPastAFullDisk(const std::string &folder)
{
    ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    ::getrlimit(RLIMIT_FSIZE, &limit);
    const rlim_t unlimited = limit.rlim_cur;
    limit.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &limit);

    const OutputStore::Limits limits{4096, 16384};
    OutputStore store(limits, folder);
    TerminalDecoder decoder(store);
    std::uint64_t count = 0;
    std::size_t peak = 0;
    for (; count < 20000; ++count) {
        store.AppendLine(NumberedLine(count));
        peak = std::max(peak, store.ResidentBytes());
    }
    const auto notice = store.TakeSpillNotice();
    const bool bBounded = peak <= OutputStore::kCeilingBudgets * limits.residentBudget + 2 * limits.blockBytes;
    const std::uint64_t shift = store.IndexShift();
    const std::string first = store.Line(0).text;
    const bool bSaysSo = shift > 0 && first.find("[Wixen: " + std::to_string(shift + 1) + " older lines were dropped")
                                          == 0;

    // Every line kept is the one written, after the notice, for each reader.
    std::string wrong;
    std::string expected = first + "\n";
    std::uint64_t withText = 0;
    for (std::uint64_t i = 1; i < store.LineCount(); ++i) {
        const StyledLine line = NumberedLine(i + shift);
        if (store.Line(i) != line && wrong.empty()) {
            wrong = "Line(" + std::to_string(i) + ") is \"" + store.Line(i).text + "\"";
        }
        expected += line.text + "\n";
        withText += line.text.empty() ? 0 : 1;
    }
    OutputSearch search(store, decoder, "line ", MatchCase::Sensitive);
    while (!search.Step(std::chrono::seconds(1))) {
    }
    if (search.MatchCount() != withText && wrong.empty()) {
        wrong = "search found " + std::to_string(search.MatchCount()) + " of " + std::to_string(withText);
    }
    limit.rlim_cur = unlimited;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    OutputFileWriter writer(store, decoder, folder + "/saved.txt");
    while (!writer.Step(std::chrono::seconds(1))) {
    }
    std::ifstream saved(folder + "/saved.txt");
    const std::string savedText((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    if (savedText != expected && wrong.empty()) {
        wrong = "the saved file holds " + std::to_string(savedText.size()) + " bytes, not "
            + std::to_string(expected.size()) + (writer.Error() ? ": " + *writer.Error() : "");
    }

    // With room again, the store spills again and drops no more.
    for (; count < 40000; ++count) {
        store.AppendLine(NumberedLine(count));
    }
    const bool bBackInBudget = store.ResidentBytes() <= limits.residentBudget + 8 * limits.blockBytes;
    const bool bNoMoreDropped = store.IndexShift() == shift && store.Line(store.LineCount() - 1) == NumberedLine(count - 1);
    std::cerr << (notice ? *notice : std::string("no notice")) << "|" << wrong << "|"
              << (store.TakeSpillNotice() ? "twice" : "once") << "|" << (bBounded ? "bounded" : "unbounded") << "|"
              << (bSaysSo ? "says so" : "silent: " + first) << "|" << (bBackInBudget ? "spills again" : "stays in memory")
              << "|" << (bNoMoreDropped ? "kept" : "dropped more") << "\n";
    TempFolder::ExitChild(notice && wrong.empty() ? 0 : 1);
}

TEST(OutputStoreDeathTest, FullDiskKeepsMemoryBoundedAndSaysWhatWasDropped)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    TempFolder folder;
    EXPECT_EXIT(FillPastAFullDisk(folder.Path()), ::testing::ExitedWithCode(0),
                "\\(File too large\\); up to 64 KiB of it is kept in memory until there is room, and the oldest lines "
                "are dropped past that\\]\\|\\|once\\|bounded\\|says so\\|spills again\\|kept");
}

} // namespace
