#include "platform/gfx/raster/TexturedSpan.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUORRIN_RASTER_X86 1
#endif

namespace platform::gfx::raster
{
SimdLevel SupportedSimdLevel()
{
#if defined(QUORRIN_RASTER_X86)
    static const SimdLevel level = __builtin_cpu_supports("avx2") ? SimdLevel::Avx2 : SimdLevel::Sse2;
    return level;
#else
    return SimdLevel::None;
#endif
}

namespace detail
{
#if defined(QUORRIN_RASTER_X86)
namespace
{
// Eight pixels' colours and depths, from 32-bit lanes to the 16-bit words written, the same in both
// instruction sets. `z` holds z16 ^ 0x80000000 so that a signed shift gives z - 32768.
template <int kTex, int kZ, PixelFormat kFormat>
[[gnu::always_inline]] inline void Finish(const TexturedSpan& s, int i, __m128i keep, const uint32_t* texels,
                                          __m128i zLow, __m128i zHigh, __m128i rLow, __m128i rHigh,
                                          __m128i gLow, __m128i gHigh, __m128i bLow, __m128i bHigh)
{
    const __m128i byte = _mm_set1_epi32(0xFF);
    const __m128i t0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels));
    const __m128i t1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + 4));
    __m128i tr = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(t0, 16), byte),
                                 _mm_and_si128(_mm_srli_epi32(t1, 16), byte));
    __m128i tg = _mm_packs_epi32(_mm_and_si128(_mm_srli_epi32(t0, 8), byte),
                                 _mm_and_si128(_mm_srli_epi32(t1, 8), byte));
    __m128i tb = _mm_packs_epi32(_mm_and_si128(t0, byte), _mm_and_si128(t1, byte));
    if constexpr (kTex == 1)
    {
        // Mul8: t x (c + 1) >> 8, within 16 bits for bytes.
        const __m128i one = _mm_set1_epi16(1);
        const __m128i cr =
            _mm_add_epi16(_mm_packs_epi32(_mm_srai_epi32(rLow, 16), _mm_srai_epi32(rHigh, 16)), one);
        const __m128i cg =
            _mm_add_epi16(_mm_packs_epi32(_mm_srai_epi32(gLow, 16), _mm_srai_epi32(gHigh, 16)), one);
        const __m128i cb =
            _mm_add_epi16(_mm_packs_epi32(_mm_srai_epi32(bLow, 16), _mm_srai_epi32(bHigh, 16)), one);
        tr = _mm_srli_epi16(_mm_mullo_epi16(tr, cr), 8);
        tg = _mm_srli_epi16(_mm_mullo_epi16(tg, cg), 8);
        tb = _mm_srli_epi16(_mm_mullo_epi16(tb, cb), 8);
    }
    __m128i packed;
    if constexpr (kFormat == PixelFormat::Rgb565)
        packed = _mm_or_si128(
            _mm_or_si128(_mm_and_si128(_mm_slli_epi16(tr, 8), _mm_set1_epi16(static_cast<int16_t>(0xF800))),
                         _mm_and_si128(_mm_slli_epi16(tg, 3), _mm_set1_epi16(0x07E0))),
            _mm_srli_epi16(tb, 3));
    else
        packed = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi16(tr, 7), _mm_set1_epi16(0x7C00)),
                                           _mm_and_si128(_mm_slli_epi16(tg, 2), _mm_set1_epi16(0x03E0))),
                              _mm_srli_epi16(tb, 3));
    __m128i* cp = reinterpret_cast<__m128i*>(s.dst + i);
    if constexpr (kZ != 0)
    {
        const __m128i bias = _mm_set1_epi16(static_cast<int16_t>(0x8000));
        __m128i* zp = reinterpret_cast<__m128i*>(s.zb + i);
        const __m128i z = _mm_packs_epi32(_mm_srai_epi32(zLow, 16), _mm_srai_epi32(zHigh, 16));
        const __m128i old = _mm_loadu_si128(zp);
        const __m128i stored = _mm_xor_si128(old, bias);
        const __m128i fail = kZ == 1 ? _mm_cmpgt_epi16(z, stored)
                                     : _mm_xor_si128(_mm_cmpgt_epi16(stored, z), _mm_set1_epi16(-1));
        keep = _mm_or_si128(keep, fail);
        _mm_storeu_si128(
            zp, _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, _mm_xor_si128(z, bias))));
    }
    const __m128i old = _mm_loadu_si128(cp);
    _mm_storeu_si128(cp, _mm_or_si128(_mm_and_si128(keep, old), _mm_andnot_si128(keep, packed)));
}

// All ones in the words of lanes at or past `count`.
inline __m128i Past(int count)
{
    return _mm_cmpgt_epi16(_mm_setr_epi16(1, 2, 3, 4, 5, 6, 7, 8),
                           _mm_set1_epi16(static_cast<int16_t>(count)));
}

inline __m128i FloorSse2(__m128 f)
{
    const __m128i i = _mm_cvttps_epi32(f);
    return _mm_add_epi32(i, _mm_castps_si128(_mm_cmplt_ps(f, _mm_cvtepi32_ps(i))));
}

