// Starting real children: what a child gets, how it fails to
// start, and that every child is reaped.

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <poll.h>

#include "platform/ChildProcess.h"
#include "platform/Descriptors.h"
#include "platform/SystemShell.h"
#include "support/ChildTesting.h"
#include "support/ProbeReport.h"

namespace {

using namespace ChildTesting;
using wixen::kernel::ChildProcess;
using wixen::kernel::ChildStream;
using wixen::kernel::SpawnRequest;
using wixen::kernel::spawnChild;

// Whether `child` ends within `milliseconds` (-1: waits without end), by
// its pidfd, as the reader waits for it.
bool EndsWithin(const ChildProcess &child, int milliseconds)
{
    // A pidfd becomes readable when its process ends, so waiting this way neither reaps the child
    // nor takes its exit code.
    pollfd entry{child.pidfd(), POLLIN, 0};
    // Poll returns the number of ready descriptors: 1 if the child has ended, 0 if the time ran
    // out.
    return wixen::posix::Poll(&entry, 1, milliseconds) == 1;
}

// A child started on pipes: its standard input is ours to write, its
// output and error ours to read.
class PipedChild
{
public:
    // 0, or the errno of the failed start.
    int Start(const std::string &commandLine, const std::string &directory = {},
              std::optional<std::vector<std::string>> environment = std::nullopt)
    {
        wixen::posix::Pipe output;
        wixen::posix::Pipe input;
        EXPECT_EQ(wixen::posix::OpenPipe(&output), 0);
        EXPECT_EQ(wixen::posix::OpenPipe(&input), 0);
        SpawnRequest request = CommandLineRequest(commandLine.c_str(), ShellConnection::Pipes);
        request.workingDirectory = directory;
        request.environment = std::move(environment);
        request.input = ChildStream::from(input.read.get());
        request.output = ChildStream::from(output.write.get());
        // Output and error share one write end, so both arrive in a single stream in the order the
        // child wrote them.
        request.error = ChildStream::from(output.write.get());
        const int error = spawnChild(request, &m_child);
        if (error == 0) {
            EXPECT_GT(m_child->pid(), 0);
        }
        // Only our ends are kept. The child's ends stay in the local pipes and close on return. If
        // we held on to the output's write end, reading to the end would never finish.
        m_input = std::move(input.write);
        m_output = std::move(output.read);
        return error;
    }

    // Gives the child the end of its standard input, which is what lets a probe started with
    // --wait-input go on and exit.
    void CloseInput() { m_input.reset(); }

    // Everything the child writes until its output ends.
    std::string ReadAll() { return ReadUntil(""); }

    // Reads just up to the report's closing line, so it also works for a child that keeps running
    // afterwards. Without a report, the test is marked as failed and an empty one is returned.
    ProbeReport Report()
    {
        const std::vector<ProbeReport> reports = ParseProbeReports(ReadUntil("end\n"));
        EXPECT_EQ(reports.size(), 1u);
        return reports.empty() ? ProbeReport() : reports.front();
    }

    const std::shared_ptr<ChildProcess> &Child() const { return m_child; }
    // Lets go of the process object only. The pipes stay open, so the child can still be told to
    // end through its input.
    void DropChild() { m_child.reset(); }

private:
    // Reads until `mark` has come (the child may go on running), or to the
    // end for an empty mark.
    std::string ReadUntil(const std::string &mark)
    {
        std::string text;
        char buffer[512];
        std::size_t read = 0;
        // The whole text is searched after each read, because the mark may arrive split over two
        // of them. Anything other than data, be it the end or an error, stops the loop, so the
        // text may lack the mark.
        while ((mark.empty() || text.find(mark) == std::string::npos)
               && wixen::posix::ReadSome(m_output.get(), buffer, sizeof buffer, &read)
                   == wixen::posix::ReadResult::Data) {
            text.append(buffer, read);
        }
        return text;
    }

