// Surfaces over the headless display: loading images into every target format, scaling, the cache file,
// reloading, colour keys, blits, fills and palettised surfaces from raw pixels.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/renderer/Surface.h"
#include "core/FileFinder.h"
#include "tests/renderer/RendererFixture.h"
#include "tests/support/TempDir.h"
#include "tools/writers/ImageWriter.h"

namespace gfx = platform::gfx;
namespace fs = std::filesystem;

namespace
{
// Fills in the format and its matching channel layout and leaves the other fields at their
// defaults. Loads take the description by pointer, so the caller keeps it in a variable for the
// length of the call.
gfx::SurfaceDesc Format(gfx::PixelFormat format)
{
    gfx::SurfaceDesc desc;
    desc.format = format;
    desc.pixelFormat = gfx::DescribeFormat(format);
    return desc;
}

// One colour everywhere, blue, green, red (and alpha) bytes.
tools::ImagePixels Solid(int width, int height, std::vector<uint8_t> pixel)
{
    // The length of the pixel decides which writer the result suits: three bytes for WriteBmp24,
    // four for WriteTga32.
    tools::ImagePixels image{width, height, {}};
    for (int i = 0; i < width * height; ++i)
        image.bytes.insert(image.bytes.end(), pixel.begin(), pixel.end());
    return image;
}

// Joins the two bytes low one first, so the value does not depend on the machine's byte order. The
// surface must exist and have a 16-bit format; x counts pixels.
uint16_t Pixel16(const Surface& surface, int x, int y)
{
    const gfx::PixelView view = surface.mSurface->View();
    return static_cast<uint16_t>(view.Row(y)[2 * x] | (view.Row(y)[2 * x + 1] << 8));
}

// Reads one byte of a row. With an 8-bit format x is a pixel, but with a 4-bit format it counts
// bytes, and a byte holds two pixels.
uint8_t Pixel8(const Surface& surface, int x, int y)
{
    return surface.mSurface->View().Row(y)[x];
}

// Which of image and cache is newer decides the one a load uses. Files written one after the other
// can have nearly equal times, so a test moves one of them back by an hour to make the order
// plain.
void MakeOlder(const fs::path& path, int seconds = 3600)
{
    fs::last_write_time(path, fs::last_write_time(path) - std::chrono::seconds(seconds));
}

// Runs each test with an empty temporary folder as the current one, so relative names and the
// cache folder below it belong to that test alone. The renderer settings, the finder pointer and
// the current texture format are globals: SetUp gives the tests a known state and TearDown puts
// neutral values back.
class SurfaceTest : public rendertest::RendererFixture
{
protected:
    void SetUp() override
    {
        RendererFixture::SetUp();
        // The current folder changes before the renderer starts and before a test writes its
        // images by relative name.
        mHere = std::make_unique<testsupport::ScopedCurrentDir>(mDir.Path());
        Renderer& r = Start();
        ASSERT_TRUE(r.Window(320, 240));
        // Cache files are written and read while this is on, and they go to the folder named next.
        // CacheFile spells out the same folder, so the two have to change together.
        r.mUseResolutionFolder = true;
        r.mResolutionFolder = ".\\VKB640x480\\";
        // This format is the fallback for a load that is given none; left over from another test,
        // it would turn an expected failure into a success.
        Surface::sCurrentTextureFormat = nullptr;
    }

    void TearDown() override
    {
        // The pointer is cleared while the finder still exists, since mFinder is destroyed later
        // with the fixture.
        gFileFinder = nullptr;
        Surface::sCurrentTextureFormat = nullptr;
        TheRenderer().mUseResolutionFolder = true;
        TheRenderer().mResolutionFolder = ".";
        RendererFixture::TearDown();
        // Reset last, so the base class still tears down with the temporary folder as the current
        // one.
        mHere.reset();
    }

    // A new surface from a file at the image's own size.
    static bool Load(Surface& surface, const char* name, gfx::PixelFormat format, bool palettise = false)
    {
        // Divisor 1, limits of 0 and no power-of-two or square rule leave the size alone. The last
        // argument asks for a new surface; with false the picture would go into the surface
        // already there.
        const gfx::SurfaceDesc desc = Format(format);
        return surface.LoadFromFile(name, gfx::kCapsSystemMemory, &desc, palettise, 1, 0, 0, 0, 0, false,
                                    false, 0, true);
    }

    fs::path CacheFile(const char* name) const { return mDir.Path() / "VKB640x480" / name; }

    // The program's finder, indexing these folders, for the rest of the test.
    void UseIndexingFinder(std::initializer_list<const char*> folders)
    {
        // The fixture owns the finder and the global merely points to it, so it must live until
        // TearDown clears that pointer. Tests write their images before this call, because an
        // index knows the files that were there when the folders were listed.
        mFinder = std::make_unique<FileFinder>();
        mFinder->SetMode(FileFinder::kIndexMode);
        for (const char* folder : folders)
            mFinder->AddSearchPath(folder);
        gFileFinder = mFinder.get();
    }

    // Members are destroyed in reverse order, so the current-folder guard goes before the folder
    // it points into.
    testsupport::TempDir mDir;
    std::unique_ptr<testsupport::ScopedCurrentDir> mHere;
    std::unique_ptr<FileFinder> mFinder;
};
}  // namespace

