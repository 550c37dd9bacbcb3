// Writes the image files the game reads: Windows bitmaps (24-bit, or 8-bit with a palette; rows padded
// and bottom row first, as other programs write them) and 32-bit targa files (plain or run-length encoded,
// either row order, with an optional id field and colour map).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools
{
// A picture of blue, green, red(, alpha) bytes, rows top first, no padding.
struct ImagePixels
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bytes;
};

// A 24-bit picture of one colour (0x00RRGGBB); black by default.
ImagePixels SolidImage(int width, int height, uint32_t rgb = 0);
// One pixel of a 24-bit picture.
void SetPixel(ImagePixels& bgr, int x, int y, int red, int green, int blue);
// A 24-bit picture at half its width and height, every second pixel of every second row (colours
// are kept exactly, so a black colour key stays black): the 320 x 240 version of a picture.
ImagePixels HalfSize(const ImagePixels& bgr);
// A colour-keyed 24-bit picture (black transparent) at half size: each pixel is the first one of its two
// by two block that is not black, so lines one pixel wide survive; an odd width or height rounds up.
ImagePixels HalfSizeKeyed(const ImagePixels& bgr);

struct BmpOptions
{
    bool fillImageSize = true;  // false writes 0, which readers must work out themselves
    uint32_t colorsUsed = 0;    // 8-bit: palette entries written (0 = all 256)
};

// `bgr` has 3 bytes a pixel.
std::string Bmp24Bytes(const ImagePixels& bgr, const BmpOptions& options = {});
// `indexes` has 1 byte a pixel; `palette` holds 0x00RRGGBB colours (missing entries are black).
std::string Bmp8Bytes(const ImagePixels& indexes, const std::vector<uint32_t>& palette,
                      const BmpOptions& options = {});
bool WriteBmp24(std::string_view dosPath, const ImagePixels& bgr);
bool WriteBmp8(std::string_view dosPath, const ImagePixels& indexes, const std::vector<uint32_t>& palette);

struct TgaOptions
{
    bool runLength = false;
    bool topFirst = false;           // descriptor bit 5: the top row comes first in the file
    std::string id;                  // the id field (at most 255 bytes)
    std::vector<uint32_t> colorMap;  // 24-bit entries 0x00RRGGBB, colour map type 1 when not empty
};

// `bgra` has 4 bytes a pixel. Run-length packets never cross a row.
std::string Tga32Bytes(const ImagePixels& bgra, const TgaOptions& options = {});
bool WriteTga32(std::string_view dosPath, const ImagePixels& bgra, const TgaOptions& options = {});
}  // namespace tools
