// The 3D device: the devices and formats on offer, states, handles, viewports and draw calls.
#include "platform/gfx/Device3D.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace
{
using namespace platform::gfx;
using platform::gfx::raster::PackColor;

TEST(Device3DCaps, TwoDevicesHardwareFirstWithTheRecordsTheRendererReads)
{
    const auto devices = EnumerateDevices();
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(devices[0].guid, kHardwareDeviceGuid);
    EXPECT_EQ(devices[1].guid, kRgbDeviceGuid);
    EXPECT_NE(devices[0].hardware.colorModel, 0u);
    EXPECT_EQ(devices[1].hardware.colorModel, 0u);
    for (const DeviceInfo& info : devices)
    {
        SCOPED_TRACE(info.name);
        // A non-zero colour model in the hardware record marks a hardware device. Otherwise the
        // capabilities are read from the software record, so the checks below look at the record
        // that applies to each device.
        const bool hardware = info.hardware.colorModel != 0;
        const DeviceDesc& desc = hardware ? info.hardware : info.software;
        EXPECT_NE(desc.renderBitDepth & kBitDepth16, 0u);
        EXPECT_NE(desc.zBufferBitDepth & kBitDepth16, 0u);
        EXPECT_NE(desc.triCaps.textureCaps & kTextureCapsPerspective, 0u);
        EXPECT_EQ(desc.triCaps.textureCaps & kTextureCapsSquareOnly, 0u);
        EXPECT_GT(desc.maxVertexCount, 0u);
        // Indexed draws take uint16_t indices, so a limit within 16 bits keeps each vertex within
        // their reach.
        EXPECT_LE(desc.maxVertexCount, 65535u);
        EXPECT_LE(desc.minTextureWidth, 4);
        EXPECT_GE(desc.maxTextureWidth, 256);
        EXPECT_EQ(desc.devCaps & kDevCapsTextureNonLocalVideoMemory, 0u);
        // Alpha compare modes must be reported by the hardware device and be absent from the
        // software one.
        EXPECT_EQ(desc.triCaps.alphaCompareCaps != 0, hardware);
    }
    EXPECT_EQ(FindDevice(kMmxDeviceGuid), nullptr);
    EXPECT_EQ(FindDevice(kRampDeviceGuid), nullptr);
    // A device that is not on offer gives a null pointer, not some other device in its place.
    EXPECT_EQ(Device3D::Create(kRampDeviceGuid), nullptr);
    auto device = Device3D::Create(kHardwareDeviceGuid);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->IsHardware());
    EXPECT_FALSE(Device3D::Create(kRgbDeviceGuid)->IsHardware());
}

TEST(Device3DCaps, TextureFormatsListPalettisedFirst)
{
    const auto formats = EnumerateTextureFormats();
    const std::vector<PixelFormat> expected = {PixelFormat::Palette8, PixelFormat::Rgb565,
                                               PixelFormat::Xrgb1555, PixelFormat::Argb1555,
                                               PixelFormat::Argb4444};
    // Comparing whole vectors fixes the order as well as the contents, so a format added or moved
    // fails here.
    EXPECT_EQ(std::vector<PixelFormat>(formats.begin(), formats.end()), expected);
}

// Gives each test an RGB device that draws into a 16 x 16 RGB565 target and a 16-bit depth buffer.
// Both are vectors of the fixture, so a test checks a draw by reading its memory directly. One
// viewport covering the whole target is already current.
class Device3DTest : public ::testing::Test
{
protected:
    Device3DTest()
    {
        mDevice = Device3D::Create(kRgbDeviceGuid);
        // Pitches are in bytes: 16 pixels of 2 bytes make 32, for colour and depth alike.
        mDevice->SetRenderTarget({mPixels.data(), 32, 16, 16, PixelFormat::Rgb565},
                                 {mDepth.data(), 32, 16, 16});
        EXPECT_EQ(mDevice->CreateViewport(mViewport), DeviceResult::Ok);
        // The order matters: SetCurrentViewport refuses a viewport that has not been added to the
        // device.
        EXPECT_EQ(mDevice->AddViewport(mViewport), DeviceResult::Ok);
        ViewportParams params;
        params.width = 16;
        params.height = 16;
        EXPECT_EQ(mDevice->SetViewport(mViewport, params), DeviceResult::Ok);
        EXPECT_EQ(mDevice->SetCurrentViewport(mViewport), DeviceResult::Ok);
        // Without culling, the tests need not care which way round their triangles wind.
        mDevice->SetRenderState(RenderStateType::CullMode, static_cast<uint32_t>(raster::CullMode::None));
    }

