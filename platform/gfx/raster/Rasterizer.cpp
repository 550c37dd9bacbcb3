#include "platform/gfx/raster/Rasterizer.h"

#include "platform/gfx/raster/BandPool.h"
#include "platform/gfx/raster/FilteredSpan.h"
#include "platform/gfx/raster/PixelOps.h"
#include "platform/gfx/raster/SmallEdges.h"
#include "platform/gfx/raster/SmallWalk.h"
#include "platform/gfx/raster/SnapLanes.h"
#include "platform/gfx/raster/TexturedSpan.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::gfx::raster
{
using namespace detail;

namespace
{
// Interpolated values, in the order of a Span's colour words after the three float ones.
enum Attribute
{
    kZ,
    kQ,
    kUQ,
    kVQ,
    kR,
    kG,
    kB,
    kFog,
    kA,
    kSpecR,
    kSpecG,
    kSpecB,
    kAttributeCount
};
constexpr int kColorWords = 8;  // R, G, B, fog, A, specular R, G, B: 16.16 fixed
constexpr int64_t kZMin = int64_t{1} << 20;
constexpr int64_t kZMax = (int64_t{65536} << 32) - kZMin;
// Colour planes carry an eighth of a step more than the vertex colours, so that rounding never takes a
// covered pixel below 0 or to 256; the clamps only guard against planes that are broken anyway.
constexpr double kColorBias = 0.125;
constexpr int kColorMin = 4096;
constexpr int kColorMax = (255 << 16) + 32768;

// Set up per triangle, so left uninitialised: a triangle sets what its path reads.
struct Context
{
    const RasterState* state;
    PixelFormat format;
    const SampledTexture* texture;  // null when untextured
    bool linear;
    bool mip;
    bool keyTest;
    int fogR;
    int fogG;
    int fogB;
    int64_t dz;
    int dc[kColorWords];
    float dq;
    float duq;  // texture units per pixel
    float dvq;
    TexturedSpanFunction simd;  // the textured fast span in SIMD lanes, or null
    int rowEnd;  // pixels of a row that may be read and written back, target and depth
};

struct Span
{
    int x0 = 0;
    int x1 = 0;
    uint16_t* dst = nullptr;  // row start
    uint16_t* zb = nullptr;   // row start; null without a depth test
    int64_t z = 0;
    int c[kColorWords] = {};
    int first = 0;  // x0's column from the row's origin, where q, uq and vq are taken
    float q = 0;
    float uq = 0;  // texels of `level`
    float vq = 0;
    float duq = 0;
    float dvq = 0;
    const SampledTexture::Level* level = nullptr;
};

// Halves round away from zero. Without a branch: -0.0 takes -0.5 and truncates to 0 as +0.0 does.
int RoundToInt(float f)
{
    return static_cast<int>(f + std::copysign(0.5f, f));
}

// floor(n / d) for d > 0, from a floating-point estimate (much cheaper than a 64-bit integer division) put
// right without branches: n x (1 / d) is within one of the answer while |n| stays below 2^52.
int64_t FloorQuotient(int64_t n, int64_t d, double reciprocal, int64_t& remainder)
{
    const double estimate = static_cast<double>(n) * reciprocal;
    int64_t q = static_cast<int64_t>(estimate);
    q -= estimate < static_cast<double>(q) ? 1 : 0;
    int64_t r = n - q * d;
    const int64_t low = r < 0 ? 1 : 0;
    q -= low;
    r += d & -low;
    const int64_t high = r >= d ? 1 : 0;
    q += high;
    r -= d & -high;
    remainder = r;
    return q;
}

// First pixel row whose centre lies at or below the 1/16-pixel coordinate y: ceil((y - 8) / 16).
int RowStart(int y)
{
    return (y + 7) >> 4;
}

// Walks an edge one pixel row at a time, giving the first pixel column whose centre is at or right of it.
struct EdgeWalker
{
    int x = 0;
    int64_t remainder = 0;
    int64_t denominator = 0;
    int stepX = 0;
    int64_t stepRemainder = 0;

    void Init(int xa, int ya, int xb, int yb, int row)
    {
        const int64_t dy = yb - ya;
        const int64_t dx = xb - xa;
        denominator = 16 * dy;
        const double reciprocal = 1.0 / static_cast<double>(denominator);
        const int64_t n =
            (static_cast<int64_t>(xa) - 8) * dy + (16 * static_cast<int64_t>(row) + 8 - ya) * dx;
        // x = ceil(n / d) = -floor(-n / d), with remainder x d - n in [0, d).
        int64_t r = 0;
        x = static_cast<int>(-FloorQuotient(-n, denominator, reciprocal, r));
        remainder = r;
        // step = sq x d + sr with sr in [0, d).
        int64_t sr = 0;
        stepX = static_cast<int>(FloorQuotient(16 * dx, denominator, reciprocal, sr));
        stepRemainder = sr;
    }

    void Step()
    {
        x += stepX;
        remainder -= stepRemainder;
        if (remainder < 0)
        {
            ++x;
            remainder += denominator;
        }
    }

    // Where `count` steps lead: each step carries at most once, as the remainder stays within [0, d).
    void Skip(int count)
    {
        x += stepX * count;
        remainder -= stepRemainder * count;
        if (remainder < 0)
        {
            const int64_t carries = (denominator - 1 - remainder) / denominator;
            x += static_cast<int>(carries);
            remainder += carries * denominator;
        }
    }
};

// Values and gradients are held within these bounds so that stepping across a target never overflows.
constexpr double kFixedLimit = 268435456.0;
constexpr double kGradientLimit = 65536.0;
static_assert(kSmallValueLimit == kFixedLimit && kSmallGradientLimit == kGradientLimit &&
              kSmallColorBias == kColorBias);
static_assert(kBlockValueLimit == kFixedLimit && kBlockGradientLimit == kGradientLimit &&
              kBlockColourBias == kColorBias && kBlockDepthLow == (kZMin >> 16) &&
              kBlockDepthHigh == static_cast<double>(kZMax >> 16) && kBlockColourLow == (kColorMin >> 8) &&
              kBlockColourHigh == (kColorMax >> 8));

// Values are finite here, so min and max clamp as std::clamp would, without branches. Planes are kept to
// 16.16 precision, so that every path and every order of stepping gives the same value at a pixel.
int64_t ToFixed(double value, double limit)
{
    const double clamped = std::min(std::max(value, -limit), limit);
    return static_cast<int64_t>(clamped * 65536.0) * 65536;
}

// The same with 8.8 precision: colours of small triangles, whose steps are few.
int64_t ToFixed8(double value, double limit)
{
    const double clamped = std::min(std::max(value, -limit), limit);
    return static_cast<int64_t>(clamped * 256.0) << 24;
}

// Where a triangle's planes are measured from: edges from vertex 0 in pixels, and the box origin (the centre
// of its first pixel) relative to vertex 0. Every path takes its planes from here, in the same operations.
struct PlaneFrame
{
    double ex1, ey1, ex2, ey2;
    double inverseArea;
    double ox, oy;

    PlaneFrame(const int* xs, const int* ys, int64_t area, int originX, int rowTop)
    {
        const double px0 = xs[0] / 16.0, py0 = ys[0] / 16.0;
        ex1 = (xs[1] - xs[0]) / 16.0, ey1 = (ys[1] - ys[0]) / 16.0;
        ex2 = (xs[2] - xs[0]) / 16.0, ey2 = (ys[2] - ys[0]) / 16.0;
        inverseArea = 256.0 / static_cast<double>(area);
        ox = originX + 0.5 - px0;
        oy = rowTop + 0.5 - py0;
    }

    // The plane through the vertex values: its gradients and its value at the origin.
    [[gnu::always_inline]] double Plane(double v0, double v1, double v2, double& gx, double& gy) const
    {
        const double d1 = v1 - v0;
        const double d2 = v2 - v0;
        gx = (d1 * ey2 - d2 * ey1) * inverseArea;
        gy = (d2 * ex1 - d1 * ex2) * inverseArea;
        return v0 + gx * ox + gy * oy;
    }

#if defined(__SSE2__)
    // Plane for two attributes at once: lane by lane the same operations, so the same values.
    [[gnu::always_inline]] __m128d Plane2(__m128d v0, __m128d v1, __m128d v2, __m128d& gx, __m128d& gy) const
    {
        const __m128d d1 = _mm_sub_pd(v1, v0);
        const __m128d d2 = _mm_sub_pd(v2, v0);
        const __m128d inverse = _mm_set1_pd(inverseArea);
        gx = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d1, _mm_set1_pd(ey2)), _mm_mul_pd(d2, _mm_set1_pd(ey1))), inverse);
        gy = _mm_mul_pd(_mm_sub_pd(_mm_mul_pd(d2, _mm_set1_pd(ex1)), _mm_mul_pd(d1, _mm_set1_pd(ex2))), inverse);
        return _mm_add_pd(_mm_add_pd(v0, _mm_mul_pd(gx, _mm_set1_pd(ox))), _mm_mul_pd(gy, _mm_set1_pd(oy)));
    }
#endif
};

// std::floor without the library call (no rounding instruction before SSE4.1).
[[gnu::always_inline]] inline float Floor(float f)
{
    if (!(std::fabs(f) < 8388608.0f))
        return f;  // whole already, or not finite
    const float t = static_cast<float>(static_cast<int>(f));
    return std::copysign(t > f ? t - 1.0f : t, f);
}

// A vertex depth as the planes take it: z16, rounded as a clear rounds.
[[gnu::always_inline]] inline double DepthValue(float z)
{
#if defined(__SSE2__)
    // std::clamp in minss and maxss: each gives its second operand for NaN, so NaN stays NaN as in std::clamp,
    // and -0 stays -0.
    const __m128 clamped = _mm_max_ss(_mm_setzero_ps(), _mm_min_ss(_mm_set_ss(1.0f), _mm_set_ss(z)));
    return static_cast<double>(_mm_cvtss_f32(clamped)) * 65535.0 + 0.5;
#else
    return std::clamp(z, 0.0f, 1.0f) * 65535.0 + 0.5;
#endif
}

uint32_t UnpackAny(PixelFormat format, uint16_t pixel)
{
    return UnpackColor(format, pixel);
}

void BlendFactorOf(BlendFactor f, int sr, int sg, int sb, int sa, int dr, int dg, int db, int da, int out[3])
{
    int v[3];
    switch (f)
    {
    case BlendFactor::Zero: v[0] = v[1] = v[2] = 0; break;
    case BlendFactor::One: v[0] = v[1] = v[2] = 255; break;
    case BlendFactor::SrcColor: v[0] = sr, v[1] = sg, v[2] = sb; break;
    case BlendFactor::InvSrcColor: v[0] = 255 - sr, v[1] = 255 - sg, v[2] = 255 - sb; break;
    case BlendFactor::SrcAlpha:
    case BlendFactor::BothSrcAlpha: v[0] = v[1] = v[2] = sa; break;
    case BlendFactor::InvSrcAlpha:
    case BlendFactor::BothInvSrcAlpha: v[0] = v[1] = v[2] = 255 - sa; break;
    case BlendFactor::DestAlpha: v[0] = v[1] = v[2] = da; break;
    case BlendFactor::InvDestAlpha: v[0] = v[1] = v[2] = 255 - da; break;
    case BlendFactor::DestColor: v[0] = dr, v[1] = dg, v[2] = db; break;
    case BlendFactor::InvDestColor: v[0] = 255 - dr, v[1] = 255 - dg, v[2] = 255 - db; break;
    case BlendFactor::SrcAlphaSat: v[0] = v[1] = v[2] = std::min(sa, 255 - da); break;
    default: v[0] = v[1] = v[2] = 0; break;
    }
    out[0] = v[0];
    out[1] = v[1];
    out[2] = v[2];
}

