/*
 * Turns a time of day into sun, ambient and background colours by blending two neighbouring light
 * keys. Time runs from 0 at noon through 0.5 at midnight to 1 at the next noon. BuildKeys lays out
 * the keys in time order; Advance, SetTime and SetDim call Recompute, which picks the pair around
 * mTime and stores weights, colours and sun direction. The lighting queries read those stored
 * results, so after a change of keys one of these three must run to bring them up to date.
 */
#include "terrain/DayNightCycle.h"

#include <algorithm>

#include <cmath>

#include "common/math/MathCore.h"
#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "core/Settings.h"
#include "terrain/Terrain.h"
#include "terrain/TerrainContext.h"

namespace
{
const Vector3 kUp(0.0f, 0.0f, 1.0f);
const Vector3 kDown(0.0f, 0.0f, -1.0f);

void StoreColor(int out[3], const Color& color)
{
    out[0] = color.GetRed();
    out[1] = color.GetGreen();
    out[2] = color.GetBlue();
}
}  // namespace

DayNightCycle::DayNightCycle(Terrain* terrain) : mTerrain(terrain) {}

int DayNightCycle::AddKeyOfKind(int kind, float time, int r1, int g1, int b1, int r2, int g2, int b2,
                                float intensity, float colorScale, const Vector3& direction,
                                uint8_t lightMask)
{
    if (mKeyCount >= kMaxKeys)
        return 1;
    // Keys stay in the order they are added, and the search in Recompute relies on rising times,
    // so callers must add them that way.
    Key& key = mKeys[mKeyCount++];
    key.mKind = kind;
    key.mTime = time;
    key.mLightColor.SetFromRGB(r1, g1, b1, 255);
    key.mBackgroundColor.SetFromRGB(r2, g2, b2, 255);
    key.mIntensity = intensity;
    key.mColorScale = colorScale;
    key.mAngleA = static_cast<float>(std::atan2(direction.z, direction.x));
    key.mAngleB = static_cast<float>(
        std::atan2(direction.y, std::sqrt(direction.x * direction.x + direction.z * direction.z)));
    // Other kinds carry no mask; GetLightFactor counts them as lit on any ground.
    key.mLightMask = kind == 2 ? lightMask : 0;
    return 0;
}

int DayNightCycle::AddKey(float time, int r1, int g1, int b1, int r2, int g2, int b2, float intensity,
                          float colorScale)
{
    // Kind 0 has no direction of its own: beside a key of another kind, Recompute uses that key's
    // direction and ignores this one.
    return AddKeyOfKind(0, time, r1, g1, b1, r2, g2, b2, intensity, colorScale, kDown, 0);
}

int DayNightCycle::AddKeyWithDirection(float time, int r1, int g1, int b1, int r2, int g2, int b2,
                                       float intensity, float colorScale, const Vector3& direction)
{
    return AddKeyOfKind(1, time, r1, g1, b1, r2, g2, b2, intensity, colorScale, direction, 0);
}

int DayNightCycle::AddMaskedKey(float time, int r1, int g1, int b1, int r2, int g2, int b2, float intensity,
                                float colorScale, const Vector3& direction, uint8_t lightMask)
{
    return AddKeyOfKind(2, time, r1, g1, b1, r2, g2, b2, intensity, colorScale, direction, lightMask);
}

Vector3 DayNightCycle::LightDirection(int index) const
{
    const TerrainAtlas* atlas = mTerrain ? mTerrain->GetAtlas() : nullptr;
    const QuadrantFile* file = atlas ? atlas->GetQuadrantFile() : nullptr;
    return file ? file->GetLightDirection(index) : kUp;
}

