/*
 * Holds a picture as 16-bit pixels, 5-6-5 without alpha or 4-4-4-4 with it, and optionally as
 * 8-bit indexes into a 256-colour palette, and moves both forms to and from a binary stream. A
 * picture enters through FromBMP, FromTGA or Read; Resize can then shrink it and Write stores it.
 * The channel bit counts set on entry decide how PackPixel and UnpackPixel treat each 16-bit
 * value, so they must match the pixels held. The 16-bit pixels are the master copy: after a resize
 * the 8-bit ones are rebuilt from them. The two free functions at the top do the palette work and
 * need no SurfaceCache object.
 */
#include "common/renderer/SurfaceCache.h"

#include <algorithm>
#include <cstdlib>

#include "common/renderer/BMPImage.h"
#include "common/renderer/TGA.h"
#include "core/BinaryStream.h"
#include "core/Debugger.h"

using namespace binio;

namespace
{
// The box that target index `index` covers along one axis: an accumulator gains the source length and
// gives up the target length as often as it fits; each give-up is one source line.
struct BoxWalk
{
    // target must be above 0, or the loop in Step would never end. When source is at least target,
    // each step covers one line or more, and after target steps the counts add up to source.
    uint32_t source;
    uint32_t target;
    uint32_t accumulator = 0;
    uint32_t next = 0;

    // First source line and count of the next target line.
    void Step(uint32_t& first, uint32_t& count)
    {
        accumulator += source;
        count = 0;
        while (accumulator >= target)
        {
            accumulator -= target;
            ++count;
        }
        first = next;
        next += count;
    }
};
}  // namespace

// Compares by the sum of the absolute channel differences, ignoring the top byte. The first of
// equally near entries wins. The colour passed in is overwritten with the entry chosen, and
// palette[0] is read even when count is 0, so the palette needs at least one entry.
uint32_t NearestPaletteIndex(const uint32_t* palette, uint32_t& color, int count)
{
    const int red = static_cast<int>((color >> 16) & 0xFF);
    const int green = static_cast<int>((color >> 8) & 0xFF);
    const int blue = static_cast<int>(color & 0xFF);
    uint32_t best = 0;
    // A negative distance means that no entry has been looked at yet, so the first one is always
    // taken.
    int bestDistance = -1;
    for (int i = 0; i < count; ++i)
    {
        const uint32_t entry = palette[i];
        const int distance = std::abs(red - static_cast<int>((entry >> 16) & 0xFF)) +
                             std::abs(green - static_cast<int>((entry >> 8) & 0xFF)) +
                             std::abs(blue - static_cast<int>(entry & 0xFF));
        if (bestDistance < 0 || distance < bestDistance)
        {
            best = static_cast<uint32_t>(i);
            bestDistance = distance;
            if (distance == 0)
                break;
        }
    }
    color = palette[best];
    return best;
}