// The whole pixel pipeline for one fragment: depth test, texture, texture blend, specular, fog, alpha
// blending, writes. `c` holds bytes: R, G, B, fog, A, specular R, G, B.
inline void ShadeFragment(const Context& ctx, uint16_t* dst, uint16_t* zb, uint32_t z, const int* c, float u,
                          float v, const SampledTexture::Level* level)
{
    const RasterState& s = *ctx.state;
    if (zb && !DepthPasses(s.zFunc, z, *zb))
        return;
    int r = c[0];
    int g = c[1];
    int b = c[2];
    int a = c[4];
    if (level)
    {
        bool keyed = false;
        const uint32_t t = SampleTexel(*level, u, v, ctx.linear, keyed);
        if (keyed && ctx.keyTest)
            return;
        const int tr = (t >> 16) & 0xFF;
        const int tg = (t >> 8) & 0xFF;
        const int tb = t & 0xFF;
        const int ta = static_cast<int>(t >> 24);
        switch (s.textureBlend)
        {
        case TextureBlend::Decal:
        case TextureBlend::DecalMask:
        case TextureBlend::Copy: r = tr, g = tg, b = tb, a = ta; break;
        case TextureBlend::Modulate:
        case TextureBlend::ModulateMask:
            r = Mul8(tr, r), g = Mul8(tg, g), b = Mul8(tb, b);
            if (ctx.texture->HasAlpha())
                a = ta;
            break;
        case TextureBlend::ModulateAlpha:
            r = Mul8(tr, r), g = Mul8(tg, g), b = Mul8(tb, b), a = Mul8(ta, a);
            break;
        case TextureBlend::DecalAlpha:
            r = Lerp8(r, tr, ta), g = Lerp8(g, tg, ta), b = Lerp8(b, tb, ta);
            break;
        case TextureBlend::Add: r = Saturate8(r + tr), g = Saturate8(g + tg), b = Saturate8(b + tb); break;
        }
    }
    if (s.specularEnable)
        r = Saturate8(r + c[5]), g = Saturate8(g + c[6]), b = Saturate8(b + c[7]);
    if (s.fogEnable)
        r = Lerp8(ctx.fogR, r, c[3]), g = Lerp8(ctx.fogG, g, c[3]), b = Lerp8(ctx.fogB, b, c[3]);
    if (s.alphaBlendEnable)
    {
        const uint32_t d = UnpackAny(ctx.format, *dst);
        const int dr = (d >> 16) & 0xFF;
        const int dg = (d >> 8) & 0xFF;
        const int db = d & 0xFF;
        const int da = static_cast<int>(d >> 24);
        int sf[3];
        int df[3];
        BlendFactorOf(s.srcBlend, r, g, b, a, dr, dg, db, da, sf);
        if (s.srcBlend == BlendFactor::BothSrcAlpha)
            df[0] = df[1] = df[2] = 255 - a;
        else if (s.srcBlend == BlendFactor::BothInvSrcAlpha)
            df[0] = df[1] = df[2] = a;
        else
            BlendFactorOf(s.destBlend, r, g, b, a, dr, dg, db, da, df);
        r = Saturate8(Mul8(r, sf[0]) + Mul8(dr, df[0]));
        g = Saturate8(Mul8(g, sf[1]) + Mul8(dg, df[1]));
        b = Saturate8(Mul8(b, sf[2]) + Mul8(db, df[2]));
    }
    *dst = PackAny(ctx.format, r, g, b, a);
    if (zb && s.zWriteEnable)
        *zb = static_cast<uint16_t>(z);
}

void GeneralSpan(const Context& ctx, const Span& span)
{
    int64_t z = span.z;
    int c[kColorWords];
    std::copy(span.c, span.c + kColorWords, c);
    int bytes[kColorWords];
    for (int x = span.x0; x < span.x1; ++x)
    {
        for (int i = 0; i < kColorWords; ++i)
            bytes[i] = c[i] >> 16;
        float u = 0;
        float v = 0;
        if (span.level)
        {
            // As every textured span steps: from the span's start, never accumulated.
            const float fi = static_cast<float>(span.first + x - span.x0);
            const float w = 1.0f / (span.q + ctx.dq * fi);
            u = (span.uq + span.duq * fi) * w;
            v = (span.vq + span.dvq * fi) * w;
        }
        ShadeFragment(ctx, span.dst + x, span.zb ? span.zb + x : nullptr, static_cast<uint32_t>(z >> 32),
                      bytes, u, v, span.level);
        z += ctx.dz;
        for (int i = 0; i < kColorWords; ++i)
            c[i] += ctx.dc[i];
    }
}

// The common cases: kTex 0 untextured, 1 modulate, 2 decal; kZ 0 off, 1 less-equal, 2 less; kFog blends
// towards the fog colour by the fog word (c[3]); kBlend blends over the target by the alpha word (c[4]),
// source alpha and one minus source alpha; kLinear filters between the four nearest texels.
template <int kTex, int kZ, PixelFormat kFormat, bool kFog, bool kBlend, bool kLinear = false>
void FastSpan(const Context& ctx, const Span& span)
{
    if (kTex != 0 && !span.level->powerOfTwo)
    {
        GeneralSpan(ctx, span);
        return;
    }
    if constexpr (kTex != 0)
    {
        // The SIMD lanes hold depth and colours in 32 bits: only where the whole span stays in range.
        const int last = span.x1 - span.x0 - 1;
        bool inRange = ctx.simd != nullptr;
        if constexpr (kZ != 0)
        {
            const int64_t zLast = span.z + ctx.dz * last;
            inRange &= span.z >= 0 && zLast >= 0 && (span.z >> 48) == 0 && (zLast >> 48) == 0;
        }
        for (int i = 0; i < 5; ++i)
        {
            if ((i < 3 && kTex != 1) || (i == 3 && !kFog) || (i == 4 && !kBlend))
                continue;
            const int64_t cLast = span.c[i] + static_cast<int64_t>(ctx.dc[i]) * last;
            inRange &= span.c[i] >= 0 && span.c[i] < (256 << 16) && cLast >= 0 && cLast < (256 << 16);
        }
        if (inRange)
        {
            TexturedSpan t;
            t.dst = span.dst + span.x0;
            t.zb = kZ != 0 ? span.zb + span.x0 : nullptr;
            t.count = last + 1;
            t.first = span.first;
            t.room = ctx.rowEnd - span.x0;
            t.z = static_cast<uint32_t>(span.z >> 16);
            t.dz = static_cast<uint32_t>(ctx.dz >> 16);
            t.r = span.c[0], t.g = span.c[1], t.b = span.c[2];
            t.dr = ctx.dc[0], t.dg = ctx.dc[1], t.db = ctx.dc[2];
            t.fog = span.c[3], t.dfog = ctx.dc[3];
            t.a = span.c[4], t.da = ctx.dc[4];
            t.fogR = ctx.fogR, t.fogG = ctx.fogG, t.fogB = ctx.fogB;
            t.q = span.q, t.uq = span.uq, t.vq = span.vq;
            t.dq = ctx.dq, t.duq = span.duq, t.dvq = span.dvq;
            t.texels = span.level->texels;
            t.shift = span.level->widthShift;
            t.maskU = span.level->width - 1;
            t.maskV = span.level->height - 1;
            ctx.simd(t);
            return;
        }
    }
    uint16_t* const dst = span.dst;
    uint16_t* const zb = span.zb;
    int64_t z = span.z;
    const int64_t dz = ctx.dz;
    int r = span.c[0];
    int g = span.c[1];
    int b = span.c[2];
    const int dr = ctx.dc[0];
    const int dg = ctx.dc[1];
    const int db = ctx.dc[2];
    int fog = span.c[3];
    const int dfog = ctx.dc[3];
    int alpha = span.c[4];
    const int dalpha = ctx.dc[4];
    const int fogR = ctx.fogR, fogG = ctx.fogG, fogB = ctx.fogB;
    const float q = span.q;
    const float uq = span.uq;
    const float vq = span.vq;
    const float dq = ctx.dq;
    const float duq = span.duq;
    const float dvq = span.dvq;
    const uint32_t* texels = nullptr;
    int shift = 0;
    int maskU = 0;
    int maskV = 0;
    if constexpr (kTex != 0)
    {
        texels = span.level->texels;
        shift = span.level->widthShift;
        maskU = span.level->width - 1;
        maskV = span.level->height - 1;
    }
    for (int x = span.x0; x < span.x1; ++x)
    {
        bool pass = true;
        uint32_t zi = 0;
        if constexpr (kZ != 0)
        {
            zi = static_cast<uint32_t>(z >> 32);
            pass = kZ == 1 ? zi <= zb[x] : zi < zb[x];
        }
        if (pass)
        {
            int cr;
            int cg;
            int cb;
            if constexpr (kTex != 0)
            {
                const float fi = static_cast<float>(span.first + x - span.x0);
                const float w = 1.0f / (q + dq * fi);
                uint32_t t;
                if constexpr (kLinear)
                    t = FilteredTexel(texels, shift, maskU, maskV, (uq + duq * fi) * w, (vq + dvq * fi) * w);
                else
                {
                    const int iu = FloorToInt((uq + duq * fi) * w) & maskU;
                    const int iv = FloorToInt((vq + dvq * fi) * w) & maskV;
                    t = texels[(iv << shift) | iu];
                }
                if constexpr (kTex == 1)
                {
                    cr = Mul8((t >> 16) & 0xFF, r >> 16);
                    cg = Mul8((t >> 8) & 0xFF, g >> 16);
                    cb = Mul8(t & 0xFF, b >> 16);
                }
                else
                {
                    cr = (t >> 16) & 0xFF;
                    cg = (t >> 8) & 0xFF;
                    cb = t & 0xFF;
                }
            }
            else
            {
                cr = r >> 16;
                cg = g >> 16;
                cb = b >> 16;
            }
            if constexpr (kFog)
            {
                const int f = fog >> 16;
                cr = Lerp8(fogR, cr, f), cg = Lerp8(fogG, cg, f), cb = Lerp8(fogB, cb, f);
            }
            if constexpr (kBlend)
            {
                const int a = alpha >> 16;
                const uint32_t d = UnpackAny(kFormat, dst[x]);
                cr = Saturate8(Mul8(cr, a) + Mul8((d >> 16) & 0xFF, 255 - a));
                cg = Saturate8(Mul8(cg, a) + Mul8((d >> 8) & 0xFF, 255 - a));
                cb = Saturate8(Mul8(cb, a) + Mul8(d & 0xFF, 255 - a));
            }
            dst[x] = Pack<kFormat>(cr, cg, cb, 255);
            if constexpr (kZ != 0)
                zb[x] = static_cast<uint16_t>(zi);
        }
        if constexpr (kZ != 0)
            z += dz;
        if constexpr (kTex != 2)
        {
            r += dr;
            g += dg;
            b += db;
        }
        if constexpr (kFog)
            fog += dfog;
        if constexpr (kBlend)
            alpha += dalpha;
    }
}

using SpanFunction = void (*)(const Context&, const Span&);

bool IsMipFilter(TextureFilter f)
{
    return f != TextureFilter::Nearest && f != TextureFilter::Linear;
}

bool IsLinearFilter(TextureFilter f)
{
    return f == TextureFilter::Linear || f == TextureFilter::MipLinear || f == TextureFilter::LinearMipLinear;
}

bool VertexIsDrawable(const RasterVertex& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.rhw) &&
           std::isfinite(v.u) && std::isfinite(v.v) && std::isfinite(v.fog) &&
           std::fabs(v.x) <= Rasterizer::kMaxCoordinate && std::fabs(v.y) <= Rasterizer::kMaxCoordinate;
}

// Per-vertex attribute values in the units the spans use (z16, bytes, texture units over w).
struct VertexValues
{
    double value[kAttributeCount];
};

// Texture coordinates beyond this many repeats from the triangle's lowest are held there.
constexpr float kMaxTextureRepeats = 1 << 15;
static_assert(kBlockMaxRepeats == kMaxTextureRepeats);

