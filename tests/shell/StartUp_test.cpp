// What the program tidies as it starts: the temporaries of a profile store
// that a killed run left behind go at once, not only at the next save.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/UniqueFd.h"
#include "support/ShellTestApp.h"
#include "support/TestProfile.h"

namespace {

TEST(StartUpTest, AbandonedProfileTemporariesGoAndALiveWritersAndTheUsersStay)
{
    TestProfile::IsolateConfigHome();
    const std::string profile = TestProfile::ProfilePath();
    std::filesystem::create_directories(std::filesystem::path(profile).parent_path());
    const std::string abandoned = profile + ".Ab12Cd";
    const std::string held = profile + ".Xy34Zw";
    const std::string usersCopy = profile + ".backup";
    for (const std::string &path : {abandoned, held, usersCopy}) {
        std::ofstream(path) << "[Colors]\nForm=1\n";
    }
    // A writer still at work holds its temporary's lock.
    UniqueFd writer(open(held.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(writer.valid());
    ASSERT_EQ(flock(writer.get(), LOCK_EX), 0);

    ShellTestApp shell;
    ASSERT_TRUE(shell.Start());
    EXPECT_FALSE(std::filesystem::exists(abandoned)) << "the abandoned temporary is still there at start";
    EXPECT_TRUE(std::filesystem::exists(held)) << "a live writer's temporary was removed";
    EXPECT_TRUE(std::filesystem::exists(usersCopy)) << "the user's own copy was removed";
    EXPECT_FALSE(std::filesystem::exists(profile)) << "starting wrote the profile";
}

} // namespace