TEST_F(SurfaceTest, BitmapsLoadIntoEveryTargetFormatWithExactPixels)
{
    // Pure red, and red 0x42, green 0x84, blue 0x0F (5-6-5: 8, 33, 1).
    ASSERT_TRUE(tools::WriteBmp24("pic.bmp", {2, 1, {0x00, 0x00, 0xFF, 0x0F, 0x84, 0x42}}));
    struct Case
    {
        gfx::PixelFormat format;
        uint16_t red;
        uint16_t other;
    };
    // In 1-5-5-5 green has five bits: 0x84 >> 3 = 16, so the second pixel is 8 << 10 | 16 << 5 | 1
    // = 0x2201. The alpha bit stays clear for Argb1555, while Argb4444 gets full alpha in front of
    // 4, 8 and 0.
    const Case cases[] = {
        {gfx::PixelFormat::Rgb565, 0xF800, 0x4421},
        {gfx::PixelFormat::Xrgb1555, 0x7C00, 0x2201},
        {gfx::PixelFormat::Argb1555, 0x7C00, 0x2201},
        {gfx::PixelFormat::Argb4444, 0xFF00, 0xF480},  // no alpha in the image: opaque
    };
    for (const Case& c : cases)
    {
        Surface surface;
        ASSERT_TRUE(Load(surface, "pic.bmp", c.format)) << static_cast<int>(c.format);
        EXPECT_EQ(surface.mWidth, 2);
        EXPECT_EQ(surface.mHeight, 1);
        EXPECT_EQ(surface.mSurface->Format(), c.format);
        EXPECT_EQ(Pixel16(surface, 0, 0), c.red) << static_cast<int>(c.format);
        EXPECT_EQ(Pixel16(surface, 1, 0), c.other) << static_cast<int>(c.format);
        // Holds for Argb4444 too: its alpha was filled in and did not come from the image.
        EXPECT_FALSE(surface.mbHasAlpha);
    }
}

TEST_F(SurfaceTest, PalettisedTargetsTakeTheEightBitPictureAndItsPalette)
{
    ASSERT_TRUE(tools::WriteBmp24("pic.bmp", {3, 1, {0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF}}));
    Surface surface;
    ASSERT_TRUE(Load(surface, "pic.bmp", gfx::PixelFormat::Palette8, true));
    std::shared_ptr<gfx::Palette> palette;
    ASSERT_EQ(surface.mSurface->GetPalette(palette), gfx::Result::Ok);
    const auto entries = palette->Entries();
    // The colour is looked up through the pixel's index, so the test does not fix the order of the
    // entries. An entry lists red, green, blue and flags, the reverse of the bitmap's byte order.
    const gfx::PaletteEntry red = entries[Pixel8(surface, 0, 0)];
    const gfx::PaletteEntry blue = entries[Pixel8(surface, 1, 0)];
    EXPECT_EQ(red, (gfx::PaletteEntry{0xF8, 0, 0, 0}));
    EXPECT_EQ(blue, (gfx::PaletteEntry{0, 0, 0xF8, 0}));
    // Equal colours must share one palette entry.
    EXPECT_EQ(Pixel8(surface, 2, 0), Pixel8(surface, 0, 0));

    // Without the palettised picture there is nothing to copy.
    ASSERT_TRUE(tools::WriteBmp24("other.bmp", {1, 1, {0x00, 0x00, 0xFF}}));
    // This takes a second image because pic.bmp by now has a cache file that holds an 8-bit
    // picture.
    Surface plain;
    testsupport::LogCapture log;
    EXPECT_FALSE(Load(plain, "other.bmp", gfx::PixelFormat::Palette8, false));
    EXPECT_TRUE(log.Contains("8-bit picture"));
}

TEST_F(SurfaceTest, TargaAlphaIsKeptIn4444AndDroppedElsewhere)
{
    // Blue 0x10, green 0x20, red 0x30, alpha 0x40: 4-4-4-4 0x4321.
    ASSERT_TRUE(tools::WriteTga32("pic.tga", {1, 1, {0x10, 0x20, 0x30, 0x40}}));
    struct Case
    {
        gfx::PixelFormat format;
        uint16_t pixel;
        bool alpha;
    };
    // The targa is first cut to 4-4-4-4, and the other formats are made from that with zero low
    // bits. For 5-6-5, red 3 becomes 6, green 2 becomes 8 and blue 1 becomes 2: 0x3000 | 0x100 | 2
    // = 0x3102. For 1-5-5-5 green 2 becomes 4, which gives 0x1882.
    const Case cases[] = {
        {gfx::PixelFormat::Argb4444, 0x4321, true},
        {gfx::PixelFormat::Rgb565, 0x3102, false},
        {gfx::PixelFormat::Xrgb1555, 0x1882, false},
    };
    for (const Case& c : cases)
    {
        Surface surface;
        ASSERT_TRUE(Load(surface, "pic.tga", c.format));
        EXPECT_EQ(Pixel16(surface, 0, 0), c.pixel) << static_cast<int>(c.format);
        // The flag depends on the target as well as the image: the same targa has no alpha once
        // its surface cannot store it.
        EXPECT_EQ(surface.mbHasAlpha, c.alpha);
    }
}

TEST_F(SurfaceTest, OnlyImageAndCacheExtensionsAreLoaded)
{
    // The content is a readable bitmap, so it is the extension alone that makes the load fail.
    ASSERT_TRUE(tools::WriteBmp24("pic.png", Solid(1, 1, {0, 0, 0xFF})));
    ASSERT_TRUE(tools::WriteBmp24("PIC.BMP", Solid(1, 1, {0, 0, 0xFF})));
    Surface surface;
    EXPECT_FALSE(Load(surface, "pic.png", gfx::PixelFormat::Rgb565));
    EXPECT_FALSE(Load(surface, "pic", gfx::PixelFormat::Rgb565));
    EXPECT_TRUE(Load(surface, "PIC.BMP", gfx::PixelFormat::Rgb565));
    // A cache name loads its cache file.
    EXPECT_TRUE(Load(surface, "pic.vkb", gfx::PixelFormat::Rgb565));
    EXPECT_EQ(Pixel16(surface, 0, 0), 0xF800);
    testsupport::LogCapture log;
    EXPECT_FALSE(Load(surface, "other.vkb", gfx::PixelFormat::Rgb565));
    EXPECT_TRUE(log.Contains("no usable cache file"));
}

