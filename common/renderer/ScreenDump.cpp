// Screen dumps: the back buffer as a 24-bit bottom-up BMP file.
#include <algorithm>
#include <bit>
#include <string>

#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "core/ByteOrder.h"
#include "platform/sys/FileSystem.h"

namespace gfx = platform::gfx;

namespace
{
// Shift and integer scale that turn a masked channel into 0..255.
struct Channel
{
    uint32_t mask = 0;
    int shift = 0;
    uint32_t scale = 0;

    explicit Channel(uint32_t m) : mask(m)
    {
        if (m != 0)
        {
            shift = std::countr_zero(m);
            scale = 255u / (m >> shift);
        }
    }
    uint8_t Of(uint32_t pixel) const { return static_cast<uint8_t>(((pixel & mask) >> shift) * scale); }
};
}  // namespace

bool Renderer::SaveScreenshot(const Filename& name)
{
    if (!mDefaultViewport || !mBackBuffer)
    {
        return false;
    }
    const int viewWidth = std::max(mDefaultViewport->mData.mWidth, 0);
    const int width = (viewWidth + 3) & ~3;
    const int height = std::max(mDefaultViewport->mData.mHeight, 0);
    const uint32_t imageBytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3u;

    std::string file;
    file.reserve(54 + imageBytes);
    file += "BM";
    AppendU32(file, 54 + imageBytes);
    AppendU16(file, 0);
    AppendU16(file, 0);
    AppendU32(file, 54);
    AppendU32(file, 40);
    AppendU32(file, static_cast<uint32_t>(width));
    AppendU32(file, static_cast<uint32_t>(height));
    AppendU16(file, 1);
    AppendU16(file, 24);
    AppendU32(file, 0);
    AppendU32(file, imageBytes);
    AppendU32(file, 4740);
    AppendU32(file, 4740);
    AppendU32(file, 0);
    AppendU32(file, 0);
    const size_t pixelStart = file.size();
    file.resize(pixelStart + imageBytes, '\0');

    gfx::LockedPixels locked;
    if (!gfx::Succeeded(mBackBuffer->Lock(locked)))
    {
        return false;
    }
    const gfx::SurfaceDesc desc = mBackBuffer->GetDesc();
    if (desc.pixelFormat.bitCount == 16)
    {
        const Channel red(desc.pixelFormat.masks.red);
        const Channel green(desc.pixelFormat.masks.green);
        const Channel blue(desc.pixelFormat.masks.blue);
        // Only the real pixels are read; the rounding-up columns stay black.
        const int columns = std::min(viewWidth, mBackBuffer->Width());
        const int rows = std::min(height, mBackBuffer->Height());
        for (int r = 0; r < height; ++r)
        {
            const int screenRow = height - 1 - r;
            if (screenRow >= rows)
            {
                continue;
            }
            const uint8_t* source =
                locked.bits + static_cast<size_t>(screenRow) * static_cast<size_t>(locked.pitch);
            char* out = file.data() + pixelStart + static_cast<size_t>(r) * static_cast<size_t>(width) * 3;
            for (int x = 0; x < columns; ++x)
            {
                const uint32_t pixel =
                    static_cast<uint32_t>(source[2 * x]) | (static_cast<uint32_t>(source[2 * x + 1]) << 8);
                out[3 * x] = static_cast<char>(blue.Of(pixel));
                out[3 * x + 1] = static_cast<char>(green.Of(pixel));
                out[3 * x + 2] = static_cast<char>(red.Of(pixel));
            }
        }
    }
    mBackBuffer->Unlock();
    return platform::WriteFileAtomically(name.CStr(), file);
}
