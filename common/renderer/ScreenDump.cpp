// Screen dumps: the back buffer as a 24-bit bottom-up BMP file.
#include <algorithm>
#include <bit>
#include <sstream>
#include <string>

#include "common/renderer/BMPImage.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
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

    // For mask 0xF800 the shift is 11 and the scale 255 / 31 = 8, so a full channel comes out as
    // 248. An empty mask keeps scale 0, so Of returns 0, and the shift by 32 that countr_zero
    // would give is avoided.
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

// Builds the headers and a zeroed pixel buffer first, holds the lock just for copying, and writes
// the file after unlocking. Returns true only when both the BMP encoding and the file write
// succeed.
bool Renderer::SaveScreenshot(const Filename& name)
{
    if (!mDefaultViewport || !mBackBuffer)
    {
        return false;
    }
    const int viewWidth = std::max(mDefaultViewport->mData.mWidth, 0);
    // Rounds up to a multiple of 4: 638 becomes 640, and 640 stays.
    const int width = (viewWidth + 3) & ~3;
    const int height = std::max(mDefaultViewport->mData.mHeight, 0);
    const uint32_t imageBytes = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * 3u;

    BMPImage bitmap;
    bitmap.fileHeader.type = 0x4D42;  // "BM"
    // 54 bytes are the 14-byte file header and the 40-byte info header; the pixels follow
    // directly.
    bitmap.fileHeader.size = 54 + imageBytes;
    bitmap.fileHeader.offBits = 54;
    bitmap.infoHeader.size = 40;
    bitmap.infoHeader.width = width;
    bitmap.infoHeader.height = height;
    bitmap.infoHeader.planes = 1;
    bitmap.infoHeader.bitCount = 24;
    bitmap.infoHeader.sizeImage = imageBytes;
    bitmap.infoHeader.xPelsPerMeter = 4740;
    bitmap.infoHeader.yPelsPerMeter = 4740;
    // Rows in file order (bottom first); the width is a multiple of 4, so no row needs padding.
    bitmap.pixels.reset(new uint8_t[imageBytes == 0 ? 1 : imageBytes]());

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
            // File row 0 is the lowest screen row: with height 480 it reads row 479.
            const int screenRow = height - 1 - r;
            // Screen rows past the end of the back buffer have no source and stay black.
            if (screenRow >= rows)
            {
                continue;
            }
            const uint8_t* source =
                locked.bits + static_cast<size_t>(screenRow) * static_cast<size_t>(locked.pitch);
            uint8_t* out = bitmap.pixels.get() + static_cast<size_t>(r) * static_cast<size_t>(width) * 3;
            for (int x = 0; x < columns; ++x)
            {
                // Puts the pixel together from its bytes, low byte first, so the result does not
                // hang on the processor's byte order.
                const uint32_t pixel =
                    static_cast<uint32_t>(source[2 * x]) | (static_cast<uint32_t>(source[2 * x + 1]) << 8);
                // BMP stores each pixel as blue, green, red.
                out[3 * x] = blue.Of(pixel);
                out[3 * x + 1] = green.Of(pixel);
                out[3 * x + 2] = red.Of(pixel);
            }
        }
    }
    mBackBuffer->Unlock();
    std::ostringstream file(std::ios::binary);
    return bitmap.Write(file) == BMPImage::kOk && platform::WriteFileAtomically(name.CStr(), file.str());
}
