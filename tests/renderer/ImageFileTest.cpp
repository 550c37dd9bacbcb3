// The bitmap and targa readers: every layout they accept, and short, corrupt or hostile files.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "common/renderer/BMPImage.h"
#include "common/renderer/TGA.h"
#include "core/ByteOrder.h"
#include "tests/support/TempDir.h"
#include "tools/writers/ImageWriter.h"

namespace
{
// Blue, green, red bytes where every pixel differs: b = x * 16 + y, g = 200 - x, r = 7 * y.
tools::ImagePixels Gradient(int width, int height, int bytesPerPixel)
{
    tools::ImagePixels image{width, height, {}};
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            // The casts keep the low byte, so on wide images blue repeats every 16 columns. Green
            // still differs for each of up to 256 columns and red for each of up to 256 rows, so a
            // swapped row or column shows in the comparison.
            image.bytes.push_back(static_cast<uint8_t>(x * 16 + y));
            image.bytes.push_back(static_cast<uint8_t>(200 - x));
            image.bytes.push_back(static_cast<uint8_t>(7 * y));
            if (bytesPerPixel == 4)
                image.bytes.push_back(static_cast<uint8_t>(255 - 3 * x - y));
        }
    }
    return image;
}

// Wraps the bytes in a binary stream, so a cut or patched string takes the same path as a whole
// image, and hands back the reader's result code.
uint32_t ReadBmp(BMPImage& image, const std::string& bytes)
{
    std::istringstream in(bytes, std::ios::binary);
    return image.Read(in);
}

bool ReadTga(TGA& image, const std::string& bytes)
{
    std::istringstream in(bytes, std::ios::binary);
    return image.Read(in);
}

// Call this only after a read that succeeded: the length comes from the header fields and is not
// checked against the buffer. The copy has no row padding, so it compares directly with the
// writer's source pixels.
std::vector<uint8_t> Pixels(const BMPImage& image)
{
    const std::size_t n = static_cast<std::size_t>(image.infoHeader.width) * image.infoHeader.height *
                          static_cast<std::size_t>(image.BytesPerPixel());
    return {image.pixels.get(), image.pixels.get() + n};
}

// The targa's memory pixels back in the file's blue, green, red, alpha order.
std::vector<uint8_t> FilePixels(const TGA& image)
{
    // Each pixel in memory is four bytes with alpha first, so p[1], p[2], p[3], p[0] puts blue,
    // green and red back in front and alpha last. Row order is left as held.
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < static_cast<std::size_t>(image.mWidth) * image.mHeight; ++i)
    {
        const uint8_t* p = image.mPixels.get() + 4 * i;  // alpha, blue, green, red
        out.insert(out.end(), {p[1], p[2], p[3], p[0]});
    }
    return out;
}

void Patch32(std::string& bytes, std::size_t at, uint32_t value)
{
    StoreU32(bytes, at, value);
}

// Writes exactly two bytes, low byte first, so a neighbouring 16-bit field keeps its value.
void Patch16(std::string& bytes, std::size_t at, uint32_t value)
{
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}
}  // namespace

TEST(BMPImageTest, TwentyFourBitRowsComeOutTopFirstWithoutPadding)
{
    // Widths whose rows need 0, 3, 2 and 1 bytes of padding, with the header's image size given and left 0.
    for (int width : {4, 1, 2, 5})
    {
        for (bool fillSize : {true, false})
        {
            // Three bytes a pixel make rows of 12, 3, 6 and 15 bytes, which fill up to 12, 4, 8
            // and 16 in the file. Three rows rather than one make both a wrong row order and a
            // wrong stride visible.
            const tools::ImagePixels source = Gradient(width, 3, 3);
            BMPImage image;
            ASSERT_EQ(ReadBmp(image, tools::Bmp24Bytes(source, {fillSize, 0})), BMPImage::kOk) << width;
            EXPECT_TRUE(image.loaded);
            EXPECT_EQ(image.infoHeader.width, width);
            EXPECT_EQ(image.infoHeader.height, 3);
            EXPECT_EQ(Pixels(image), source.bytes) << "width " << width << " size given " << fillSize;
        }
    }
}

