/*
 * Checks copying, stretching, colour keys, fills and refusals of surface blits by comparing whole
 * pictures written as rows of digits. The Blit tests run once for each format in kAllFormats: Make
 * turns a grid into a surface of the current format, the blit runs, and Picture turns the result
 * back into a grid. The last test stands outside that set because it needs particular formats and
 * puts surfaces into the locked and lost states itself.
 */
#include <gtest/gtest.h>

#include <climits>

#include "tests/gfx/PixelGrid.h"

using namespace gfxtest;

namespace
{
class Blit : public testing::TestWithParam<PixelFormat>
{
protected:
    std::shared_ptr<Surface> Make(const Grid& grid) { return MakeSurface(mDisplay, GetParam(), grid); }

    Display mDisplay{std::make_unique<NullPresenter>()};
};

// Twelve different digits, so a shifted or swapped pixel shows. Neither 'e' nor 'f' is among them,
// which lets those two serve as backgrounds that mark untouched pixels.
const Grid kSource = {
    "0123",
    "4567",
    "89ab",
};
}  // namespace

TEST_P(Blit, FastCopiesAPartAtAnOddOffset)
{
    auto source = Make(kSource);
    auto dest = Make(Filled(6, 4, 'e'));
    // Right and bottom are exclusive: this is columns 1 and 2 of rows 0 and 1, the digits 12 over
    // 56, which land with their corner at (1, 1).
    const Rect part{1, 0, 3, 2};
    ASSERT_EQ(dest->BlitFast(1, 1, *source, &part, kBlitWait), Result::Ok);
    EXPECT_EQ(Picture(*dest), (Grid{"eeeeee", "e12eee", "e56eee", "eeeeee"}));
    EXPECT_EQ(Picture(*source), kSource);
}

TEST_P(Blit, SameSizeBlitCopiesAndStretchesSampleTheNearestPixel)
{
    struct Case
    {
        Rect dest;
        Grid expected;
    };
    // A destination pixel i takes source pixel i * source size / destination size, rounded down.
    // Six columns from four read 0, 0, 1, 2, 2, 3, hence "001223"; two rows from three read rows 0
    // and 1, so the last source row is left out.
    const Case cases[] = {
        {{1, 1, 5, 4}, {"eeeeee", "e0123e", "e4567e", "e89abe"}},  // same size
        {{0, 0, 6, 2}, {"001223", "445667", "eeeeee", "eeeeee"}},  // wider, shorter
        {{2, 0, 4, 4}, {"ee02ee", "ee02ee", "ee46ee", "ee8aee"}},  // narrower, taller
    };
    for (const Case& c : cases)
    {
        auto source = Make(kSource);
        auto dest = Make(Filled(6, 4, 'e'));
        ASSERT_EQ(dest->Blit(&c.dest, *source, nullptr, kBlitWait), Result::Ok);
        EXPECT_EQ(Picture(*dest), c.expected) << c.dest.left << "," << c.dest.top;
    }
}

TEST_P(Blit, EnlargingRepeatsEachPixel)
{
    auto source = Make({"01", "23"});
    auto dest = Make(Filled(4, 4, 'e'));
    ASSERT_EQ(dest->Blit(nullptr, *source, nullptr, 0), Result::Ok);
    EXPECT_EQ(Picture(*dest), (Grid{"0011", "0011", "2233", "2233"}));
}

