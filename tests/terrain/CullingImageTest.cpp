// The culling images as the console dumps them: 8-bit grey bitmaps whose fields, palette, padded rows and
// cells are read back byte by byte; a file that cannot be written is a log line and a failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "terrain/CullingImage.h"
#include "tests/support/TempDir.h"

namespace
{
// Assembles four bytes, lowest first. Each goes through uint8_t because a plain char may be
// signed, and a byte of 0x80 or more would then spread ones over the higher bits. The caller must
// make sure that at + 3 is inside the string.
uint32_t U32(const std::string& bytes, std::size_t at)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at])) |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 1])) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 2])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

uint16_t U16(const std::string& bytes, std::size_t at)
{
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

TEST(CullingImageBmp, HeaderPaletteAndPaddedRowsOfEachSide)
{
    testsupport::TempDir dir;
    const struct
    {
        int side;
        // A bitmap row is padded to a multiple of 4 bytes: side 3 takes 4 and side 6 takes 8,
        // while 12 and 192 need no padding.
        uint32_t rowBytes;
    } cases[] = {{3, 4}, {6, 8}, {12, 12}, {192, 192}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.side);
        std::vector<uint8_t> cells(static_cast<std::size_t>(c.side) * c.side);
        // Neighbouring cells differ, so a shifted or swapped row shows up: side 3 gives 127, 1, 2,
        // then 127, 4, 5, then 127, 0, 1.
        for (std::size_t i = 0; i < cells.size(); ++i)
            cells[i] = (i % 3 == 0) ? 127 : static_cast<uint8_t>(i % 7);
        const std::string path = (dir.Path() / ("cull" + std::to_string(c.side) + ".bmp")).string();
        ASSERT_TRUE(WriteCullingImageBmp(Filename(path.c_str()), cells.data(), c.side));
        std::ifstream in(path, std::ios::binary);
        // Stream buffer iterators keep whitespace bytes, which formatted reading would skip. The
        // extra parentheses stop the line from being parsed as a function declaration.
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const uint32_t image = c.rowBytes * static_cast<uint32_t>(c.side);
        // Must be an ASSERT, since the reads below index by these sizes. Side 3 gives 54 + 1024 +
        // 12 = 1090 bytes.
        ASSERT_EQ(bytes.size(), 54u + 1024u + image);
        EXPECT_EQ(bytes.substr(0, 2), "BM");
        EXPECT_EQ(U32(bytes, 2), 54u + 1024u + image) << "file size";
        EXPECT_EQ(U32(bytes, 10), 54u + 1024u) << "pixel data offset";
        EXPECT_EQ(U32(bytes, 14), 40u);
        EXPECT_EQ(U32(bytes, 18), static_cast<uint32_t>(c.side));
        EXPECT_EQ(U32(bytes, 22), static_cast<uint32_t>(c.side));
        EXPECT_EQ(U16(bytes, 26), 1u) << "planes";
        EXPECT_EQ(U16(bytes, 28), 8u) << "bits per pixel";
        EXPECT_EQ(U32(bytes, 30), 0u) << "no compression";
        EXPECT_EQ(U32(bytes, 34), image);
        EXPECT_EQ(U32(bytes, 38), 1u);
        EXPECT_EQ(U32(bytes, 42), 1u);
        EXPECT_EQ(U32(bytes, 46), 0u);
        EXPECT_EQ(U32(bytes, 50), 0u);
        // An entry is blue, green, red and a zero byte, so entry 127 reads as 0x007F7F7F.
        for (uint32_t i : {0u, 1u, 127u, 255u})
            EXPECT_EQ(U32(bytes, 54 + 4 * i), i | i << 8 | i << 16) << "palette entry " << i;
        for (int y = 0; y < c.side; ++y)
        {
            // File row y holds cell row y with no flip. As the height is positive, viewers show
            // the first cell row at the bottom.
            const std::size_t row = 54 + 1024 + static_cast<std::size_t>(y) * c.rowBytes;
            for (int x = 0; x < c.side; ++x)
                ASSERT_EQ(static_cast<uint8_t>(bytes[row + static_cast<std::size_t>(x)]),
                          cells[static_cast<std::size_t>(y) * c.side + static_cast<std::size_t>(x)])
                    << x << ", " << y;
            for (uint32_t pad = static_cast<uint32_t>(c.side); pad < c.rowBytes; ++pad)
                EXPECT_EQ(bytes[row + pad], '\0') << "padding of row " << y;
        }
    }
}

TEST(CullingImageBmp, NothingToWriteOrNowhereToWriteFails)
{
    testsupport::TempDir dir;
    const uint8_t cells[9] = {};
    const std::string path = (dir.Path() / "none.bmp").string();
    // Null cells and a side of 0 are each refused before a file appears at the path, which the
    // stream check below confirms.
    EXPECT_FALSE(WriteCullingImageBmp(Filename(path.c_str()), nullptr, 3));
    EXPECT_FALSE(WriteCullingImageBmp(Filename(path.c_str()), cells, 0));
    EXPECT_FALSE(std::ifstream(path).good());
    // Capturing starts only here, so the message found must come from the write into the folder
    // that was never created.
    testsupport::LogCapture log;
    const std::string missing = (dir.Path() / "no such folder" / "cull.bmp").string();
    EXPECT_FALSE(WriteCullingImageBmp(Filename(missing.c_str()), cells, 3));
    EXPECT_TRUE(log.Contains("couldn't write")) << log.Text();
}
}  // namespace
