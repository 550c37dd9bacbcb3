// The per-pixel stages: depth functions, texture formats and blend modes, colour key, specular, fog,
// alpha blending, filtering and mip selection.
#include "RasterFixture.h"

#include <array>

namespace rastertest
{
namespace
{
// Draws small shapes with the fixture's rasterizer and reads back single pixels and depths. The
// tests change State() between draws, and the helpers here load a texture or clear the target.
// Texel and palette storage lives in members because a texture view carries raw pointers.
class PixelStagesTest : public RasterFixture
{
protected:
    // Without culling, a test can list its vertices in whichever winding is handy.
    PixelStagesTest() { State().cullMode = CullMode::None; }

    // A texture of one level from 16-bit texels.
    void Texture16(PixelFormat format, int width, int height, std::vector<uint16_t> texels,
                   bool keyed = false, uint32_t key = 0)
    {
        // The texels move into a member before the view takes their address, so the storage
        // outlasts this call. The next call replaces it, and Update then points the texture at the
        // new texels.
        mTexels16 = std::move(texels);
        TextureView view;
        view.format = format;
        view.levelCount = 1;
        // The pitch counts bytes, hence two per texel.
        view.levels[0] = {mTexels16.data(), width * 2, width, height};
        view.hasColorKey = keyed;
        view.colorKey = key;
        // A failed ASSERT returns from this helper alone: the texture is not set and the calling
        // test runs on, already marked as failed.
        ASSERT_TRUE(mTexture.Update(view));
        mRasterizer.SetTexture(&mTexture);
    }

    void Texture8(int width, int height, std::vector<uint8_t> texels, std::vector<uint32_t> palette,
                  bool keyed = false, uint32_t key = 0)
    {
        mTexels8 = std::move(texels);
        mPalette = std::move(palette);
        // Pads with zero entries to the 256 announced in the view, so a test can list just the
        // entries its texels use.
        mPalette.resize(256, 0);
        TextureView view;
        view.format = PixelFormat::Palette8;
        view.palette = mPalette.data();
        view.paletteSize = 256;
        view.levelCount = 1;
        view.levels[0] = {mTexels8.data(), width, width, height};
        view.hasColorKey = keyed;
        // For palettised textures the key is a palette index, not a colour: the keying test passes
        // 3 to drop texels of value 3.
        view.colorKey = key;
        ASSERT_TRUE(mTexture.Update(view));
        mRasterizer.SetTexture(&mTexture);
    }

    // Also resets depth to the far end. Tests that loop over cases call this first, since the
    // depth left by one case could reject the next.
    void Background(uint32_t argb) { mRasterizer.Clear(0, 0, mWidth, mHeight, true, argb, true, 1.0f); }

