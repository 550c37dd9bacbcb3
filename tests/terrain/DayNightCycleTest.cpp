/*
 * Checks a day and night cycle from its key table to the light on a vertex. BuildKeys turns a
 * period, a sunset time and four sets of colours and intensities into 21 timed keys; SetTime or
 * Advance then picks the moment, and the getters and LightVertex answer for it. Time is a fraction
 * of the day that starts at noon, with midnight at 0.5. The tests share the colour tables below,
 * and most start from a 400-second day with sunset at 0.25. Expected lit colours go through the
 * global renderer's gamma table.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/renderer/Renderer.h"
#include "terrain/DayNightCycle.h"
#include "tests/support/TempDir.h"

namespace
{
// Day white on blue, sunset orange, night dark blue, sunrise pink.
const int32_t kBackground[12] = {100, 140, 220, 220, 120, 80, 10, 10, 40, 200, 140, 120};
// Red, green and blue triples in the same order as the background: day, sunset, night, sunrise.
const int32_t kLight[12] = {255, 255, 255, 255, 160, 80, 40, 40, 120, 255, 190, 170};
const float kIntensities[8] = {0.3f, 0.5f, 1.0f, 0.6f, 0.8f, 0.4f, 1.0f, 0.6f};

// Uses EXPECT because a fatal ASSERT returns without a value and would not compile in a function
// that returns a cycle.
DayNightCycle BuiltCycle(uint32_t period = 400, uint32_t sunset = 100)
{
    DayNightCycle cycle;
    EXPECT_TRUE(cycle.BuildKeys(period, sunset, kBackground, kLight, kIntensities));
    return cycle;
}
}  // namespace

TEST(DayNightCycleTest, KeysFallAtTheirTimes)
{
    const DayNightCycle cycle = BuiltCycle(400, 100);
    ASSERT_EQ(cycle.GetKeyCount(), 21);
    EXPECT_EQ(cycle.GetSunsetTime(), 0.25f);
    EXPECT_EQ(cycle.GetSunriseTime(), 0.75f);
    EXPECT_EQ(cycle.GetPeriod(), 400.0f);
    struct Expected
    {
        int kind;
        uint8_t mask;
    };
    // Noon, four shadow keys, sunset, four, midnight, four, sunrise, four, noon again.
    std::vector<Expected> expected;
    // Kind 1 marks noon and midnight, kind 2 the shadow keys, kind 0 sunset and sunrise. One key
    // plus four groups of five makes 21.
    expected.push_back({1, 0});
    for (int group = 0; group < 4; ++group)
    {
        // The afternoon and the second half of the night use bits 0x10 to 0x80, the other two
        // groups 0x01 to 0x08, one bit per key.
        const bool high = group == 0 || group == 2;
        for (int k = 0; k < 4; ++k)
            expected.push_back({2, static_cast<uint8_t>((high ? 0x10 : 0x01) << k)});
        expected.push_back({group == 0 || group == 2 ? 0 : 1, 0});
    }
    for (int i = 0; i < 21; ++i)
    {
        const DayNightCycle::Key& key = cycle.GetKey(i);
        // With sunset at 0.25 each quarter of the day is split into five equal steps, so key 5
        // falls at 0.25 and key 10 at 0.5.
        EXPECT_NEAR(key.mTime, 0.05f * static_cast<float>(i), 1e-6f) << "key " << i;
        EXPECT_EQ(key.mKind, expected[i].kind) << "key " << i;
        EXPECT_EQ(key.mLightMask, expected[i].mask) << "key " << i;
    }
    // Sunset and sunrise keys take intensity 1 and their own colour scale.
    EXPECT_EQ(cycle.GetKey(5).mIntensity, 1.0f);
    EXPECT_EQ(cycle.GetKey(5).mColorScale, 0.6f);
    EXPECT_EQ(cycle.GetKey(15).mColorScale, 0.6f);
    EXPECT_EQ(cycle.GetKey(10).mIntensity, 0.8f) << "midnight has the night's intensity";
    EXPECT_EQ(cycle.GetKey(3).mIntensity, 0.3f) << "the afternoon has the day's";
}

TEST(DayNightCycleTest, BadSchedulesAreRefused)
{
    struct Case
    {
        const char* what;
        uint32_t period;
        uint32_t sunset;
        bool built;
    };
    // Sunset counts from noon in the units of the period, so for 400 midnight is 200. Both ends of
    // the range 0 to 200 are accepted and 201 is the first value refused.
    const Case cases[] = {
        {"sunset at noon", 400, 0, true},
        {"sunset at midnight", 400, 200, true},
        {"sunset after midnight", 400, 201, false},
        {"sunset longer than the day", 400, 900, false},
        {"no day at all", 0, 0, false},
    };
    for (const Case& c : cases)
    {
        testsupport::LogCapture log;
        DayNightCycle cycle;
        EXPECT_EQ(cycle.BuildKeys(c.period, c.sunset, kBackground, kLight, kIntensities), c.built) << c.what;
        EXPECT_EQ(cycle.GetKeyCount(), c.built ? 21 : 0) << c.what;
        // The period of 0 must fail too, but the sunset message is not demanded for it.
        if (!c.built && c.period > 0)
        {
            EXPECT_TRUE(log.Contains("error sunset can't occur before noon or after midnight")) << c.what;
        }
        // A refused cycle has no keys, yet setting its time and reading it must still give a
        // finite number.
        cycle.SetTime(0.3f);
        EXPECT_TRUE(std::isfinite(cycle.GetIntensity())) << c.what;
    }
}

TEST(DayNightCycleTest, TableHoldsTwentyTwoKeys)
{
    DayNightCycle cycle = BuiltCycle();
    // The built table has 21 keys, so one more fits and returns 0. After that the other two ways
    // of adding return 1 and leave the count at the maximum.
    EXPECT_EQ(cycle.AddKey(0.5f, 1, 2, 3, 4, 5, 6, 0.5f, 0.5f), 0);
    EXPECT_EQ(cycle.AddKeyWithDirection(0.6f, 1, 2, 3, 4, 5, 6, 0.5f, 0.5f, Vector3(0.0f, 0.0f, 1.0f)), 1);
    EXPECT_EQ(cycle.AddMaskedKey(0.6f, 1, 2, 3, 4, 5, 6, 0.5f, 0.5f, Vector3(0.0f, 0.0f, 1.0f), 1), 1);
    EXPECT_EQ(cycle.GetKeyCount(), DayNightCycle::kMaxKeys);
}

TEST(DayNightCycleTest, TimeIsKeptWithinTheDay)
{
    struct Case
    {
        const char* what;
        float start;
        float set;      // SetTime when not negative infinity
        float advance;  // seconds of a 400-second day
        float expected;
    };
    // Negative infinity marks a case that uses Advance. Unlike NaN it compares equal to itself, so
    // the test against it below works.
    const float none = -INFINITY;
    // SetTime clamps to 0 and 0.99, whereas Advance may reach exactly 1 and wraps only beyond it.
    // 80 seconds are 0.2 of a day, so 0.9 becomes 1.1 and then 0.1; 5000 seconds are cut to one
    // day, so 0.25 becomes 1.25 and then 0.25.
    const Case cases[] = {
        {"set one", 0.0f, 1.0f, 0.0f, 0.99f},
        {"set negative", 0.0f, -0.5f, 0.0f, 0.0f},
        {"set inside", 0.0f, 0.4f, 0.0f, 0.4f},
        {"a quarter day", 0.5f, none, 100.0f, 0.75f},
        {"past the end wraps", 0.9f, none, 80.0f, 0.1f},
        {"a whole day from 0 stays at 1", 0.0f, none, 400.0f, 1.0f},
        {"more than a day counts as one", 0.25f, none, 5000.0f, 0.25f},
        {"time does not run back", 0.5f, none, -30.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        DayNightCycle cycle = BuiltCycle();
        cycle.SetTime(c.start);
        if (c.set != none)
            cycle.SetTime(c.set);
        else
            cycle.Advance(c.advance);
        EXPECT_NEAR(cycle.GetTime(), c.expected, 1e-5f) << c.what;
    }
}

TEST(DayNightCycleTest, ColoursFollowTheKeys)
{
    DayNightCycle cycle = BuiltCycle();
    cycle.SetTime(0.0f);
    int r = 0;
    int g = 0;
    int b = 0;
    cycle.GetBackgroundColor(r, g, b);
    EXPECT_NEAR(r, 100, 1);
    EXPECT_NEAR(g, 140, 1);
    EXPECT_NEAR(b, 220, 1);
    EXPECT_FLOAT_EQ(cycle.GetIntensity(), 0.3f);
    EXPECT_NEAR(cycle.GetSunDirection().z, 1.0f, 1e-6f) << "the sun stands overhead at noon";

    // Half way from the last afternoon key to sunset the background is neither the day's nor the sunset's.
    cycle.SetTime(0.225f);
    cycle.GetBackgroundColor(r, g, b);
    // The time lies midway between key 4 at 0.20 and key 5 at 0.25. Jumping to either key instead
    // of blending would give one of these two colours, within the rounding of 1.
    EXPECT_FALSE(std::abs(r - 100) <= 1 && std::abs(b - 220) <= 1) << r << " " << g << " " << b;
    EXPECT_FALSE(std::abs(r - 220) <= 1 && std::abs(b - 80) <= 1) << r << " " << g << " " << b;

    cycle.SetTime(0.5f);
    cycle.GetBackgroundColor(r, g, b);
    EXPECT_NEAR(r, 10, 1);
    EXPECT_NEAR(b, 40, 1);
}

TEST(DayNightCycleTest, LightOfAVertex)
{
    DayNightCycle cycle = BuiltCycle();
    cycle.SetTime(0.0f);
    int ar = 0;
    int ag = 0;
    int ab = 0;
    cycle.GetAmbientColor(ar, ag, ab);
    const uint8_t* gamma = TheRenderer().mGammaTable;
    // Packed as alpha, red, green, blue from the top byte down, with alpha always full.
    const uint32_t ambient = 0xFF000000u | (static_cast<uint32_t>(ar) << 16) |
                             (static_cast<uint32_t>(ag) << 8) | static_cast<uint32_t>(ab);
    // A face turned away from the sun gets exactly the ambient colour, whatever its ground light.
    for (uint8_t light : {uint8_t(0), uint8_t(0xFF)})
        EXPECT_EQ(cycle.LightVertex(light, Vector3(0.0f, 0.0f, -1.0f)), ambient);
    // A face towards the noon sun gets ambient and the whole sun, through the colour table.
    int sr = 0;
    int sg = 0;
    int sb = 0;
    cycle.GetSunColor(sr, sg, sb);
    // The noon sun points along z, so this normal faces it squarely. Ground light 0 takes nothing
    // away at this time.
    const uint32_t lit = cycle.LightVertex(0, Vector3(0.0f, 0.0f, 1.0f));
    // The sum is capped at 255 before the lookup, which keeps the index inside the table.
    EXPECT_EQ((lit >> 16) & 0xFF, gamma[std::min(ar + sr, 255)]);
    EXPECT_EQ(lit >> 24, 0xFFu);
}

TEST(DayNightCycleTest, ABrightSunSaturatesTheVertexColour)
{
    // A day whose colour scale is 2: ambient and sun together pass 255 in every channel.
    const float bright[8] = {0.3f, 2.0f, 1.0f, 0.6f, 0.8f, 0.4f, 1.0f, 0.6f};
    DayNightCycle cycle;
    ASSERT_TRUE(cycle.BuildKeys(400, 100, kBackground, kLight, bright));
    cycle.SetTime(0.0f);
    int ambient[3] = {};
    int sun[3] = {};
    cycle.GetAmbientColor(ambient[0], ambient[1], ambient[2]);
    cycle.GetSunColor(sun[0], sun[1], sun[2]);
    // Guards the premise: if red did not pass 255, the comparison with the table's last entry
    // would prove nothing about the cap.
    ASSERT_GT(ambient[0] + sun[0], 255);
    const uint8_t* gamma = TheRenderer().mGammaTable;
    const uint32_t lit = cycle.LightVertex(0, Vector3(0.0f, 0.0f, 1.0f));
    // The shifts are 16, 8 and 0, which pick red, green and blue.
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ((lit >> (16 - 8 * c)) & 0xFF, gamma[255]) << "channel " << c;
}

TEST(DayNightCycleTest, ShadowKeysMaskTheGroundLight)
{
    DayNightCycle cycle = BuiltCycle();
    // Between the first two afternoon shadow keys (masks 0x10 and 0x20), 40% of the way.
    cycle.SetTime(0.07f);
    struct Case
    {
        uint8_t groundLight;
        float factor;
    };
    // At 0.07, between keys at 0.05 and 0.10, the first mask weighs 0.6 and the second 0.4. The
    // factor adds the weights of the masks whose bit the ground light has: 0x30 has both and gets
    // 1, 0x01 has neither and gets 0.
    const Case cases[] = {
        {0x30, 1.0f},
        {0x10, 0.6f},
        {0x20, 0.4f},
        {0x01, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(cycle.GetLightFactor(c.groundLight), c.factor, 1e-5f) << int(c.groundLight);
    // Away from the shadow keys every ground is fully lit.
    DayNightCycle plain;
    // BuildKeys was never called on this cycle, so even ground light 0 must come out fully lit.
    plain.SetTime(0.5f);
    EXPECT_EQ(plain.GetLightFactor(0), 1.0f);
}
