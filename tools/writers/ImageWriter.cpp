/*
 * Encodes pixel arrays as BMP and TGA files in memory and offers small helpers to create, edit and
 * halve 24-bit images. Both BMP depths share one encoder, and the Write functions pass the
 * finished bytes to WriteFileAtomically. Pixels are held top row first, without row padding and
 * with blue before green and red. The encoders take all sizes from width and height, so the bytes
 * must hold that many pixels.
 */
#include "tools/writers/ImageWriter.h"

#include <algorithm>
#include <cstring>

#include "core/ByteOrder.h"
#include "platform/sys/FileSystem.h"

namespace tools
{
namespace
{
std::string BmpBytes(const ImagePixels& image, int bytesPerPixel, const std::vector<uint32_t>* palette,
                     const BmpOptions& options)
{
    const uint32_t rowBytes = static_cast<uint32_t>(image.width * bytesPerPixel);
    // BMP rows end on a four-byte boundary. Five pixels of three bytes make 15 bytes, padded to
    // 16.
    const uint32_t paddedRow = (rowBytes + 3u) & ~3u;
    const uint32_t imageBytes = paddedRow * static_cast<uint32_t>(image.height);
    uint32_t paletteEntries = 0;
    if (palette)
        paletteEntries = options.colorsUsed == 0 ? 256u : std::min(options.colorsUsed, 256u);
    // The pixels start after the 14-byte file header, the 40-byte info header and four bytes per
    // palette entry, so at 54 without a palette and at 1078 with 256 entries.
    const uint32_t offset = 54 + paletteEntries * 4;

    std::string out;
    out += "BM";
    AppendU32(out, offset + imageBytes);
    AppendU16(out, 0);
    AppendU16(out, 0);
    AppendU32(out, offset);
    AppendU32(out, 40);
    AppendU32(out, static_cast<uint32_t>(image.width));
    // A positive height declares the rows as stored bottom first, which the pixel loop below has
    // to match.
    AppendU32(out, static_cast<uint32_t>(image.height));
    AppendU16(out, 1);
    AppendU16(out, static_cast<uint32_t>(bytesPerPixel * 8));
    AppendU32(out, 0);
    AppendU32(out, options.fillImageSize ? imageBytes : 0);
    // Horizontal and vertical resolution in pixels per metre, about 72 per inch.
    AppendU32(out, 2835);
    AppendU32(out, 2835);
    AppendU32(out, palette ? options.colorsUsed : 0);
    AppendU32(out, 0);
    // Entries are stored blue, green, red and a zero byte. A palette shorter than the table is
    // filled up with black so that the pixel offset above stays right.
    for (uint32_t i = 0; i < paletteEntries; ++i)
    {
        const uint32_t color = i < palette->size() ? (*palette)[i] : 0;
        out.push_back(static_cast<char>(color & 0xFF));
        out.push_back(static_cast<char>((color >> 8) & 0xFF));
        out.push_back(static_cast<char>((color >> 16) & 0xFF));
        out.push_back('\0');
    }
    for (int y = image.height - 1; y >= 0; --y)
    {
        const char* row =
            reinterpret_cast<const char*>(image.bytes.data()) + static_cast<std::size_t>(y) * rowBytes;
        out.append(row, rowBytes);
        out.append(paddedRow - rowBytes, '\0');
    }
    return out;
}

void AppendPixel(std::string& out, const uint8_t* p)
{
    out.append(reinterpret_cast<const char*>(p), 4);
}
}  // namespace

// Storing the low byte first turns 0xRRGGBB into the blue, green, red order that the 24-bit
// encoder expects.
ImagePixels SolidImage(int width, int height, uint32_t rgb)
{
    ImagePixels image;
    image.width = width;
    image.height = height;
    image.bytes.reserve(static_cast<size_t>(width) * height * 3);
    for (int i = 0; i < width * height; ++i)
    {
        image.bytes.push_back(static_cast<uint8_t>(rgb));
        image.bytes.push_back(static_cast<uint8_t>(rgb >> 8));
        image.bytes.push_back(static_cast<uint8_t>(rgb >> 16));
    }
    return image;
}

// The position must lie inside the image, as it is not checked here. Each colour value keeps only
// its low eight bits.
void SetPixel(ImagePixels& bgr, int x, int y, int red, int green, int blue)
{
    uint8_t* pixel = &bgr.bytes[(static_cast<size_t>(y) * bgr.width + x) * 3];
    pixel[0] = static_cast<uint8_t>(blue);
    pixel[1] = static_cast<uint8_t>(green);
    pixel[2] = static_cast<uint8_t>(red);
}

// Takes the top left pixel of each 2 by 2 block without blending. An odd last column or row is
// dropped, so a width of 5 gives 2, read from columns 0 and 2, and a width of 1 gives an empty
// image.
ImagePixels HalfSize(const ImagePixels& bgr)
{
    ImagePixels half = SolidImage(bgr.width / 2, bgr.height / 2);
    for (int y = 0; y < half.height; ++y)
    {
        for (int x = 0; x < half.width; ++x)
        {
            const uint8_t* from = &bgr.bytes[(static_cast<size_t>(y * 2) * bgr.width + x * 2) * 3];
            SetPixel(half, x, y, from[2], from[1], from[0]);
        }
    }
    return half;
}

// Treats black as empty and rounds the size up, so a width of 5 gives 3 and thin details at the
// edge survive. Each result pixel copies the first non-black one of its block, unblended, which
// keeps exact colours intact.
ImagePixels HalfSizeKeyed(const ImagePixels& bgr)
{
    ImagePixels half = SolidImage((bgr.width + 1) / 2, (bgr.height + 1) / 2);
    for (int y = 0; y < half.height; ++y)
    {
        for (int x = 0; x < half.width; ++x)
        {
            // Visits the block as top left, top right, bottom left, bottom right. If none
            // qualifies, the pixel keeps the fill from SolidImage.
            for (int i = 0; i < 4; ++i)
            {
                const int fromX = x * 2 + i % 2;
                const int fromY = y * 2 + i / 2;
                // With an odd size the last block hangs over the edge of the source.
                if (fromX >= bgr.width || fromY >= bgr.height)
                    continue;
                const uint8_t* from = &bgr.bytes[(static_cast<size_t>(fromY) * bgr.width + fromX) * 3];
                if (from[0] == 0 && from[1] == 0 && from[2] == 0)
                    continue;
                SetPixel(half, x, y, from[2], from[1], from[0]);
                break;
            }
        }
    }
    return half;
}

std::string Bmp24Bytes(const ImagePixels& bgr, const BmpOptions& options)
{
    return BmpBytes(bgr, 3, nullptr, options);
}

std::string Bmp8Bytes(const ImagePixels& indexes, const std::vector<uint32_t>& palette,
                      const BmpOptions& options)
{
    return BmpBytes(indexes, 1, &palette, options);
}

bool WriteBmp24(std::string_view dosPath, const ImagePixels& bgr)
{
    return platform::WriteFileAtomically(dosPath, Bmp24Bytes(bgr));
}

bool WriteBmp8(std::string_view dosPath, const ImagePixels& indexes, const std::vector<uint32_t>& palette)
{
    return platform::WriteFileAtomically(dosPath, Bmp8Bytes(indexes, palette));
}

std::string Tga32Bytes(const ImagePixels& bgra, const TgaOptions& options)
{
    // The header has one byte for the id's length and 16 bits for the colour map's, so both are
    // cut to what those fields can state.
    const std::string id = options.id.substr(0, 255);
    const std::size_t mapLength = std::min<std::size_t>(options.colorMap.size(), 65535);
    std::string out;
    out.push_back(static_cast<char>(id.size()));
    out.push_back(mapLength > 0 ? 1 : 0);
    // Image type 10 is run-length coded true colour and type 2 is uncompressed true colour. The
    // pixels hold their own colours either way, so a colour map is only extra data ahead of them.
    out.push_back(options.runLength ? 10 : 2);
    AppendU16(out, 0);
    AppendU16(out, static_cast<uint32_t>(mapLength));
    out.push_back(mapLength > 0 ? 24 : 0);
    AppendU16(out, 0);
    AppendU16(out, 0);
    AppendU16(out, static_cast<uint32_t>(bgra.width));
    AppendU16(out, static_cast<uint32_t>(bgra.height));
    out.push_back(32);
    // The low bits declare eight alpha bits per pixel, and 0x20 marks rows stored top first. The
    // row loop below must follow the same option.
    out.push_back(static_cast<char>(8 | (options.topFirst ? 0x20 : 0)));
    out += id;
    for (std::size_t i = 0; i < mapLength; ++i)
    {
        const uint32_t color = options.colorMap[i];
        out.push_back(static_cast<char>(color & 0xFF));
        out.push_back(static_cast<char>((color >> 8) & 0xFF));
        out.push_back(static_cast<char>((color >> 16) & 0xFF));
    }
    for (int r = 0; r < bgra.height; ++r)
    {
        const int y = options.topFirst ? r : bgra.height - 1 - r;
        const uint8_t* row = bgra.bytes.data() + static_cast<std::size_t>(y) * bgra.width * 4;
        if (!options.runLength)
        {
            out.append(reinterpret_cast<const char*>(row), static_cast<std::size_t>(bgra.width) * 4);
            continue;
        }
        // Compares all four bytes, so pixels that differ only in alpha do not join a run. Runs are
        // sought within one row, so no packet crosses into the next.
        auto same = [&](int a, int b) { return std::memcmp(row + 4 * a, row + 4 * b, 4) == 0; };
        int x = 0;
        while (x < bgra.width)
        {
            int run = 1;
            while (x + run < bgra.width && run < 128 && same(x, x + run))
                ++run;
            if (run >= 2)
            {
                // The high bit marks a run packet and the other seven hold the length less one,
                // hence the limit of 128. Three equal pixels become 0x82 and one pixel.
                out.push_back(static_cast<char>(0x80 | (run - 1)));
                AppendPixel(out, row + 4 * x);
                x += run;
                continue;
            }
            // Raw pixels up to the next pair of equal ones.
            int count = 1;
            // The first pixel is already known to differ from its neighbour or to end the row. For
            // A B C C the count stops at 2, giving a raw packet of A and B, and the next pass
            // writes C C as a run.
            while (x + count < bgra.width && count < 128 &&
                   !(x + count + 1 < bgra.width && same(x + count, x + count + 1)))
                ++count;
            out.push_back(static_cast<char>(count - 1));
            for (int i = 0; i < count; ++i)
                AppendPixel(out, row + 4 * (x + i));
            x += count;
        }
    }
    return out;
}

bool WriteTga32(std::string_view dosPath, const ImagePixels& bgra, const TgaOptions& options)
{
    return platform::WriteFileAtomically(dosPath, Tga32Bytes(bgra, options));
}
}  // namespace tools
