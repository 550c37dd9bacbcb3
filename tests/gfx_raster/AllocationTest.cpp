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
};

TEST_P(AllocationTest, SteadyStateFramesAllocateNothing)
{
    mRasterizer.SetThreadCount(GetParam());
    std::vector<uint16_t> texels(64 * 64, 0x1234);
    SampledTexture texture;
    TextureView view;
    view.format = PixelFormat::Rgb565;
    view.levelCount = 1;
    view.levels[0] = {texels.data(), 128, 64, 64};
    ASSERT_TRUE(texture.Update(view));
    Matrix4 projection;
    projection.m[2][2] = 100.0f / 99.0f;
    projection.m[2][3] = 1;
    projection.m[3][2] = -100.0f / 99.0f;
    projection.m[3][3] = 0;
    mPipeline.SetProjection(projection);
    State().cullMode = CullMode::None;
    std::vector<LitVertex> mesh;
    std::vector<uint16_t> indices;
    for (int i = 0; i < 64; ++i)
    {
        LitVertex v;
        v.x = static_cast<float>(i % 8) - 4.0f;
        v.y = static_cast<float>(i / 8) - 4.0f;
        v.z = static_cast<float>(i % 5) - 0.5f;  // some in front of the near plane, some behind
        v.u = v.x;
        v.v = v.y;
        v.diffuse = 0xFF808080u + static_cast<uint32_t>(i);
        mesh.push_back(v);
    }
    for (int i = 0; i + 9 < 64; ++i)
        indices.insert(indices.end(), {static_cast<uint16_t>(i), static_cast<uint16_t>(i + 1),
                                       static_cast<uint16_t>(i + 8)});
    auto frame = [&]
    {
        mRasterizer.Clear(0, 0, mWidth, mHeight, true, 0xFF102030, true, 1.0f);
        mRasterizer.SetTexture(&texture);
        State().alphaBlendEnable = false;
        mPipeline.DrawLit(PrimitiveType::TriangleList, mesh.data(), 64, indices.data(),
                          static_cast<int>(indices.size()));
        State().alphaBlendEnable = true;
        State().fillMode = FillMode::Wireframe;
        mPipeline.DrawLit(PrimitiveType::TriangleStrip, mesh.data(), 64, nullptr, 0);
        State().fillMode = FillMode::Solid;
        mRasterizer.SetTexture(nullptr);
        mPipeline.DrawLit(PrimitiveType::LineStrip, mesh.data(), 64, nullptr, 0);
        mRasterizer.Flush();
    };
    frame();
    testsupport::StartCountingAllocations();
    frame();
    frame();
    EXPECT_EQ(testsupport::StopCountingAllocations(), 0);
    EXPECT_GT(CountPixels(PackColor(PixelFormat::Rgb565, 0xFF102030)), 0);
    EXPECT_LT(CountPixels(PackColor(PixelFormat::Rgb565, 0xFF102030)), mWidth * mHeight);
}

INSTANTIATE_TEST_SUITE_P(Threads, AllocationTest, ::testing::Values(1, 4));
}  // namespace
}  // namespace rastertest
