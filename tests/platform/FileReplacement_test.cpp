// Replacing a whole file: what a replacement leaves when it fails (full
// disk, read-only folder, a folder or a loop of links in the way), where it
// writes through links, which permissions the new file gets, that writers
// racing each other leave one whole file, and the lock's bound.

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/FileReplacement.h"
#include "support/FileText.h"
#include "support/TempFolder.h"

namespace {

using namespace wixen::files;
using FileText::Read;
using FileText::FilesIn;
using FileText::Write;

// Runs `body` in a child and returns what it exits with (-1 when killed).
int InChild(const std::function<int()> &body)
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Root passes every permission check; a child that is root gives up the
// capabilities that let it, so a read-only folder is read-only to it too.
void DropPermissionOverrides()
{
    if (geteuid() != 0) {
        return;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2]{};
    syscall(SYS_capget, &header, data);
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
        data[capability / 32].effective &= ~(1u << (capability % 32));
    }
    syscall(SYS_capset, &header, data);
}

// In a child: a small file system of its own at `folder` (a tmpfs of 64 KiB
// in a private mount namespace), where the machine allows one; else a
// limit on the size of files written, which fails writes as a full disk
// does (EFBIG rather than ENOSPC).
void FillDiskAt(const std::string &folder)
{
    const bool isolated = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
        && mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
    if (!isolated) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
}

// One way for a replacement to fail, and the errors that may report it.
struct FailureCase {
    const char *name;
    // Makes the trouble in `folder`, around the target `folder`/out.txt
    // (which holds "old" unless the row replaces it). Runs in the child.
    std::function<void(const std::string &folder)> arrange;
    std::string target;             // inside the folder
    std::set<int> errors;           // errno of the failure, any of these
    std::string content = "new\n";
};

class FileReplacementFailureTest : public ::testing::TestWithParam<FailureCase>
{
};

// Each row runs in a child, so that a dropped capability, a mount or a file
// size limit ends with it. The child says by its exit code what it found.
TEST_P(FileReplacementFailureTest, FailsWithItsErrorAndLeavesTheOldFileAlone)
{
    const FailureCase &row = GetParam();
    TempFolder temp("wixen-replace");
    const std::string folder = temp.File("area");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    enum Outcome { kAsExpected, kSucceeded, kOtherError, kOldFileChanged, kLeftovers };
    const int outcome = InChild([&] {
        row.arrange(folder);
        const std::set<std::string> before = FilesIn(folder);
        const std::string old = Read(folder + "/out.txt");
        const bool replaced = ReplaceFile(folder + "/" + row.target, row.content);
        const int error = errno;
        if (replaced) {
            return int(kSucceeded);
        }
        if (!row.errors.count(error)) {
            fprintf(stderr, "%s: %s\n", row.name, strerror(error));
            return int(kOtherError);
        }
        if (Read(folder + "/out.txt") != old) {
            return int(kOldFileChanged);
        }
        return int(FilesIn(folder) == before ? kAsExpected : kLeftovers);
    });
    EXPECT_EQ(outcome, kAsExpected) << row.name
                                    << " (1: it succeeded, 2: another error, 3: the old file changed, "
                                       "4: a temporary file was left)";
    chmod(folder.c_str(), 0700);
}

const std::string kMegabyte(1 << 20, 'x');

