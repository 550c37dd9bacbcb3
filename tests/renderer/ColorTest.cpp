/*
 * Checks the packed 32-bit colour: its byte order, its arithmetic and its stream form. Components
 * are clamped to 0 to 255 on the way in, whether they come from the constructor, SetAlpha, Scale
 * or a stream, so none can spill into its neighbour's byte.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "common/renderer/Color.h"

namespace
{
struct Argb
{
    int r, g, b, a;
};

void ExpectArgb(const Color& c, Argb want)
{
    EXPECT_EQ(c.GetRed(), want.r);
    EXPECT_EQ(c.GetGreen(), want.g);
    EXPECT_EQ(c.GetBlue(), want.b);
    EXPECT_EQ(c.GetAlpha(), want.a);
}
}  // namespace

TEST(ColorTest, PacksAlphaRedGreenBlueFromTheTopByteAndClampsEachComponent)
{
    EXPECT_EQ(Color().GetWord(), 0u);
    EXPECT_EQ(Color::Red.GetWord(), 0xFFFF0000u);
    EXPECT_EQ(Color(1, 2, 3, 4).GetWord(), 0x04010203u);
    ExpectArgb(Color(300, -4, 128, 256), {255, 0, 128, 255});

    Color c(10, 20, 30, 40);
    c.SetAlpha(-1);
    ExpectArgb(c, {10, 20, 30, 0});
    c.SetAlpha(1000);
    ExpectArgb(c, {10, 20, 30, 255});
}

// Modulate divides by 256, not 255, so white times white is 255 * 255 / 256 = 254 and even white
// darkens a colour slightly. Alpha is multiplied too, while Scale leaves it alone.
TEST(ColorTest, ModulateDropsTheFractionAndScaleRoundsKeepingAlpha)
{
    ExpectArgb(Color::White.Modulate(Color::White), {254, 254, 254, 254});
    ExpectArgb(Color(128, 128, 128, 255).Modulate(Color(128, 128, 128, 255)), {64, 64, 64, 254});
    ExpectArgb(Color(0, 200, 7, 255).Modulate(Color::White), {0, 199, 6, 254});
    ExpectArgb(Color(100, 100, 100, 128).Scale(1.5f), {150, 150, 150, 128});
    ExpectArgb(Color(100, 100, 100, 128).Scale(3.0f), {255, 255, 255, 128});
    ExpectArgb(Color(100, 100, 100, 128).Scale(-1.0f), {0, 0, 0, 128});
    ExpectArgb(Color(3, 5, 7, 9).Scale(0.5f), {2, 2, 4, 9});  // ties to even
}

TEST(ColorTest, BinaryFormIsFourLittleEndianIntegersRedGreenBlueAlpha)
{
    // Red is 256 and alpha is -7 here; both are clamped on reading, so Write does not give the
    // same bytes back.
    const unsigned char bytes[16] = {0, 1, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0xF9, 0xFF, 0xFF, 0xFF};
    std::istringstream in(std::string(reinterpret_cast<const char*>(bytes), 16));
    Color c;
    ASSERT_TRUE(Color::Read(in, c));
    ExpectArgb(c, {255, 1, 2, 0});

    std::ostringstream out;
    Color::Write(out, c);
    const unsigned char want[16] = {255, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(out.str(), std::string(reinterpret_cast<const char*>(want), 16));
}

TEST(ColorTest, ShortReadFailsAndLeavesTheColour)
{
    // The length is given because the data contains zero bytes. Red is complete but green is cut
    // off, so Read may assign only after all four values have arrived.
    std::istringstream in(std::string("\x01\x00\x00\x00\x02\x00", 6));
    Color c = Color::Cyan;
    EXPECT_FALSE(Color::Read(in, c));
    EXPECT_EQ(c, Color::Cyan);
}
