// The time of day and what it lights: the sun's direction and colour, the ambient and background colours,
// interpolated from a table of keys built from the scenario's environment record.
#pragma once

#include <cstdint>

#include "common/math/Vector3.h"
#include "common/renderer/ColorHSV.h"

class Terrain;

class DayNightCycle
{
public:
    static constexpr int kMaxKeys = 22;

    // One key of the table: kind 0 (sunset, sunrise), 1 (noon, midnight, with a direction) or 2 (a shadow
    // key matched against the ground-light byte through its mask).
    struct Key
    {
        int32_t mKind = 0;
        float mTime = 0.0f;
        ColorHSV mLightColor{0.0f, 0.0f, 0.0f, 1.0f};
        ColorHSV mBackgroundColor{0.0f, 0.0f, 0.0f, 1.0f};
        float mIntensity = 0.0f;
        float mColorScale = 0.0f;
        float mAngleA = 0.0f;  // atan2(z, x)
        float mAngleB = 0.0f;  // atan2(y, sqrt(x * x + z * z))
        uint8_t mLightMask = 0;
    };

    // `terrain` gives the quadrant file's light directions and ground light; may be null.
    explicit DayNightCycle(Terrain* terrain = nullptr);

    // Builds the key table. Colours are r, g, b triples in the order day, sunset, night, sunrise (twelve
    // ints each); `intensities` holds (intensity, colour scale) for the same four (eight floats). False,
    // with a log line, when the day is not positive or the sunset is not within noon..midnight.
    bool BuildKeys(uint32_t period, uint32_t sunset, const int32_t backgroundColors[12],
                   const int32_t lightColors[12], const float intensities[8]);
    // Each answers 1 and adds nothing when the table is full, else 0.
    int AddKey(float time, int r1, int g1, int b1, int r2, int g2, int b2, float intensity, float colorScale);
    int AddKeyWithDirection(float time, int r1, int g1, int b1, int r2, int g2, int b2, float intensity,
                            float colorScale, const Vector3& direction);
    int AddMaskedKey(float time, int r1, int g1, int b1, int r2, int g2, int b2, float intensity,
                     float colorScale, const Vector3& direction, uint8_t lightMask);

    // Steps the time by the seconds (at most one day), wrapping once past 1.0.
    void Advance(float seconds);
    // 0..0.99; then the state for that time.
    void SetTime(float time);
    // The state for the current time.
    void Recompute();
    // Dimmed, every colour is scaled by the dim factor; the state is recomputed at once.
    void SetDim(bool dim);
    bool IsDim() const { return mDim != 0; }

    float GetTime() const { return mTime; }
    float GetPeriod() const { return mPeriod; }
    float GetSunsetTime() const { return mSunset; }
    float GetSunriseTime() const { return mSunrise; }
    int GetKeyCount() const { return mKeyCount; }
    const Key& GetKey(int index) const { return mKeys[index]; }

    // Share of the sun that reaches ground of that ground-light byte (0..1).
    float GetLightFactor(uint8_t groundLight) const;
    // GetLightFactor of the ground light at the point.
    float GetBrightnessAt(float x, float y) const;
    // The lit colour 0xFFrrggbb of a vertex with that ground light and unit normal.
    uint32_t LightVertex(uint8_t groundLight, const Vector3& normal) const;

    const Vector3& GetSunDirection() const { return mSunDirection; }
    void GetSunColor(int& r, int& g, int& b) const;
    void GetBackgroundColor(int& r, int& g, int& b) const;
    void GetAmbientColor(int& r, int& g, int& b) const;
    float GetIntensity() const { return mIntensity; }

    // Set while a menu is shown over the world, cleared when play resumes.
    uint8_t mMenuFlag = 0;

private:
    int AddKeyOfKind(int kind, float time, int r1, int g1, int b1, int r2, int g2, int b2, float intensity,
                     float colorScale, const Vector3& direction, uint8_t lightMask);
    Vector3 LightDirection(int index) const;
    static Vector3 DirectionOf(float a, float b);
    bool ShadowsOn() const;

    float mTime = 0.0f;
    float mPeriod = 86400.0f;
    uint32_t mReserved = 0;
    int mKeyCount = 0;
    int mKeyI = 0;
    int mKeyJ = 0;
    float mWeightI = 1.0f;
    float mWeightJ = 0.0f;
    float mIntensity = 0.0f;
    float mInverseIntensity = 1.0f;
    Vector3 mSunDirection{0.0f, 0.0f, 1.0f};
    int mSunColor[3] = {0, 0, 0};
    int mBackgroundColor[3] = {0, 0, 0};
    int mAmbientColor[3] = {0, 0, 0};
    float mSunset = 0.25f;
    float mSunrise = 0.75f;
    int32_t mDim = 0;
    float mDimFactor = 0.5f;
    Key mKeys[kMaxKeys];
    Terrain* mTerrain = nullptr;
};