INSTANTIATE_TEST_SUITE_P(
    Failures, FileReplacementFailureTest,
    ::testing::Values(
        FailureCase{"full disk",
                    [](const std::string &folder) {
                        FillDiskAt(folder);
                        Write(folder + "/out.txt", "old\n");
                    },
                    "out.txt", {ENOSPC, EFBIG}, kMegabyte},
        FailureCase{"read-only folder",
                    [](const std::string &folder) {
                        Write(folder + "/out.txt", "old\n");
                        chmod(folder.c_str(), 0500);
                        DropPermissionOverrides();
                    },
                    "out.txt", {EACCES}},
        FailureCase{"missing folder", [](const std::string &folder) { Write(folder + "/out.txt", "old\n"); },
                    "missing/out.txt", {ENOENT}},
        FailureCase{"a folder in the way",
                    [](const std::string &folder) {
                        Write(folder + "/out.txt", "old\n");
                        mkdir((folder + "/sub").c_str(), 0700);
                    },
                    "sub", {EISDIR}},
        FailureCase{"a loop of links",
                    [](const std::string &folder) {
                        Write(folder + "/out.txt", "old\n");
                        symlink("b", (folder + "/a").c_str());
                        symlink("a", (folder + "/b").c_str());
                    },
                    "a", {ELOOP}}),
    [](const ::testing::TestParamInfo<FailureCase> &info) {
        std::string name = info.param.name;
        for (char &c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

class FileReplacementTest : public ::testing::Test
{
protected:
    std::string File(const std::string &name) const { return m_folder.File(name); }
    TempFolder m_folder{"wixen-replace"};
};

TEST_F(FileReplacementTest, LinksAreFollowedToTheFileTheyNameAndStayLinks)
{
    ASSERT_EQ(mkdir(File("real").c_str(), 0700), 0);
    Write(File("real/file.txt"), "old\n");
    // A chain: an absolute link to a relative one.
    ASSERT_EQ(symlink("real/file.txt", File("relative").c_str()), 0);
    ASSERT_EQ(symlink(File("relative").c_str(), File("absolute").c_str()), 0);
    // A link to a file that is not there yet (a dotfiles checkout before
    // its first save).
    ASSERT_EQ(symlink("real/later.txt", File("dangling").c_str()), 0);

    ASSERT_TRUE(ReplaceFile(File("absolute"), "through two links\n"));
    ASSERT_TRUE(ReplaceFile(File("dangling"), "made through the link\n"));

    EXPECT_EQ(Read(File("real/file.txt")), "through two links\n");
    EXPECT_EQ(Read(File("real/later.txt")), "made through the link\n");
    struct stat status;
    for (const char *link : {"relative", "absolute", "dangling"}) {
        ASSERT_EQ(lstat(File(link).c_str(), &status), 0);
        EXPECT_TRUE(S_ISLNK(status.st_mode)) << link << " is no longer a link";
    }
    EXPECT_EQ(FilesIn(File("real")), (std::set<std::string>{"file.txt", "later.txt"}));
}

TEST_F(FileReplacementTest, PermissionsAreKeptOrSetAsAsked)
{
    const mode_t oldMask = umask(022);
    Write(File("kept"), "old\n");
    chmod(File("kept").c_str(), 0640);
    Write(File("forced"), "old\n");
    chmod(File("forced").c_str(), 0644);

    ASSERT_TRUE(ReplaceFile(File("kept"), "new\n", {0600, ModeRule::KeepExisting, FolderSync::Skip}));
    ASSERT_TRUE(ReplaceFile(File("new"), "new\n", {0666, ModeRule::KeepExisting, FolderSync::Sync}));
    ASSERT_TRUE(ReplaceFile(File("forced"), "new\n", {0600, ModeRule::Exactly, FolderSync::Skip}));
    umask(oldMask);

    const struct {
        const char *name;
        mode_t mode;
    } expected[] = {{"kept", 0640}, {"new", 0644}, {"forced", 0600}};
    for (const auto &file : expected) {
        struct stat status;
        ASSERT_EQ(stat(File(file.name).c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, file.mode) << file.name;
        EXPECT_EQ(Read(File(file.name)), "new\n") << file.name;
    }
}

TEST_F(FileReplacementTest, ADiscardedOrAbandonedReplacementLeavesTheOldFile)
{
    Write(File("out.txt"), "old\n");
    {
        FileReplacement replacement;
        ASSERT_TRUE(replacement.Begin(File("out.txt")));
        ASSERT_TRUE(replacement.Write("half of the n"));
        EXPECT_EQ(FilesIn(m_folder.Path()), std::set<std::string>{"out.txt"})
            << "the temporary file has no name while it is written";
        // Goes out of scope without a Commit.
    }
    FileReplacement discarded;
    ASSERT_TRUE(discarded.Begin(File("out.txt")));
    ASSERT_TRUE(discarded.Write("new"));
    discarded.Discard();
    EXPECT_FALSE(discarded.Commit());
    EXPECT_EQ(Read(File("out.txt")), "old\n");
    EXPECT_EQ(FilesIn(m_folder.Path()), std::set<std::string>{"out.txt"});
}

TEST_F(FileReplacementTest, AWriterKilledHalfWayLeavesNothing)
{
    Write(File("out.txt"), "old\n");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        FileReplacement replacement;
        const bool begun = replacement.Begin(File("out.txt")) && replacement.Write(std::string(1 << 20, 'x'));
        kill(getpid(), SIGKILL);
        _exit(begun ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(Read(File("out.txt")), "old\n");
    EXPECT_EQ(FilesIn(m_folder.Path()), std::set<std::string>{"out.txt"}) << "the killed writer left a file";
}

// Ranges of another file copied by the kernel, between bytes written: the
// file holds them in order whatever their lengths and where they start
// within a page, of either file.
TEST_F(FileReplacementTest, CopiedRangesAndWrittenBytesLandInOrder)
{
    std::string source;
    for (int i = 0; source.size() < (std::size_t(3) << 20); ++i) {
        source += std::to_string(i * 7919) + (i % 13 == 0 ? "\n" : " ");
    }
    Write(File("source"), source);
    const int from = open(File("source").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(from, 0);
    struct Step {
        std::uint64_t offset; // a range of the source, or bytes when `length` is 0
        std::uint64_t length;
        const char *bytes;
    };
    const Step steps[] = {
        {0, 4096, nullptr},           // whole pages, lined up
        {4096, 1, nullptr},           // one byte
        {4097, 4095, nullptr},        // to the end of the page
        {0, 0, "between"},            // bytes: the next range is out of line
        {10000, 70000, nullptr},      // within pages, both ends
        {200000, 4096 * 100, nullptr},// as many pages, not lined up
        {0, 0, "x"},
        {1 << 20, 3000, nullptr},     // shorter than a page
        {(1 << 20) + 3000, 1 << 20, nullptr}, // lined up with the one before
        {5, 0, nullptr},              // nothing
        {(std::uint64_t(3) << 20) - 1, 1, nullptr}, // the last byte
    };
    FileReplacement replacement;
    ASSERT_TRUE(replacement.Begin(File("out.txt")));
    std::string expected;
    for (const Step &step : steps) {
        if (step.bytes != nullptr) {
            ASSERT_TRUE(replacement.Write(step.bytes));
            expected += step.bytes;
        } else {
            ASSERT_TRUE(replacement.CopyFrom(from, step.offset, step.length)) << step.offset << "+" << step.length;
            expected += source.substr(std::size_t(step.offset), std::size_t(step.length));
        }
        replacement.WriteBack();
    }
    ASSERT_TRUE(replacement.Commit());
    EXPECT_TRUE(Read(File("out.txt")) == expected) << "the copied ranges are not the file's content";

    // A source that ends before the range does is a failure, and the old
    // file stays.
    FileReplacement shortSource;
    ASSERT_TRUE(shortSource.Begin(File("out.txt")));
    errno = 0;
    EXPECT_FALSE(shortSource.CopyFrom(from, source.size() - 10, 100));
    EXPECT_EQ(errno, EIO);
    EXPECT_FALSE(shortSource.Commit());
    EXPECT_TRUE(Read(File("out.txt")) == expected);
    EXPECT_EQ(FilesIn(m_folder.Path()), (std::set<std::string>{"out.txt", "source"}));
    close(from);
}

// Writers in processes of their own replace one file as fast as they can;
// every read in between finds one writer's whole text, never a mix or a
// part, and the temporary files all go.
TEST_F(FileReplacementTest, ConcurrentWritersLeaveOneWholeFile)
{
    constexpr int kWriters = 4;
    constexpr int kRounds = 100;
    const std::string path = File("shared.txt");
    auto textOf = [](int writer) { return std::string(std::size_t(4096 * (writer + 1)), char('a' + writer)); };
    ASSERT_TRUE(ReplaceFile(path, textOf(0)));
    std::vector<pid_t> writers;
    for (int writer = 0; writer < kWriters; ++writer) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (int round = 0; round < kRounds; ++round) {
                if (!ReplaceFile(path, textOf(writer))) {
                    _exit(1);
                }
            }
            _exit(0);
        }
        writers.push_back(child);
    }
    std::set<std::string> whole;
    for (int writer = 0; writer < kWriters; ++writer) {
        whole.insert(textOf(writer));
    }
    int torn = 0;
    for (int read = 0; read < 300; ++read) {
        torn += whole.count(Read(path)) ? 0 : 1;
    }
    for (const pid_t writer : writers) {
        int status = 0;
        waitpid(writer, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a writer failed to replace the file";
    }
    EXPECT_EQ(torn, 0) << "reads found a file that was no writer's whole text";
    EXPECT_EQ(whole.count(Read(path)), 1u);
    EXPECT_EQ(FilesIn(m_folder.Path()), std::set<std::string>{"shared.txt"});
}

// Whether /proc/locks shows a process blocked in a wait for a lock on the
// file with inode `inode`.
bool SomeoneWaitsForLockOn(ino_t inode)
{
    const std::string locks = Read("/proc/locks");
    const std::string mark = ":" + std::to_string(inode) + " ";
    for (std::size_t line = 0; line < locks.size();) {
        std::size_t end = locks.find('\n', line);
        if (end == std::string::npos) {
            end = locks.size();
        }
        const std::string text = locks.substr(line, end - line);
        if (text.find("->") != std::string::npos && text.find(mark) != std::string::npos) {
            return true;
        }
        line = end + 1;
    }
    return false;
}

TEST_F(FileReplacementTest, ABoundedWaitSleepsInTheKernelAndTakesTheLockOnceFree)
{
    // A wait that only tried again now and then would miss the short gaps
    // between two turns of a busy holder; a blocked wait is handed the lock.
    const std::string lockPath = File("file.lock");
    const int holder = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(flock(holder, LOCK_EX), 0);
    struct stat status;
    ASSERT_EQ(fstat(holder, &status), 0);

    FileLock::Status got = FileLock::Status::Failed;
    std::thread waiter([&] { got = FileLock(lockPath, std::chrono::seconds(60)).status(); });
    bool blocked = false;
    for (int i = 0; i < 20000 && !blocked; ++i) {
        blocked = SomeoneWaitsForLockOn(status.st_ino);
        if (!blocked) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_TRUE(blocked) << "the wait never blocked in the kernel";
    close(holder);
    waiter.join();
    EXPECT_EQ(got, FileLock::Status::Held);
}

TEST_F(FileReplacementTest, ALockHeldElsewhereTimesOutAfterItsBoundAndIsTakenOnceFree)
{
    const std::string lockPath = File("file.lock");
    int held[2];
    ASSERT_EQ(pipe(held), 0);
    int release[2];
    ASSERT_EQ(pipe(release), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(release[1]);
        const int file = open(lockPath.c_str(), O_RDWR | O_CREAT, 0600);
        const char locked = flock(file, LOCK_EX) == 0 ? 'y' : 'n';
        (void)!write(held[1], &locked, 1);
        char ignored;
        (void)!read(release[0], &ignored, 1);
        _exit(0);
    }
    char locked = 'n';
    ASSERT_EQ(read(held[0], &locked, 1), 1);
    ASSERT_EQ(locked, 'y');

    EXPECT_EQ(FileLock(lockPath, std::chrono::milliseconds(50)).status(), FileLock::Status::TimedOut);
    // The wait that gave up left nothing blocked on the lock.
    struct stat status;
    ASSERT_EQ(stat(lockPath.c_str(), &status), 0);
    EXPECT_FALSE(SomeoneWaitsForLockOn(status.st_ino)) << "a wait is still blocked after it gave up";
    close(release[1]);
    waitpid(holder, nullptr, 0);
    // The wait that gave up may still take the lock as the holder goes; it
    // must let it go again, or this bounded wait would time out too.
    EXPECT_EQ(FileLock(lockPath, std::chrono::seconds(20)).status(), FileLock::Status::Held);
    EXPECT_EQ(FileLock(lockPath, kWaitForLock).status(), FileLock::Status::Held);
    EXPECT_EQ(FileLock(File("missing/file.lock"), kWaitForLock).status(), FileLock::Status::Failed);
    for (const int descriptor : {held[0], held[1], release[0]}) {
        close(descriptor);
    }
}

} // namespace
