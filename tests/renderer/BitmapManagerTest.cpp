/*
 * Checks how the renderer caches bitmaps by name and how fonts are built on that cache, using
 * small bitmaps the tests write to disk. StartWindowed comes first, because the renderer it
 * returns holds the bitmap manager. Pixels show which file was loaded, while pointers and GetCount
 * show whether a surface was shared. The font tests reuse the same fixture and also watch three
 * global font pointers that are set and cleared with a FontManager.
 */
#include <gtest/gtest.h>

#include "common/renderer/BitmapFont.h"
#include "common/renderer/BitmapManager.h"
#include "common/renderer/FontManager.h"
#include "tests/renderer/TextFixture.h"

using namespace rendertest;
using tools::FontSheet;

namespace
{
// A 4 x 4 bitmap of one colour (0xRRGGBB) with a black top-left pixel.
std::string SolidBitmap(uint32_t rgb)
{
    FontSheet sheet(4, 4, 0, 0);
    sheet.Fill(0, 0, 0, 4, 4, rgb);
    sheet.Set(0, 0, 0, 0);
    return sheet.BmpBytes();
}

class BitmapManagerTest : public TextFixture
{
protected:
    // The game's four font bitmaps, each glyph a body block as wide as (code % 3) + 1 pixels.
    void WriteFonts() const
    {
        for (const FontInfo& row : FontManager::kFonts)
        {
            FontSheet sheet(row.cellWidth, row.cellHeight, row.first, row.last);
            for (int c = row.first; c <= row.last; ++c)
            {
                // For 'a' (97) this gives 97 % 3 + 1 = 2 pixels, a width the spacing test relies
                // on.
                sheet.Fill(c, 0, 0, c % 3 + 1, row.cellHeight / 2, FontSheet::kBody);
            }
            WriteFile(row.file, sheet.BmpBytes());
        }
    }
};

// The key drops folder and extension, so both paths mean "a". The first request decides the
// pixels: the surface stays red although the second path names a green file, and asking with true
// makes no second surface.
TEST_F(BitmapManagerTest, RequestsShareOneSurfacePerBaseName)
{
    Renderer& r = StartWindowed();
    WriteFile("x/a.bmp", SolidBitmap(0xFF0000));
    WriteFile("y/a.bmp", SolidBitmap(0x00FF00));
    Surface* first = r.GetBitmap("x\\a.bmp");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(first->mSurface, nullptr);
    EXPECT_EQ(r.GetBitmap("y\\a.bmp"), first);
    EXPECT_EQ(r.GetBitmap("x\\a.bmp", true), first);
    EXPECT_EQ(Pixel(*first, 1, 1), kRed565);
    EXPECT_EQ(r.mBitmapManager->GetCount(), 1);
    // Keys keep their case.
    WriteFile("A.bmp", SolidBitmap(0x0000FF));
    Surface* upper = r.GetBitmap("A.bmp");
    EXPECT_NE(upper, first);
    EXPECT_EQ(Pixel(*upper, 1, 1), kBlue565);
    EXPECT_EQ(r.mBitmapManager->GetCount(), 2);
}

// A failed load is cached like a good one. Callers get a non-null Surface for a missing file and
// must look at mSurface to learn that it has no pixels.
TEST_F(BitmapManagerTest, AFileThatCannotBeLoadedStillGetsItsEntry)
{
    Renderer& r = StartWindowed();
    testsupport::LogCapture log;
    Surface* missing = r.GetBitmap("Interface\\missing.bmp");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->mSurface, nullptr);
    EXPECT_TRUE(log.Contains("missing.bmp"));
    EXPECT_EQ(r.GetBitmap("missing.bmp"), missing);
    EXPECT_EQ(r.mBitmapManager->GetCount(), 1);
    auto target = MakeTarget(8, 8, kBlue565);
    EXPECT_FALSE(missing->BlitNoScale(*target, 0, 0, Surface::kBlitPlain));
}

