// The converted picture: conversion from bitmap and targa pixels, the popularity palette, the box filter
// and the surface cache file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/renderer/BMPImage.h"
#include "common/renderer/SurfaceCache.h"
#include "common/renderer/TGA.h"
#include "core/ByteOrder.h"
#include "tests/support/TempDir.h"
#include "tools/writers/ImageWriter.h"

namespace
{
// Builds a 5-6-5 picture by hand, so a test can choose exact pixel words without converting bytes.
// The channel widths go in with the pixels because packing and unpacking follow them. Pixels are
// listed row by row, and nothing here checks that their number is width times height.
SurfaceCache From565(uint32_t width, uint32_t height, std::vector<uint16_t> pixels)
{
    SurfaceCache cache;
    cache.mWidth = width;
    cache.mHeight = height;
    cache.mRedBits = 5;
    cache.mGreenBits = 6;
    cache.mBlueBits = 5;
    cache.mPixels16 = std::move(pixels);
    return cache;
}

// A failed write is reported but does not stop the test, so the caller may go on with a short
// string.
std::string WriteToString(const SurfaceCache& cache)
{
    std::ostringstream out(std::ios::binary);
    EXPECT_TRUE(cache.Write(out));
    return out.str();
}

bool ReadFromString(SurfaceCache& cache, const std::string& bytes)
{
    std::istringstream in(bytes, std::ios::binary);
    return cache.Read(in);
}

void ExpectSame(const SurfaceCache& a, const SurfaceCache& b)
{
    EXPECT_EQ(a.mWidth, b.mWidth);
    EXPECT_EQ(a.mHeight, b.mHeight);
    EXPECT_EQ(a.mbPalettised, b.mbPalettised);
    EXPECT_EQ(a.mRedBits, b.mRedBits);
    EXPECT_EQ(a.mGreenBits, b.mGreenBits);
    EXPECT_EQ(a.mBlueBits, b.mBlueBits);
    EXPECT_EQ(a.mAlphaBits, b.mAlphaBits);
    EXPECT_EQ(a.mPixels16, b.mPixels16);
    EXPECT_EQ(a.mPixels8, b.mPixels8);
    // Palettes are compared when both pictures are palettised; a difference in the flag itself has
    // been reported by then.
    if (a.mbPalettised && b.mbPalettised)
    {
        EXPECT_TRUE(std::equal(std::begin(a.mPalette), std::end(a.mPalette), std::begin(b.mPalette)));
    }
}
}  // namespace

TEST(SurfaceCacheTest, BitmapPixelsBecomeExact565)
{
    // Blue, green, red bytes; with four bytes a pixel the first is skipped.
    const std::vector<uint8_t> bgr = {0xFF, 0x00, 0x00, 0x00, 0xFF, 0x00, 0x00, 0x00, 0xFF, 0x0F, 0x84, 0x42};
    // The last pixel is red 0x42 >> 3 = 8, green 0x84 >> 2 = 33 and blue 0x0F >> 3 = 1, which pack
    // to 0x4421.
    const std::vector<uint16_t> expected = {0x001F, 0x07E0, 0xF800,
                                            (0x42 >> 3) << 11 | (0x84 >> 2) << 5 | (0x0F >> 3)};
    SurfaceCache cache;
    cache.FromRGB(bgr.data(), 3, 2, 2);
    EXPECT_EQ(cache.mPixels16, expected);
    EXPECT_EQ(cache.mRedBits, 5u);
    EXPECT_EQ(cache.mGreenBits, 6u);
    EXPECT_EQ(cache.mAlphaBits, 0u);

    // The extra leading byte is 0x99 rather than zero, so reading it as blue would change the
    // result of all four pixels.
    std::vector<uint8_t> xbgr;
    for (std::size_t i = 0; i < bgr.size(); i += 3)
        xbgr.insert(xbgr.end(), {0x99, bgr[i], bgr[i + 1], bgr[i + 2]});
    SurfaceCache four;
    four.FromRGB(xbgr.data(), 4, 2, 2);
    EXPECT_EQ(four.mPixels16, expected);
}

TEST(SurfaceCacheTest, TargaPixelsBecomeExact4444)
{
    // Bytes are blue, green, red, alpha, and the high four bits of each are kept: 0x40, 0x30,
    // 0x20, 0x10 give 0x4321. The second pixel's alpha of 0x0C becomes 0, so the low bits are cut
    // off and not rounded.
    tools::ImagePixels bgra{2, 1, {0x10, 0x20, 0x30, 0x40, 0xFF, 0xEE, 0xDD, 0x0C}};
    std::istringstream in(tools::Tga32Bytes(bgra), std::ios::binary);
    TGA image;
    ASSERT_TRUE(image.Read(in));
    SurfaceCache cache;
    ASSERT_TRUE(cache.FromTGA(image, false));
    EXPECT_EQ(cache.mPixels16, (std::vector<uint16_t>{0x4321, 0x0DEF}));
    EXPECT_EQ(cache.mAlphaBits, 4u);
    EXPECT_FALSE(cache.mbPalettised);
}