    UniqueFd m_input;
    UniqueFd m_output;
    std::shared_ptr<ChildProcess> m_child;
};

TEST(ProcessTest, AChildGetsItsWordsItsStreamsAndASessionOfItsOwnOnly)
{
    // A stray descriptor of ours that no child may inherit.
    wixen::posix::Pipe stray;
    ASSERT_EQ(wixen::posix::OpenPipe(&stray), 0);

    PipedChild child;
    // As a raw string this is what the splitter sees: the quoted pair becomes one word, the two
    // backslashes stay two, the backslash before the quote goes, and $HOME stays as written
    // because no shell expands it.
    const std::string command = Quoted(Helper("probe")) + R"( "two words" back\\slash q\"uote $HOME)";
    ASSERT_EQ(child.Start(command), 0);
    const ProbeReport report = child.Report();
    EXPECT_EQ(ProbeArguments(report),
              (std::vector<std::string>{"two words", R"(back\\slash)", R"(q"uote)", "$HOME"}));
    // The stray pipe is open in this process during the start, so a descriptor passed on by
    // mistake would appear in this list.
    EXPECT_EQ(report.at("fds"), "0,1,2") << "descriptors leaked into the child";
    EXPECT_EQ(report.at("stdin"), "pipe");
    EXPECT_EQ(report.at("session_leader"), "yes");
    EXPECT_EQ(report.at("sigpipe"), "default") << "our ignored SIGPIPE reached the child";
    EXPECT_EQ(report.at("blocked"), "none");
}

TEST(ProcessTest, TheDirectoryAndEnvironmentGivenAreTheChilds)
{
    const TempFolder folderTemp;
    const std::string folder = folderTemp.Path();
    PipedChild child;
    ASSERT_EQ(child.Start(Quoted(Helper("probe")), folder,
                          std::vector<std::string>{"PROBE_VAR=from the block", "TERM=block-term"}),
              0);
    const ProbeReport report = child.Report();
    // The child reports its directory with symbolic links resolved, so the expected path has to be
    // resolved as well.
    EXPECT_EQ(report.at("cwd"), std::filesystem::canonical(folder).string());
    EXPECT_EQ(report.at("PROBE_VAR"), "from the block");
    EXPECT_EQ(report.at("TERM"), "block-term");
}

// A command line that cannot be started, and the errno that Start must return for it.
struct StartFailure {
    const char *name;
    std::string commandLine;
    int error;
};

class StartFailureTest : public ::testing::TestWithParam<StartFailure>
{
};

TEST_P(StartFailureTest, FailsWithTheErrorOfTheExec)
{
    PipedChild child;
    EXPECT_EQ(child.Start(GetParam().commandLine), GetParam().error) << "command line: " << GetParam().commandLine;
    // A failed start must leave no process object behind.
    EXPECT_EQ(child.Child(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StartFailureTest,
    ::testing::Values(StartFailure{"MissingOnPath", "wixen-no-such-program-anywhere a b", ENOENT},
                      StartFailure{"MissingPath", "/nonexistent/wixen/program", ENOENT},
                      StartFailure{"Empty", "   ", ENOENT},
                      StartFailure{"Directory", "/tmp", EACCES}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ProcessTest, AFileThatIsNoProgramIsNotHandedToAShell)
{
    const TempFolder folderTemp;
    const std::string folder = folderTemp.Path();
    const std::string script = folder + "/not-a-program";
    // The text is a valid shell command without an interpreter line. Some exec functions hand such
    // a file to a shell, which would then create the "ran" file. The stream is a temporary, so the
    // script is closed before it is started.
    std::ofstream(script) << "touch " << folder << "/ran\n";
    // The same file is tried twice: without execute permission it is refused with EACCES, and with
    // it the system finds no format it knows and reports ENOEXEC.
    const struct {
        std::filesystem::perms mode;
        int error;
    } cases[] = {
        {std::filesystem::perms::owner_read, EACCES},
        {std::filesystem::perms::owner_all, ENOEXEC},
    };
    for (const auto &test : cases) {
        std::filesystem::permissions(script, test.mode);
        PipedChild child;
        EXPECT_EQ(child.Start(Quoted(script)), test.error) << "mode " << int(test.mode);
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/ran")) << "a shell ran the file";
}

TEST(ProcessTest, AMissingDirectoryFailsTheStart)
{
    PipedChild child;
    // The probe itself exists, so the ENOENT can come only from the directory.
    EXPECT_EQ(child.Start(Quoted(Helper("probe")), "/nonexistent/wixen-folder"), ENOENT);
}

TEST(ProcessTest, TheProcessIsSignalledWhenItEndsWithItsExitCode)
{
    PipedChild child;
    ASSERT_EQ(child.Start(Quoted(Helper("probe")) + " --wait-input --exit=3"), 0);
    child.Report(); // the report comes before the wait for input
    EXPECT_FALSE(EndsWithin(*child.Child(), 20));
    // No exit code is given while the child runs, so a caller can tell "still running" from an
    // exit with 0.
    EXPECT_EQ(child.Child()->exitCode(), std::nullopt);
    EXPECT_NE(child.Child()->workingDirectory(), "");
    // The child waits for its input to end, so this must come before the wait without a timeout
    // below.
    child.CloseInput();
    EXPECT_TRUE(EndsWithin(*child.Child(), -1));
    EXPECT_EQ(child.Child()->exitCode(), 3);
    EXPECT_EQ(child.Child()->workingDirectory(), "") << "an ended child has no directory";
}

TEST(ProcessTest, TheWorkingDirectoryOfARunningChild)
{
    const TempFolder folderTemp;
    const std::string folder = folderTemp.Path();
    PipedChild child;
    ASSERT_EQ(child.Start(Quoted(Helper("probe")) + " --wait-input", folder), 0);
    // Once the report has come, the child is certain to be running its program in the given
    // folder.
    child.Report();
    EXPECT_EQ(child.Child()->workingDirectory(), std::filesystem::canonical(folder).string());
    child.CloseInput();
}

TEST(ProcessTest, ChildrenAreReapedWhetherTheirHandleGoesBeforeOrAfterTheirEnd)
{
    // Children of earlier tests may still be waiting to be reaped. Starting from zero ties the
    // final count to the two children started here.
    ASSERT_TRUE(Eventually([] { return ZombieChildCount() == 0; }));
    {
        PipedChild endsFirst;
        ASSERT_EQ(endsFirst.Start(Quoted(Helper("probe"))), 0);
        endsFirst.ReadAll();
        // Makes sure the child has ended before the block closes, so that here the handle goes
        // after the process.
        ASSERT_TRUE(EndsWithin(*endsFirst.Child(), -1));
    }
    PipedChild outlivesItsHandle;
    ASSERT_EQ(outlivesItsHandle.Start(Quoted(Helper("probe")) + " --wait-input"), 0);
    outlivesItsHandle.Report();
    // The opposite order: the handle goes while the child still waits for input, and only the next
    // line lets the child end.
    outlivesItsHandle.DropChild();
    outlivesItsHandle.CloseInput();
    // Nothing here waits for the second child, so the count is polled until its end has been
    // noticed.
    EXPECT_TRUE(Eventually([] { return ZombieChildCount() == 0; }))
        << ZombieChildCount() << " zombie children remain";
}

} // namespace