[[gnu::always_inline]] inline void FillValues(const RasterVertex& v, const RasterVertex& colors,
                                              bool textured, float uOffset, float vOffset, int end,
                                              VertexValues& out)
{
    out.value[kZ] = DepthValue(v.z);
    if (textured)
    {
        const double rhw = std::max(v.rhw, 1e-20f);
        out.value[kQ] = rhw;
        out.value[kUQ] = std::clamp(v.u - uOffset, 0.0f, kMaxTextureRepeats) * rhw;
        out.value[kVQ] = std::clamp(v.v - vOffset, 0.0f, kMaxTextureRepeats) * rhw;
    }
    else
    {
        out.value[kQ] = out.value[kUQ] = out.value[kVQ] = 0;
    }
    out.value[kR] = (colors.diffuse >> 16) & 0xFF;
    out.value[kG] = (colors.diffuse >> 8) & 0xFF;
    out.value[kB] = colors.diffuse & 0xFF;
    // Where the fog word is not taken it is 0, or NaN for a NaN fog, which the general pipeline refuses.
    const double fog = std::clamp(v.fog, 0.0f, 1.0f);
    out.value[kFog] = end > kFog ? fog * 255.0 : fog * 0.0;
    if (end > kA)
    {
        out.value[kA] = colors.diffuse >> 24;
        out.value[kSpecR] = (colors.specular >> 16) & 0xFF;
        out.value[kSpecG] = (colors.specular >> 8) & 0xFF;
        out.value[kSpecB] = colors.specular & 0xFF;
    }
}

// The level a span samples: the one whose texel step is nearest one pixel, from the derivatives at (x, y).
int SelectLevel(const SampledTexture& texture, const double* base, const double* gx, const double* gy,
                double x, double y)
{
    const double q = base[kQ] + gx[kQ] * x + gy[kQ] * y;
    if (!(q > 0))
        return 0;
    const double u = (base[kUQ] + gx[kUQ] * x + gy[kUQ] * y) / q;
    const double v = (base[kVQ] + gx[kVQ] * x + gy[kVQ] * y) / q;
    const double w0 = texture.GetLevel(0).width;
    const double h0 = texture.GetLevel(0).height;
    const double dudx = (gx[kUQ] - u * gx[kQ]) / q * w0;
    const double dvdx = (gx[kVQ] - v * gx[kQ]) / q * h0;
    const double dudy = (gy[kUQ] - u * gy[kQ]) / q * w0;
    const double dvdy = (gy[kVQ] - v * gy[kQ]) / q * h0;
    const double rho2 = std::max(dudx * dudx + dvdx * dvdx, dudy * dudy + dvdy * dvdy);
    int level = 0;
    double limit = 2.0;  // level k covers log2(rho) below k + 0.5
    while (level + 1 < texture.LevelCount() && rho2 >= limit)
    {
        ++level;
        limit *= 4.0;
    }
    return level;
}

// Fills columns [left, right) of rows [top, bottom) with `value`: the first row, then copies of it.
void FillRows(void* pixels, long pitch, int left, int right, int top, int bottom, uint16_t value)
{
    if (left >= right || top >= bottom)
        return;
    uint8_t* bytes = static_cast<uint8_t*>(pixels);
    uint16_t* first = reinterpret_cast<uint16_t*>(bytes + top * pitch) + left;
    const int width = right - left;
    std::fill(first, first + width, value);
    for (int y = top + 1; y < bottom; ++y)
        std::memcpy(reinterpret_cast<uint16_t*>(bytes + y * pitch) + left, first, width * sizeof(uint16_t));
}
}  // namespace

uint16_t PackColor(PixelFormat format, uint32_t argb)
{
    return PackAny(format, (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF,
                   static_cast<int>(argb >> 24));
}

uint32_t UnpackColor(PixelFormat format, uint16_t pixel)
{
    return ExpandTexel16(format, pixel);
}

Rasterizer::Rasterizer() = default;
Rasterizer::~Rasterizer() = default;

void Rasterizer::SetThreadCount(int count)
{
    count = std::clamp(count, 1, kMaxThreads);
    // At 1, a pool of the calling thread alone goes too.
    if (count == ThreadCount() && (count > 1) == (mPool != nullptr))
        return;
    Flush();
    mPool = count > 1 ? std::make_unique<BandPool>(count) : nullptr;
    mRecorder = mPool.get();
    ShareSettings();
}

void Rasterizer::UsePoolAlone()
{
    Flush();
    mPool = std::make_unique<BandPool>(1);
    mRecorder = mPool.get();
    ShareSettings();
}

void Rasterizer::SetSimdLevel(SimdLevel level)
{
    Flush();
    mSimdLevel = level;
    mbPathValid = false;
    ShareSettings();
}

void Rasterizer::ShareSettings()
{
    if (mPool)
        mPool->SetTarget(mTarget, mDepth, mSimdLevel, mbReferenceOnly);
}

int Rasterizer::ThreadCount() const
{
    return mPool ? mPool->Threads() : 1;
}

void Rasterizer::Flush()
{
    DrawQueued();
    if (mPool)
        mPool->Run();
}

void Rasterizer::SetRenderTarget(const RenderTargetView& target)
{
    Flush();  // draws what is queued too
    const bool valid = target.pixels != nullptr && target.width > 0 && target.height > 0 &&
                       target.width <= kMaxTargetSize && target.height <= kMaxTargetSize &&
                       target.pitch >= target.width * 2 && !IsPalettised(target.format);
    mTarget = valid ? target : RenderTargetView{};
    mbPathValid = false;
    UpdateScissor();
    ShareSettings();
}

void Rasterizer::SetDepthBuffer(const DepthBufferView& depth)
{
    Flush();
    const bool valid = depth.depth != nullptr && depth.width > 0 && depth.height > 0 &&
                       depth.width <= kMaxTargetSize && depth.height <= kMaxTargetSize &&
                       depth.pitch >= depth.width * 2;
    mDepth = valid ? depth : DepthBufferView{};
    mbPathValid = false;
    UpdateScissor();
    ShareSettings();
}

void Rasterizer::SetScissor(int left, int top, int right, int bottom)
{
    mRequested = {left, top, right, bottom};
    UpdateScissor();
}

void Rasterizer::UpdateScissor()
{
    mClip.left = std::max(mRequested.left, 0);
    mClip.top = std::max(mRequested.top, 0);
    mClip.right = std::min(mRequested.right, mTarget.width);
    mClip.bottom = std::min(mRequested.bottom, mTarget.height);
    if (mDepth.depth)
    {
        mClip.right = std::min(mClip.right, mDepth.width);
        mClip.bottom = std::min(mClip.bottom, mDepth.height);
    }
    if (mClip.right < mClip.left)
        mClip.right = mClip.left;
    if (mClip.bottom < mClip.top)
        mClip.bottom = mClip.top;
}

bool Rasterizer::DepthActive() const
{
    return mState.zEnable && mDepth.depth != nullptr;
}

void Rasterizer::Clear(int left, int top, int right, int bottom, bool target, uint32_t argb, bool depth,
                       float z)
{
    if (!mTarget.pixels)
        return;
    if (mRecorder)
    {
        mRecorder->Sync(mState, mTexture, mRequested);
        mRecorder->AddClear(left, top, right, bottom, target, argb, depth, z);
        return;
    }
    DrawQueued();
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, mTarget.width);
    bottom = std::min(bottom, mTarget.height);
    if (mOwnedBands)
    {
        top = std::max(top, mOwnedTop);
        bottom = std::min(bottom, mOwnedBottom);
    }
    if (target)
        FillRows(mTarget.pixels, mTarget.pitch, left, right, top, bottom, PackColor(mTarget.format, argb));
    if (depth && mDepth.depth)
    {
        const float clamped = std::isfinite(z) ? std::clamp(z, 0.0f, 1.0f) : 1.0f;
        FillRows(mDepth.depth, mDepth.pitch, left, std::min(right, mDepth.width), top,
                 std::min(bottom, mDepth.height), static_cast<uint16_t>(std::lround(clamped * 65535.0f)));
    }
}