template <int kTex, int kZ, PixelFormat kFormat>
void SpanSse2(const TexturedSpan& s)
{
    const __m128 lane = _mm_setr_ps(0, 1, 2, 3);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 q0 = _mm_set1_ps(s.q), uq0 = _mm_set1_ps(s.uq), vq0 = _mm_set1_ps(s.vq);
    const __m128 dq = _mm_set1_ps(s.dq), duq = _mm_set1_ps(s.duq), dvq = _mm_set1_ps(s.dvq);
    const __m128i maskU = _mm_set1_epi32(s.maskU), maskV = _mm_set1_epi32(s.maskV);
    const __m128i shift = _mm_cvtsi32_si128(s.shift);
    const auto ramp = [](uint32_t start, uint32_t step, __m128i& low, __m128i& high)
    {
        const uint32_t st[8] = {start,
                                start + step,
                                start + 2 * step,
                                start + 3 * step,
                                start + 4 * step,
                                start + 5 * step,
                                start + 6 * step,
                                start + 7 * step};
        low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(st));
        high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(st + 4));
    };
    __m128i zLow{}, zHigh{}, rLow{}, rHigh{}, gLow{}, gHigh{}, bLow{}, bHigh{};
    if constexpr (kZ != 0)
        ramp(s.z ^ 0x80000000u, s.dz, zLow, zHigh);
    if constexpr (kTex == 1)
    {
        ramp(static_cast<uint32_t>(s.r), static_cast<uint32_t>(s.dr), rLow, rHigh);
        ramp(static_cast<uint32_t>(s.g), static_cast<uint32_t>(s.dg), gLow, gHigh);
        ramp(static_cast<uint32_t>(s.b), static_cast<uint32_t>(s.db), bLow, bHigh);
    }
    const __m128i z8 = _mm_set1_epi32(static_cast<int>(s.dz * 8));
    const __m128i r8 = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(s.dr) * 8));
    const __m128i g8 = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(s.dg) * 8));
    const __m128i b8 = _mm_set1_epi32(static_cast<int>(static_cast<uint32_t>(s.db) * 8));
    alignas(16) int index[8];
    alignas(16) uint32_t texels[8];
    int i = 0;
    const int whole = s.room >= ((s.count + 7) & ~7) ? s.count : s.count & ~7;
    for (; i < whole; i += 8)
    {
        for (int h = 0; h < 2; ++h)
        {
            const __m128 fi = _mm_add_ps(_mm_set1_ps(static_cast<float>(i + 4 * h)), lane);
            const __m128 w = _mm_div_ps(one, _mm_add_ps(q0, _mm_mul_ps(dq, fi)));
            const __m128 u = _mm_mul_ps(_mm_add_ps(uq0, _mm_mul_ps(duq, fi)), w);
            const __m128 v = _mm_mul_ps(_mm_add_ps(vq0, _mm_mul_ps(dvq, fi)), w);
            const __m128i iu = _mm_and_si128(FloorSse2(u), maskU);
            const __m128i iv = _mm_and_si128(FloorSse2(v), maskV);
            _mm_store_si128(reinterpret_cast<__m128i*>(index + 4 * h),
                            _mm_or_si128(_mm_sll_epi32(iv, shift), iu));
        }
        for (int k = 0; k < 8; ++k)
            texels[k] = s.texels[index[k]];
        Finish<kTex, kZ, kFormat>(s, i, Past(s.count - i), texels, zLow, zHigh, rLow, rHigh, gLow, gHigh,
                                  bLow, bHigh);
        zLow = _mm_add_epi32(zLow, z8), zHigh = _mm_add_epi32(zHigh, z8);
        rLow = _mm_add_epi32(rLow, r8), rHigh = _mm_add_epi32(rHigh, r8);
        gLow = _mm_add_epi32(gLow, g8), gHigh = _mm_add_epi32(gHigh, g8);
        bLow = _mm_add_epi32(bLow, b8), bHigh = _mm_add_epi32(bHigh, b8);
    }
    for (; i < s.count; ++i)
        TexturedPixel<kTex, kZ, kFormat>(s, i);
}

#define QUORRIN_AVX2 __attribute__((target("avx2")))

QUORRIN_AVX2 inline __m256i FloorAvx2(__m256 f)
{
    const __m256i i = _mm256_cvttps_epi32(f);
    return _mm256_add_epi32(i, _mm256_castps_si256(_mm256_cmp_ps(f, _mm256_cvtepi32_ps(i), _CMP_LT_OQ)));
}

// Lanes of start + i x step, wrapping.
QUORRIN_AVX2 inline __m256i RampAvx2(uint32_t start, uint32_t step)
{
    return _mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(start)),
                            _mm256_mullo_epi32(_mm256_set1_epi32(static_cast<int>(step)),
                                               _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7)));
}

