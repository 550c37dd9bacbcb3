/*
 * Loads, shares, converts and reloads textures through a started renderer, then reads the
 * resulting texels back. A test typically opens a window, picks a texture format, writes small
 * bitmaps into the temporary working folder and asks the texture manager for them by name.
 * Textures already registered are loaded again when the format or the display changes, so several
 * tests keep a Texture pointer and look through it afterwards. Material scripts, where used, are
 * read before the textures they describe are requested. Video memory and lost surfaces are driven
 * through the renderer's display object.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/gfx/Display.h"
#include "tests/renderer/TextureFixture.h"

using namespace rendertest;
namespace gfx = platform::gfx;

namespace
{
using TextureManagerTest = TextureFixture;

struct FormatCase
{
    // A `red` of 0 switches the raw comparison off. A palette index says nothing about colour by
    // itself, so such rows rely on the Near checks alone.
    int kind;
    gfx::PixelFormat format;
    uint32_t red;  // the raw value of a pure red pixel, for RGB formats
};
}  // namespace

TEST_F(TextureManagerTest, TexturesLoadInEveryFormatTheDeviceOffers)
{
    Renderer& r = StartWindowed();
    WriteBmp("red.bmp", Plain(8, 4, kRed, kBlue));
    // Argb1555 expects 0x7C00, the same as the format without alpha: a plain picture leaves the
    // alpha bit clear. With the bit set, red would read 0xFC00.
    const FormatCase cases[] = {
        {TextureFormatPalette8, gfx::PixelFormat::Palette8, 0},
        {TextureFormatRgb565, gfx::PixelFormat::Rgb565, 0xF800},
        {TextureFormatRgb555, gfx::PixelFormat::Xrgb1555, 0x7C00},
        {TextureFormatArgb1555, gfx::PixelFormat::Argb1555, 0x7C00},
        {TextureFormatArgb4444, gfx::PixelFormat::Argb4444, 0},
    };
    for (const FormatCase& c : cases)
    {
        ASSERT_TRUE(r.ChooseTextureFormat(c.kind)) << c.kind;
        EXPECT_TRUE(r.mTexturesReady);
        // Passing true asks for a new texture in each round. With false the texture from the round
        // before would be handed back under the same name.
        Texture* texture = Textures().GetTexture("red.bmp", true);
        ASSERT_TRUE(texture) << c.kind;
        ASSERT_TRUE(texture->mSurface);
        EXPECT_EQ(texture->mSurface->Format(), c.format) << c.kind;
        EXPECT_EQ(texture->mWidth, 8);
        EXPECT_EQ(texture->mHeight, 4);
        EXPECT_NE(texture->mHandle, 0u);
        if (c.red != 0)
        {
            EXPECT_EQ(TexturePixel(*texture, 3, 2), c.red) << c.kind;
        }
        EXPECT_TRUE(Near(*texture, 3, 2, kRed)) << c.kind;
        // The blue spot sits in the top left corner, so a picture loaded upside down would show it
        // at (0, 3) and fail here.
        EXPECT_TRUE(Near(*texture, 0, 0, kBlue)) << c.kind;
    }
    // A kind the device does not offer, or no kind at all.
    EXPECT_FALSE(r.ChooseTextureFormat(TextureFormatPalette4));
    EXPECT_FALSE(r.ChooseTextureFormat(9));
}

TEST_F(TextureManagerTest, FormatRowsAreFoundByTheirChannelWidths)
{
    StartWindowed();
    TextureManager& t = Textures();
    const int row1555 = t.FindTextureFormat(false, 5, 5, 5, 1);
    ASSERT_GE(row1555, 0);
    EXPECT_EQ(t.mFormats[row1555].desc.format, gfx::PixelFormat::Argb1555);
    EXPECT_NE(row1555, t.FindTextureFormat(false, 5, 6, 5, 0));
    // No row has eight bits in all four channels, and -1 is the answer for a search without a
    // match.
    EXPECT_EQ(t.FindTextureFormat(false, 8, 8, 8, 8), -1);
    // The default row is the last palettised one.
    ASSERT_NE(t.mCurrentFormat, nullptr);
    EXPECT_EQ(t.mCurrentFormat->format, gfx::PixelFormat::Palette8);
    EXPECT_EQ(t.mFormats[t.FindTextureFormat(true, 0, 0, 0, 0)].paletteBits, 8u);
    // Rows count from 0, so mFormatCount is one past the last row and has to be refused.
    EXPECT_FALSE(t.ChangeTextureFormats(t.mFormatCount));
}

TEST_F(TextureManagerTest, ColourNamesMakeOnePixelTexturesWithoutTheDisk)
{
    Renderer& r = StartWindowed();
    ASSERT_TRUE(r.ChooseTextureFormat(TextureFormatRgb565));
    // The underscore after "Color" is optional; both spellings must give the same pixel.
    for (const char* name : {"Color_0_128_255", "Color0_128_255"})
    {
        Texture* texture = Textures().GetTexture(name, false);
        ASSERT_TRUE(texture) << name;
        EXPECT_EQ(texture->mWidth, 1);
        EXPECT_EQ(texture->mHeight, 1);
        // Green 128 keeps six bits, 32, which moved up by five is 0x400. Blue 255 keeps five bits,
        // 0x1F. With red 0 the texel is 0x41F.
        EXPECT_EQ(TexturePixel(*texture, 0, 0), (128u >> 2) << 5 | (255u >> 3)) << name;
        EXPECT_STREQ(texture->mFileName.CStr(), name);
    }
    // Numbers are held to a byte, however long.
    Texture* bright = Textures().GetTexture("Color_99999999999999999999_-7_255", false);
    // The huge number becomes 255, -7 becomes 0 and 255 stays, which gives full red and blue:
    // 0xF800 | 0x001F.
    EXPECT_EQ(TexturePixel(*bright, 0, 0), 0xF81Fu);
    ASSERT_TRUE(r.ChooseTextureFormat(TextureFormatPalette8));
    Texture* texture = Textures().GetTexture("Color_0_128_255", false);
    ASSERT_TRUE(texture->mSurface);
    // In a palettised texture the texel is an index, so the colour has to be fetched from the
    // surface's palette.
    const gfx::PaletteEntry& entry = texture->mSurface->View().palette[TexturePixel(*texture, 0, 0)];
    EXPECT_EQ(entry.green, 128);
    // Blue comes back as 248 because its low three bits are dropped (255 & 0xF8). The 128 of green
    // has those bits clear already and survives whole.
    EXPECT_EQ(entry.blue, 248);
}

TEST_F(TextureManagerTest, AMissingOrUnreadablePictureShowsRedAndStaysRed)
{
    Renderer& r = StartWindowed();
    ASSERT_TRUE(r.ChooseTextureFormat(TextureFormatRgb565));
    mDir.Write("broken.bmp", "BM not a bitmap");
    // The last two names come close to a colour name, but one is spelled differently and the other
    // has two numbers instead of three. They end up red like the missing and broken files.
    for (const char* name : {"nowhere.bmp", "broken.bmp", "picture.pcx", "Colour.bmp", "Color_1_2"})
    {
        // A capture per name makes each failure log its own message; one from an earlier name
        // cannot satisfy the check.
        testsupport::LogCapture log;
        Texture* texture = Textures().GetTexture(name, false);
        ASSERT_TRUE(texture) << name;
        EXPECT_STREQ(texture->mFileName.CStr(), "Color_255_0_0") << name;
        EXPECT_EQ(TexturePixel(*texture, 0, 0), 0xF800u) << name;
        EXPECT_TRUE(log.Contains("shows as Color_255_0_0")) << name;
    }
    // Loading again (a change of format) keeps it red even when the picture appears meanwhile.
    WriteBmp("nowhere.bmp", Plain(4, 4, kGreen));
    ASSERT_TRUE(r.ChooseTextureFormat(TextureFormatRgb555));
    Texture* texture = Textures().GetTexture("nowhere.bmp", false);
    // The texture took over the name Color_255_0_0 on the first failure, so the reload makes red
    // again, 0x7C00 in this format. The green file would have given 0x03E0.
    EXPECT_EQ(TexturePixel(*texture, 0, 0), 0x7C00u);
}

TEST_F(TextureManagerTest, TexturesAreSharedByBaseName)
{
    StartWindowed();
    WriteBmp("Rock.bmp", Plain(4, 4, kWhite));
    Texture* first = Textures().GetTexture("Textures\\Rock.bmp", false);
    ASSERT_TRUE(first);
    // Folder and extension are not part of the key: all three requests come down to "Rock", so no
    // second load happens.
    EXPECT_EQ(Textures().GetTexture("Rock.tga", false), first);
    EXPECT_EQ(Textures().GetTexture("Rock", false), first);
    // The key is case-sensitive, and "always new" makes a second texture behind the first.
    Texture* lower = Textures().GetTexture("rock.bmp", false);
    EXPECT_NE(lower, first);
    Texture* fresh = Textures().GetTexture("Rock.bmp", true);
    EXPECT_NE(fresh, first);
    EXPECT_EQ(Textures().GetTexture("Rock.bmp", false), first);
    // The three are "Rock", "rock" and the forced second "Rock". The shared lookups added nothing.
    EXPECT_EQ(Textures().GetCount(), 3);
}

TEST_F(TextureManagerTest, ScriptsGiveColourKeysAndMipLevels)
{
    Renderer& r = StartWindowed();
    ASSERT_TRUE(r.ChooseTextureFormat(TextureFormatRgb565));
    WriteBmp("keyed.bmp", Plain(8, 8, kMagenta, kGreen));
    WriteBmp("shadow.bmp", Plain(8, 8, kBlack, kGreen));
    WriteBmp("mipped.bmp", Checker(16, 16, 2, kWhite, kBlack));
    tools::MaterialBlock keyed;
    // One block is named with its extension and the others without; both forms must find their
    // picture.
    keyed.name = "keyed.bmp";
    keyed.colorKey = {{255, 0, 255}};
    tools::MaterialBlock shadow;
    shadow.name = "shadow";
    shadow.transparent = 30;
    tools::MaterialBlock mipped;
    mipped.name = "mipped";
    mipped.mipmap = 3;
    WriteScript("textures.cxp", {keyed, shadow, mipped});
    Materials().ReadMaterialFile("textures.cxp");

    Texture* key = Textures().GetTexture("keyed.bmp", false);
    ASSERT_TRUE(key && key->mSurface);
    EXPECT_TRUE(key->mbHasColorKey);
    gfx::ColorKey value;
    ASSERT_TRUE(gfx::Succeeded(key->mSurface->GetColorKey(value)));
    EXPECT_EQ(value.low, 0xF81Fu);
    // Of the 64 pixels, 63 are magenta and one is the green spot, so 98.4375 percent of the
    // picture is transparent.
    EXPECT_NEAR(key->mTransparentShare, 100.0f * 63 / 64, 0.01f);

    Texture* black = Textures().GetTexture("shadow.bmp", false);
    ASSERT_TRUE(black && black->mSurface);
    ASSERT_TRUE(gfx::Succeeded(black->mSurface->GetColorKey(value)));
    // A block with `transparent` but no colour key gets black as its key. `value` still held
    // 0xF81F from the check above, so a 0 here was really read from this surface.
    EXPECT_EQ(value.low, 0u);

    Material* material = r.GetMaterial("mipped.bmp", true);
    ASSERT_TRUE(material && material->mTexture);
    Texture& mip = *material->mTexture;
    EXPECT_EQ(mip.mDescription.mipMapCount, 3);
    EXPECT_TRUE(mip.mbMipMapped);
    EXPECT_EQ(material->mMipmapped, 1);
    std::shared_ptr<gfx::Surface> level;
    ASSERT_TRUE(gfx::Succeeded(mip.mSurface->GetAttachedSurface(gfx::kCapsMipMap, level)));
    // The attached surface is the next smaller level, half of the 16-pixel top level.
    EXPECT_EQ(level->Width(), 8);
}

TEST_F(TextureManagerTest, TexturesComeBackAfterEveryDisplaySwitch)
{
    Renderer& r = StartWindowed();
    ASSERT_TRUE(r.ChooseTextureFormat(TextureFormatRgb565));
    WriteBmp("wall.bmp", Plain(8, 8, kGreen));
    Material* material = r.GetMaterial("wall.bmp", true);
    ASSERT_TRUE(material && material->mTexture);
    Texture* texture = material->mTexture;
    ASSERT_NE(texture->mHandle, 0u);

    // An ASSERT in here leaves the lambda, not the test, so after a failure the remaining switches
    // still run. `when` tells which one failed.
    const auto expectUsable = [&](const char* when)
    {
        ASSERT_TRUE(texture->mSurface) << when;
        EXPECT_TRUE(Near(*texture, 4, 4, kGreen)) << when;
        EXPECT_NE(texture->mHandle, 0u) << when;
        // The handle and the materials work on the device now in use.
        EXPECT_TRUE(r.SetTexture(texture)) << when;
        EXPECT_TRUE(r.SetMaterial(material)) << when;
        // A handle belongs to the device that issued it, so the material's description must carry
        // the new one after a switch, not a copy of the old.
        EXPECT_EQ(material->mDesc.textureHandle, texture->mHandle) << when;
        ASSERT_TRUE(texture->mMaterial) << when;
        EXPECT_TRUE(texture->mMaterial->Update()) << when;
        EXPECT_TRUE(r.mTexturesReady) << when;
    };
    ASSERT_TRUE(r.Fullscreen(640, 480, 16));
    expectUsable("full screen");
    ASSERT_TRUE(r.Window(400, 300));
    expectUsable("window");
    // A resize past the buffers rebuilds the device without reading the files again.
    std::filesystem::remove(mDir.Path() / "wall.bmp");
    ASSERT_TRUE(r.HandleWM_SIZE(0, 900, 700));
    expectUsable("resize");
    // Software rendering keeps its textures in system memory.
    Start(7);
    ASSERT_TRUE(r.Window(320, 240));
    // Material names are matched without regard to case, unlike the texture keys, where "Rock" and
    // "rock" differ.
    EXPECT_EQ(r.GetMaterial("wall.bmp", true), r.GetMaterial("WALL.BMP", true));
}

TEST_F(TextureManagerTest, TooLittleTextureMemorySettlesOnTheFirstSizeThatFits)
{
    Renderer& r = StartWindowed();
    ASSERT_TRUE(r.ChooseTextureFormat(TextureFormatRgb565));
    for (const char* name : {"a.bmp", "b.bmp", "c.bmp"})
    {
        WriteBmp(name, Plain(64, 64, kWhite));
        ASSERT_TRUE(Textures().GetTexture(name, false));
    }
    uint32_t total = 0;
    uint32_t free = 0;
    ASSERT_TRUE(r.GetAvailableVideoMemory(gfx::kCapsVideoMemory, total, free));
    // What is in use now, less the three textures of 64 * 64 * 2 bytes (24576 together), is what
    // the buffers and everything else take.
    const uint32_t used = total - free - 3 * 64 * 64 * 2;
    // Room for the buffers and three 32 x 32 textures of two bytes a pixel, not for three of 64 x 64.
    r.mDisplay->SetVideoMemoryTotal(used + 3 * 32 * 32 * 2 + 100);
    // Full size needs 24576 bytes but 6244 are left, so that attempt fails. At divisor 2 the three
    // textures take 6144 bytes and fit with 100 to spare.
    ASSERT_TRUE(Textures().LoadAllTextures());
    for (Texture* t : {Textures().GetTexture("a.bmp", false), Textures().GetTexture("c.bmp", false)})
    {
        ASSERT_TRUE(t->mSurface);
        EXPECT_EQ(t->mWidth, 32);
        EXPECT_EQ(t->mLoadDivisor, 2);
        EXPECT_NE(t->mHandle, 0u);
        EXPECT_EQ(t->mTextureMemory, 32u * 32u * 2u);
    }
    // A display switch keeps the sizes the subsample factor asks for.
    r.mDisplay->SetVideoMemoryTotal(64u << 20);
    Textures().mSubsampleFactor = 4;
    WriteBmp("d.bmp", Plain(64, 64, kWhite));
    // A new texture takes the factor at once, 64 / 4 = 16. The ones already loaded follow at the
    // next display switch.
    EXPECT_EQ(Textures().GetTexture("d.bmp", false)->mWidth, 16);
    ASSERT_TRUE(r.Fullscreen(640, 480, 16));
    EXPECT_EQ(Textures().GetTexture("a.bmp", false)->mWidth, 16);
    EXPECT_EQ(Textures().GetTexture("d.bmp", false)->mWidth, 16);
    Textures().mSubsampleFactor = 1;
    // The switch to full screen changed the buffers, so the figures from before no longer hold.
    // Four textures of 16 x 16 now account for 2048 bytes; taking those off the amount in use
    // leaves a total with no room for textures.
    r.GetAvailableVideoMemory(gfx::kCapsVideoMemory, total, free);

    // No room at all: every divisor fails, and the search ends.
    r.mDisplay->SetVideoMemoryTotal(total - free - 4 * 16 * 16 * 2);
    testsupport::LogCapture log;
    EXPECT_FALSE(Textures().LoadAllTextures());
    EXPECT_TRUE(log.Contains("found no texture size"));
    // After the failed search the texture is still registered and can be looked up, but it has no
    // surface. Callers must check mSurface.
    EXPECT_FALSE(Textures().GetTexture("a.bmp", false)->mSurface);
}

TEST_F(TextureManagerTest, LostTexturesAreReloadedFromTheirFiles)
{
    Renderer& r = StartWindowed();
    ASSERT_TRUE(r.ChooseTextureFormat(TextureFormatRgb565));
    WriteBmp("lost.bmp", Plain(8, 8, kBlue));
    Texture* texture = Textures().GetTexture("lost.bmp", false);
    Texture* color = Textures().GetTexture("Color_0_255_0", false);
    ASSERT_TRUE(texture && color);
    r.mDisplay->LoseSurfaces();
    ASSERT_EQ(texture->mSurface->IsLost(), gfx::Result::SurfaceLost);
    EXPECT_TRUE(r.RestoreSurfaces());
    EXPECT_EQ(texture->mSurface->IsLost(), gfx::Result::Ok);
    EXPECT_EQ(TexturePixel(*texture, 5, 5), 0x001Fu);
    // A colour texture has no file behind it; its pixel is made again from the numbers in its
    // name.
    EXPECT_EQ(TexturePixel(*color, 0, 0), 0x07E0u);

    // Neither the picture nor its converted copy is left.
    for (const auto& entry : std::filesystem::directory_iterator(mDir.Path()))
    {
        // Comparing the stem catches each file made for this picture, whatever its extension.
        if (entry.path().stem() == "lost")
        {
            std::filesystem::remove(entry.path());
        }
    }
    r.mDisplay->LoseSurfaces();
    testsupport::LogCapture log;
    EXPECT_FALSE(r.RestoreSurfaces());
    EXPECT_TRUE(log.Contains("ReloadTextureSurface() failed for texture lost"));
}

TEST_F(TextureManagerTest, WithoutADeviceTexturesAreRegisteredWithoutPictures)
{
    // Without a call to Window there is no device yet, so the request can do no more than register
    // the name.
    Renderer& r = Start();
    Texture* texture = Textures().GetTexture("later.bmp", false);
    ASSERT_TRUE(texture);
    EXPECT_FALSE(texture->mSurface);
    EXPECT_EQ(texture->mHandle, 0u);
    WriteBmp("later.bmp", Plain(4, 4, kRed));
    ASSERT_TRUE(r.Window(320, 240));
    ASSERT_TRUE(r.ChooseTextureFormat(TextureFormatRgb565));
    // The pointer obtained before the device existed now shows the picture: the registered texture
    // was filled in place.
    EXPECT_EQ(TexturePixel(*texture, 1, 1), 0xF800u);
    EXPECT_NE(texture->mHandle, 0u);
}

TEST_F(TextureManagerTest, ShutdownEndsTexturesAndMaterialsAndAStartMakesNewManagers)
{
    Renderer& r = StartWindowed();
    WriteBmp("gone.bmp", Plain(4, 4, kRed));
    Material* material = r.GetMaterial("gone.bmp", true);
    ASSERT_TRUE(r.SetMaterial(material));
    EXPECT_TRUE(r.Shutdown());
    // Materials and textures end with their managers, so `material` must not be used from here on.
    // The renderer's current pointers have to be cleared for the same reason.
    EXPECT_FALSE(r.mTextureManager);
    EXPECT_FALSE(r.mMaterialManager);
    EXPECT_EQ(r.mCurrentMaterial, nullptr);
    EXPECT_EQ(r.mCurrentTexture, nullptr);
    EXPECT_EQ(r.GetMaterial("gone.bmp", true), nullptr);
    EXPECT_EQ(r.GetColorMaterial(Color::Red), nullptr);
    EXPECT_FALSE(r.ChooseTextureFormat(TextureFormatRgb565));
    // A second Shutdown finds nothing left to end and still reports success.
    EXPECT_TRUE(r.Shutdown());
    StartWindowed();
    ASSERT_TRUE(r.mTextureManager);
    EXPECT_EQ(Textures().GetCount(), 0);
    // The picture is still in the folder, so the new managers can build the material afresh under
    // the same name.
    EXPECT_NE(r.GetMaterial("gone.bmp", true), nullptr);
}
