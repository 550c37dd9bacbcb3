/*
 * Wraps a device surface and fills it with pictures from BMP, TGA or cache files, or from raw
 * pixels in memory. Loading finds a usable cache or decodes the image and writes a cache, scales
 * the picture to the size limits, creates the surface, then locks it and converts each pixel to
 * the format it really has. mDescription, mWidth and mHeight are copies of the device's answer:
 * GetSurfaceDesc must refresh them whenever mSurface changes, and Lock supplies the pitch that row
 * steps use. Blits add the origins of the surfaces and honour the colour key set earlier.
 */
#include "common/renderer/Surface.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <fstream>
#include <new>
#include <sstream>

#include "common/renderer/BMPImage.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/SurfaceCache.h"
#include "common/renderer/TGA.h"
#include "core/Debugger.h"
#include "core/FileFinder.h"
#include "platform/sys/FileSystem.h"

namespace gfx = platform::gfx;

// The format LoadFromFile falls back on when its caller passes none. The class just points at it,
// so the description must outlive its use here; while this is null, such a load fails.
const gfx::SurfaceDesc* Surface::sCurrentTextureFormat = nullptr;

namespace
{
// In software mode the surface is moved from video to system memory. The description is taken by
// value, so the caller's copy keeps its caps. Without a display the call fails.
bool CreateDisplaySurface(gfx::SurfaceDesc desc, std::shared_ptr<gfx::Surface>& out)
{
    Renderer& renderer = TheRenderer();
    if (!renderer.mDisplay)
        return false;
    if (renderer.mSoftware)
        desc.caps = (desc.caps & ~gfx::kCapsVideoMemory) | gfx::kCapsSystemMemory;
    return gfx::Succeeded(renderer.mDisplay->CreateSurface(desc, out));
}

String LowerExtension(const Filename& name)
{
    String extension = name.GetExtension();
    extension.ToLower();
    return extension;
}

// Rounds down: 300 gives 256. Anything below 2, zero and negatives included, gives 1, so the
// result is usable as a size.
int LargestPowerOfTwo(int value)
{
    return value < 2 ? 1 : static_cast<int>(std::bit_floor(static_cast<unsigned>(value)));
}

// Position of a channel in a pixel and the factor that brings it up to 0..255. Scale 0 marks a
// channel the format lacks and must be tested before dividing by it.
struct ChannelShift
{
    int shift = 0;
    uint32_t scale = 0;
};

// For mask 0x07E0 the shift is 5 and the scale 255 / 63 = 4.
ChannelShift AnalyseMask(uint32_t mask)
{
    if (mask == 0)
        return {};
    const int shift = std::countr_zero(mask);
    return {shift, 255u / (mask >> shift)};
}

// The pixel format a described format names; 5-6-5 when the masks match none.
gfx::PixelFormat FormatOf(const gfx::PixelFormatInfo& info)
{
    if (info.flags & gfx::kPixelPalette8)
        return gfx::PixelFormat::Palette8;
    if (info.flags & gfx::kPixelPalette4)
        return gfx::PixelFormat::Palette4;
    // Alpha is compared as well, because the two 1555 formats share their colour masks and differ
    // just there.
    for (gfx::PixelFormat f :
         {gfx::PixelFormat::Xrgb1555, gfx::PixelFormat::Argb1555, gfx::PixelFormat::Argb4444})
    {
        const gfx::PixelMasks m = gfx::MasksOf(f);
        if (m.red == info.masks.red && m.green == info.masks.green && m.blue == info.masks.blue &&
            m.alpha == info.masks.alpha)
            return f;
    }
    return gfx::PixelFormat::Rgb565;
}

// The 16-bit value of a 5-6-5 pixel on a surface with these channel masks; opaque where it has alpha.
uint16_t Convert565(uint16_t p, const gfx::PixelMasks& masks)
{
    // Moves a channel of the given bit count to its mask. Widening fills with zero bits; narrowing
    // drops the low ones, so a 6-bit green of 63 becomes 31 in a 5-bit field.
    auto place = [](uint32_t value, int bits, uint32_t mask)
    {
        if (mask == 0)
            return 0u;
        const int shift = std::countr_zero(mask);
        const int width = std::popcount(mask);
        const uint32_t scaled = width >= bits ? value << (width - bits) : value >> (bits - width);
        return (scaled << shift) & mask;
    };
    // White, 0xFFFF, turns into 0x7FFF on a 5-5-5 surface; an alpha mask of 0x8000 is then added
    // whole and makes it 0xFFFF.
    return static_cast<uint16_t>(place((p >> 11) & 0x1F, 5, masks.red) |
                                 place((p >> 5) & 0x3F, 6, masks.green) | place(p & 0x1F, 5, masks.blue) |
                                 masks.alpha);
}
}  // namespace