// Works in two passes: the first counts the pixels per colour reduced to 5 bits a channel, the
// second writes one index per pixel. The caller provides room for paletteSize entries, after
// clamping to 1..256, and for width * height indexes. Returns how many entries hold a colour from
// the picture.
int BuildPopularityPalette(const uint8_t* pixels, int bytesPerPixel, uint32_t width, uint32_t height,
                           int paletteSize, uint32_t* palette, uint8_t* indexes)
{
    // One slot for each 15-bit key, 5 bits per channel.
    constexpr int kKeys = 32768;
    struct Slot
    {
        int index = -1;
        uint32_t color = 0;
        uint32_t count = 0;
    };
    paletteSize = std::clamp(paletteSize, 1, 256);
    std::vector<Slot> slots(kKeys);
    std::vector<uint16_t> distinct;
    const std::size_t pixelCount = static_cast<std::size_t>(width) * height;
    // Four-byte pixels carry an extra byte in front, so blue, green and red start one byte later.
    const int skip = bytesPerPixel == 4 ? 1 : 0;
    auto keyOf = [&](std::size_t i, uint8_t& r, uint8_t& g, uint8_t& b)
    {
        const uint8_t* p = pixels + i * static_cast<std::size_t>(bytesPerPixel) + skip;
        b = p[0];
        g = p[1];
        r = p[2];
        return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    };
    for (std::size_t i = 0; i < pixelCount; ++i)
    {
        uint8_t r, g, b;
        Slot& slot = slots[keyOf(i, r, g, b)];
        // The first pixel of a key also records its colour, with the low three bits of each
        // channel cleared. Pixels sharing a key therefore share one colour, and white is stored as
        // 0xF8F8F8.
        if (slot.count++ == 0)
        {
            distinct.push_back(keyOf(i, r, g, b));
            slot.color = (static_cast<uint32_t>(r & 0xF8) << 16) | (static_cast<uint32_t>(g & 0xF8) << 8) |
                         (b & 0xF8u);
        }
    }
    // Equal counts keep the order in which the colours were first met.
    std::stable_sort(distinct.begin(), distinct.end(),
                     [&](uint16_t a, uint16_t b) { return slots[a].count > slots[b].count; });
    const int used = std::min(static_cast<int>(distinct.size()), paletteSize);
    // Entries beyond the colours found stay black.
    std::fill(palette, palette + paletteSize, 0u);
    for (int i = 0; i < used; ++i)
    {
        slots[distinct[static_cast<std::size_t>(i)]].index = i;
        palette[i] = slots[distinct[static_cast<std::size_t>(i)]].color;
    }
    for (std::size_t i = 0; i < pixelCount; ++i)
    {
        uint8_t r, g, b;
        Slot& slot = slots[keyOf(i, r, g, b)];
        // Only colours that did not make the palette get here, which means the palette is full and
        // the search meets no black filler. The result is kept in the slot, so each such colour is
        // searched for once.
        if (slot.index < 0)
        {
            // A copy is passed because NearestPaletteIndex overwrites its argument.
            uint32_t color = slot.color;
            slot.index = static_cast<int>(NearestPaletteIndex(palette, color, paletteSize));
        }
        indexes[i] = static_cast<uint8_t>(slot.index);
    }
    return used;
}

// Drops the pixels but leaves the size, the channel bits and the palette entries as they were.
void SurfaceCache::Free()
{
    mPixels16.clear();
    mPixels16.shrink_to_fit();
    mPixels8.clear();
    mPixels8.shrink_to_fit();
    mbPalettised = false;
}

bool SurfaceCache::FromBMP(const BMPImage& image, bool palettise)
{
    // Negative sizes become 0 and are refused below, before anything in this object has changed.
    const uint32_t width = static_cast<uint32_t>(std::max(image.infoHeader.width, 0));
    const uint32_t height = static_cast<uint32_t>(std::max(image.infoHeader.height, 0));
    if (!image.pixels || width == 0 || height == 0)
        return false;
    const uint8_t* source = image.pixels.get();
    std::vector<uint8_t> expanded;
    // Any other bit count is read as three bytes per pixel, with no padding between rows.
    if (image.infoHeader.bitCount == 8)
    {
        // Palettised bitmaps go through their palette to blue, green, red.
        expanded.resize(static_cast<std::size_t>(width) * height * 3);
        for (std::size_t i = 0; i < static_cast<std::size_t>(width) * height; ++i)
        {
            const uint8_t* entry = image.palette[source[i]];
            expanded[3 * i] = entry[0];
            expanded[3 * i + 1] = entry[1];
            expanded[3 * i + 2] = entry[2];
        }
        source = expanded.data();
    }
    FromRGB(source, 3, width, height);
    // The palette is built from the full source bytes and not from the 5-6-5 pixels just packed.
    // FromRGB leaves the palettised flag alone, so both branches have to set it.
    if (palettise)
        BuildPalette(source, 3, width, height);
    else
        mbPalettised = false;
    return true;
}

bool SurfaceCache::FromTGA(const TGA& image, bool palettise)
{
    if (!image.mPixels || image.mWidth == 0 || image.mHeight == 0)
        return false;
    // The 16-bit pixels keep 4 bits of alpha. The palette form has none, since the palette builder
    // skips the first byte of four-byte pixels.
    FromARGB(image.mPixels.get(), image.mWidth, image.mHeight);
    if (palettise)
        BuildPalette(image.mPixels.get(), static_cast<int>(image.mBytesPerPixel), image.mWidth,
                     image.mHeight);
    else
        mbPalettised = false;
    return true;
}