TEST_F(SurfaceTest, MissingFilesUnreadableFilesAndNoFormatFail)
{
    testsupport::LogCapture log;
    Surface surface;
    // A name set beforehand shows that a failed load keeps the old one.
    surface.mFileName = "before.bmp";
    EXPECT_FALSE(Load(surface, "nowhere.bmp", gfx::PixelFormat::Rgb565));
    EXPECT_TRUE(log.Contains("cannot find nowhere.bmp"));
    EXPECT_EQ(surface.mFileName, "before.bmp");

    mDir.Write("bad.tga", "not a targa");
    EXPECT_FALSE(Load(surface, "bad.tga", gfx::PixelFormat::Rgb565));
    EXPECT_TRUE(log.Contains("cannot read"));
    // An unreadable image must not leave a cache file behind, or later loads could be served from
    // it.
    EXPECT_FALSE(fs::exists(CacheFile("TGAbad.VKB")));

    ASSERT_TRUE(tools::WriteBmp24("pic.bmp", Solid(1, 1, {0, 0, 0xFF})));
    // With neither a format argument nor a current texture format there is nothing to convert to.
    // The same call succeeds below once the static is set.
    EXPECT_FALSE(surface.LoadFromFile("pic.bmp", 0, nullptr, false, 1, 0, 0, 0, 0, false, false, 0, true));
    const gfx::SurfaceDesc texture = Format(gfx::PixelFormat::Argb4444);
    // The static points to a local variable, so it may not be used after this test; TearDown
    // clears it.
    Surface::sCurrentTextureFormat = &texture;
    ASSERT_TRUE(surface.LoadFromFile("pic.bmp", 0, nullptr, false, 1, 0, 0, 0, 0, false, false, 0, true));
    EXPECT_EQ(surface.mSurface->Format(), gfx::PixelFormat::Argb4444);
}

TEST_F(SurfaceTest, TargetSizeFollowsDivisorPowersOfTwoSquareAndLimits)
{
    struct Case
    {
        int width, height, divisor, minW, maxW, minH, maxH;
        bool powerOfTwo, square;
        int expectW, expectH;
    };
    // Row by row: 256 x 128 halved is 128 x 64, and the square rule takes the smaller side. Powers
    // of two round down, 300 to 256 and 200 to 128. Maximum limits cap a size, minimum limits
    // raise it, and a limit of 0 means none. A divisor of 0 works like 1. 3 / 4 would be 0, but a
    // side is at least 1.
    const Case cases[] = {
        {256, 128, 2, 0, 0, 0, 0, true, true, 64, 64},
        {300, 200, 1, 0, 0, 0, 0, true, false, 256, 128},
        {1024, 768, 1, 0, 640, 0, 480, false, false, 640, 480},
        {100, 50, 1, 120, 0, 60, 0, false, false, 120, 60},
        {100, 50, 0, 0, 0, 0, 0, false, false, 100, 50},
        {3, 3, 4, 0, 0, 0, 0, true, false, 1, 1},
    };
    for (const Case& c : cases)
    {
        int w = 0, h = 0;
        SurfaceTargetSize(c.width, c.height, c.divisor, c.minW, c.maxW, c.minH, c.maxH, c.powerOfTwo,
                          c.square, w, h);
        EXPECT_EQ(w, c.expectW) << c.width << "x" << c.height;
        EXPECT_EQ(h, c.expectH) << c.width << "x" << c.height;
    }
}

TEST_F(SurfaceTest, LoadingScalesTheImageDown)
{
    // Left half red, right half blue: a 64 x 64 surface keeps the halves.
    tools::ImagePixels image{256, 128, {}};
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 256; ++x)
            image.bytes.insert(image.bytes.end(), {static_cast<uint8_t>(x < 128 ? 0 : 0xFF), 0,
                                                   static_cast<uint8_t>(x < 128 ? 0xFF : 0)});
    ASSERT_TRUE(tools::WriteBmp24("wide.bmp", image));
    const gfx::SurfaceDesc desc = Format(gfx::PixelFormat::Rgb565);
    Surface surface;
    // Divisor 2 gives 128 x 64 and the square rule 64 x 64, so columns shrink by 4 and rows by 2.
    // The colour border at column 128 lands on column 32, between the two pixels checked below.
    ASSERT_TRUE(surface.LoadFromFile("wide.bmp", 0, &desc, false, 2, 0, 0, 0, 0, true, true, 0, true));
    EXPECT_EQ(surface.mWidth, 64);
    EXPECT_EQ(surface.mHeight, 64);
    EXPECT_EQ(Pixel16(surface, 31, 10), 0xF800);
    EXPECT_EQ(Pixel16(surface, 32, 10), 0x001F);

    // Growing a picture is refused.
    testsupport::LogCapture log;
    Surface grown;
    // The minimum width of 512 is twice the image's 256. The target size allows that, but the
    // scaler works downwards and refuses.
    EXPECT_FALSE(grown.LoadFromFile("wide.bmp", 0, &desc, false, 1, 512, 0, 0, 0, false, false, 0, true));
    EXPECT_TRUE(log.Contains("cannot scale"));
}

