/*
 * Checks the switchable platform clock: how a setting text is parsed, how a fixed clock moves by
 * its step on each frame instead of with time, and how a malformed setting leads back to the real
 * clock. The clock and the QUORRIN_CLOCK variable belong to the whole process, so the fixture's
 * destructor resets both after each test.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/Clock.h"

namespace
{
// Leaves the real clock behind for the next test.
class ClockTest : public testing::Test
{
protected:
    ~ClockTest() override
    {
        unsetenv("QUORRIN_CLOCK");
        platform::UseRealClock();
    }
};
}  // namespace

TEST_F(ClockTest, ParsesSettings)
{
    struct Case
    {
        std::string text;
        std::optional<uint32_t> step;  // 0: the real clock
    };
    // Case must match exactly and nothing may follow the number. 4294967296 is 2^32, one more than
    // a 32-bit step can hold, and is refused rather than wrapped to 0.
    const std::vector<Case> cases = {
        {"", 0u},
        {"real", 0u},
        {"fixed:16", 16u},
        {"fixed:1", 1u},
        {"fixed:999999999", 999999999u},
        {"fixed:0", std::nullopt},
        {"fixed:", std::nullopt},
        {"fixed:-5", std::nullopt},
        {"fixed:16ms", std::nullopt},
        {"fixed:4294967296", std::nullopt},
        {"Fixed:16", std::nullopt},
        {"sometimes", std::nullopt},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        const std::optional<platform::ClockSetting> setting = platform::ParseClockSetting(c.text);
        ASSERT_EQ(setting.has_value(), c.step.has_value());
        if (setting)
        {
            EXPECT_EQ(setting->mbFixed, *c.step != 0);
            EXPECT_EQ(setting->mStepMs, *c.step);
        }
    }
}

TEST_F(ClockTest, FixedClockMovesOnlyByFrames)
{
    setenv("QUORRIN_CLOCK", "fixed:16", 1);
    ASSERT_TRUE(platform::ConfigureClockFromEnvironment());
    EXPECT_TRUE(platform::IsClockFixed());
    EXPECT_EQ(platform::ClockStepMs(), 16u);
    const uint32_t start = platform::TimeGetTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(platform::TimeGetTime(), start);
    EXPECT_EQ(platform::GetTickCount(), start);
    for (int frame = 0; frame < 3; ++frame)
        platform::AdvanceFrame();
    EXPECT_EQ(platform::TimeGetTime(), start + 48);
    EXPECT_EQ(platform::GetTickCount(), start + 48);
}

TEST_F(ClockTest, FixedClockWrapsLikeATickCount)
{
    // The start is 8 below 2^32, so a step of 10 lands on 2. Unsigned subtraction across the wrap
    // still gives the true distance of 10.
    platform::UseFixedClock(10, 0xFFFFFFF8u);
    platform::AdvanceFrame();
    EXPECT_EQ(platform::ClockMs(), 2u);
    EXPECT_EQ(static_cast<uint32_t>(platform::ClockMs() - 0xFFFFFFF8u), 10u);
}

TEST_F(ClockTest, MalformedSettingKeepsTheRealClock)
{
    // Starting from a fixed clock shows that a refused setting switches to the real one instead of
    // leaving the old clock in place.
    platform::UseFixedClock(5);
    setenv("QUORRIN_CLOCK", "fixed:fast", 1);
    EXPECT_FALSE(platform::ConfigureClockFromEnvironment());
    EXPECT_FALSE(platform::IsClockFixed());
    EXPECT_EQ(platform::ClockStepMs(), 0u);
}

TEST_F(ClockTest, RealClockFollowsTimeAndIgnoresFrames)
{
    platform::UseRealClock();
    const uint32_t start = platform::ClockMs();
    platform::AdvanceFrame();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const uint32_t elapsed = platform::ClockMs() - start;
    EXPECT_GE(elapsed, 30u);
    // The upper bound is wide to allow for a busy machine.
    EXPECT_LT(elapsed, 5000u);
}
