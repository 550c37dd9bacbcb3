// Opaque textured spans from a power-of-two level, nearest texel, modulated by or replacing the colour,
// with an optional depth test: one pixel at a time (the reference), or eight at a time in SIMD lanes.
// Every form computes the same values in the same float operations, so all give the same pixels: q, u/w
// and v/w at a pixel are the row's value + step x (its column from the row's origin), and the texel is at
// floor(uq / q), floor(vq / q).
#pragma once

#include "platform/gfx/PixelFormat.h"
#include "platform/gfx/raster/PixelOps.h"

#include <cstddef>
#include <cstdint>

namespace platform::gfx::raster
{
// Instruction sets the rasterizer may use; it uses the best the processor has unless held lower.
enum class SimdLevel : uint8_t
{
    None,  // one pixel at a time
    Sse2,
    Avx2,
};

// The best level this processor runs.
SimdLevel SupportedSimdLevel();

namespace detail
{
struct TexturedSpan
{
    uint16_t* dst;  // the span's first pixel
    uint16_t* zb;   // its depth; null without a depth test
    int count;      // pixels in the span
    int first;      // the first pixel's column from the row's origin
    int room;       // pixels that may be read and written back unchanged from dst (and zb), at least count
    uint32_t z;     // 16.16, whole part 0..65535 over the span
    uint32_t dz;
    int r, g, b;  // 16.16, whole parts 0..255 over the span
    int dr, dg, db;
    int fog, dfog;         // 16.16, whole part 0..255 over the span: 0 is all fog colour
    int fogR, fogG, fogB;  // the fog colour's bytes
    int a, da;             // 16.16, whole part 0..255 over the span: the blend's source alpha
    float q, uq, vq;  // at the row's origin; uq and vq in texels
    float dq, duq, dvq;
    const uint32_t* texels;
    int shift;  // log2 of the level's width
    int maskU, maskV;
};

// One pixel of a span; kTex 1 modulates, 2 replaces the colour; kZ 0 no test, 1 less-equal, 2 less; kFog
// blends towards the fog colour; kBlend over the target by source alpha and one minus source alpha.
template <int kTex, int kZ, PixelFormat kFormat, bool kFog, bool kBlend>
[[gnu::always_inline]] inline void TexturedPixel(const TexturedSpan& s, int i)
{
    uint32_t zi = 0;
    if constexpr (kZ != 0)
    {
        zi = (s.z + s.dz * static_cast<uint32_t>(i)) >> 16;
        if (kZ == 1 ? zi > s.zb[i] : zi >= s.zb[i])
            return;
    }
    const float fi = static_cast<float>(s.first + i);
    const float q = s.q + s.dq * fi;
    const float w = 1.0f / q;
    const float u = (s.uq + s.duq * fi) * w;
    const float v = (s.vq + s.dvq * fi) * w;
    const int iu = FloorToInt(u) & s.maskU;
    const int iv = FloorToInt(v) & s.maskV;
    const uint32_t t = s.texels[(iv << s.shift) | iu];
    int cr = (t >> 16) & 0xFF;
    int cg = (t >> 8) & 0xFF;
    int cb = t & 0xFF;
    if constexpr (kTex == 1)
    {
        const uint32_t k = static_cast<uint32_t>(i);
        cr = Mul8(cr, static_cast<int>(static_cast<uint32_t>(s.r) + static_cast<uint32_t>(s.dr) * k) >> 16);
        cg = Mul8(cg, static_cast<int>(static_cast<uint32_t>(s.g) + static_cast<uint32_t>(s.dg) * k) >> 16);
        cb = Mul8(cb, static_cast<int>(static_cast<uint32_t>(s.b) + static_cast<uint32_t>(s.db) * k) >> 16);
    }
    if constexpr (kFog)
    {
        const uint32_t k = static_cast<uint32_t>(i);
        const int f = static_cast<int>(static_cast<uint32_t>(s.fog) + static_cast<uint32_t>(s.dfog) * k) >> 16;
        cr = Lerp8(s.fogR, cr, f), cg = Lerp8(s.fogG, cg, f), cb = Lerp8(s.fogB, cb, f);
    }
    if constexpr (kBlend)
    {
        const uint32_t k = static_cast<uint32_t>(i);
        const int a = static_cast<int>(static_cast<uint32_t>(s.a) + static_cast<uint32_t>(s.da) * k) >> 16;
        const uint32_t d = ExpandTexel16(kFormat, s.dst[i]);
        cr = Saturate8(Mul8(cr, a) + Mul8((d >> 16) & 0xFF, 255 - a));
        cg = Saturate8(Mul8(cg, a) + Mul8((d >> 8) & 0xFF, 255 - a));
        cb = Saturate8(Mul8(cb, a) + Mul8(d & 0xFF, 255 - a));
    }
    s.dst[i] = Pack<kFormat>(cr, cg, cb, 255);
    if constexpr (kZ != 0)
        s.zb[i] = static_cast<uint16_t>(zi);
}

using TexturedSpanFunction = void (*)(const TexturedSpan&);

// A small textured triangle as a box of eight columns: coverage from edge functions, the row walk's
// values at each covered pixel (its planes stepped exactly as the row walk steps them).
struct TexturedBlock
{
    int columns;  // 1 to 8; the eight columns from `target` may be read and written back
    int rows;
    uint8_t* target;  // the box's first pixel
    long targetPitch;
    uint8_t* depth;  // null without a depth test
    long depthPitch;
    const uint8_t* owned;  // a byte a row: drawn where set; null draws every row
    int firstRow;
    // Edge functions in pixel steps: a pixel is inside where all three are at least 0. The fourth words are
    // not used; the set-up stores the three arrays together.
    alignas(8) int16_t edge[4];
    int16_t edgeDx[4];
    int16_t edgeDy[4];
    uint32_t z;  // 16.16 at the first pixel, whole part 0..65535 over the box
    uint32_t zDx;
    uint32_t zDy;
    uint16_t colour[5];  // r, g, b, fog and alpha in 8.8, below 256 over the box
    uint16_t colourDx[5];
    uint16_t colourDy[5];
    int fogR, fogG, fogB;
    double q, uq, vq;  // at the first row, in texture units; stepped by the row deltas
    double qDy, uqDy, vqDy;
    float dq, duq, dvq;   // per column; duq and dvq in texels
    float width, height;  // the level's
    const uint32_t* texels;
    int shift;
    int maskU, maskV;
};

static_assert(offsetof(TexturedBlock, edgeDx) == offsetof(TexturedBlock, edge) + 8 &&
              offsetof(TexturedBlock, edgeDy) == offsetof(TexturedBlock, edge) + 16);

using TexturedBlockFunction = void (*)(const TexturedBlock&);

// The row walk's limits on a small textured triangle's planes, in the units of the block's values: depth
// 16.16 (2^-16) and colours 8.8 (2^-8) within [low, high], values and steps held to these before they are
// made fixed (checked against the row walk's own where they are).
constexpr double kBlockDepthLow = 16.0;
constexpr double kBlockDepthHigh = 4294967280.0;
constexpr double kBlockColourLow = 16.0;
constexpr double kBlockColourHigh = 65408.0;
constexpr double kBlockValueLimit = 268435456.0;
constexpr double kBlockGradientLimit = 65536.0;
constexpr double kBlockColourBias = 0.125;
constexpr float kBlockMaxRepeats = 1 << 15;

// What a small textured triangle's values are made from: its vertices, the colours it takes (the first
// vertex's with flat shading), its positions on the 1/16-pixel grid with their doubled signed area, and its
// box (the first pixel's column and row, its size).
struct TexturedBlockInput
{
    const RasterVertex* vertex[3];
    const RasterVertex* colour[3];  // whose diffuse colours are taken
    const int* xs;
    const int* ys;
    int64_t area;  // not 0
    int originX, rowTop;
    int columns, rows;
    bool fog, blend;  // the fog word is taken with either, the alpha word with blending
};

enum class BlockSetUp
{
    kReady,
    kRefused,  // no drawable planes: nothing is drawn on any path
    kLeft,     // a plane leaves its limits within the box: for the row walk
};

// Fills in a block's depth, colours and texture planes and its edge functions from its input (the level's
// width and height already in it), refusing what the row walk refuses and making its planes exactly as the
// row walk makes them.
using TexturedBlockSetUpFunction = BlockSetUp (*)(TexturedBlock& b, const TexturedBlockInput& in);

// The span function for a level (never None: the caller keeps the scalar form), or null where the
// processor lacks it.
// Blending takes source alpha and one minus source alpha, modulated textures only (tex 1).
TexturedSpanFunction SimdTexturedSpan(SimdLevel level, int tex, int zmode, bool fog, bool blend,
                                      PixelFormat format);
// The AVX2 block walker writes only the pixels it draws, with masked stores, where the processor has
// AVX-512 F, BW and VL (MaskedBlockStores), unless `wholeRows` holds it to reading and writing back whole
// rows (for tests); both give the same pixels and depths.
TexturedBlockFunction SimdTexturedBlock(SimdLevel level, int tex, int zmode, bool fog, bool blend,
                                        PixelFormat format, bool wholeRows = false);
bool MaskedBlockStores();
// The block set-up in four lanes of doubles for AVX2, or null for the caller's own (two lanes).
TexturedBlockSetUpFunction SimdTexturedBlockSetUp(SimdLevel level);
}  // namespace detail
}  // namespace platform::gfx::raster