// A release needs two matches: the surface's mFileName must be a key, and the entry under that key
// must be this very surface. A loaded bitmap's name still has its extension and misses the first;
// stranger misses the second.
TEST_F(BitmapManagerTest, ReleaseFindsOnlyBitmapsStoredUnderTheirKey)
{
    Renderer& r = StartWindowed();
    WriteFile("a.bmp", SolidBitmap(0xFF0000));
    Surface* bitmap = r.GetBitmap("a.bmp");
    // Stored as "a.bmp", keyed "a": it stays, and stays usable.
    r.ReleaseBitmap(bitmap);
    EXPECT_EQ(r.mBitmapManager->GetCount(), 1);
    EXPECT_EQ(r.GetBitmap("a.bmp"), bitmap);
    EXPECT_EQ(Pixel(*bitmap, 1, 1), kRed565);
    // Surfaces that are not the manager's are never looked at.
    Surface stranger;
    stranger.mFileName = "a";
    r.ReleaseBitmap(&stranger);
    r.ReleaseBitmap(nullptr);
    EXPECT_EQ(r.mBitmapManager->GetCount(), 1);
    // A surface whose stored name is its key goes.
    bitmap->mFileName = "a";
    r.ReleaseBitmap(bitmap);
    EXPECT_EQ(r.mBitmapManager->GetCount(), 0);
}

// Surface pointers handed out earlier must survive a display switch: the same objects get new
// pixels, and a colour key set by hand is put back.
TEST_F(BitmapManagerTest, BitmapsAreLoadedAgainWithTheirColourKeysAfterADisplaySwitch)
{
    Renderer& r = StartWindowed();
    WriteFile("keyed.bmp", SolidBitmap(0xFF0000));
    WriteFile("video.bmp", SolidBitmap(0x0000FF));
    Surface* keyed = r.GetBitmap("keyed.bmp");
    Surface* video = r.GetBitmap("video.bmp", true);
    Surface* missing = r.GetBitmap("missing.bmp");
    ASSERT_TRUE(keyed->SetColorKeyColor(0, 0, 0, 0));
    EXPECT_NE(video->mSurface->Caps() & platform::gfx::kCapsVideoMemory, 0u);

    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass);
        EXPECT_TRUE(pass == 0 ? r.Fullscreen(640, 480, 16) : r.Window(320, 240));
        EXPECT_EQ(r.GetBitmap("keyed.bmp"), keyed);
        ASSERT_NE(keyed->mSurface, nullptr);
        ASSERT_NE(video->mSurface, nullptr);
        EXPECT_EQ(Pixel(*keyed, 1, 1), kRed565);
        EXPECT_EQ(Pixel(*video, 1, 1), kBlue565);
        // Loaded again into system memory.
        EXPECT_NE(video->mSurface->Caps() & platform::gfx::kCapsSystemMemory, 0u);
        EXPECT_TRUE(keyed->mbHasColorKey);
        EXPECT_FALSE(video->mbHasColorKey);
        EXPECT_EQ(missing->mSurface, nullptr);
        // The key still keeps the black pixel out.
        auto target = MakeTarget(4, 4, kBlue565);
        EXPECT_TRUE(keyed->BlitNoScale(*target, 0, 0, Surface::kBlitPlain));
        EXPECT_EQ(Pixel(*target, 0, 0), kBlue565);
        EXPECT_EQ(Pixel(*target, 1, 0), kRed565);
    }
}

// After Shutdown the renderer can still be called, though its managers are gone. The test keeps
// using r after the second StartWindowed, so that call has to start the same Renderer object
// again.
TEST_F(BitmapManagerTest, ShutdownTakesTheManagersAndInitializeBringsNewOnes)
{
    Renderer& r = StartWindowed();
    WriteFile("a.bmp", SolidBitmap(0xFF0000));
    r.GetBitmap("a.bmp");
    AddDefaultFont(r);
    // This pointer came from the bitmap manager, so Shutdown must clear the slot too, or it would
    // outlast the surface it points at.
    r.mLowFrameRateBitmaps[0] = r.GetBitmap("a.bmp");
    EXPECT_TRUE(r.Shutdown());
    EXPECT_EQ(r.mBitmapManager, nullptr);
    EXPECT_EQ(r.mFonts, nullptr);
    EXPECT_EQ(r.mLowFrameRateBitmaps[0], nullptr);
    EXPECT_EQ(r.GetBitmap("a.bmp"), nullptr);
    r.ReleaseBitmap(nullptr);
    r.DrawText("x", 0, 0, "Default");
    EXPECT_TRUE(r.Shutdown());

    StartWindowed();
    ASSERT_NE(r.mBitmapManager, nullptr);
    ASSERT_NE(r.mFonts, nullptr);
    EXPECT_EQ(r.mBitmapManager->GetCount(), 0);
    EXPECT_EQ(r.mFonts->GetCount(), 0);
}

