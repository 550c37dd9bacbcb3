/*
 * Translates surfaces into the views the rasterizer works with, and keeps a device's copy of a
 * texture in step with its surface. DescribeTexture gathers the mip chain, palette and colour key
 * into one view; GetHandle creates the device texture from it and Refresh updates that texture.
 * Load copies surface to surface and ends in Refresh. The views only point into surface memory and
 * a palette vector, so both must outlive their use.
 */
#include "platform/gfx/Texture3D.h"

#include <cstring>

namespace platform::gfx
{
raster::RenderTargetView TargetViewOf(const Surface& surface)
{
    const PixelView view = surface.View();
    // The view addresses pixels as 16-bit words, so other depths get an empty view, as does a
    // z-buffer, whose colour view has no pixels.
    if (view.pixels == nullptr || BitsPerPixel(view.format) != 16)
        return {};
    return {reinterpret_cast<uint16_t*>(view.pixels), view.pitch, view.width, view.height, view.format};
}

raster::DepthBufferView DepthViewOf(const Surface& surface)
{
    const DepthView view = surface.Depth();
    if (view.depth == nullptr || view.bitDepth != 16)
        return {};
    return {reinterpret_cast<uint16_t*>(view.depth), view.pitch, view.width, view.height};
}

bool DescribeTexture(const Surface& top, raster::TextureView& view, std::vector<uint32_t>& palette)
{
    view = raster::TextureView{};
    view.format = top.Format();
    const PixelView first = top.View();
    if (first.pixels == nullptr)
        return false;
    if (IsPalettised(view.format))
    {
        // Sized for the format, not the attached palette: entries without a colour, or all of them
        // when no palette is attached, stay 0.
        palette.assign(view.format == PixelFormat::Palette8 ? 256 : 16, 0);
        // Packs red, green and blue from the high byte down: 255, 128, 0 becomes 0xFF8000.
        for (size_t i = 0; i < first.palette.size() && i < palette.size(); ++i)
            palette[i] = static_cast<uint32_t>(first.palette[i].red) << 16 |
                         static_cast<uint32_t>(first.palette[i].green) << 8 | first.palette[i].blue;
        view.palette = palette.data();
        view.paletteSize = static_cast<int>(palette.size());
    }
    ColorKey key;
    if (top.HasColorKey() && Succeeded(top.GetColorKey(key)))
    {
        view.hasColorKey = true;
        // The view carries a single key value, so just the low end of the surface's range is
        // passed on.
        view.colorKey = key.low;
    }
    const Surface* level = &top;
    std::shared_ptr<Surface> next;
    while (level && view.levelCount < raster::kMaxMipLevels)
    {
        const PixelView pixels = level->View();
        if (pixels.pixels == nullptr || pixels.format != view.format)
            break;
        view.levels[view.levelCount++] = {pixels.pixels, pixels.pitch, pixels.width, pixels.height};
        // Looking up the next level first resets `next`, the only reference held here; `level`
        // stays valid because its parent surface still holds it. A level attached to itself ends
        // the chain.
        if (!Succeeded(level->GetAttachedSurface(kCapsMipMap, next)) || !next || next.get() == level)
            break;
        level = next.get();
    }
    return view.levelCount > 0;
}

Texture3D::~Texture3D()
{
    // The device is not owned, so it must still exist when a texture holding a handle is
    // destroyed.
    if (mDevice && mHandle)
        mDevice->DeleteTexture(mHandle);
}

DeviceResult Texture3D::GetHandle(Device3D& device, uint32_t& handle)
{
    // A known handle is returned without looking at the surface; changed pixels reach the device
    // through Refresh.
    if (mDevice == &device && mHandle != 0)
    {
        handle = mHandle;
        return DeviceResult::Ok;
    }
    raster::TextureView view;
    // Described before the old handle is dropped, so a failure here leaves the earlier device
    // texture in place.
    if (!mSurface || !DescribeTexture(*mSurface, view, mPalette))
        return DeviceResult::InvalidParams;
    if (mDevice && mHandle)
        mDevice->DeleteTexture(mHandle);
    // Forgotten before the creation, so that if it fails the destructor does not delete the old
    // handle a second time.
    mDevice = nullptr;
    mHandle = 0;
    const DeviceResult result = device.CreateTexture(view, mHandle);
    if (result != DeviceResult::Ok)
        return result;
    mDevice = &device;
    handle = mHandle;
    return DeviceResult::Ok;
}

DeviceResult Texture3D::Refresh()
{
    // Without a device copy nothing can be stale; the first GetHandle will take the current
    // pixels.
    if (!mDevice || !mHandle)
        return DeviceResult::Ok;
    raster::TextureView view;
    if (!DescribeTexture(*mSurface, view, mPalette))
        return DeviceResult::InvalidParams;
    return mDevice->UpdateTexture(mHandle, view);
}

DeviceResult Texture3D::Load(Texture3D& source)
{
    if (!mSurface || !source.mSurface)
        return DeviceResult::InvalidParams;
    raster::TextureView to;
    raster::TextureView from;
    // The source may have more levels than the target; the surplus is ignored. Both calls share
    // one palette buffer, which is fine because only levels and formats are read from these views.
    if (!DescribeTexture(*mSurface, to, mScratch) || !DescribeTexture(*source.mSurface, from, mScratch) ||
        to.format != from.format || to.levelCount > from.levelCount)
        return DeviceResult::InvalidParams;
    // All sizes are compared before the first byte is copied, so a mismatch deep in the chain
    // leaves the target untouched.
    for (int i = 0; i < to.levelCount; ++i)
        if (to.levels[i].width != from.levels[i].width || to.levels[i].height != from.levels[i].height)
            return DeviceResult::InvalidParams;
    for (int i = 0; i < to.levelCount; ++i)
    {
        // Copies the pixel bytes of a row, not its pitch, since the two surfaces may be padded
        // differently.
        const int rowBytes = (to.levels[i].width * BitsPerPixel(to.format) + 7) / 8;
        for (int y = 0; y < to.levels[i].height; ++y)
            std::memcpy(static_cast<uint8_t*>(const_cast<void*>(to.levels[i].pixels)) +
                            static_cast<std::ptrdiff_t>(y) * to.levels[i].pitch,
                        static_cast<const uint8_t*>(from.levels[i].pixels) +
                            static_cast<std::ptrdiff_t>(y) * from.levels[i].pitch,
                        static_cast<size_t>(rowBytes));
    }
    if (IsPalettised(to.format))
    {
        std::shared_ptr<Palette> sourcePalette;
        std::shared_ptr<Palette> targetPalette;
        if (Succeeded(source.mSurface->GetPalette(sourcePalette)) && sourcePalette)
        {
            if (Succeeded(mSurface->GetPalette(targetPalette)) && targetPalette &&
                targetPalette->Size() == sourcePalette->Size())
                targetPalette->SetEntries(0, sourcePalette->Entries());
            else
            {
                // The target gets a palette of its own, not the source's object, so the two are
                // not tied together by later changes.
                std::shared_ptr<Palette> copy;
                if (Succeeded(Palette::Create(sourcePalette->Caps() | kPaletteInitialize,
                                              sourcePalette->Entries(), copy)))
                    mSurface->SetPalette(copy);
            }
        }
    }
    return Refresh();
}
}  // namespace platform::gfx