namespace
{
// Everything the row walk needs for one triangle.
struct Walk
{
    const Context* ctx;
    int x0, y0, x1, y1, x2, y2;
    bool middleLeft;
    int rowTop, rowMiddle, rowBottom;
    int originX;
    int columnEnd;  // no span reaches this column
    int clipLeft, clipRight;
    uint8_t* targetBytes;
    long targetPitch;
    uint8_t* depthBytes;
    long depthPitch;
    int attributeEnd;
    const SampledTexture* texture;
    bool mip;
    const uint8_t* owned;  // bands this thread draws; null for all
    int ownedTop, ownedBottom;  // the rows between which they lie
    int64_t fixedRow[kAttributeCount];
    int64_t fixedDx[kAttributeCount];
    int64_t fixedDy[kAttributeCount];
    double floatRow[kAttributeCount];
    double floatDx[kAttributeCount];
    double floatDy[kAttributeCount];
    double planeBase[kAttributeCount];
};

// Walks the rows of a triangle between its edges, calling the span function (inlined) for each row.
template <SpanFunction kSpan, bool kTextured, int kColors>
void WalkRows(Walk& w)
{
    const Context& ctx = *w.ctx;
    Span span;
    if constexpr (kTextured)
        span.level = &w.texture->GetLevel(0);
    // Row values in locals, so that they live in registers.
    int64_t rowZ = w.fixedRow[kZ];
    const int64_t stepZ = w.fixedDy[kZ];
    const int64_t dxZ = w.fixedDx[kZ];
    int64_t rowC[kColors + 1];
    int64_t stepC[kColors + 1];
    int64_t dxC[kColors + 1];
    for (int i = 0; i < kColors; ++i)
    {
        rowC[i] = w.fixedRow[kR + i];
        stepC[i] = w.fixedDy[kR + i];
        dxC[i] = w.fixedDx[kR + i];
    }
    const int clipLeft = w.clipLeft;
    const int clipRight = w.clipRight;
    const int originX = w.originX;
    uint8_t* targetRow = w.targetBytes + w.rowTop * w.targetPitch;
    uint8_t* depthRow = w.depthBytes ? w.depthBytes + w.rowTop * w.depthPitch : nullptr;
    int row = w.rowTop;
    EdgeWalker longEdge;
    EdgeWalker shortEdge;
    bool longEdgeReady = false;
    auto stepRow = [&]
    {
        for (int i = 0; i < kColors; ++i)
            rowC[i] += stepC[i];
        rowZ += stepZ;
        targetRow += w.targetPitch;
        if (depthRow)
            depthRow += w.depthPitch;
        if constexpr (kTextured)
            w.floatRow[kQ] += w.floatDy[kQ], w.floatRow[kUQ] += w.floatDy[kUQ],
                w.floatRow[kVQ] += w.floatDy[kVQ];
    };
    for (int part = 0; part < 2; ++part)
    {
        const int first = part == 0 ? w.rowTop : std::max(w.rowMiddle, w.rowTop);
        const int last = part == 0 ? std::min(w.rowMiddle, w.rowBottom) : w.rowBottom;
        // Rows below the rows held are not walked; those above are stepped over.
        const int end = std::min(last, w.ownedBottom);
        if (first >= end)
            continue;
        for (; row < first; ++row)
            stepRow();
        if (!longEdgeReady)
        {
            longEdge.Init(w.x0, w.y0, w.x2, w.y2, first);
            longEdgeReady = true;
        }
        if (part == 0)
            shortEdge.Init(w.x0, w.y0, w.x1, w.y1, first);
        else
            shortEdge.Init(w.x1, w.y1, w.x2, w.y2, first);
        EdgeWalker& left = w.middleLeft ? shortEdge : longEdge;
        EdgeWalker& right = w.middleLeft ? longEdge : shortEdge;
        if (row < w.ownedTop)
        {
            const int skip = std::min(end, w.ownedTop) - row;
            left.Skip(skip);
            right.Skip(skip);
            for (int i = 0; i < kColors; ++i)
                rowC[i] += stepC[i] * skip;
            rowZ += stepZ * skip;
            targetRow += w.targetPitch * skip;
            if (depthRow)
                depthRow += w.depthPitch * skip;
            if constexpr (kTextured)
                for (int i = 0; i < skip; ++i)
                    w.floatRow[kQ] += w.floatDy[kQ], w.floatRow[kUQ] += w.floatDy[kUQ],
                        w.floatRow[kVQ] += w.floatDy[kVQ];
            row += skip;
        }
        for (; row < end; ++row, left.Step(), right.Step(), stepRow())
        {
            if (w.owned && !w.owned[row >> Rasterizer::kBandShift])
                continue;
            const int xl = std::max(left.x, clipLeft);
            const int xr = std::min(right.x, clipRight);
            if (xl >= xr)
                continue;
            const int64_t offset = xl - originX;
            span.x0 = xl;
            span.x1 = xr;
            span.dst = reinterpret_cast<uint16_t*>(targetRow);
            span.zb = reinterpret_cast<uint16_t*>(depthRow);
            span.z = std::clamp(rowZ + offset * dxZ, kZMin, kZMax);
            for (int i = 0; i < kColors; ++i)
                span.c[i] = static_cast<int>(
                    std::clamp((rowC[i] + offset * dxC[i]) >> 16, int64_t{kColorMin}, int64_t{kColorMax}));
            if constexpr (kTextured)
            {
                if (w.mip)
                    span.level = &w.texture->GetLevel(SelectLevel(*w.texture, w.planeBase, w.floatDx,
                                                                  w.floatDy, (xl + xr) * 0.5, row + 0.5));
                const float lw = static_cast<float>(span.level->width);
                const float lh = static_cast<float>(span.level->height);
                span.first = static_cast<int>(offset);
                span.q = static_cast<float>(w.floatRow[kQ]);
                span.uq = static_cast<float>(w.floatRow[kUQ]) * lw;
                span.vq = static_cast<float>(w.floatRow[kVQ]) * lh;
                span.duq = ctx.duq * lw;
                span.dvq = ctx.dvq * lh;
            }
            kSpan(ctx, span);
        }
    }
}

// WalkRows with the untextured opaque span written out: every running value in a local, nothing the
// rows do not use.
template <int kZMode, PixelFormat kFormat, bool kClamp>
void WalkPlainRowsWith(Walk& w)
{
    int64_t rowZ = w.fixedRow[kZ];
    const int64_t stepZ = w.fixedDy[kZ];
    const int64_t dxZ = w.fixedDx[kZ];
    int64_t rowR = w.fixedRow[kR], rowG = w.fixedRow[kG], rowB = w.fixedRow[kB];
    const int64_t stepR = w.fixedDy[kR], stepG = w.fixedDy[kG], stepB = w.fixedDy[kB];
    const int64_t dxR = w.fixedDx[kR], dxG = w.fixedDx[kG], dxB = w.fixedDx[kB];
    const int dr = static_cast<int>(dxR >> 16), dg = static_cast<int>(dxG >> 16),
              db = static_cast<int>(dxB >> 16);
    const int clipLeft = w.clipLeft;
    const int clipRight = w.clipRight;
    const int originX = w.originX;
    const long targetPitch = w.targetPitch;
    const long depthPitch = w.depthPitch;
    uint8_t* targetRow = w.targetBytes + w.rowTop * targetPitch;
    uint8_t* depthRow = kZMode != 0 ? w.depthBytes + w.rowTop * depthPitch : nullptr;
    auto start = [](int64_t value, int64_t dx, int64_t offset)
    {
        if constexpr (kClamp)
            return static_cast<int>(
                std::clamp((value + offset * dx) >> 16, int64_t{kColorMin}, int64_t{kColorMax}));
        else
            return static_cast<int>((value + offset * dx) >> 16);
    };
    int row = w.rowTop;
    // Steps the row values over rows not drawn.
    auto passRows = [&](int skip) __attribute__((always_inline))
    {
        rowZ += stepZ * skip;
        rowR += stepR * skip;
        rowG += stepG * skip;
        rowB += stepB * skip;
        targetRow += targetPitch * skip;
        if constexpr (kZMode != 0)
            depthRow += depthPitch * skip;
        row += skip;
    };
    EdgeWalker longEdge;
    EdgeWalker shortEdge;
    bool longEdgeReady = false;
    for (int part = 0; part < 2; ++part)
    {
        const int first = part == 0 ? w.rowTop : std::max(w.rowMiddle, w.rowTop);
        const int last = part == 0 ? std::min(w.rowMiddle, w.rowBottom) : w.rowBottom;
        // Rows below the rows held are not walked; those above are stepped over.
        const int end = std::min(last, w.ownedBottom);
        if (first >= end)
            continue;
        if (row < first)
            passRows(first - row);
        if (!longEdgeReady)
        {
            longEdge.Init(w.x0, w.y0, w.x2, w.y2, first);
            longEdgeReady = true;
        }
        if (part == 0)
            shortEdge.Init(w.x0, w.y0, w.x1, w.y1, first);
        else
            shortEdge.Init(w.x1, w.y1, w.x2, w.y2, first);
        // Copies, so that the edges live in registers; the long edge goes on into the second part.
        EdgeWalker left = w.middleLeft ? shortEdge : longEdge;
        EdgeWalker right = w.middleLeft ? longEdge : shortEdge;
        if (row < w.ownedTop)
        {
            const int skip = std::min(end, w.ownedTop) - row;
            left.Skip(skip);
            right.Skip(skip);
            passRows(skip);
        }
        for (; row < end; ++row)
        {
            const int xl = std::max(left.x, clipLeft);
            const int xr = std::min(right.x, clipRight);
            if (xl < xr && (!w.owned || w.owned[row >> Rasterizer::kBandShift]))
            {
                const int64_t offset = xl - originX;
                int64_t z = rowZ + offset * dxZ;
                if constexpr (kClamp)
                    z = std::clamp(z, kZMin, kZMax);
                int r = start(rowR, dxR, offset);
                int g = start(rowG, dxG, offset);
                int b = start(rowB, dxB, offset);
                uint16_t* const dst = reinterpret_cast<uint16_t*>(targetRow);
                uint16_t* const zb = reinterpret_cast<uint16_t*>(depthRow);
                for (int x = xl; x < xr; ++x)
                {
                    if constexpr (kZMode != 0)
                    {
                        const uint32_t zi = static_cast<uint32_t>(z >> 32);
                        if (kZMode == 1 ? zi <= zb[x] : zi < zb[x])
                        {
                            dst[x] = Pack<kFormat>(r >> 16, g >> 16, b >> 16, 255);
                            zb[x] = static_cast<uint16_t>(zi);
                        }
                        z += dxZ;
                    }
                    else
                    {
                        dst[x] = Pack<kFormat>(r >> 16, g >> 16, b >> 16, 255);
                    }
                    r += dr;
                    g += dg;
                    b += db;
                }
            }
            left.Step();
            right.Step();
            rowZ += stepZ;
            rowR += stepR;
            rowG += stepG;
            rowB += stepB;
            targetRow += targetPitch;
            if constexpr (kZMode != 0)
                depthRow += depthPitch;
        }
        longEdge = w.middleLeft ? right : left;
    }
}

// Span starts lie in the box of columns [originX, columnEnd) and the triangle's rows. Where every plane stays
// within its clamp limits over the whole box, the clamps change nothing and the rows go without them.
bool PlanesStayInRange(const Walk& w)
{
    const int64_t columns = std::max(std::min(w.columnEnd, w.clipRight) - 1 - w.originX, 0);
    const int64_t rows = w.rowBottom - 1 - w.rowTop;
    if (columns > 1024 || rows > 1024)  // keeps the products below far from overflow
        return false;
    auto within = [&](int i, int64_t lo, int64_t hi)
    {
        const int64_t a = w.fixedDx[i] * columns;
        const int64_t b = w.fixedDy[i] * rows;
        const int64_t low = w.fixedRow[i] + std::min<int64_t>(a, 0) + std::min<int64_t>(b, 0);
        const int64_t high = w.fixedRow[i] + std::max<int64_t>(a, 0) + std::max<int64_t>(b, 0);
        return low >= lo && high <= hi;
    };
    constexpr int64_t kLow = int64_t{kColorMin} << 16;
    constexpr int64_t kHigh = ((int64_t{kColorMax} + 1) << 16) - 1;
    return within(kZ, kZMin, kZMax) && within(kR, kLow, kHigh) && within(kG, kLow, kHigh) &&
           within(kB, kLow, kHigh);
}

template <int kZMode, PixelFormat kFormat>
void WalkPlainRows(Walk& w)
{
    if (PlanesStayInRange(w))
        WalkPlainRowsWith<kZMode, kFormat, false>(w);
    else
        WalkPlainRowsWith<kZMode, kFormat, true>(w);
}

using Walker = void (*)(Walk&);

// By blending, fog, texture mode and depth mode. Fogged rows carry the fog word after the colours, blended
// ones the alpha word after that; a decal's texel alpha never takes the blended rows.
#define QUORRIN_FAST_ROWS(kTex, kFormat, kFog, kBlend, kColors)                                            \
    {WalkRows<FastSpan<kTex, 0, kFormat, kFog, kBlend>, kTex != 0, kColors>,                               \
     WalkRows<FastSpan<kTex, 1, kFormat, kFog, kBlend>, kTex != 0, kColors>,                               \
     WalkRows<FastSpan<kTex, 2, kFormat, kFog, kBlend>, kTex != 0, kColors>}
template <PixelFormat kFormat>
constexpr Walker kFastWalkers[2][2][3][3] = {
    {{{WalkPlainRows<0, kFormat>, WalkPlainRows<1, kFormat>, WalkPlainRows<2, kFormat>},
      QUORRIN_FAST_ROWS(1, kFormat, false, false, 3), QUORRIN_FAST_ROWS(2, kFormat, false, false, 0)},
     {QUORRIN_FAST_ROWS(0, kFormat, true, false, 4), QUORRIN_FAST_ROWS(1, kFormat, true, false, 4),
      QUORRIN_FAST_ROWS(2, kFormat, true, false, 4)}},
    {{QUORRIN_FAST_ROWS(0, kFormat, false, true, 5), QUORRIN_FAST_ROWS(1, kFormat, false, true, 5),
      {nullptr, nullptr, nullptr}},
     {QUORRIN_FAST_ROWS(0, kFormat, true, true, 5), QUORRIN_FAST_ROWS(1, kFormat, true, true, 5),
      {nullptr, nullptr, nullptr}}},
};
#undef QUORRIN_FAST_ROWS

// The same for textures filtered between the four nearest texels, by blending, fog, texture mode (modulate,
// decal) and depth mode.
#define QUORRIN_FILTERED_ROWS(kTex, kFormat, kFog, kBlend, kColors)                                        \
    {WalkRows<FastSpan<kTex, 0, kFormat, kFog, kBlend, true>, true, kColors>,                              \
     WalkRows<FastSpan<kTex, 1, kFormat, kFog, kBlend, true>, true, kColors>,                              \
     WalkRows<FastSpan<kTex, 2, kFormat, kFog, kBlend, true>, true, kColors>}
template <PixelFormat kFormat>
constexpr Walker kFilteredWalkers[2][2][2][3] = {
    {{QUORRIN_FILTERED_ROWS(1, kFormat, false, false, 3), QUORRIN_FILTERED_ROWS(2, kFormat, false, false, 0)},
     {QUORRIN_FILTERED_ROWS(1, kFormat, true, false, 4), QUORRIN_FILTERED_ROWS(2, kFormat, true, false, 4)}},
    {{QUORRIN_FILTERED_ROWS(1, kFormat, false, true, 5), {nullptr, nullptr, nullptr}},
     {QUORRIN_FILTERED_ROWS(1, kFormat, true, true, 5), {nullptr, nullptr, nullptr}}},
};
#undef QUORRIN_FILTERED_ROWS

#if defined(__SSE2__)
// How a small textured triangle's planes are made: what the block set-up reads of the path.
struct BlockPath
{
    bool fog, blend;
    TexturedBlockSetUpFunction setUp;  // null: the set-up here
};

enum class BlockResult
{
    kDrawn,
    kRefused,  // the vertices give no drawable planes: nothing is drawn on any path
    kLeft,     // for the row walk
};

// Truncated toward zero as ToFixed truncates, in its unit (2^-16).
[[gnu::always_inline]] inline int64_t Fixed16(double value, double limit)
{
    return static_cast<int64_t>(std::min(std::max(value, -limit), limit) * 65536.0);
}

// Lanes clamped as std::clamp clamps, NaN passing through.
[[gnu::always_inline]] inline __m128 Clamp(__m128 v, __m128 lo, __m128 hi)
{
    return _mm_min_ps(hi, _mm_max_ps(lo, v));
}
[[gnu::always_inline]] inline __m128d Clamp(__m128d v, __m128d lo, __m128d hi)
{
    return _mm_min_pd(hi, _mm_max_pd(lo, v));
}

// Two planes' values at the corners of a box `across` columns and `down` rows beyond its first pixel, in
// units of their fixed-point steps (`scale`), held against [lo, hi]: lanes all ones where they stay within.
// Callers narrow the limits by what truncating the start and the steps to whole steps may move a corner
// (under one step each), so that the fixed-point planes surely stay within their clamps; a triangle this
// turns away goes to the row walk, which gives the same pixels.
[[gnu::always_inline]] inline __m128d Within(__m128d start, __m128d gx, __m128d gy, __m128d scale,
                                             __m128d across, __m128d down, __m128d lo, __m128d hi)
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d x = _mm_mul_pd(_mm_mul_pd(gx, scale), across);
    const __m128d y = _mm_mul_pd(_mm_mul_pd(gy, scale), down);
    const __m128d s = _mm_mul_pd(start, scale);
    const __m128d low = _mm_add_pd(_mm_add_pd(s, _mm_min_pd(x, zero)), _mm_min_pd(y, zero));
    const __m128d high = _mm_add_pd(_mm_add_pd(s, _mm_max_pd(x, zero)), _mm_max_pd(y, zero));
    return _mm_and_pd(_mm_cmpge_pd(low, lo), _mm_cmple_pd(high, hi));
}