using FontManagerTest = BitmapManagerTest;

TEST_F(FontManagerTest, TheThreeFontsFollowTheScreenWidth)
{
    StartWindowed();
    WriteFonts();
    const struct
    {
        int screenWidth;
        int small, medium, large;
    } cases[] = {{640, 13, 30, 55}, {320, 6, 13, 30}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.screenWidth);
        {
            // The constructor sets the three globals and the destructor nulls them, so the scope
            // has to end before the null checks below.
            FontManager manager(c.screenWidth);
            ASSERT_NE(SmallFont, nullptr);
            ASSERT_NE(MediumFont, nullptr);
            ASSERT_NE(LargeFont, nullptr);
            EXPECT_TRUE(SmallFont->IsLoaded());
            EXPECT_EQ(SmallFont->GetHeight(), c.small);
            EXPECT_EQ(MediumFont->GetHeight(), c.medium);
            EXPECT_EQ(LargeFont->GetHeight(), c.large);
        }
        EXPECT_EQ(SmallFont, nullptr);
        EXPECT_EQ(MediumFont, nullptr);
        EXPECT_EQ(LargeFont, nullptr);
    }
}

TEST_F(FontManagerTest, FontsOfOneIndexShareTheirBitmapAndTakeTheTablesSpacing)
{
    Renderer& r = StartWindowed();
    WriteFonts();
    FontManager manager(320);
    EXPECT_EQ(manager.GetUseCount(0), 1u);
    EXPECT_EQ(manager.GetUseCount(3), 0u);
    const int bitmaps = r.mBitmapManager->GetCount();
    // The caller owns the font that Get returns. The use count is lowered by the Release calls
    // below, while this object is still alive.
    std::unique_ptr<BitmapFont> font(manager.Get(1));
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(manager.GetUseCount(1), 2u);
    EXPECT_EQ(r.mBitmapManager->GetCount(), bitmaps);
    EXPECT_NE(font.get(), MediumFont);
    // Space: the table's 4 plus spacing 2; 'a' (97) is a 2-pixel block plus spacing.
    EXPECT_EQ(font->GetCharWidth(' '), 6);
    EXPECT_EQ(font->GetCharWidth('a'), 2 + 2);
    // Spacing counts between characters but not after the last one: 2 + 2 + 2 = 6, where adding up
    // GetCharWidth would give 8.
    EXPECT_EQ(font->GetStringWidth("aa"), 2 + 2 + 2);
    EXPECT_EQ(font->GetCharWidth('~'), 126 % 3 + 1 + 2);

    EXPECT_EQ(manager.Get(-1), nullptr);
    EXPECT_EQ(manager.Get(4), nullptr);
    manager.Release(4);
    manager.Release(-1);
    manager.Release(3);  // never used: stays at 0
    EXPECT_EQ(manager.GetUseCount(3), 0u);
    // One Release for the manager's own font and one for the Get above reach 0; a further one must
    // not take the count below that.
    manager.Release(1);
    manager.Release(1);
    EXPECT_EQ(manager.GetUseCount(1), 0u);
    manager.Release(1);
    EXPECT_EQ(manager.GetUseCount(1), 0u);
    std::unique_ptr<BitmapFont> again(manager.Get(1));
    EXPECT_TRUE(again->IsLoaded());
    EXPECT_EQ(manager.GetUseCount(1), 1u);
}

TEST_F(FontManagerTest, FontsOutliveARendererRestart)
{
    Renderer& r = StartWindowed();
    WriteFonts();
    auto manager = std::make_unique<FontManager>(640);
    EXPECT_TRUE(r.Shutdown());
    StartWindowed();
    // The old bitmaps went with the old renderer: a new font loads its bitmap again.
    std::unique_ptr<BitmapFont> font(manager->Get(1));
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsLoaded());
    EXPECT_EQ(r.mBitmapManager->GetCount(), 1);
    // Fonts made before keep their own copy of the bitmap and still draw.
    auto target = MakeTarget(40, 20, kBlue565);
    // The text colour has red in its low byte, the reverse of SolidBitmap's 0xRRGGBB, so 0x0000FF
    // comes out as kRed565.
    EXPECT_GT(SmallFont->DrawString("a", 0, 0, 100, 100, target.get(), 0x0000FF), 0);
    EXPECT_EQ(Pixel(*target, 0, 0), kRed565);
    manager.reset();
    EXPECT_EQ(SmallFont, nullptr);
}
}  // namespace