    std::vector<uint16_t> mTexels16;
    std::vector<uint8_t> mTexels8;
    std::vector<uint32_t> mPalette;
    SampledTexture mTexture;
};

TEST_F(PixelStagesTest, ClearFillsTheRectangleWithColourAndDepth)
{
    // A value that neither clear below writes, so untouched depths can be told apart.
    std::fill(mDepth.begin(), mDepth.end(), 7);
    // The right and bottom bounds are exclusive: columns 2 to 9 and rows 3 to 7 are filled, 8 * 5
    // pixels.
    mRasterizer.Clear(2, 3, 10, 8, true, 0xFF00FF00, true, 1.0f);
    EXPECT_EQ(Pixel(2, 3), 0x07E0);
    EXPECT_EQ(Pixel(9, 7), 0x07E0);
    EXPECT_EQ(Pixel(10, 7), 0);
    EXPECT_EQ(Pixel(9, 8), 0);
    EXPECT_EQ(Depth(2, 3), 0xFFFF);
    EXPECT_EQ(Depth(1, 3), 7);
    EXPECT_EQ(CountPixels(0x07E0), 8 * 5);
    // With the colour flag off the colour argument is ignored, and the earlier green must survive.
    mRasterizer.Clear(0, 0, mWidth, mHeight, false, 0, true, 0.0f);
    EXPECT_EQ(Depth(0, 0), 0);
    EXPECT_EQ(Pixel(2, 3), 0x07E0);
}

TEST_F(PixelStagesTest, EachDepthFunctionAgainstLowerEqualAndHigherDepths)
{
    // Stored depth 0.5; fragments at 0.25, 0.5 and 0.75 in three columns.
    struct Case
    {
        CompareFunction func;
        bool lower, equal, higher;
    };
    const Case cases[] = {
        {CompareFunction::Never, false, false, false},      {CompareFunction::Less, true, false, false},
        {CompareFunction::Equal, false, true, false},       {CompareFunction::LessEqual, true, true, false},
        {CompareFunction::Greater, false, false, true},     {CompareFunction::NotEqual, true, false, true},
        {CompareFunction::GreaterEqual, false, true, true}, {CompareFunction::Always, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(static_cast<int>(c.func));
        // Each case starts from a stored depth of 0.5, which is 32767.5 of 65535 and rounds to
        // 32768.
        mRasterizer.Clear(0, 0, mWidth, mHeight, true, 0, true, 0.5f);
        State().zFunc = c.func;
        FillRect(0, 0, 4, 4, 0.25f, 0xFFFFFFFF);
        FillRect(4, 0, 8, 4, 0.5f, 0xFFFFFFFF);
        FillRect(8, 0, 12, 4, 0.75f, 0xFFFFFFFF);
        EXPECT_EQ(Pixel(1, 1) == 0xFFFF, c.lower);
        EXPECT_EQ(Pixel(5, 1) == 0xFFFF, c.equal);
        EXPECT_EQ(Pixel(9, 1) == 0xFFFF, c.higher);
        // A passing fragment stores its depth, a failing one leaves 32768. 0.25 gives 16383.75,
        // rounded to 16384, and 0.75 gives 49151.25, rounded to 49151. The equal column is not
        // checked, as its depth is the same either way.
        EXPECT_EQ(Depth(1, 1), c.lower ? 16384 : 32768);
        EXPECT_EQ(Depth(9, 1), c.higher ? 49151 : 32768);
    }
}

TEST_F(PixelStagesTest, DepthWriteOffAndDepthOff)
{
    Background(0);
    // The test still runs, and 0.25 passes against the far depth, so colour changes while the
    // stored depth stays.
    State().zWriteEnable = false;
    FillRect(0, 0, 4, 4, 0.25f, 0xFFFFFFFF);
    EXPECT_EQ(Pixel(1, 1), 0xFFFF);
    EXPECT_EQ(Depth(1, 1), 0xFFFF);
    State().zWriteEnable = true;
    // Turning the depth test off also stops depth writes, even with zWriteEnable on: the rectangle
    // at 0.1 leaves 0xFFFF in place.
    State().zEnable = false;
    FillRect(0, 0, 4, 4, 0.1f, 0xFF0000FF);
    EXPECT_EQ(Pixel(1, 1), 0x001F);
    EXPECT_EQ(Depth(1, 1), 0xFFFF);
}

TEST_F(PixelStagesTest, TextureFormatsSampleToTheirColours)
{
    struct Case
    {
        PixelFormat format;
        uint16_t texel;
        uint16_t expected;
    };
    // Narrow channels widen by repeating their bits, so full stays full: five-bit green 31 in
    // 0x03E0 becomes 63 in 0x07E0. In 0xF840 the nibbles 8 and 4 become 0x88 and 0x44.
    const Case cases[] = {
        {PixelFormat::Rgb565, 0xF81F, 0xF81F},
        {PixelFormat::Rgb565, 0x07E0, 0x07E0},
        {PixelFormat::Xrgb1555, 0x7C00, 0xF800},
        {PixelFormat::Xrgb1555, 0x03E0, 0x07E0},
        {PixelFormat::Argb1555, 0x801F, 0x001F},
        {PixelFormat::Argb4444, 0xF0F0, Rgb(0, 0xFF, 0)},
        {PixelFormat::Argb4444, 0xF840, Rgb(0x88, 0x44, 0)},
    };
    // Decal shows the texel itself, with no tint from the diffuse colour.
    State().textureBlend = TextureBlend::Decal;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.texel);
        Background(0);
        Texture16(c.format, 1, 1, {c.texel});
        FillRectUv(0, 0, 4, 4);
        EXPECT_EQ(Pixel(2, 2), c.expected);
    }
    Background(0);
    // Two texels across four pixels: columns 0 and 1 show the first, columns 2 and 3 the second.
    Texture8(2, 1, {0, 1}, {0x123456, 0xFF8000});
    FillRectUv(0, 0, 4, 4);
    EXPECT_EQ(Pixel(0, 0), Rgb(0x12, 0x34, 0x56));
    EXPECT_EQ(Pixel(3, 0), Rgb(0xFF, 0x80, 0x00));

