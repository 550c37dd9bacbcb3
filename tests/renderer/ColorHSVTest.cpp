/*
 * Checks the conversion between RGB and hue, saturation and value, and the arithmetic on the
 * result. Hue is in degrees, the other components run from 0 to 1, and a colour without saturation
 * carries kNoHue instead of an angle. That marker matters in Lerp, which must not blend it as if
 * it were a hue.
 */
#include <gtest/gtest.h>

#include "common/renderer/ColorHSV.h"

TEST(ColorHSVTest, FromRGBAndBack)
{
    struct Case
    {
        int r, g, b, a;
        float hue, saturation, value, alpha;
    };
    // The last row traced: the largest component is 200 and the smallest 50, so saturation is 150
    // / 200 = 0.75 and hue is 60 * (100 - 50) / 150 = 20.
    const Case cases[] = {
        {255, 255, 255, 255, ColorHSV::kNoHue, 0.0f, 1.0f, 1.0f},
        {0, 0, 0, 0, ColorHSV::kNoHue, 0.0f, 0.0f, 0.0f},
        {255, 0, 0, 255, 0.0f, 1.0f, 1.0f, 1.0f},
        {0, 255, 0, 255, 120.0f, 1.0f, 1.0f, 1.0f},
        {0, 0, 255, 255, 240.0f, 1.0f, 1.0f, 1.0f},
        {255, 0, 255, 128, 300.0f, 1.0f, 1.0f, 128.0f / 255.0f},
        {200, 100, 50, 255, 20.0f, 0.75f, 200.0f / 255.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        ColorHSV hsv;
        hsv.SetFromRGB(c.r, c.g, c.b, c.a);
        EXPECT_NEAR(hsv.mHue, c.hue, 1e-3f) << c.r << "," << c.g << "," << c.b;
        EXPECT_NEAR(hsv.mSaturation, c.saturation, 1e-5f);
        EXPECT_NEAR(hsv.mValue, c.value, 1e-5f);
        EXPECT_NEAR(hsv.mAlpha, c.alpha, 1e-5f);
        EXPECT_EQ(hsv.ToColor(), Color(c.r, c.g, c.b, c.a)) << c.r << "," << c.g << "," << c.b;
    }
}

TEST(ColorHSVTest, NormalisesHueAndClampsTheRest)
{
    struct Case
    {
        float inHue, inSaturation;
        float hue, saturation;
    };
    // Whole turns are added or taken off. An input of 360 becomes 0, but -720 ends at 360, so both
    // ends of the circle can occur as a stored hue.
    const Case cases[] = {
        {-30.0f, 0.5f, 330.0f, 0.5f},
        {725.5f, 0.5f, 5.5f, 0.5f},
        {360.0f, 1.0f, 0.0f, 1.0f},
        {-720.0f, 1.0f, 360.0f, 1.0f},
        {10.0f, 2.0f, 10.0f, 1.0f},
        {10.0f, 0.0f, ColorHSV::kNoHue, 0.0f},
        {10.0f, -1.0f, ColorHSV::kNoHue, 0.0f},
    };
    for (const Case& c : cases)
    {
        const ColorHSV hsv(c.inHue, c.inSaturation, 2.0f, -1.0f);
        EXPECT_NEAR(hsv.mHue, c.hue, 1e-4f) << c.inHue;
        EXPECT_EQ(hsv.mSaturation, c.saturation);
        EXPECT_EQ(hsv.mValue, 1.0f);
        EXPECT_EQ(hsv.mAlpha, 0.0f);
    }
    // A hue of exactly 360 counts as red.
    EXPECT_EQ(ColorHSV(-720.0f, 1.0f, 1.0f, 1.0f).ToColor(), Color::Red);
}

// The scaled hue wraps like any other: 200 * 2 = 400 becomes 40.
TEST(ColorHSVTest, ScaledMultipliesEveryComponentIncludingHue)
{
    const ColorHSV s = ColorHSV(200.0f, 0.4f, 0.5f, 0.25f).Scaled(2.0f);
    EXPECT_FLOAT_EQ(s.mHue, 40.0f);
    EXPECT_FLOAT_EQ(s.mSaturation, 0.8f);
    EXPECT_FLOAT_EQ(s.mValue, 1.0f);
    EXPECT_FLOAT_EQ(s.mAlpha, 0.5f);
}

// From 350 to 10 is 20 degrees through 0, so a quarter of the way is 355.
TEST(ColorHSVTest, LerpTakesTheShortWayRoundAndKeepsEndsAsTheyAre)
{
    const ColorHSV a(350.0f, 1.0f, 1.0f, 1.0f);
    const ColorHSV b(10.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_NEAR(ColorHSV::Lerp(0.5f, a, b).mHue, 0.0f, 1e-4f);
    EXPECT_NEAR(ColorHSV::Lerp(0.5f, b, a).mHue, 0.0f, 1e-4f);
    EXPECT_NEAR(ColorHSV::Lerp(0.25f, a, b).mHue, 355.0f, 1e-3f);

    // Near the ends the inputs come back untouched, even a hue out of range.
    ColorHSV raw;
    // Set field by field, because the constructor would fold 500 into range.
    raw.mHue = 500.0f;
    raw.mSaturation = 1.0f;
    raw.mValue = 1.0f;
    raw.mAlpha = 1.0f;
    EXPECT_EQ(ColorHSV::Lerp(0.0005f, raw, b).mHue, 500.0f);
    EXPECT_EQ(ColorHSV::Lerp(0.9995f, b, raw).mHue, 500.0f);

    // Only one side with a hue: that hue, its saturation weighted.
    const ColorHSV grey(0.0f, 0.0f, 0.5f, 1.0f);
    // Saturation is 0.25 * 1 and value 0.75 * 0.5 + 0.25 * 1 = 0.625; the hue is b's, unweighted.
    const ColorHSV half = ColorHSV::Lerp(0.25f, grey, b);
    EXPECT_FLOAT_EQ(half.mHue, 10.0f);
    EXPECT_FLOAT_EQ(half.mSaturation, 0.25f);
    EXPECT_FLOAT_EQ(half.mValue, 0.625f);
    EXPECT_EQ(ColorHSV::Lerp(0.5f, grey, grey).mHue, ColorHSV::kNoHue);
}