TEST_P(Blit, SourceColourKeyLeavesKeyedPixelsUntouched)
{
    auto source = Make(kSource);
    // Both ends of the key range are the same value, so just the digit 5 is keyed.
    const ColorKey key{RawOf('5', BitsPerPixel(GetParam())), RawOf('5', BitsPerPixel(GetParam()))};
    ASSERT_EQ(source->SetColorKey(&key), Result::Ok);

    // The 5 sits at column 1 of the source and lands at column 2 here, where the background 'e'
    // stays.
    auto fast = Make(Filled(5, 3, 'e'));
    ASSERT_EQ(fast->BlitFast(1, 0, *source, nullptr, kBlitSourceKey | kBlitWait), Result::Ok);
    EXPECT_EQ(Picture(*fast), (Grid{"e0123", "e4e67", "e89ab"}));

    // Stretched, the key is compared on each sampled source pixel.
    auto stretched = Make(Filled(8, 3, 'e'));
    ASSERT_EQ(stretched->Blit(nullptr, *source, nullptr, kBlitSourceKey), Result::Ok);
    EXPECT_EQ(Picture(*stretched), (Grid{"00112233", "44ee6677", "8899aabb"}));

    // Without the flag the key is not used.
    auto plain = Make(Filled(4, 3, 'e'));
    ASSERT_EQ(plain->BlitFast(0, 0, *source, nullptr, 0), Result::Ok);
    EXPECT_EQ(Picture(*plain), kSource);
}

TEST_P(Blit, KeyRangeSkipsEveryValueInside)
{
    auto source = Make(kSource);
    const int bits = BitsPerPixel(GetParam());
    // Both ends belong to the range: 2, 3, 4, 5 and 6 are skipped, while 1 and 7 on either side
    // are written.
    const ColorKey key{RawOf('2', bits), RawOf('6', bits)};
    ASSERT_EQ(source->SetColorKey(&key), Result::Ok);
    auto dest = Make(Filled(4, 3, 'f'));
    ASSERT_EQ(dest->BlitFast(0, 0, *source, nullptr, kBlitSourceKey), Result::Ok);
    EXPECT_EQ(Picture(*dest), (Grid{"01ff", "fff7", "89ab"}));
}

TEST_P(Blit, ColourFillWritesTheRawValueInsideTheRectangle)
{
    auto dest = Make(Filled(5, 3, 'e'));
    const Rect rect{1, 1, 4, 3};
    ASSERT_EQ(dest->ColorFill(&rect, RawOf('9', BitsPerPixel(GetParam()))), Result::Ok);
    EXPECT_EQ(Picture(*dest), (Grid{"eeeee", "e999e", "e999e"}));
    ASSERT_EQ(dest->ColorFill(nullptr, 0), Result::Ok);
    EXPECT_EQ(Picture(*dest), Filled(5, 3, '0'));
}

TEST_P(Blit, OverlappingBlitWithinOneSurfaceReadsTheOriginalPixels)
{
    // A plain left-to-right copy would read pixels it had just written and smear the first row to
    // "00000"; the expected "00123" needs the source as it was before the blit.
    auto surface = Make({"01234", "56789"});
    const Rect from{0, 0, 4, 2};
    ASSERT_EQ(surface->BlitFast(1, 0, *surface, &from, 0), Result::Ok);
    EXPECT_EQ(Picture(*surface), (Grid{"00123", "55678"}));

    // The same hazard between rows: copying from the top down would leave "012" in all three.
    auto down = Make({"012", "345", "678"});
    const Rect top{0, 0, 3, 2};
    const Rect lower{0, 1, 3, 3};
    ASSERT_EQ(down->Blit(&lower, *down, &top, 0), Result::Ok);
    EXPECT_EQ(Picture(*down), (Grid{"012", "012", "345"}));
}