// A small textured triangle as a block, from the vertices: the values FillValues gives (the attributes the
// block uses), its planes made exactly as the row walk makes them for a box this small (depth 16.16,
// colours 8.8), drawn when every plane stays within its clamps over the box (of a block's size), so that
// each pixel gets exactly what the row walk gives it. Refuses what DrawPlanes refuses.
// `prepared`, where not null, holds the vertices' values (never with flat shading). The block already holds
// what stays while the path does (BlockSlotFields); the caller places it.
[[gnu::always_inline]] inline BlockResult SetUpTexturedBlock(
    TexturedBlock& b, const BlockPath& t, const RasterVertex* const* v,
    const Rasterizer::PreparedVertex* const* prepared, bool flat, const int* xs, const int* ys, int64_t area,
    int originX, int rowTop, int columns, int rows)
{
    const RasterVertex& a = *v[0];
    if (t.setUp)
    {
        const TexturedBlockInput in{{v[0], v[1], v[2]},
                                    {&a, flat ? &a : v[1], flat ? &a : v[2]},
                                    xs,
                                    ys,
                                    area,
                                    originX,
                                    rowTop,
                                    columns,
                                    rows,
                                    t.fog,
                                    t.blend};
        const BlockSetUp made = t.setUp(b, in);
        if (made != BlockSetUp::kReady)
            return made == BlockSetUp::kRefused ? BlockResult::kRefused : BlockResult::kLeft;
    }
    else
    {
        const float uOffset = Floor(std::min({a.u, v[1]->u, v[2]->u}));
        const float vOffset = Floor(std::min({a.v, v[1]->v, v[2]->v}));
        if (!(a.rhw > 0 && v[1]->rhw > 0 && v[2]->rhw > 0) || !std::isfinite(uOffset) ||
            !std::isfinite(vOffset))
            return BlockResult::kRefused;
        const PlaneFrame frame(xs, ys, area, originX, rowTop);
        // The values DrawPlanes takes, lane by lane in the same operations, two attributes to a pair: depth
        // and q, uq and vq, red and green, blue and fog, alpha.
        __m128d zq[3], uv[3], rg[3], bf[3], al[3];
        __m128d sum = _mm_setzero_pd();
        const __m128 offsets = _mm_setr_ps(0.0f, 0.0f, uOffset, vOffset);
        const __m128 low = _mm_setzero_ps();
        const __m128 high = _mm_setr_ps(1.0f, 1.0f, kMaxTextureRepeats, kMaxTextureRepeats);
        // The fog word is filled in wherever the fast rows take it.
        const __m128d fogUsed =
            _mm_castsi128_pd(_mm_setr_epi32(0, 0, t.fog || t.blend ? -1 : 0, t.fog || t.blend ? -1 : 0));
        for (int i = 0; i < 3; ++i)
        {
            const RasterVertex& p = *v[i];
            const uint32_t colour = (flat ? a : p).diffuse;
            const double rhw = std::max(p.rhw, 1e-20f);
            // z, fog, u and v clamped as floats.
            const __m128 clamped = Clamp(_mm_sub_ps(_mm_setr_ps(p.z, p.fog, p.u, p.v), offsets), low, high);
            // z16 rounded as a clear rounds, and fog in bytes (adding -0 changes nothing).
            const __m128d zf = _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(clamped), _mm_setr_pd(65535.0, 255.0)),
                                          _mm_setr_pd(0.5, -0.0));
            zq[i] = _mm_unpacklo_pd(zf, _mm_set_sd(rhw));
            uv[i] = _mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(clamped, clamped)), _mm_set1_pd(rhw));
            const __m128d blue = prepared ? _mm_load_sd(prepared[i]->values + 3) : _mm_set_sd(colour & 0xFF);
            rg[i] = prepared ? _mm_loadu_pd(prepared[i]->values + 1)
                             : _mm_setr_pd((colour >> 16) & 0xFF, (colour >> 8) & 0xFF);
            bf[i] = _mm_or_pd(_mm_and_pd(_mm_unpackhi_pd(blue, zf), fogUsed), blue);
            al[i] = t.blend ? _mm_set_sd(colour >> 24) : _mm_setzero_pd();
            // A NaN fog is refused whether or not the fog word is taken, as the general pipeline refuses it.
            sum = _mm_add_pd(sum, _mm_add_pd(_mm_add_pd(zq[i], uv[i]), zf));
        }
        // The values are bounded, so their sum is finite exactly where every one is (x - x is 0 only for a
        // finite x).
        if (_mm_movemask_pd(_mm_cmpeq_pd(_mm_sub_pd(sum, sum), _mm_setzero_pd())) != 3)
            return BlockResult::kRefused;
        __m128d start[5], gx[5], gy[5];
        start[0] = frame.Plane2(zq[0], zq[1], zq[2], gx[0], gy[0]);
        start[1] = frame.Plane2(uv[0], uv[1], uv[2], gx[1], gy[1]);
        start[2] = frame.Plane2(rg[0], rg[1], rg[2], gx[2], gy[2]);
        start[3] = frame.Plane2(bf[0], bf[1], bf[2], gx[3], gy[3]);
        // Colours start an eighth of a step up, as the row walk's do; words the block does not take stay 0.
        const __m128d bias = _mm_set1_pd(kColorBias);
        start[2] = _mm_add_pd(start[2], bias);
        start[3] = _mm_add_pd(start[3], _mm_setr_pd(kColorBias, t.fog || t.blend ? kColorBias : 0.0));
        if (t.blend)
            start[4] = _mm_add_pd(frame.Plane2(al[0], al[1], al[2], gx[4], gy[4]), bias);
        else
            start[4] = gx[4] = gy[4] = _mm_setzero_pd();
        // Depth and red, green and blue, fog and alpha (by what the block takes) in pairs, in units of 2^-16
        // and 2^-8 (the row walk's fixed values shifted down by 16 and 24 bits, so are its limits).
        {
            const int words = t.blend ? 5 : t.fog ? 4 : 3;
            const double slack = 2 + (columns - 1) + (rows - 1);
            const __m128d across = _mm_set1_pd(columns - 1);
            const __m128d down = _mm_set1_pd(rows - 1);
            const __m128d colourScale = _mm_set1_pd(256.0);
            const __m128d colourLow = _mm_set1_pd(static_cast<double>(kColorMin >> 8) + slack);
            const __m128d colourHigh = _mm_set1_pd(static_cast<double>(kColorMax >> 8) - slack);
            auto pair = [](const __m128d* p, int i, int j) __attribute__((always_inline))
            {
                // Lane i & 1 of p[i >> 1] and lane j & 1 of p[j >> 1].
                const __m128d first = (i & 1) ? _mm_unpackhi_pd(p[i >> 1], p[i >> 1]) : p[i >> 1];
                const __m128d second = (j & 1) ? p[j >> 1] : _mm_unpacklo_pd(p[j >> 1], p[j >> 1]);
                return _mm_move_sd(second, first);
            };
            __m128d ok =
                Within(pair(start, 0, 4), pair(gx, 0, 4), pair(gy, 0, 4), _mm_setr_pd(65536.0, 256.0), across,
                       down, _mm_setr_pd((kZMin >> 16) + slack, (kColorMin >> 8) + slack),
                       _mm_setr_pd(static_cast<double>(kZMax >> 16) - slack, (kColorMax >> 8) - slack));
            ok = _mm_and_pd(ok, Within(pair(start, 5, 6), pair(gx, 5, 6), pair(gy, 5, 6), colourScale, across,
                                       down, colourLow, colourHigh));
            if (words > 3)
            {
                const __m128d effects = Within(pair(start, 7, 8), pair(gx, 7, 8), pair(gy, 7, 8), colourScale,
                                               across, down, colourLow, colourHigh);
                ok = _mm_and_pd(ok, words > 4 ? effects : _mm_unpacklo_pd(effects, effects));
            }
            if (_mm_movemask_pd(ok) != 3)
                return BlockResult::kLeft;
        }
        {
            // Colours: whole 8.8 steps, within 32 bits after the clamps.
            const __m128d limit = _mm_set1_pd(kFixedLimit);
            const __m128d stepLimit = _mm_set1_pd(kGradientLimit);
            const __m128d scale = _mm_set1_pd(256.0);
            alignas(16) int32_t fixed[3][8];
            for (int k = 0; k < 3; ++k)
            {
                const __m128d* p = k == 0 ? start : k == 1 ? gx : gy;
                const __m128d lo =
                    k == 0 ? _mm_sub_pd(_mm_setzero_pd(), limit) : _mm_sub_pd(_mm_setzero_pd(), stepLimit);
                const __m128d hi = k == 0 ? limit : stepLimit;
                const __m128i c01 =
                    _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_mul_pd(Clamp(p[2], lo, hi), scale)),
                                       _mm_cvttpd_epi32(_mm_mul_pd(Clamp(p[3], lo, hi), scale)));
                _mm_store_si128(reinterpret_cast<__m128i*>(fixed[k]), c01);
                _mm_storel_epi64(reinterpret_cast<__m128i*>(fixed[k] + 4),
                                 _mm_cvttpd_epi32(_mm_mul_pd(Clamp(p[4], lo, hi), scale)));
            }
            for (int i = 0; i < 5; ++i)
            {
                b.colour[i] = static_cast<uint16_t>(fixed[0][i]);
                b.colourDx[i] = static_cast<uint16_t>(fixed[1][i]);
                b.colourDy[i] = static_cast<uint16_t>(fixed[2][i]);
            }
            // Depth in 16.16, held in 32 bits by the range check.
            b.z = static_cast<uint32_t>(Fixed16(_mm_cvtsd_f64(start[0]), kFixedLimit));
            b.zDx = static_cast<uint32_t>(Fixed16(_mm_cvtsd_f64(gx[0]), kGradientLimit));
            b.zDy = static_cast<uint32_t>(Fixed16(_mm_cvtsd_f64(gy[0]), kGradientLimit));
        }
        b.q = _mm_cvtsd_f64(_mm_unpackhi_pd(start[0], start[0]));
        b.qDy = _mm_cvtsd_f64(_mm_unpackhi_pd(gy[0], gy[0]));
        b.uq = _mm_cvtsd_f64(start[1]);
        b.vq = _mm_cvtsd_f64(_mm_unpackhi_pd(start[1], start[1]));
        b.uqDy = _mm_cvtsd_f64(gy[1]);
        b.vqDy = _mm_cvtsd_f64(_mm_unpackhi_pd(gy[1], gy[1]));
        b.dq = static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(gx[0], gx[0])));
        b.duq = static_cast<float>(_mm_cvtsd_f64(gx[1])) * b.width;
        b.dvq = static_cast<float>(_mm_cvtsd_f64(_mm_unpackhi_pd(gx[1], gx[1]))) * b.height;
    }
    return BlockResult::kDrawn;
}
#endif