template <int kTex, int kZ, PixelFormat kFormat>
QUORRIN_AVX2 void SpanAvx2(const TexturedSpan& s)
{
    const __m256 lane = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 q0 = _mm256_set1_ps(s.q), uq0 = _mm256_set1_ps(s.uq), vq0 = _mm256_set1_ps(s.vq);
    const __m256 dq = _mm256_set1_ps(s.dq), duq = _mm256_set1_ps(s.duq), dvq = _mm256_set1_ps(s.dvq);
    const __m256i maskU = _mm256_set1_epi32(s.maskU), maskV = _mm256_set1_epi32(s.maskV);
    const __m128i shift = _mm_cvtsi32_si128(s.shift);
    __m256i z{}, r{}, g{}, b{};
    if constexpr (kZ != 0)
        z = RampAvx2(s.z ^ 0x80000000u, s.dz);
    if constexpr (kTex == 1)
    {
        r = RampAvx2(static_cast<uint32_t>(s.r), static_cast<uint32_t>(s.dr));
        g = RampAvx2(static_cast<uint32_t>(s.g), static_cast<uint32_t>(s.dg));
        b = RampAvx2(static_cast<uint32_t>(s.b), static_cast<uint32_t>(s.db));
    }
    const __m256i z8 = _mm256_set1_epi32(static_cast<int>(s.dz * 8));
    const __m256i r8 = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(s.dr) * 8));
    const __m256i g8 = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(s.dg) * 8));
    const __m256i b8 = _mm256_set1_epi32(static_cast<int>(static_cast<uint32_t>(s.db) * 8));
    alignas(32) int index[8];
    alignas(32) uint32_t texels[8];
    int i = 0;
    const int whole = s.room >= ((s.count + 7) & ~7) ? s.count : s.count & ~7;
    for (; i < whole; i += 8)
    {
        const __m256 fi = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(i)), lane);
        const __m256 w = _mm256_div_ps(one, _mm256_add_ps(q0, _mm256_mul_ps(dq, fi)));
        const __m256 u = _mm256_mul_ps(_mm256_add_ps(uq0, _mm256_mul_ps(duq, fi)), w);
        const __m256 v = _mm256_mul_ps(_mm256_add_ps(vq0, _mm256_mul_ps(dvq, fi)), w);
        const __m256i iu = _mm256_and_si256(FloorAvx2(u), maskU);
        const __m256i iv = _mm256_and_si256(FloorAvx2(v), maskV);
        _mm256_store_si256(reinterpret_cast<__m256i*>(index),
                           _mm256_or_si256(_mm256_sll_epi32(iv, shift), iu));
        for (int k = 0; k < 8; ++k)
            texels[k] = s.texels[index[k]];
        Finish<kTex, kZ, kFormat>(
            s, i, Past(s.count - i), texels, _mm256_castsi256_si128(z), _mm256_extracti128_si256(z, 1),
            _mm256_castsi256_si128(r), _mm256_extracti128_si256(r, 1), _mm256_castsi256_si128(g),
            _mm256_extracti128_si256(g, 1), _mm256_castsi256_si128(b), _mm256_extracti128_si256(b, 1));
        z = _mm256_add_epi32(z, z8);
        r = _mm256_add_epi32(r, r8);
        g = _mm256_add_epi32(g, g8);
        b = _mm256_add_epi32(b, b8);
    }
    for (; i < s.count; ++i)
        TexturedPixel<kTex, kZ, kFormat>(s, i);
}

template <PixelFormat kFormat>
constexpr TexturedSpanFunction kSse2[2][3] = {
    {SpanSse2<1, 0, kFormat>, SpanSse2<1, 1, kFormat>, SpanSse2<1, 2, kFormat>},
    {SpanSse2<2, 0, kFormat>, SpanSse2<2, 1, kFormat>, SpanSse2<2, 2, kFormat>},
};
template <PixelFormat kFormat>
constexpr TexturedSpanFunction kAvx2[2][3] = {
    {SpanAvx2<1, 0, kFormat>, SpanAvx2<1, 1, kFormat>, SpanAvx2<1, 2, kFormat>},
    {SpanAvx2<2, 0, kFormat>, SpanAvx2<2, 1, kFormat>, SpanAvx2<2, 2, kFormat>},
};
}  // namespace
#endif

TexturedSpanFunction SimdTexturedSpan(SimdLevel level, int tex, int zmode, PixelFormat format)
{
#if defined(QUORRIN_RASTER_X86)
    if (tex < 1 || tex > 2 || zmode < 0 || zmode > 2 || level == SimdLevel::None ||
        static_cast<int>(level) > static_cast<int>(SupportedSimdLevel()))
        return nullptr;
    const bool rgb565 = format == PixelFormat::Rgb565;
    if (!rgb565 && format != PixelFormat::Xrgb1555)
        return nullptr;
    if (level == SimdLevel::Avx2)
        return rgb565 ? kAvx2<PixelFormat::Rgb565>[tex - 1][zmode]
                      : kAvx2<PixelFormat::Xrgb1555>[tex - 1][zmode];
    return rgb565 ? kSse2<PixelFormat::Rgb565>[tex - 1][zmode] : kSse2<PixelFormat::Xrgb1555>[tex - 1][zmode];
#else
    (void)level, (void)tex, (void)zmode, (void)format;
    return nullptr;
#endif
}
}  // namespace detail
}  // namespace platform::gfx::raster
