// A picture converted for surfaces: 16-bit pixels (5-6-5, or 4-4-4-4 with alpha) and optionally an 8-bit
// palettised copy with its palette. Built from a bitmap or a targa image, scaled down with a box filter,
// and kept on disk as the surface cache file so the next run skips reading and converting the image.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "common/renderer/Color.h"

struct BMPImage;
class TGA;

// The entry of a palette (0x00RRGGBB; 256 entries unless `count` says fewer) nearest to `color` by the
// sum of channel differences, the first on a tie; `color` becomes that entry.
uint32_t NearestPaletteIndex(const uint32_t* palette, uint32_t& color, int count = 256);

// A popularity palette of at most `paletteSize` (1..256) entries over blue, green, red pixels (with 4 bytes
// per pixel the first byte is skipped): the most frequent 15-bit colours first, each entry the colour of
// the first such pixel with the low three bits of each channel cleared. `indexes` (width x height) get each
// pixel's entry, the nearest entry for colours left out. Returns the entries used; the rest of `palette`
// (paletteSize entries) is 0.
int BuildPopularityPalette(const uint8_t* pixels, int bytesPerPixel, uint32_t width, uint32_t height,
                           int paletteSize, uint32_t* palette, uint8_t* indexes);

class SurfaceCache
{
public:
    static constexpr uint32_t kMaxSide = 8192;

    SurfaceCache() = default;
    void Free();

    bool FromBMP(const BMPImage& image, bool palettise);
    bool FromTGA(const TGA& image, bool palettise);
    // 5-6-5 pixels from blue, green, red bytes (with 4 bytes per pixel the first is skipped).
    bool FromRGB(const uint8_t* pixels, int bytesPerPixel, uint32_t width, uint32_t height);
    // 4-4-4-4 pixels from alpha, blue, green, red bytes.
    bool FromARGB(const uint8_t* pixels, uint32_t width, uint32_t height);
    // A popularity palette of the image's 15-bit colours and the 8-bit pixels over it.
    void BuildPalette(const uint8_t* pixels, int bytesPerPixel, uint32_t width, uint32_t height);
    // The 8-bit pixels again from the 16-bit ones over the existing palette.
    void Palettize();

    uint16_t PackPixel(int red, int green, int blue, int alpha) const;
    void UnpackPixel(uint16_t pixel, int& red, int& green, int& blue, int& alpha) const;
    bool IsArgb4444() const { return mAlphaBits != 0; }

    // Box-filters the picture down to the new size; with `useKey`, pixels of the key colour stay out of
    // the averages and a block holding one stays the key. False when the new size is larger either way.
    bool Resize(uint32_t width, uint32_t height, bool useKey, Color keyColor);

    // The surface cache file. Read refuses bad sizes, a short file and an unknown channel layout.
    bool Read(std::istream& in);
    bool Write(std::ostream& out) const;

    uint32_t mVersion = 0;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    bool mbPalettised = false;
    uint32_t mPalette[256] = {};
    uint32_t mRedBits = 0;
    uint32_t mGreenBits = 0;
    uint32_t mBlueBits = 0;
    uint32_t mAlphaBits = 0;
    std::vector<uint16_t> mPixels16;
    std::vector<uint8_t> mPixels8;
};
