// Many sessions leave nothing behind: no descriptor (so no terminal either)
// and no zombie child, over either transport.

#include <string>

#include <gtest/gtest.h>

#include "support/RecordingRedirect.h"
#include "support/Transports.h"

namespace {

using namespace ChildTesting;

class SessionResourcesTest : public ::testing::TestWithParam<SessionTransport>
{
};

INSTANTIATE_TEST_SUITE_P(Transports, SessionResourcesTest, Transports::kBoth, Transports::Name);

TEST_P(SessionResourcesTest, TwoHundredSessionsLeaveNoDescriptorAndNoZombie)
{
    const std::string ending = Quoted(Helper("zero_byte"));
    const std::string running = Quoted(Helper("echo_input"));
    RecordingRedirect engine;
    engine.SetTransport(GetParam());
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
