// Texture surfaces on the device: handles, loading with the palette, and drawing into a surface.
#include "platform/gfx/Display.h"
#include "platform/gfx/NullPresenter.h"
#include "platform/gfx/Texture3D.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
using namespace platform::gfx;

// Makes a square surface. A failed creation is recorded as a test failure but does not stop the
// test, so callers check the pointer before using it.
std::shared_ptr<Surface> MakeSurface(Display& display, uint32_t caps, PixelFormat format, int size)
{
    SurfaceDesc desc;
    desc.caps = caps;
    desc.width = size;
    desc.height = size;
    desc.format = format;
    std::shared_ptr<Surface> out;
    EXPECT_EQ(display.CreateSurface(desc, out), Result::Ok);
    return out;
}

TEST(Texture3D, LoadCopiesPixelsAndPaletteAndTheDeviceDrawsThem)
{
    Display display{std::make_unique<NullPresenter>()};
    auto source = MakeSurface(display, kCapsTexture | kCapsSystemMemory, PixelFormat::Palette8, 2);
    auto target = MakeSurface(display, kCapsTexture | kCapsSystemMemory, PixelFormat::Palette8, 2);
    ASSERT_TRUE(source && target);
    std::vector<PaletteEntry> entries(256);
    entries[7] = {0, 255, 0, 0};
    std::shared_ptr<Palette> palette;
    ASSERT_EQ(display.CreatePalette(kPalette8Bit | kPaletteAllow256 | kPaletteInitialize, entries, palette),
              Result::Ok);
    // Only the source gets a palette. The target has none of its own, so the green drawn below
    // must have come across in Load.
    source->SetPalette(palette);
    LockedPixels locked;
    ASSERT_EQ(source->Lock(locked), Result::Ok);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            locked.bits[y * locked.pitch + x] = 7;
    source->Unlock();

    auto rt =
        MakeSurface(display, kCapsOffscreenPlain | kCaps3DDevice | kCapsSystemMemory, PixelFormat::Rgb565, 8);
    ASSERT_TRUE(rt);
    auto device = Device3D::Create(kRgbDeviceGuid);
    // The empty second view means there is no depth buffer.
    device->SetRenderTarget(TargetViewOf(*rt), {});
    device->SetRenderState(RenderStateType::CullMode, 1);

    Texture3D from(source);
    Texture3D to(target);
    uint32_t handle = 0;
    // The handle is taken before the pixels are loaded, so Load must also refresh the texture the
    // device already knows by it.
    ASSERT_EQ(to.GetHandle(*device, handle), DeviceResult::Ok);
    ASSERT_EQ(to.Load(from), DeviceResult::Ok);
    device->SetRenderState(RenderStateType::TextureHandle, handle);
    TransformedVertex v[4];
    const float xy[4][2] = {{0, 0}, {8, 0}, {0, 8}, {8, 8}};
    for (int i = 0; i < 4; ++i)
        v[i].sx = xy[i][0], v[i].sy = xy[i][1], v[i].sz = 0.5f, v[i].u = xy[i][0] / 8, v[i].v = xy[i][1] / 8;
    ASSERT_EQ(device->DrawPrimitive(PrimitiveType::TriangleStrip, VertexType::TransformedVertex, v, 4, 0),
              DeviceResult::Ok);
    const PixelView view = rt->View();
    uint16_t pixel;
    // Reads the pixel at column 3, row 3: three pitches down and 3 * 2 = 6 bytes along. memcpy
    // avoids reading a uint16_t through a byte pointer.
    std::memcpy(&pixel, view.pixels + 3 * view.pitch + 6, 2);
    EXPECT_EQ(pixel, 0x07E0);
    // A different size is refused.
    auto small = MakeSurface(display, kCapsTexture | kCapsSystemMemory, PixelFormat::Palette8, 4);
    Texture3D other(small);
    EXPECT_EQ(to.Load(other), DeviceResult::InvalidParams);
}
}  // namespace