    // 4-bit palettised: two texels a byte, the high nibble first.
    Background(0);
    // Palette index 1 (green) is on the left and 14 (magenta) on the right; reading the low nibble
    // first would swap them.
    const uint8_t nibbles[1] = {0x1E};
    std::vector<uint32_t> palette16(16, 0);
    palette16[1] = 0x00FF00;
    palette16[14] = 0xFF00FF;
    TextureView view;
    view.format = PixelFormat::Palette4;
    view.palette = palette16.data();
    view.paletteSize = 16;
    view.levelCount = 1;
    // One byte of pitch holds the whole row of two texels.
    view.levels[0] = {nibbles, 1, 2, 1};
    ASSERT_TRUE(mTexture.Update(view));
    mRasterizer.SetTexture(&mTexture);
    FillRectUv(0, 0, 4, 4);
    EXPECT_EQ(Pixel(0, 0), 0x07E0);
    EXPECT_EQ(Pixel(3, 0), 0xF81F);
}

TEST_F(PixelStagesTest, EachTextureBlendMode)
{
    // Drawn over a blue background with source-alpha blending, so the resulting alpha shows as either the
    // colour (255) or the background (0). Texture 4444 magenta, diffuse half grey.
    struct Case
    {
        const char* name;
        TextureBlend blend;
        uint16_t texel;
        uint32_t diffuse;
        uint16_t expected;
    };
    const uint16_t blue = 0x001F;
    // The first nibble of the texel is its alpha. Modulate of 255 by 128 gives 128; decal-alpha
    // with a clear texel leaves the diffuse 64; add gives 255 + 64, held at 255, and 0 + 64 in
    // green. Rows with diffuse alpha 0 tell the modes that use it, which end up blue, from those
    // that do not.
    const Case cases[] = {
        {"decal, opaque texel", TextureBlend::Decal, 0xFF0F, 0x00808080, 0xF81F},
        {"decal, clear texel", TextureBlend::Decal, 0x0F0F, 0xFF808080, blue},
        {"copy", TextureBlend::Copy, 0xFF0F, 0x00808080, 0xF81F},
        {"modulate takes the texture alpha", TextureBlend::Modulate, 0xFF0F, 0x00808080, Rgb(128, 0, 128)},
        {"modulate, clear texel", TextureBlend::Modulate, 0x0F0F, 0xFF808080, blue},
        {"modulate-alpha multiplies alphas", TextureBlend::ModulateAlpha, 0xFF0F, 0x00808080, blue},
        {"modulate-alpha, both opaque", TextureBlend::ModulateAlpha, 0xFF0F, 0xFF808080, Rgb(128, 0, 128)},
        {"decal-alpha, opaque texel", TextureBlend::DecalAlpha, 0xFF0F, 0xFF404040, 0xF81F},
        {"decal-alpha, clear texel", TextureBlend::DecalAlpha, 0x0F0F, 0xFF404040, Rgb(64, 64, 64)},
        {"decal-alpha takes the diffuse alpha", TextureBlend::DecalAlpha, 0xFF0F, 0x00404040, blue},
        {"add saturates", TextureBlend::Add, 0xFF0F, 0xFF404040, Rgb(255, 64, 255)},
        {"add takes the diffuse alpha", TextureBlend::Add, 0xFF0F, 0x00404040, blue},
        {"modulate-mask as modulate", TextureBlend::ModulateMask, 0xFF0F, 0x00808080, Rgb(128, 0, 128)},
        {"decal-mask as decal", TextureBlend::DecalMask, 0xFF0F, 0x00808080, 0xF81F},
    };
    // Set once for all cases, as the loop changes nothing but the texture blend and the texel.
    State().alphaBlendEnable = true;
    State().srcBlend = BlendFactor::SrcAlpha;
    State().destBlend = BlendFactor::InvSrcAlpha;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Background(0xFF0000FF);
        State().textureBlend = c.blend;
        Texture16(PixelFormat::Argb4444, 1, 1, {c.texel});
        FillRectUv(0, 0, 4, 4, c.diffuse);
        EXPECT_EQ(Pixel(1, 1), c.expected);
    }
}

