// Many sessions leave nothing behind: no descriptor and no zombie child.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/RecordingRedirect.h"

namespace {

int OpenDescriptorCount()
{
    int count = 0;
    for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        ++count;
    }
    return count - 1; // the iterator's own
}

// Children of this process that have ended and were not reaped.
int ZombieChildCount()
{
    int count = 0;
    const pid_t self = ::getpid();
    for (const auto &entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream file(entry.path() / "stat");
        std::string line;
        if (!std::getline(file, line)) {
            continue;
        }
        // pid (comm) state ppid ...: comm may hold blanks and parentheses.
        const std::size_t close = line.rfind(')');
        if (close == std::string::npos) {
            continue;
        }
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == self && state == 'Z') {
            ++count;
        }
    }
    return count;
}

// Waits, within the tests' patience, for `settled` to hold.
template<typename Condition>
bool Eventually(Condition settled)
{
    const auto deadline = std::chrono::steady_clock::now() + RecordingRedirect::kPatience;
    while (!settled()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(SessionResourcesTest, TwoHundredSessionsLeaveNoDescriptorAndNoZombie)
{
    const std::string ending = "\"" + SessionHelper("zero_byte") + "\"";
    const std::string running = "\"" + SessionHelper("echo_input") + "\"";
    RecordingRedirect engine;
    // One session first, so that what lives for the whole program (the
    // background reaper) exists before counting.
    ASSERT_TRUE(engine.Open(running.c_str()));
    engine.Close();
    ASSERT_TRUE(Eventually([] { return ZombieChildCount() == 0; }));
    const int before = OpenDescriptorCount();

    for (int round = 0; round < 200; ++round) {
        engine.Forget();
        switch (round % 4) {
        case 0: // the child ends; the reader closes the session
            ASSERT_TRUE(engine.Open(ending.c_str())) << "round " << round;
            ASSERT_TRUE(engine.WaitForReaderClose()) << "round " << round;
            break;
        case 1: // the owner closes while the child runs
            ASSERT_TRUE(engine.Open(running.c_str())) << "round " << round;
            ASSERT_TRUE(engine.Printf("%d\n", round));
            engine.Close();
            break;
        case 2: // a start that fails
            ASSERT_FALSE(engine.Open("wixen-no-such-program-anywhere")) << "round " << round;
            break;
        case 3: // Open over a running session, which the next round's Open ends
            ASSERT_TRUE(engine.Open(running.c_str())) << "round " << round;
            break;
        }
    }
    engine.Close();

    EXPECT_TRUE(Eventually([] { return ZombieChildCount() == 0; }))
        << ZombieChildCount() << " zombie children remain";
    EXPECT_TRUE(Eventually([&] { return OpenDescriptorCount() <= before; }))
        << OpenDescriptorCount() - before << " descriptors more than before";
}

} // namespace