// Describes a format in the terms the pixel loops need. Palettised formats return early with a
// palette size and caps, leaving the channel shifts and scales at their defaults, so callers must
// look at palettised first.
PixelFormatAnalysis AnalysePixelFormat(const gfx::SurfaceDesc& desc)
{
    PixelFormatAnalysis a;
    const gfx::PixelFormatInfo& pf = desc.pixelFormat;
    a.bitCount = pf.bitCount;
    if (pf.flags & gfx::kPixelPalette8)
    {
        a.palettised = true;
        a.paletteSize = 256;
        a.paletteCaps = gfx::kPalette8Bit | gfx::kPaletteAllow256;
        return a;
    }
    if (pf.flags & gfx::kPixelPalette4)
    {
        a.palettised = true;
        a.paletteSize = 16;
        a.paletteCaps = gfx::kPalette4Bit;
        return a;
    }
    const ChannelShift red = AnalyseMask(pf.masks.red);
    const ChannelShift green = AnalyseMask(pf.masks.green);
    const ChannelShift blue = AnalyseMask(pf.masks.blue);
    const ChannelShift alpha = AnalyseMask(pf.masks.alpha);
    a.redShift = red.shift;
    a.redScale = red.scale;
    a.greenShift = green.shift;
    a.greenScale = green.scale;
    a.blueShift = blue.shift;
    a.blueScale = blue.scale;
    a.alphaShift = alpha.shift;
    a.alphaScale = alpha.scale;
    return a;
}

// Shrinks a picture by averaging blocks of source pixels, each byte of a pixel on its own. It
// cannot enlarge: a target larger than the source either way gives null, as do empty sizes and
// failed allocation.
std::unique_ptr<uint8_t[]> DownsampleBytes(const uint8_t* pixels, int bytesPerPixel, int sourceWidth,
                                           int sourceHeight, int targetWidth, int targetHeight)
{
    if (!pixels || bytesPerPixel <= 0 || targetWidth <= 0 || targetHeight <= 0 || targetWidth > sourceWidth ||
        targetHeight > sourceHeight)
        return nullptr;
    const std::size_t bpp = static_cast<std::size_t>(bytesPerPixel);
    // Zeroed on purpose, since the block sums are added onto the target bytes.
    std::unique_ptr<uint8_t[]> out(new (std::nothrow)
                                       uint8_t[static_cast<std::size_t>(targetWidth) * targetHeight * bpp]());
    if (!out)
        return nullptr;
    int rowAccumulator = 0;
    int sourceRow = 0;
    for (int j = 0; j < targetHeight; ++j)
    {
        rowAccumulator += sourceHeight;
        int rows = 0;
        // The accumulator shares out the source rows without gaps or overlap. From 5 rows to 2 it
        // takes 2 rows and keeps 1 over, then takes 3 and ends at 0. Columns work the same way.
        while (rowAccumulator >= targetHeight)
        {
            rowAccumulator -= targetHeight;
            ++rows;
        }
        int columnAccumulator = 0;
        int sourceColumn = 0;
        for (int i = 0; i < targetWidth; ++i)
        {
            columnAccumulator += sourceWidth;
            int columns = 0;
            while (columnAccumulator >= targetWidth)
            {
                columnAccumulator -= targetWidth;
                ++columns;
            }
            // At least 1, because the target is no larger than the source and each step therefore
            // takes at least one row and one column.
            const int block = rows * columns;
            uint8_t* target = out.get() + (static_cast<std::size_t>(j) * targetWidth + i) * bpp;
            for (int y = sourceRow; y < sourceRow + rows; ++y)
            {
                for (int x = sourceColumn; x < sourceColumn + columns; ++x)
                {
                    const uint8_t* source = pixels + (static_cast<std::size_t>(y) * sourceWidth + x) * bpp;
                    // Each sample is divided before it is added, so the sum stays within a byte.
                    // The divisions round down: four samples of 255 give 4 * 63 = 252.
                    for (std::size_t b = 0; b < bpp; ++b)
                        target[b] = static_cast<uint8_t>(target[b] + source[b] / block);
                }
            }
            sourceColumn += columns;
        }
        sourceRow += rows;
    }
    return out;
}

// Works in a fixed order: divide, round down to powers of two, make square, then apply the limits.
// 300 x 200 with both options on goes to 256 x 128 and then 128 x 128. A limit of 0 means none,
// and a maximum wins over a minimum. The limits come last, so they can give a size that is neither
// square nor a power of two.
void SurfaceTargetSize(int width, int height, int divisor, int minWidth, int maxWidth, int minHeight,
                       int maxHeight, bool powerOfTwo, bool square, int& outWidth, int& outHeight)
{
    // Stops a divisor of 0 from dividing by zero and treats negative ones as 1.
    divisor = std::max(divisor, 1);
    int w = width / divisor;
    int h = height / divisor;
    if (powerOfTwo)
    {
        w = LargestPowerOfTwo(w);
        h = LargestPowerOfTwo(h);
    }
    if (square && w != h)
        w = h = std::min(w, h);
    if (minWidth > 0)
        w = std::max(w, minWidth);
    if (maxWidth > 0)
        w = std::min(w, maxWidth);
    if (minHeight > 0)
        h = std::max(h, minHeight);
    if (maxHeight > 0)
        h = std::min(h, maxHeight);
    // A picture keeps at least one pixel each way.
    outWidth = std::max(w, 1);
    outHeight = std::max(h, 1);
}

Surface::Surface() = default;

Surface::~Surface()
{
    Free();
}

// Gives up this object's share of the surface; other holders of the pointer keep it alive. The
// file name stays. Pointers obtained from Lock must not be used afterwards.
void Surface::Free()
{
    mbHasColorKey = false;
    mbHasAlpha = false;
    mLockPointer = nullptr;
    mSurface.reset();
}