TEST_F(PixelStagesTest, ModulateWithoutTextureAlphaTakesTheDiffuseAlpha)
{
    State().alphaBlendEnable = true;
    State().srcBlend = BlendFactor::SrcAlpha;
    State().destBlend = BlendFactor::InvSrcAlpha;
    Background(0xFF0000FF);
    // A 565 texel has no alpha to offer, so modulate falls back on the diffuse one: 0 leaves the
    // blue background, 255 replaces it with red.
    Texture16(PixelFormat::Rgb565, 1, 1, {0xFFFF});
    FillRectUv(0, 0, 4, 4, 0x00FFFFFF);
    EXPECT_EQ(Pixel(1, 1), 0x001F);
    FillRectUv(0, 0, 4, 4, 0xFFFF0000);
    EXPECT_EQ(Pixel(1, 1), 0xF800);
}

TEST_F(PixelStagesTest, HalfBlendOfWhiteOverBlack)
{
    Background(0xFF000000);
    State().alphaBlendEnable = true;
    State().srcBlend = BlendFactor::SrcAlpha;
    State().destBlend = BlendFactor::InvSrcAlpha;
    // Alpha 0x80 is 128 of 255, so white contributes 128 and black nothing.
    FillRect(0, 0, 4, 4, 0.5f, 0x80FFFFFF);
    EXPECT_EQ(Pixel(1, 1), Rgb(128, 128, 128));
    // A blended pixel still stores its depth.
    EXPECT_EQ(Depth(1, 1), 32768);
}