// A block's fields that stay while the path does: its target's pitches, the fog colour and the level.
void BlockSlotFields(TexturedBlock& b, const RenderTargetView& target, const DepthBufferView& depth,
                     uint32_t fogColor, const SampledTexture::Level& level)
{
    b.targetPitch = target.pitch;
    b.depthPitch = depth.pitch;
    b.fogR = (fogColor >> 16) & 0xFF, b.fogG = (fogColor >> 8) & 0xFF, b.fogB = fogColor & 0xFF;
    b.width = static_cast<float>(level.width);
    b.height = static_cast<float>(level.height);
    b.texels = level.texels;
    b.shift = level.widthShift;
    b.maskU = level.width - 1;
    b.maskV = level.height - 1;
}

// The states as bytes: every triangle checks them. RasterState has no padding before its last member.
static_assert(offsetof(RasterState, fogColor) == 8 && offsetof(RasterState, alphaBlendEnable) == 12 &&
              offsetof(RasterState, cullMode) == 17);
bool SameStates(const RasterState& a, const RasterState& b)
{
    static_assert(offsetof(RasterState, cullMode) + sizeof(CullMode) == 18);
    uint64_t wordsA[2], wordsB[2];
    uint16_t restA, restB;
    std::memcpy(wordsA, &a, 16);
    std::memcpy(wordsB, &b, 16);
    std::memcpy(&restA, reinterpret_cast<const uint8_t*>(&a) + 16, 2);
    std::memcpy(&restB, reinterpret_cast<const uint8_t*>(&b) + 16, 2);
    return ((wordsA[0] ^ wordsB[0]) | (wordsA[1] ^ wordsB[1]) | static_cast<uint64_t>(restA ^ restB)) == 0;
}

// Range checks on the three vertices' positions: they also refuse NaN and infinities.
[[gnu::always_inline]] inline bool PositionsAreDrawable(const RasterVertex& a, const RasterVertex& b,
                                                        const RasterVertex& c)
{
#if defined(__SSE2__)
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 limit = _mm_set1_ps(Rasterizer::kMaxCoordinate);
    // Ordered compares: NaN is out of range.
    const __m128 ab = _mm_cmple_ps(_mm_and_ps(_mm_setr_ps(a.x, a.y, b.x, b.y), magnitude), limit);
    const __m128 cc = _mm_cmple_ps(_mm_and_ps(_mm_setr_ps(c.x, c.y, c.x, c.y), magnitude), limit);
    return _mm_movemask_ps(_mm_and_ps(ab, cc)) == 0xF;
#else
    auto drawable = [](const RasterVertex& v)
    { return std::fabs(v.x) <= Rasterizer::kMaxCoordinate && std::fabs(v.y) <= Rasterizer::kMaxCoordinate; };
    return drawable(a) && drawable(b) && drawable(c);
#endif
}
}  // namespace

void Rasterizer::ChoosePath()
{
    // Queued blocks hold the fields of the path they were set up on.
    DrawQueued();
    const bool textured = mTexture != nullptr && !mTexture->IsEmpty();
    const bool depthActive = DepthActive();
    const RasterState& s = mState;
    const bool linear = textured && IsLinearFilter(s.textureFilter);
    const bool keyTest = textured && s.colorKeyEnable && mTexture->HasColorKey();
    const bool fastFormat = mTarget.format == PixelFormat::Rgb565 || mTarget.format == PixelFormat::Xrgb1555;
    const bool modulate =
        s.textureBlend == TextureBlend::Modulate || s.textureBlend == TextureBlend::ModulateMask;
    const bool fastBlend = !textured || modulate || s.textureBlend == TextureBlend::Decal ||
                           s.textureBlend == TextureBlend::DecalMask || s.textureBlend == TextureBlend::Copy;
    // Blending over the target with the vertex alpha (a texture's alpha would replace it).
    const bool fastAlpha = !s.alphaBlendEnable || (s.srcBlend == BlendFactor::SrcAlpha &&
                                                   s.destBlend == BlendFactor::InvSrcAlpha &&
                                                   (!textured || (modulate && !mTexture->HasAlpha())));
    const bool fastDepth =
        !depthActive ||
        (s.zWriteEnable && (s.zFunc == CompareFunction::LessEqual || s.zFunc == CompareFunction::Less));
    mPath.fast =
        !mbReferenceOnly && fastFormat && fastBlend && fastAlpha && fastDepth && !keyTest && !s.specularEnable;
    mPath.fog = s.fogEnable;
    mPath.blend = s.alphaBlendEnable;
    mPath.textured = textured;
    mPath.linear = linear;
    mPath.keyTest = keyTest;
    mPath.depthActive = depthActive;
    mPath.mip = textured && IsMipFilter(s.textureFilter) && mTexture->LevelCount() > 1;
    mPath.tex = !textured ? 0 : modulate ? 1 : 2;
    mPath.zmode = !depthActive ? 0 : s.zFunc == CompareFunction::LessEqual ? 1 : 2;
    if (!mPath.fast || !textured)
        mPath.simd = nullptr;
    else if (linear)
        mPath.simd = SimdFilteredSpan(mSimdLevel, mPath.tex, mPath.zmode, mPath.fog, mPath.blend, mTarget.format);
    else
        mPath.simd = SimdTexturedSpan(mSimdLevel, mPath.tex, mPath.zmode, mPath.fog, mPath.blend, mTarget.format);
    mPath.block = mPath.simd && !linear && !mPath.mip && mTexture->GetLevel(0).powerOfTwo
                      ? SimdTexturedBlock(mSimdLevel, mPath.tex, mPath.zmode, mPath.fog, mPath.blend,
                                          mTarget.format)
                      : nullptr;
    mPath.blockSetUp = mPath.block ? SimdTexturedBlockSetUp(mSimdLevel) : nullptr;
    if (mPath.block)
    {
        for (TexturedBlock& b : mBlocks)
            BlockSlotFields(b, mTarget, mDepth, s.fogColor, mTexture->GetLevel(0));
    }
    mPath.small = mPath.fast && !textured && !mPath.fog && !mPath.blend
                      ? SimdSmallFunctions(mSimdLevel, mPath.zmode, mTarget.format)
                      : SmallFunctions{};
    mPathState = mState;
    mPathTexture = mTexture;
    mPathTextureVersion = mTexture ? mTexture->Version() : 0;
    mbPathValid = true;
}

void Rasterizer::Prepare(const RasterVertex& v, PreparedVertex& out)
{
    // Positions beyond the drawable range are not snapped; `refused` marks them and DrawTriangle drops them.
    const bool drawable = std::fabs(v.x) <= kMaxCoordinate && std::fabs(v.y) <= kMaxCoordinate;
    out.x = drawable ? RoundToInt(v.x * 16.0f) : 0;
    out.y = drawable ? RoundToInt(v.y * 16.0f) : 0;
    out.refused = (drawable ? 0 : kNotDrawable) | (std::isnan(v.fog) ? kNoFog : 0);
    out.values[0] = DepthValue(v.z);
    out.values[1] = (v.diffuse >> 16) & 0xFF;
    out.values[2] = (v.diffuse >> 8) & 0xFF;
    out.values[3] = v.diffuse & 0xFF;
}

bool Rasterizer::TakesPreparedValues() const
{
    return !(mTexture && !mTexture->IsEmpty() && SimdTexturedBlockSetUp(mSimdLevel));
}

void Rasterizer::Prepare4(const RasterVertex* const* v, PreparedVertex* const* out, bool values)
{
#if defined(__SSE2__)
    // Lane by lane the operations of Prepare: snapped as RoundToInt rounds, depth clamped as DepthValue
    // clamps (minss and maxss keep NaN and -0 alike in their packed forms).
    const __m128 x = _mm_setr_ps(v[0]->x, v[1]->x, v[2]->x, v[3]->x);
    const __m128 y = _mm_setr_ps(v[0]->y, v[1]->y, v[2]->y, v[3]->y);
    const __m128 z = _mm_setr_ps(v[0]->z, v[1]->z, v[2]->z, v[3]->z);
    const SnappedLanes snapped = SnapLanes(x, y);
    alignas(16) int32_t xs[4], ys[4], refused[4];
    alignas(16) double depth[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(xs), snapped.x);
    _mm_store_si128(reinterpret_cast<__m128i*>(ys), snapped.y);
    _mm_store_si128(reinterpret_cast<__m128i*>(refused), snapped.refused);
    if (values)
    {
        const __m128 clamped = _mm_max_ps(_mm_setzero_ps(), _mm_min_ps(_mm_set1_ps(1.0f), z));
        const __m128d scale = _mm_set1_pd(65535.0), half = _mm_set1_pd(0.5);
        _mm_store_pd(depth, _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(clamped), scale), half));
        _mm_store_pd(depth + 2,
                     _mm_add_pd(_mm_mul_pd(_mm_cvtps_pd(_mm_movehl_ps(clamped, clamped)), scale), half));
    }
    for (int k = 0; k < 4; ++k)
    {
        PreparedVertex& p = *out[k];
        p.x = xs[k];
        p.y = ys[k];
        p.refused = static_cast<uint32_t>(refused[k]) | (std::isnan(v[k]->fog) ? kNoFog : 0);
        if (!values)
            continue;
        // The colour's bytes widened in lanes to red, green, blue (exact as doubles).
        const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>(v[k]->diffuse));
        const __m128i zero = _mm_setzero_si128();
        const __m128i bgra = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
        const __m128i rgb = _mm_shuffle_epi32(bgra, _MM_SHUFFLE(3, 0, 1, 2));
        _mm_store_pd(p.values, _mm_unpacklo_pd(_mm_set_sd(depth[k]), _mm_cvtepi32_pd(rgb)));
        _mm_store_pd(p.values + 2, _mm_cvtepi32_pd(_mm_shuffle_epi32(rgb, _MM_SHUFFLE(3, 2, 2, 1))));
    }
#else
    (void)values;
    for (int k = 0; k < 4; ++k)
        Prepare(*v[k], *out[k]);
#endif
}