TEST(BMPImageTest, EightBitImagesKeepTheirIndexesAndPalette)
{
    // Three indexes a row need one padding byte, and the second row mirrors the first, so the
    // comparison also covers padding and row order at one byte a pixel.
    tools::ImagePixels indexes{3, 2, {0, 1, 2, 2, 1, 0}};
    const std::vector<uint32_t> palette = {0x00102030, 0x00405060, 0x00708090};
    // All 256 entries, and only the three used.
    for (uint32_t used : {0u, 3u})
    {
        BMPImage image;
        ASSERT_EQ(ReadBmp(image, tools::Bmp8Bytes(indexes, palette, {true, used})), BMPImage::kOk);
        // A used-colour count of 0 in the header stands for the full table of an 8-bit image, so
        // the reader reports 256 and not the 0 it read.
        EXPECT_EQ(image.colorCount, used == 0 ? 256 : 3);
        EXPECT_EQ(Pixels(image), indexes.bytes);
        // Entries are given to the writer as 0x00RRGGBB and held blue first: 0x00405060 comes out
        // as 0x60, 0x50, 0x40.
        EXPECT_EQ(image.palette[1][0], 0x60);  // blue
        EXPECT_EQ(image.palette[1][1], 0x50);
        EXPECT_EQ(image.palette[1][2], 0x40);
    }
}