TEST_F(PixelStagesTest, BlendFactors)
{
    // Source (255, 128, 0, alpha 64) over a destination of (0, 128, 255).
    struct Case
    {
        BlendFactor src;
        BlendFactor dest;
        uint16_t expected;
    };
    // DestColor scales green to 128 * 128 / 255, about 64. BothSrcAlpha overrides the Zero given
    // for the destination: red is 64 from the source, blue 191 from the destination.
    // BothInvSrcAlpha swaps the two weights. SrcAlphaSat leaves just the destination, because a
    // target without alpha counts as opaque and the source factor becomes 0.
    const Case cases[] = {
        {BlendFactor::One, BlendFactor::Zero, Rgb(255, 128, 0)},
        {BlendFactor::Zero, BlendFactor::One, Rgb(0, 128, 255)},
        {BlendFactor::One, BlendFactor::One, Rgb(255, 255, 255)},
        {BlendFactor::DestColor, BlendFactor::Zero, Rgb(0, 64, 0)},
        {BlendFactor::Zero, BlendFactor::SrcColor, Rgb(0, 64, 0)},
        {BlendFactor::Zero, BlendFactor::InvSrcColor, Rgb(0, 64, 255)},
        {BlendFactor::BothSrcAlpha, BlendFactor::Zero, Rgb(64, 128, 191)},
        {BlendFactor::BothInvSrcAlpha, BlendFactor::Zero, Rgb(191, 128, 64)},
        {BlendFactor::SrcAlphaSat, BlendFactor::One, Rgb(0, 128, 255)},
    };
    State().alphaBlendEnable = true;
    for (const Case& c : cases)
    {
        // Packs both factors into one number for the failure trace, the source in the hundreds.
        SCOPED_TRACE(static_cast<int>(c.src) * 100 + static_cast<int>(c.dest));
        Background(0xFF0080FF);
        State().srcBlend = c.src;
        State().destBlend = c.dest;
        FillRect(0, 0, 4, 4, 0.5f, 0x40FF8000);
        // The channels are compared one by one, since a single step in red or green is a large
        // step in the packed value.
        const uint16_t got = Pixel(1, 1);
        // One 565 step of rounding either way.
        EXPECT_NEAR(got >> 11, c.expected >> 11, 1);
        EXPECT_NEAR((got >> 5) & 63, (c.expected >> 5) & 63, 1);
        EXPECT_NEAR(got & 31, c.expected & 31, 1);
    }
}

TEST_F(PixelStagesTest, KeyedTexelWritesNeitherColourNorDepth)
{
    Background(0xFF0000FF);
    // The left texel is index 3, red and keyed; the right one is index 4, green.
    Texture8(2, 1, {3, 4}, {0, 0, 0, 0xFF0000, 0x00FF00}, true, 3);
    State().colorKeyEnable = true;
    State().textureBlend = TextureBlend::Decal;
    FillRectUv(0, 0, 4, 4);
    EXPECT_EQ(Pixel(0, 0), 0x001F);
    EXPECT_EQ(Depth(0, 0), 0xFFFF);
    EXPECT_EQ(Pixel(3, 0), 0x07E0);
    EXPECT_EQ(Depth(3, 0), 32768);
    // With keying off the keyed texel draws; with linear filtering the key is still judged on the nearest.
    State().colorKeyEnable = false;
    FillRectUv(0, 0, 4, 4);
    EXPECT_EQ(Pixel(0, 0), 0xF800);
    Background(0xFF0000FF);
    State().colorKeyEnable = true;
    // Pixel 1 lies between both texels but nearest to the left one, so it is dropped although the
    // filter would mix in green. Pixel 2 is nearest to the right one and draws a mix, which is why
    // it is just compared with the background.
    State().textureFilter = TextureFilter::Linear;
    FillRectUv(0, 0, 4, 4);
    EXPECT_EQ(Pixel(1, 0), 0x001F);
    EXPECT_NE(Pixel(2, 0), 0x001F);
}

TEST_F(PixelStagesTest, SpecularAddsAfterTheTextureAndOnlyWhenEnabled)
{
    Background(0);
    // The texture has no green or blue, so a specular colour added before the texture was applied
    // would be multiplied away there. The expected (128, 255, 64) needs the sum to come after.
    Texture16(PixelFormat::Rgb565, 1, 1, {Rgb(128, 0, 0)});
    RasterVertex v[3] = {AtUv(0, 0, 0, 0), AtUv(8, 0, 1, 0), AtUv(0, 8, 0, 1)};
    for (RasterVertex& vertex : v) vertex.specular = 0xFF00FF40;
    // First with specular off, where the vertices' specular colour must have no effect.
    mRasterizer.DrawTriangle(v[0], v[1], v[2]);
    EXPECT_EQ(Pixel(1, 1), Rgb(128, 0, 0));
    State().specularEnable = true;
    Background(0);
    mRasterizer.DrawTriangle(v[0], v[1], v[2]);
    EXPECT_EQ(Pixel(1, 1), Rgb(128, 255, 64));
}