    // Coordinates must lie in 0..15, as nothing checks them. Pixel(3, 3) reads element 3 * 16 + 3
    // = 51.
    uint16_t Pixel(int x, int y) const { return mPixels[y * 16 + x]; }

    // The rectangle spans the whole target, but the clear still stays within the viewport, so a
    // smaller viewport clears less.
    void ClearAll(uint32_t flags)
    {
        const ClearRect rect{0, 0, 16, 16};
        EXPECT_EQ(mDevice->Clear(mViewport, &rect, 1, flags), DeviceResult::Ok);
    }

    // Four screen-space corners covering the whole target, in triangle strip order: top left, top
    // right, bottom left, bottom right. Texture coordinates run from 0 to 1 across it. The
    // specular alpha carries the fog, and its default of 0xFF means none.
    static std::vector<TransformedVertex> Square(uint32_t diffuse, uint32_t specular = 0xFF000000)
    {
        std::vector<TransformedVertex> v(4);
        const float xy[4][2] = {{0, 0}, {16, 0}, {0, 16}, {16, 16}};
        for (int i = 0; i < 4; ++i)
        {
            v[i].sx = xy[i][0], v[i].sy = xy[i][1], v[i].sz = 0.5f, v[i].rhw = 1;
            v[i].diffuse = diffuse, v[i].specular = specular;
            v[i].u = xy[i][0] / 16, v[i].v = xy[i][1] / 16;
        }
        return v;
    }

    // A 2x2 texture of palette entry 1, red until the test changes the palette, made on the device.
    // The view points into the object, so it stays where it was made.
    struct PaletteTexture
    {
        explicit PaletteTexture(Device3D& device)
        {
            // Palette entries hold red in bits 16 to 23 and blue in the low byte, so this one
            // draws as 0xF800 in RGB565. The four texels all index it.
            palette[1] = 0xFF0000;
            view.format = PixelFormat::Palette8;
            view.palette = palette.data();
            view.paletteSize = 256;
            view.levelCount = 1;
            view.levels[0] = {texels.data(), 2, 2, 2};
            EXPECT_EQ(device.CreateTexture(view, handle), DeviceResult::Ok);
        }
        PaletteTexture(const PaletteTexture&) = delete;
        PaletteTexture& operator=(const PaletteTexture&) = delete;

        std::vector<uint8_t> texels = std::vector<uint8_t>(4, 1);
        std::vector<uint32_t> palette = std::vector<uint32_t>(256, 0);
        raster::TextureView view;
        uint32_t handle = 0;
    };

    std::vector<uint16_t> mPixels = std::vector<uint16_t>(256, 0);
    // Zero is the near end of the range, where a clear sets 0xFFFF. Tests that expect a draw to
    // show therefore clear the depth first or turn ZEnable off.
    std::vector<uint16_t> mDepth = std::vector<uint16_t>(256, 0);
    std::unique_ptr<Device3D> mDevice;
    uint32_t mViewport = 0;
};