TEST_F(SurfaceTest, ScalingKeepsKeyPixelsOutOfTheAverage)
{
    // 2 x 2 blocks: one block with a magenta key pixel, one plain grey.
    tools::ImagePixels image{4, 2, {}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
        {
            const uint8_t value = x == 0 && y == 0 ? 0 : 0x80;  // magenta at the top left, else grey
            image.bytes.insert(image.bytes.end(), {static_cast<uint8_t>(value ? value : 0xFF), value,
                                                   static_cast<uint8_t>(value ? value : 0xFF)});
        }
    ASSERT_TRUE(tools::WriteBmp24("keyed.bmp", image));
    const gfx::SurfaceDesc desc = Format(gfx::PixelFormat::Rgb565);
    Surface surface;
    // The load takes the key from the Surface object, so the key is set first. Setting it needs a
    // surface to exist, which is what Init is for here.
    ASSERT_TRUE(surface.Init(4, 2));
    ASSERT_TRUE(surface.SetColorKeyColor(255, 0, 255, 0));
    ASSERT_TRUE(surface.LoadFromFile("keyed.bmp", 0, &desc, false, 2, 0, 0, 0, 0, false, false, 0, true));
    // One magenta pixel among four makes the whole result magenta. The other block stays grey
    // 0x80, in 5-6-5 16 << 11 | 32 << 5 | 16 = 0x8410.
    EXPECT_EQ(Pixel16(surface, 0, 0), 0xF81F);
    EXPECT_EQ(Pixel16(surface, 1, 0), 0x8410);
}

TEST_F(SurfaceTest, TheCacheFileIsWrittenAndServesTheNextLoad)
{
    // The two images share a base name but not a colour, so the pixel read at the end tells which
    // cache file served a load.
    ASSERT_TRUE(tools::WriteBmp24("pic.bmp", Solid(2, 2, {0, 0, 0xFF})));
    ASSERT_TRUE(tools::WriteTga32("pic.tga", Solid(2, 2, {0xFF, 0, 0, 0xFF})));
    Surface surface;
    ASSERT_TRUE(Load(surface, "pic.bmp", gfx::PixelFormat::Rgb565));
    ASSERT_TRUE(Load(surface, "pic.tga", gfx::PixelFormat::Rgb565));
    // A targa's cache has TGA in front of its name; without it the second load would overwrite the
    // bitmap's cache.
    EXPECT_TRUE(fs::exists(CacheFile("pic.VKB")));
    EXPECT_TRUE(fs::exists(CacheFile("TGApic.VKB")));

    // Without the images the caches still load, each its own picture.
    fs::remove(mDir.Path() / "pic.bmp");
    fs::remove(mDir.Path() / "pic.tga");
    ASSERT_TRUE(Load(surface, "pic.bmp", gfx::PixelFormat::Rgb565));
    EXPECT_EQ(Pixel16(surface, 1, 1), 0xF800);
    ASSERT_TRUE(Load(surface, "pic.tga", gfx::PixelFormat::Rgb565));
    EXPECT_EQ(Pixel16(surface, 1, 1), 0x001E);  // through 4-4-4-4: blue 0xF << 1
}

TEST_F(SurfaceTest, AStaleOrCorruptCacheIsIgnoredAndWrittenAgain)
{
    ASSERT_TRUE(tools::WriteBmp24("pic.bmp", Solid(2, 2, {0, 0, 0xFF})));
    Surface surface;
    ASSERT_TRUE(Load(surface, "pic.bmp", gfx::PixelFormat::Rgb565));

    // A newer image wins over the cache, which is then rewritten from it.
    ASSERT_TRUE(tools::WriteBmp24("pic.bmp", Solid(2, 2, {0xFF, 0, 0})));
    // Both files were written moments apart; moving the cache back an hour makes it clearly stale.
    MakeOlder(CacheFile("pic.VKB"));
    ASSERT_TRUE(Load(surface, "pic.bmp", gfx::PixelFormat::Rgb565));
    EXPECT_EQ(Pixel16(surface, 0, 0), 0x001F);

    // A corrupt cache is skipped with a log line.
    mDir.Write("VKB640x480/pic.VKB", std::string("\0\0\0\0\xFF\xFF\xFF\xFF", 8));
    // The image is made older than the damaged cache, so the cache is tried first and is turned
    // down for its content and not its age.
    MakeOlder(mDir.Path() / "pic.bmp");
    testsupport::LogCapture log;
    ASSERT_TRUE(Load(surface, "pic.bmp", gfx::PixelFormat::Rgb565));
    EXPECT_EQ(Pixel16(surface, 0, 0), 0x001F);
    EXPECT_TRUE(log.Contains("ignoring the cache file"));

    // The last load has no image to fall back on, so it succeeds only if the load before it
    // replaced the damaged cache with a good one.
    fs::remove(mDir.Path() / "pic.bmp");
    ASSERT_TRUE(Load(surface, "pic.bmp", gfx::PixelFormat::Rgb565));
    EXPECT_EQ(Pixel16(surface, 0, 0), 0x001F);
}

TEST_F(SurfaceTest, AnIndexingFinderFindsImagesInItsFoldersAndCachesInTheCacheFolder)
{
    fs::create_directories(mDir.Path() / "Textures");
    ASSERT_TRUE(tools::WriteBmp24("Textures\\pic.bmp", Solid(1, 1, {0, 0, 0xFF})));
    UseIndexingFinder({"Textures\\"});

    Surface surface;
    ASSERT_TRUE(Load(surface, "pic.bmp", gfx::PixelFormat::Rgb565));
    // mFileName holds the path the finder returned, not the bare name that was asked for. Lower
    // case makes the comparison independent of how the path is spelled.
    String found = surface.mFileName;
    found.ToLower();
    EXPECT_NE(std::string(found.CStr()).find("\\textures\\pic.bmp"), std::string::npos) << found.CStr();
    // The cache goes to the resolution folder and not next to the image in Textures.
    EXPECT_TRUE(fs::exists(CacheFile("pic.VKB")));

    // An image older than its cache is not read again: the cache's picture shows.
    ASSERT_TRUE(tools::WriteBmp24("Textures\\pic.bmp", Solid(1, 1, {0xFF, 0, 0})));
    MakeOlder(mDir.Path() / "Textures" / "pic.bmp");
    ASSERT_TRUE(Load(surface, "pic.bmp", gfx::PixelFormat::Rgb565));
    EXPECT_EQ(Pixel16(surface, 0, 0), 0xF800);
}

// The cache folder among an indexing finder's folders: a cache written since they were listed serves the next
// load with the picture gone, and is what tells that the picture is there.
TEST_F(SurfaceTest, AnIndexingFinderOfTheCacheFolderKnowsTheCachesWrittenSince)
{
    ASSERT_TRUE(tools::WriteBmp24("pic.bmp", Solid(1, 1, {0, 0, 0xFF})));
    // The cache folder is named here before the first load has created it, so the finder's listing
    // cannot contain the cache written below.
    UseIndexingFinder({".\\", ".\\VKB640x480\\"});

    Surface surface;
    ASSERT_TRUE(Load(surface, "pic.bmp", gfx::PixelFormat::Rgb565));
    ASSERT_TRUE(fs::remove(mDir.Path() / "pic.bmp"));
    // The image is deleted by now, so the answer can come only from its cache file.
    EXPECT_TRUE(Surface::IsImageThere("pic.bmp"));
    // A fresh object, so the red pixel cannot be left over from the first load.
    Surface cached;
    ASSERT_TRUE(Load(cached, "pic.bmp", gfx::PixelFormat::Rgb565));
    EXPECT_EQ(Pixel16(cached, 0, 0), 0xF800);
    // Guards against a look that says yes to any name once the folder holds a cache.
    EXPECT_FALSE(Surface::IsImageThere("other.bmp"));
}

// What follows "fire" in the names of the images and caches IsImageThere could find for images named
// "fire..." is had in one query of the finder, or a listing of each folder it cannot answer for: the images
// where the finder finds them, and the caches by the finder or in the cache folder ("TGA" in front of a
// targa's cache name).
TEST_F(SurfaceTest, TheEndingsOfTheImagesAndCachesOfAStemAreThoseTheLooksFind)
{
    fs::create_directories(mDir.Path() / "Textures");
    // The own folder and Textures hold one matching image each, so the endings show which folders
    // were searched. The upper-case name must come back in lower case, and the ember image must
    // not match the stem.
    ASSERT_TRUE(tools::WriteBmp24("fire0001.bmp", Solid(1, 1, {0, 0, 0xFF})));
    ASSERT_TRUE(tools::WriteBmp24("Textures\\FIRE0005.BMP", Solid(1, 1, {0, 0, 0xFF})));
    ASSERT_TRUE(tools::WriteBmp24("ember0001.bmp", Solid(1, 1, {0, 0, 0xFF})));
    // Pictures gone, caches kept.
    ASSERT_TRUE(tools::WriteBmp24("fire0002.bmp", Solid(1, 1, {0, 0, 0xFF})));
    ASSERT_TRUE(tools::WriteTga32("fire0004t.tga", Solid(1, 1, {0, 0, 0xFF, 0xFF})));
    // Loading writes the cache file; deleting the image afterwards leaves a name that can be found
    // through its cache alone.
    for (const char* name : {"fire0002.bmp", "fire0004t.tga"})
    {
        Surface surface;
        ASSERT_TRUE(Load(surface, name, gfx::PixelFormat::Rgb565)) << name;
        ASSERT_TRUE(fs::remove(mDir.Path() / name));
    }
    // This name starts with TGA and not with the stem, so it is found only when a targa's caches
    // are asked for. The prefix is dropped from the reported ending, 0004t.vkb.
    ASSERT_TRUE(fs::exists(CacheFile("TGAfire0004t.VKB")));

    enum Finder
    {
        kNone,
        kProbing,
        kIndexing,
    };
    struct Case
    {
        const char* name;
        Finder finder;
        std::vector<const char*> folders;
        const char* extension;
        bool caches;
        std::set<std::string> endings;
    };
    // Without a finder Textures is not searched, so 0005 is missing. A probing finder adds its
    // folders to the own one. An indexing finder knows just the folders it was given, so the last
    // case misses 0001 in the own folder but still gets 0002 from a listing of the cache folder.
    // 0004t appears only for the targa extension, and the bitmap's endings stay in that set.
    const Case cases[] = {
        {"no finder: the own folder and the cache folder", kNone, {}, "bmp", true, {"0001.bmp", "0002.vkb"}},
        {"no caches", kNone, {}, "bmp", false, {"0001.bmp"}},
        {"a probing finder: the own folder, its folders and the cache folder",
         kProbing,
         {".\\Textures\\"},
         "bmp",
         true,
         {"0001.bmp", "0005.bmp", "0002.vkb"}},
        {"an indexing finder of the cache folder",
         kIndexing,
         {".\\", ".\\Textures\\", ".\\VKB640x480\\"},
         "bmp",
         true,
         {"0001.bmp", "0005.bmp", "0002.vkb"}},
        {"a targa's caches",
         kIndexing,
         {".\\", ".\\Textures\\", ".\\VKB640x480\\"},
         "TGA",
         true,
         {"0001.bmp", "0005.bmp", "0002.vkb", "0004t.vkb"}},
        {"an indexing finder, the cache folder listed",
         kIndexing,
         {".\\Textures\\"},
         "bmp",
         true,
         {"0005.bmp", "0002.vkb"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FileFinder finder;
        finder.SetMode(c.finder == kIndexing ? FileFinder::kIndexMode : FileFinder::kProbeMode);
        for (const char* folder : c.folders)
            finder.AddSearchPath(folder);
        // The finder lives for one turn of the loop, so the global is cleared again at the end of
        // the body.
        gFileFinder = c.finder == kNone ? nullptr : &finder;
        TheRenderer().mUseResolutionFolder = c.caches;
        std::vector<std::string> endings;
        Surface::CollectImageNameEndings("fire", c.extension, endings);
        // Compared as sets, so neither the order of the endings nor a repeated one matters to the
        // test.
        EXPECT_EQ(std::set<std::string>(endings.begin(), endings.end()), c.endings);
        gFileFinder = nullptr;
    }
}

TEST_F(SurfaceTest, NoCacheIsWrittenOrUsedWithoutTheResolutionFolder)
{
    ASSERT_TRUE(tools::WriteBmp24("pic.bmp", Solid(2, 2, {0, 0, 0xFF})));
    // SetUp turned the folder on, so it is turned off here; TearDown puts it back.
    TheRenderer().mUseResolutionFolder = false;
    Surface surface;
    ASSERT_TRUE(Load(surface, "pic.bmp", gfx::PixelFormat::Rgb565));
    // Not even the empty folder may be created.
    EXPECT_FALSE(fs::exists(mDir.Path() / "VKB640x480"));
}

TEST_F(SurfaceTest, APalettisedLoadRereadsAnImageWhoseCacheHasNoEightBitPicture)
{
    ASSERT_TRUE(tools::WriteBmp24("pic.bmp", Solid(2, 2, {0, 0, 0xFF})));
    Surface surface;
    ASSERT_TRUE(Load(surface, "pic.bmp", gfx::PixelFormat::Rgb565, false));
    // The cache from the first load is newer than the image but has no indexes or palette, so
    // using it would fail as in the Palette8 case further up. The image has to be read again for
    // them.
    ASSERT_TRUE(Load(surface, "pic.bmp", gfx::PixelFormat::Palette8, true));
    // The cache now holds the 8-bit picture as well.
    fs::remove(mDir.Path() / "pic.bmp");
    // With the image gone, success means that the second load wrote the 8-bit picture into the
    // cache.
    ASSERT_TRUE(Load(surface, "pic.bmp", gfx::PixelFormat::Palette8, true));
}

TEST_F(SurfaceTest, ReloadRefillsTheSurfaceHeldTo640x480)
{
    ASSERT_TRUE(tools::WriteBmp24("big.bmp", Solid(1024, 768, {0, 0, 0xFF})));
    const gfx::SurfaceDesc desc = Format(gfx::PixelFormat::Rgb565);
    Surface surface;
    ASSERT_TRUE(surface.LoadFromFile("big.bmp", 0, &desc, false, 1, 0, 640, 0, 480, false, false, 0, true));
    EXPECT_EQ(surface.mWidth, 640);
    EXPECT_EQ(surface.mHeight, 480);
    // Kept to show that Reload refills the same underlying surface. Replacing it would leave other
    // holders of the pointer with the old picture.
    const gfx::Surface* before = surface.mSurface.get();

    ASSERT_TRUE(tools::WriteBmp24("big.bmp", Solid(1024, 768, {0xFF, 0, 0})));
    // Dates the cache before the new blue image, so Reload has to read the image.
    MakeOlder(CacheFile("big.VKB"));
    ASSERT_TRUE(surface.Reload());
    EXPECT_EQ(surface.mSurface.get(), before);
    // The last pixel of the last row shows that the refill reached the far corner of the 640 x 480
    // surface.
    EXPECT_EQ(Pixel16(surface, 639, 479), 0x001F);
}

TEST_F(SurfaceTest, ReloadAfterACacheLoadFindsTheSamePicture)
{
    // A bitmap and a targa of one base name have caches of their own.
    ASSERT_TRUE(tools::WriteBmp24("pic.bmp", Solid(2, 2, {0, 0, 0xFF})));
    ASSERT_TRUE(tools::WriteTga32("pic.tga", Solid(2, 2, {0, 0xFF, 0, 0xFF})));
    Surface bitmap;
    ASSERT_TRUE(Load(bitmap, "pic.bmp", gfx::PixelFormat::Rgb565));
    Surface targa;
    ASSERT_TRUE(Load(targa, "pic.tga", gfx::PixelFormat::Rgb565));
    ASSERT_TRUE(Load(targa, "pic.tga", gfx::PixelFormat::Rgb565));  // from the cache
    // Clearing to black first means that a green pixel can come only from Reload.
    targa.FillRect(nullptr, 0);
    // After a load from the cache the surface must still know that its picture is the targa.
    // Falling back on the base name could bring in the red bitmap.
    ASSERT_TRUE(targa.Reload());
    // Green 0xF becomes 60 in six bits, and 60 << 5 is 0x0780.
    EXPECT_EQ(Pixel16(targa, 0, 0), 0x0780);  // green through 4-4-4-4

    // With the targa deleted, Reload has to be served by the cache file.
    fs::remove(mDir.Path() / "pic.tga");
    targa.FillRect(nullptr, 0);
    ASSERT_TRUE(targa.Reload());
    EXPECT_EQ(Pixel16(targa, 0, 0), 0x0780);
}

TEST_F(SurfaceTest, RefillingASmallerSurfaceCopiesOnlyWhatFits)
{
    ASSERT_TRUE(tools::WriteBmp24("pic.bmp", Solid(8, 8, {0, 0, 0xFF})));
    const gfx::SurfaceDesc desc = Format(gfx::PixelFormat::Rgb565);
    Surface surface;
    ASSERT_TRUE(surface.Init(2, 3));
    // The final false keeps the 2 x 3 surface instead of making an 8 x 8 one. The picture is not
    // scaled to fit: its top-left part is copied, and copying more would run past the surface's
    // rows.
    ASSERT_TRUE(surface.LoadFromFile("pic.bmp", 0, &desc, false, 1, 0, 0, 0, 0, false, false, 0, false));
    EXPECT_EQ(surface.mWidth, 2);
    EXPECT_EQ(Pixel16(surface, 1, 2), 0xF800);
}

TEST_F(SurfaceTest, MipMapLevelsAreEachHalfThePreviousOne)
{
    tools::ImagePixels image{8, 8, {}};
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.bytes.insert(image.bytes.end(), {static_cast<uint8_t>(x < 4 ? 0 : 0xFF), 0,
                                                   static_cast<uint8_t>(x < 4 ? 0xFF : 0)});
    ASSERT_TRUE(tools::WriteBmp24("mip.bmp", image));
    const gfx::SurfaceDesc desc = Format(gfx::PixelFormat::Rgb565);
    Surface surface;
    // Three levels are asked for, the full size included, which gives 8, 4 and 2.
    ASSERT_TRUE(surface.LoadFromFile("mip.bmp", 0, &desc, false, 1, 0, 0, 0, 0, true, false, 3, true));
    EXPECT_EQ(surface.mWidth, 8);
    std::shared_ptr<gfx::Surface> level = surface.mSurface;
    for (int size : {8, 4, 2})
    {
        // A chain that ends too early leaves a null pointer here, and the test stops before using
        // it.
        ASSERT_TRUE(level);
        Surface view;
        // Wraps the level in a Surface, which supplies the size and lets Pixel16 read it.
        view.Attach(level);
        EXPECT_EQ(view.mWidth, size);
        // Opposite corners are read because even the 2 x 2 level has a whole red column and a
        // whole blue one.
        EXPECT_EQ(Pixel16(view, 0, 0), 0xF800) << size;
        EXPECT_EQ(Pixel16(view, size - 1, size - 1), 0x001F) << size;
        std::shared_ptr<gfx::Surface> next;
        // Moves down the chain: next starts out empty and stays so when there is no smaller level.
        level->GetAttachedSurface(gfx::kCapsMipMap, next);
        level = next;
    }
}

TEST_F(SurfaceTest, ColourKeyCountsItsTransparentShare)
{
    Surface surface;
    ASSERT_TRUE(surface.Init(4, 4));
    // FillRect takes a raw pixel value in the surface's format and not a Color; 0x07E0 is pure
    // green in 5-6-5.
    surface.FillRect(nullptr, 0x07E0);
    const gfx::Rect quarter{0, 0, 2, 2};
    ASSERT_TRUE(surface.FillRect(&quarter, 0xF81F));
    // The share is counted when the key is set, so the fills have to come first. The square covers
    // 4 of 16 pixels, which is 25 percent, and 255, 0, 255 becomes 0xF81F in this format.
    ASSERT_TRUE(surface.SetColorKeyColor(255, 0, 255, 0));
    EXPECT_TRUE(surface.mbHasColorKey);
    EXPECT_FLOAT_EQ(surface.mTransparentShare, 25.0f);
    EXPECT_EQ(surface.mColorKeyColor, Color(255, 0, 255, 0));
    gfx::ColorKey key;
    ASSERT_EQ(surface.mSurface->GetColorKey(key), gfx::Result::Ok);
    // The low and high ends of the key range are equal, so exactly one pixel value is transparent.
    EXPECT_EQ(key, (gfx::ColorKey{0xF81F, 0xF81F}));

    // Blue occurs nowhere on the surface, so the share must be counted afresh and drop to 0.
    ASSERT_TRUE(surface.SetColorKeyColor(0, 0, 255, 0));
    EXPECT_FLOAT_EQ(surface.mTransparentShare, 0.0f);

    Surface empty;
    // Without an underlying surface there is nothing to hold a key, and the flag must not claim
    // one.
    EXPECT_FALSE(empty.SetTransparentValue(0));
    EXPECT_FALSE(empty.mbHasColorKey);
}

TEST_F(SurfaceTest, ColorToValueFollowsTheSurfaceFormat)
{
    struct Case
    {
        gfx::PixelFormat format;
        int r, g, b, a;
        uint32_t value;
    };
    // The alpha of 255 is dropped by Xrgb1555, sets the top bit in Argb1555 (0x8000 | 0x7C00 =
    // 0xFC00) and fills the top four bits in Argb4444. Without clamping, 300 and -5 would spill
    // into neighbouring channels.
    const Case cases[] = {
        {gfx::PixelFormat::Rgb565, 255, 255, 255, 0, 0xFFFF},
        {gfx::PixelFormat::Rgb565, 0x42, 0x84, 0x0F, 0, 0x4421},  // 0x42 / 8 = 8, 0x84 / 4 = 33, 0x0F / 8 = 1
        {gfx::PixelFormat::Xrgb1555, 255, 0, 255, 255, 0x7C1F},
        {gfx::PixelFormat::Argb1555, 255, 0, 0, 255, 0xFC00},
        {gfx::PixelFormat::Argb4444, 0x11, 0x22, 0x33, 0xFF, 0xF123},
        {gfx::PixelFormat::Rgb565, 300, -5, 0, 0, 0xF800},  // out of range components are clamped
    };
    for (const Case& c : cases)
    {
        Surface surface;
        // The value depends on the format alone, so a single pixel is enough.
        ASSERT_TRUE(surface.CreateTextureSurface(Format(c.format), 0, 1, 1, 0));
        EXPECT_EQ(surface.ColorToValue(c.r, c.g, c.b, c.a), c.value) << static_cast<int>(c.format);
        EXPECT_TRUE(surface.IsRGB());
    }
    Surface none;
    // An object without a surface has no format to follow and answers 0.
    EXPECT_EQ(none.ColorToValue(1, 2, 3, 4), 0u);
}

TEST_F(SurfaceTest, PalettisedSurfacesFromRawPixels)
{
    // Blue, green, red: red, blue, red, green.
    const std::vector<uint8_t> pixels = {0, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0};
    Surface eight;
    ASSERT_TRUE(eight.CreateFromPixels(pixels.data(), 3, 4, 1, Format(gfx::PixelFormat::Palette8), 0, 1, 0, 0,
                                       0, 0, false, false));
    EXPECT_FALSE(eight.IsRGB());
    EXPECT_EQ(Pixel8(eight, 0, 0), 0);  // red is the most frequent
    // Blue and green occur once each, so they follow red in the order they were met: 1, then 2.
    EXPECT_EQ(Pixel8(eight, 1, 0), 1);
    EXPECT_EQ(Pixel8(eight, 2, 0), 0);
    EXPECT_EQ(Pixel8(eight, 3, 0), 2);
    std::shared_ptr<gfx::Palette> palette;
    ASSERT_EQ(eight.mSurface->GetPalette(palette), gfx::Result::Ok);
    EXPECT_EQ(palette->Entries()[2], (gfx::PaletteEntry{0, 0xF8, 0, 0}));
    // Three colours take entries 0 to 2, so entry 3 is the first unused one; it is told from a
    // real black by its flag.
    EXPECT_EQ(palette->Entries()[3], (gfx::PaletteEntry{0, 0, 0, 0x80}));  // unused entries
    // The palette holds 0xF8, which is 248, and not 250, so the value comes from the nearest entry
    // and not from an exact match.
    EXPECT_EQ(eight.ColorToValue(0, 0, 250, 0), 1u);
    EXPECT_EQ(eight.ColorToValue(0, 250, 0, 0), 2u);

    // Four bits: two pixels a byte, the first in the low half.
    Surface four;
    ASSERT_TRUE(four.CreateFromPixels(pixels.data(), 3, 4, 1, Format(gfx::PixelFormat::Palette4), 0, 1, 0, 0,
                                      0, 0, false, false));
    // The indexes are 0, 1, 0, 2. The first byte holds 0 low and 1 high, 0x10, and the second 0
    // low and 2 high, 0x20.
    EXPECT_EQ(Pixel8(four, 0, 0), 0x10);
    EXPECT_EQ(Pixel8(four, 1, 0), 0x20);

    // Scaled: 4 x 1 by divisor 2 averages pairs.
    Surface half;
    ASSERT_TRUE(half.CreateFromPixels(pixels.data(), 3, 4, 1, Format(gfx::PixelFormat::Palette8), 0, 2, 0, 0,
                                      0, 0, false, false));
    EXPECT_EQ(half.mWidth, 2);

    testsupport::LogCapture log;
    Surface rgb;
    // This way of making a surface serves palettised formats; an RGB format is refused and must
    // leave no surface behind.
    EXPECT_FALSE(rgb.CreateFromPixels(pixels.data(), 3, 4, 1, Format(gfx::PixelFormat::Rgb565), 0, 1, 0, 0, 0,
                                      0, false, false));
    EXPECT_TRUE(log.Contains("Unknown pixel format (loadtex)."));
    EXPECT_FALSE(rgb.mSurface);
}

TEST_F(SurfaceTest, DownsampleBytesAveragesEachByteOverItsBlock)
{
    const uint8_t pixels[] = {10, 20, 30, 40, 50, 60};  // 3 x 1, two bytes a pixel
    std::unique_ptr<uint8_t[]> out = DownsampleBytes(pixels, 2, 3, 1, 2, 1);
    ASSERT_TRUE(out);
    // Blocks of 1 and 2 columns.
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 20);
    // The second block covers columns 1 and 2. Its first bytes, 30 and 50, average 40 and its
    // second bytes, 40 and 60, average 50, so the two bytes of a pixel are never mixed.
    EXPECT_EQ(out[2], 30 / 2 + 50 / 2);
    EXPECT_EQ(out[3], 40 / 2 + 60 / 2);
    // Four columns out of three would be growing, and the result is then a null pointer.
    EXPECT_FALSE(DownsampleBytes(pixels, 2, 3, 1, 4, 1));
}

TEST_F(SurfaceTest, BlitsHonourOriginsAndTheSourceKey)
{
    Surface source;
    ASSERT_TRUE(source.Init(2, 2));
    source.FillRect(nullptr, 0x001F);
    // The right and bottom edges are exclusive, so this is the single pixel at 1, 1.
    const gfx::Rect corner{1, 1, 2, 2};
    source.FillRect(&corner, 0xF81F);
    ASSERT_TRUE(source.SetTransparentValue(0xF81F));
    EXPECT_FLOAT_EQ(source.mTransparentShare, 25.0f);

    Surface target;
    ASSERT_TRUE(target.Init(6, 6));
    // The target's origin is added to the positions given, so a blit to 0, 0 starts at pixel 1, 2.
    target.mOriginX = 1;
    target.mOriginY = 2;
    target.FillRect(nullptr, 0);
    // Source pixel 0, 0 lands on 1, 2 and the key pixel 1, 1 on 2, 3, which keeps the black it was
    // filled with.
    ASSERT_TRUE(source.BlitNoScaleNoClip(target, 0, 0));
    EXPECT_EQ(Pixel16(target, 1, 2), 0x001F);
    EXPECT_EQ(Pixel16(target, 2, 3), 0);  // the key pixel is skipped
    EXPECT_EQ(Pixel16(target, 0, 0), 0);

    target.FillRect(nullptr, 0);
    ASSERT_TRUE(source.BlitNoScale(target, 2, 0, Surface::kBlitNoTearing));
    EXPECT_EQ(Pixel16(target, 3, 2), 0x001F);

    target.FillRect(nullptr, 0);
    // Each source pixel covers 2 x 2 target pixels from 1, 2 on. Pixel 2, 3 still belongs to the
    // first one, while the key pixel covers columns 3 and 4 of rows 4 and 5.
    ASSERT_TRUE(source.BlitToRect(target, {0, 0, 4, 4}, Surface::kBlitPlain));
    EXPECT_EQ(Pixel16(target, 2, 3), 0x001F);
    EXPECT_EQ(Pixel16(target, 4, 5), 0);  // scaled key pixels stay out

    // A source rectangle is offset by the source's own origin.
    target.FillRect(nullptr, 0);
    source.mOriginX = 1;
    ASSERT_TRUE(source.BlitNoScaleNoClipFromRect({0, 0, 1, 1}, target, 0, 0));
    EXPECT_EQ(Pixel16(target, 1, 2), 0x001F);
    // With the source origin at 1 the left edge of -1 becomes column 0, which is valid. The range
    // must therefore be checked after the origin is added.
    EXPECT_TRUE(source.BlitFromRectToRect({-1, 0, 0, 1}, target, {0, 0, 2, 2}, Surface::kBlitPlain));
    // A 5 x 5 rectangle reaches outside the 2 x 2 source, and the blit fails instead of being
    // clipped.
    EXPECT_FALSE(source.BlitFromRectToRect({0, 0, 5, 5}, target, {0, 0, 2, 2}, Surface::kBlitPlain));

    Surface empty;
    // A missing surface fails the blit on either side, as source here and as target below.
    EXPECT_FALSE(empty.BlitNoScaleNoClip(target, 0, 0));
    EXPECT_FALSE(source.BlitNoScale(empty, 0, 0, 0));
}

TEST_F(SurfaceTest, FreeEmptiesTheSurface)
{
    Surface surface;
    ASSERT_TRUE(surface.Init(2, 2));
    // Sets a key first, so the test can see that Free clears the flag along with the surface.
    ASSERT_TRUE(surface.SetTransparentValue(0));
    surface.Free();
    EXPECT_FALSE(surface.mSurface);
    EXPECT_FALSE(surface.mbHasColorKey);
    uint8_t* bits = nullptr;
    // After Free the object can still be called: calls that need the surface report failure
    // instead of following the empty pointer.
    EXPECT_FALSE(surface.Lock(bits));
    EXPECT_FALSE(surface.FillRect(nullptr, 0));
    EXPECT_FALSE(surface.GetSurfaceDesc());
}