TEST(BMPImageTest, ReadsAFileLaidOutByAnotherProgram)
{
    // 2 x 2, 24 bits: bottom row blue, white; top row red, green; two padding bytes a row.
    const unsigned char file[] = {'B',  'M',  70,   0,    0, 0, 0,  0, 0,    0, 54,   0,    0,    0,
                                  40,   0,    0,    0,    2, 0, 0,  0, 2,    0, 0,    0,    1,    0,
                                  24,   0,    0,    0,    0, 0, 16, 0, 0,    0, 0x13, 0x0B, 0,    0,
                                  0x13, 0x0B, 0,    0,    0, 0, 0,  0, 0,    0, 0,    0,    0xFF, 0,
                                  0,    0xFF, 0xFF, 0xFF, 0, 0, 0,  0, 0xFF, 0, 0xFF, 0,    0,    0};
    BMPImage image;
    ASSERT_EQ(ReadBmp(image, std::string(reinterpret_cast<const char*>(file), sizeof(file))), BMPImage::kOk);
    // The file holds blue, white and then red, green, since its bottom row comes first. The reader
    // turns the rows round, so the expected bytes are red, green, blue, white, each pixel still in
    // blue, green, red order and the two padding bytes of each row gone.
    const std::vector<uint8_t> expected = {0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(Pixels(image), expected);
}

TEST(BMPImageTest, LaterInfoHeaderVersionsAreSkippedToThePalette)
{
    // A 124-byte info header: 84 more bytes after the first 40, then the palette.
    const tools::ImagePixels indexes{2, 2, {0, 1, 1, 0}};
    std::string file = tools::Bmp8Bytes(indexes, {0x00102030, 0x00405060}, {true, 2});
    // Byte 54 is the end of the 14-byte file header and the first 40 bytes of the info header. The
    // filler is 0x7F rather than zero so that taking it for palette entries would give wrong
    // colours. Only the info header's size field is patched afterwards; the pixel offset in the
    // file header stays as written, so the palette and pixels have to be found by reading on past
    // the longer header.
    file.insert(54, std::string(84, '\x7F'));
    Patch32(file, 14, 124);
    BMPImage image;
    ASSERT_EQ(ReadBmp(image, file), BMPImage::kOk);
    EXPECT_EQ(image.palette[1][0], 0x60);
    EXPECT_EQ(Pixels(image), indexes.bytes);
}

TEST(BMPImageTest, RefusesBadHeadersWithTheirCodes)
{
    const std::string good = tools::Bmp24Bytes(Gradient(4, 4, 3));
    struct Case
    {
        const char* what;
        std::size_t at;
        int bytes;
        uint32_t value;
        uint32_t code;
    };
    // Offsets count from the start of the file: 14 is the info header's size, 18 the width, 22 the
    // height, 26 the planes, 28 the bit count and 30 the compression. The codes separate values
    // refused for themselves from believable ones the file cannot back: a height of 400 asks for
    // 400 rows of 12 bytes where 48 bytes exist, so it ends as kBadStream, while 0x7FFFFFFF is
    // kBadSize.
    const Case cases[] = {
        {"two planes", 26, 2, 2, BMPImage::kBadStream},
        {"16 bits", 28, 2, 16, BMPImage::kBadBitCount},
        {"32 bits", 28, 2, 32, BMPImage::kBadBitCount},
        {"run-length compressed", 30, 4, 1, BMPImage::kCompressed},
        {"negative height", 22, 4, static_cast<uint32_t>(-4), BMPImage::kBadSize},
        {"zero width", 18, 4, 0, BMPImage::kBadSize},
        {"negative width", 18, 4, 0x80000000u, BMPImage::kBadSize},
        {"huge height", 22, 4, 0x7FFFFFFFu, BMPImage::kBadSize},
        {"taller than the file", 22, 4, 400, BMPImage::kBadStream},
        {"12-byte info header", 14, 4, 12, BMPImage::kBadSize},
        {"info header past the end", 14, 4, 1000, BMPImage::kBadStream},
        {"huge info header", 14, 4, 0x10000000, BMPImage::kBadSize},
    };
    for (const Case& c : cases)
    {
        std::string bytes = good;
        // The field's width matters: planes and bit count are adjacent 16-bit fields, so a 32-bit
        // write of 2 at offset 26 would also clear the bit count and the case would no longer test
        // the planes alone.
        if (c.bytes == 2)
            Patch16(bytes, c.at, c.value);
        else
            Patch32(bytes, c.at, c.value);
        testsupport::LogCapture log;
        BMPImage image;
        EXPECT_EQ(ReadBmp(image, bytes), c.code) << c.what;
        EXPECT_FALSE(image.loaded) << c.what;
        EXPECT_FALSE(log.Text().empty()) << c.what;
    }
}

TEST(BMPImageTest, RefusesShortFilesAndBadPalettes)
{
    const std::string good24 = tools::Bmp24Bytes(Gradient(5, 3, 3));
    const std::string good8 = tools::Bmp8Bytes({2, 2, {0, 1, 1, 0}}, {0xFF, 0xFF00}, {true, 2});
    std::string tooManyColours = good8;
    // Offset 46 holds the number of colours used. An 8-bit index reaches 256 entries at most, so
    // 300 has to be refused before that many entries are stored.
    Patch32(tooManyColours, 46, 300);
    struct Case
    {
        const char* what;
        std::string bytes;
        uint32_t code;
    };
    // good24 is 54 header bytes and three rows of 15 bytes plus one of padding, 102 in all; taking
    // off 3 removes the last padding byte and two pixel bytes. good8 has its two palette entries
    // in bytes 54 to 61, so a cut at 58 leaves just the first.
    const Case cases[] = {
        {"empty", "", BMPImage::kBadStream},
        {"inside the headers", good24.substr(0, 40), BMPImage::kBadStream},
        {"without pixels", good24.substr(0, 54), BMPImage::kBadStream},
        {"one byte short", good24.substr(0, good24.size() - 3), BMPImage::kBadStream},
        {"inside the palette", good8.substr(0, 58), BMPImage::kBadStream},
        {"300 colours used", tooManyColours, BMPImage::kBadSize},
    };
    for (const Case& c : cases)
    {
        BMPImage image;
        EXPECT_EQ(ReadBmp(image, c.bytes), c.code) << c.what;
        EXPECT_FALSE(image.loaded) << c.what;
    }
    // The last row may end without its padding.
    BMPImage image;
    EXPECT_EQ(ReadBmp(image, good24.substr(0, good24.size() - 1)), BMPImage::kOk);
}

TEST(BMPImageTest, WriteGivesBackWhatReadTook)
{
    const std::string file = tools::Bmp8Bytes({4, 2, {0, 1, 2, 3, 3, 2, 1, 0}}, {1, 2, 3, 4}, {true, 4});
    BMPImage image;
    ASSERT_EQ(ReadBmp(image, file), BMPImage::kOk);
    // Rows held top first go out as held: with rows in file order the file comes back byte for byte.
    std::vector<uint8_t> fileOrder = {3, 2, 1, 0, 0, 1, 2, 3};
    // Four 8-bit pixels fill a row without padding, so the eight bytes fit the buffer exactly.
    // Write does not turn rows round as Read does, hence the swap by hand before comparing with
    // the file.
    std::copy(fileOrder.begin(), fileOrder.end(), image.pixels.get());
    std::ostringstream out(std::ios::binary);
    EXPECT_EQ(image.Write(out), BMPImage::kOk);
    EXPECT_EQ(out.str(), file);

    std::ostringstream broken;
    broken.setstate(std::ios::badbit);
    EXPECT_EQ(image.Write(broken), BMPImage::kBadStream);
}

TEST(TGATest, PlainAndRunLengthFilesInEitherRowOrderDecodeAlike)
{
    // Rows with runs, single pixels and a run longer than one packet.
    tools::ImagePixels source = Gradient(140, 3, 4);
    // Copies pixel 9 of the top row over pixels 10 to 139, which gives 131 equal pixels in a row.
    // A packet holds at most 128, so the run has to be split. The other two rows keep differing
    // neighbours.
    for (int x = 10; x < 140; ++x)
        std::copy_n(&source.bytes[4 * 9], 4, &source.bytes[4 * x]);
    for (bool runLength : {false, true})
    {
        for (bool topFirst : {false, true})
        {
            TGA image;
            ASSERT_TRUE(ReadTga(image, tools::Tga32Bytes(source, {runLength, topFirst, "id text", {}})));
            EXPECT_EQ(image.mWidth, 140u);
            EXPECT_EQ(image.mHeight, 3u);
            EXPECT_EQ(image.mPixelKind, TGA::kTrueColor);
            // The flag records how the file stored its rows and not how they lie in memory: the
            // pixels come out top first for both orders, as the comparison below requires.
            EXPECT_EQ(image.mbBottomUp, !topFirst);
            EXPECT_EQ(FilePixels(image), source.bytes) << "rle " << runLength << " top first " << topFirst;
        }
    }
}

TEST(TGATest, MemoryHoldsAlphaBlueGreenRed)
{
    tools::ImagePixels one{1, 1, {0x10, 0x20, 0x30, 0x40}};
    TGA image;
    ASSERT_TRUE(ReadTga(image, tools::Tga32Bytes(one)));
    // Looks at the raw bytes without FilePixels, since that helper assumes the very order being
    // pinned down here.
    const std::vector<uint8_t> memory(image.mPixels.get(), image.mPixels.get() + 4);
    EXPECT_EQ(memory, (std::vector<uint8_t>{0x40, 0x10, 0x20, 0x30}));
}

TEST(TGATest, AColourMapIsReadAndSkipped)
{
    tools::ImagePixels source = Gradient(3, 2, 4);
    TGA image;
    ASSERT_TRUE(ReadTga(image, tools::Tga32Bytes(source, {false, true, "", {0x00112233, 0x00445566}})));
    EXPECT_EQ(image.mColorMapLength, 2u);
    // Map entries are held from the high colour byte down, 0x44 first for 0x00445566, the reverse
    // of the bitmap palette, where index 0 is blue.
    EXPECT_EQ(image.mColorMap[1][0], 0x44);
    EXPECT_EQ(image.mColorMap[1][2], 0x66);
    EXPECT_EQ(FilePixels(image), source.bytes);
}

TEST(TGATest, ARunMayCarryOnIntoTheNextRow)
{
    // 2 x 2, bottom row first: one run of three pixels, then one raw pixel.
    const unsigned char file[] = {0, 0, 10, 0, 0,    0, 0, 0, 0, 0,    0, 0, 2, 0,
                                  2, 0, 32, 8, 0x82, 1, 2, 3, 4, 0x00, 5, 6, 7, 8};
    TGA image;
    ASSERT_TRUE(ReadTga(image, std::string(reinterpret_cast<const char*>(file), sizeof(file))));
    // 0x82 is a run of 2 + 1 = 3 pixels and 0x00 one raw pixel. The run fills the bottom row and
    // the left of the top row, and the raw pixel lands top right. Seen top first that is run, raw,
    // run, run.
    EXPECT_EQ(FilePixels(image), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 1, 2, 3, 4}));
}