TEST_F(Device3DTest, ClearTakesTheBackgroundColourAtClearTime)
{
    uint32_t material = 0;
    ASSERT_EQ(mDevice->CreateMaterial(material), DeviceResult::Ok);
    MaterialRecord record;
    record.diffuse = {1, 0, 0, 1};
    ASSERT_EQ(mDevice->SetMaterial(material, record), DeviceResult::Ok);
    ASSERT_EQ(mDevice->SetBackground(mViewport, material), DeviceResult::Ok);
    ClearAll(kClearTarget | kClearZBuffer);
    // Full red fills the top five bits: 31 << 11 = 0xF800.
    EXPECT_EQ(Pixel(3, 3), 0xF800);
    EXPECT_EQ(mDepth[0], 0xFFFF);
    record.diffuse = {0, 1, 0, 1};
    // The background is not set again. The viewport refers to the material by handle, so the next
    // clear must pick up the new colour by itself.
    mDevice->SetMaterial(material, record);
    ClearAll(kClearTarget);
    EXPECT_EQ(Pixel(3, 3), 0x07E0);
    // Only within the viewport.
    ViewportParams params;
    // The viewport now covers columns 8 to 15. The clear rectangle is still the full target, so
    // column 3 must keep its green while column 12 turns blue.
    params.x = 8, params.width = 8, params.height = 16;
    mDevice->SetViewport(mViewport, params);
    record.diffuse = {0, 0, 1, 1};
    mDevice->SetMaterial(material, record);
    ClearAll(kClearTarget);
    EXPECT_EQ(Pixel(3, 3), 0x07E0);
    EXPECT_EQ(Pixel(12, 3), 0x001F);
}

TEST_F(Device3DTest, RenderStatesAreCheckedAndKept)
{
    struct Case
    {
        RenderStateType state;
        uint32_t value;
        bool ok;
    };
    // The cases run in order on one device, so a refused value is checked against what an earlier
    // case left: ZFunc takes 8, then must still be 8 after 0 and 9 are refused. Texture handle 7
    // fails because no texture has been created, while 0 stands for no texture and is accepted.
    const Case cases[] = {
        {RenderStateType::ZFunc, 8, true},
        {RenderStateType::ZFunc, 0, false},
        {RenderStateType::ZFunc, 9, false},
        {RenderStateType::TextureMapBlend, 8, true},
        {RenderStateType::TextureMapBlend, 9, false},
        {RenderStateType::SrcBlend, 13, true},
        {RenderStateType::DestBlend, 14, false},
        {RenderStateType::CullMode, 2, true},
        {RenderStateType::FillMode, 4, false},
        {RenderStateType::AlphaBlendEnable, 2, false},
        {RenderStateType::TextureHandle, 7, false},
        {RenderStateType::TextureHandle, 0, true},
        {RenderStateType::FogColor, 0x12345678, true},
        {RenderStateType::DitherEnable, 1, true},
        {RenderStateType::TextureMin, 6, true},
        {RenderStateType::TextureMin, 7, false},
    };
    for (const Case& c : cases)
    {
        // Puts state and value into one number for the failure message, so state 23 with value 8
        // would show as 23008.
        SCOPED_TRACE(static_cast<int>(c.state) * 1000 + static_cast<int>(c.value));
        uint32_t before = 0;
        mDevice->GetRenderState(c.state, before);
        EXPECT_EQ(mDevice->SetRenderState(c.state, c.value) == DeviceResult::Ok, c.ok);
        uint32_t after = 0;
        mDevice->GetRenderState(c.state, after);
        // A refused value must leave the state as it was, not merely return an error.
        EXPECT_EQ(after, c.ok ? c.value : before);
    }
    EXPECT_EQ(mDevice->SetLightState(LightStateType::FogMode, 4u), DeviceResult::InvalidParams);
    EXPECT_EQ(mDevice->SetLightState(LightStateType::FogMode, 3u), DeviceResult::Ok);
}

TEST_F(Device3DTest, ScenesAndBadDrawCalls)
{
    // Scenes must pair up: ending one that was not begun and beginning one inside another are both
    // errors.
    EXPECT_EQ(mDevice->EndScene(), DeviceResult::Generic);
    EXPECT_EQ(mDevice->BeginScene(), DeviceResult::Ok);
    EXPECT_EQ(mDevice->BeginScene(), DeviceResult::Generic);
    const auto square = Square(0xFFFFFFFF);
    EXPECT_EQ(mDevice->DrawPrimitive(PrimitiveType::TriangleStrip, VertexType::Vertex, square.data(), 4, 0),
              DeviceResult::Unsupported);
    EXPECT_EQ(mDevice->DrawPrimitive(static_cast<PrimitiveType>(9), VertexType::TransformedVertex,
                                     square.data(), 4, 0),
              DeviceResult::InvalidParams);
    // Only four vertices exist behind the pointer, so the count has to be refused before any
    // vertex is read.
    EXPECT_EQ(mDevice->DrawPrimitive(PrimitiveType::TriangleStrip, VertexType::TransformedVertex,
                                     square.data(), 70000, 0),
              DeviceResult::InvalidParams);
    // Index 9 lies past the four vertices. One bad index refuses the whole call, even though the
    // others are in range.
    const uint16_t badIndices[] = {0, 1, 9};
    EXPECT_EQ(mDevice->DrawIndexedPrimitive(PrimitiveType::TriangleList, VertexType::TransformedVertex,
                                            square.data(), 4, badIndices, 3, 0),
              DeviceResult::InvalidParams);
    EXPECT_EQ(mDevice->EndScene(), DeviceResult::Ok);
    // The square is white and the target starts at 0, so a refused call that had drawn even part
    // of it would show here, once the scene has ended.
    for (uint16_t p : mPixels) ASSERT_EQ(p, 0);
}