bool DayNightCycle::BuildKeys(uint32_t period, uint32_t sunset, const int32_t backgroundColors[12],
                              const int32_t lightColors[12], const float intensities[8])
{
    // A day of no length would stop the clock and divide by zero.
    if (period == 0)
    {
        LogLine("error day period must be longer than zero");
        return false;
    }
    // Sunset as a part of the day counted from noon: period 1200 and sunset 300 give r = 0.25 and
    // a sunrise at 0.75. A refused value returns before mKeyCount is cleared, which leaves earlier
    // keys in place.
    const float r = static_cast<float>(static_cast<double>(sunset) / static_cast<double>(period));
    if (r < 0.0f || r > 0.5f)
    {
        LogLine("error sunset can't occur before noon or after midnight");
        return false;
    }
    mPeriod = static_cast<float>(period);
    mSunset = r;
    mSunrise = 1.0f - r;
    mKeyCount = 0;

    enum
    {
        kDay,
        kSunset,
        kNight,
        kSunrise
    };
    // Light colour first (colour 1), background second (colour 2).
    auto add = [&](int kind, float time, int colors, float intensity, float scale, const Vector3& direction,
                   uint8_t mask)
    {
        // Each colour array holds four rows of three in the order of the enum: night (2) takes
        // entries 6 to 8, and entries 4 and 5 of intensities.
        const int32_t* light = lightColors + 3 * colors;
        const int32_t* back = backgroundColors + 3 * colors;
        AddKeyOfKind(kind, time, light[0], light[1], light[2], back[0], back[1], back[2], intensity, scale,
                     direction, mask);
    };
    auto intensity = [&](int colors) { return intensities[2 * colors]; };
    auto scale = [&](int colors) { return intensities[2 * colors + 1]; };

    // The calls from here on add 21 keys in rising time, so kMaxKeys must be at least that.
    add(1, 0.0f, kDay, intensity(kDay), scale(kDay), kUp, 0);
    // Bit n of a mask goes with light direction n: k = 2 gives direction 5 and mask 0x20.
    for (int k = 1; k <= 4; ++k)
        add(2, k * r / 5.0f, kDay, intensity(kDay), scale(kDay), LightDirection(3 + k),
            static_cast<uint8_t>(0x10 << (k - 1)));
    // Intensity 1 leaves nothing for the direct sun, which Recompute scales by 1 - intensity, so
    // at the moment of sunset or sunrise the light is all ambient.
    add(0, r, kSunset, 1.0f, scale(kSunset), kDown, 0);
    for (int k = 1; k <= 4; ++k)
        add(2, r + k * (0.5f - r) / 5.0f, kNight, intensity(kNight), scale(kNight), LightDirection(k - 1),
            static_cast<uint8_t>(0x01 << (k - 1)));
    add(1, 0.5f, kNight, intensity(kNight), scale(kNight), kUp, 0);
    for (int k = 1; k <= 4; ++k)
        add(2, 0.5f + k * (0.5f - r) / 5.0f, kNight, intensity(kNight), scale(kNight), LightDirection(3 + k),
            static_cast<uint8_t>(0x10 << (k - 1)));
    add(0, 1.0f - r, kSunrise, 1.0f, scale(kSunrise), kDown, 0);
    for (int k = 1; k <= 4; ++k)
        add(2, 1.0f - r + k * r / 5.0f, kDay, intensity(kDay), scale(kDay), LightDirection(k - 1),
            static_cast<uint8_t>(0x01 << (k - 1)));
    // Repeats the noon key at 1, so the wrap back to 0 shows no jump.
    add(1, 1.0f, kDay, intensity(kDay), scale(kDay), kUp, 0);
    return true;
}

void DayNightCycle::Advance(float seconds)
{
    // A step back in time or a broken one moves nothing.
    if (!(seconds > 0.0f))
        seconds = 0.0f;
    // The step is capped at one whole day, so a single subtraction is enough. From 0.9 with a
    // period of 1200, 240 seconds lead to 1.1 and so to 0.1.
    mTime += MinOf(seconds, mPeriod) / mPeriod;
    if (mTime > 1.0f)
        mTime -= 1.0f;
    Recompute();
}

void DayNightCycle::SetTime(float time)
{
    // The negated test also turns NaN into 0.
    if (!(time >= 0.0f))
        time = 0.0f;
    if (time >= 0.99f)
        time = 0.99f;
    mTime = time;
    Recompute();
}

Vector3 DayNightCycle::DirectionOf(float a, float b)
{
    // The result has length 1 for any angles, so blended angles need no normalizing.
    return Vector3(static_cast<float>(std::cos(b) * std::cos(a)),
                   static_cast<float>(std::sin(b) * std::cos(a)), static_cast<float>(std::sin(a)));
}

void DayNightCycle::Recompute()
{
    float f = 0.0f;
    if (mKeyCount < 2)
    {
        mKeyI = 0;
        mKeyJ = 0;
    }
    else
    {
        // Finds the last key before mTime, stopping short of the final one so that i + 1 exists.
        // With r = 0.25 and time 0.27 that is key 5 at 0.25; key 6 is at 0.30, so f = 0.4.
        int i = 0;
        for (int k = 1; k <= mKeyCount - 2; ++k)
        {
            if (mKeys[k].mTime < mTime)
                i = k;
        }
        mKeyI = i;
        mKeyJ = i + 1;
        // Keys of the same time (a sunset at noon or at midnight) blend nothing.
        const float span = mKeys[mKeyJ].mTime - mKeys[mKeyI].mTime;
        if (span > 0.0f)
            f = (mTime - mKeys[mKeyI].mTime) / span;
    }
    mWeightI = 1.0f - f;
    mWeightJ = f;
    const Key& ki = mKeys[mKeyI];
    const Key& kj = mKeys[mKeyJ];
    mIntensity = ki.mIntensity * mWeightI + kj.mIntensity * mWeightJ;
    mInverseIntensity = 1.0f - mIntensity;
    const float colorScale = ki.mColorScale * mWeightI + kj.mColorScale * mWeightJ;

    ColorHSV light = ki.mLightColor;
    ColorHSV background = ki.mBackgroundColor;
    const bool iIsZero = ki.mKind == 0;
    const bool jIsZero = kj.mKind == 0;
    // With one kind 0 key in the pair, as next to sunset or sunrise, the colours blend and the
    // direction is that of the other key. Otherwise the direction blends and the colours stay
    // those of key i; BuildKeys gives such neighbours the same colours.
    if (iIsZero == jIsZero)
    {
        mSunDirection = DirectionOf(ki.mAngleA * mWeightI + kj.mAngleA * mWeightJ,
                                    ki.mAngleB * mWeightI + kj.mAngleB * mWeightJ);
    }
    else
    {
        mSunDirection = iIsZero ? DirectionOf(kj.mAngleA, kj.mAngleB) : DirectionOf(ki.mAngleA, ki.mAngleB);
        light = ColorHSV::Lerp(f, ki.mLightColor, kj.mLightColor);
        background = ColorHSV::Lerp(f, ki.mBackgroundColor, kj.mBackgroundColor);
    }
    // The intensity splits the light: at 0.4 with a colour scale of 1, ambient is scaled by 0.4
    // and the sun by 0.6.
    StoreColor(mAmbientColor, light.Scaled(colorScale * mIntensity).ToColor());
    StoreColor(mSunColor, light.Scaled(1.0f - mIntensity).ToColor());
    StoreColor(mBackgroundColor, background.ToColor());
    if (mDim)
    {
        // Works on colours just made afresh from the keys, so repeated calls do not darken them
        // further.
        for (int c = 0; c < 3; ++c)
        {
            mSunColor[c] = static_cast<int>(static_cast<float>(mSunColor[c]) * mDimFactor);
            mBackgroundColor[c] = static_cast<int>(static_cast<float>(mBackgroundColor[c]) * mDimFactor);
            mAmbientColor[c] = static_cast<int>(static_cast<float>(mAmbientColor[c]) * mDimFactor);
        }
    }
}