template <bool kPrepared>
[[gnu::always_inline]] inline void Rasterizer::DrawTriangleWith(const RasterVertex& a, const RasterVertex& b,
                                                                const RasterVertex& c,
                                                                const PreparedVertex* const* prepared)
{
    if (mClip.left >= mClip.right || mClip.top >= mClip.bottom)
        return;
    if constexpr (kPrepared)
    {
        if ((prepared[0]->refused | prepared[1]->refused | prepared[2]->refused) & kNotDrawable)
            return;
    }
    else if (!PositionsAreDrawable(a, b, c))
        return;
    if (mRecorder)
    {
        int top = 0;
        int bottom = 0;
        if constexpr (kPrepared)
        {
            top = RowStart(std::min({prepared[0]->y, prepared[1]->y, prepared[2]->y}));
            bottom = RowStart(std::max({prepared[0]->y, prepared[1]->y, prepared[2]->y}));
        }
        else
            TriangleRows(a, b, c, top, bottom);
        mRecorder->Sync(mState, mTexture, mRequested);
        if (!mbRecordSetUp)
        {
            mRecorder->AddTriangle(a, b, c, top, bottom);
            return;
        }
        mRecordedTop = top;
        mRecordedBottom = bottom;
    }
    const RasterVertex* v[3] = {&a, &b, &c};
    int xs[3];
    int ys[3];
    for (int i = 0; i < 3; ++i)
    {
        if constexpr (kPrepared)
        {
            xs[i] = prepared[i]->x;
            ys[i] = prepared[i]->y;
        }
        else
        {
            xs[i] = RoundToInt(v[i]->x * 16.0f);
            ys[i] = RoundToInt(v[i]->y * 16.0f);
        }
    }
    const int64_t area = static_cast<int64_t>(xs[1] - xs[0]) * (ys[2] - ys[0]) -
                         static_cast<int64_t>(xs[2] - xs[0]) * (ys[1] - ys[0]);
    if (area == 0)
        return;

    // Rows first: most small triangles off the scissor end here.
    const int minY = std::min({ys[0], ys[1], ys[2]});
    const int maxY = std::max({ys[0], ys[1], ys[2]});
    const int rowTop = std::max(RowStart(minY), mClip.top);
    const int rowBottom = std::min(RowStart(maxY), mClip.bottom);
    if (rowTop >= rowBottom || !OwnsRows(rowTop, rowBottom))
        return;
    const int minX = std::min({xs[0], xs[1], xs[2]});
    const int maxX = std::max({xs[0], xs[1], xs[2]});
    if (RowStart(maxX) <= mClip.left || RowStart(minX) >= mClip.right)
        return;

    if (!mbPathValid || mPathTexture != mTexture ||
        (mTexture && mPathTextureVersion != mTexture->Version()) || !SameStates(mPathState, mState))
        ChoosePath();
#if defined(__SSE2__)
    if (mPath.small.setUp && maxX - minX <= kSmallWidth && maxY - minY <= kSmallHeight &&
        DrawSmall(a, b, c, prepared, xs, ys, area, rowTop, rowBottom, minX, maxX))
        return;
    if (mPath.block && maxX - minX <= kSmallWidth && maxY - minY <= kSmallHeight &&
        DrawBlock(a, b, c, prepared, xs, ys, area, rowTop, rowBottom, minX, maxX))
        return;
#endif
    // The vertices from the top down; ties keep their order.
    int order[3] = {0, 1, 2};
    if (ys[order[1]] < ys[order[0]])
        std::swap(order[0], order[1]);
    if (ys[order[2]] < ys[order[1]])
        std::swap(order[1], order[2]);
    if (ys[order[1]] < ys[order[0]])
        std::swap(order[0], order[1]);
    if (mRecorder)
    {
        mRecorder->AddTriangle(a, b, c, mRecordedTop, mRecordedBottom);
        return;
    }
    DrawQueued();
    DrawPlanes(a, b, c, xs, ys, area, order, rowTop, rowBottom, minX, maxX);
}

void Rasterizer::DrawTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c)
{
    DrawTriangleWith<false>(a, b, c, nullptr);
}

void Rasterizer::DrawTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                              const PreparedVertex& pa, const PreparedVertex& pb, const PreparedVertex& pc)
{
    const PreparedVertex* const prepared[3] = {&pa, &pb, &pc};
    DrawTriangleWith<true>(a, b, c, prepared);
}

void Rasterizer::DrawPlanes(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                            const int* xs, const int* ys, int64_t area, const int* order, int rowTop,
                            int rowBottom, int minX, int maxX)
{
    const RasterVertex* v[3] = {&a, &b, &c};
    const RasterState& s = mState;
    const bool flat = s.shadeMode == ShadeMode::Flat;
    Walk w;
    w.x0 = xs[order[0]], w.y0 = ys[order[0]];
    w.x1 = xs[order[1]], w.y1 = ys[order[1]];
    w.x2 = xs[order[2]], w.y2 = ys[order[2]];
    w.rowTop = rowTop;
    w.rowBottom = rowBottom;
    const bool textured = mPath.textured;
    // The fast paths take only the colours, then the fog word and the alpha word when they use them.
    const int attributeEnd = !mPath.fast ? kAttributeCount : mPath.blend ? kA + 1 : mPath.fog ? kFog + 1 : kFog;

    float uOffset = 0;
    float vOffset = 0;
    if (textured)
    {
        uOffset = Floor(std::min({a.u, b.u, c.u}));
        vOffset = Floor(std::min({a.v, b.v, c.v}));
        if (!(a.rhw > 0 && b.rhw > 0 && c.rhw > 0) || !std::isfinite(uOffset) || !std::isfinite(vOffset))
            return;
    }
    VertexValues values[3];
    double check = 0;
    for (int i = 0; i < 3; ++i)
    {
        FillValues(*v[i], flat ? a : *v[i], textured, uOffset, vOffset, attributeEnd, values[i]);
        check += values[i].value[kZ] + values[i].value[kQ] + values[i].value[kUQ] + values[i].value[kVQ] +
                 values[i].value[kFog];
    }
    if (!std::isfinite(check))
        return;

    // Planes from the snapped positions. Values are stepped from the pixel centre at (originX, rowTop), in
    // 32.32 fixed point holding 16.16 (colours of a small box 8.8) for depth and colours, and in doubles for
    // the perspective terms.
    w.originX = std::max(RowStart(minX), mClip.left);
    w.columnEnd = RowStart(maxX);
    const PlaneFrame frame(xs, ys, area, w.originX, w.rowTop);
    const double px0 = xs[0] / 16.0, py0 = ys[0] / 16.0;
    auto gradients = [&](int i, double& gx, double& gy) __attribute__((always_inline))
    {
        return frame.Plane(values[0].value[i], values[1].value[i], values[2].value[i], gx, gy);
    };
    // A box of at most eight columns and sixteen rows takes colours in 8.8, whatever the path.
    const int boxColumns = std::min(w.columnEnd, mClip.right) - w.originX;
    const bool smallBox = boxColumns <= 8 && w.rowBottom - w.rowTop <= 16;

    auto fixedPlane = [&](int i) __attribute__((always_inline))
    {
        double gx;
        double gy;
        const double start = gradients(i, gx, gy) + (i >= kR ? kColorBias : 0.0);
        if (smallBox && i >= kR)
        {
            w.fixedRow[i] = ToFixed8(start, kFixedLimit);
            w.fixedDx[i] = ToFixed8(gx, kGradientLimit);
            w.fixedDy[i] = ToFixed8(gy, kGradientLimit);
        }
        else
        {
            w.fixedRow[i] = ToFixed(start, kFixedLimit);
            w.fixedDx[i] = ToFixed(gx, kGradientLimit);
            w.fixedDy[i] = ToFixed(gy, kGradientLimit);
        }
    };
    fixedPlane(kZ);
    if (attributeEnd == kFog)
    {
        fixedPlane(kR);
        fixedPlane(kG);
        fixedPlane(kB);
    }
    else if (attributeEnd == kFog + 1)
    {
        fixedPlane(kR);
        fixedPlane(kG);
        fixedPlane(kB);
        fixedPlane(kFog);
    }
    else if (attributeEnd == kA + 1)
    {
        fixedPlane(kR);
        fixedPlane(kG);
        fixedPlane(kB);
        fixedPlane(kFog);
        fixedPlane(kA);
    }
    else
    {
        for (int i = kR; i < kAttributeCount; ++i)
            fixedPlane(i);
    }
    const bool plain = mPath.fast && !textured && !mPath.fog && !mPath.blend;  // the plain rows read no context
    Context ctx;
    if (textured)
    {
        for (int i = kQ; i <= kVQ; ++i)
        {
            w.floatRow[i] = gradients(i, w.floatDx[i], w.floatDy[i]);
            if (mPath.mip)
                w.planeBase[i] = values[0].value[i] - w.floatDx[i] * px0 - w.floatDy[i] * py0;
        }
        ctx.dq = static_cast<float>(w.floatDx[kQ]);
        ctx.duq = static_cast<float>(w.floatDx[kUQ]);
        ctx.dvq = static_cast<float>(w.floatDx[kVQ]);
    }
    else
    {
        ctx.dq = ctx.duq = ctx.dvq = 0;
    }
    if (!plain)
    {
        ctx.state = &mState;
        ctx.format = mTarget.format;
        ctx.texture = textured ? mTexture : nullptr;
        ctx.linear = mPath.linear;
        ctx.mip = mPath.mip;
        ctx.keyTest = mPath.keyTest;
        ctx.fogR = (s.fogColor >> 16) & 0xFF;
        ctx.fogG = (s.fogColor >> 8) & 0xFF;
        ctx.fogB = s.fogColor & 0xFF;
        ctx.dz = w.fixedDx[kZ];
        ctx.simd = mPath.simd;
        ctx.rowEnd = mPath.depthActive ? std::min(mTarget.width, mDepth.width) : mTarget.width;
        for (int i = 0; i < kColorWords; ++i)
            ctx.dc[i] = kR + i < attributeEnd ? static_cast<int>(w.fixedDx[kR + i] >> 16) : 0;
    }

    w.ctx = &ctx;
    w.middleLeft =
        static_cast<int64_t>(w.x1 - w.x0) * (w.y2 - w.y0) < static_cast<int64_t>(w.y1 - w.y0) * (w.x2 - w.x0);
    w.rowMiddle = RowStart(w.y1);
    w.clipLeft = mClip.left;
    w.clipRight = mClip.right;
    w.targetBytes = reinterpret_cast<uint8_t*>(mTarget.pixels);
    w.targetPitch = mTarget.pitch;
    w.depthBytes = mPath.depthActive ? reinterpret_cast<uint8_t*>(mDepth.depth) : nullptr;
    w.depthPitch = mDepth.pitch;
    w.attributeEnd = attributeEnd;
    w.texture = mTexture;
    w.mip = mPath.mip;
    w.owned = mOwnedBands;
    w.ownedTop = mOwnedBands ? mOwnedTop : rowTop;
    w.ownedBottom = mOwnedBands ? mOwnedBottom : rowBottom;

    Walker walker;
    if (!mPath.fast)
        walker =
            textured ? WalkRows<GeneralSpan, true, kColorWords> : WalkRows<GeneralSpan, false, kColorWords>;
    else if (mPath.linear)
        walker = mTarget.format == PixelFormat::Rgb565
                     ? kFilteredWalkers<PixelFormat::Rgb565>[mPath.blend][mPath.fog][mPath.tex - 1][mPath.zmode]
                     : kFilteredWalkers<PixelFormat::Xrgb1555>[mPath.blend][mPath.fog][mPath.tex - 1][mPath.zmode];
    else if (mTarget.format == PixelFormat::Rgb565)
        walker = kFastWalkers<PixelFormat::Rgb565>[mPath.blend][mPath.fog][mPath.tex][mPath.zmode];
    else
        walker = kFastWalkers<PixelFormat::Xrgb1555>[mPath.blend][mPath.fog][mPath.tex][mPath.zmode];
    walker(w);
}

