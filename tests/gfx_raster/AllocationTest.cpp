// Drawing a frame allocates nothing once the pipeline's scratch space has grown to the scene.
#include "RasterFixture.h"
#include "tests/support/allocations/AllocationCounter.h"

namespace rastertest
{
namespace
{
// One thread, and a frame split across threads, whose recorded draws reuse their memory.
class AllocationTest : public RasterFixture, public ::testing::WithParamInterface<int>
{
protected:
    // A 64 x 64 texture of one texel value, for the draws that set it.
    bool UseTexture(uint16_t texel)
    {
        // The view points into this vector, which is a member so that it lasts as long as the
        // texture.
        texels.assign(64 * 64, texel);
        TextureView view;
        view.format = PixelFormat::Rgb565;
        view.levelCount = 1;
        // The pitch is in bytes: 64 texels of 2 bytes make 128.
        view.levels[0] = {texels.data(), 128, 64, 64};
        return texture.Update(view);
    }
    // A projection with near and far planes at 1 and 100, and no culling.
    void UsePerspective()
    {
        Matrix4 projection;
        projection.m[2][2] = 100.0f / 99.0f;
        projection.m[2][3] = 1;
        projection.m[3][2] = -100.0f / 99.0f;
        projection.m[3][3] = 0;
        mPipeline.SetProjection(projection);
        // Culling is off so that triangles are drawn whichever way they wind, and more of the
        // pipeline is exercised.
        State().cullMode = CullMode::None;
    }