bool DayNightCycle::ShadowsOn() const
{
    const Settings* settings = TheTerrainContext().mSettings;
    return !settings || settings->TerrainShadowsOn != 0;
}

float DayNightCycle::GetLightFactor(uint8_t groundLight) const
{
    const Key& ki = mKeys[mKeyI];
    const Key& kj = mKeys[mKeyJ];
    if (!ShadowsOn() || (ki.mKind != 2 && kj.mKind != 2))
        return mWeightI + mWeightJ;
    // A masked key counts if its mask shares a bit with the ground light. With weights 0.6 and
    // 0.4, masks 0x10 and 0x20 and ground light 0x10, the result is 0.6; with ground light 0x30 it
    // is 1.
    const bool litI = ki.mKind != 2 || (ki.mLightMask & groundLight) != 0;
    const bool litJ = kj.mKind != 2 || (kj.mLightMask & groundLight) != 0;
    if (litI && litJ)
        return mWeightI + mWeightJ;
    if (litI)
        return mWeightI;
    if (litJ)
        return mWeightJ;
    return 0.0f;
}

float DayNightCycle::GetBrightnessAt(float x, float y) const
{
    const TerrainAtlas* atlas = mTerrain ? mTerrain->GetAtlas() : nullptr;
    const QuadrantFile* file = atlas ? atlas->GetQuadrantFile() : nullptr;
    // Ground light 0 shares no bit with a mask, so without a file masked keys add nothing while
    // shadows are on.
    return GetLightFactor(file ? file->GetGroundLight(x, y) : 0);
}

uint32_t DayNightCycle::LightVertex(uint8_t groundLight, const Vector3& normal) const
{
    const float d = mSunDirection.x * normal.x + mSunDirection.y * normal.y + mSunDirection.z * normal.z;
    if (d < 0.0f)
    {
        return 0xFF000000u | (static_cast<uint32_t>(mAmbientColor[0] & 0xFF) << 16) |
               (static_cast<uint32_t>(mAmbientColor[1] & 0xFF) << 8) |
               static_cast<uint32_t>(mAmbientColor[2] & 0xFF);
    }
    // A unit normal never gives more than the full sun.
    const int32_t k = RoundFloatToInt(GetLightFactor(groundLight) * MinOf(d, 1.0f) * 256.0f);
    const uint8_t* table = TheRenderer().mGammaTable;
    uint32_t result = 0xFF000000u;
    // k is in 256ths, undone by the shift: light factor 1 and d = 0.5 give 128, so ambient 60 and
    // sun 200 make 60 + 100 = 160 before the gamma table.
    for (int c = 0; c < 3; ++c)
    {
        // Ambient and sun together may pass full brightness: the channel saturates, it does not wrap.
        const int channel = std::clamp(mAmbientColor[c] + ((mSunColor[c] * k) >> 8), 0, 255);
        result |= static_cast<uint32_t>(table[channel]) << (16 - 8 * c);
    }
    return result;
}

void DayNightCycle::GetSunColor(int& r, int& g, int& b) const
{
    r = mSunColor[0];
    g = mSunColor[1];
    b = mSunColor[2];
}

void DayNightCycle::GetBackgroundColor(int& r, int& g, int& b) const
{
    r = mBackgroundColor[0];
    g = mBackgroundColor[1];
    b = mBackgroundColor[2];
}

void DayNightCycle::GetAmbientColor(int& r, int& g, int& b) const
{
    r = mAmbientColor[0];
    g = mAmbientColor[1];
    b = mAmbientColor[2];
}

void DayNightCycle::SetDim(bool dim)
{
    mDim = dim ? 1 : 0;
    // Applies the change at once instead of at the next time step.
    Recompute();
}
