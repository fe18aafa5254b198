// The profile file: values in and out, names without regard to case, what a
// damaged file reads as, what a write keeps, writes that race or fail, and
// batches of writes stored together, also when a writer is killed or the
// lock is held.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/Profile.h"
#include "platform/ProfileBatch.h"
#include "platform/ProfileDocument.h"
#include "support/FileText.h"
#include "support/TestProfile.h"

namespace {

using FileText::Read;
using FileText::FilesIn;
using FileText::Write;

// Returns everything before the last slash, so "/tmp/x/Wixen.ini" gives "/tmp/x". A path without a
// slash comes back whole, because rfind then gives npos.
std::string FolderOf(const std::string &path)
{
    return path.substr(0, path.rfind('/'));
}

// Each test gets an empty configuration home of its own.
class ProfileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The order matters: the profile path follows the configuration home and the registry key,
        // so both are set before m_path is taken. The key outlives a test in the same process, and
        // LivesInTheKeysFolder leaves it at "Other Key"; without the reset a later test would look
        // in the wrong folder.
        m_home = TestProfile::IsolateConfigHome();
        SetRegistryKey(kDefaultRegistryKey);
        m_path = TestProfile::ProfilePath();
    }

    // Puts `text` in place as the profile file.
    void StoreFile(const std::string &text)
    {
        // Makes one level only, so the home itself must exist. The result is ignored because the
        // folder may already be there.
        mkdir(FolderOf(m_path).c_str(), 0700);
        Write(m_path, text);
    }

    std::string m_home;
    std::string m_path;
};

TEST_F(ProfileTest, LivesInTheKeysFolderOfTheConfigurationHome)
{
    EXPECT_EQ(GetProfilePath(), m_home + "/Local AppWizard-Generated Applications/Wixen.ini");
    // No folder or file has been prepared here, so this write has to create both.
    ASSERT_TRUE(WriteProfileInt("Transparency", "Level", 200));
    EXPECT_NE(Read(m_path).find("[Transparency]\nLevel=200\n"), std::string::npos)
        << "file holds:\n" << Read(m_path);

    SetRegistryKey("Other Key");
    EXPECT_EQ(GetProfilePath(), m_home + "/Other Key/Wixen.ini");
    // 200 was stored under the first key. Reading the default 255 shows that nothing carries over.
    EXPECT_EQ(GetProfileInt("Transparency", "Level", 255), 255u) << "another key is another profile";
    // An empty name, a dot name or a name with a slash would not be one plain folder below the
    // home. Such a key is ignored and the last accepted one stays in force.
    for (const char *ignored : {"", ".", "..", "a/b"}) {
        SetRegistryKey(ignored);
        EXPECT_EQ(GetProfilePath(), m_home + "/Other Key/Wixen.ini") << "case key \"" << ignored << '"';
    }
}