// Creates a system-memory surface in the back buffer's pixel format, so a back buffer must exist
// first. The old surface is replaced only once the new one has been created.
bool Surface::Init(int width, int height)
{
    Renderer& renderer = TheRenderer();
    if (!renderer.mBackBuffer)
        return false;
    gfx::SurfaceDesc desc;
    desc.caps = gfx::kCapsSystemMemory | gfx::kCapsTexture;
    desc.width = width;
    desc.height = height;
    desc.format = renderer.mBackBuffer->Format();
    std::shared_ptr<gfx::Surface> surface;
    if (!CreateDisplaySurface(desc, surface))
        return false;
    mSurface = std::move(surface);
    return GetSurfaceDesc();
}

// Takes a share in an existing device surface. Null is stored too, and then the result is false.
bool Surface::Attach(std::shared_ptr<gfx::Surface> surface)
{
    mSurface = std::move(surface);
    mLockPointer = nullptr;
    return GetSurfaceDesc();
}

// Refreshes the cached description and size from the device. Without a surface the old values are
// left standing, so callers must check the result before using them.
bool Surface::GetSurfaceDesc()
{
    if (!mSurface)
        return false;
    mDescription = mSurface->GetDesc();
    mWidth = mDescription.width;
    mHeight = mDescription.height;
    return true;
}

// False for a palettised surface and also when there is no surface at all.
bool Surface::IsRGB()
{
    return GetSurfaceDesc() &&
           !(mDescription.pixelFormat.flags & (gfx::kPixelPalette8 | gfx::kPixelPalette4));
}

// Hands out the pixel address and records the pitch of this lock in mDescription. Read the pitch
// after locking: a GetSurfaceDesc call in between would overwrite it. A successful lock must be
// matched by Unlock.
bool Surface::Lock(uint8_t*& out)
{
    out = nullptr;
    if (!mSurface)
        return false;
    gfx::LockedPixels locked;
    if (!gfx::Succeeded(mSurface->Lock(locked)))
        return false;
    mLockPointer = locked.bits;
    mDescription.pitch = locked.pitch;
    out = locked.bits;
    return true;
}

bool Surface::Unlock()
{
    if (!mSurface)
        return false;
    mLockPointer = nullptr;
    return gfx::Succeeded(mSurface->Unlock());
}

bool Surface::Restore()
{
    return mSurface && gfx::Succeeded(mSurface->Restore());
}

bool Surface::FillRect(const gfx::Rect* rect, uint32_t value)
{
    return mSurface && gfx::Succeeded(mSurface->ColorFill(rect, value));
}

// Turns a colour into the raw value a pixel of this surface holds: the index of the nearest entry
// for palettised formats, packed bits otherwise. Components are clamped first. A result of 0 can
// mean failure as well as a real value.
uint32_t Surface::ColorToValue(int red, int green, int blue, int alpha)
{
    if (!GetSurfaceDesc())
        return 0;
    red = Color::Clamp(red);
    green = Color::Clamp(green);
    blue = Color::Clamp(blue);
    alpha = Color::Clamp(alpha);
    const gfx::PixelFormatInfo& pf = mDescription.pixelFormat;
    if (pf.flags & (gfx::kPixelPalette8 | gfx::kPixelPalette4))
    {
        std::shared_ptr<gfx::Palette> palette;
        if (!gfx::Succeeded(mSurface->GetPalette(palette)) || !palette)
            return 0;
        uint32_t best = 0;
        // One more than the largest possible distance, 3 * 255 * 255 = 195075, so the first entry
        // is accepted whatever its colour. Among equally near entries the lowest index wins.
        int bestDistance = 195076;
        const auto entries = palette->Entries();
        for (std::size_t i = 0; i < entries.size(); ++i)
        {
            const int dr = red - entries[i].red;
            const int dg = green - entries[i].green;
            const int db = blue - entries[i].blue;
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = static_cast<uint32_t>(i);
            }
        }
        return best;
    }
    switch (pf.bitCount)
    {
    // Packs 3 bits of red, 3 of green and 2 of blue: 255, 128, 64 gives 224 + 16 + 1 = 241.
    case 8: return static_cast<uint32_t>((red & 0xE0) + ((green >> 3) & 0x1C) + (blue >> 6));
    case 16:
    {
        auto field = [](int value, uint32_t mask)
        {
            const ChannelShift c = AnalyseMask(mask);
            // Dividing by the scale undoes the widening to 0..255: red 255 in a 5-bit field is 255
            // / 8 = 31. A 1-bit field has scale 255, so just the value 255 sets it.
            return c.scale == 0 ? 0u : (static_cast<uint32_t>(value) / c.scale) << c.shift;
        };
        uint32_t value = field(red, pf.masks.red) + field(green, pf.masks.green) + field(blue, pf.masks.blue);
        if (pf.masks.alpha != 0)
            value += field(alpha, pf.masks.alpha);
        return value;
    }
    case 24:
        return (static_cast<uint32_t>(red) << 16) | (static_cast<uint32_t>(green) << 8) |
               static_cast<uint32_t>(blue);
    default: LogLine("ColorToValue() : Unknown bit depth (", pf.bitCount, ")"); return 0;
    }
}