TEST_F(PixelStagesTest, FogAtStartEndAndBetween)
{
    State().fogEnable = true;
    State().fogColor = 0xFF0000FF;
    struct Case
    {
        float fog;
        uint16_t expected;
    };
    // Fog is the share of the surface colour that stays: 1 keeps red, 0 gives the blue fog colour,
    // and 0.5 leaves red at 128 and adds 127 of blue.
    const Case cases[] = {{1.0f, 0xF800}, {0.0f, 0x001F}, {0.5f, Rgb(128, 0, 127)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fog);
        Background(0);
        RasterVertex v[3] = {At(0, 0, 0.5f, 0xFFFF0000), At(8, 0, 0.5f, 0xFFFF0000),
                             At(0, 8, 0.5f, 0xFFFF0000)};
        for (RasterVertex& vertex : v) vertex.fog = c.fog;
        mRasterizer.DrawTriangle(v[0], v[1], v[2]);
        const uint16_t got = Pixel(1, 1);
        // Green is not checked, being zero in both colours; the tolerance is one step of the
        // five-bit channels.
        EXPECT_NEAR(got >> 11, c.expected >> 11, 1);
        EXPECT_NEAR(got & 31, c.expected & 31, 1);
    }
}

TEST_F(PixelStagesTest, FlatShadingTakesTheFirstVertex)
{
    Background(0);
    State().shadeMode = ShadeMode::Flat;
    // Pixels near all three corners must be red, the colour of the first vertex passed.
    mRasterizer.DrawTriangle(At(0, 0, 0.5f, 0xFFFF0000), At(16, 0, 0.5f, 0xFF00FF00),
                             At(0, 16, 0.5f, 0xFF0000FF));
    EXPECT_EQ(Pixel(1, 1), 0xF800);
    EXPECT_EQ(Pixel(13, 1), 0xF800);
    EXPECT_EQ(Pixel(1, 13), 0xF800);
    State().shadeMode = ShadeMode::Gouraud;
    // Drawn at 0.4, nearer than the flat triangle at 0.5, so it passes the depth test without a
    // clear.
    mRasterizer.DrawTriangle(At(0, 0, 0.4f, 0xFFFF0000), At(16, 0, 0.4f, 0xFF00FF00),
                             At(0, 16, 0.4f, 0xFF0000FF));
    // Near a corner about nine tenths of that vertex's colour remains: roughly 57 of 63 in green
    // and 28 of 31 in blue, hence limits below those.
    EXPECT_GT((Pixel(14, 0) >> 5) & 63, 50);
    EXPECT_GT(Pixel(0, 14) & 31, 25);
}

TEST_F(PixelStagesTest, LinearFilterBlendsNeighbours)
{
    Background(0);
    Texture16(PixelFormat::Rgb565, 2, 1, {0x0000, 0xFFFF});
    State().textureBlend = TextureBlend::Decal;
    State().textureFilter = TextureFilter::Linear;
    // u spans 0.25..0.75 over 16 pixels: texel centres at the ends.
    mRasterizer.DrawTriangle(AtUv(0, 0, 0.25f, 0), AtUv(16, 0, 0.75f, 0), AtUv(0, 4, 0.25f, 1));
    mRasterizer.DrawTriangle(AtUv(16, 0, 0.75f, 0), AtUv(16, 4, 0.75f, 1), AtUv(0, 4, 0.25f, 1));
    // Pixel 0 has its centre half a pixel in, at u = 0.266, and takes about 3% of the white texel;
    // pixel 15 takes about 97%, or 30 of 31. Pixel 8 is just past the middle.
    EXPECT_LE(Pixel(0, 1) >> 11, 1);
    EXPECT_GE(Pixel(15, 1) >> 11, 30);
    EXPECT_NEAR(Pixel(8, 1) >> 11, 16, 1);
    State().textureFilter = TextureFilter::Nearest;
    // There is no clear before this, so the triangle overwrites the filtered image at the same
    // depth and relies on equal depths passing by default.
    mRasterizer.DrawTriangle(AtUv(0, 0, 0.25f, 0), AtUv(16, 0, 0.75f, 0), AtUv(0, 4, 0.25f, 1));
    // The switch from black to white falls at u = 0.5, between pixels 7 and 8.
    EXPECT_EQ(Pixel(7, 0), 0);
    EXPECT_EQ(Pixel(8, 0), 0xFFFF);
}

