/*
 * Converts between 8-bit RGB and hue, saturation, value, and scales or blends in the second form.
 * Newly computed results of Scaled and Lerp go through the four-value constructor and so through
 * Normalize, which keeps a colour of zero saturation marked with kNoHue. SetFromRGB sets that mark
 * itself. The fields are public and can be changed at will, so ToColor normalises a copy before
 * converting.
 */
#include "common/renderer/ColorHSV.h"

#include <algorithm>
#include <cmath>

namespace
{
float Clamp01(float f)
{
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// Hue into [0, 360): the whole degrees wrapped, the fraction kept.
float WrapHue(float hue)
{
    if (!std::isfinite(hue))
    {
        return 0.0f;
    }
    if (hue >= 360.0f)
    {
        const float whole = std::trunc(hue);
        return std::fmod(whole, 360.0f) + (hue - whole);
    }
    if (hue < 0.0f)
    {
        // Works on the mirrored angle: -30 gives 360 - 30 = 330. An exact -360 gives 360 - 0 =
        // 360, which ToColor treats as 0.
        const float h = -hue;
        const float whole = std::trunc(h);
        return 360.0f - (std::fmod(whole, 360.0f) + (h - whole));
    }
    return hue;
}
}  // namespace

ColorHSV::ColorHSV(float hue, float saturation, float value, float alpha)
    : mHue(hue), mSaturation(saturation), mValue(value), mAlpha(alpha)
{
    Normalize();
}

void ColorHSV::Normalize()
{
    // The marker must skip the wrap, which would turn 1964 into an ordinary hue of 164.
    if (mHue != kNoHue)
    {
        mHue = WrapHue(mHue);
    }
    mSaturation = Clamp01(mSaturation);
    if (mSaturation == 0.0f)
    {
        mHue = kNoHue;
    }
    mValue = Clamp01(mValue);
    mAlpha = Clamp01(mAlpha);
}

void ColorHSV::SetFromRGB(int red, int green, int blue, int alpha)
{
    const float inv255 = 1.0f / 255.0f;
    const int maxc = std::max({red, green, blue});
    const int minc = std::min({red, green, blue});
    mValue = static_cast<float>(maxc) * inv255;
    // Black has maxc 0, so the test avoids a division by zero and black counts as a grey.
    mSaturation = maxc != 0 ? static_cast<float>(maxc - minc) / static_cast<float>(maxc) : 0.0f;
    if (mSaturation == 0.0f)
    {
        mHue = kNoHue;
    }
    else
    {
        const float d = static_cast<float>(maxc - minc);
        float hue;
        // Ties go to the first match: magenta (255, 0, 255) takes the red branch, -255 / 255 = -1,
        // then -60 degrees, then 300.
        if (red == maxc)
        {
            hue = static_cast<float>(green - blue) / d;
        }
        else if (green == maxc)
        {
            hue = 2.0f + static_cast<float>(blue - red) / d;
        }
        else
        {
            hue = 4.0f + static_cast<float>(red - green) / d;
        }
        hue *= 60.0f;
        if (hue < 0.0f)
        {
            hue += 360.0f;
        }
        mHue = hue;
    }
    mAlpha = static_cast<float>(alpha) * inv255;
}

Color ColorHSV::ToColor() const
{
    ColorHSV c = *this;
    c.Normalize();
    float r = c.mValue;
    float g = c.mValue;
    float b = c.mValue;
    if (c.mSaturation != 0.0f)
    {
        // 360 would give sector 6 and land in the default case, turning a pure red into magenta.
        const float hue = c.mHue == 360.0f ? 0.0f : c.mHue;
        const float h = hue / 60.0f;
        const float sector = std::floor(h);
        const float f = h - sector;
        // Hue 30 at full saturation and value gives sector 0, f 0.5, p 0 and t 0.5, so the result
        // is (255, 128, 0).
        const float p = c.mValue * (1.0f - c.mSaturation);
        const float q = c.mValue * (1.0f - f * c.mSaturation);
        const float t = c.mValue * (1.0f - (1.0f - f) * c.mSaturation);
        switch (static_cast<int>(sector))
        {
        case 0: r = c.mValue, g = t, b = p; break;
        case 1: r = q, g = c.mValue, b = p; break;
        case 2: r = p, g = c.mValue, b = t; break;
        case 3: r = p, g = q, b = c.mValue; break;
        case 4: r = t, g = p, b = c.mValue; break;
        default: r = c.mValue, g = p, b = q; break;
        }
    }
    auto channel = [](float f) { return static_cast<int>(0.5f + 255.0f * f); };
    return Color(channel(r), channel(g), channel(b), channel(c.mAlpha));
}

ColorHSV ColorHSV::Scaled(float f) const
{
    // A grey's scaled marker is no longer kNoHue, but its saturation stays 0, so the constructor
    // puts the marker back.
    return ColorHSV(mHue * f, mSaturation * f, mValue * f, mAlpha * f);
}

ColorHSV ColorHSV::Lerp(float t, const ColorHSV& a, const ColorHSV& b)
{
    if (t < 0.001f)
    {
        return a;
    }
    if (t > 0.999f)
    {
        return b;
    }
    const float s = 1.0f - t;
    float hue;
    float saturation;
    if (a.HasHue() && b.HasHue())
    {
        float ha = a.mHue;
        float hb = b.mHue;
        // From 350 to 10 the difference is -340, so hb becomes 370; halfway is 360, which the
        // constructor wraps to 0.
        if (hb - ha > 180.0f)
        {
            ha += 360.0f;
        }
        else if (hb - ha < -180.0f)
        {
            hb += 360.0f;
        }
        hue = ha * s + hb * t;
        saturation = a.mSaturation * s + b.mSaturation * t;
    }
    else if (a.HasHue())
    {
        // A grey has no hue to blend, so the coloured end's hue holds while its saturation fades.
        hue = a.mHue;
        saturation = a.mSaturation * s;
    }
    else if (b.HasHue())
    {
        hue = b.mHue;
        saturation = b.mSaturation * t;
    }
    else
    {
        hue = kNoHue;
        saturation = 0.0f;
    }
    return ColorHSV(hue, saturation, a.mValue * s + b.mValue * t, a.mAlpha * s + b.mAlpha * t);
}
