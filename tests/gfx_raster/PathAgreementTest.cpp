// The row walk written out for untextured opaque triangles and the small-triangle blocks must draw exactly
// what the general pixel pipeline draws.
#include "platform/gfx/raster/GeometryPipeline.h"
#include "platform/gfx/raster/Rasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace
{
using namespace platform::gfx;
using namespace platform::gfx::raster;

// Holds one image with its own colour and depth buffers and the rasterizer that draws into them.
// The rasterizer is handed raw pointers to the vectors' storage, so neither vector may be resized,
// nor a Target copied, while it is in use. The tests build one for each way of drawing, feed them
// the same triangles and compare the buffers.
struct Target
{
    // An odd size: 97 columns and 71 rows are no multiple of 2, 4 or 8, so work done in blocks has
    // to cope with a remainder at the right and bottom.
    static constexpr int kWidth = 97;
    static constexpr int kHeight = 71;
    // 0x5A5A marks a pixel as not drawn; the tests count coverage by comparing with it.
    std::vector<uint16_t> pixels = std::vector<uint16_t>(kWidth * kHeight, 0x5A5A);
    // 0xC000 is about three quarters of the depth range, so fragments can both pass and fail from
    // the first triangle on. Tests that need full coverage refill this with 0xFFFF.
    std::vector<uint16_t> depth = std::vector<uint16_t>(kWidth * kHeight, 0xC000);
    Rasterizer rasterizer;

    Target(PixelFormat format, const RasterState& state)
    {
        // The pitch is in bytes: 97 pixels of two bytes make 194.
        rasterizer.SetRenderTarget({pixels.data(), kWidth * 2, kWidth, kHeight, format});
        rasterizer.SetDepthBuffer({depth.data(), kWidth * 2, kWidth, kHeight});
        // Starting at column 3 and row 2 puts the clip edge away from both the buffer's edge and
        // an even block boundary on the left.
        rasterizer.SetScissor(3, 2, kWidth - 4, kHeight - 1);
        rasterizer.SetState(state);
    }
};

// The state that varies between runs of the random triangles; what is not listed here keeps the
// RasterState default, apart from culling.
struct Case
{
    PixelFormat format;
    bool zEnable;
    CompareFunction zFunc;
    ShadeMode shade;
};

TEST(PathAgreementTest, SmallGouraudTrianglesMatchTheGeneralPipeline)
{
    // Covers both target formats, both depth functions and both shade modes, with depth testing on
    // and off, without running the full product of them.
    const Case cases[] = {
        {PixelFormat::Rgb565, true, CompareFunction::LessEqual, ShadeMode::Gouraud},
        {PixelFormat::Rgb565, true, CompareFunction::Less, ShadeMode::Gouraud},
        {PixelFormat::Rgb565, false, CompareFunction::LessEqual, ShadeMode::Gouraud},
        {PixelFormat::Xrgb1555, true, CompareFunction::LessEqual, ShadeMode::Flat},
        {PixelFormat::Xrgb1555, false, CompareFunction::Less, ShadeMode::Gouraud},
    };
    for (const Case& c : cases)
        for (const SimdLevel simd : {SimdLevel::Sse2, SimdLevel::Avx2})
        {
            RasterState state;
            // The random vertices come in either winding, so culling would throw away part of the
            // triangles.
            state.cullMode = CullMode::None;
            state.zEnable = c.zEnable;
            state.zFunc = c.zFunc;
            state.shadeMode = c.shade;
            Target plain(c.format, state);
            // The level is set explicitly so that both instruction sets are compared with the same
            // reference, whatever the default is.
            plain.rasterizer.SetSimdLevel(simd);
            Target general(c.format, state);
            general.rasterizer.SetReferenceOnly(true);

            // The seed depends on the format and depth function alone, so a failure repeats, and
            // both SIMD levels get the same triangles. The first and third cases share a seed too,
            // which runs one set of triangles with depth testing on and off.
            std::mt19937 rng(static_cast<uint32_t>(c.format) * 31 + static_cast<uint32_t>(c.zFunc));
            // Centres may lie up to 6 pixels past the left or right border, so triangles get cut
            // by the scissor or miss the target.
            std::uniform_real_distribution<float> centre(-6.0f, Target::kWidth + 6.0f);
            std::uniform_real_distribution<float> spread(-7.0f, 7.0f);
            // Reaches 0.2 beyond both ends of the depth range, so the two paths must also agree on
            // depths outside 0 to 1.
            std::uniform_real_distribution<float> depth(-0.2f, 1.2f);
            for (int i = 0; i < 3000; ++i)
            {
                RasterVertex v[3];
                const float cx = centre(rng);
                // The same distribution scaled by 71/97, giving about -4.4 to 75.4 for the rows.
                const float cy = centre(rng) * Target::kHeight / Target::kWidth;
                // With size 1 a vertex is at most 7 pixels from the centre on each axis; with size
                // 4 it is up to 28.
                const float size = i % 10 == 0 ? 4.0f : 1.0f;  // a few reach across many rows and columns
                for (RasterVertex& p : v)
                {
                    p.x = cx + spread(rng) * size;
                    p.y = cy + spread(rng) * size;
                    // The cast drops the fraction of the doubled value: 10.3 gives 20 and then
                    // 10.0, while 10.7 gives 21 and then 10.5. Dividing after the cast back to
                    // float keeps the half.
                    if (i % 3 == 0)  // on the half-pixel grid, where the fill rule decides
                        p.x = static_cast<float>(static_cast<int>(p.x * 2)) / 2;
                    p.z = depth(rng);
                    p.diffuse = static_cast<uint32_t>(rng());
                    // A fog value of 1 leaves the colour unfogged.
                    p.fog = 1.0f;
                }
                // Both targets must get the same triangles in the same order, because stored
                // depths carry over: a wrong depth from one triangle can change which later ones
                // show.
                plain.rasterizer.DrawTriangle(v[0], v[1], v[2]);
                general.rasterizer.DrawTriangle(v[0], v[1], v[2]);
            }
            int drawn = 0;
            for (uint16_t p : plain.pixels)
                drawn += p != 0x5A5A ? 1 : 0;
            // Two blank images would also match, so more than half of the 6887 pixels must have
            // changed before the comparison means anything.
            EXPECT_GT(drawn, Target::kWidth * Target::kHeight / 2);
            // Differences are counted rather than asserted pixel by pixel, so a broken path gives
            // one message per state instead of thousands.
            int colourDiffs = 0;
            int depthDiffs = 0;
            for (size_t i = 0; i < plain.pixels.size(); ++i)
            {
                colourDiffs += plain.pixels[i] != general.pixels[i] ? 1 : 0;
                depthDiffs += plain.depth[i] != general.depth[i] ? 1 : 0;
            }
            EXPECT_EQ(colourDiffs, 0)
                << "format " << static_cast<int>(c.format) << " z " << c.zEnable << " func "
                << static_cast<int>(c.zFunc) << " SIMD " << static_cast<int>(simd);
            EXPECT_EQ(depthDiffs, 0) << "format " << static_cast<int>(c.format) << " SIMD "
                                     << static_cast<int>(simd);
        }
}

TEST(PathAgreementTest, MeshOnPixelCentresMatchesTheGeneralPipelineWithoutGaps)
{
    // Vertices on the half-pixel grid put pixel centres exactly on edges, horizontal and vertical ones
    // included; colours and depths at their extremes find any wrap in the stepping.
    const CompareFunction functions[] = {CompareFunction::LessEqual, CompareFunction::Less};
    for (const PixelFormat format : {PixelFormat::Rgb565, PixelFormat::Xrgb1555})
        for (const CompareFunction zFunc : functions)
            for (const ShadeMode shade : {ShadeMode::Gouraud, ShadeMode::Flat})
            {
                RasterState state;
                state.cullMode = CullMode::None;
                state.zFunc = zFunc;
                state.shadeMode = shade;
                Target plain(format, state);
                Target general(format, state);
                general.rasterizer.SetReferenceOnly(true);
                // Clears to the far end, so that under LessEqual even a vertex at depth 1.0
                // passes. Under Less such a vertex fails against the cleared value.
                for (Target* t : {&plain, &general})
                    std::fill(t->depth.begin(), t->depth.end(), uint16_t{0xFFFF});

                constexpr int kColumns = 14;
                constexpr int kRows = 9;
                // Computes a vertex purely from its grid position, so neighbouring cells get
                // bit-identical shared corners and any gap comes from the fill rule. For i = 1, j
                // = 0, k is 7 and the vertex is at (10.5, 4.5) with depth 0.7, in white.
                auto at = [](int i, int j)
                {
                    RasterVertex p;
                    const int k = i * 7 + j * 5;
                    p.x = 4.0f + i * 6.0f + (k % 3) * 0.5f;  // cells of 5 to 7 columns
                    p.y = 3.0f + j * 7.5f + (k % 4) * 0.5f;
                    // One vertex in five classes of k sits at depth 0 and one at 1; the rest range
                    // from 0 to 0.8.
                    p.z = k % 5 == 0 ? 0.0f : k % 5 == 1 ? 1.0f : 0.1f * (k % 9);
                    // White for odd k, green for even multiples of 3, black for the other even
                    // values. Red equals blue in all three, and so in their blends, whereas 0x5A5A
                    // has unequal red and blue in both target formats: a drawn pixel cannot look
                    // untouched.
                    p.diffuse = k % 2 ? 0xFFFFFFFF : k % 3 ? 0xFF000000 : 0xFF00FF00;
                    p.fog = 1.0f;
                    return p;
                };
                for (int j = 0; j < kRows; ++j)
                    for (int i = 0; i < kColumns; ++i)
                    {
                        const RasterVertex a = at(i, j), b = at(i + 1, j), c = at(i, j + 1),
                                           d = at(i + 1, j + 1);
                        // Swaps the diagonal in a chequerboard: a plain cell splits along b to c,
                        // a flipped one along a to d. Both splits cover the whole quad, so shared
                        // diagonals slope both ways.
                        const bool flip = (i + j) % 2 != 0;
                        for (Target* t : {&plain, &general})
                        {
                            t->rasterizer.DrawTriangle(a, b, flip ? d : c);
                            t->rasterizer.DrawTriangle(flip ? a : b, d, c);
                        }
                    }
                int colourDiffs = 0;
                int depthDiffs = 0;
                for (size_t i = 0; i < plain.pixels.size(); ++i)
                {
                    colourDiffs += plain.pixels[i] != general.pixels[i] ? 1 : 0;
                    depthDiffs += plain.depth[i] != general.depth[i] ? 1 : 0;
                }
                EXPECT_EQ(colourDiffs, 0) << "format " << static_cast<int>(format) << " func "
                                          << static_cast<int>(zFunc) << " shade " << static_cast<int>(shade);
                EXPECT_EQ(depthDiffs, 0);
                // Less is left out because fragments at the far depth are rejected there and leave
                // holes by design.
                if (zFunc == CompareFunction::LessEqual)
                {
                    // Nothing fails the depth test against the far plane, so no pixel inside is left.
                    int untouched = 0;
                    // This window stays inside the mesh, whose left and top borders end by column
                    // 5 and row 4.5 and whose right and bottom ones start at 88 and 70.5. Checking
                    // one image is enough, as the counts above compare it with the other.
                    for (int y = 14; y < 65; ++y)
                        for (int x = 12; x < 85; ++x)
                            untouched += plain.pixels[y * Target::kWidth + x] == 0x5A5A ? 1 : 0;
                    EXPECT_EQ(untouched, 0) << "gaps in the mesh";
                }
            }
}
TEST(PathAgreementTest, LitMeshThroughTheGeometryPipelineMatchesTheGeneralPipeline)
{
    // A lit grid in perspective, its near corner behind the near plane and its sides past the viewport:
    // triangles culled either way, clipped ones, large ones near the eye and small ones far off, handed
    // through the pipeline as a list, a strip and a fan; untextured, and textured (the prepared vertices'
    // values are taken on some instruction sets and not on others).
    Matrix4 projection;
    // Read with row vectors, w becomes the view depth z, and depth is (z - 1) * 100 / 99 divided
    // by z. That gives 0 at z = 1 and 1 at z = 100, so the near plane is at 1.
    projection.m[1][1] = -1;
    projection.m[2][2] = 100.0f / 99.0f;
    projection.m[2][3] = 1;
    projection.m[3][2] = -100.0f / 99.0f;
    projection.m[3][3] = 0;
    constexpr int kColumns = 40;
    constexpr int kRows = 30;
    std::vector<LitVertex> vertices;
    // Both loops include their end, giving 31 rows of 41 vertices. The highest index, 1270, fits
    // the 16-bit index lists.
    for (int j = 0; j <= kRows; ++j)
        for (int i = 0; i <= kColumns; ++i)
        {
            LitVertex v;
            const int k = i * 7 + j * 13;
            v.x = -14.0f + 0.7f * i + 0.11f * (k % 5);
            v.y = -1.5f + 0.05f * (k % 9);
            // Row 0 lies at depths 0.5 to 0.64, in front of the near plane at 1, and row 1 starts
            // at 1.6, so the first row of quads has to be clipped.
            v.z = 0.5f + 1.1f * j + 0.07f * (k % 3);
            // Besides white and black, colours are scattered by an unsigned multiplication that
            // wraps at 32 bits. The shift by 8 leaves 24 bits, so the alpha byte stays 0xFF.
            v.diffuse = k % 7 == 0   ? 0xFFFFFFFF
                        : k % 7 == 1 ? 0xFF000000
                                     : 0xFF000000 | (k * 2654435761u >> 8);
            // The coordinates run far past 1, and v dips below 0 in row 0, so the textured runs
            // depend on wrapping as well.
            v.u = 0.37f * i + 0.05f * (k % 4);
            v.v = 0.29f * j - 0.03f * (k % 6);
            vertices.push_back(v);
        }
    std::vector<uint16_t> list;
    std::vector<uint16_t> strip;
    for (int j = 0; j < kRows; ++j)
        for (int i = 0; i < kColumns; ++i)
        {
            // Corners of a quad: a and b on this row, c and d below them on the next. For j = 1, i
            // = 2 they are 43, 44, 84 and 85.
            const uint16_t a = static_cast<uint16_t>(j * (kColumns + 1) + i);
            const uint16_t b = static_cast<uint16_t>(a + 1);
            const uint16_t c = static_cast<uint16_t>(a + kColumns + 1);
            const uint16_t d = static_cast<uint16_t>(c + 1);
            // Every fifth quad wound the other way, so that each cull mode drops some of them.
            if ((i + j) % 5 == 0)
                list.insert(list.end(), {a, c, b, b, c, d});
            else
                list.insert(list.end(), {a, b, c, b, d, c});
        }
    // Alternates the far and near row: 41, 0, 42, 1 and so on, 82 indices for 80 triangles. These
    // quads split along a to d, where the list splits along b to c.
    for (int i = 0; i <= kColumns; ++i)  // the first row of quads again, as a strip
    {
        strip.push_back(static_cast<uint16_t>(i + kColumns + 1));
        strip.push_back(static_cast<uint16_t>(i));
    }
    // The first index is the hub at row 5, column 20; the five others go round it and make four
    // triangles.
    const uint16_t fan[] = {5 * (kColumns + 1) + 20, 4 * (kColumns + 1) + 19, 4 * (kColumns + 1) + 20,
                            4 * (kColumns + 1) + 21, 5 * (kColumns + 1) + 21, 6 * (kColumns + 1) + 21};

    std::vector<uint16_t> texels(16 * 16);
    for (size_t i = 0; i < texels.size(); ++i)
        texels[i] = static_cast<uint16_t>(i * 40503u >> 3);
    TextureView view;
    view.format = PixelFormat::Rgb565;
    view.levelCount = 1;
    // The pitch of 32 bytes is 16 texels of two bytes.
    view.levels[0] = {texels.data(), 32, 16, 16};
    SampledTexture texture;
    ASSERT_TRUE(texture.Update(view));

    for (const bool textured : {false, true})
        for (const PixelFormat format : {PixelFormat::Rgb565, PixelFormat::Xrgb1555})
            for (const CullMode cull : {CullMode::None, CullMode::Clockwise, CullMode::CounterClockwise})
            {
                RasterState state;
                state.cullMode = cull;
                // Shading and depth function are tied to the cull mode, so the variants get
                // covered without multiplying the runs: None uses Gouraud with Less, Clockwise
                // uses Flat with LessEqual, CounterClockwise uses Gouraud with LessEqual.
                state.shadeMode = cull == CullMode::Clockwise ? ShadeMode::Flat : ShadeMode::Gouraud;
                state.zFunc = cull == CullMode::None ? CompareFunction::Less : CompareFunction::LessEqual;
                Target general(format, state);
                general.rasterizer.SetReferenceOnly(true);
                Target sse2(format, state);
                sse2.rasterizer.SetSimdLevel(SimdLevel::Sse2);
                Target avx2(format, state);
                avx2.rasterizer.SetSimdLevel(SimdLevel::Avx2);
                // The three targets get the same setup and draws, so the rasterizer's path is the
                // one thing that differs.
                for (Target* t : {&general, &sse2, &avx2})
                {
                    std::fill(t->depth.begin(), t->depth.end(), uint16_t{0xFFFF});
                    t->rasterizer.SetTexture(textured ? &texture : nullptr);
                    GeometryPipeline pipeline(t->rasterizer);
                    Viewport viewport;
                    // Inset from the target, so geometry clipped to the viewport ends at its own
                    // border, away from the buffer's edge.
                    viewport.x = 2;
                    viewport.y = 1;
                    viewport.width = Target::kWidth - 4;
                    viewport.height = Target::kHeight - 2;
                    pipeline.SetViewport(viewport);
                    pipeline.SetProjection(projection);
                    const int count = static_cast<int>(vertices.size());
                    EXPECT_TRUE(pipeline.DrawLit(PrimitiveType::TriangleList, vertices.data(), count,
                                                 list.data(), static_cast<int>(list.size())));
                    EXPECT_TRUE(pipeline.DrawLit(PrimitiveType::TriangleStrip, vertices.data(), count,
                                                 strip.data(), static_cast<int>(strip.size())));
                    EXPECT_TRUE(pipeline.DrawLit(PrimitiveType::TriangleFan, vertices.data(), count, fan, 6));
                }
                int drawn = 0;
                // Coverage is counted on the reference alone, since the other two must equal it
                // below.
                for (uint16_t p : general.pixels)
                    drawn += p != 0x5A5A ? 1 : 0;
                // Clockwise culling leaves only the quads wound the other way.
                EXPECT_GT(drawn, cull == CullMode::Clockwise ? 500 : Target::kWidth * Target::kHeight / 3)
                    << "cull " << static_cast<int>(cull);
                for (const Target* t : {&sse2, &avx2})
                {
                    int colourDiffs = 0;
                    int depthDiffs = 0;
                    for (size_t i = 0; i < general.pixels.size(); ++i)
                    {
                        colourDiffs += t->pixels[i] != general.pixels[i] ? 1 : 0;
                        depthDiffs += t->depth[i] != general.depth[i] ? 1 : 0;
                    }
                    EXPECT_EQ(colourDiffs, 0)
                        << "format " << static_cast<int>(format) << " cull " << static_cast<int>(cull)
                        << " SIMD " << static_cast<int>(t->rasterizer.GetSimdLevel()) << " textured "
                        << textured;
                    EXPECT_EQ(depthDiffs, 0) << "cull " << static_cast<int>(cull) << " textured " << textured;
                }
            }
}
}  // namespace