TEST_F(PixelStagesTest, MipLevelFollowsMinification)
{
    // Level 0 (8x8) red, level 1 (4x4) green, level 2 (2x2) blue.
    std::vector<uint16_t> l0(64, 0xF800), l1(16, 0x07E0), l2(4, 0x001F);
    TextureView view;
    view.format = PixelFormat::Rgb565;
    view.levelCount = 3;
    view.levels[0] = {l0.data(), 16, 8, 8};
    view.levels[1] = {l1.data(), 8, 4, 4};
    view.levels[2] = {l2.data(), 4, 2, 2};
    ASSERT_TRUE(mTexture.Update(view));
    mRasterizer.SetTexture(&mTexture);
    State().textureBlend = TextureBlend::Decal;
    struct Case
    {
        TextureFilter filter;
        float size;  // pixels the 8 texels cover
        uint16_t expected;
    };
    // Eight texels over 4 pixels are two per pixel and pick level 1; over 2 pixels they are four
    // per pixel and pick level 2. MipLinear at exactly two gives pure level 1. Nearest and Linear
    // stay on level 0 however small the image.
    const Case cases[] = {
        {TextureFilter::MipNearest, 8, 0xF800}, {TextureFilter::MipNearest, 4, 0x07E0},
        {TextureFilter::MipNearest, 2, 0x001F}, {TextureFilter::MipLinear, 4, 0x07E0},
        {TextureFilter::Nearest, 2, 0xF800},    {TextureFilter::Linear, 4, 0xF800},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.size);
        Background(0);
        State().textureFilter = c.filter;
        FillRectUv(0, 0, c.size, c.size);
        EXPECT_EQ(Pixel(0, 0), c.expected);
    }
}

TEST_F(PixelStagesTest, TexturesWrapFarOutsideTheUnitSquare)
{
    Background(0);
    Texture16(PixelFormat::Rgb565, 2, 1, {0xF800, 0x07E0});
    State().textureBlend = TextureBlend::Decal;
    // Each pixel advances u by 1/8. Pixel 0 is at -999.94, a fraction of 0.06 above the whole
    // number, so texel 0; pixel 4 has a fraction of 0.56, so texel 1. Wrapping must round down,
    // not towards zero, for negative coordinates.
    mRasterizer.DrawTriangle(AtUv(0, 0, -1000.0f, 0), AtUv(8, 0, -999.0f, 0), AtUv(0, 8, -1000.0f, 1));
    EXPECT_EQ(Pixel(0, 0), 0xF800);
    EXPECT_EQ(Pixel(4, 0), 0x07E0);
    mRasterizer.DrawTriangle(AtUv(0, 0, 5000.0f, 0), AtUv(8, 0, 5001.0f, 0), AtUv(0, 8, 5000.0f, 1));
    EXPECT_EQ(Pixel(1, 1), 0xF800);
}

