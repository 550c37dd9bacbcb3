/*
 * Tracks the display mode, creates surfaces and keeps the count of video memory they use. The
 * state lives in a shared DisplayCore that is also passed to each new surface, so it can outlast
 * the Display. Order matters: SetDisplayMode works only after SetCooperativeLevel(true), and a
 * primary surface takes its size from the mode current at its creation. ShowPrimary then passes
 * its pixels to the presenter.
 */
#include "platform/gfx/Display.h"

#include <algorithm>
#include <array>

#include "platform/gfx/DisplayCore.h"
#include "platform/gfx/NullPresenter.h"

namespace platform::gfx
{
namespace
{
constexpr std::array<DisplayMode, 4> kModes = {{
    {320, 240, 16, PixelFormat::Rgb565},
    {640, 480, 16, PixelFormat::Rgb565},
    {800, 600, 16, PixelFormat::Rgb565},
    {1024, 768, 16, PixelFormat::Rgb565},
}};

constexpr int kMaxSide = 16384;
constexpr uint64_t kMaxSurfaceBytes = 256ull << 20;

// Rounds a row up to whole bytes, then to a multiple of 8. Five pixels of 16 bits take 10 bytes,
// which become 16.
uint64_t BytesOf(int width, int height, int bitsPerPixel)
{
    const uint64_t row = ((static_cast<uint64_t>(width) * bitsPerPixel + 7) / 8 + 7) & ~uint64_t{7};
    return row * static_cast<uint64_t>(height);
}

// Counts levels down to 1x1, holding the shorter side at 1 once it gets there: 8x2, 4x1, 2x1, 1x1
// gives 4.
int FullChainLevels(int width, int height)
{
    int levels = 1;
    while (width > 1 || height > 1)
    {
        width = std::max(1, width / 2);
        height = std::max(1, height / 2);
        ++levels;
    }
    return levels;
}
}  // namespace

void detail::DisplayCore::ShowPrimary(const Surface& surface)
{
    if (!presenter)
        return;
    PixelView view = surface.View();
    // In a window only the top-left part that fits the client area is passed on: an 800x600
    // surface in a 640x700 client becomes 640x600. An empty client area leaves nothing to present.
    if (!fullscreen)
    {
        const Size client = presenter->ClientSize();
        view.width = std::clamp(client.width, 0, view.width);
        view.height = std::clamp(client.height, 0, view.height);
    }
    if (view.width > 0 && view.height > 0)
        presenter->Present(view);
}

Display::Display(std::unique_ptr<Presenter> presenter) : mCore(std::make_shared<detail::DisplayCore>())
{
    mCore->presenter = std::move(presenter);
    if (!mCore->presenter)
        mCore->presenter = std::make_unique<NullPresenter>();
    mCore->videoTotal = kDefaultVideoMemory;
}

Display::~Display()
{
    // Surfaces may outlive the display; they stop being shown.
    mCore->presenter.reset();
}

std::unique_ptr<Display> Display::Create(WindowHandle window)
{
    return std::make_unique<Display>(CreatePresenter(window));
}

std::vector<DisplayDevice> Display::EnumerateDevices()
{
    return {DisplayDevice{"Primary display", true}};
}

std::span<const DisplayMode> Display::Modes() const
{
    return kModes;
}

// Only the size comes from the desktop; the depth and format are reported as 16-bit 5-6-5 whatever
// the desktop really uses.
DisplayMode Display::DesktopMode() const
{
    const Size desktop = mCore->presenter ? mCore->presenter->DesktopSize() : Size{1024, 768};
    return DisplayMode{desktop.width, desktop.height, 16, PixelFormat::Rgb565};
}

DisplayMode Display::CurrentMode() const
{
    if (mCore->fullscreen && mCore->modeSet)
        return DisplayMode{mCore->modeWidth, mCore->modeHeight, 16, PixelFormat::Rgb565};
    return DesktopMode();
}

Result Display::SetCooperativeLevel(bool fullscreen)
{
    mCore->fullscreen = fullscreen;
    // Leaving fullscreen forgets the chosen mode, so going back to fullscreen starts from the
    // desktop size until SetDisplayMode is called again.
    if (!fullscreen)
        mCore->modeSet = false;
    if (mCore->presenter)
        mCore->presenter->SetFullscreen(fullscreen);
    return Result::Ok;
}

bool Display::IsFullscreen() const
{
    return mCore->fullscreen;
}

Result Display::SetDisplayMode(int width, int height, int bitsPerPixel)
{
    if (!mCore->fullscreen)
        return Result::NoExclusiveMode;
    const DisplayMode wanted{width, height, bitsPerPixel, PixelFormat::Rgb565};
    // All fields must match a listed mode, so 640x480 at 16 bits passes and at 8 bits does not.
    // Success only records the size; the presenter is not told, and an existing primary is not
    // resized.
    if (std::find(kModes.begin(), kModes.end(), wanted) == kModes.end())
        return Result::UnsupportedMode;
    mCore->modeSet = true;
    mCore->modeWidth = width;
    mCore->modeHeight = height;
    return Result::Ok;
}

Result Display::RestoreDisplayMode()
{
    mCore->modeSet = false;
    return Result::Ok;
}

// Every check comes before the first surface is made, so a refused request leaves the memory count
// unchanged and out empty.
Result Display::CreateSurface(const SurfaceDesc& asked, std::shared_ptr<Surface>& out)
{
    out.reset();
    SurfaceDesc desc = asked;
    const uint32_t memoryCaps = kCapsSystemMemory | kCapsVideoMemory;
    if ((desc.caps & memoryCaps) == memoryCaps)
        return Result::InvalidCaps;
    // These flags are results, set below from what is really created, so the caller's values are
    // dropped.
    desc.caps &= ~(kCapsFrontBuffer | kCapsBackBuffer | kCapsLocalVideoMemory);

    const bool primary = (desc.caps & kCapsPrimarySurface) != 0;
    const bool zbuffer = (desc.caps & kCapsZBuffer) != 0;
    const bool flipping = (desc.caps & kCapsFlip) != 0;
    const bool mipmap = (desc.caps & kCapsMipMap) != 0;
    // The one flipping arrangement accepted is a complex primary with exactly one back buffer.
    if (flipping && (!primary || !(desc.caps & kCapsComplex) || desc.backBufferCount != 1))
        return Result::InvalidCaps;
    if (!flipping && desc.backBufferCount != 0)
        return Result::InvalidCaps;
    if ((primary && (zbuffer || mipmap)) || (zbuffer && mipmap))
        return Result::InvalidCaps;

    if (primary)
    {
        if (mCore->primary)
            return Result::PrimarySurfaceAlreadyExists;
        // The size and format asked for a primary are ignored in favour of the current mode.
        const DisplayMode mode = CurrentMode();
        desc.width = mode.width;
        desc.height = mode.height;
        desc.format = mode.format;
    }
    if (desc.width <= 0 || desc.height <= 0 || desc.width > kMaxSide || desc.height > kMaxSide)
        return Result::InvalidParams;
    if (zbuffer)
    {
        if (desc.zBufferBitDepth != 16 && desc.zBufferBitDepth != 24 && desc.zBufferBitDepth != 32)
            return Result::InvalidParams;
        desc.format.reset();
    }
    else
    {
        desc.zBufferBitDepth = 0;
    }
    const PixelFormat format = desc.format.value_or(PixelFormat::Rgb565);
    // Depths of 24 and 32 bits both occupy 32 bits per pixel.
    const int bitsPerPixel = zbuffer ? (desc.zBufferBitDepth == 16 ? 16 : 32) : BitsPerPixel(format);

    int levels = 1;
    if (mipmap)
    {
        // A count of 0 asks for the full chain. For 256x64 that is 9 levels, so 10 would be
        // refused.
        const int full = FullChainLevels(desc.width, desc.height);
        if (desc.mipMapCount < 0 || desc.mipMapCount > full)
            return Result::InvalidParams;
        levels = desc.mipMapCount == 0 ? full : desc.mipMapCount;
    }
    else
    {
        desc.mipMapCount = 0;
    }

    // Bytes of every surface made here; the primary is the screen itself and takes no video memory.
    uint64_t bytes = 0;
    for (int level = 0, w = desc.width, h = desc.height; level < levels; ++level)
    {
        bytes += BytesOf(w, h, bitsPerPixel);
        w = std::max(1, w / 2);
        h = std::max(1, h / 2);
    }
    const uint64_t ownBytes = BytesOf(desc.width, desc.height, bitsPerPixel);
    // Both sides can be within kMaxSide and still fail here: 16384x16384 at 16 bits is 512 MB
    // against a limit of 256 MB. A flipping pair counts twice.
    if (bytes * (flipping ? 2 : 1) > kMaxSurfaceBytes)
        return Result::OutOfMemory;
    const uint64_t videoBytes = primary ? (flipping ? ownBytes : 0) : bytes;
    // SetVideoMemoryTotal can put the total below what is already used; the min makes that 0 free
    // instead of wrapping to a huge number.
    const uint64_t videoFree = mCore->videoTotal - std::min(mCore->videoUsed, mCore->videoTotal);
    // A primary or an explicit video request must fit or fail. A request naming neither memory
    // takes video memory if it fits and otherwise falls back to system memory.
    if (primary || (desc.caps & kCapsVideoMemory) ||
        (!(desc.caps & kCapsSystemMemory) && videoBytes <= videoFree))
    {
        if (videoBytes > videoFree)
            return Result::OutOfVideoMemory;
        desc.caps |= kCapsVideoMemory | kCapsLocalVideoMemory;
    }
    else
    {
        desc.caps |= kCapsSystemMemory;
    }
    const bool inVideo = (desc.caps & kCapsVideoMemory) != 0;

    // Stores the same byte count on the surface and in the shared total, so the two agree.
    auto make = [&](const SurfaceDesc& d, uint64_t counted)
    {
        std::shared_ptr<Surface> surface(new Surface(mCore, d, format));
        surface->mVideoBytes = counted;
        mCore->videoUsed += counted;
        return surface;
    };

    std::shared_ptr<Surface> top;
    if (primary)
    {
        SurfaceDesc front = desc;
        if (flipping)
            front.caps |= kCapsFrontBuffer;
        top = make(front, 0);
        // A non-owning pointer: the caller's shared_ptr owns the primary. While it is set, another
        // primary is refused.
        mCore->primary = top.get();
        if (flipping)
        {
            SurfaceDesc back = desc;
            // The back buffer loses the primary flag, carries the video bytes of the pair and is
            // owned by the front surface's attachment list.
            back.caps = (desc.caps & ~kCapsPrimarySurface) | kCapsBackBuffer;
            back.backBufferCount = 0;
            auto backBuffer = make(back, videoBytes);
            backBuffer->mbImplicit = true;
            top->mAttached.push_back(std::move(backBuffer));
        }
    }
    else
    {
        SurfaceDesc level = desc;
        level.mipMapCount = mipmap ? levels : 0;
        top = make(level, inVideo ? ownBytes : 0);
        // Each level owns the next smaller one, so holding the top keeps the whole chain. The
        // count on each level is what remains from there: 4, 3, 2, 1 for a chain of four.
        Surface* previous = top.get();
        for (int i = 1; i < levels; ++i)
        {
            level.width = std::max(1, level.width / 2);
            level.height = std::max(1, level.height / 2);
            level.mipMapCount = levels - i;
            auto next = make(level, inVideo ? BytesOf(level.width, level.height, bitsPerPixel) : 0);
            next->mbImplicit = true;
            // Taken before the move, which leaves next null.
            Surface* raw = next.get();
            previous->mAttached.push_back(std::move(next));
            previous = raw;
        }
    }
    out = std::move(top);
    return Result::Ok;
}

Result Display::CreateClipper(std::shared_ptr<Clipper>& out)
{
    out = std::make_shared<Clipper>();
    return Result::Ok;
}

Result Display::CreatePalette(uint32_t caps, std::span<const PaletteEntry> entries,
                              std::shared_ptr<Palette>& out)
{
    return Palette::Create(caps, entries, out);
}

Result Display::GetAvailableVideoMemory(uint32_t caps, uint32_t& total, uint32_t& free) const
{
    total = 0;
    free = 0;
    // Non-local video memory is reported as none, yet the call succeeds.
    if (caps & kCapsNonLocalVideoMemory)
        return Result::Ok;
    total = static_cast<uint32_t>(mCore->videoTotal);
    free = static_cast<uint32_t>(mCore->videoTotal - std::min(mCore->videoUsed, mCore->videoTotal));
    return Result::Ok;
}

Presenter* Display::GetPresenter() const
{
    return mCore->presenter.get();
}

void Display::LoseSurfaces()
{
    for (Surface* surface : mCore->surfaces)
    {
        // Surfaces in system memory keep their contents. A primary is always flagged as video
        // memory, so it is lost too.
        if (surface->Caps() & kCapsVideoMemory)
            surface->mbLost = true;
    }
}

void Display::SetVideoMemoryTotal(uint32_t bytes)
{
    mCore->videoTotal = bytes;
}
}  // namespace platform::gfx