TEST_P(Blit, RectanglesThatLeaveASurfaceFailAndWriteNothing)
{
    const Grid before = Filled(6, 4, 'e');
    // Each rectangle is wrong for the 6 x 4 destination and for the 4 x 3 source alike, so the
    // loop can pass it on either side.
    const Rect bad[] = {
        {-1, 0, 3, 2},  // left of the surface
        {0, -1, 3, 2},  // above it
        {4, 0, 7, 2},   // past the right edge
        {0, 2, 3, 5},   // past the bottom
        {2, 2, 2, 3},   // empty
        {3, 1, 1, 2},   // inverted
    };
    for (const Rect& rect : bad)
    {
        // New surfaces for each case, so a stray write is reported against the rectangle that
        // caused it.
        auto source = Make(kSource);
        auto dest = Make(before);
        EXPECT_EQ(dest->Blit(&rect, *source, nullptr, 0), Result::InvalidRect)
            << rect.left << "," << rect.top;
        EXPECT_EQ(dest->Blit(nullptr, *source, &rect, 0), Result::InvalidRect)
            << rect.left << "," << rect.top;
        EXPECT_EQ(dest->ColorFill(&rect, 0), Result::InvalidRect);
        EXPECT_EQ(dest->BlitFast(0, 0, *source, &rect, 0), Result::InvalidRect);
        EXPECT_EQ(Picture(*dest), before);
        EXPECT_EQ(Picture(*source), kSource);
    }
    // Unscaled blits whose placement runs off the destination.
    const int places[][2] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {6, 4}, {INT_MAX, 0}, {0, INT_MIN}};
    // The 4 x 3 source fits the 6 x 4 destination up to x = 2 and y = 1, so 3 and 2 are the first
    // places that fail. At INT_MAX, adding the width would overflow an int, and the bounds check
    // has to refuse that as well.
    for (const auto& at : places)
    {
        auto source = Make(kSource);
        auto dest = Make(before);
        EXPECT_EQ(dest->BlitFast(at[0], at[1], *source, nullptr, 0), Result::InvalidRect)
            << at[0] << "," << at[1];
        EXPECT_EQ(Picture(*dest), before);
    }
}

INSTANTIATE_TEST_SUITE_P(AllFormats, Blit, testing::ValuesIn(kAllFormats),
                         [](const testing::TestParamInfo<PixelFormat>& info)
                         { return FormatName(info.param); });

TEST(BlitRules, RefusesMixedFormatsMissingKeysAndLockedOrLostSurfaces)
{
    Display display(std::make_unique<NullPresenter>());
    // Both formats have 16 bits per pixel, so the refusal has to compare the formats themselves
    // and not just the depth.
    auto wide = MakeSurface(display, PixelFormat::Rgb565, Filled(2, 2, '1'));
    auto other = MakeSurface(display, PixelFormat::Xrgb1555, Filled(2, 2, '2'));
    EXPECT_EQ(wide->Blit(nullptr, *other, nullptr, 0), Result::InvalidPixelFormat);
    auto source = MakeSurface(display, PixelFormat::Rgb565, Filled(2, 2, '3'));
    EXPECT_EQ(wide->BlitFast(0, 0, *source, nullptr, kBlitSourceKey), Result::ColorKeyNotSet);
    EXPECT_EQ(Picture(*wide), Filled(2, 2, '1'));

    // While the source is locked it can be neither read by a blit nor filled.
    LockedPixels locked;
    ASSERT_EQ(source->Lock(locked), Result::Ok);
    EXPECT_EQ(wide->BlitFast(0, 0, *source, nullptr, 0), Result::SurfaceBusy);
    EXPECT_EQ(source->ColorFill(nullptr, 0), Result::SurfaceBusy);
    ASSERT_EQ(source->Unlock(), Result::Ok);

    // Placed in video memory explicitly, so that LoseSurfaces takes it. A lost surface is then
    // refused as source, as destination and for a fill, and the surface `wide` keeps its picture.
    SurfaceDesc video = OffscreenDesc(PixelFormat::Rgb565, 2, 2);
    video.caps = kCapsOffscreenPlain | kCapsVideoMemory;
    std::shared_ptr<Surface> lost;
    ASSERT_EQ(display.CreateSurface(video, lost), Result::Ok);
    display.LoseSurfaces();
    EXPECT_EQ(wide->BlitFast(0, 0, *lost, nullptr, 0), Result::SurfaceLost);
    EXPECT_EQ(lost->BlitFast(0, 0, *wide, nullptr, 0), Result::SurfaceLost);
    EXPECT_EQ(lost->ColorFill(nullptr, 0), Result::SurfaceLost);
    EXPECT_EQ(Picture(*wide), Filled(2, 2, '1'));
}
