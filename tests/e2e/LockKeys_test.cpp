// The lock-key indicators as XKB has them on the real X server: pressing a
// lock key there turns its state over, and pressing it again turns it back.

#include <gtest/gtest.h>

#include <optional>

#include <QGuiApplication>

#include "platform/qt/LockKeys.h"
#include "support/E2eMain.h"
#include "support/XSession.h"

namespace {

// Runs one parameterised body for each lock key: a case pairs the key's name for xdotool with a
// pointer to the LockKeyState member it should flip. The body reads the state, presses, reads,
// presses again and reads a third time, so the key's effect is judged against the state found at
// the start, whichever that was. A separate plain test covers platforms other than xcb, so in a
// given run either it or the parameterised cases are skipped.
struct LockKeyCase {
    const char *keysym;
    bool LockKeyState::*state;
};

void PrintTo(const LockKeyCase &lockKey, std::ostream *out)
{
    *out << lockKey.keysym;
}

class LockKeysTest : public ::testing::TestWithParam<LockKeyCase>
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            GTEST_SKIP() << "not on an X server (platform " << QGuiApplication::platformName().toStdString() << ")";
        }
        const QString why = XSession::Unavailable();
        if (!why.isEmpty()) {
            GTEST_SKIP() << why.toStdString();
        }
    }

    static void Press(const char *keysym)
    {
        ASSERT_EQ(XSession::Xdotool({QStringLiteral("key"), QString::fromUtf8(keysym)}).exitCode, 0);
    }
};

TEST_P(LockKeysTest, PressTurnsTheIndicatorOver)
{
    const std::optional<LockKeyState> before = ReadLockKeys();
    ASSERT_TRUE(before) << "XKB could not be read on the X server";
    Press(GetParam().keysym);
    const std::optional<LockKeyState> after = ReadLockKeys();
    // This press comes before the assertion on `after`, because a failed ASSERT_TRUE returns from
    // the test at once and would leave the lock key turned over for whatever runs next.
    Press(GetParam().keysym); // the server's state as it was
    ASSERT_TRUE(after);
    // The dot binds tighter than `.*`, so GetParam().state is taken first and the resulting member
    // pointer is then applied to the reading.
    EXPECT_NE((*after).*GetParam().state, (*before).*GetParam().state)
        << GetParam().keysym << " did not change its indicator";
    const std::optional<LockKeyState> restored = ReadLockKeys();
    ASSERT_TRUE(restored);
    EXPECT_EQ((*restored).*GetParam().state, (*before).*GetParam().state);
}

INSTANTIATE_TEST_SUITE_P(Keys, LockKeysTest,
                         ::testing::Values(LockKeyCase{"Caps_Lock", &LockKeyState::capsLock},
                                           LockKeyCase{"Num_Lock", &LockKeyState::numLock}),
                         [](const auto &info) { return std::string(info.param.keysym); });

TEST(LockKeysOffscreenTest, NothingIsGuessedWithoutAnXServer)
{
    if (QGuiApplication::platformName() == QStringLiteral("xcb")) {
        GTEST_SKIP() << "on an X server, where the state can be read";
    }
    EXPECT_FALSE(ReadLockKeys().has_value());
}

} // namespace

int main(int argc, char **argv)
{
    return RunEndToEndTests<QGuiApplication>(argc, argv);
}
