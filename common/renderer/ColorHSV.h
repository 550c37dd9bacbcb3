// A colour as hue (degrees, or kNoHue for a grey), saturation, value and alpha, each 0..1 but the hue;
// the day and night lighting blends colours in this form.
#pragma once

#include "common/renderer/Color.h"

class ColorHSV
{
public:
    static constexpr float kNoHue = 1964.0f;

    // Leaves the four values unset.
    ColorHSV() = default;
    // Stores and normalises.
    ColorHSV(float hue, float saturation, float value, float alpha);

    void SetFromRGB(int red, int green, int blue, int alpha);
    Color ToColor() const;
    // All four components, hue included, times f, then normalised.
    ColorHSV Scaled(float f) const;
    // Blend by weight t from a to b, the hue taking the short way round.
    static ColorHSV Lerp(float t, const ColorHSV& a, const ColorHSV& b);

    bool HasHue() const { return mHue != kNoHue; }

    float mHue;
    float mSaturation;
    float mValue;
    float mAlpha;

private:
    void Normalize();
};