TEST(SurfaceCacheTest, EightBitBitmapsConvertThroughTheirPalette)
{
    // The first pixel uses entry 1, blue, and the second entry 0, red. The crossed order shows up
    // a conversion that ignores the indexes.
    const std::string file = tools::Bmp8Bytes({2, 1, {1, 0}}, {0x00FF0000, 0x000000FF}, {true, 2});
    std::istringstream in(file, std::ios::binary);
    BMPImage image;
    ASSERT_EQ(image.Read(in), BMPImage::kOk);
    SurfaceCache cache;
    ASSERT_TRUE(cache.FromBMP(image, true));
    EXPECT_EQ(cache.mPixels16, (std::vector<uint16_t>{0x001F, 0xF800}));
    EXPECT_TRUE(cache.mbPalettised);
    ASSERT_EQ(cache.mPixels8.size(), 2u);
    // 0xFF comes back as 0xF8 because palette colours lose their low three bits. Looking the
    // colour up through the pixel's index keeps the test free of which colour comes first.
    EXPECT_EQ(cache.mPalette[cache.mPixels8[0]], 0x000000F8u);
    EXPECT_EQ(cache.mPalette[cache.mPixels8[1]], 0x00F80000u);
}

TEST(SurfaceCacheTest, PackAndUnpackFollowTheChannelLayout)
{
    SurfaceCache rgb = From565(1, 1, {0});
    // Red 31 << 11, green 32 << 5 and blue 1 make 0xFC01. The alpha argument leaves no trace, as
    // this layout has no alpha bits.
    EXPECT_EQ(rgb.PackPixel(0xFF, 0x80, 0x08, 0xFF), 0xFC01);
    int r, g, b, a;
    rgb.UnpackPixel(0xFC01, r, g, b, a);
    // Unpacking shifts a channel back to the top of its byte and leaves the low bits zero, so 31
    // becomes 0xF8 and not 0xFF.
    EXPECT_EQ(r, 0xF8);
    EXPECT_EQ(g, 0x80);
    EXPECT_EQ(b, 0x08);
    EXPECT_EQ(a, 0);

    SurfaceCache argb;
    argb.mRedBits = argb.mGreenBits = argb.mBlueBits = argb.mAlphaBits = 4;
    // Alpha takes the highest four bits, then red, green and blue: 7, 1, 3, 5.
    EXPECT_EQ(argb.PackPixel(0x12, 0x34, 0x56, 0x78), 0x7135);
    argb.UnpackPixel(0x7135, r, g, b, a);
    EXPECT_EQ(r, 0x10);
    EXPECT_EQ(g, 0x30);
    EXPECT_EQ(b, 0x50);
    EXPECT_EQ(a, 0x70);
}

TEST(SurfaceCacheTest, PaletteKeepsTheMostFrequentColoursAndMapsTheRestToTheNearest)
{
    // 256 colours twice each, then 44 rarer colours once each, each one step of blue from a frequent one.
    std::vector<uint8_t> bgr;
    auto add = [&](int b, int g, int r) {
        bgr.insert(bgr.end(), {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r)});
    };
    // Eight blues, eight greens and four reds make 256 different colours. Two whole passes give
    // each a count of two while the order of first meeting stays that of i.
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < 256; ++i)
            add((i % 8) * 32, ((i / 8) % 8) * 32, (i / 64) * 64);
    // A step of 8 survives the loss of the low three bits, so these count as colours of their own.
    // That makes 300 colours, 44 more than the palette holds.
    for (int i = 0; i < 44; ++i)
        add((i % 8) * 32 + 8, ((i / 8) % 8) * 32, 0);
    const uint32_t count = static_cast<uint32_t>(bgr.size() / 3);
    SurfaceCache cache;
    cache.FromRGB(bgr.data(), 3, count, 1);
    cache.BuildPalette(bgr.data(), 3, count, 1);
    ASSERT_TRUE(cache.mbPalettised);
    ASSERT_EQ(cache.mPixels8.size(), count);
    // The frequent colours own the palette in the order first met (equal counts).
    for (int i = 0; i < 256; ++i)
    {
        const uint32_t expected = (static_cast<uint32_t>((i / 64) * 64) << 16) |
                                  (static_cast<uint32_t>(((i / 8) % 8) * 32) << 8) |
                                  static_cast<uint32_t>((i % 8) * 32);
        EXPECT_EQ(cache.mPalette[i], expected) << i;
        EXPECT_EQ(cache.mPixels8[static_cast<std::size_t>(i)], i);
    }
    // The rare pixels start behind the 2 * 256 frequent ones. Rare colour i is 8 of blue away from
    // entry i and 24 from the next blue, so it must map to i.
    for (int i = 0; i < 44; ++i)
        EXPECT_EQ(cache.mPixels8[512 + static_cast<std::size_t>(i)], i) << i;
}

