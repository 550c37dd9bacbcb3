/*
 * Checks a display through a presenter that keeps the last frame in memory, so nothing needs a
 * real window. Most tests share a fixture that gives a 320 x 200 client area on a 1024 x 768
 * desktop; they create surfaces through the display, draw on them and look at the frames, counts
 * or pixels that result. They cover display modes, video memory accounting, flipping, windowed
 * presentation and clipping. Two tests make displays of their own, for the choice of presenter and
 * for a surface that lives longer than its display.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/gfx/PixelGrid.h"

using namespace gfxtest;

namespace
{
// The display owns the presenter; the fixture keeps a plain pointer beside it to read frames and
// counts. That pointer is good only while mDisplay lives.
class DisplayFixture : public testing::Test
{
protected:
    DisplayFixture()
    {
        auto presenter = std::make_unique<NullPresenter>(Size{320, 200}, Size{1024, 768});
        // Taken before the move, which leaves the local pointer empty.
        mPresenter = presenter.get();
        mDisplay = std::make_unique<Display>(std::move(presenter));
    }

    std::shared_ptr<Surface> Create(const SurfaceDesc& desc)
    {
        std::shared_ptr<Surface> surface;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one. A failure is recorded and the caller still gets the pointer.
        EXPECT_EQ(mDisplay->CreateSurface(desc, surface), Result::Ok);
        return surface;
    }

    NullPresenter* mPresenter;
    std::unique_ptr<Display> mDisplay;
};

// A picture with a different value in every pixel, so any shift or swap shows.
void PaintPattern(Surface& surface)
{
    LockedPixels locked;
    ASSERT_EQ(surface.Lock(locked), Result::Ok);
    for (int y = 0; y < surface.Height(); ++y)
        for (int x = 0; x < surface.Width(); ++x)
        {
            // One step right adds 31 and one step down adds 2047, so (1, 1) holds 2078. Larger
            // sums wrap at 16 bits: (0, 33) gives 67551, stored as 2015.
            const uint16_t value = static_cast<uint16_t>(x * 31 + y * 2047);
            // Rows are found by the pitch, which may be larger than the width in bytes. Two bytes
            // are written per pixel, so the surface has to be a 16-bit one.
            std::memcpy(locked.bits + y * locked.pitch + 2 * x, &value, 2);
        }
    ASSERT_EQ(surface.Unlock(), Result::Ok);
}

// Compares the top-left `frame`-sized part of `surface` with `frame`.
::testing::AssertionResult SameRegion(const PixelView& frame, const PixelView& surface)
{
    if (frame.format != surface.format || frame.width > surface.width || frame.height > surface.height)
        return ::testing::AssertionFailure() << "frame " << frame.width << "x" << frame.height;
    // Only the visible bytes of a row are compared, 640 for 320 pixels of 16 bits; padding up to
    // the pitch does not count.
    const int rowBytes = frame.width * BitsPerPixel(frame.format) / 8;
    for (int y = 0; y < frame.height; ++y)
        if (std::memcmp(frame.Row(y), surface.Row(y), rowBytes) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}
}  // namespace

TEST_F(DisplayFixture, ModesAndDesktopAreSixteenBitFiveSixFive)
{
    const auto modes = mDisplay->Modes();
    for (const DisplayMode& mode : modes)
    {
        EXPECT_EQ(mode.bitsPerPixel, 16);
        EXPECT_EQ(mode.format, PixelFormat::Rgb565);
        EXPECT_LE(mode.width, 1024);
        EXPECT_LE(mode.height, 768);
    }
    for (auto [w, h] : {std::pair{640, 480}, std::pair{320, 240}, std::pair{800, 600}, std::pair{1024, 768}})
        EXPECT_NE(std::find(modes.begin(), modes.end(), DisplayMode{w, h, 16, PixelFormat::Rgb565}),
                  modes.end())
            << w << "x" << h;
    EXPECT_EQ(mDisplay->DesktopMode(), (DisplayMode{1024, 768, 16, PixelFormat::Rgb565}));
    EXPECT_EQ(mDisplay->CurrentMode(), mDisplay->DesktopMode());

    const auto devices = Display::EnumerateDevices();
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_TRUE(devices[0].isPrimary);
}

TEST_F(DisplayFixture, ModeChangesNeedFullScreenAndAListedMode)
{
    // Refused because full screen has not been asked for yet; the same call succeeds below.
    EXPECT_EQ(mDisplay->SetDisplayMode(640, 480, 16), Result::NoExclusiveMode);
    ASSERT_EQ(mDisplay->SetCooperativeLevel(true), Result::Ok);
    EXPECT_TRUE(mPresenter->IsFullscreen());
    // The depth and the size are each tried alone: 640 x 480 is listed but not with 32 bits, and
    // 1280 x 1024 is larger than the desktop.
    EXPECT_EQ(mDisplay->SetDisplayMode(640, 480, 32), Result::UnsupportedMode);
    EXPECT_EQ(mDisplay->SetDisplayMode(1280, 1024, 16), Result::UnsupportedMode);
    ASSERT_EQ(mDisplay->SetDisplayMode(640, 480, 16), Result::Ok);
    EXPECT_EQ(mDisplay->CurrentMode(), (DisplayMode{640, 480, 16, PixelFormat::Rgb565}));

    // No width or height is given: a primary surface takes its size from the current mode.
    SurfaceDesc primary;
    primary.caps = kCapsPrimarySurface;
    EXPECT_EQ(Create(primary)->Width(), 640);

    ASSERT_EQ(mDisplay->RestoreDisplayMode(), Result::Ok);
    ASSERT_EQ(mDisplay->SetCooperativeLevel(false), Result::Ok);
    EXPECT_FALSE(mPresenter->IsFullscreen());
    EXPECT_EQ(mDisplay->CurrentMode(), mDisplay->DesktopMode());
}

TEST_F(DisplayFixture, VideoMemoryIsLargeCountsVideoSurfacesAndRunsOut)
{
    uint32_t total = 0;
    uint32_t free = 0;
    ASSERT_EQ(mDisplay->GetAvailableVideoMemory(kCapsTexture, total, free), Result::Ok);
    EXPECT_GE(free, 16u << 20);
    EXPECT_EQ(free, total);
    // Started at 1, so the zeros expected below must have been written by the call.
    uint32_t agpTotal = 1;
    uint32_t agpFree = 1;
    ASSERT_EQ(mDisplay->GetAvailableVideoMemory(kCapsTexture | kCapsNonLocalVideoMemory, agpTotal, agpFree),
              Result::Ok);
    EXPECT_EQ(agpTotal, 0u);
    EXPECT_EQ(agpFree, 0u);

    SurfaceDesc texture = OffscreenDesc(PixelFormat::Rgb565, 256, 256);
    texture.caps = kCapsTexture | kCapsVideoMemory;
    auto inVideo = Create(texture);
    uint32_t after = 0;
    mDisplay->GetAvailableVideoMemory(kCapsTexture, total, after);
    // A surface costs its pitch times its height, here at least 256 * 2 * 256 = 131072 bytes. One
    // in system memory costs nothing, and releasing the surface gives the bytes back.
    EXPECT_EQ(free - after, static_cast<uint32_t>(inVideo->Pitch() * inVideo->Height()));
    texture.caps = kCapsTexture | kCapsSystemMemory;
    auto inSystem = Create(texture);
    uint32_t unchanged = 0;
    mDisplay->GetAvailableVideoMemory(kCapsTexture, total, unchanged);
    EXPECT_EQ(unchanged, after);
    inVideo.reset();
    mDisplay->GetAvailableVideoMemory(kCapsTexture, total, after);
    EXPECT_EQ(after, free);

    // A small card: a video-memory request fails, a request without placement lands in system memory.
    mDisplay->SetVideoMemoryTotal(100000);
    std::shared_ptr<Surface> refused;
    texture.caps = kCapsTexture | kCapsVideoMemory;
    EXPECT_EQ(mDisplay->CreateSurface(texture, refused), Result::OutOfVideoMemory);
    EXPECT_EQ(refused, nullptr);
    texture.caps = kCapsTexture;
    EXPECT_TRUE(Create(texture)->Caps() & kCapsSystemMemory);
}

TEST_F(DisplayFixture, FullScreenFlipPresentsTheBackBufferPicture)
{
    ASSERT_EQ(mDisplay->SetCooperativeLevel(true), Result::Ok);
    ASSERT_EQ(mDisplay->SetDisplayMode(320, 240, 16), Result::Ok);
    SurfaceDesc desc;
    desc.caps = kCapsPrimarySurface | kCapsFlip | kCapsComplex | kCaps3DDevice;
    desc.backBufferCount = 1;
    auto front = Create(desc);
    std::shared_ptr<Surface> back;
    ASSERT_EQ(front->GetAttachedSurface(kCapsBackBuffer, back), Result::Ok);
    PaintPattern(*back);
    // The back buffer's bytes are copied before the flip, since afterwards the back surface need
    // not hold the picture that was shown.
    std::vector<uint8_t> drawn(back->View().pixels, back->View().pixels + back->Pitch() * back->Height());
    const int before = mPresenter->PresentCount();

    ASSERT_EQ(front->Flip(), Result::Ok);
    EXPECT_EQ(mPresenter->PresentCount(), before + 1);
    const PixelView frame = mPresenter->LastFrame();
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 240);
    EXPECT_TRUE(SameRegion(frame, front->View()));
    // The view supplies the size, format and pitch, and the saved bytes replace its pixels. This
    // works because the copy was taken with the same pitch.
    PixelView drawnView = back->View();
    drawnView.pixels = drawn.data();
    EXPECT_TRUE(SameRegion(frame, drawnView));
}

TEST_F(DisplayFixture, WindowedBlitToThePrimaryPresentsTheClientArea)
{
    ASSERT_EQ(mDisplay->SetCooperativeLevel(false), Result::Ok);
    SurfaceDesc primaryDesc;
    primaryDesc.caps = kCapsPrimarySurface;
    auto primary = Create(primaryDesc);
    EXPECT_EQ(primary->Width(), 1024);  // the desktop
    SurfaceDesc backDesc;
    backDesc.caps = kCapsOffscreenPlain | kCaps3DDevice;
    backDesc.width = 320;
    backDesc.height = 200;
    auto back = Create(backDesc);
    PaintPattern(*back);

    // The frame comes out at the client size, 320 x 200, although the primary it is taken from is
    // 1024 pixels wide.
    const Rect client{0, 0, 320, 200};
    ASSERT_EQ(primary->Blit(&client, *back, &client, kBlitWait), Result::Ok);
    const PixelView frame = mPresenter->LastFrame();
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 200);
    EXPECT_TRUE(SameRegion(frame, back->View()));

    // Clearing the primary presents too; off-screen work does not.
    ASSERT_EQ(primary->ColorFill(nullptr, 0), Result::Ok);
    // Counted after the clear, so that a present caused by filling the back surface would show.
    // The first byte of the last frame must also still be the 0 from the clear, not 0xFF.
    const int count = mPresenter->PresentCount();
    ASSERT_EQ(back->ColorFill(nullptr, 0xFFFF), Result::Ok);
    EXPECT_EQ(mPresenter->PresentCount(), count);
    EXPECT_EQ(mPresenter->LastFrame().Row(0)[0], 0);
}

TEST(DisplayCreate, HeadlessRunsGetTheNullPresenter)
{
    // The test main asks for the headless video backend.
    ASSERT_STREQ(std::getenv("QUORRIN_VIDEO"), "null");
    auto display = Display::Create(WindowHandle{});
    EXPECT_NE(dynamic_cast<NullPresenter*>(display->GetPresenter()), nullptr);
    // The address of an int stands in for a window handle: the headless setting has to win even
    // when a handle is given.
    int notAWindow = 0;
    auto headless = Display::Create(WindowHandle{&notAWindow});
    EXPECT_NE(dynamic_cast<NullPresenter*>(headless->GetPresenter()), nullptr);
}

TEST(DisplayLifetime, SurfacesMayOutliveTheirDisplay)
{
    auto display = std::make_unique<Display>(std::make_unique<NullPresenter>());
    SurfaceDesc desc;
    desc.caps = kCapsPrimarySurface;
    std::shared_ptr<Surface> primary;
    ASSERT_EQ(display->CreateSurface(desc, primary), Result::Ok);
    // The primary is now the only one left. Filling a primary normally presents it, so this fill
    // must cope with having no display to present through.
    display.reset();
    EXPECT_EQ(primary->ColorFill(nullptr, 1), Result::Ok);
}

TEST_F(DisplayFixture, ClipperKeepsBlitsToThePrimaryInsideTheClientArea)
{
    SurfaceDesc primaryDesc;
    primaryDesc.caps = kCapsPrimarySurface;
    auto primary = Create(primaryDesc);
    auto sprite = MakeSurface(*mDisplay, PixelFormat::Rgb565, {"0123", "4567", "89ab"});
    ASSERT_EQ(primary->ColorFill(nullptr, RawOf('e', 16)), Result::Ok);

    // Without a clipper a rectangle that leaves the surface is refused.
    const Rect offTopLeft{-2, -1, 2, 2};
    EXPECT_EQ(primary->Blit(&offTopLeft, *sprite, nullptr, 0), Result::InvalidRect);

    std::shared_ptr<Clipper> clipper;
    ASSERT_EQ(mDisplay->CreateClipper(clipper), Result::Ok);
    // An empty handle is refused; any non-null address will do for the clipper here.
    EXPECT_EQ(clipper->SetWindow(WindowHandle{}), Result::InvalidParams);
    int window = 0;
    ASSERT_EQ(clipper->SetWindow(WindowHandle{&window}), Result::Ok);
    primary->SetClipper(clipper);

    // Only the part inside the surface is written, from the matching source pixels.
    ASSERT_EQ(primary->Blit(&offTopLeft, *sprite, nullptr, 0), Result::Ok);
    // Only the view's size is reduced; it still reads the primary's own pixels, with one column
    // and one row of background beyond the sprite.
    PixelView corner = primary->View();
    corner.width = 3;
    corner.height = 3;
    EXPECT_EQ(Picture(corner), (Grid{"67e", "abe", "eee"}));

    // The client area (320 x 200) bounds it too, though the primary is as large as the desktop.
    const Rect acrossEdge{318, 198, 322, 201};
    ASSERT_EQ(primary->Blit(&acrossEdge, *sprite, nullptr, 0), Result::Ok);
    // The fill covers what the blit wrote, so the inner pixels read '1', and an 'e' just outside
    // shows that neither call went past the edge.
    ASSERT_EQ(primary->ColorFill(&acrossEdge, RawOf('1', 16)), Result::Ok);
    const PixelView view = primary->View();
    // Reads one pixel back as its digit, without turning the whole desktop-sized surface into a
    // picture.
    auto at = [&](int x, int y) { return DigitOf(ReadRaw(view.Row(y), x, 16), 16); };
    EXPECT_EQ(at(318, 198), '1');
    EXPECT_EQ(at(319, 199), '1');
    EXPECT_EQ(at(320, 199), 'e');
    EXPECT_EQ(at(319, 200), 'e');

    // Wholly outside: nothing to draw, not an error. Empty or inverted rectangles are still refused.
    const Rect outside{400, 300, 404, 303};
    EXPECT_EQ(primary->Blit(&outside, *sprite, nullptr, 0), Result::Ok);
    const Rect inverted{5, 5, 1, 6};
    EXPECT_EQ(primary->Blit(&inverted, *sprite, nullptr, 0), Result::InvalidRect);
    // Five columns from a sprite four wide: the clipper trims the destination but does not excuse
    // a source rectangle that leaves its surface.
    const Rect badSource{0, 0, 5, 1};
    EXPECT_EQ(primary->Blit(nullptr, *sprite, &badSource, 0), Result::InvalidRect);
}