#if defined(__SSE2__)
bool Rasterizer::DrawSmall(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                           const PreparedVertex* const* prepared, const int* xs, const int* ys, int64_t area,
                           int rowTop, int rowBottom, int minX, int maxX)
{
    const int originX = std::max(RowStart(minX), mClip.left);
    const int columns = std::min(RowStart(maxX), mClip.right) - originX;
    const int blockEnd = mPath.depthActive ? std::min(mTarget.width, mDepth.width) : mTarget.width;
    if (columns > 8 || rowBottom - rowTop > 16 || originX + 8 > blockEnd)
        return false;
    // A NaN fog is refused by the general pipeline, fog or not; the row walk refuses it here too.
    if (prepared ? ((prepared[0]->refused | prepared[1]->refused | prepared[2]->refused) & kNoFog) != 0
                 : std::isnan(a.fog) || std::isnan(b.fog) || std::isnan(c.fog))
        return false;
    // The planes' inputs exactly as the row walk takes them (16.16 depth, 8.8 colours in a box this small);
    // a NaN depth leaves the planes out of range.
    const PlaneFrame frame(xs, ys, area, originX, rowTop);
    SmallPlanes planes;
    planes.ex1 = frame.ex1, planes.ey1 = frame.ey1, planes.ex2 = frame.ex2, planes.ey2 = frame.ey2;
    planes.inverseArea = frame.inverseArea;
    planes.ox = frame.ox, planes.oy = frame.oy;
    const bool flat = mState.shadeMode == ShadeMode::Flat;
    alignas(32) double values[3][4];
    if (prepared && !flat)
    {
        for (int i = 0; i < 3; ++i)
            planes.values[i] = prepared[i]->values;
    }
    else
    {
        const RasterVertex* vertices[3] = {&a, &b, &c};
        for (int i = 0; i < 3; ++i)
        {
            // The colour's bytes widened in lanes to red, green, blue (exact as doubles).
            const __m128i bytes = _mm_cvtsi32_si128(static_cast<int>((flat ? a : *vertices[i]).diffuse));
            const __m128i zero = _mm_setzero_si128();
            const __m128i bgra = _mm_unpacklo_epi16(_mm_unpacklo_epi8(bytes, zero), zero);
            const __m128i rgb = _mm_shuffle_epi32(bgra, _MM_SHUFFLE(3, 0, 1, 2));
            values[i][0] = DepthValue(vertices[i]->z);
            _mm_storeu_pd(values[i] + 1, _mm_cvtepi32_pd(rgb));
            _mm_store_sd(values[i] + 3, _mm_cvtepi32_pd(_mm_unpackhi_epi64(rgb, rgb)));
            planes.values[i] = values[i];
        }
    }
    SmallTriangle& t = mQueue[mQueued];
    t.columns = columns;
    t.rows = rowBottom - rowTop;
    t.target =
        reinterpret_cast<uint8_t*>(mTarget.pixels) + rowTop * static_cast<long>(mTarget.pitch) + 2 * originX;
    t.targetPitch = mTarget.pitch;
    t.depth = mPath.depthActive ? reinterpret_cast<uint8_t*>(mDepth.depth) +
                                      rowTop * static_cast<long>(mDepth.pitch) + 2 * originX
                                : nullptr;
    t.depthPitch = mDepth.pitch;
    t.owned = mOwnedBands;
    t.firstRow = rowTop;
    SmallEdgeFunctions(xs, ys, area, originX, rowTop, t);
    if (!mPath.small.setUp(t, planes))
        return false;  // the row walk would hold a plane to its limits
    if (mRecorder)
    {
        mRecorder->AddSmall(t, mPath.small.packedWalk);
        return true;
    }
    if (!mbBatching)
    {
        mPath.small.walk(t);
        return true;
    }
    if (mBlocksQueued != 0)
        WalkQueued();
    mQueueWalks[mQueued] = mPath.small.walk;
    if (++mQueued == kQueueSize)
        WalkQueued();
    return true;
}

bool Rasterizer::DrawBlock(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                           const PreparedVertex* const* prepared, const int* xs, const int* ys, int64_t area,
                           int rowTop, int rowBottom, int minX, int maxX)
{
    const int originX = std::max(RowStart(minX), mClip.left);
    const int columns = std::min(RowStart(maxX), mClip.right) - originX;
    const int rows = rowBottom - rowTop;
    // Columns that may be read and written back, target and depth.
    const int blockEnd = mPath.depthActive ? std::min(mTarget.width, mDepth.width) : mTarget.width;
    if (columns > 8 || rows > 16 || originX + 8 > blockEnd)
        return false;
    const RasterVertex* v[3] = {&a, &b, &c};
    const bool flat = mState.shadeMode == ShadeMode::Flat;
    TexturedBlock& block = mBlocks[mBlocksQueued];
    const BlockResult result =
        SetUpTexturedBlock(block, {mPath.fog, mPath.blend, mPath.blockSetUp}, v, flat ? nullptr : prepared, flat,
                           xs, ys, area, originX, rowTop, columns, rows);
    if (result == BlockResult::kLeft)
        return false;
    if (result == BlockResult::kRefused)
        return true;
    // Placed after the set-up, so that nothing of the target waits across it.
    block.columns = columns;
    block.rows = rows;
    block.target = reinterpret_cast<uint8_t*>(mTarget.pixels) + rowTop * static_cast<long>(mTarget.pitch) +
                   2 * originX;
    block.depth = mPath.depthActive ? reinterpret_cast<uint8_t*>(mDepth.depth) +
                                          rowTop * static_cast<long>(mDepth.pitch) + 2 * originX
                                    : nullptr;
    block.owned = mOwnedBands;
    block.firstRow = rowTop;
    // The lanes' set-up makes the edge functions itself.
    if (!mPath.blockSetUp)
        SmallEdgeFunctions(xs, ys, area, originX, rowTop, block);
    if (mRecorder)
    {
        mRecorder->AddBlock(block, mPath.block);
        return true;
    }
    if (!mbBatching)
    {
        DrawQueued();
        mPath.block(block);
        return true;
    }
    if (mQueued != 0)
        WalkQueued();
    // Its rows are fetched while the ones before it are drawn. A row's 16 bytes reach a second cache line
    // only from the last 15 bytes of one; with pitches of whole lines every row starts where the first does.
    // Depth rows are reached from the target's, at the same offset while the pitches are the same.
    uintptr_t row = reinterpret_cast<uintptr_t>(block.target);
    const uintptr_t depth = reinterpret_cast<uintptr_t>(block.depth ? block.depth : block.target);
    const long rowPitch = block.targetPitch;
    const long depthPitch = block.depth ? block.depthPitch : rowPitch;
    const uintptr_t end = row + block.rows * rowPitch;
    const auto fetch = [](uintptr_t p) { _mm_prefetch(reinterpret_cast<const char*>(p), _MM_HINT_T0); };
    if (rowPitch == depthPitch)
    {
        const uintptr_t toDepth = depth - row;
        if ((rowPitch & 63) == 0 && (row & 63) <= 48 && (depth & 63) <= 48)
        {
            for (; row != end; row += rowPitch)
                fetch(row), fetch(row + toDepth);
        }
        else
        {
            for (; row != end; row += rowPitch)
                fetch(row), fetch(row + 15), fetch(row + toDepth), fetch(row + toDepth + 15);
        }
    }
    else
    {
        for (uintptr_t d = depth; row != end; row += rowPitch, d += depthPitch)
            fetch(row), fetch(row + 15), fetch(d), fetch(d + 15);
    }
    mBlockWalks[mBlocksQueued] = mPath.block;
    if (++mBlocksQueued == kBlockQueueSize)
        WalkQueued();
    return true;
}
#endif

void Rasterizer::WalkQueued()
{
    for (int i = 0; i < mQueued; ++i)
        mQueueWalks[i](mQueue[i]);
    mQueued = 0;
    for (int i = 0; i < mBlocksQueued; ++i)
        mBlockWalks[i](mBlocks[i]);
    mBlocksQueued = 0;
}

namespace
{
// A line or point fragment's values, interpolated by hand.
struct LinePoint
{
    double value[kAttributeCount];
};
}  // namespace

void Rasterizer::DrawLine(const RasterVertex& a, const RasterVertex& b)
{
    DrawQueued();
    if (mClip.left >= mClip.right || mClip.top >= mClip.bottom)
        return;
    if (!VertexIsDrawable(a) || !VertexIsDrawable(b))
        return;
    if (mRecorder)
    {
        mRecorder->Sync(mState, mTexture, mRequested);
        mRecorder->AddLine(a, b);
        return;
    }
    const bool textured = mTexture != nullptr && !mTexture->IsEmpty();
    if (textured && !(a.rhw > 0 && b.rhw > 0))
        return;
    const float uOffset = textured ? std::floor(std::min(a.u, b.u)) : 0.0f;
    const float vOffset = textured ? std::floor(std::min(a.v, b.v)) : 0.0f;
    const bool flat = mState.shadeMode == ShadeMode::Flat;
    VertexValues va;
    VertexValues vb;
    FillValues(a, a, textured, uOffset, vOffset, kAttributeCount, va);
    FillValues(b, flat ? a : b, textured, uOffset, vOffset, kAttributeCount, vb);

    Context ctx{};
    ctx.state = &mState;
    ctx.format = mTarget.format;
    ctx.texture = textured ? mTexture : nullptr;
    ctx.linear = textured && IsLinearFilter(mState.textureFilter);
    ctx.keyTest = textured && mState.colorKeyEnable && mTexture->HasColorKey();
    ctx.fogR = (mState.fogColor >> 16) & 0xFF;
    ctx.fogG = (mState.fogColor >> 8) & 0xFF;
    ctx.fogB = mState.fogColor & 0xFF;
    const SampledTexture::Level* level = textured ? &mTexture->GetLevel(0) : nullptr;
    const bool depthActive = DepthActive();

    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    const bool xMajor = std::fabs(dx) >= std::fabs(dy);
    const double startMajor = xMajor ? a.x : a.y;
    const double endMajor = xMajor ? b.x : b.y;
    const double length = endMajor - startMajor;
    if (length == 0)
        return;
    // Pixel centres along the major axis from the start, up to but not including the end.
    const int direction = length > 0 ? 1 : -1;
    const int majorLimit = xMajor ? mTarget.width : mTarget.height;
    int first;
    int end;
    if (direction > 0)
    {
        first = std::max(static_cast<int>(std::ceil(startMajor - 0.5)), 0);
        end = std::min(static_cast<int>(std::ceil(endMajor - 0.5)), majorLimit);
        if (first >= end)
            return;
    }
    else
    {
        first = std::min(static_cast<int>(std::floor(startMajor - 0.5)), majorLimit - 1);
        end = std::max(static_cast<int>(std::floor(endMajor - 0.5)), -1);
        if (first <= end)
            return;
    }
    int bytes[kColorWords];
    for (int m = first; m != end; m += direction)
    {
        const double t = (m + 0.5 - startMajor) / length;
        const double minor = (xMajor ? a.y + t * dy : a.x + t * dx);
        const int px = xMajor ? m : static_cast<int>(std::floor(minor));
        const int py = xMajor ? static_cast<int>(std::floor(minor)) : m;
        if (px < mClip.left || px >= mClip.right || py < mClip.top || py >= mClip.bottom)
            continue;
        if (mOwnedBands && !mOwnedBands[py >> kBandShift])
            continue;
        LinePoint p;
        for (int i = 0; i < kAttributeCount; ++i)
            p.value[i] = va.value[i] + (vb.value[i] - va.value[i]) * t;
        for (int i = 0; i < kColorWords; ++i)
            bytes[i] = std::clamp(static_cast<int>(p.value[kR + i]), 0, 255);
        float u = 0;
        float v = 0;
        if (level)
        {
            u = static_cast<float>(p.value[kUQ] / p.value[kQ] * level->width);
            v = static_cast<float>(p.value[kVQ] / p.value[kQ] * level->height);
        }
        uint16_t* dst = reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(mTarget.pixels) +
                                                    static_cast<long>(py) * mTarget.pitch) +
                        px;
        uint16_t* zb = depthActive ? reinterpret_cast<uint16_t*>(reinterpret_cast<uint8_t*>(mDepth.depth) +
                                                                 static_cast<long>(py) * mDepth.pitch) +
                                         px
                                   : nullptr;
        const uint32_t z = static_cast<uint32_t>(std::clamp(p.value[kZ], 0.0, 65535.0));
        ShadeFragment(ctx, dst, zb, z, bytes, u, v, level);
    }
}

void Rasterizer::DrawPoint(const RasterVertex& a)
{
    if (!VertexIsDrawable(a))
        return;
    if (mRecorder)
    {
        mRecorder->Sync(mState, mTexture, mRequested);
        mRecorder->AddPoint(a);
        return;
    }
    RasterVertex b = a;
    b.x = std::floor(a.x) + 1.0f;
    RasterVertex start = a;
    start.x = std::floor(a.x) + 0.5f;
    start.y = std::floor(a.y) + 0.5f;
    b.y = start.y;
    DrawLine(start, b);
}

void Rasterizer::TriangleRows(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c, int& top,
                              int& bottom)
{
    const int ya = RoundToInt(a.y * 16.0f), yb = RoundToInt(b.y * 16.0f), yc = RoundToInt(c.y * 16.0f);
    top = RowStart(std::min({ya, yb, yc}));
    bottom = RowStart(std::max({ya, yb, yc}));
}
}  // namespace platform::gfx::raster
