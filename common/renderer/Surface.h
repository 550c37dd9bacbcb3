// One picture of the game in a display surface: created empty or filled from a ".bmp"/".tga" image
// (through its converted cache file when there is one), blitted with an origin, filled, locked, given a
// colour key and a palette. The base of textures and the picture type of bitmaps, sprites and fonts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/renderer/Color.h"
#include "core/Filename.h"
#include "platform/gfx/Surface.h"
#include "platform/gfx/SurfaceDesc.h"

class SurfaceCache;

// What a pixel format offers the converters: palettised (with its size and palette caps) or RGB with a
// shift and a 0..255 scale per channel. An absent channel has shift 0 and scale 0.
struct PixelFormatAnalysis
{
    bool palettised = false;
    int paletteSize = 0;
    uint32_t paletteCaps = 0;
    int bitCount = 0;
    int redShift = 0, greenShift = 0, blueShift = 0, alphaShift = 0;
    uint32_t redScale = 0, greenScale = 0, blueScale = 0, alphaScale = 0;
};
PixelFormatAnalysis AnalysePixelFormat(const platform::gfx::SurfaceDesc& desc);

// A box-filtered copy of `pixels` (bytesPerPixel bytes each, rows top first, no padding) at the target
// size; empty when the target is larger than the source either way or a size is not positive.
std::unique_ptr<uint8_t[]> DownsampleBytes(const uint8_t* pixels, int bytesPerPixel, int sourceWidth,
                                           int sourceHeight, int targetWidth, int targetHeight);

// The size a picture of width x height takes: divided, rounded down to powers of two, made square, then
// held to the limits (a limit of 0 is no limit). Divisors below 1 count as 1.
void SurfaceTargetSize(int width, int height, int divisor, int minWidth, int maxWidth, int minHeight,
                       int maxHeight, bool powerOfTwo, bool square, int& outWidth, int& outHeight);

class Surface
{
public:
    // Blit modes of the scaled and clipped blits.
    static constexpr int kBlitPlain = 0;
    static constexpr int kBlitNoTearing = 1;

    // The texture format that a load with no pixel format uses; the texture manager points it at its
    // current texture format. Null: such loads fail.
    static const platform::gfx::SurfaceDesc* sCurrentTextureFormat;

    Surface();
    virtual ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Refills the existing surface from the file it was last loaded from, in the back buffer's format,
    // held to 640 x 480.
    virtual bool Reload();

    // An empty system-memory texture surface in the back buffer's format.
    bool Init(int width, int height);
    // Takes over a surface made elsewhere (a back buffer, a subclass's own) and reads its description.
    bool Attach(std::shared_ptr<platform::gfx::Surface> surface);

    // Loads a ".bmp", ".tga" or ".vkb" file (or the cache file of the image) into this surface, converted
    // to `format` (null: sCurrentTextureFormat) and scaled by the divisor and limits. With `create` a new
    // surface (with `mipMapLevels` levels below it when above 0) is made, else the existing one is filled.
    bool LoadFromFile(const Filename& fileName, uint32_t caps, const platform::gfx::SurfaceDesc* format,
                      bool palettise, int divisor, int minWidth, int maxWidth, int minHeight, int maxHeight,
                      bool powerOfTwo, bool square, int mipMapLevels, bool create);
    // True when LoadFromFile would find the image file or, with the cache folder in use, its cache file.
    static bool IsImageThere(const Filename& fileName);
    // Adds to `endings` what follows `stem`'s name, lower-cased, in the names of the files IsImageThere could
    // find for an image whose name begins with `stem` and whose type is `extension` ("bmp", "tga"): the
    // images and, with the cache folder in use, their cache files. Files of other names beginning so may be
    // among them. One query of the finder and at most one listing of the cache folder: no look per name.
    static void CollectImageNameEndings(const Filename& stem, const char* extension,
                                        std::vector<std::string>& endings);
    // Fills this surface (and with `create`, makes it first) from a converted image ("loadtex").
    bool CreateFromImage(SurfaceCache& image, const platform::gfx::SurfaceDesc& format, uint32_t caps,
                         int divisor, int minWidth, int maxWidth, int minHeight, int maxHeight,
                         bool powerOfTwo, bool square, int mipMapLevels, bool create);
    // Makes a palettised surface from raw pixels (3 bytes blue, green, red; or 4 with the first skipped),
    // with a popularity palette. RGB targets are refused with a log line.
    bool CreateFromPixels(const uint8_t* pixels, int bytesPerPixel, int width, int height,
                          const platform::gfx::SurfaceDesc& format, uint32_t caps, int divisor, int minWidth,
                          int maxWidth, int minHeight, int maxHeight, bool powerOfTwo, bool square);
    // A new texture surface of `format` at the given size (with mip levels when above 0).
    bool CreateTextureSurface(const platform::gfx::SurfaceDesc& format, uint32_t caps, int width, int height,
                              int mipMapLevels);
    // Gives the surface a palette of `count` colours 0x00RRGGBB (the rest black); failure frees the surface.
    bool CreatePalette(const uint32_t* colors, int count, uint32_t paletteCaps);

    // Source colour key; counts the pixels equal to it into mTransparentShare.
    bool SetTransparentValue(uint32_t value);
    bool SetColorKeyColor(int red, int green, int blue, int alpha);
    // The pixel value of a colour on this surface (0 when the description cannot be read).
    uint32_t ColorToValue(int red, int green, int blue, int alpha);
    bool IsRGB();
    bool GetSurfaceDesc();

    // Whole-surface lock; the row pitch is mDescription.pitch.
    bool Lock(uint8_t*& out);
    bool Unlock();
    bool Restore();
    // Colour fill of a rectangle (null: the whole surface) with a raw pixel value.
    bool FillRect(const platform::gfx::Rect* rect, uint32_t value);
    // Back to empty: no colour key, no alpha, no surface.
    void Free();

    // Blits of this surface into `destination`; destination coordinates are offset by its origin, and this
    // surface's colour key is used when it has one.
    bool BlitNoScaleNoClip(Surface& destination, int x, int y);
    bool BlitNoScale(Surface& destination, int x, int y, int mode);
    bool BlitNoScaleNoClipFromRect(const platform::gfx::Rect& source, Surface& destination, int x, int y);
    bool BlitToRect(Surface& destination, const platform::gfx::Rect& destinationRect, int mode);
    bool BlitFromRectToRect(const platform::gfx::Rect& source, Surface& destination,
                            const platform::gfx::Rect& destinationRect, int mode);

    // The display surface; one object serves for locking, blits, fills, palette and colour key.
    std::shared_ptr<platform::gfx::Surface> mSurface;
    platform::gfx::SurfaceDesc mDescription;
    uint8_t* mLockPointer = nullptr;
    // The image the surface was last loaded from (what Reload reloads).
    Filename mFileName;
    bool mbMipMapped = false;
    int mOriginX = 0;
    int mOriginY = 0;
    int mWidth = 0;
    int mHeight = 0;
    uint32_t mTextureMemory = 0;
    float mTransparentShare = 0.0f;  // percent of the pixels equal to the colour key
    bool mbHasColorKey = false;
    bool mbHasAlpha = false;  // a 4-4-4-4 image copied unchanged into a 4-4-4-4 surface
    Color mColorKeyColor;

protected:
    // Reads the cache file of `cacheSource` (in the cache folder or found by the file finder) into `image`,
    // unless the image `imageName` is found and is newer than it.
    bool LoadCached(const Filename& imageName, const Filename& cacheSource, SurfaceCache& image);
};