// Packs to 5-6-5 by dropping the low bits of each channel. Blue 0x10, green 0x80, red 0xFF gives
// 31 << 11, 32 << 5 and 2, together 0xFC02.
bool SurfaceCache::FromRGB(const uint8_t* pixels, int bytesPerPixel, uint32_t width, uint32_t height)
{
    mWidth = width;
    mHeight = height;
    mRedBits = 5;
    mGreenBits = 6;
    mBlueBits = 5;
    mAlphaBits = 0;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    mPixels16.resize(count);
    const int skip = bytesPerPixel == 4 ? 1 : 0;
    for (std::size_t i = 0; i < count; ++i)
    {
        const uint8_t* p = pixels + i * static_cast<std::size_t>(bytesPerPixel) + skip;
        mPixels16[i] = static_cast<uint16_t>(((p[2] >> 3) << 11) | ((p[1] >> 2) << 5) | (p[0] >> 3));
    }
    return true;
}

// Packs to 4-4-4-4 with alpha in the top four bits. The bytes 0xFF, 0x10, 0x80, 0xFF give 0xFF81.
bool SurfaceCache::FromARGB(const uint8_t* pixels, uint32_t width, uint32_t height)
{
    mWidth = width;
    mHeight = height;
    mRedBits = mGreenBits = mBlueBits = mAlphaBits = 4;
    const std::size_t count = static_cast<std::size_t>(width) * height;
    mPixels16.resize(count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const uint8_t* p = pixels + 4 * i;  // alpha, blue, green, red
        mPixels16[i] = static_cast<uint16_t>(((p[0] >> 4) << 12) | ((p[3] >> 4) << 8) | ((p[2] >> 4) << 4) |
                                             (p[1] >> 4));
    }
    return true;
}

void SurfaceCache::BuildPalette(const uint8_t* pixels, int bytesPerPixel, uint32_t width, uint32_t height)
{
    mPixels8.resize(static_cast<std::size_t>(width) * height);
    BuildPopularityPalette(pixels, bytesPerPixel, width, height, 256, mPalette, mPixels8.data());
    mbPalettised = true;
}