TEST_F(Device3DTest, IndexedSpriteQuadCountsTwoTrianglesAndFourVertices)
{
    const auto square = Square(0xFF00FF00);
    // Two triangles share the diagonal from vertex 1 to vertex 2. The vertex count below is of the
    // four vertices passed in, not of the six indices.
    const uint16_t indices[] = {0, 1, 2, 1, 3, 2};
    mDevice->ResetCounts();
    // The depth buffer starts at 0, in front of the square's 0.5, so it has to be cleared to the
    // far end before the square can pass.
    ClearAll(kClearZBuffer);
    EXPECT_EQ(mDevice->DrawIndexedPrimitive(PrimitiveType::TriangleList, VertexType::TransformedVertex,
                                            square.data(), 4, indices, 6, 0),
              DeviceResult::Ok);
    EXPECT_EQ(mDevice->TrianglesDrawn(), 2u);
    EXPECT_EQ(mDevice->VerticesDrawn(), 4u);
    // Checks all 256 pixels, so a gap along the shared diagonal or at an edge of the target fails
    // too.
    for (uint16_t p : mPixels) ASSERT_EQ(p, 0x07E0);
}

TEST_F(Device3DTest, TexturesByHandleFollowTheirUpdatedPalette)
{
    PaletteTexture texture(*mDevice);
    ASSERT_NE(texture.handle, 0u);
    ASSERT_EQ(mDevice->SetRenderState(RenderStateType::TextureHandle, texture.handle), DeviceResult::Ok);
    // The same square is drawn repeatedly at one depth over a buffer of zeros, so the depth test
    // has to be out of the way.
    mDevice->SetRenderState(RenderStateType::ZEnable, 0);
    const auto square = Square(0xFFFFFFFF);
    mDevice->DrawPrimitive(PrimitiveType::TriangleStrip, VertexType::TransformedVertex, square.data(), 4, 0);
    EXPECT_EQ(Pixel(5, 5), 0xF800);
    texture.palette[1] = 0x0000FF;
    // Passes the changed palette on under the same handle. The render state is not set again, so
    // the bound texture itself must change.
    ASSERT_EQ(mDevice->UpdateTexture(texture.handle, texture.view), DeviceResult::Ok);
    mDevice->DrawPrimitive(PrimitiveType::TriangleStrip, VertexType::TransformedVertex, square.data(), 4, 0);
    EXPECT_EQ(Pixel(5, 5), 0x001F);
    // Deleting the bound texture draws untextured.
    EXPECT_EQ(mDevice->DeleteTexture(texture.handle), DeviceResult::Ok);
    // Starts at 1 so that the 0 expected below can only come from the device.
    uint32_t bound = 1;
    mDevice->GetRenderState(RenderStateType::TextureHandle, bound);
    EXPECT_EQ(bound, 0u);
    mDevice->DrawPrimitive(PrimitiveType::TriangleStrip, VertexType::TransformedVertex, square.data(), 4, 0);
    // With no texture, the square's white vertex colour shows as it is.
    EXPECT_EQ(Pixel(5, 5), 0xFFFF);
    // The handle died with the texture, so an update through it is refused.
    EXPECT_EQ(mDevice->UpdateTexture(texture.handle, texture.view), DeviceResult::InvalidParams);
}

