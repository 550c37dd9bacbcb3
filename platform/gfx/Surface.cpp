/*
 * Holds a picture as one block of bytes and carries out locks, blits, fills and flips on it. The
 * writing calls test CheckUsable and their arguments first, then settle held-back draws, and touch
 * the bytes last, so a refused call changes no pixel. Those that finish a write end in
 * ShowIfVisible, which hands the picture to the display core when this surface is the primary. The
 * core lists its surfaces by raw pointer, so constructor and destructor must keep that list in
 * step.
 */
#include "platform/gfx/Surface.h"

#include <algorithm>
#include <cstring>

#include "platform/gfx/DisplayCore.h"
#include "platform/gfx/PixelOps.h"

namespace platform::gfx
{
namespace
{
bool RectInside(const Rect& rect, int width, int height)
{
    // Right and bottom are exclusive, so on a 640 wide surface right = 640 passes and 641 fails;
    // empty and inverted rectangles fail too.
    return rect.left >= 0 && rect.top >= 0 && rect.left < rect.right && rect.top < rect.bottom &&
           rect.right <= width && rect.bottom <= height;
}

bool Overlap(const Rect& a, const Rect& b)
{
    // Strict comparisons: columns 0..8 and 8..16 only share an edge and do not overlap.
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

int BitsFor(const SurfaceDesc& desc, PixelFormat format)
{
    // A 24-bit z-buffer is stored in 32 bits a pixel; only the 16-bit depth is packed tighter.
    if (desc.caps & kCapsZBuffer)
        return desc.zBufferBitDepth == 16 ? 16 : 32;
    return BitsPerPixel(format);
}
}  // namespace

Surface::Surface(std::shared_ptr<detail::DisplayCore> core, const SurfaceDesc& desc, PixelFormat format)
    : mCore(std::move(core)), mDesc(desc), mFormat(format), mBitsPerPixel(BitsFor(desc, format))
{
    // Rounds up to whole bytes first, as 4-bit rows may end in half a byte: 5 pixels at 4 bits are
    // 20 bits, 3 bytes, and a pitch of 8.
    const int rowBytes = (mDesc.width * mBitsPerPixel + 7) / 8;
    mDesc.pitch = (rowBytes + 7) & ~7;  // rows start on 8-byte boundaries, as display memory did
    if (IsZBuffer())
        mDesc.pixelFormat = PixelFormatInfo{kPixelZBuffer, mDesc.zBufferBitDepth, {0, 0, 0, 0}};
    else
    {
        mDesc.format = format;
        mDesc.pixelFormat = DescribeFormat(format);
    }
    mPixels.assign(static_cast<std::size_t>(mDesc.pitch) * static_cast<std::size_t>(mDesc.height), 0);
    mCore->surfaces.push_back(this);
}

Surface::~Surface()
{
    auto& list = mCore->surfaces;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    // The core's primary is a plain pointer and would dangle once this surface is gone.
    if (mCore->primary == this)
        mCore->primary = nullptr;
    // Both counts are unsigned; the minimum keeps the total from wrapping below zero.
    mCore->videoUsed -= std::min(mVideoBytes, mCore->videoUsed);
}

PixelView Surface::View() const
{
    // Held-back draws must land before the address is given out, or the caller would read an
    // unfinished picture. The lock state is not looked at here.
    SettlePending();
    if (IsZBuffer())
        return PixelView{};
    PixelView view{const_cast<uint8_t*>(mPixels.data()), mDesc.pitch, mDesc.width, mDesc.height, mFormat, {}};
    if (mPalette)
        view.palette = mPalette->Entries();
    return view;
}

DepthView Surface::Depth() const
{
    SettlePending();
    if (!IsZBuffer())
        return DepthView{};
    return DepthView{const_cast<uint8_t*>(mPixels.data()), mDesc.pitch, mDesc.width, mDesc.height,
                     mDesc.zBufferBitDepth};
}

Result Surface::CheckUsable() const
{
    // Loss is tested before the lock, so a surface that is both reports SurfaceLost.
    if (mbLost)
        return Result::SurfaceLost;
    if (mbLocked)
        return Result::SurfaceBusy;
    return Result::Ok;
}

bool Surface::DestinationPart(const Rect& dest, Rect& visible) const
{
    // Without a clipper window the rectangle is taken whole or refused, never cut.
    visible = dest;
    if (!mClipper || !mClipper->Window())
        return RectInside(dest, Width(), Height());
    // Clipped rectangles may leave the surface, within reason.
    constexpr int kFar = 1 << 20;
    // The bound of 2^20 each way keeps widths and heights at 2^21 or less, far from int overflow.
    if (dest.left >= dest.right || dest.top >= dest.bottom || dest.left < -kFar || dest.top < -kFar ||
        dest.right > kFar || dest.bottom > kFar)
        return false;
    Size client{Width(), Height()};
    if (mCore->presenter)
        client = mCore->presenter->ClientSize();
    visible.left = std::max(dest.left, 0);
    visible.top = std::max(dest.top, 0);
    visible.right = std::min({dest.right, Width(), client.width});
    visible.bottom = std::min({dest.bottom, Height(), client.height});
    // A rectangle wholly outside becomes empty instead of negative: columns 700..800 on a 640 wide
    // client give left 700, right 640, and right is raised to 700. That still counts as accepted,
    // so Blit and ColorFill test the size before drawing and return Ok.
    if (visible.right < visible.left)
        visible.right = visible.left;
    if (visible.bottom < visible.top)
        visible.bottom = visible.top;
    return true;
}

void Surface::ShowIfVisible()
{
    if (mCore->primary == this)
        mCore->ShowPrimary(*this);
}

Result Surface::Lock(LockedPixels& out)
{
    // Cleared before any test, so a refused lock leaves a null address and not an old one.
    out = LockedPixels{};
    if (const Result usable = CheckUsable(); !Succeeded(usable))
        return usable;
    SettlePending();
    // Until Unlock, another Lock and any Blit, ColorFill or Flip involving this surface gets
    // SurfaceBusy.
    mbLocked = true;
    out = LockedPixels{mPixels.data(), mDesc.pitch};
    return Result::Ok;
}

Result Surface::Unlock()
{
    if (!mbLocked)
        return Result::NotLocked;
    mbLocked = false;
    // Writes through the locked address go unnoticed by this class, so unlocking the primary is
    // the moment they are shown.
    ShowIfVisible();
    return Result::Ok;
}

Result Surface::Blit(const Rect* destRect, Surface& source, const Rect* sourceRect, uint32_t flags)
{
    if (const Result usable = CheckUsable(); !Succeeded(usable))
        return usable;
    if (const Result usable = source.CheckUsable(); !Succeeded(usable))
        return usable;
    // Blits never convert: format, bits per pixel and kind (colour or depth) must all agree.
    if (source.mFormat != mFormat || source.mBitsPerPixel != mBitsPerPixel ||
        source.IsZBuffer() != IsZBuffer())
        return Result::InvalidPixelFormat;
    const Rect dest = destRect ? *destRect : Rect{0, 0, Width(), Height()};
    const Rect from = sourceRect ? *sourceRect : Rect{0, 0, source.Width(), source.Height()};
    Rect visible;
    if (!DestinationPart(dest, visible) || !RectInside(from, source.Width(), source.Height()))
        return Result::InvalidRect;
    const bool keyed = (flags & kBlitSourceKey) != 0;
    if (keyed && !source.mColorKey)
        return Result::ColorKeyNotSet;
    SettlePending();
    source.SettlePending();

    detail::RawPixels target{mPixels.data(), mDesc.pitch, mBitsPerPixel};
    detail::RawPixels origin{source.mPixels.data(), source.mDesc.pitch, source.mBitsPerPixel};
    Rect originRect = from;
    // Tested with the uncut destination, so a copy may be made although clipping has removed the
    // shared pixels; that costs time only.
    if (&source == this && Overlap(dest, from))
    {
        // Reading and writing the same pixels: work from a copy of the source rows.
        const int firstByte = from.left * mBitsPerPixel / 8;
        // The copy starts and ends on whole bytes, so 4-bit rows may carry a neighbouring pixel at
        // either end.
        const int lastByte = (from.right * mBitsPerPixel + 7) / 8;
        const int rowBytes = lastByte - firstByte;
        mScratch.resize(static_cast<std::size_t>(rowBytes) * from.Height());
        for (int y = 0; y < from.Height(); ++y)
            std::memcpy(mScratch.data() + static_cast<std::size_t>(y) * rowBytes,
                        mPixels.data() + static_cast<std::size_t>(from.top + y) * mDesc.pitch + firstByte,
                        rowBytes);
        origin = detail::RawPixels{mScratch.data(), rowBytes, mBitsPerPixel};
        // Pixels skipped before the copy's first byte. At 4 bits, columns 3..6 start in byte 1 and
        // end before byte 3, so 2 bytes a row are copied, the shift is 2 and the rectangle becomes
        // 1..4 within the copy.
        const int shift = (firstByte * 8) / mBitsPerPixel;
        originRect = Rect{from.left - shift, 0, from.right - shift, from.Height()};
    }
    const ColorKey key = keyed ? *source.mColorKey : ColorKey{};
    if (visible.Width() > 0 && visible.Height() > 0)
        detail::CopyRect(target, dest, visible, origin, originRect, keyed ? &key.low : nullptr,
                         keyed ? &key.high : nullptr);
    ShowIfVisible();
    return Result::Ok;
}

Result Surface::BlitFast(int x, int y, Surface& source, const Rect* sourceRect, uint32_t flags)
{
    const Rect from = sourceRect ? *sourceRect : Rect{0, 0, source.Width(), source.Height()};
    // Has to come first: the placement test below relies on a width and height that are positive
    // and no larger than the source.
    if (!RectInside(from, source.Width(), source.Height()))
        return Result::InvalidRect;
    // Checked before adding, so far-away placements cannot overflow.
    if (x < 0 || y < 0 || x > Width() - from.Width() || y > Height() - from.Height())
    {
        // A lost or locked surface reports that state in preference to the bad position. A clipper
        // does not help here: a position off the surface is refused before Blit could clip it.
        if (const Result usable = CheckUsable(); !Succeeded(usable))
            return usable;
        return Result::InvalidRect;
    }
    const Rect dest{x, y, x + from.Width(), y + from.Height()};
    return Blit(&dest, source, &from, flags);
}

Result Surface::ColorFill(const Rect* destRect, uint32_t value)
{
    if (const Result usable = CheckUsable(); !Succeeded(usable))
        return usable;
    const Rect dest = destRect ? *destRect : Rect{0, 0, Width(), Height()};
    Rect visible;
    if (!DestinationPart(dest, visible))
        return Result::InvalidRect;
    SettlePending();
    if (visible.Width() > 0 && visible.Height() > 0)
        detail::FillRect(detail::RawPixels{mPixels.data(), mDesc.pitch, mBitsPerPixel}, visible, value);
    ShowIfVisible();
    return Result::Ok;
}

Result Surface::Flip()
{
    std::shared_ptr<Surface> back;
    // The attached back buffer is looked up before the usable checks, so a surface outside a
    // flipping chain gets NotFlippable even when lost.
    if (!(mDesc.caps & kCapsFrontBuffer) || !Succeeded(GetAttachedSurface(kCapsBackBuffer, back)))
        return Result::NotFlippable;
    if (const Result usable = CheckUsable(); !Succeeded(usable))
        return usable;
    if (const Result usable = back->CheckUsable(); !Succeeded(usable))
        return usable;
    SettlePending();
    back->SettlePending();
    // Exchanges the byte blocks without copying pixels. Pitch, size, palette and colour key stay
    // with their surface, so both buffers must have the same layout.
    mPixels.swap(back->mPixels);
    ShowIfVisible();
    return Result::Ok;
}

Result Surface::SetColorKey(const ColorKey* key)
{
    if (key)
        mColorKey = *key;
    else
        mColorKey.reset();
    return Result::Ok;
}

Result Surface::GetColorKey(ColorKey& out) const
{
    // On failure `out` keeps what the caller had in it.
    if (!mColorKey)
        return Result::NoColorKey;
    out = *mColorKey;
    return Result::Ok;
}

Result Surface::SetPalette(std::shared_ptr<Palette> palette)
{
    if (IsZBuffer() || !IsPalettised(mFormat))
        return Result::NotPalettized;
    if (palette && palette->Size() != (mFormat == PixelFormat::Palette8 ? 256 : 16))
        return Result::InvalidParams;
    mPalette = std::move(palette);
    return Result::Ok;
}

Result Surface::GetPalette(std::shared_ptr<Palette>& out) const
{
    out = mPalette;
    return mPalette ? Result::Ok : Result::NoPaletteAttached;
}

Result Surface::GetAttachedSurface(uint32_t caps, std::shared_ptr<Surface>& out) const
{
    out.reset();
    for (const auto& attached : mAttached)
    {
        // Every requested bit must be present; extra caps on the attached surface do not matter,
        // and caps of 0 match the first one.
        if ((attached->Caps() & caps) == caps)
        {
            out = attached;
            return Result::Ok;
        }
    }
    return Result::NotFound;
}

Result Surface::AddAttachedSurface(std::shared_ptr<Surface> surface)
{
    // Only z-buffers enter this way, and only onto a colour surface.
    if (!surface || surface.get() == this || !surface->IsZBuffer() || IsZBuffer())
        return Result::CannotAttachSurface;
    for (const auto& attached : mAttached)
    {
        if (attached->IsZBuffer())
            return Result::SurfaceAlreadyAttached;
    }
    if (surface->Width() != Width() || surface->Height() != Height())
        return Result::CannotAttachSurface;
    mAttached.push_back(std::move(surface));
    return Result::Ok;
}

Result Surface::Restore()
{
    if (mbLost)
    {
        // Only a lost surface is cleared; calling Restore on an intact one keeps its picture.
        std::fill(mPixels.begin(), mPixels.end(), uint8_t{0});
        mbLost = false;
    }
    for (const auto& attached : mAttached)
    {
        // Implicit surfaces restore their own implicit ones in turn, which walks a whole mip
        // chain. AddAttachedSurface does not set the mark, so a z-buffer attached there needs its
        // own Restore.
        if (attached->mbImplicit)
            attached->Restore();
    }
    return Result::Ok;
}
}  // namespace platform::gfx