TEST(SurfaceCacheTest, NearestPaletteIndexTakesTheFirstOfEqualDistances)
{
    // The entries left at zero are black, which is 8 of red and 8 of green from the colour sought.
    // They tie with entries 1 and 2 as well, and the lowest index still has to win.
    uint32_t palette[256] = {};
    palette[0] = 0x00FFFFFF;
    palette[1] = 0x00100000;
    palette[2] = 0x00001000;
    uint32_t color = 0x00080800;  // 16 from entries 1 and 2 both
    EXPECT_EQ(NearestPaletteIndex(palette, color), 1u);
    // The colour argument is also a result: the call replaces it with the chosen entry's colour.
    EXPECT_EQ(color, 0x00100000u);
    color = 0x00001000;
    EXPECT_EQ(NearestPaletteIndex(palette, color), 2u);
}

TEST(SurfaceCacheTest, ResizeAveragesBlocksAndKeepsKeyPixelsApart)
{
    const uint16_t key = 0xF81F;  // magenta
    // 4 x 4: top-left block greys 0x08 and 0x18 per channel; top-right holds a key pixel.
    auto grey = [](int v) { return static_cast<uint16_t>(((v >> 3) << 11) | ((v >> 2) << 5) | (v >> 3)); };
    SurfaceCache cache = From565(4, 4,
                                 {grey(0x08), grey(0x18), grey(0x40), key,         //
                                  grey(0x18), grey(0x08), grey(0x40), grey(0x40),  //
                                  grey(0x80), grey(0x80), grey(0xF8), grey(0xF8),  //
                                  grey(0x80), grey(0x80), grey(0xF8), grey(0xF8)});
    // The greys of the top-left block average (8 + 24 + 24 + 8) / 4 = 16, or 0x10. In the
    // top-right block a single key pixel makes the whole result the key; averaging it in would
    // give a tint that no longer matches the key.
    ASSERT_TRUE(cache.Resize(2, 2, true, Color(255, 0, 255, 0)));
    EXPECT_EQ(cache.mWidth, 2u);
    EXPECT_EQ(cache.mHeight, 2u);
    EXPECT_EQ(cache.mPixels16,
              (std::vector<uint16_t>{cache.PackPixel(0x10, 0x10, 0x10, 0), key, grey(0x80), grey(0xF8)}));

    // Without a key, magenta is a colour like another and is averaged with black, to 0x7C in red
    // and blue.
    SurfaceCache unkeyed = From565(2, 1, {key, 0});
    ASSERT_TRUE(unkeyed.Resize(1, 1, false, Color()));
    EXPECT_EQ(unkeyed.mPixels16, (std::vector<uint16_t>{unkeyed.PackPixel(0xF8 / 2, 0, 0xF8 / 2, 0)}));
}

TEST(SurfaceCacheTest, ResizeByUnevenRatiosCoversEverySourcePixelOnce)
{
    // 5 -> 2 columns: blocks of 2 and 3.
    auto grey = [](int v) { return static_cast<uint16_t>(((v >> 3) << 11) | ((v >> 2) << 5) | (v >> 3)); };
    // The first block averages 0x10 and 0x30 to 0x20. Blocks of 3 and 2 would give 0x40 instead,
    // so the result shows where the split lies.
    SurfaceCache cache = From565(5, 1, {grey(0x10), grey(0x30), grey(0x80), grey(0x80), grey(0x80)});
    ASSERT_TRUE(cache.Resize(2, 1, false, Color()));
    EXPECT_EQ(cache.mPixels16, (std::vector<uint16_t>{grey(0x20), grey(0x80)}));
}

TEST(SurfaceCacheTest, ResizeRefusesGrowingAndEmptySizes)
{
    SurfaceCache cache = From565(2, 2, {1, 2, 3, 4});
    EXPECT_FALSE(cache.Resize(3, 2, false, Color()));
    EXPECT_FALSE(cache.Resize(2, 3, false, Color()));
    EXPECT_FALSE(cache.Resize(0, 1, false, Color()));
    // A refused resize must leave the picture as it was, so the sizes have to be checked before
    // the pixels are touched.
    EXPECT_EQ(cache.mPixels16, (std::vector<uint16_t>{1, 2, 3, 4}));
}