TEST_F(Device3DTest, ScenesOnSeveralThreadsLandByTheirEndAndSampleTexturesAsTheyWereWhenDrawn)
{
    mDevice->SetRasterThreads(4);
    EXPECT_EQ(mDevice->RasterThreads(), 4);
    PaletteTexture texture(*mDevice);
    ASSERT_NE(texture.handle, 0u);
    mDevice->SetRenderState(RenderStateType::TextureHandle, texture.handle);
    mDevice->SetRenderState(RenderStateType::ZEnable, 0);
    const auto square = Square(0xFFFFFFFF);

    ASSERT_EQ(mDevice->BeginScene(), DeviceResult::Ok);
    mDevice->DrawPrimitive(PrimitiveType::TriangleStrip, VertexType::TransformedVertex, square.data(), 4, 0);
    texture.palette[1] = 0x0000FF;
    // The first draw may still be waiting for the threads. It has to sample the red palette, so it
    // must have landed by the time the update returns, and the pixel is read while the scene is
    // still open.
    ASSERT_EQ(mDevice->UpdateTexture(texture.handle, texture.view), DeviceResult::Ok);
    EXPECT_EQ(Pixel(5, 5), 0xF800) << "drawn with the texture as it was";
    mDevice->DrawPrimitive(PrimitiveType::TriangleStrip, VertexType::TransformedVertex, square.data(), 4, 0);
    ASSERT_EQ(mDevice->EndScene(), DeviceResult::Ok);
    // The second draw is only looked at after EndScene, which must have finished all drawing of
    // the scene.
    EXPECT_EQ(Pixel(5, 5), 0x001F);

    // Outside a scene nothing ends the drawing, so it lands at once.
    mDevice->SetRenderState(RenderStateType::TextureHandle, 0);
    mDevice->DrawPrimitive(PrimitiveType::TriangleStrip, VertexType::TransformedVertex, square.data(), 4, 0);
    EXPECT_EQ(Pixel(5, 5), 0xFFFF);
    ClearAll(kClearTarget);
    // No background material has been set on the viewport, so the clear writes black.
    EXPECT_EQ(Pixel(5, 5), 0);

    // A texture deleted in a scene is drawn from before it goes.
    ASSERT_EQ(mDevice->BeginScene(), DeviceResult::Ok);
    mDevice->SetRenderState(RenderStateType::TextureHandle, texture.handle);
    mDevice->DrawPrimitive(PrimitiveType::TriangleStrip, VertexType::TransformedVertex, square.data(), 4, 0);
    ASSERT_EQ(mDevice->DeleteTexture(texture.handle), DeviceResult::Ok);
    ASSERT_EQ(mDevice->EndScene(), DeviceResult::Ok);
    // The palette was last updated to blue, so blue shows that the draw sampled the texture before
    // its deletion.
    EXPECT_EQ(Pixel(5, 5), 0x001F);
}

