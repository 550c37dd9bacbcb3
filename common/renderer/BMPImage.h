// An uncompressed Windows bitmap (8 or 24 bits per pixel) held as its two headers, its palette and its
// pixels (rows top first, no padding). Reads bitmap files, and writes the record back out as held.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>

// The 14-byte file header as in the file.
struct BitmapFileHeader
{
    uint16_t type = 0;
    uint32_t size = 0;
    uint16_t reserved1 = 0;
    uint16_t reserved2 = 0;
    uint32_t offBits = 0;
};

// The 40-byte info header as in the file.
struct BitmapInfoHeader
{
    uint32_t size = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t planes = 0;
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    int32_t xPelsPerMeter = 0;
    int32_t yPelsPerMeter = 0;
    uint32_t clrUsed = 0;
    uint32_t clrImportant = 0;
};

struct BMPImage
{
    // Results of Read and Write.
    static constexpr uint32_t kOk = 0;
    static constexpr uint32_t kBadStream = 1;    // ended or broken stream (also a short file), planes not 1
    static constexpr uint32_t kBadBitCount = 2;  // neither 8 nor 24 bits
    static constexpr uint32_t kCompressed = 3;   // compressed bitmaps are refused
    static constexpr uint32_t kNoMemory = 4;
    static constexpr uint32_t kBadSize =
        5;  // size not positive or too large, too many colours, odd info header

    // Larger sides are refused.
    static constexpr int32_t kMaxSide = 8192;
    // Info headers of later versions (up to this size) are read by their first 40 bytes.
    static constexpr uint32_t kMaxInfoHeader = 1024;

    BMPImage() = default;
    ~BMPImage() = default;
    BMPImage(const BMPImage&) = delete;
    BMPImage& operator=(const BMPImage&) = delete;

    uint32_t Read(std::istream& in);
    // Headers, palette (8 bits) and the pixel buffer as held: the caller provides rows in file order and
    // widths whose rows need no padding.
    uint32_t Write(std::ostream& out) const;

    int BytesPerPixel() const { return infoHeader.bitCount == 8 ? 1 : 3; }

    BitmapFileHeader fileHeader;
    BitmapInfoHeader infoHeader;
    int32_t colorCount = 0;
    uint8_t palette[256][4] = {};  // blue, green, red, reserved
    std::unique_ptr<uint8_t[]> pixels;
    bool loaded = false;
};