    std::vector<uint16_t> texels;
    SampledTexture texture;
};

TEST_P(AllocationTest, SteadyStateFramesAllocateNothing)
{
    mRasterizer.SetThreadCount(GetParam());
    ASSERT_TRUE(UseTexture(0x1234));
    UsePerspective();
    std::vector<LitVertex> mesh;
    std::vector<uint16_t> indices;
    for (int i = 0; i < 64; ++i)
    {
        LitVertex v;
        v.x = static_cast<float>(i % 8) - 4.0f;
        v.y = static_cast<float>(i / 8) - 4.0f;
        // Depths cycle through -0.5, 0.5, 1.5, 2.5 and 3.5 around the near plane at 1, so many
        // primitives cross it and need clipping, which uses scratch space too.
        v.z = static_cast<float>(i % 5) - 0.5f;  // some in front of the near plane, some behind
        v.u = v.x;
        v.v = v.y;
        v.diffuse = 0xFF808080u + static_cast<uint32_t>(i);
        mesh.push_back(v);
    }
    // The last i is 54, so the largest index is 54 + 8 = 62, within the 64 vertices.
    for (int i = 0; i + 9 < 64; ++i)
        indices.insert(indices.end(), {static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1),
                                       static_cast<uint16_t>(i + 8)});
    auto frame = [&]
    {
        mRasterizer.Clear(0, 0, mWidth, mHeight, true, 0xFF102030, true, 1.0f);
        mRasterizer.SetTexture(&texture);
        // Render states carry over between calls, and the previous frame left blending on. Setting
        // it here makes each frame do the same work.
        State().alphaBlendEnable = false;
        mPipeline.DrawLit(PrimitiveType::TriangleList, mesh.data(), 64, indices.data(),
                          static_cast<int>(indices.size()));
        State().alphaBlendEnable = true;
        State().fillMode = FillMode::Wireframe;
        mPipeline.DrawLit(PrimitiveType::TriangleStrip, mesh.data(), 64, nullptr, 0);
        State().fillMode = FillMode::Solid;
        mRasterizer.SetTexture(nullptr);
        mPipeline.DrawLit(PrimitiveType::LineStrip, mesh.data(), 64, nullptr, 0);
        // Finishes recorded draws inside the frame, so that any allocation they make falls within
        // the counted stretch.
        mRasterizer.Flush();
    };
    // The first frame is not counted, as it is the one that grows the scratch space. The next two
    // must then manage with what is there.
    frame();
    testsupport::StartCountingAllocations();
    frame();
    frame();
    EXPECT_EQ(testsupport::StopCountingAllocations(), 0);
    // Some background must remain and some must be covered, which shows that the frames really
    // drew something.
    EXPECT_GT(CountPixels(PackColor(PixelFormat::Rgb565, 0xFF102030)), 0);
    EXPECT_LT(CountPixels(PackColor(PixelFormat::Rgb565, 0xFF102030)), mWidth * mHeight);
}

// Long lists, which threads transform and record in pieces of their own: indexed, unindexed, set up small and
// drawn as wireframe, their pieces' memory reused from frame to frame.
TEST_P(AllocationTest, SteadyStateFramesOfLongListsAllocateNothing)
{
    Resize(96, 80);
    mRasterizer.SetThreadCount(GetParam());
    ASSERT_TRUE(UseTexture(0x4321));
    UsePerspective();
    // Gives 41 * 41 = 1681 vertices, which 16-bit indices can reach, and 40 * 40 * 2 = 3200
    // triangles.
    constexpr int kSide = 40;
    std::vector<LitVertex> grid;
    std::vector<uint16_t> indices;
    for (int j = 0; j <= kSide; ++j)
        for (int i = 0; i <= kSide; ++i)
        {
            LitVertex v;
            // Depth runs from 1.5 to 5.5, behind the near plane throughout. Multiplying x and y by
            // z cancels the perspective division, so the grid spans -1.1 to 1.1 on screen and
            // hangs over each side of the view.
            v.z = 1.5f + static_cast<float>(i + j) * 0.05f;
            v.x = (static_cast<float>(i) / kSide * 2.2f - 1.1f) * v.z;
            v.y = (static_cast<float>(j) / kSide * 2.2f - 1.1f) * v.z;
            v.u = static_cast<float>(i) * 0.2f;
            v.v = static_cast<float>(j) * 0.2f;
            // i * 6 and j * 6 reach at most 240, so green and blue each stay within their own
            // byte.
            v.diffuse = 0xFF000000u | static_cast<uint32_t>(i * 6) << 8 | static_cast<uint32_t>(j * 6);
            grid.push_back(v);
        }
    for (int j = 0; j < kSide; ++j)
        for (int i = 0; i < kSide; ++i)
        {
            // Corners of one cell: for i 0 and j 1, a is 41, b is 42 and c, one row further, is
            // 82. The two triangles share the edge from b to c.
            const auto a = static_cast<uint16_t>(j * (kSide + 1) + i);
            const auto b = static_cast<uint16_t>(a + 1);
            const auto c = static_cast<uint16_t>(a + kSide + 1);
            indices.insert(indices.end(), {a, b, c, b, static_cast<uint16_t>(c + 1), c});
        }
    // The same triangles with each corner written out, 9600 vertices in all, to take the path
    // without indices.
    std::vector<LitVertex> unindexed;
    for (const uint16_t i : indices)
        unindexed.push_back(grid[i]);
    const int indexCount = static_cast<int>(indices.size());
    auto frame = [&]
    {
        mRasterizer.Clear(0, 0, mWidth, mHeight, true, 0xFF102030, true, 1.0f);
        mRasterizer.SetTexture(nullptr);
        mPipeline.DrawLit(PrimitiveType::TriangleList, grid.data(), static_cast<int>(grid.size()), indices.data(),
                          indexCount);
        mRasterizer.SetTexture(&texture);
        mPipeline.DrawLit(PrimitiveType::TriangleList, unindexed.data(), indexCount, nullptr, 0);
        State().fillMode = FillMode::Wireframe;
        mPipeline.DrawLit(PrimitiveType::TriangleList, grid.data(), static_cast<int>(grid.size()), indices.data(),
                          indexCount);
        State().fillMode = FillMode::Solid;
        mRasterizer.Flush();
    };
    frame();
    testsupport::StartCountingAllocations();
    frame();
    frame();
    EXPECT_EQ(testsupport::StopCountingAllocations(), 0);
    // The grid reaches past all four sides, so no background pixel may be left.
    EXPECT_EQ(CountPixels(PackColor(PixelFormat::Rgb565, 0xFF102030)), 0);
}

// Each test runs once with one thread and once with four.
INSTANTIATE_TEST_SUITE_P(Threads, AllocationTest, ::testing::Values(1, 4));
}  // namespace
}  // namespace rastertest