TEST(TGATest, RefusesWhatItDoesNotDecode)
{
    const std::string good = tools::Tga32Bytes(Gradient(4, 4, 4), {false, false, "", {}});
    const std::string goodRle = tools::Tga32Bytes(Gradient(4, 4, 4), {true, false, "", {}});
    // Works on its own copy of the bytes, so the good file stays whole for the next case and calls
    // can be nested to change two bytes.
    auto with = [](std::string bytes, std::size_t at, uint8_t value)
    {
        bytes[at] = static_cast<char>(value);
        return bytes;
    };
    std::string sixteenBitMap = tools::Tga32Bytes(Gradient(2, 2, 4), {false, false, "", {0x123456}});
    sixteenBitMap[7] = 16;
    std::string mapFromEntryOne = tools::Tga32Bytes(Gradient(2, 2, 4), {false, false, "", {0x123456}});
    mapFromEntryOne[3] = 1;
    // The header alone claims 8000 x 8000 pixels, 256,000,000 bytes at four each, while the data
    // is one five-byte packet giving two pixels. The claim must lead to a refusal and not to a
    // picture that is mostly unfilled.
    std::string hugeRle = goodRle.substr(0, 18);
    Patch16(hugeRle, 12, 8000);
    Patch16(hugeRle, 14, 8000);
    hugeRle += std::string("\x81\x01\x02\x03\x04", 5);
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    // Header bytes changed here: 0 is the id length, 1 the map type, 2 the image type, 5 the low
    // byte of the map length, 12 and 13 the width, 16 the bits a pixel and 17 the descriptor. The
    // cases that cut the data short keep a valid header, so they fail only once pixels are being
    // read.
    const Case cases[] = {
        {"empty", ""},
        {"short header", good.substr(0, 17)},
        {"24 bits", with(good, 16, 24)},
        {"16 bits", with(good, 16, 16)},
        {"12 bits", with(good, 16, 12)},
        {"colour-mapped image", with(good, 2, 1)},
        {"grey image", with(good, 2, 3)},
        {"run-length colour-mapped image", with(goodRle, 2, 9)},
        {"colour map type 2", with(good, 1, 2)},
        {"descriptor 64", with(good, 17, 64)},
        {"16-bit colour map", sixteenBitMap},
        {"colour map from entry 1", mapFromEntryOne},
        {"map length without a map", with(good, 5, 4)},
        {"zero width", with(with(good, 12, 0), 13, 0)},
        {"plain pixels cut short", good.substr(0, good.size() - 1)},
        {"run-length pixels cut short", goodRle.substr(0, goodRle.size() - 2)},
        {"id field past the end", with(good.substr(0, 18), 0, 200)},
        {"8000 x 8000 from a few bytes", hugeRle},
    };
    for (const Case& c : cases)
    {
        testsupport::LogCapture log;
        TGA image;
        EXPECT_FALSE(ReadTga(image, c.bytes)) << c.what;
        // A refused read must leave no pixel buffer, even when it fails partway through the
        // pixels, so callers can take a null pointer as no image.
        EXPECT_FALSE(image.mPixels) << c.what;
        EXPECT_FALSE(log.Text().empty()) << c.what;
    }
}
