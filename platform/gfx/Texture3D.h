// The 3D side of surfaces: a texture surface's device handle and loading, and the views the device draws
// into (a back buffer and its attached z-buffer).
#pragma once

#include "platform/gfx/Device3D.h"
#include "platform/gfx/Surface.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace platform::gfx
{
// The rasterizer's views of a 16-bit colour surface and of a 16-bit z-buffer; empty views for anything else.
raster::RenderTargetView TargetViewOf(const Surface& surface);
raster::DepthBufferView DepthViewOf(const Surface& surface);

// A texture surface (with its mip chain, palette and colour key) as the device samples it. False when the
// surface is no texture the device can sample.
bool DescribeTexture(const Surface& top, raster::TextureView& view, std::vector<uint32_t>& palette);

class Texture3D
{
public:
    explicit Texture3D(std::shared_ptr<Surface> surface) : mSurface(std::move(surface)) {}
    ~Texture3D();
    Texture3D(const Texture3D&) = delete;
    Texture3D& operator=(const Texture3D&) = delete;

    const std::shared_ptr<Surface>& GetSurface() const { return mSurface; }

    // A non-zero handle for the device, made on the first call; the device's copy is taken from the surface.
    DeviceResult GetHandle(Device3D& device, uint32_t& handle);
    // Copies every mip level and the palette from a source of the same size and format, then refreshes the
    // device's copy.
    DeviceResult Load(Texture3D& source);
    // Takes the surface's pixels and palette again (after they were changed through a lock).
    DeviceResult Refresh();

private:
    std::shared_ptr<Surface> mSurface;
    Device3D* mDevice = nullptr;
    uint32_t mHandle = 0;
    std::vector<uint32_t> mPalette;
    std::vector<uint32_t> mScratch;  // palettes of a load, kept so that a frame change allocates nothing
};
}  // namespace platform::gfx
