// Opaque or blended textured spans sampled between the four texels nearest each pixel (the linear
// filter) from a power-of-two level: one pixel at a time, or eight at a time in SIMD lanes. Both weigh
// the texels in the integer steps the general pixel pipeline takes (SampleTexel), so all give its pixels.
// A span takes the same values as the nearest-texel spans (TexturedSpan).
#pragma once

#include "platform/gfx/PixelFormat.h"
#include "platform/gfx/raster/PixelOps.h"
#include "platform/gfx/raster/TexturedSpan.h"

#include <cstdint>

namespace platform::gfx::raster::detail
{
// The texel filtered at (u, v), in texels of a power-of-two level, as SampleTexel filters it.
[[gnu::always_inline]] inline uint32_t FilteredTexel(const uint32_t* texels, int shift, int maskU, int maskV,
                                                     float u, float v)
{
    const auto [iu, iv, fu, fv] = FilterTapsAt(u, v);
    const int u0 = iu & maskU;
    const int u1 = (iu + 1) & maskU;
    const int v0 = (iv & maskV) << shift;
    const int v1 = ((iv + 1) & maskV) << shift;
    const uint32_t top = LerpTexel(texels[v0 + u0], texels[v0 + u1], fu);
    const uint32_t bottom = LerpTexel(texels[v1 + u0], texels[v1 + u1], fu);
    return LerpTexel(top, bottom, fv);
}

// One pixel of a filtered span; the template arguments as TexturedPixel's.
template <int kTex, int kZ, PixelFormat kFormat, bool kFog, bool kBlend>
[[gnu::always_inline]] inline void FilteredPixel(const TexturedSpan& s, int i)
{
    uint32_t zi = 0;
    if constexpr (kZ != 0)
    {
        zi = (s.z + s.dz * static_cast<uint32_t>(i)) >> 16;
        if (kZ == 1 ? zi > s.zb[i] : zi >= s.zb[i])
            return;
    }
    const float fi = static_cast<float>(s.first + i);
    const float w = 1.0f / (s.q + s.dq * fi);
    const uint32_t t =
        FilteredTexel(s.texels, s.shift, s.maskU, s.maskV, (s.uq + s.duq * fi) * w, (s.vq + s.dvq * fi) * w);
    const uint32_t k = static_cast<uint32_t>(i);
    auto at = [k](int start, int step)
    { return static_cast<int>(static_cast<uint32_t>(start) + static_cast<uint32_t>(step) * k) >> 16; };
    int cr = (t >> 16) & 0xFF;
    int cg = (t >> 8) & 0xFF;
    int cb = t & 0xFF;
    if constexpr (kTex == 1)
    {
        cr = Mul8(cr, at(s.r, s.dr));
        cg = Mul8(cg, at(s.g, s.dg));
        cb = Mul8(cb, at(s.b, s.db));
    }
    if constexpr (kFog)
    {
        const int f = at(s.fog, s.dfog);
        cr = Lerp8(s.fogR, cr, f), cg = Lerp8(s.fogG, cg, f), cb = Lerp8(s.fogB, cb, f);
    }
    if constexpr (kBlend)
    {
        const int a = at(s.a, s.da);
        const uint32_t d = ExpandTexel16(kFormat, s.dst[i]);
        cr = Saturate8(Mul8(cr, a) + Mul8((d >> 16) & 0xFF, 255 - a));
        cg = Saturate8(Mul8(cg, a) + Mul8((d >> 8) & 0xFF, 255 - a));
        cb = Saturate8(Mul8(cb, a) + Mul8(d & 0xFF, 255 - a));
    }
    s.dst[i] = Pack<kFormat>(cr, cg, cb, 255);
    if constexpr (kZ != 0)
        s.zb[i] = static_cast<uint16_t>(zi);
}

// The filtered span function in SIMD lanes for a level (never None), or null where the processor lacks it;
// the arguments as SimdTexturedSpan's.
TexturedSpanFunction SimdFilteredSpan(SimdLevel level, int tex, int zmode, bool fog, bool blend,
                                      PixelFormat format);
}  // namespace platform::gfx::raster::detail
