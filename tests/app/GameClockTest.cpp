/*
 * Drives GameClock with made-up tick counts, so no real time passes. Step takes the current tick
 * in milliseconds, scales the difference from the last one by the rate and returns seconds, while
 * the clock adds up elapsed game milliseconds. The last test checks the bytes of the messages that
 * carry rate and pause.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/GameClock.h"

namespace
{
TEST(GameClock, StepsScaledGameTime)
{
    GameClock clock;
    clock.Reset(1000);
    EXPECT_FLOAT_EQ(clock.Step(1033, false), 0.033f);
    EXPECT_EQ(clock.GetElapsedMs(), 33u);
    clock.SetRate(2.0f);
    EXPECT_FLOAT_EQ(clock.Step(1133, false), 0.2f);
    // 100 real milliseconds at rate 2 give 200, added to the 33 from before.
    EXPECT_EQ(clock.GetElapsedMs(), 233u);
    clock.SetRate(0.0f);
    EXPECT_FLOAT_EQ(clock.Step(1500, false), 0.0f);
    EXPECT_EQ(clock.GetElapsedMs(), 233u);
}

TEST(GameClock, PauseFreezesGameTimeAndMakesNothingUpAfterwards)
{
    GameClock clock;
    clock.Reset(0);
    clock.Step(100, false);
    uint32_t now = 100;
    for (int frame = 0; frame < 150; ++frame)
    {
        now += 33;
        EXPECT_EQ(clock.Step(now, true), 0.0f);
    }
    // The 150 paused frames cover 4950 ms, yet none of it counts. A paused step must still
    // remember its tick, or the next one would return 4.983 seconds instead of 0.033.
    EXPECT_EQ(clock.GetElapsedMs(), 100u);
    EXPECT_FLOAT_EQ(clock.Step(now + 33, false), 0.033f);
    EXPECT_EQ(clock.GetElapsedMs(), 133u);
}

TEST(GameClock, StepAcrossTheTickCountWrap)
{
    GameClock clock;
    clock.Reset(0xFFFFFFF0u);
    // Unsigned subtraction wraps: 0x10 - 0xFFFFFFF0 is 0x20, or 32 ms.
    EXPECT_FLOAT_EQ(clock.Step(0x10u, false), 0.032f);
    EXPECT_EQ(clock.GetElapsedMs(), 32u);
}

TEST(GameClock, ResetStartsAgainAtRateOne)
{
    GameClock clock;
    clock.Reset(0);
    clock.SetRate(1.5f);
    clock.Step(1000, false);
    clock.Reset(2000);
    EXPECT_EQ(clock.GetElapsedMs(), 0u);
    EXPECT_EQ(clock.GetRate(), 1.0f);
    EXPECT_EQ(clock.GetStartMs(), 2000u);
    // Measured from the new start at rate 1: 10 ms, not the 15 of the old rate.
    EXPECT_FLOAT_EQ(clock.Step(2010, false), 0.01f);
}

TEST(GameClock, RateIsClampedAndShownAsTenthsAboveOne)
{
    struct Case
    {
        float asked;
        float stored;
        int shown;
    };
    // Rates are held to 0..2. The shown number is (rate - 1) x 10, so 1.2 shows 2 and 0 shows -10.
    for (const Case& c : std::vector<Case>{{3.0f, 2.0f, 10},
                                           {-1.0f, 0.0f, -10},
                                           {1.2f, 1.2f, 2},
                                           {0.9f, 0.9f, -1},
                                           {1.0f, 1.0f, 0},
                                           {1.1f, 1.1f, 1}})
    {
        GameClock clock;
        EXPECT_FLOAT_EQ(clock.SetRate(c.asked), c.stored) << c.asked;
        EXPECT_EQ(GameClock::ShownTimeScale(clock.GetRate()), c.shown) << c.asked;
    }
}

TEST(GameClock, GameMessagesCarryRateAndPause)
{
    // After the leading byte comes the float in little-endian order: 1.5 is 0x3FC00000.
    EXPECT_EQ(MakeTimeScaleMessage(1.5f), (std::array<uint8_t, 5>{0x5C, 0x00, 0x00, 0xC0, 0x3F}));
    EXPECT_EQ(MakePauseMessage(true), (std::array<uint8_t, 2>{0x5F, 0x01}));
    EXPECT_EQ(MakePauseMessage(false), (std::array<uint8_t, 2>{0x5F, 0x00}));
}
}  // namespace