TEST_F(Device3DTest, FogNeedsAModeForLitVerticesButNotForTransformedOnes)
{
    // Maps z 1 to depth 0 and z 100 to depth 1, with z itself as the divisor. At the quad's z of
    // 10 the depth is (10 - 1) * 100 / 99 / 10, about 0.91.
    Matrix4 projection;
    projection.m[1][1] = -1;
    projection.m[2][2] = 100.0f / 99.0f;
    projection.m[2][3] = 1;
    projection.m[3][2] = -100.0f / 99.0f;
    projection.m[3][3] = 0;
    mDevice->SetTransform(TransformType::Projection, projection);
    mDevice->SetRenderState(RenderStateType::ZEnable, 0);
    mDevice->SetRenderState(RenderStateType::FogEnable, 1);
    mDevice->SetRenderState(RenderStateType::FogColor, 0xFF0000FF);
    mDevice->SetLightState(LightStateType::FogStart, 1.0f);
    mDevice->SetLightState(LightStateType::FogEnd, 5.0f);
    std::vector<LitVertex> quad(4);
    // After the division by z, y of -10 and 10 becomes 1 and -1, the limits of the clip volume, so
    // the centre pixel is well inside the quad.
    const float xy[4][2] = {{-10, -10}, {10, -10}, {-10, 10}, {10, 10}};
    for (int i = 0; i < 4; ++i)
        quad[i].x = xy[i][0], quad[i].y = xy[i][1], quad[i].z = 10, quad[i].diffuse = 0xFFFF0000;
    mDevice->DrawPrimitive(PrimitiveType::TriangleStrip, VertexType::LitVertex, quad.data(), 4, 0);
    EXPECT_EQ(Pixel(8, 8), 0xF800);  // no fog mode: no fog
    mDevice->SetLightState(LightStateType::FogMode, static_cast<uint32_t>(FogMode::Linear));
    mDevice->DrawPrimitive(PrimitiveType::TriangleStrip, VertexType::LitVertex, quad.data(), 4, 0);
    EXPECT_EQ(Pixel(8, 8), 0x001F);  // beyond the fog end
    // FogEnable stays on while the mode goes back to None, so the next draw can take its fog only
    // from the vertices' specular alpha.
    mDevice->SetLightState(LightStateType::FogMode, static_cast<uint32_t>(FogMode::None));
    const auto square = Square(0xFFFF0000, 0x00000000);
    mDevice->DrawPrimitive(PrimitiveType::TriangleStrip, VertexType::TransformedVertex, square.data(), 4, 0);
    EXPECT_EQ(Pixel(8, 8), 0x001F);  // specular alpha 0: all fog
}

TEST_F(Device3DTest, TransformsReadBack)
{
    Matrix4 world;
    // Changes one element in the translation row. 5 is exact in a float, so it can be compared for
    // equality.
    world.m[3][0] = 5;
    EXPECT_EQ(mDevice->SetTransform(TransformType::World, world), DeviceResult::Ok);
    Matrix4 out;
    EXPECT_EQ(mDevice->GetTransform(TransformType::World, out), DeviceResult::Ok);
    EXPECT_EQ(out.m[3][0], 5);
    // A number outside the known transform types comes back as an error.
    EXPECT_EQ(mDevice->SetTransform(static_cast<TransformType>(4), world), DeviceResult::InvalidParams);
}

TEST_F(Device3DTest, ViewportAndMaterialHandlesAreChecked)
{
    EXPECT_EQ(mDevice->SetCurrentViewport(99), DeviceResult::InvalidParams);
    uint32_t other = 0;
    mDevice->CreateViewport(other);
    EXPECT_EQ(mDevice->SetCurrentViewport(other), DeviceResult::InvalidParams);  // not added
    EXPECT_EQ(mDevice->SetBackground(mViewport, 42), DeviceResult::InvalidParams);
    ViewportParams bad;
    // The default clip size was accepted in the fixture's constructor, but a width of zero is
    // refused.
    bad.clipWidth = 0;
    EXPECT_EQ(mDevice->SetViewport(mViewport, bad), DeviceResult::InvalidParams);
    uint32_t material = 0;
    mDevice->CreateMaterial(material);
    EXPECT_EQ(mDevice->DeleteMaterial(material), DeviceResult::Ok);
    // A handle is no longer valid after its material is deleted.
    EXPECT_EQ(mDevice->SetMaterial(material, {}), DeviceResult::InvalidParams);
    // This viewport is the current one and still added to the device. Deleting it works all the
    // same, and its handle then fails in Clear.
    EXPECT_EQ(mDevice->DeleteViewport(mViewport), DeviceResult::Ok);
    const ClearRect rect{0, 0, 16, 16};
    EXPECT_EQ(mDevice->Clear(mViewport, &rect, 1, kClearTarget), DeviceResult::InvalidParams);
}

TEST(Device3DColor, ColorWordsClampAndRound)
{
    // Packs alpha, red, green and blue from the top byte down. 0.5 * 255 = 127.5 rounds to 0x80,
    // and 0.25 * 255 = 63.75 rounds to 0x40. The components 2 and -1 clamp to 0xFF and 0.
    EXPECT_EQ(Device3D::ColorWord({1, 0.5f, 0, 1}), 0xFFFF8000u);
    EXPECT_EQ(Device3D::ColorWord({2, -1, 0.25f, 0}), 0x00FF0040u);
}
}  // namespace