// Maps the 16-bit pixels onto the palette already held, without choosing new colours. Alpha plays
// no part, so pixels that differ only in alpha get the same index.
void SurfaceCache::Palettize()
{
    mPixels8.resize(mPixels16.size());
    // One entry for each possible 16-bit value, so the palette is searched once per distinct pixel
    // value and not once per pixel.
    std::vector<int> memo(65536, -1);
    for (std::size_t i = 0; i < mPixels16.size(); ++i)
    {
        int& index = memo[mPixels16[i]];
        if (index < 0)
        {
            int r, g, b, a;
            UnpackPixel(mPixels16[i], r, g, b, a);
            uint32_t color =
                (static_cast<uint32_t>(r) << 16) | (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
            index = static_cast<int>(NearestPaletteIndex(mPalette, color));
        }
        mPixels8[i] = static_cast<uint8_t>(index);
    }
}

// Any channel layout other than 5-6-5 is packed as 4-4-4-4. In 5-6-5 the alpha is dropped.
uint16_t SurfaceCache::PackPixel(int red, int green, int blue, int alpha) const
{
    red = Color::Clamp(red);
    green = Color::Clamp(green);
    blue = Color::Clamp(blue);
    alpha = Color::Clamp(alpha);
    if (mRedBits == 5 && mGreenBits == 6 && mBlueBits == 5 && mAlphaBits == 0)
        return static_cast<uint16_t>(((red >> 3) << 11) | ((green >> 2) << 5) | (blue >> 3));
    return static_cast<uint16_t>(((alpha & 0xF0) << 8) | ((red >> 4) << 8) | ((green >> 4) << 4) |
                                 (blue >> 4));
}

// The reverse of PackPixel, with the bits lost in packing returned as 0: a full 5-bit red of 31
// comes back as 248, not 255. In 5-6-5 the alpha is reported as 0.
void SurfaceCache::UnpackPixel(uint16_t pixel, int& red, int& green, int& blue, int& alpha) const
{
    if (mRedBits == 5 && mGreenBits == 6 && mBlueBits == 5 && mAlphaBits == 0)
    {
        red = (pixel >> 8) & 0xF8;
        green = (pixel >> 3) & 0xFC;
        blue = (pixel & 0x1F) * 8;
        alpha = 0;
        return;
    }
    alpha = (pixel >> 8) & 0xF0;
    red = (pixel >> 4) & 0xF0;
    green = pixel & 0xF0;
    blue = (pixel & 0xF) << 4;
}

bool SurfaceCache::Resize(uint32_t width, uint32_t height, bool useKey, Color keyColor)
{
    // Only shrinking is possible. A larger target would give some boxes no source line, and the
    // average below would then divide by 0.
    if (width == 0 || height == 0 || width > mWidth || height > mHeight)
        return false;
    // The key is packed in the picture's own layout so that it can be compared with stored pixels
    // directly. Colours that differ only in the dropped bits count as the key too.
    const uint16_t key =
        useKey ? PackPixel(keyColor.GetRed(), keyColor.GetGreen(), keyColor.GetBlue(), keyColor.GetAlpha())
               : 0;
    std::vector<uint16_t> resized(static_cast<std::size_t>(width) * height);
    BoxWalk rows{mHeight, height};
    for (uint32_t j = 0; j < height; ++j)
    {
        uint32_t firstRow = 0, rowCount = 0;
        rows.Step(firstRow, rowCount);
        // The column walk starts afresh for each target row, while the row walk runs on through
        // the whole picture.
        BoxWalk columns{mWidth, width};
        for (uint32_t i = 0; i < width; ++i)
        {
            uint32_t firstColumn = 0, columnCount = 0;
            columns.Step(firstColumn, columnCount);
            uint32_t sums[4] = {0, 0, 0, 0};
            uint32_t count = 0;
            for (uint32_t y = firstRow; y < firstRow + rowCount; ++y)
            {
                for (uint32_t x = firstColumn; x < firstColumn + columnCount; ++x)
                {
                    const uint16_t p = mPixels16[static_cast<std::size_t>(y) * mWidth + x];
                    if (useKey && p == key)
                        continue;
                    int r, g, b, a;
                    UnpackPixel(p, r, g, b, a);
                    sums[0] += static_cast<uint32_t>(r);
                    sums[1] += static_cast<uint32_t>(g);
                    sums[2] += static_cast<uint32_t>(b);
                    sums[3] += static_cast<uint32_t>(a);
                    ++count;
                }
            }
            uint16_t& out = resized[static_cast<std::size_t>(j) * width + i];
            // The counts differ only if the box held a key pixel. A single one turns the whole
            // target pixel into the key, so the key colour is never blended into its neighbours: a
            // 2 x 2 box with one key pixel counts 3 of 4.
            if (count == rowCount * columnCount)
            {
                out = PackPixel(static_cast<int>(sums[0] / count), static_cast<int>(sums[1] / count),
                                static_cast<int>(sums[2] / count), static_cast<int>(sums[3] / count));
            }
            else
            {
                out = key;
            }
        }
    }
    mWidth = width;
    mHeight = height;
    mPixels16 = std::move(resized);
    // Must follow the swap of the 16-bit pixels, because Palettize takes both its size and its
    // colours from them.
    if (mbPalettised)
        Palettize();
    return true;
}

// The old picture is dropped first, and the new size, flag and pixels are set only once the whole
// file has been read. A failed read therefore leaves an empty, unpalettised picture of size 0 x 0.
bool SurfaceCache::Read(std::istream& in)
{
    Free();
    mWidth = mHeight = 0;
    uint32_t version = 0, width = 0, height = 0, palettised = 0;
    if (!in || !ReadU32(in, version) || !ReadU32(in, width) || !ReadU32(in, height) ||
        !ReadU32(in, palettised))
    {
        LogLine("SurfaceCache::Read() : the file ends inside its header");
        return false;
    }
    // Limiting the sides first also bounds the byte count worked out from them.
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide || palettised > 1)
    {
        LogLine("SurfaceCache::Read() : bad header (", width, " x ", height, ", palettised ", palettised,
                ")");
        return false;
    }
    const uint64_t pixels = static_cast<uint64_t>(width) * height;
    // The palette takes 1024 bytes and the indexes one per pixel, then come four 4-byte channel
    // sizes and two bytes per pixel. A palettised 4 x 2 picture needs 1024 + 8 + 16 + 16 = 1064.
    // Checking this before the buffers are sized keeps a short file from causing a large
    // allocation.
    const uint64_t needed = (palettised ? 1024 + pixels : 0) + 16 + pixels * 2;
    if (!HasBytes(in, needed))
    {
        LogLine("SurfaceCache::Read() : the file is too short for ", width, " x ", height, " pixels");
        return false;
    }
    std::vector<uint8_t> pixels8;
    if (palettised)
    {
        uint8_t bytes[1024];
        if (!ReadBytes(in, bytes, sizeof(bytes)))
        {
            LogLine("SurfaceCache::Read() : the file ends inside its palette");
            return false;
        }
        for (int i = 0; i < 256; ++i)
        {
            mPalette[i] = static_cast<uint32_t>(bytes[4 * i]) |
                          (static_cast<uint32_t>(bytes[4 * i + 1]) << 8) |
                          (static_cast<uint32_t>(bytes[4 * i + 2]) << 16) |
                          (static_cast<uint32_t>(bytes[4 * i + 3]) << 24);
        }
        pixels8.resize(pixels);
        if (!ReadBytes(in, pixels8.data(), pixels8.size()))
        {
            LogLine("SurfaceCache::Read() : the file ends inside its 8-bit pixels");
            return false;
        }
    }
    uint32_t bits[4] = {};
    for (uint32_t& b : bits)
    {
        if (!ReadU32(in, b))
        {
            LogLine("SurfaceCache::Read() : the file ends inside its channel sizes");
            return false;
        }
    }
    // Only the two layouts that PackPixel and UnpackPixel can handle are accepted.
    const bool is565 = bits[0] == 5 && bits[1] == 6 && bits[2] == 5 && bits[3] == 0;
    const bool is4444 = bits[0] == 4 && bits[1] == 4 && bits[2] == 4 && bits[3] == 4;
    if (!is565 && !is4444)
    {
        LogLine("SurfaceCache::Read() : unknown channel sizes ", bits[0], "-", bits[1], "-", bits[2], "-",
                bits[3]);
        return false;
    }
    std::vector<uint8_t> raw(pixels * 2);
    if (!ReadBytes(in, raw.data(), raw.size()))
    {
        LogLine("SurfaceCache::Read() : the file ends inside its 16-bit pixels");
        return false;
    }
    mVersion = version;
    mWidth = width;
    mHeight = height;
    mbPalettised = palettised != 0;
    mRedBits = bits[0];
    mGreenBits = bits[1];
    mBlueBits = bits[2];
    mAlphaBits = bits[3];
    mPixels8 = std::move(pixels8);
    mPixels16.resize(pixels);
    // Pixels are stored low byte first and put together by hand, so the result does not depend on
    // the machine's byte order.
    for (std::size_t i = 0; i < mPixels16.size(); ++i)
        mPixels16[i] = static_cast<uint16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
    return true;
}