// Makes one raw pixel value transparent and measures how much of the surface has it. The result
// tells whether the key was set: if the pixels cannot be read, the call still returns true and the
// share stays 0.
bool Surface::SetTransparentValue(uint32_t value)
{
    if (!mSurface)
        return false;
    // Low and high ends of the key range are equal, so exactly one value is keyed out.
    const gfx::ColorKey key{value, value};
    if (!gfx::Succeeded(mSurface->SetColorKey(&key)))
        return false;
    mbHasColorKey = true;
    mTransparentShare = 0.0f;
    uint8_t* bits = nullptr;
    if (!GetSurfaceDesc() || !Lock(bits))
        return true;
    const int bitCount = mDescription.pixelFormat.bitCount;
    const bool palettised = (mDescription.pixelFormat.flags & gfx::kPixelPalette8) != 0;
    uint64_t count = 0;
    for (int y = 0; y < mHeight; ++y)
    {
        const uint8_t* row =
            bits + static_cast<std::size_t>(y) * static_cast<std::size_t>(mDescription.pitch);
        for (int x = 0; x < mWidth; ++x)
        {
            uint32_t pixel = 0;
            if (palettised || bitCount == 8)
                pixel = row[x];
            else if (bitCount == 16)
                pixel = static_cast<uint32_t>(row[2 * x] | (row[2 * x + 1] << 8));
            else if (bitCount == 32)
                std::memcpy(&pixel, row + 4 * x, 4);
            else
                continue;
            if (pixel == value)
                ++count;
        }
    }
    // A percentage: 1024 matching pixels on a 64 x 64 surface give 25. The size test avoids
    // dividing by zero.
    if (mWidth > 0 && mHeight > 0)
        mTransparentShare = static_cast<float>(static_cast<double>(count) * 100.0 /
                                               (static_cast<double>(mWidth) * static_cast<double>(mHeight)));
    Unlock();
    return true;
}

// Also remembers the colour itself, which CreateFromImage passes on when it scales a picture. It
// is stored only after the key was accepted.
bool Surface::SetColorKeyColor(int red, int green, int blue, int alpha)
{
    if (!SetTransparentValue(ColorToValue(red, green, blue, alpha)))
        return false;
    mColorKeyColor = Color(red, green, blue, alpha);
    return true;
}