TEST_F(PixelStagesTest, BadTextureViewsAreRefused)
{
    SampledTexture texture;
    std::vector<uint16_t> texels(16);
    TextureView view;
    view.format = PixelFormat::Rgb565;
    view.levelCount = 1;
    // A row of four 16-bit texels needs 8 bytes.
    view.levels[0] = {texels.data(), 2, 4, 4};  // pitch shorter than a row
    EXPECT_FALSE(texture.Update(view));
    view.levels[0] = {nullptr, 8, 4, 4};
    EXPECT_FALSE(texture.Update(view));
    // The level is valid again, so that the count of zero is the one reason left to refuse the
    // view.
    view.levels[0] = {texels.data(), 8, 4, 4};
    view.levelCount = 0;
    EXPECT_FALSE(texture.Update(view));
    // The count is restored as well, and the pitch of 8 is ample for 8-bit texels, which leaves
    // the absent palette as the cause.
    view.levelCount = 1;
    view.format = PixelFormat::Palette8;  // no palette
    EXPECT_FALSE(texture.Update(view));
    EXPECT_TRUE(texture.IsEmpty());
}

TEST_F(PixelStagesTest, FastAndGeneralPathsDrawTheSameImage)
{
    // Specular on with a zero specular colour sends the same triangles through the general path.
    std::vector<uint16_t> texels(64);
    // The largest value, 63 * 1021 + 7 = 64330, fits 16 bits, so all 64 texels differ and sampling
    // a wrong one changes the image.
    for (int i = 0; i < 64; ++i) texels[i] = static_cast<uint16_t>(i * 1021 + 7);
    Texture16(PixelFormat::Rgb565, 8, 8, texels);
    auto draw = [this]
    {
        Background(0);
        RasterVertex a = AtUv(1.3f, 2.1f, -0.3f, 0.2f, 0xFF20C0FF);
        RasterVertex b = AtUv(30.2f, 5.7f, 2.4f, -0.1f, 0xFFFF4010);
        RasterVertex c = AtUv(9.9f, 29.6f, 0.7f, 3.1f, 0xFF80FF80);
        // Unequal rhw values make the texture coordinates depend on perspective correction, and
        // the coordinates above leave the unit square, so wrapping is compared too.
        a.rhw = 1.0f, b.rhw = 0.25f, c.rhw = 0.6f;
        a.z = 0.1f, b.z = 0.9f, c.z = 0.4f;
        mRasterizer.DrawTriangle(a, b, c);
        // Returns a copy, so the second draw can reuse the target without changing the first
        // image.
        return mPixels;
    };
    const std::vector<uint16_t> fast = draw();
    State().specularEnable = true;
    const std::vector<uint16_t> general = draw();
    EXPECT_EQ(fast, general);
    // Guards against two empty or fully covered images agreeing: some background must remain and
    // more than 100 pixels must be drawn.
    EXPECT_GT(CountPixels(0), 0);
    EXPECT_LT(CountPixels(0), mWidth * mHeight - 100);
}

TEST_F(PixelStagesTest, OtherTargetFormats)
{
    std::vector<uint16_t> pixels(16);
    struct Case
    {
        PixelFormat format;
        uint16_t expected;
    };
    const Case cases[] = {
        {PixelFormat::Xrgb1555, 0x7C1F}, {PixelFormat::Argb1555, 0xFC1F}, {PixelFormat::Argb4444, 0xFF0F}};
    // The depth buffer is not swapped along with the target, and with testing off the repeated
    // rectangles at one depth all draw.
    State().zEnable = false;
    for (const Case& c : cases)
    {
        std::fill(pixels.begin(), pixels.end(), 0);
        // Four pixels of two bytes make the pitch of 8.
        mRasterizer.SetRenderTarget({pixels.data(), 8, 4, 4, c.format});
        FillRect(0, 0, 4, 4, 0.5f, 0xFFFF00FF);
        // Index 5 is column 1 of row 1. Magenta fills red and blue; the unused top bit of Xrgb1555
        // stays 0, while the formats with alpha store it as full.
        EXPECT_EQ(pixels[5], c.expected);
    }
}
}  // namespace
}  // namespace rastertest