TEST_F(ProfileTest, FollowsTheConfigurationHomeAtEveryCall)
{
    ASSERT_TRUE(WriteProfileString("Fonts", "Console_Name", "first"));
    // m_home and m_path go on naming the first home after the second call to IsolateConfigHome,
    // which is what lets the test go back to it below.
    const std::string first = m_home;
    const std::string second = TestProfile::IsolateConfigHome();
    EXPECT_EQ(GetProfileString("Fonts", "Console_Name"), "");
    ASSERT_TRUE(WriteProfileString("Fonts", "Console_Name", "second"));

    setenv("XDG_CONFIG_HOME", first.c_str(), 1);
    EXPECT_EQ(GetProfileString("Fonts", "Console_Name"), "first");

    // Unset, empty or relative, it gives way to ~/.config.
    setenv("HOME", second.c_str(), 1);
    // The cast gives the list one element type. A bare nullptr beside string literals would leave
    // the compiler unable to deduce it.
    for (const char *value : {static_cast<const char *>(nullptr), "", "relative/config"}) {
        if (value) {
            setenv("XDG_CONFIG_HOME", value, 1);
        } else {
            // The null pointer stands for "not set at all", which is a different case from set but
            // empty and which setenv cannot express.
            unsetenv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(GetProfilePath(), second + "/.config/Local AppWizard-Generated Applications/Wixen.ini")
            << "case XDG_CONFIG_HOME " << (value ? value : "unset");
    }
}

TEST_F(ProfileTest, MissingEntriesGiveTheReadersDefault)
{
    EXPECT_EQ(GetProfileInt("Colors", "Form", 0x123456), 0x123456u);
    // The default is passed as an int and returned as a UINT, so -1 comes back as 0xFFFFFFFF with
    // its bits unchanged.
    EXPECT_EQ(GetProfileInt("Colors", "Form", -1), 0xFFFFFFFFu);
    EXPECT_EQ(GetProfileString("Fonts", "Console_Desc"), "");
    EXPECT_EQ(GetProfileString("Fonts", "Console_Desc", "fallback"), "fallback");
    EXPECT_FALSE(FilesIn(FolderOf(m_path)).count("Wixen.ini")) << "reading creates nothing";

    ASSERT_TRUE(WriteProfileString("Fonts", "Console_Desc", ""));
    EXPECT_EQ(GetProfileString("Fonts", "Console_Desc", "fallback"), "")
        << "an entry stored empty is not missing";
}

TEST_F(ProfileTest, IntegersReadBackAsTheSame32Bits)
{
    // Colours with the top byte set do not fit a positive int: 0xFF000000 is stored as -16777216
    // and has to read back as 0xFF000000. The default 7 is not in the list, so a lost entry cannot
    // pass for a stored one.
    for (const int value : {0, 1, 255, -1, INT_MIN, INT_MAX, int(0xFF000000u), int(0x00C8C8C8)}) {
        ASSERT_TRUE(WriteProfileInt("Colors", "Console text", value)) << "case " << value;
        EXPECT_EQ(GetProfileInt("Colors", "Console text", 7), UINT(value)) << "case " << value;
        // The line break is part of the search text, so that a longer number beginning with the
        // same digits does not match.
        EXPECT_NE(Read(m_path).find("Console text=" + std::to_string(value) + "\n"), std::string::npos)
            << "stored as decimal text, case " << value;
    }
}

TEST_F(ProfileTest, TextReadsBackAsWritten)
{
    // Each value holds something a line-based file could lose or misread: outer blanks, line
    // breaks, backslashes, equals signs, or text shaped like a section or comment. The backslash
    // followed by n must stay distinct from a real line break. The last literal is split because
    // the "e" would otherwise be read as another digit of the hex escape.
    const std::string values[] = {
        "-11:0:0:0:400:0:0:0:0:1:2:0:34", "Lucida Sans Unicode", " leading blank",
        "trailing blank ", " ", "two\nlines", "carriage\rreturn", "tab\there", "back\\slash",
        "\\n is not a line break", "a=b=c", "[Section]", "; not a comment", "Gr\xC3\xBC\xC3\x9F" "e",
    };
    for (const std::string &value : values) {
        ASSERT_TRUE(WriteProfileString("Fonts", "Console_Name", value.c_str())) << "case " << value;
        EXPECT_EQ(GetProfileString("Fonts", "Console_Name"), value) << "case " << value;
        // Parsing the file's text directly shows that the value is really on disk and can be read
        // without going through GetProfileString.
        ProfileDocument stored(Read(m_path));
        EXPECT_EQ(stored.Value("Fonts", "Console_Name"), value) << "case " << value;
        // The value "[Section]" must not open a section of that name when the file is parsed.
        EXPECT_FALSE(stored.Value("Section", "anything")) << "case " << value;
    }
    const std::string text = Read(m_path);
    // All the values went to the same entry, one after the other, so the file still has two lines.
    // A third line break would mean a duplicate entry or a value stored with its break unescaped.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << "one header and one entry line:\n" << text;
}

TEST_F(ProfileTest, NamesMatchWithoutRegardToCaseAndKeepTheirFirstSpelling)
{
    ASSERT_TRUE(WriteProfileInt("Colors", "Console focus Text", 0x80));
    EXPECT_EQ(GetProfileInt("Colors", "Console focus text", 0), 0x80u);
    EXPECT_EQ(GetProfileInt("COLORS", "CONSOLE FOCUS TEXT", 0), 0x80u);
    EXPECT_EQ(GetProfileInt("colors", "console focus text", 0), 0x80u);

    // 0x81 is 129 in decimal. Comparing the whole file shows that neither a second section nor a
    // second entry was added and that the spelling of the first write stayed.
    ASSERT_TRUE(WriteProfileInt("colors", "CONSOLE FOCUS TEXT", 0x81));
    EXPECT_EQ(Read(m_path), "[Colors]\nConsole focus Text=129\n")
        << "the second write changes the value of the same entry";
}

TEST_F(ProfileTest, WriteKeepsEverythingElseInTheFile)
{
    // The text mixes what a write must step around: comments, an unknown entry, a line without an
    // equals sign, and a "Console text" in another section that must not be taken for the one in
    // Colors.
    const std::string before =
        "; written by hand\n"
        "[Colors]\n"
        "Console background = 0\n"
        "# a note inside a section\n"
        "Unknown=keep me\n"
        "\n"
        "[Other]\n"
        "Console text=1\n"
        "not an entry\n";
    StoreFile(before);
    ASSERT_TRUE(WriteProfileInt("Colors", "Console text", 5));
    ASSERT_TRUE(WriteProfileInt("Colors", "Console background", 9));
    ASSERT_TRUE(WriteProfileInt("Transparency", "Level", 128));
    // A changed entry keeps its text up to the equals sign, so "Console background = 0" becomes
    // "Console background =9". A new entry goes right after the last entry of its section, ahead
    // of the blank line. A new section goes at the end, set off by a blank line.
    EXPECT_EQ(Read(m_path),
              "; written by hand\n"
              "[Colors]\n"
              "Console background =9\n"
              "# a note inside a section\n"
              "Unknown=keep me\n"
              "Console text=5\n"
              "\n"
              "[Other]\n"
              "Console text=1\n"
              "not an entry\n"
              "\n"
              "[Transparency]\n"
              "Level=128\n");
    EXPECT_EQ(GetProfileInt("Other", "Console text", 0), 1u);
}

TEST_F(ProfileTest, KeepsTheFilesPermissionsAndLinks)
{
    const std::string elsewhere = m_home + "/dotfiles-Wixen.ini";
    Write(elsewhere, "[Colors]\nForm=1\n");
    // Set explicitly so that the mode does not depend on the umask, and chosen to differ from the
    // 0600 that a private new file would have.
    chmod(elsewhere.c_str(), 0640);
    mkdir(FolderOf(m_path).c_str(), 0700);
    ASSERT_EQ(symlink(elsewhere.c_str(), m_path.c_str()), 0) << std::strerror(errno);

    ASSERT_TRUE(WriteProfileInt("Colors", "Form", 2));
    struct stat status;
    // lstat looks at the link itself, while the stat further down follows it to the target.
    // Renaming a new file over m_path would turn the link into a regular file and leave the target
    // with Form=1.
    ASSERT_EQ(lstat(m_path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode)) << "the profile is still a link";
    EXPECT_EQ(Read(elsewhere), "[Colors]\nForm=2\n");
    ASSERT_EQ(stat(elsewhere.c_str(), &status), 0);
    // The mask drops the file type bits and keeps the permission bits, including setuid, setgid
    // and sticky.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

struct DamagedCase {
    const char *name;
    // The file's content byte for byte; it may hold NUL bytes and may lack a final line break.
    std::string text;
    // Each probe: section, entry, what it reads as ("" for missing, with
    // the default -1 for integers shown as "missing").
    std::vector<std::vector<std::string>> probes;
};

// Each row of the table runs as a test of its own, with the fresh home that ProfileTest sets up.
class DamagedFileTest : public ProfileTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedFileTest, ReadsAsMissingOnlyWhatIsDamaged)
{
    const DamagedCase &c = GetParam();
    StoreFile(c.text);
    for (const auto &probe : c.probes) {
        // 12345 occurs as a value in no row, so getting it back means the default was used. That
        // covers an absent entry as well as one whose text is not a valid number.
        const UINT number = GetProfileInt(probe[0].c_str(), probe[1].c_str(), 12345);
        const std::string shown = number == 12345u ? "missing" : std::to_string(number);
        EXPECT_EQ(shown, probe[2]) << "case " << c.name << ", reading " << probe[0] << "/" << probe[1];
    }
    // A write over the damage keeps the damaged lines as they were.
    ASSERT_TRUE(WriteProfileInt("Added", "Entry", 1)) << "case " << c.name;
    // Only the front of the file is compared, since the new section follows it. For the row
    // without a final line end, the text up to "Form=6" must still be the prefix.
    EXPECT_EQ(Read(m_path).substr(0, c.text.size()), c.text) << "case " << c.name;
    EXPECT_EQ(GetProfileInt("Added", "Entry", 0), 1u) << "case " << c.name;
}

// Rows with NUL bytes give their length, since a string built from a bare literal would stop at
// the first NUL. Numbers are accepted from -2147483648 to 4294967295, and a negative one shows as
// its unsigned twin. In the repeated section the first Form wins, giving 1 and not 9, yet Level is
// still found in the second part. After the section line without its bracket, Level belongs
// neither to Colors nor to Transparency.
INSTANTIATE_TEST_SUITE_P(Table, DamagedFileTest, ::testing::Values(
    DamagedCase{"binary garbage",
                std::string("\x00\xFF\xFE[\x01\x02=\x7F\n\x89PNG\r\n\x1A\n", 17) + "[Colors]\nForm=7\n",
                {{"Colors", "Form", "7"}, {"Colors", "Console text", "missing"}}},
    DamagedCase{"only garbage", std::string("\x00\x01\x02\xFF\xFE\xFD", 6),
                {{"Colors", "Form", "missing"}}},
    DamagedCase{"section line without its bracket",
                "[Colors]\nForm=1\n[Transparency\nLevel=2\n[Fonts]\nSize=3\n",
                {{"Colors", "Form", "1"}, {"Colors", "Level", "missing"},
                 {"Transparency", "Level", "missing"}, {"Fonts", "Size", "3"}}},
    DamagedCase{"value with no equals sign", "[Colors]\nForm 7\nConsole text=8\n",
                {{"Colors", "Form", "missing"}, {"Colors", "Form 7", "missing"},
                 {"Colors", "Console text", "8"}}},
    DamagedCase{"numbers too large for 32 bits",
                "[Colors]\nA=4294967295\nB=4294967296\nC=-2147483648\nD=-2147483649\n"
                "E=99999999999999999999999\n",
                {{"Colors", "A", "4294967295"}, {"Colors", "B", "missing"},
                 {"Colors", "C", "2147483648"}, {"Colors", "D", "missing"}, {"Colors", "E", "missing"}}},
    DamagedCase{"text where a number belongs",
                "[Colors]\nA=red\nB=12px\nC=0x10\nD=\nE=-\nF= +42 \nG=1 2\n",
                {{"Colors", "A", "missing"}, {"Colors", "B", "missing"}, {"Colors", "C", "missing"},
                 {"Colors", "D", "missing"}, {"Colors", "E", "missing"}, {"Colors", "F", "42"},
                 {"Colors", "G", "missing"}}},
    DamagedCase{"entries before any section", "Form=1\n[Colors]\nForm=2\n",
                {{"Colors", "Form", "2"}, {"", "Form", "missing"}}},
    DamagedCase{"Windows line ends and a byte-order mark",
                "\xEF\xBB\xBF[Colors]\r\nForm=5\r\n",
                {{"Colors", "Form", "5"}}},
    DamagedCase{"no line end at the end", "[Colors]\nForm=6",
                {{"Colors", "Form", "6"}}},
    DamagedCase{"a section repeated", "[Colors]\nForm=1\n[Fonts]\n[colors]\nLevel=4\nForm=9\n",
                {{"Colors", "Form", "1"}, {"Colors", "Level", "4"}}}),
    [](const auto &info) {
        std::string name = info.param.name;
        // googletest accepts only letters, digits and underscores in these names, so "binary
        // garbage" becomes "binary_garbage". The cast is needed because isalnum is undefined for
        // negative char values.
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        return name;
    });

TEST_F(ProfileTest, NamesThatCannotBeStoredAreRefused)
{
    // None of these names would read back as itself: outer blanks are dropped, a line is split at
    // its first equals sign, a line break ends it, and a bracket or comment sign at the edge
    // changes what kind of line it is.
    const char *names[] = {"", " padded", "padded ", "a=b", "two\nlines", "[bracket", "close]",
                           "; comment", "# comment"};
    for (const char *name : names) {
        EXPECT_FALSE(WriteProfileInt(name, "Entry", 1)) << "case section \"" << name << '"';
        EXPECT_FALSE(WriteProfileInt("Section", name, 1)) << "case entry \"" << name << '"';
    }
    EXPECT_FALSE(WriteProfileString(nullptr, "Entry", "x"));
    EXPECT_FALSE(WriteProfileString("Section", nullptr, "x"));
    EXPECT_EQ(GetProfileInt(nullptr, nullptr, 3), 3u);
    EXPECT_FALSE(FilesIn(FolderOf(m_path)).count("Wixen.ini")) << "nothing was written";
}

// Failed writes: the program goes on, the old file stays as it was and no
// temporary file is left behind.
class FailedWriteTest : public ProfileTest
{
protected:
    void SetUp() override
    {
        ProfileTest::SetUp();
        // This write also creates the lock file, which is why the listing in ExpectOldFileKept
        // expects two names.
        ASSERT_TRUE(WriteProfileInt("Colors", "Form", 42));
        m_before = Read(m_path);
    }

    // Checks the bytes, the reader and the folder listing. The listing is compared whole, so a
    // leftover under whatever name makes it fail. The lock file is meant to stay.
    void ExpectOldFileKept(const char *what)
    {
        EXPECT_EQ(Read(m_path), m_before) << what;
        EXPECT_EQ(GetProfileInt("Colors", "Form", 0), 42u) << what;
        EXPECT_EQ(FilesIn(FolderOf(m_path)), (std::set<std::string>{"Wixen.ini", "Wixen.ini.lock"}))
            << what << ": no temporary file is left";
    }

    std::string m_before;
};

TEST_F(FailedWriteTest, ReadOnlyFolder)
{
    if (geteuid() == 0) {
        GTEST_SKIP() << "permission bits do not stop root; see FullDisk and FolderCannotBeMade";
    }
    const std::string folder = FolderOf(m_path);
    // Mode 0500 still allows listing and entering the folder, but no file can be created in it or
    // renamed into place.
    ASSERT_EQ(chmod(folder.c_str(), 0500), 0);
    const BOOL written = WriteProfileInt("Colors", "Form", 7);
    // Write access is restored before anything is checked, so a failed expectation does not leave
    // a locked folder behind.
    chmod(folder.c_str(), 0700);
    EXPECT_FALSE(written);
    ExpectOldFileKept("read-only folder");
}

TEST_F(FailedWriteTest, FullDisk)
{
    // A file-size limit makes the write of the new content fail part way, as
    // a full disk does, whoever runs the test.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the limit raises SIGXFSZ, which by default kills the process. When it is
        // ignored, the write call fails with an error instead, and that is the path under test.
        signal(SIGXFSZ, SIG_IGN);
        // Sixteen bytes is less than even the old file, whose "[Colors]" and "Form=42" lines take
        // 17, so the new content of over 4096 bytes cannot be completed.
        const rlimit limit{16, 16};
        setrlimit(RLIMIT_FSIZE, &limit);
        const std::string big(4096, 'x');
        // The exit code is 0 when the write reported failure, as it should. _exit skips the test
        // framework's clean-up and the flushing of output buffers copied from the parent.
        _exit(WriteProfileString("Colors", "Big", big.c_str()) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the writer must not crash";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write must report failure";
    ExpectOldFileKept("full disk");
}

TEST_F(FailedWriteTest, ProfileCannotBeRead)
{
    // Something that is there but cannot be read must not be replaced by a
    // file holding only the new entry.
    ASSERT_EQ(unlink(m_path.c_str()), 0);
    // A directory in the profile's place cannot be read as a file by any user, so this case also
    // works for root, unlike one built on permission bits.
    ASSERT_EQ(mkdir(m_path.c_str(), 0700), 0);
    EXPECT_FALSE(WriteProfileInt("Colors", "Form", 7));
    struct stat status;
    ASSERT_EQ(stat(m_path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(GetProfileInt("Colors", "Form", 3), 3u);
}

TEST_F(FailedWriteTest, BatchReportsWhyItStoredNothing)
{
    ASSERT_EQ(unlink(m_path.c_str()), 0);
    ASSERT_EQ(mkdir(m_path.c_str(), 0700), 0);
    ProfileBatch batch;
    // Inside a batch the return value only says that the entry was accepted. A failure to store
    // shows up in the result of Commit.
    EXPECT_TRUE(WriteProfileInt("Colors", "Form", 7)) << "gathered, not yet stored";
    const ProfileStoreResult result = batch.Commit();
    EXPECT_EQ(result.status, ProfileStoreResult::Status::Failed);
    EXPECT_EQ(result.error, EISDIR);
    struct stat status;
    ASSERT_EQ(stat(m_path.c_str(), &status), 0);
    EXPECT_TRUE(S_ISDIR(status.st_mode));
}

TEST_F(FailedWriteTest, FolderCannotBeMade)
{
    // A configuration home below a regular file cannot exist, even for root.
    const std::string file = m_home + "/plain-file";
    Write(file, "");
    // Creating a folder below a regular file fails because a part of the path is not a directory.
    // Permissions play no part in it.
    setenv("XDG_CONFIG_HOME", (file + "/config").c_str(), 1);
    EXPECT_FALSE(WriteProfileInt("Colors", "Form", 7));
    EXPECT_EQ(GetProfileInt("Colors", "Form", 3), 3u);
    // ExpectOldFileKept reads through GetProfileInt, which looks up the home at each call, so the
    // real home has to be back first.
    setenv("XDG_CONFIG_HOME", m_home.c_str(), 1);
    ExpectOldFileKept("folder cannot be made");
}

// The twelve entries the program keeps.
const std::pair<const char *, const char *> kProgramEntries[] = {
    {"Colors", "Console background"}, {"Colors", "Console text"},
    {"Colors", "Console focus background"}, {"Colors", "Console focus Text"},
    {"Colors", "Command background"}, {"Colors", "Command text"}, {"Colors", "Form"},
    {"Fonts", "Console_Desc"}, {"Fonts", "Console_Name"}, {"Fonts", "Command_Desc"},
    {"Fonts", "Command_Name"}, {"Transparency", "Level"},
};

// Each writer makes 15 rounds of 13 writes, 195 in all. The failure count travels as an exit
// status, which keeps only eight bits: with 20 rounds, 256 failures out of 260 would read as 0.
constexpr int kRounds = 15;

// Writes the twelve entries with values of `writer` and entries of its own,
// round after round; exits with the number of failed writes.
[[noreturn]] void RunWriter(int writer, int startSignal)
{
    char go;
    // Nothing is ever sent. The read returns 0 once the last write end of the pipe is closed,
    // which releases both writers together; only an interrupted call is repeated.
    while (read(startSignal, &go, 1) < 0 && errno == EINTR) {
    }
    int failures = 0;
    const std::string value = std::to_string(writer);
    for (int round = 0; round < kRounds; ++round) {
        for (const auto &[section, entry] : kProgramEntries) {
            failures += !WriteProfileString(section, entry, value.c_str());
        }
        // The name is unique to writer and round, so a write that overwrote the other process's
        // change shows up as a missing entry.
        const std::string own = "Writer " + value + " round " + std::to_string(round);
        failures += !WriteProfileInt("Rounds", own.c_str(), round);
    }
    _exit(failures);
}

TEST_F(ProfileTest, TwoProcessesWritingAtOnceLoseNothing)
{
    // Stored before the writers start and touched by neither, so a read without it can only come
    // from an incomplete file.
    ASSERT_TRUE(WriteProfileString("Guard", "Sentinel", "present"));
    int start[2];
    ASSERT_EQ(pipe(start), 0);
    pid_t writers[2];
    for (int i = 0; i < 2; ++i) {
        writers[i] = fork();
        ASSERT_GE(writers[i], 0);
        if (writers[i] == 0) {
            // The child must close its own copy of the write end, or its read would wait for an
            // end of file that it is itself holding back.
            close(start[1]);
            RunWriter(i + 1, start[0]);
        }
    }
    close(start[0]);
    close(start[1]); // both start now

    // Meanwhile a reader must always see a whole file.
    int halfFiles = 0;
    int running = 2;
    int exitCodes[2] = {-1, -1};
    while (running > 0) {
        halfFiles += GetProfileString("Guard", "Sentinel") != "present";
        for (int i = 0; i < 2; ++i) {
            int status = 0;
            // -1 marks a writer not yet collected. With WNOHANG waitpid returns 0 while the child
            // still runs, so the loop goes on reading.
            if (exitCodes[i] == -1 && waitpid(writers[i], &status, WNOHANG) == writers[i]) {
                // 1000 lies outside the range of exit statuses, 0 to 255, so a writer ended by a
                // signal cannot be mistaken for one that counted failures.
                exitCodes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : 1000;
                --running;
            }
        }
    }
    EXPECT_EQ(exitCodes[0], 0) << "failed writes of the first writer";
    EXPECT_EQ(exitCodes[1], 0) << "failed writes of the second writer";
    EXPECT_EQ(halfFiles, 0) << "reads that found the sentinel missing";

    // Every line is a section or an entry, each entry appears once, holds one
    // of the two values, and no writer's round was lost.
    const std::string text = Read(m_path);
    std::istringstream lines(text);
    // A multiset keeps duplicates, so an entry written twice counts as 2. Names are gathered
    // without their section, which works because the twelve entry names differ from one another.
    std::multiset<std::string> names;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line.front() == '[') {
            EXPECT_TRUE(line.empty() || line.back() == ']') << "damaged line: " << line;
            continue;
        }
        ASSERT_NE(line.find('='), std::string::npos) << "damaged line: " << line;
        names.insert(line.substr(0, line.find('=')));
    }
    for (const auto &[section, entry] : kProgramEntries) {
        EXPECT_EQ(names.count(entry), 1u) << entry << " in:\n" << text;
        const std::string value = GetProfileString(section, entry);
        EXPECT_TRUE(value == "1" || value == "2") << section << "/" << entry << " holds " << value;
    }
    for (int writer = 1; writer <= 2; ++writer) {
        for (int round = 0; round < kRounds; ++round) {
            const std::string own = "Writer " + std::to_string(writer) + " round " + std::to_string(round);
            // The default -1 reads as 0xFFFFFFFF and matches no round. A default of 0 would hide
            // the loss of round 0.
            EXPECT_EQ(GetProfileInt("Rounds", own.c_str(), -1), UINT(round)) << own << " was lost";
        }
    }
}

// The twelve entries, each set to `value`, in one batch.
ProfileStoreResult SaveAll(const std::string &value,
                           ProfileFile::LockPatience patience = ProfileFile::kWaitForLock)
{
    // While this object lives, the writes of this thread are gathered, and Commit stores them in
    // one go. `patience` says how long Commit may wait for the lock.
    ProfileBatch batch;
    for (const auto &[section, entry] : kProgramEntries) {
        WriteProfileString(section, entry, value.c_str());
    }
    return batch.Commit(patience);
}

// The values the twelve entries hold now, one each.
std::set<std::string> StoredValues()
{
    // A set folds equal values together: one element means all twelve entries agree, two or more
    // mean a mix. An absent entry adds "missing".
    std::set<std::string> values;
    for (const auto &[section, entry] : kProgramEntries) {
        values.insert(GetProfileString(section, entry, "missing"));
    }
    return values;
}

TEST_F(ProfileTest, BatchStoresItsWritesTogetherAtTheCommit)
{
    const std::string before = "[Colors]\nForm=1\n; by hand\n";
    StoreFile(before);
    {
        ProfileBatch batch;
        ASSERT_TRUE(WriteProfileInt("Colors", "Form", 2));
        ASSERT_TRUE(WriteProfileString("Fonts", "Console_Name", "Mono"));
        ASSERT_TRUE(WriteProfileInt("Transparency", "Level", 9));
        EXPECT_FALSE(WriteProfileInt("Colors", "a=b", 1)) << "a name that cannot be stored is refused at once";
        EXPECT_EQ(Read(m_path), before) << "nothing is stored before the commit";
        EXPECT_EQ(GetProfileInt("Colors", "Form", 0), 2u) << "this thread reads what it gathered";
        UINT seenElsewhere = 0;
        // The gathered writes belong to the thread that made the batch. Joining at once makes the
        // result ready to read on the next line.
        std::thread([&] { seenElsewhere = GetProfileInt("Colors", "Form", 0); }).join();
        EXPECT_EQ(seenElsewhere, 1u) << "another thread reads the stored file";
        {
            ProfileBatch inner;
            ASSERT_TRUE(WriteProfileInt("Colors", "Console text", 5));
            // The inner commit reports Stored although the file has not changed yet; its entry is
            // handed to the outer batch, whose commit writes it.
            EXPECT_EQ(inner.Commit().status, ProfileStoreResult::Status::Stored);
        }
        EXPECT_EQ(Read(m_path), before) << "a batch inside another one joins it";
        EXPECT_EQ(batch.Commit().status, ProfileStoreResult::Status::Stored);
    }
    EXPECT_EQ(Read(m_path),
              "[Colors]\nForm=2\nConsole text=5\n; by hand\n\n[Fonts]\nConsole_Name=Mono\n\n"
              "[Transparency]\nLevel=9\n");

    ASSERT_TRUE(WriteProfileInt("Colors", "Form", 3));
    EXPECT_EQ(GetProfileInt("Colors", "Form", 0), 3u) << "after the commit each write is stored at once";
    {
        // No commit follows, so it is the destructor at the end of this block that stores the
        // value.
        ProfileBatch uncommitted;
        ASSERT_TRUE(WriteProfileInt("Colors", "Form", 4));
    }
    EXPECT_EQ(GetProfileInt("Colors", "Form", 0), 4u) << "a batch that goes uncommitted stores what it holds";
}

// A child process that holds an advisory lock on a file (made if missing)
// until it is released or killed, as another writer would.
class LockHolder
{
public:
    // Returns only after the child has reported on the `ready` pipe, so the lock is already held
    // when the test goes on. A separate process is used so that it can be killed like a real
    // writer.
    explicit LockHolder(const std::string &path)
    {
        int ready[2];
        EXPECT_EQ(pipe(ready), 0);
        EXPECT_EQ(pipe(m_release), 0);
        m_child = fork();
        if (m_child == 0) {
            close(ready[0]);
            // Without this the child would hold the write end itself and never see the end of file
            // that tells it to let go.
            close(m_release[1]);
            const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
            // The descriptor is left open on purpose: the lock lasts until the child exits and the
            // system closes it.
            const char locked = file >= 0 && flock(file, LOCK_EX) == 0 ? 'y' : 'n';
            (void)!write(ready[1], &locked, 1);
            // Blocks until End closes the other end of the pipe or a signal kills the child.
            char ignored;
            (void)!read(m_release[0], &ignored, 1);
            _exit(0);
        }
        close(ready[1]);
        close(m_release[0]);
        char locked = 'n';
        EXPECT_EQ(read(ready[0], &locked, 1), 1);
        EXPECT_EQ(locked, 'y') << "the holder did not get the lock of " << path;
        close(ready[0]);
    }
    ~LockHolder() { End(0); }

    // The holder lets go, as a writer that is done.
    void Release() { End(0); }
    // The holder dies, as a writer killed half-way.
    void Kill() { End(SIGKILL); }

private:
    // Closing the write end wakes a child that was not killed, and it exits. Waiting for it
    // afterwards means the lock is gone when End returns. Setting m_child to -1 turns later calls
    // into no-ops, so the destructor can follow Release or Kill.
    void End(int signalNumber)
    {
        if (m_child <= 0) {
            return;
        }
        if (signalNumber != 0) {
            kill(m_child, signalNumber);
        }
        close(m_release[1]);
        waitpid(m_child, nullptr, 0);
        m_child = -1;
    }

    pid_t m_child = -1;
    int m_release[2] = {-1, -1};
};

TEST_F(ProfileTest, KillDuringABatchLeavesEveryOldValueOrEveryNewOne)
{
    // Gives the first round a complete old state, in case its writer is killed before it has
    // finished one save.
    ASSERT_TRUE(SaveAll("0").stored());
    for (int round = 1; round <= 30; ++round) {
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            for (int save = 0;; ++save) {
                // Save 12 of round 3 writes 3012 to all twelve entries, so entries left from two
                // different saves show up as two values.
                SaveAll(std::to_string(round * 1000 + save));
            }
        }
        // Kills land at different points of a save from round to round.
        std::this_thread::sleep_for(std::chrono::microseconds(300 * round));
        kill(writer, SIGKILL);
        waitpid(writer, nullptr, 0);
        const std::set<std::string> values = StoredValues();
        EXPECT_EQ(values.size(), 1u) << "round " << round << ": the twelve entries hold a mix of saves";
        // Needed beside the size check: if all the entries were lost, the set would be
        // {"missing"}, which also has one element.
        EXPECT_EQ(values.count("missing"), 0u) << "round " << round;
    }
    // A save that runs to its end has to clear away whatever temporary files the killed writers
    // left.
    ASSERT_TRUE(SaveAll("last").stored());
    EXPECT_EQ(FilesIn(FolderOf(m_path)), (std::set<std::string>{"Wixen.ini", "Wixen.ini.lock"}))
        << "the killed writers' temporary files outlived the next save";
}

TEST_F(ProfileTest, NextSaveRemovesADeadWritersTemporaryFileAndKeepsALiveOnes)
{
    ASSERT_TRUE(SaveAll("old").stored());
    const std::string folder = FolderOf(m_path);
    // The holder creates the file under a temporary name and locks it. After the kill the
    // half-written file remains but its lock is gone, and that tells it apart from the live one,
    // whose lock is still held.
    LockHolder dead(m_path + ".k1LLed");
    Write(m_path + ".k1LLed", "[Colors]\nConsole backgr");
    dead.Kill();
    LockHolder live(m_path + ".w0rk1n");
    // Names that are not of the temporary files' pattern belong to someone
    // else; nor is a suffix all of one kind of character, as a person's name
    // for a copy is ("backup", "202412").
    for (const char *other : {"Wixen.ini.backup", "Wixen.ini.202412", "Wixen.ini.ab-cde", "Wixen.ini.abcde",
                              "Other.ini.abcdef"}) {
        Write(folder + "/" + other, "keep");
    }

    ASSERT_TRUE(SaveAll("new").stored());
    EXPECT_EQ(FilesIn(folder),
              (std::set<std::string>{"Wixen.ini", "Wixen.ini.lock", "Wixen.ini.w0rk1n", "Wixen.ini.backup",
                                     "Wixen.ini.202412", "Wixen.ini.ab-cde", "Wixen.ini.abcde", "Other.ini.abcdef"}));
    EXPECT_EQ(StoredValues(), std::set<std::string>{"new"});

    live.Release();
    ASSERT_TRUE(SaveAll("after").stored());
    EXPECT_FALSE(FilesIn(folder).count("Wixen.ini.w0rk1n")) << "once its writer is gone it is stale too";
}

TEST_F(ProfileTest, BoundedWaitForAHeldLockStoresWithoutItWhenThePatienceRunsOut)
{
    ASSERT_TRUE(SaveAll("old").stored());
    // Keeps the lock until the end of the test, so the commit below cannot obtain it however long
    // it waits.
    LockHolder holder(m_path + ".lock");
    const ProfileStoreResult result = SaveAll("new", std::chrono::milliseconds(100));
    // The values are stored all the same, and the separate status tells the caller that another
    // writer may have been at work.
    EXPECT_EQ(result.status, ProfileStoreResult::Status::StoredWithoutLock);
    EXPECT_EQ(StoredValues(), std::set<std::string>{"new"});
}

TEST_F(ProfileTest, BoundedWaitTakesALockThatIsReleasedInTime)
{
    ASSERT_TRUE(SaveAll("old").stored());
    LockHolder holder(m_path + ".lock");
    // The main thread is busy waiting inside Commit, so the release has to come from another
    // thread. It uses `holder` by reference and must be joined before that goes out of scope.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        holder.Release();
    });
    // Sixty seconds is far more than the 100 ms until the release, so a slow machine does not run
    // out of patience. The status Stored then shows that the lock was really taken.
    const ProfileStoreResult result = SaveAll("new", std::chrono::seconds(60));
    releaser.join();
    EXPECT_EQ(result.status, ProfileStoreResult::Status::Stored);
    EXPECT_EQ(StoredValues(), std::set<std::string>{"new"});
}

TEST(ProfileIntegerTest, ParsesDecimal32BitNumbersOnly)
{
    const struct {
        const char *text;
        bool valid;
        UINT value;
    } cases[] = {
        {"0", true, 0}, {"255", true, 255}, {"  17\t", true, 17}, {"+5", true, 5},
        {"-1", true, 0xFFFFFFFFu}, {"-16777216", true, 0xFF000000u}, {"4278190080", true, 0xFF000000u},
        {"00000000000000000042", true, 42}, {"4294967296", false, 0}, {"-2147483649", false, 0},
        {"", false, 0}, {"+", false, 0}, {"--1", false, 0}, {"1e3", false, 0}, {"0x1F", false, 0},
        {"12 34", false, 0}, {"- 1", false, 0},
    };
    for (const auto &c : cases) {
        const std::optional<UINT> parsed = ParseProfileInteger(c.text);
        EXPECT_EQ(parsed.has_value(), c.valid) << "case \"" << c.text << '"';
        // Both conditions are needed: an empty result must not be dereferenced, and a number
        // wrongly accepted has no expected value to compare with.
        if (parsed && c.valid) {
            EXPECT_EQ(*parsed, c.value) << "case \"" << c.text << '"';
        }
    }
}

} // namespace
