// Small colour, depth and texture-sampling helpers shared by the span functions.
#pragma once

#include "platform/gfx/raster/RasterTypes.h"
#include "platform/gfx/raster/SampledTexture.h"

#include <cstdint>

#include <xmmintrin.h>

namespace platform::gfx::raster::detail
{
// a x b / 255 for bytes, exact for 0 and 255.
inline int Mul8(int a, int b)
{
    return (a * (b + 1)) >> 8;
}

// a + (b - a) x t / 255, exact at t = 0 and t = 255.
inline int Lerp8(int a, int b, int t)
{
    return a + (((b - a) * (t + (t >> 7))) >> 8);
}

inline int Saturate8(int v)
{
    return v > 255 ? 255 : v;
}

// Infinite, huge and NaN values give INT_MIN, as the processor's truncation does.
inline int FloorToInt(float f)
{
    const int i = _mm_cvtt_ss2si(_mm_set_ss(f));
    return i - (f < static_cast<float>(i) ? 1 : 0);
}

template <PixelFormat kFormat>
inline uint16_t Pack(int r, int g, int b, int a)
{
    if constexpr (kFormat == PixelFormat::Rgb565)
        return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    else if constexpr (kFormat == PixelFormat::Xrgb1555)
        return static_cast<uint16_t>((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    else if constexpr (kFormat == PixelFormat::Argb1555)
        return static_cast<uint16_t>((a >= 128 ? 0x8000 : 0) | (r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    else
        return static_cast<uint16_t>((a >> 4) << 12 | (r >> 4) << 8 | (g >> 4) << 4 | (b >> 4));
}

inline uint16_t PackAny(PixelFormat format, int r, int g, int b, int a)
{
    switch (format)
    {
        case PixelFormat::Rgb565:
            return Pack<PixelFormat::Rgb565>(r, g, b, a);
        case PixelFormat::Xrgb1555:
            return Pack<PixelFormat::Xrgb1555>(r, g, b, a);
        case PixelFormat::Argb1555:
            return Pack<PixelFormat::Argb1555>(r, g, b, a);
        default:
            return Pack<PixelFormat::Argb4444>(r, g, b, a);
    }
}

inline bool DepthPasses(CompareFunction func, uint32_t incoming, uint32_t stored)
{
    switch (func)
    {
        case CompareFunction::Never:
            return false;
        case CompareFunction::Less:
            return incoming < stored;
        case CompareFunction::Equal:
            return incoming == stored;
        case CompareFunction::LessEqual:
            return incoming <= stored;
        case CompareFunction::Greater:
            return incoming > stored;
        case CompareFunction::NotEqual:
            return incoming != stored;
        case CompareFunction::GreaterEqual:
            return incoming >= stored;
        default:
            return true;
    }
}

inline int WrapCoordinate(int i, int size, bool powerOfTwo)
{
    if (powerOfTwo) return i & (size - 1);
    const int m = i % size;
    return m < 0 ? m + size : m;
}

// Blends two 0xAARRGGBB words; f is 0..256.
inline uint32_t LerpTexel(uint32_t a, uint32_t b, uint32_t f)
{
    const uint32_t rb = ((((a & 0xFF00FF) * (256 - f)) + ((b & 0xFF00FF) * f)) >> 8) & 0xFF00FF;
    const uint32_t ag = ((((a >> 8) & 0xFF00FF) * (256 - f)) + (((b >> 8) & 0xFF00FF) * f)) & 0xFF00FF00;
    return rb | ag;
}

// The linear filter's four texels at (u, v): the lower corner (iu, iv) and the 8-bit weights towards the
// next texel across (fu) and down (fv).
struct FilterTaps
{
    int iu;
    int iv;
    uint32_t fu;
    uint32_t fv;
};

[[gnu::always_inline]] inline FilterTaps FilterTapsAt(float u, float v)
{
    const float su = u - 0.5f;
    const float sv = v - 0.5f;
    const int iu = FloorToInt(su);
    const int iv = FloorToInt(sv);
    return {iu, iv, static_cast<uint32_t>((su - static_cast<float>(iu)) * 256.0f) & 0xFF,
            static_cast<uint32_t>((sv - static_cast<float>(iv)) * 256.0f) & 0xFF};
}

// Samples at (u, v) in texels of the level. Sets `keyed` when the nearest texel is the colour key.
inline uint32_t SampleTexel(const SampledTexture::Level& level, float u, float v, bool linear, bool& keyed)
{
    const int nu = WrapCoordinate(FloorToInt(u), level.width, level.powerOfTwo);
    const int nv = WrapCoordinate(FloorToInt(v), level.height, level.powerOfTwo);
    const int nearest = nv * level.width + nu;
    keyed = level.keyed != nullptr && level.keyed[nearest] != 0;
    if (!linear) return level.texels[nearest];
    const auto [iu, iv, fu, fv] = FilterTapsAt(u, v);
    const int u0 = WrapCoordinate(iu, level.width, level.powerOfTwo);
    const int u1 = WrapCoordinate(iu + 1, level.width, level.powerOfTwo);
    const int v0 = WrapCoordinate(iv, level.height, level.powerOfTwo) * level.width;
    const int v1 = WrapCoordinate(iv + 1, level.height, level.powerOfTwo) * level.width;
    const uint32_t top = LerpTexel(level.texels[v0 + u0], level.texels[v0 + u1], fu);
    const uint32_t bottom = LerpTexel(level.texels[v1 + u0], level.texels[v1 + u1], fu);
    return LerpTexel(top, bottom, fv);
}
}  // namespace platform::gfx::raster::detail