TEST(SurfaceCacheTest, ResizingAPalettisedPictureRebuildsItsIndexes)
{
    // The first two rows of the 4 x 4 picture are blue and the last two red. 0xF8 has no low bits
    // to lose, so the palette holds it exactly.
    std::vector<uint8_t> bgr;
    for (int i = 0; i < 16; ++i)
        bgr.insert(bgr.end(),
                   {static_cast<uint8_t>(i < 8 ? 0xF8 : 0), 0, static_cast<uint8_t>(i < 8 ? 0 : 0xF8)});
    SurfaceCache cache;
    cache.FromRGB(bgr.data(), 3, 4, 4);
    cache.BuildPalette(bgr.data(), 3, 4, 4);
    ASSERT_TRUE(cache.Resize(2, 2, false, Color()));
    // The 16 old indexes describe the old size; after the resize there must be one for each of the
    // four new pixels.
    ASSERT_EQ(cache.mPixels8.size(), 4u);
    EXPECT_EQ(cache.mPalette[cache.mPixels8[0]], 0x000000F8u);  // top half blue
    EXPECT_EQ(cache.mPalette[cache.mPixels8[3]], 0x00F80000u);  // bottom half red
}

TEST(SurfaceCacheTest, CacheFileReadsBackIdentically)
{
    std::vector<uint8_t> bgr;
    for (int i = 0; i < 12; ++i)
        bgr.insert(bgr.end(), {static_cast<uint8_t>(i * 20), static_cast<uint8_t>(255 - i * 9),
                               static_cast<uint8_t>(i * 3)});
    for (bool palettised : {false, true})
    {
        SurfaceCache cache;
        cache.FromRGB(bgr.data(), 3, 4, 3);
        if (palettised)
            cache.BuildPalette(bgr.data(), 3, 4, 3);
        const std::string bytes = WriteToString(cache);
        // A 16-byte header, then for a palettised picture 256 entries of four bytes and 12
        // one-byte indexes, then 16 bytes more and 12 pixels of two bytes. That is 56 bytes plain
        // and 1092 palettised.
        EXPECT_EQ(bytes.size(), 16u + (palettised ? 1024u + 12u : 0u) + 16u + 24u);
        SurfaceCache back;
        ASSERT_TRUE(ReadFromString(back, bytes));
        ExpectSame(cache, back);
    }
    // The pictures above have no alpha bits, so this one shows that the alpha width survives the
    // file too.
    SurfaceCache argb;
    argb.mRedBits = argb.mGreenBits = argb.mBlueBits = argb.mAlphaBits = 4;
    argb.mWidth = 1;
    argb.mHeight = 1;
    argb.mPixels16 = {0xA5C3};
    SurfaceCache back;
    ASSERT_TRUE(ReadFromString(back, WriteToString(argb)));
    ExpectSame(argb, back);
}

TEST(SurfaceCacheTest, ReadRefusesBadOrShortFiles)
{
    SurfaceCache small = From565(2, 2, {1, 2, 3, 4});
    const std::string good = WriteToString(small);
    // Patches a fresh copy of the good file, so a case differs from it in one 32-bit word.
    auto patched = [&](std::size_t at, uint32_t value)
    {
        std::string bytes = good;
        StoreU32(bytes, at, value);
        return bytes;
    };
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // The huge height makes 2 * 0x40000000 pixels of two bytes, which is 2^32 and would wrap to 0
    // in 32-bit arithmetic. A height of 100 needs 400 bytes of pixels where the file has 8.
    // Setting the palettised word to 1 asks for a palette and indexes that the file does not hold.
    const Case cases[] = {
        {"empty", ""},
        {"inside the header", good.substr(0, 10)},
        {"zero width", patched(4, 0)},
        {"huge height", patched(8, 0x40000000)},
        {"taller than the file", patched(8, 100)},
        {"palettised 2", patched(12, 2)},
        {"palettised without a palette", patched(12, 1)},
        {"6-6-4 channels", patched(16, 6)},
        {"pixels cut short", good.substr(0, good.size() - 1)},
    };
    for (const Case& c : cases)
    {
        // A capture for each case keeps an earlier case's log line from satisfying the check
        // below.
        testsupport::LogCapture log;
        SurfaceCache cache;
        EXPECT_FALSE(ReadFromString(cache, c.bytes)) << c.what;
        EXPECT_TRUE(cache.mPixels16.empty()) << c.what;
        EXPECT_FALSE(log.Text().empty()) << c.what;
    }
    // The unpatched bytes must still load, which ties the refusals above to the patches.
    SurfaceCache back;
    EXPECT_TRUE(ReadFromString(back, good));

    // A stream that is already bad stands for a failed disk write, which Write has to report.
    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_FALSE(small.Write(broken));
}
