// A picture in memory in one of the pixel formats: primary (the screen), back buffer, off-screen
// plain, texture level or z-buffer. Made by a Display. Offers locking, blits, colour fills, a source
// colour key, a palette, attached surfaces (back buffer, next mip level, z-buffer) and flipping.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gfx/Clipper.h"
#include "platform/gfx/Palette.h"
#include "platform/gfx/PixelView.h"
#include "platform/gfx/Result.h"
#include "platform/gfx/SurfaceDesc.h"

namespace platform::gfx
{
namespace detail
{
struct DisplayCore;
}

enum BlitFlags : uint32_t
{
    kBlitSourceKey = 0x1,  // skip source pixels equal to the source's colour key
    kBlitWait = 0x2,       // wait for the blitter (blits never have to wait here)
    kBlitNoTearing = 0x4,  // a blit effect without visible change here
};

// A range of raw pixel values; blits with kBlitSourceKey skip source pixels inside it.
struct ColorKey
{
    uint32_t low = 0;
    uint32_t high = 0;
    friend bool operator==(const ColorKey&, const ColorKey&) = default;
};

struct LockedPixels
{
    uint8_t* bits = nullptr;
    int pitch = 0;
};

class Surface
{
public:
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Size, pitch, pixel format (flags, bit count, masks), caps as created, mip-map count, z depth.
    SurfaceDesc GetDesc() const { return mDesc; }
    int Width() const { return mDesc.width; }
    int Height() const { return mDesc.height; }
    int Pitch() const { return mDesc.pitch; }
    uint32_t Caps() const { return mDesc.caps; }
    bool IsZBuffer() const { return (mDesc.caps & kCapsZBuffer) != 0; }
    PixelFormat Format() const { return mFormat; }

    // Drawing another writer holds back (the 3D device on several threads), run before this surface's pixels
    // are taken, locked, blitted, filled or flipped here; null for none.
    void SetPendingDraws(std::function<void()> settle) { mPendingDraws = std::move(settle); }

    // The pixels for drawing code, without a lock (a z-buffer's colour view is empty).
    PixelView View() const;
    DepthView Depth() const;

    // Whole-surface lock: the address of the top row and the pitch of the real pixel bytes.
    Result Lock(LockedPixels& out);
    Result Unlock();

    // Stretch blit with nearest sampling of `source` into this surface. Null rectangles mean the whole
    // surface. A rectangle that is empty or leaves its surface fails with InvalidRect and writes nothing.
    Result Blit(const Rect* destRect, Surface& source, const Rect* sourceRect, uint32_t flags);
    // Unscaled blit of `source` (whole, or `sourceRect`) with its top-left corner at (x, y).
    Result BlitFast(int x, int y, Surface& source, const Rect* sourceRect, uint32_t flags);
    // Fills with a raw pixel value (cut to the pixel size).
    Result ColorFill(const Rect* destRect, uint32_t value);

    // Front buffer of a flipping chain: exchanges the pictures of front and back buffer and shows the
    // new front. Views of either surface taken before are stale afterwards.
    Result Flip();

    Result SetColorKey(const ColorKey* key);  // null removes the key
    Result GetColorKey(ColorKey& out) const;
    bool HasColorKey() const { return mColorKey.has_value(); }

    // Palettised surfaces only; a 4-bit surface takes a 16-entry palette, an 8-bit one 256. Null detaches.
    Result SetPalette(std::shared_ptr<Palette> palette);
    Result GetPalette(std::shared_ptr<Palette>& out) const;

    // With a clipper that has a window, Blit and ColorFill clip their destination to the window's client
    // area instead of refusing it; null removes the clipper.
    void SetClipper(std::shared_ptr<Clipper> clipper) { mClipper = std::move(clipper); }
    std::shared_ptr<Clipper> GetClipper() const { return mClipper; }

    // The first attached surface whose caps hold all of `caps` (back buffer, next mip level, z-buffer).
    Result GetAttachedSurface(uint32_t caps, std::shared_ptr<Surface>& out) const;
    // Attaches a z-buffer of the same size.
    Result AddAttachedSurface(std::shared_ptr<Surface> surface);

    // SurfaceLost after the display lost its surfaces, else Ok. Restore brings the memory back (cleared)
    // together with the surfaces made with it (back buffer, mip levels).
    Result IsLost() const { return mbLost ? Result::SurfaceLost : Result::Ok; }
    Result Restore();

private:
    friend class Display;
    friend struct detail::DisplayCore;

    Surface(std::shared_ptr<detail::DisplayCore> core, const SurfaceDesc& desc, PixelFormat format);
    int BitsPerPixel() const { return mBitsPerPixel; }
    Result CheckUsable() const;
    void ShowIfVisible();
    // The part of `dest` to write: all of it when it lies inside the surface, the part inside the client
    // area with a clipper. False when the rectangle is refused.
    bool DestinationPart(const Rect& dest, Rect& visible) const;
    void SettlePending() const
    {
        if (mPendingDraws)
            mPendingDraws();
    }

    std::shared_ptr<detail::DisplayCore> mCore;
    SurfaceDesc mDesc;
    PixelFormat mFormat;
    int mBitsPerPixel;
    std::vector<uint8_t> mPixels;
    std::vector<std::shared_ptr<Surface>> mAttached;
    std::vector<uint8_t> mScratch;  // source copy for overlapping blits within one surface
    std::optional<ColorKey> mColorKey;
    std::shared_ptr<Palette> mPalette;
    std::shared_ptr<Clipper> mClipper;
    std::function<void()> mPendingDraws;
    uint64_t mVideoBytes = 0;
    bool mbImplicit = false;  // made together with another surface (back buffer, mip level)
    bool mbLocked = false;
    bool mbLost = false;
};
}  // namespace platform::gfx
