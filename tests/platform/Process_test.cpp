// CreateProcessA with real children: what a child gets, how it fails to
// start, and that every child is reaped.

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Kernel.h"
#include "support/ChildTesting.h"
#include "support/ProbeReport.h"

namespace {

using namespace ChildTesting;

// A child started on pipes: its standard input is ours to write, its
// output and error ours to read.
class PipedChild
{
public:
    ~PipedChild()
    {
        for (HANDLE handle : {m_input, m_output, m_process}) {
            if (handle != nullptr) {
                CloseHandle(handle);
            }
        }
    }

    BOOL Start(const char *commandLine, const char *directory = nullptr, void *environment = nullptr)
    {
        HANDLE outputWrite = nullptr;
        HANDLE inputRead = nullptr;
        if (!CreatePipe(&m_output, &outputWrite, nullptr, 0) || !CreatePipe(&inputRead, &m_input, nullptr, 0)) {
            return FALSE;
        }
        STARTUPINFOA startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = inputRead;
        startup.hStdOutput = outputWrite;
        startup.hStdError = outputWrite;
        PROCESS_INFORMATION process;
        const BOOL started = CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, CREATE_NEW_CONSOLE,
                                            environment, directory, &startup, &process);
        const DWORD error = GetLastError();
        CloseHandle(outputWrite);
        CloseHandle(inputRead);
        if (started) {
            m_process = process.hProcess;
            CloseHandle(process.hThread);
            EXPECT_NE(process.dwProcessId, 0u);
        }
        SetLastError(error);
        return started;
    }

    void CloseInput()
    {
        CloseHandle(m_input);
        m_input = nullptr;
    }

    // Everything the child writes until its output ends.
    std::string ReadAll()
    {
        std::string text;
        char buffer[512];
        DWORD read = 0;
        while (ReadFile(m_output, buffer, sizeof buffer, &read, nullptr)) {
            text.append(buffer, read);
        }
        return text;
    }

    // Reads until the child's report is complete (it may go on running).
    std::string ReadReportText()
    {
        std::string text;
        char buffer[512];
        DWORD read = 0;
        while (text.find("end\n") == std::string::npos
               && ReadFile(m_output, buffer, sizeof buffer, &read, nullptr)) {
            text.append(buffer, read);
        }
        return text;
    }

    ProbeReport Report()
    {
        const std::vector<ProbeReport> reports = ParseProbeReports(ReadReportText());
        EXPECT_EQ(reports.size(), 1u);
        return reports.empty() ? ProbeReport() : reports.front();
    }

    HANDLE Process() const { return m_process; }
    HANDLE TakeProcess()
    {
        HANDLE process = m_process;
        m_process = nullptr;
        return process;
    }

private:
    HANDLE m_input = nullptr;
    HANDLE m_output = nullptr;
    HANDLE m_process = nullptr;
};

