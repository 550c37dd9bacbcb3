/*
 * Checks how a palette is created and how ranges of its entries are written and read. The
 * capability flags fix the size at 16 or 256 entries and say whether the supplied table is used;
 * later access must then fit inside that size.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/gfx/Palette.h"

using namespace platform::gfx;

TEST(Palette, SizeFollowsCapsAndInitialEntriesAreCopied)
{
    std::vector<PaletteEntry> entries(256);
    // Red and green change with the index, so a shifted copy would show: entry 200 is {200, 55, 7,
    // 0}.
    for (int i = 0; i < 256; ++i)
        entries[i] = PaletteEntry{static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 7, 0};

    std::shared_ptr<Palette> eight;
    ASSERT_EQ(Palette::Create(kPalette8Bit | kPaletteAllow256 | kPaletteInitialize, entries, eight),
              Result::Ok);
    EXPECT_EQ(eight->Size(), 256);
    EXPECT_EQ(eight->Entries()[200], entries[200]);

    std::shared_ptr<Palette> four;
    // The table may be longer than the palette; the first 16 of the 256 entries are taken.
    ASSERT_EQ(Palette::Create(kPalette4Bit | kPaletteInitialize, entries, four), Result::Ok);
    EXPECT_EQ(four->Size(), 16);
    EXPECT_EQ(four->Entries()[15], entries[15]);

    std::shared_ptr<Palette> black;
    ASSERT_EQ(Palette::Create(kPalette8Bit, {}, black), Result::Ok);
    EXPECT_EQ(black->Entries()[255], PaletteEntry{});
}

TEST(Palette, RefusesBadCapsShortInitialTablesAndRangesOutside)
{
    std::vector<PaletteEntry> few(10);
    std::shared_ptr<Palette> palette;
    EXPECT_EQ(Palette::Create(0, {}, palette), Result::InvalidParams);
    EXPECT_EQ(Palette::Create(kPalette4Bit | kPalette8Bit, {}, palette), Result::InvalidParams);
    // A 4-bit palette needs 16 initial entries and 10 are given.
    EXPECT_EQ(Palette::Create(kPalette4Bit | kPaletteInitialize, few, palette), Result::InvalidParams);
    EXPECT_EQ(palette, nullptr);

    ASSERT_EQ(Palette::Create(kPalette4Bit, {}, palette), Result::Ok);
    std::vector<PaletteEntry> two(2, PaletteEntry{1, 2, 3, 0});
    // Two entries from 15 would end at 17, past the 16 available. The whole call is refused, so
    // entry 15 stays untouched although it would have fitted; starting at 14 fills 14 and 15
    // exactly.
    EXPECT_EQ(palette->SetEntries(15, two), Result::InvalidParams);
    EXPECT_EQ(palette->SetEntries(-1, two), Result::InvalidParams);
    EXPECT_EQ(palette->Entries()[15], PaletteEntry{});
    EXPECT_EQ(palette->SetEntries(14, two), Result::Ok);
    std::vector<PaletteEntry> back(2);
    EXPECT_EQ(palette->GetEntries(14, back), Result::Ok);
    EXPECT_EQ(back, two);
    EXPECT_EQ(palette->GetEntries(15, back), Result::InvalidParams);
}