// Writes the fields in the order in which Read takes them. The version field is always written as
// 0, whatever mVersion holds.
bool SurfaceCache::Write(std::ostream& out) const
{
    if (!out)
        return false;
    const std::size_t pixels = static_cast<std::size_t>(mWidth) * mHeight;
    // Refuses a picture whose pixel arrays do not match its size, as after Free, before any byte
    // is written.
    if (mPixels16.size() != pixels || (mbPalettised && mPixels8.size() != pixels))
        return false;
    WriteU32(out, 0);
    WriteU32(out, mWidth);
    WriteU32(out, mHeight);
    WriteU32(out, mbPalettised ? 1 : 0);
    if (mbPalettised)
    {
        for (uint32_t color : mPalette)
            WriteU32(out, color);
        out.write(reinterpret_cast<const char*>(mPixels8.data()), static_cast<std::streamsize>(pixels));
    }
    WriteU32(out, mRedBits);
    WriteU32(out, mGreenBits);
    WriteU32(out, mBlueBits);
    WriteU32(out, mAlphaBits);
    std::string raw(pixels * 2, '\0');
    for (std::size_t i = 0; i < pixels; ++i)
    {
        raw[2 * i] = static_cast<char>(mPixels16[i] & 0xFF);
        raw[2 * i + 1] = static_cast<char>(mPixels16[i] >> 8);
    }
    out.write(raw.data(), static_cast<std::streamsize>(raw.size()));
    // A stream that has failed stays failed, so this one test also covers the earlier writes.
    return static_cast<bool>(out);
}
