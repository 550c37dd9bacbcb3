/*
 * Checks the surface rules: creation from a description, attached chains, locking, colour keys,
 * palettes, and loss and restoration. Each test gets a fresh display with a presenter that needs
 * no window, so surfaces never carry over from one test to the next. Most tests build a
 * description with a helper, pass it to the fixture's Create, and then check result codes along
 * with the state that a refused call must leave behind.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/gfx/PixelGrid.h"

using namespace gfxtest;

namespace
{
class SurfaceFixture : public testing::Test
{
protected:
    // Checks the result code and also that a surface comes back exactly when creation succeeds.
    // When a refusal is expected the return value is null; otherwise callers use it without a
    // check. A surface that is not stored is released at the end of the statement.
    std::shared_ptr<Surface> Create(SurfaceDesc desc, Result expected = Result::Ok)
    {
        std::shared_ptr<Surface> surface;
        EXPECT_EQ(mDisplay.CreateSurface(desc, surface), expected);
        EXPECT_EQ(surface != nullptr, expected == Result::Ok);
        return surface;
    }

    Display mDisplay{std::make_unique<NullPresenter>()};
};

// Leaves out size and format, which then come from the display.
SurfaceDesc Flipping()
{
    SurfaceDesc desc;
    desc.caps = kCapsPrimarySurface | kCapsFlip | kCapsComplex | kCaps3DDevice | kCapsVideoMemory;
    desc.backBufferCount = 1;
    return desc;
}

// Leaves the colour format alone: for a z-buffer the depth in bits decides how large a pixel is.
SurfaceDesc ZBuffer(int width, int height, int depth)
{
    SurfaceDesc desc;
    desc.caps = kCapsZBuffer | kCapsVideoMemory;
    desc.width = width;
    desc.height = height;
    desc.zBufferBitDepth = depth;
    return desc;
}
}  // namespace

TEST_F(SurfaceFixture, DescriptionReportsFormatMasksAndAPitchThatHoldsARow)
{
    struct Case
    {
        PixelFormat format;
        uint32_t flags;
        int bits;
        PixelMasks masks;
    };
    const Case cases[] = {
        {PixelFormat::Rgb565, kPixelRgb, 16, {0xF800, 0x07E0, 0x001F, 0}},
        {PixelFormat::Xrgb1555, kPixelRgb, 16, {0x7C00, 0x03E0, 0x001F, 0}},
        {PixelFormat::Argb1555, kPixelRgb | kPixelAlpha, 16, {0x7C00, 0x03E0, 0x001F, 0x8000}},
        {PixelFormat::Argb4444, kPixelRgb | kPixelAlpha, 16, {0x0F00, 0x00F0, 0x000F, 0xF000}},
        {PixelFormat::Palette8, kPixelPalette8, 8, {0, 0, 0, 0}},
        {PixelFormat::Palette4, kPixelPalette4, 4, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(FormatName(c.format));
        // An odd width of 5 makes the 4-bit format end in the middle of a byte.
        auto surface = Create(OffscreenDesc(c.format, 5, 3));
        const SurfaceDesc desc = surface->GetDesc();
        EXPECT_EQ(desc.width, 5);
        EXPECT_EQ(desc.height, 3);
        EXPECT_EQ(desc.format, c.format);
        EXPECT_EQ(desc.pixelFormat.flags, c.flags);
        EXPECT_EQ(desc.pixelFormat.bitCount, c.bits);
        EXPECT_EQ(desc.pixelFormat.masks.red, c.masks.red);
        EXPECT_EQ(desc.pixelFormat.masks.green, c.masks.green);
        EXPECT_EQ(desc.pixelFormat.masks.blue, c.masks.blue);
        EXPECT_EQ(desc.pixelFormat.masks.alpha, c.masks.alpha);
        // Rounds up to whole bytes: 5 pixels of 4 bits are 20 bits and need (20 + 7) / 8 = 3
        // bytes, while 16-bit pixels need 10.
        EXPECT_GE(desc.pitch, (5 * c.bits + 7) / 8);

        // The lock gives the same pitch, and every byte of every row is the surface's own.
        LockedPixels locked;
        ASSERT_EQ(surface->Lock(locked), Result::Ok);
        EXPECT_EQ(locked.pitch, desc.pitch);
        // Fills the three rows including any padding, then clears the first byte of the last row.
        // Reading 0 in row 2 and 0xFF in row 1 afterwards shows that the view steps by the same
        // pitch and sees the same memory.
        std::memset(locked.bits, 0xFF, static_cast<std::size_t>(locked.pitch) * 3);
        locked.bits[2 * locked.pitch] = 0;
        ASSERT_EQ(surface->Unlock(), Result::Ok);
        const PixelView view = surface->View();
        EXPECT_EQ(view.pitch, desc.pitch);
        EXPECT_EQ(view.Row(2)[0], 0);
        EXPECT_EQ(view.Row(1)[0], 0xFF);
    }
}

TEST_F(SurfaceFixture, MemoryPlacementIsEchoed)
{
    SurfaceDesc desc = OffscreenDesc(PixelFormat::Rgb565, 8, 8);
    EXPECT_TRUE(Create(desc)->Caps() & kCapsSystemMemory);
    desc.caps = kCapsTexture | kCapsVideoMemory | kCapsAllocOnLoad;
    const uint32_t caps = Create(desc)->Caps();
    EXPECT_TRUE(caps & kCapsVideoMemory);
    EXPECT_TRUE(caps & kCapsAllocOnLoad);
    EXPECT_FALSE(caps & kCapsSystemMemory);
    // With no placement given, the surface reports video memory; asking for both placements at
    // once is refused below.
    desc.caps = kCapsOffscreenPlain;
    EXPECT_TRUE(Create(desc)->Caps() & kCapsVideoMemory);
    desc.caps = kCapsOffscreenPlain | kCapsVideoMemory | kCapsSystemMemory;
    Create(desc, Result::InvalidCaps);
}

TEST_F(SurfaceFixture, BadSizesAndDepthsAreRefused)
{
    Create(OffscreenDesc(PixelFormat::Rgb565, 0, 4), Result::InvalidParams);
    Create(OffscreenDesc(PixelFormat::Rgb565, 4, -1), Result::InvalidParams);
    // Each side is valid by itself, but 16384 * 16384 * 2 bytes is 512 MiB, so the refusal is
    // about memory and not about parameters.
    Create(OffscreenDesc(PixelFormat::Rgb565, 16384, 16384), Result::OutOfMemory);
    // 8 and 0 are refused as depths, while 16 and 32 are accepted in the z-buffer test further
    // down.
    Create(ZBuffer(4, 4, 8), Result::InvalidParams);
    Create(ZBuffer(4, 4, 0), Result::InvalidParams);
}

TEST_F(SurfaceFixture, FlippingPrimaryHasItsBackBufferAttachedAndTakesTheDisplaySize)
{
    auto front = Create(Flipping());
    const DisplayMode mode = mDisplay.CurrentMode();
    EXPECT_EQ(front->Width(), mode.width);
    EXPECT_EQ(front->Height(), mode.height);
    EXPECT_EQ(front->Format(), PixelFormat::Rgb565);
    EXPECT_TRUE(front->Caps() & kCapsFrontBuffer);

    std::shared_ptr<Surface> back;
    // The back buffer is made along with the front and takes on its 3D and video memory flags,
    // without a description of its own.
    ASSERT_EQ(front->GetAttachedSurface(kCapsBackBuffer, back), Result::Ok);
    EXPECT_TRUE(back->Caps() & kCaps3DDevice);
    EXPECT_TRUE(back->Caps() & kCapsVideoMemory);
    EXPECT_EQ(back->Width(), front->Width());
    std::shared_ptr<Surface> none;
    // The link runs from front to back only: the back buffer has none behind it, and so cannot be
    // flipped either.
    EXPECT_EQ(back->GetAttachedSurface(kCapsBackBuffer, none), Result::NotFound);
    EXPECT_EQ(back->Flip(), Result::NotFlippable);

    // One primary at a time.
    SurfaceDesc plain;
    plain.caps = kCapsPrimarySurface;
    Create(plain, Result::PrimarySurfaceAlreadyExists);
    // Both pointers are let go before a new primary is asked for, so that nothing of the old chain
    // is still held.
    front.reset();
    back.reset();
    Create(plain);
}

TEST_F(SurfaceFixture, MalformedChainsAreRefused)
{
    SurfaceDesc desc = Flipping();
    // A flipping surface needs at least one back buffer, and the next case shows the reverse, a
    // back buffer count without the flip flag. Both are faults in the flags, whereas the mip count
    // that is too high is a fault in the parameters.
    desc.backBufferCount = 0;
    Create(desc, Result::InvalidCaps);
    desc = OffscreenDesc(PixelFormat::Rgb565, 4, 4);
    desc.backBufferCount = 1;
    Create(desc, Result::InvalidCaps);
    desc = OffscreenDesc(PixelFormat::Rgb565, 4, 4);
    desc.caps |= kCapsMipMap;
    // The levels would be 4 x 4, 2 x 2 and 1 x 1, so a fourth has no size left to take.
    desc.mipMapCount = 4;  // 4 x 4 has three levels
    Create(desc, Result::InvalidParams);
}

TEST_F(SurfaceFixture, MipChainLevelsHalveAndAreFoundInTurn)
{
    SurfaceDesc desc = OffscreenDesc(PixelFormat::Argb4444, 64, 16);
    desc.caps = kCapsTexture | kCapsMipMap | kCapsComplex | kCapsSystemMemory;
    desc.mipMapCount = 3;
    auto level = Create(desc);
    // Width, height and the number of levels from this one down, itself included.
    const int expected[][3] = {{64, 16, 3}, {32, 8, 2}, {16, 4, 1}};
    for (const auto& e : expected)
    {
        ASSERT_NE(level, nullptr);
        EXPECT_EQ(level->Width(), e[0]);
        EXPECT_EQ(level->Height(), e[1]);
        EXPECT_EQ(level->GetDesc().mipMapCount, e[2]);
        EXPECT_EQ(level->Format(), PixelFormat::Argb4444);
        // Starts out null and stays so when there is no further level. That is why the result code
        // below can be ignored and the loop must end with a null level.
        std::shared_ptr<Surface> next;
        level->GetAttachedSurface(kCapsMipMap | kCapsTexture, next);
        // This drops the hold on the larger level, so the smaller one has to stay usable without
        // its parent.
        level = next;
    }
    EXPECT_EQ(level, nullptr);

    // Without a count the chain runs down to 1 x 1.
    desc.width = 8;
    desc.height = 2;
    desc.mipMapCount = 0;
    // The levels are 8 x 2, 4 x 1, 2 x 1 and 1 x 1: a side that has reached 1 stays there while
    // the other goes on halving.
    EXPECT_EQ(Create(desc)->GetDesc().mipMapCount, 4);
}

TEST_F(SurfaceFixture, ZBufferAttachesToABufferOfItsSizeOnce)
{
    auto front = Create(Flipping());
    std::shared_ptr<Surface> back;
    ASSERT_EQ(front->GetAttachedSurface(kCapsBackBuffer, back), Result::Ok);

    auto depth = Create(ZBuffer(back->Width(), back->Height(), 16));
    EXPECT_TRUE(depth->IsZBuffer());
    EXPECT_EQ(depth->GetDesc().zBufferBitDepth, 16);
    EXPECT_EQ(depth->GetDesc().pixelFormat.flags, kPixelZBuffer);
    const DepthView view = depth->Depth();
    EXPECT_EQ(view.bitDepth, 16);
    EXPECT_GE(view.pitch, back->Width() * 2);
    // Depth values are reached through Depth alone; the colour view of a z-buffer has no pixels.
    EXPECT_EQ(depth->View().pixels, nullptr);

    // One candidate has the right kind but half the width, the other the right size but the wrong
    // kind, so each refusal below tests a single condition.
    auto small = Create(ZBuffer(back->Width() / 2, back->Height(), 16));
    auto colour = Create(OffscreenDesc(PixelFormat::Rgb565, back->Width(), back->Height()));
    EXPECT_EQ(back->AddAttachedSurface(small), Result::CannotAttachSurface);
    EXPECT_EQ(back->AddAttachedSurface(colour), Result::CannotAttachSurface);
    EXPECT_EQ(back->AddAttachedSurface(nullptr), Result::CannotAttachSurface);
    EXPECT_EQ(back->AddAttachedSurface(depth), Result::Ok);
    // Attaching the same z-buffer again has its own result code, distinct from that for a surface
    // that does not fit.
    EXPECT_EQ(back->AddAttachedSurface(depth), Result::SurfaceAlreadyAttached);

    std::shared_ptr<Surface> found;
    ASSERT_EQ(back->GetAttachedSurface(kCapsZBuffer, found), Result::Ok);
    EXPECT_EQ(found, depth);
    // Four pixels of 32 bits take 16 bytes, with no padding after them.
    EXPECT_EQ(Create(ZBuffer(4, 4, 32))->Depth().pitch, 16);
}

TEST_F(SurfaceFixture, LockIsExclusiveAndUnlockNeedsALock)
{
    auto surface = Create(OffscreenDesc(PixelFormat::Rgb565, 4, 4));
    LockedPixels first;
    LockedPixels second;
    EXPECT_EQ(surface->Unlock(), Result::NotLocked);
    ASSERT_EQ(surface->Lock(first), Result::Ok);
    // The refused lock hands out no pointer and adds no count: a single Unlock below frees the
    // surface, and the next one finds nothing locked.
    EXPECT_EQ(surface->Lock(second), Result::SurfaceBusy);
    EXPECT_EQ(second.bits, nullptr);
    EXPECT_EQ(surface->Unlock(), Result::Ok);
    EXPECT_EQ(surface->Unlock(), Result::NotLocked);
}

TEST_F(SurfaceFixture, ColourKeyIsKeptAndReadBack)
{
    auto surface = Create(OffscreenDesc(PixelFormat::Rgb565, 4, 4));
    ColorKey key;
    // Having no key is reported by a result code, so callers need not reserve a colour value to
    // mean that none is set.
    EXPECT_EQ(surface->GetColorKey(key), Result::NoColorKey);
    const ColorKey magenta{0xF81F, 0xF81F};
    ASSERT_EQ(surface->SetColorKey(&magenta), Result::Ok);
    ASSERT_EQ(surface->GetColorKey(key), Result::Ok);
    EXPECT_EQ(key, magenta);
    // Null removes the key instead of being refused.
    ASSERT_EQ(surface->SetColorKey(nullptr), Result::Ok);
    EXPECT_FALSE(surface->HasColorKey());
}

TEST_F(SurfaceFixture, PalettesAttachToMatchingPalettisedSurfacesAndShowInTheView)
{
    // One table serves both palettes; the 4-bit one takes its first 16 entries.
    std::vector<PaletteEntry> entries(256, PaletteEntry{10, 20, 30, 0});
    std::shared_ptr<Palette> eight;
    std::shared_ptr<Palette> four;
    ASSERT_EQ(mDisplay.CreatePalette(kPalette8Bit | kPaletteAllow256 | kPaletteInitialize, entries, eight),
              Result::Ok);
    ASSERT_EQ(mDisplay.CreatePalette(kPalette4Bit | kPaletteInitialize, entries, four), Result::Ok);

    auto indexed = Create(OffscreenDesc(PixelFormat::Palette8, 4, 4));
    auto nibbles = Create(OffscreenDesc(PixelFormat::Palette4, 4, 4));
    auto rgb = Create(OffscreenDesc(PixelFormat::Rgb565, 4, 4));
    std::shared_ptr<Palette> got;
    EXPECT_EQ(indexed->GetPalette(got), Result::NoPaletteAttached);
    // Without a palette, the view of an indexed surface has an empty colour table, so code that
    // reads one must check before it looks up an index.
    EXPECT_TRUE(indexed->View().palette.empty());
    EXPECT_EQ(rgb->SetPalette(eight), Result::NotPalettized);
    // The palette must match the surface's depth exactly: a small one is refused on an 8-bit
    // surface, and a large one on a 4-bit surface.
    EXPECT_EQ(indexed->SetPalette(four), Result::InvalidParams);
    EXPECT_EQ(nibbles->SetPalette(eight), Result::InvalidParams);
    ASSERT_EQ(indexed->SetPalette(eight), Result::Ok);
    ASSERT_EQ(nibbles->SetPalette(four), Result::Ok);
    ASSERT_EQ(indexed->GetPalette(got), Result::Ok);
    EXPECT_EQ(got, eight);

    // Changes to the palette show through the view.
    const PaletteEntry red{255, 0, 0, 0};
    // The change is made after attaching, so it shows only if the surface refers to the palette
    // and did not take a copy of the entries.
    ASSERT_EQ(eight->SetEntries(7, std::span(&red, 1)), Result::Ok);
    EXPECT_EQ(indexed->View().palette.size(), 256u);
    EXPECT_EQ(indexed->View().palette[7], red);
    EXPECT_EQ(nibbles->View().palette.size(), 16u);

    ASSERT_EQ(indexed->SetPalette(nullptr), Result::Ok);
    EXPECT_EQ(indexed->GetPalette(got), Result::NoPaletteAttached);
}

TEST_F(SurfaceFixture, LostSurfacesRefuseWorkUntilRestoredWithTheirChain)
{
    auto front = Create(Flipping());
    std::shared_ptr<Surface> back;
    ASSERT_EQ(front->GetAttachedSurface(kCapsBackBuffer, back), Result::Ok);
    auto depth = Create(ZBuffer(back->Width(), back->Height(), 16));
    ASSERT_EQ(back->AddAttachedSurface(depth), Result::Ok);
    // The one surface here in system memory, for contrast with the others.
    auto system = Create(OffscreenDesc(PixelFormat::Rgb565, 4, 4));
    // Gives the buffer contents that can be told from cleared memory. 0x1234 is no multiple of
    // 0x1111, so Picture would show it as '?', not as the '0' expected after the restore.
    ASSERT_EQ(back->ColorFill(nullptr, 0x1234), Result::Ok);

    EXPECT_EQ(front->IsLost(), Result::Ok);
    mDisplay.LoseSurfaces();
    EXPECT_EQ(front->IsLost(), Result::SurfaceLost);
    EXPECT_EQ(back->IsLost(), Result::SurfaceLost);
    EXPECT_EQ(depth->IsLost(), Result::SurfaceLost);
    EXPECT_EQ(system->IsLost(), Result::Ok);  // system memory is never lost
    LockedPixels locked;
    // A lost surface gives its own result code from Lock and Flip, which tells the caller to
    // restore it rather than try again.
    EXPECT_EQ(back->Lock(locked), Result::SurfaceLost);
    EXPECT_EQ(front->Flip(), Result::SurfaceLost);

    // Restoring the front brings its back buffer too; the attached z-buffer is restored on its own.
    ASSERT_EQ(front->Restore(), Result::Ok);
    EXPECT_EQ(back->IsLost(), Result::Ok);
    // Being attached is not enough to be restored along with the chain, so code that recovers from
    // a loss must call Restore on its z-buffer as well.
    EXPECT_EQ(depth->IsLost(), Result::SurfaceLost);
    ASSERT_EQ(depth->Restore(), Result::Ok);
    EXPECT_EQ(depth->IsLost(), Result::Ok);
    // The memory came back cleared.
    EXPECT_EQ(Picture(*back)[0][0], '0');
    EXPECT_EQ(front->Flip(), Result::Ok);
}
