// What the program stores when its windows close: every setting the view and
// the frame save, in one replacement of the profile, and a clear word on
// standard error when it could not store them as it should.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Profile.h"
#include "platform/UniqueFd.h"
#include "support/FileText.h"
#include "support/ShellTestApp.h"
#include "support/TestProfile.h"

namespace {

class ExitSaveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestProfile::IsolateConfigHome();
        m_path = TestProfile::ProfilePath();
        m_app = std::make_unique<ShellTestApp>();
        ASSERT_TRUE(m_app->Start()) << "the application did not start";
        // The view saves two entries of its own as it goes, as the console
        // view saves its fonts and colours.
        m_app->Record().onDestroy = [this] {
            WriteProfileString("Fonts", "Console_Name", "Mono");
            WriteProfileInt("Colors", "Form", 5);
            m_textWhileSaving = FileText::Read(m_path);
        };
    }

    // Closes the application as the program does after its loop, and
    // returns what it wrote on standard error meanwhile.
    std::string Exit()
    {
        ::testing::internal::CaptureStderr();
        m_app.reset();
        return ::testing::internal::GetCapturedStderr();
    }

    std::string m_path;
    std::unique_ptr<ShellTestApp> m_app;
    std::string m_textWhileSaving;
};

TEST_F(ExitSaveTest, ViewAndFrameSettingsReachTheProfileTogether)
{
    const std::string said = Exit();
    EXPECT_EQ(m_textWhileSaving, "") << "the view's entries were stored on their own";
    EXPECT_EQ(FileText::Read(m_path), "[Fonts]\nConsole_Name=Mono\n\n[Colors]\nForm=5\n\n[Transparency]\nLevel=255\n");
    EXPECT_EQ(said, "");
}

TEST_F(ExitSaveTest, LockHeldByAnotherWriterDelaysTheSaveOnlyABoundAndIsReported)
{
    ASSERT_TRUE(WriteProfileInt("Transparency", "Level", 7));
    // Another open of the lock file, as another program's: its lock excludes
    // the program's own.
    UniqueFd lock(open((m_path + ".lock").c_str(), O_RDWR | O_CLOEXEC));
    ASSERT_TRUE(lock.valid());
    ASSERT_EQ(flock(lock.get(), LOCK_EX), 0);

    const std::string said = Exit();
    EXPECT_NE(said.find("another program held the lock of " + m_path), std::string::npos) << said;
    EXPECT_NE(said.find("saved without it"), std::string::npos) << said;
    EXPECT_EQ(GetProfileInt("Transparency", "Level", -1), 255u) << "the settings were not saved";
    EXPECT_EQ(GetProfileString("Fonts", "Console_Name"), "Mono");
}

TEST_F(ExitSaveTest, FailedSaveIsReportedWithItsReason)
{
    // Something that is not a file where the profile belongs.
    ASSERT_EQ(mkdir(m_path.substr(0, m_path.rfind('/')).c_str(), 0700), 0);
    ASSERT_EQ(mkdir(m_path.c_str(), 0700), 0);
    const std::string said = Exit();
    EXPECT_NE(said.find("cannot save the settings to " + m_path + ": Is a directory"), std::string::npos)
        << said;
}

} // namespace
