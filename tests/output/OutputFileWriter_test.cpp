/*
 * Checks that OutputFileWriter saves a pane's text whole or leaves the target as it was. The
 * writer works in steps, so a test can feed, clear, cancel or kill in the middle of a save.
 * SaveTest feeds a decoder a few megabytes of terminal input and builds beside it the text that
 * must come out; a test then drives a writer to its end, compares the file and counts the folder's
 * entries, where one too many means a leftover temporary file. The killed save and the full disk
 * run in child processes, because they end or limit the process they happen in.
 */
#include "output/OutputFileWriter.h"

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "output/OutputStore.h"
#include "output/TerminalDecoder.h"
#include "support/FolderEntries.h"
#include "support/TempFolder.h"

namespace {

using namespace std::chrono_literals;

std::string ReadFile(const std::string &path)
{
    // A file that cannot be opened reads as an empty string, so a missing target shows up as a
    // difference in the text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A pane whose text is a few megabytes, some of it spilled, with styles,
// escapes, a line far longer than a block and an open line whose start has
// scrolled off the screen into the store; `Shown` is that text as the pane
// shows it.
class SaveTest : public ::testing::Test
{
protected:
    // Blocks of 64 KiB and a budget of 512 KiB in memory: the roughly 3.6 MB fed below go well
    // past the budget, so a save has to read spilled blocks as well.
    SaveTest() : m_store(OutputStore::Limits{64 * 1024, 512 * 1024}, m_folder.Path()), m_decoder(m_store)
    {
        std::string input;
        for (int i = 0; i < 60000; ++i) {
            const std::string line = "line " + std::to_string(i) + std::string(40, '.');
            // Each line is drawn twice. After the carriage return the second drawing covers the
            // first, " done" covers " 50%", and the escape clears the rest, so neither the colours
            // nor the "50%" may reach the file.
            input += "\x1b[3" + std::to_string(i % 8) + "m" + line + "\x1b[m 50%\r" + line + " done\x1b[K\n";
            m_shown += line + " done\n";
            if (i == 30000) {
                std::string longLine;
                // 300000 bytes are more than four blocks of 65536, so this one line is spread over
                // several blocks.
                for (int k = 0; longLine.size() < 300000; ++k) {
                    longLine += std::to_string(k) + " ";
                }
                input += longLine + "\n";
                m_shown += longLine + "\n";
            }
        }
        const std::string open = "open \xc3\xa9" + std::string(5000, 'z');
        // The window title must not show up in the text. No line end follows, which leaves this
        // line open in the decoder.
        input += "\x1b]0;title\x07" + open;
        m_shown += open;
        m_decoder.Feed(input.data(), input.size());
    }

    static void Run(OutputFileWriter &writer)
    {
        double progress = 0;
        // A slice of 0ns makes a step do as little as it can, so a save takes many of them. The
        // cap ends the loop if a writer never finishes; the caller's own checks then fail.
        for (int i = 0; i < 100000 && !writer.Step(0ns); ++i) {
            EXPECT_GE(writer.Progress(), progress);
            progress = writer.Progress();
            if (writer.Waiting()) {
                writer.Wait(10ms);
            }
        }
    }

    // The file holds the pane's text (compared without printing megabytes).
    ::testing::AssertionResult HoldsTheText(const std::string &path) const
    {
        const std::string text = ReadFile(path);
        if (text == m_shown) {
            return ::testing::AssertionSuccess();
        }
        // Counts the bytes both texts share at the start. If one text is the beginning of the
        // other, this ends at the shorter one's length.
        std::size_t at = 0;
        while (at < text.size() && at < m_shown.size() && text[at] == m_shown[at]) {
            ++at;
        }
        return ::testing::AssertionFailure() << path << " holds " << text.size() << " bytes, not " << m_shown.size()
                                             << "; they differ from byte " << at;
    }

    // The order matters: the store is built with this folder's path and the decoder with the
    // store, so each must be declared after what it uses. The target has a folder of its own, so
    // that counting its entries sees nothing of the store's.
    TempFolder m_folder;
    TempFolder m_target{"wixen-save"};
    OutputStore m_store;
    TerminalDecoder m_decoder;
    std::string m_shown;
};

TEST_F(SaveTest, WritesThePaneTextAsShown)
{
    ASSERT_GT(m_shown.size(), 2u << 20) << "takes more than one step";
    const std::string path = m_target.File("out.txt");
    OutputFileWriter writer(m_store, m_decoder, path);
    EXPECT_EQ(writer.Progress(), 0.0);
    Run(writer);
    EXPECT_EQ(writer.Error(), std::nullopt);
    EXPECT_EQ(writer.Progress(), 1.0);
    EXPECT_TRUE(HoldsTheText(path));
    EXPECT_EQ(EntriesIn(m_target.Path()), 1u) << "no temporary file left";
}

TEST_F(SaveTest, SavesTheTextThereWasWhenSavingBegan)
{
    const std::string path = m_target.File("out.txt");
    OutputFileWriter writer(m_store, m_decoder, path);
    writer.Step(0ns);
    // These bytes lengthen the open line, end it and add another. m_shown is not changed, so the
    // file must still stop where the open line stood before.
    m_decoder.Feed(" more\nand more\n", 15);
    Run(writer);
    EXPECT_TRUE(HoldsTheText(path));
}

TEST_F(SaveTest, ReplacesAnExistingFileWholeAndKeepsItsPermissions)
{
    const std::string path = m_target.File("out.txt");
    WriteFile(path, "old text\n");
    ::chmod(path.c_str(), 0640);

    OutputFileWriter writer(m_store, m_decoder, path);
    // The save has to be unfinished here, or the next check would say nothing about the time
    // before the replacement.
    ASSERT_FALSE(writer.Step(0ns));
    EXPECT_EQ(ReadFile(path), "old text\n") << "untouched until the new text is complete";
    Run(writer);
    EXPECT_EQ(writer.Error(), std::nullopt);
    EXPECT_TRUE(HoldsTheText(path));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    // The mask drops the file type and keeps the permission bits. 0640 differs from the 0644 a new
    // file gets under the common umask 022, so it cannot come about by chance there.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(EntriesIn(m_target.Path()), 1u);
}

TEST_F(SaveTest, ThroughALinkReplacesTheFileItPointsTo)
{
    const std::string file = m_target.File("real.txt");
    const std::string link = m_target.File("link.txt");
    WriteFile(file, "old\n");
    // The link's target is relative, so it counts from the link's folder and not from the test's
    // working directory.
    ASSERT_EQ(::symlink("real.txt", link.c_str()), 0);
    OutputFileWriter writer(m_store, m_decoder, link);
    Run(writer);
    EXPECT_EQ(writer.Error(), std::nullopt);
    EXPECT_TRUE(HoldsTheText(file));
    struct stat status {};
    // lstat looks at the link itself, where stat would follow it and report the regular file.
    ASSERT_EQ(::lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link stays a link";
}

TEST_F(SaveTest, ThroughADanglingLinkMakesTheFileItNames)
{
    const std::string link = m_target.File("link.txt");
    ASSERT_EQ(::symlink("made.txt", link.c_str()), 0);
    OutputFileWriter writer(m_store, m_decoder, link);
    Run(writer);
    EXPECT_EQ(writer.Error(), std::nullopt);
    EXPECT_TRUE(HoldsTheText(m_target.File("made.txt")));
    struct stat status {};
    ASSERT_EQ(::lstat(link.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the link stays a link";
}

// A save killed half-way leaves nothing beside the target, and the next
// save there is whole.
TEST_F(SaveTest, ASaveKilledHalfWayLeavesNothing)
{
    const std::string path = m_target.File("out.txt");
    // The child gets its own copy of the store and the decoder, so the parent can save from its
    // own afterwards. SIGKILL cannot be caught: no destructor or handler of the child gets to tidy
    // up.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        OutputFileWriter writer(m_store, m_decoder, path);
        while (writer.Progress() < 0.5 && !writer.Step(0ns)) {
            writer.Wait(10ms);
        }
        ::kill(::getpid(), SIGKILL);
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the save ended before it was killed";
    EXPECT_EQ(EntriesIn(m_target.Path()), 0u) << "the killed save left its temporary file";
    OutputFileWriter writer(m_store, m_decoder, path);
    Run(writer);
    EXPECT_EQ(writer.Error(), std::nullopt);
    EXPECT_TRUE(HoldsTheText(path));
    EXPECT_EQ(EntriesIn(m_target.Path()), 1u);
}

TEST_F(SaveTest, CancelLeavesTheOldFile)
{
    const std::string path = m_target.File("out.txt");
    WriteFile(path, "old text\n");
    OutputFileWriter writer(m_store, m_decoder, path);
    writer.Step(0ns);
    writer.Cancel();
    // A cancelled save counts as finished, so a loop around Step ends, and it is not an error.
    EXPECT_TRUE(writer.Step(0ns));
    EXPECT_EQ(writer.Error(), std::nullopt);
    EXPECT_EQ(ReadFile(path), "old text\n");
    EXPECT_EQ(EntriesIn(m_target.Path()), 1u);
}

TEST_F(SaveTest, FailuresAreReportedAndLeaveTheOldFile)
{
    struct Row {
        const char *what;
        std::string path;
        const char *reason;
    };
    ASSERT_EQ(::mkdir(m_target.File("folder").c_str(), 0700), 0);
    const Row rows[] = {
        {"missing folder", m_target.File("missing/out.txt"), "No such file or directory"},
        {"a folder", m_target.File("folder"), "not a regular file"},
    };
    for (const Row &row : rows) {
        OutputFileWriter writer(m_store, m_decoder, row.path);
        Run(writer);
        ASSERT_TRUE(writer.Error()) << row.what;
        // The message has to name both the path asked for and the reason, so that a user can tell
        // which save failed.
        EXPECT_NE(writer.Error()->find(row.path), std::string::npos) << *writer.Error();
        EXPECT_NE(writer.Error()->find(row.reason), std::string::npos) << *writer.Error();
    }
    // The one entry is the folder made above; neither failed save added anything.
    EXPECT_EQ(EntriesIn(m_target.Path()), 1u);

    // Cleared while saving: a new session started.
    const std::string path = m_target.File("out.txt");
    WriteFile(path, "old text\n");
    OutputFileWriter writer(m_store, m_decoder, path);
    writer.Step(0ns);
    // The text being saved is gone after this, so the writer has to give up with an error and not
    // replace the old file with part of the text.
    m_store.Clear();
    Run(writer);
    ASSERT_TRUE(writer.Error());
    EXPECT_EQ(ReadFile(path), "old text\n");
    EXPECT_EQ(EntriesIn(m_target.Path()), 2u) << "the file and the folder, no temporary file";
}

// A full disk: a file size limit (SIGXFSZ ignored, so writes fail with
// EFBIG). Runs in a child, which says on stderr what it found.
void SaveOnAFullDisk(const OutputStore &store, const TerminalDecoder &decoder, const std::string &folder)
{
    const std::string path = folder + "/out.txt";
    WriteFile(path, "old text\n");
    ::signal(SIGXFSZ, SIG_IGN);
    // The old text fits easily under 256 KiB and the pane's text does not, so the save fails
    // part-way. The limit holds for the whole process, hence the child.
    const rlimit limit{256 * 1024, 256 * 1024};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    OutputFileWriter writer(store, decoder, path);
    while (!writer.Step(1s)) {
        writer.Wait(10ms);
    }
    const bool bIntact = ReadFile(path) == "old text\n" && EntriesIn(folder) == 1;
    std::cerr << (writer.Error() ? *writer.Error() : std::string("no error")) << "|"
              << (bIntact ? "intact" : "damaged") << "\n";
    TempFolder::ExitChild(writer.Error() && bIntact ? 0 : 1);
}

TEST_F(SaveTest, FullDiskIsReportedAndLeavesTheOldFile)
{
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The threadsafe style starts the test program again for the child, which builds the fixture
    // anew; the pattern therefore leaves the folder's name open. "intact" is printed when the old
    // text is there and nothing lies beside it.
    EXPECT_EXIT(SaveOnAFullDisk(m_store, m_decoder, m_target.Path()), ::testing::ExitedWithCode(0),
                "Cannot save the output to .*out.txt: File too large\\|intact");
}

} // namespace