namespace
{
uint32_t BlitFlags(bool sourceKey, int mode)
{
    return gfx::kBlitWait | (sourceKey ? gfx::kBlitSourceKey : 0u) |
           (mode == Surface::kBlitNoTearing ? gfx::kBlitNoTearing : 0u);
}

gfx::Rect Offset(const gfx::Rect& r, int dx, int dy)
{
    return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
}  // namespace

bool Surface::BlitNoScaleNoClip(Surface& destination, int x, int y)
{
    if (!mSurface || !destination.mSurface)
        return false;
    return gfx::Succeeded(destination.mSurface->BlitFast(x + destination.mOriginX, y + destination.mOriginY,
                                                         *mSurface, nullptr, BlitFlags(mbHasColorKey, 0)));
}

// The target rectangle is given this surface's own size, so nothing is stretched. That size comes
// from the cached mWidth and mHeight, which must be current.
bool Surface::BlitNoScale(Surface& destination, int x, int y, int mode)
{
    if (!mSurface || !destination.mSurface)
        return false;
    const gfx::Rect target =
        Offset({x, y, x + mWidth, y + mHeight}, destination.mOriginX, destination.mOriginY);
    return gfx::Succeeded(
        destination.mSurface->Blit(&target, *mSurface, nullptr, BlitFlags(mbHasColorKey, mode)));
}

// The source rectangle is relative to this surface's origin and x, y to the destination's, so each
// is shifted by its own surface's origin.
bool Surface::BlitNoScaleNoClipFromRect(const gfx::Rect& source, Surface& destination, int x, int y)
{
    if (!mSurface || !destination.mSurface)
        return false;
    const gfx::Rect from = Offset(source, mOriginX, mOriginY);
    return gfx::Succeeded(destination.mSurface->BlitFast(x + destination.mOriginX, y + destination.mOriginY,
                                                         *mSurface, &from, BlitFlags(mbHasColorKey, 0)));
}

bool Surface::BlitToRect(Surface& destination, const gfx::Rect& destinationRect, int mode)
{
    // The source rectangle runs from the origin over the surface's size.
    return BlitFromRectToRect({0, 0, mWidth, mHeight}, destination, destinationRect, mode);
}

bool Surface::BlitFromRectToRect(const gfx::Rect& source, Surface& destination,
                                 const gfx::Rect& destinationRect, int mode)
{
    if (!mSurface || !destination.mSurface)
        return false;
    const gfx::Rect from = Offset(source, mOriginX, mOriginY);
    const gfx::Rect to = Offset(destinationRect, destination.mOriginX, destination.mOriginY);
    const gfx::Result result =
        destination.mSurface->Blit(&to, *mSurface, &from, BlitFlags(mbHasColorKey, mode));
    // A lost surface is restored for the next attempt, the source only after the destination came
    // back. The blit is not repeated, so this call still returns false.
    if (result == gfx::Result::SurfaceLost)
    {
        if (destination.Restore())
            Restore();
    }
    return gfx::Succeeded(result);
}

// Takes the pixel format from the given description and overrides its size, caps and buffer
// counts. The old surface stays if creation fails. The cached description is not refreshed, so
// callers follow up with GetSurfaceDesc.
bool Surface::CreateTextureSurface(const gfx::SurfaceDesc& format, uint32_t caps, int width, int height,
                                   int mipMapLevels)
{
    gfx::SurfaceDesc desc = format;
    desc.width = width;
    desc.height = height;
    desc.caps = caps | gfx::kCapsTexture;
    desc.backBufferCount = 0;
    desc.zBufferBitDepth = 0;
    desc.mipMapCount = 0;
    // A description may carry just flags and masks; the format is then worked out from those.
    if (!desc.format)
        desc.format = FormatOf(format.pixelFormat);
    // Mipmap levels are attached surfaces, which is why the complex flag goes along with the
    // mipmap flag. With 0 levels a single surface is made.
    if (mipMapLevels > 0)
    {
        desc.mipMapCount = mipMapLevels;
        desc.caps |= gfx::kCapsMipMap | gfx::kCapsComplex;
    }
    std::shared_ptr<gfx::Surface> surface;
    if (!CreateDisplaySurface(desc, surface))
        return false;
    mSurface = std::move(surface);
    return true;
}

// Builds a palette from colours packed as red, green, blue from the high byte down: 0xFF8000 gives
// 255, 128, 0. If it cannot be made or attached, the surface is freed as well, so callers are not
// left with indexes that have no colours.
bool Surface::CreatePalette(const uint32_t* colors, int count, uint32_t paletteCaps)
{
    gfx::PaletteEntry entries[256];
    // Keeps the loop within the 256 entries; a negative count means no colours, and the remaining
    // entries are filled with black.
    count = std::clamp(count, 0, 256);
    for (int i = 0; i < 256; ++i)
    {
        if (i < count)
        {
            entries[i] = {static_cast<uint8_t>((colors[i] >> 16) & 0xFF),
                          static_cast<uint8_t>((colors[i] >> 8) & 0xFF),
                          static_cast<uint8_t>(colors[i] & 0xFF), 0};
        }
        else
        {
            entries[i] = {0, 0, 0, 0x80};
        }
    }
    Renderer& renderer = TheRenderer();
    std::shared_ptr<gfx::Palette> palette;
    if (!mSurface || !renderer.mDisplay ||
        !gfx::Succeeded(
            renderer.mDisplay->CreatePalette(paletteCaps | gfx::kPaletteInitialize, entries, palette)) ||
        !gfx::Succeeded(mSurface->SetPalette(palette)))
    {
        Free();
        return false;
    }
    return true;
}

// Reads the picture again into the surface that already exists, as create is false. The back
// buffer's format is used and the size is limited to 640 x 480. It needs mFileName, which an
// earlier LoadFromFile sets.
bool Surface::Reload()
{
    Renderer& renderer = TheRenderer();
    if (!renderer.mBackBuffer || mFileName.IsEmpty())
        return false;
    const gfx::SurfaceDesc backBuffer = renderer.mBackBuffer->GetDesc();
    return LoadFromFile(mFileName, gfx::kCapsSystemMemory, &backBuffer, false, 1, 0, 640, 0, 480, false,
                        false, 0, false);
}

namespace
{
// The name an image's cache file is made from: a targa's has "TGA" in front, so that a bitmap and a targa
// of one base name have caches of their own.
Filename CacheSourceOf(const Filename& fileName)
{
    Filename cacheSource(fileName);
    if (LowerExtension(fileName) == "tga")
        cacheSource.SetBaseName((String("TGA") + fileName.GetBaseName()).CStr());
    return cacheSource;
}

// The cache file of `cacheSource`, found by the file finder or in the cache folder.
bool FindCacheFile(const Filename& cacheSource, Filename& cachePath)
{
    Filename cacheName(cacheSource);
    cacheName.SetExtension("VKB");
    // The name is tried as the finder resolves it first, and then with the resolution folder put
    // in front.
    if (FindProgramFile(cachePath, cacheName))
        return true;
    // The cache folder is looked at directly too, unless an indexing finder answers for it: that one knows
    // the caches written since its folders were listed, which are noted as they are written.
    const String& folder = TheRenderer().mResolutionFolder;
    Filename inFolder(cacheName);
    inFolder.SetDirectory(folder.CStr());
    if (FindProgramFile(cachePath, inFolder))
        return true;
    if ((gFileFinder && gFileFinder->IndexesFolder(folder)) || !inFolder.Exists())
        return false;
    cachePath = inFolder;
    return true;
}
}  // namespace

// Tells whether an image or a cache for it can be found. Neither is opened, so a true result does
// not promise that LoadFromFile will succeed.
bool Surface::IsImageThere(const Filename& fileName)
{
    Filename found;
    return FindProgramFile(found, fileName) ||
           (TheRenderer().mUseResolutionFolder && FindCacheFile(CacheSourceOf(fileName), found));
}

// Appends what follows the stem in each matching file name: for stem "wall", the file "wall01.bmp"
// adds "01.bmp". Image files are gathered first, then caches if they are in use. Entries already
// in the list stay, and repeats are not removed.
void Surface::CollectImageNameEndings(const Filename& stem, const char* extension,
                                      std::vector<std::string>& endings)
{
    std::vector<std::string> names;
    // Cuts by length alone and relies on the collectors to return names that begin with the stem.
    // It empties the name list for the next round.
    const auto cut = [&](const String& stemName)
    {
        const std::size_t length = static_cast<std::size_t>(stemName.Length());
        for (const std::string& name : names)
            if (name.size() >= length)
                endings.push_back(name.substr(length));
        names.clear();
    };
    const String stemName = stem.GetFileName();
    CollectProgramFileNames(stem, names);
    cut(stemName);
    Renderer& renderer = TheRenderer();
    if (!renderer.mUseResolutionFolder)
        return;
    // The caches' names are made as CacheSourceOf makes them, and found as FindCacheFile finds them.
    String tga(extension);
    tga.ToLower();
    // A cache made from a targa has the longer stem, so the caches are cut with this name and not
    // with the plain one.
    const String cacheName = (tga == "tga" ? String("TGA") : String()) + stemName;
    CollectProgramFileNames(Filename((stem.GetDrive() + stem.GetDirectory() + cacheName).CStr()), names);
    const String& folder = renderer.mResolutionFolder;
    if (!gFileFinder || !gFileFinder->IndexesFolder(folder))
    {
        String prefix(cacheName);
        prefix.ToLower();
        CollectFolderNames(folder, prefix.CStr(), names);
    }
    cut(cacheName);
}

// Accepts a cache unless it is older than its image. If the image cannot be found, the cache is
// used on its own. A cache that cannot be read is logged and gives false, after which LoadFromFile
// turns to the image.
bool Surface::LoadCached(const Filename& imageName, const Filename& cacheSource, SurfaceCache& image)
{
    Filename cachePath;
    if (!FindCacheFile(cacheSource, cachePath))
        return false;
    Filename imagePath;
    if (FindProgramFile(imagePath, imageName) && cachePath.IsOlderThan(imagePath))
        return false;
    const std::optional<std::string> native = platform::ResolveExistingPath(cachePath.CStr());
    if (!native)
        return false;
    std::ifstream in(*native, std::ios::binary);
    if (!in || !image.Read(in))
    {
        LogLine("Surface::LoadFromFile() : ignoring the cache file ", cachePath.CStr());
        return false;
    }
    return true;
}

// Runs in three stages: get the picture from the cache or the image file, put it on the top
// surface, then fill the smaller mipmap levels. With create false the present surface is written
// over instead of being replaced.
bool Surface::LoadFromFile(const Filename& fileName, uint32_t caps, const gfx::SurfaceDesc* format,
                           bool palettise, int divisor, int minWidth, int maxWidth, int minHeight,
                           int maxHeight, bool powerOfTwo, bool square, int mipMapLevels, bool create)
{
    // The old surface goes before anything is checked, so a failed load leaves none behind.
    if (create)
        mSurface.reset();
    const String extension = LowerExtension(fileName);
    const bool isBmp = extension == "bmp";
    const bool isTga = extension == "tga";
    // A name ending in vkb passes here but can be served just by the cache branch; there is no
    // image to decode for it.
    if (!isBmp && !isTga && extension != "vkb")
        return false;
    if (!format)
        format = sCurrentTextureFormat;
    if (!format)
    {
        LogLine("Surface::LoadFromFile() : no texture format for ", fileName.CStr());
        return false;
    }

    const Filename cacheSource = CacheSourceOf(fileName);

    Renderer& renderer = TheRenderer();
    SurfaceCache image;
    bool cached = renderer.mUseResolutionFolder && LoadCached(fileName, cacheSource, image);
    // A palettised load needs the 8-bit pixels; a cache made without them is read from the image again.
    if (cached && palettise && !image.mbPalettised)
        cached = false;
    if (cached)
    {
        // Named after the image, so that a reload finds the same cache (or the image) again.
        Filename imagePath;
        mFileName = FindProgramFile(imagePath, fileName) ? imagePath : fileName;
    }
    else
    {
        Filename imagePath;
        if (!isBmp && !isTga)
        {
            LogLine("Surface::LoadFromFile() : no usable cache file for ", fileName.CStr());
            return false;
        }
        if (!FindProgramFile(imagePath, fileName))
        {
            LogLine("Surface::LoadFromFile() : cannot find ", fileName.CStr());
            return false;
        }
        const std::optional<std::string> native = platform::ResolveExistingPath(imagePath.CStr());
        std::ifstream in;
        if (native)
            in.open(*native, std::ios::binary);
        bool read = false;
        if (isBmp)
        {
            BMPImage bitmap;
            read = in && bitmap.Read(in) == BMPImage::kOk && image.FromBMP(bitmap, palettise);
        }
        else
        {
            TGA targa;
            read = in && targa.Read(in) && image.FromTGA(targa, palettise);
        }
        if (!read)
        {
            LogLine("Surface::LoadFromFile() : cannot read ", imagePath.CStr());
            return false;
        }
        // Writing the cache is optional: if encoding or writing fails, the load goes on with the
        // picture already in memory. This happens before any scaling, so the cache holds the
        // picture at full size and serves later loads with other limits.
        if (renderer.mUseResolutionFolder)
        {
            Filename cacheName(cacheSource);
            cacheName.SetDirectory(renderer.mResolutionFolder.CStr());
            cacheName.SetExtension("VKB");
            std::ostringstream out(std::ios::binary);
            if (image.Write(out))
            {
                const String folder = cacheName.GetDrive() + cacheName.GetDirectory();
                if (!folder.IsEmpty() && !platform::IsDirectory(folder.CStr()))
                    platform::CreateDirectory(folder.CStr());
                // Told to the finder so that one working from an index learns of the new file;
                // FindCacheFile trusts such an index and does not look on disk.
                if (platform::WriteFileAtomically(cacheName.CStr(), out.str()) && gFileFinder)
                    gFileFinder->NoteWrittenFile(cacheName);
            }
        }
        mFileName = imagePath;
    }

    if (!CreateFromImage(image, *format, caps, divisor, minWidth, maxWidth, minHeight, maxHeight, powerOfTwo,
                         square, mipMapLevels, create))
        return false;
    if (!mSurface || !GetSurfaceDesc())
        return false;
    const int levels = mDescription.mipMapCount;
    if (levels > 1)
    {
        // mSurface is pointed at each level in turn, because CreateFromImage writes to whatever it
        // holds. The top level is put back afterwards, also when a level failed.
        const std::shared_ptr<gfx::Surface> top = mSurface;
        bool filled = true;
        for (int level = 1; level < levels && filled; ++level)
        {
            std::shared_ptr<gfx::Surface> next;
            if (!gfx::Succeeded(mSurface->GetAttachedSurface(gfx::kCapsMipMap | gfx::kCapsTexture, next)) ||
                !next)
            {
                filled = false;
                break;
            }
            mSurface = std::move(next);
            // The divisor is 2 for each level because the picture has already been scaled for the
            // level above: 64, then 32, then 16. The lower size limits still apply.
            filled =
                GetSurfaceDesc() && CreateFromImage(image, *format, caps, 2, minWidth, maxWidth, minHeight,
                                                    maxHeight, powerOfTwo, square, mipMapLevels, false);
        }
        mSurface = top;
        GetSurfaceDesc();
        if (!filled)
            return false;
    }
    return true;
}

// Scales the picture to its final size, creates the surface if asked, then locks it and copies row
// by row. Every return after the lock unlocks first. The picture itself is changed by the scaling,
// which the mipmap loop in LoadFromFile builds on.
bool Surface::CreateFromImage(SurfaceCache& image, const gfx::SurfaceDesc& format, uint32_t caps, int divisor,
                              int minWidth, int maxWidth, int minHeight, int maxHeight, bool powerOfTwo,
                              bool square, int mipMapLevels, bool create)
{
    int w = 0, h = 0;
    SurfaceTargetSize(static_cast<int>(image.mWidth), static_cast<int>(image.mHeight), divisor, minWidth,
                      maxWidth, minHeight, maxHeight, powerOfTwo, square, w, h);
    if (static_cast<uint32_t>(w) != image.mWidth || static_cast<uint32_t>(h) != image.mHeight)
    {
        if (!image.Resize(static_cast<uint32_t>(w), static_cast<uint32_t>(h), mbHasColorKey, mColorKeyColor))
        {
            LogLine("Surface::LoadFromFile() : cannot scale ", image.mWidth, " x ", image.mHeight, " up to ",
                    w, " x ", h);
            return false;
        }
    }
    if (create)
    {
        if (!CreateTextureSurface(format, caps, w, h, mipMapLevels))
            return false;
    }
    if (!GetSurfaceDesc())
        return false;

    uint8_t* bits = nullptr;
    if (!Lock(bits))
    {
        Free();
        return false;
    }
    // Taken from the surface as it is, not from the requested format, so the copy matches what the
    // device really made.
    const PixelFormatAnalysis pf = AnalysePixelFormat(mDescription);
    const std::size_t pitch = static_cast<std::size_t>(mDescription.pitch);
    // An existing surface may be smaller than the picture: only what fits is copied.
    const int columns = std::min(w, mWidth);
    const int rows = std::min(h, mHeight);

    if (pf.palettised)
    {
        // A 16-colour surface is refused, as the picture has 8-bit indexes. The size check keeps
        // the row copies inside mPixels8.
        if (pf.paletteSize != 256 || !image.mbPalettised ||
            image.mPixels8.size() < static_cast<std::size_t>(w) * h)
        {
            Unlock();
            LogLine("Surface::LoadFromFile() : a palettised surface needs the 8-bit picture (",
                    mFileName.CStr(), ")");
            return false;
        }
        // Rows are copied one at a time because the surface's pitch may be larger than the
        // picture's width.
        for (int y = 0; y < rows; ++y)
            std::memcpy(bits + y * pitch, image.mPixels8.data() + static_cast<std::size_t>(y) * w,
                        static_cast<std::size_t>(columns));
        Unlock();
        return CreatePalette(image.mPalette, 256, pf.paletteCaps);
    }
    // The conversions below write two bytes per pixel, so any other depth ends here and the
    // surface is freed.
    if (pf.bitCount != 16)
    {
        Unlock();
        Free();
        return false;
    }

    const gfx::PixelMasks masks = mDescription.pixelFormat.masks;
    // When the surface has this layout, 4-4-4-4 pixels are copied unchanged and keep their alpha.
    const bool argb4444 = pf.alphaShift == 12 && pf.redShift == 8 && pf.greenShift == 4 &&
                          pf.blueShift == 0 && masks.alpha != 0;
    const bool rgb565 = pf.redShift == 11 && masks.green == 0x07E0;
    auto put = [&](int x, int y, uint16_t value)
    {
        // Low byte first, as 16-bit pixels lie in surface memory.
        uint8_t* p = bits + y * pitch + 2 * static_cast<std::size_t>(x);
        p[0] = static_cast<uint8_t>(value & 0xFF);
        p[1] = static_cast<uint8_t>(value >> 8);
    };
    for (int y = 0; y < rows; ++y)
    {
        const uint16_t* source = image.mPixels16.data() + static_cast<std::size_t>(y) * w;
        for (int x = 0; x < columns; ++x)
        {
            const uint16_t p = source[x];
            uint16_t value = p;
            if (image.IsArgb4444())
            {
                // The alpha is dropped and each 4-bit channel moved up to the wider field. On
                // 5-6-5, 0xF8C4 gives red 16, green 48 and blue 8, which packs to 0x8608.
                if (!argb4444)
                {
                    const uint32_t red = ((p >> 8) & 0xFu) << 1;
                    // Green has 6 bits when red starts at bit 11 and 5 bits otherwise, so it is
                    // shifted down by one less there.
                    const uint32_t green = pf.redShift == 11 ? (p & 0xF0u) >> 2 : (p & 0xF0u) >> 3;
                    const uint32_t blue = (p & 0xFu) << 1;
                    value = static_cast<uint16_t>((red << pf.redShift) | (green << pf.greenShift) |
                                                  (blue << pf.blueShift));
                }
            }
            else if (pf.redShift == 10)
            {
                // From 5-6-5 to 5-5-5: blue stays, red and green move down one bit, and green
                // loses its lowest. Full green 0x07E0 becomes 0x03E0.
                value = static_cast<uint16_t>((p & 0x1F) | ((p >> 1) & 0x7FE0));
            }
            else if (!rgb565)
            {
                value = Convert565(p, masks);
            }
            put(x, y, value);
        }
    }
    // Alpha counts as present only if the picture had it and the surface could keep it.
    mbHasAlpha = image.IsArgb4444() && argb4444;
    Unlock();
    return true;
}

// Makes a palettised surface from 3- or 4-byte pixels in memory. It scales them down, reduces them
// to as many colours as the palette holds, writes the indexes and attaches the palette last. The
// caller's pixels are not changed.
bool Surface::CreateFromPixels(const uint8_t* pixels, int bytesPerPixel, int width, int height,
                               const gfx::SurfaceDesc& format, uint32_t caps, int divisor, int minWidth,
                               int maxWidth, int minHeight, int maxHeight, bool powerOfTwo, bool square)
{
    if (!pixels || (bytesPerPixel != 3 && bytesPerPixel != 4) || width <= 0 || height <= 0)
        return false;
    int w = 0, h = 0;
    SurfaceTargetSize(width, height, divisor, minWidth, maxWidth, minHeight, maxHeight, powerOfTwo, square, w,
                      h);
    std::unique_ptr<uint8_t[]> scaled;
    // DownsampleBytes only shrinks, so a minimum size above the picture's own makes the call fail
    // here, before a surface is created.
    if (w != width || h != height)
    {
        scaled = DownsampleBytes(pixels, bytesPerPixel, width, height, w, h);
        if (!scaled)
        {
            LogLine("Surface::CreateFromPixels() : cannot scale ", width, " x ", height, " up to ", w, " x ",
                    h);
            return false;
        }
        // From here on pixels points into scaled, which must live until the palette has been
        // built.
        pixels = scaled.get();
    }
    if (!CreateTextureSurface(format, caps, w, h, 0) || !GetSurfaceDesc())
        return false;
    uint8_t* bits = nullptr;
    if (!Lock(bits))
    {
        Free();
        return false;
    }
    const PixelFormatAnalysis pf = AnalysePixelFormat(mDescription);
    if (!pf.palettised)
    {
        Unlock();
        Free();
        LogLine("Unknown pixel format (loadtex).");
        return false;
    }
    uint32_t palette[256] = {};
    std::vector<uint8_t> indexes(static_cast<std::size_t>(w) * h);
    // Gives one index per pixel and returns the number of colours, which CreatePalette uses to
    // tell real entries from filler.
    const int used =
        BuildPopularityPalette(pixels, bytesPerPixel, static_cast<uint32_t>(w), static_cast<uint32_t>(h),
                               pf.paletteSize, palette, indexes.data());
    const std::size_t pitch = static_cast<std::size_t>(mDescription.pitch);
    const int columns = std::min(w, mWidth);
    const int rows = std::min(h, mHeight);
    for (int y = 0; y < rows; ++y)
    {
        uint8_t* row = bits + y * pitch;
        const uint8_t* source = indexes.data() + static_cast<std::size_t>(y) * w;
        if (pf.paletteSize == 16)
        {
            // Two pixels share a byte, so an odd width is rounded up: 5 columns take 3 bytes. They
            // are cleared first because the loop merges the halves with OR.
            std::memset(row, 0, (static_cast<std::size_t>(columns) + 1) / 2);
            // Even columns go to the low half and odd ones to the high half: indexes 3 and 10 make
            // the byte 0xA3.
            for (int x = 0; x < columns; ++x)
                row[x / 2] = static_cast<uint8_t>(row[x / 2] | ((source[x] & 0xF) << ((x & 1) ? 4 : 0)));
        }
        else
        {
            std::memcpy(row, source, static_cast<std::size_t>(columns));
        }
    }
    Unlock();
    return CreatePalette(palette, used, pf.paletteCaps);
}