TEST(ProcessTest, AChildGetsItsWordsItsStreamsAndASessionOfItsOwnOnly)
{
    // A stray descriptor of ours that no child may inherit.
    HANDLE strayRead = nullptr;
    HANDLE strayWrite = nullptr;
    ASSERT_TRUE(CreatePipe(&strayRead, &strayWrite, nullptr, 0));

    PipedChild child;
    const std::string command = Quoted(Helper("probe")) + R"( "two words" back\\slash q\"uote $HOME)";
    ASSERT_TRUE(child.Start(command.c_str())) << "error " << GetLastError();
    const ProbeReport report = child.Report();
    EXPECT_EQ(ProbeArguments(report),
              (std::vector<std::string>{"two words", R"(back\\slash)", R"(q"uote)", "$HOME"}));
    EXPECT_EQ(report.at("fds"), "0,1,2") << "descriptors leaked into the child";
    EXPECT_EQ(report.at("stdin"), "pipe");
    EXPECT_EQ(report.at("session_leader"), "yes");
    EXPECT_EQ(report.at("sigpipe"), "default") << "our ignored SIGPIPE reached the child";
    EXPECT_EQ(report.at("blocked"), "none");
    CloseHandle(strayRead);
    CloseHandle(strayWrite);
}

TEST(ProcessTest, TheDirectoryAndEnvironmentGivenAreTheChilds)
{
    const TempFolder folderTemp;
    const std::string folder = folderTemp.Path();
    const char environment[] = "PROBE_VAR=from the block\0TERM=block-term\0";
    PipedChild child;
    ASSERT_TRUE(child.Start(Quoted(Helper("probe")).c_str(), folder.c_str(), const_cast<char *>(environment)));
    const ProbeReport report = child.Report();
    EXPECT_EQ(report.at("cwd"), std::filesystem::canonical(folder).string());
    EXPECT_EQ(report.at("PROBE_VAR"), "from the block");
    EXPECT_EQ(report.at("TERM"), "block-term");
}

struct StartFailure {
    const char *name;
    std::string commandLine;
    DWORD error;
};

class StartFailureTest : public ::testing::TestWithParam<StartFailure>
{
};

TEST_P(StartFailureTest, FailsWithTheErrorOfTheExec)
{
    PipedChild child;
    SetLastError(0);
    EXPECT_FALSE(child.Start(GetParam().commandLine.c_str()));
    EXPECT_EQ(GetLastError(), GetParam().error) << "command line: " << GetParam().commandLine;
    EXPECT_EQ(child.Process(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Programs, StartFailureTest,
    ::testing::Values(StartFailure{"MissingOnPath", "wixen-no-such-program-anywhere a b", ERROR_FILE_NOT_FOUND},
                      StartFailure{"MissingPath", "/nonexistent/wixen/program", ERROR_FILE_NOT_FOUND},
                      StartFailure{"Empty", "   ", ERROR_FILE_NOT_FOUND},
                      StartFailure{"Directory", "/tmp", ERROR_ACCESS_DENIED}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ProcessTest, AFileThatIsNoProgramIsNotHandedToAShell)
{
    const TempFolder folderTemp;
    const std::string folder = folderTemp.Path();
    const std::string script = folder + "/not-a-program";
    std::ofstream(script) << "touch " << folder << "/ran\n";
    const struct {
        std::filesystem::perms mode;
        DWORD error;
    } cases[] = {
        {std::filesystem::perms::owner_read, ERROR_ACCESS_DENIED},
        {std::filesystem::perms::owner_all, ERROR_BAD_FORMAT},
    };
    for (const auto &test : cases) {
        std::filesystem::permissions(script, test.mode);
        PipedChild child;
        SetLastError(0);
        EXPECT_FALSE(child.Start(Quoted(script).c_str())) << "mode " << int(test.mode);
        EXPECT_EQ(GetLastError(), test.error) << "mode " << int(test.mode);
    }
    EXPECT_FALSE(std::filesystem::exists(folder + "/ran")) << "a shell ran the file";
}

TEST(ProcessTest, AMissingDirectoryFailsTheStart)
{
    PipedChild child;
    SetLastError(0);
    EXPECT_FALSE(child.Start(Quoted(Helper("probe")).c_str(), "/nonexistent/wixen-folder"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST(ProcessTest, TheProcessIsSignalledWhenItEndsWithItsExitCode)
{
    PipedChild child;
    ASSERT_TRUE(child.Start((Quoted(Helper("probe")) + " --wait-input --exit=3").c_str()));
    child.Report(); // the report comes before the wait for input
    EXPECT_EQ(WaitForSingleObject(child.Process(), 20), WAIT_TIMEOUT);
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeProcess(child.Process(), &code));
    EXPECT_EQ(code, STILL_ACTIVE);
    EXPECT_NE(GetProcessWorkingDirectory(child.Process()), "");
    child.CloseInput();
    EXPECT_EQ(WaitForSingleObject(child.Process(), INFINITE), WAIT_OBJECT_0);
    ASSERT_TRUE(GetExitCodeProcess(child.Process(), &code));
    EXPECT_EQ(code, 3u);
    EXPECT_EQ(GetProcessWorkingDirectory(child.Process()), "") << "an ended child has no directory";
}

TEST(ProcessTest, TheWorkingDirectoryOfARunningChild)
{
    const TempFolder folderTemp;
    const std::string folder = folderTemp.Path();
    PipedChild child;
    ASSERT_TRUE(child.Start((Quoted(Helper("probe")) + " --wait-input").c_str(), folder.c_str()));
    child.Report();
    EXPECT_EQ(GetProcessWorkingDirectory(child.Process()), std::filesystem::canonical(folder).string());
    EXPECT_EQ(GetProcessWorkingDirectory(GetCurrentProcess()), std::filesystem::current_path().string());
    EXPECT_EQ(GetProcessWorkingDirectory(nullptr), "");
    child.CloseInput();
}

TEST(ProcessTest, ChildrenAreReapedWhetherTheirHandleGoesBeforeOrAfterTheirEnd)
{
    ASSERT_TRUE(Eventually([] { return ZombieChildCount() == 0; }));
    {
        PipedChild endsFirst;
        ASSERT_TRUE(endsFirst.Start(Quoted(Helper("probe")).c_str()));
        endsFirst.ReadAll();
        ASSERT_EQ(WaitForSingleObject(endsFirst.Process(), INFINITE), WAIT_OBJECT_0);
    }
    PipedChild outlivesItsHandle;
    ASSERT_TRUE(outlivesItsHandle.Start((Quoted(Helper("probe")) + " --wait-input").c_str()));
    outlivesItsHandle.Report();
    CloseHandle(outlivesItsHandle.TakeProcess());
    outlivesItsHandle.CloseInput();
    EXPECT_TRUE(Eventually([] { return ZombieChildCount() == 0; }))
        << ZombieChildCount() << " zombie children remain";
}

} // namespace
