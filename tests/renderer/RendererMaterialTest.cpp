/*
 * Renders small scenes and reads the results back from the 16-bit back buffer and the device, to
 * check material and texture binding, debug triangles, world sprites and the texture report. Each
 * test starts a windowed renderer, writes the bitmaps it needs into the fixture's directory and
 * then looks them up by name, so the files have to exist before the lookup. Sprites are drawn from
 * a camera callback that takes no user data, so the test passes its sprite and facing through two
 * globals. Pixel checks use counts over rectangles, with bounds worked out from the camera
 * geometry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "common/renderer/Camera.h"
#include "common/renderer/Viewport.h"
#include "common/renderer/WorldSprite.h"
#include "tests/renderer/TextureFixture.h"

using namespace rendertest;
namespace gfx = platform::gfx;

namespace
{
constexpr uint16_t kRed565 = 0xF800;
constexpr uint16_t kBlue565 = 0x001F;

// Green as a palettised texture shows it (entries keep the top five bits of each channel).
bool IsGreen(uint16_t pixel)
{
    // The shifts split a 5-6-5 pixel into red 0..31, green 0..63 and blue 0..31. A full green cut
    // to five bits is 0xF8, which gives 62 in the six-bit field, so an equality test against 63
    // would miss it while the limit of 48 accepts it.
    return (pixel >> 11) < 4 && ((pixel >> 5) & 63) > 48 && (pixel & 31) < 4;
}

uint16_t BackPixel(int x, int y)
{
    const gfx::PixelView view = TheRenderer().mBackBuffer->View();
    // The cast makes x count 16-bit pixels instead of bytes, so this holds only for a 16-bit back
    // buffer. Neither coordinate is checked against the window size.
    return reinterpret_cast<const uint16_t*>(view.Row(y))[x];
}

Direct3DLitVertex White(float x, float y, float z, float u, float v)
{
    Direct3DLitVertex vertex;
    vertex.Set(x, y, z, u, v);
    vertex.SetColor(Color::White);
    return vertex;
}

// Borrowed from the running test, which must set it before RenderFrame() because DrawSprite
// dereferences it.
WorldSprite* gSprite = nullptr;
Vector3 gFacing;

void DrawSprite(Camera*)
{
    Renderer& r = TheRenderer();
    r.ClearViewport();
    gSprite->Draw(gFacing, Vector3(0, 0, 0));
}

class RendererMaterialTest : public TextureFixture
{
protected:
    // GoogleTest calls this even when an ASSERT has left the test early, so the debug and
    // texturing switches go back to their usual values on that path too. The base class runs last,
    // after the renderer has been used.
    void TearDown() override
    {
        TheRenderer().mShowDebugTriangles = false;
        TheRenderer().mDebugTriangles.SetSize(0);
        TheRenderer().mTexturing = true;
        TextureFixture::TearDown();
    }

    // A camera at eye height 1, 10 units south of the origin, looking north.
    Camera* AddSpriteCamera()
    {
        Renderer& r = TheRenderer();
        Camera* camera = new Camera;
        camera->SetViewport(r.CreateViewport(0, 0, 320, 240), "sprite");
        camera->mbUseOrientation = false;
        // Target minus position is (0, 10, 0), so the view is level along +y, and a sprite at the
        // origin stands 10 units in front of the eye.
        camera->mPosition = Vector3(0, -10, 1);
        camera->mTarget = Vector3(0, 0, 1);
        camera->mUp = Vector3(0, 0, 1);
        camera->mFrameCallback = &DrawSprite;
        r.AddCamera("sprite", camera);
        return camera;
    }

    // Bounds are half-open: x1 and y1 are not counted, so 100..220 by 76..164 covers exactly 120 *
    // 88 pixels.
    static int Count(uint16_t value, int x0, int y0, int x1, int y1)
    {
        return CountIf([value](uint16_t p) { return p == value; }, x0, y0, x1, y1);
    }

    template <typename Test>
    static int CountIf(Test test, int x0, int y0, int x1, int y1)
    {
        int count = 0;
        for (int y = y0; y < y1; ++y)
        {
            for (int x = x0; x < x1; ++x)
            {
                count += test(BackPixel(x, y)) ? 1 : 0;
            }
        }
        return count;
    }
};

// Asks the device instead of the renderer's own bookkeeping, so a test can compare the two and
// notice when they disagree.
uint32_t DeviceState(gfx::RenderStateType state)
{
    uint32_t value = 0;
    TheRenderer().mDevice->GetRenderState(state, value);
    return value;
}

uint32_t DeviceMaterial()
{
    uint32_t value = 0;
    TheRenderer().mDevice->GetLightState(gfx::LightStateType::Material, value);
    return value;
}
}  // namespace

TEST_F(RendererMaterialTest, SettingAMaterialBindsItAndItsTextureAndEachCameraForgetsIt)
{
    Renderer& r = StartWindowed();
    WriteBmp("stone.bmp", Plain(4, 4, kWhite));
    Material* stone = r.GetMaterial("stone.bmp", true);
    Material* plain = r.GetColorMaterial(Color::Blue);
    ASSERT_TRUE(stone && stone->mTexture && plain);

    ASSERT_TRUE(r.SetMaterial(stone));
    EXPECT_EQ(DeviceMaterial(), stone->mHandle);
    EXPECT_EQ(DeviceState(gfx::RenderStateType::TextureHandle), stone->mTexture->mHandle);
    EXPECT_EQ(r.mCurrentTexture, stone->mTexture);
    EXPECT_EQ(r.mCurrentMaterial, stone);

    // An untextured material unbinds the texture; without mTextureOnMaterial the texture stays.
    ASSERT_TRUE(r.SetMaterial(plain));
    // Handle 0 is how the device reports that no texture is bound.
    EXPECT_EQ(DeviceState(gfx::RenderStateType::TextureHandle), 0u);
    EXPECT_EQ(r.mCurrentTexture, nullptr);
    r.mTextureOnMaterial = false;
    // Bound by hand because the plain material has just removed it; otherwise there would be no
    // texture whose survival could be seen.
    ASSERT_TRUE(r.SetTexture(stone->mTexture));
    ASSERT_TRUE(r.SetMaterial(plain));
    EXPECT_EQ(DeviceState(gfx::RenderStateType::TextureHandle), stone->mTexture->mHandle);
    r.mTextureOnMaterial = true;

    // Texturing off binds nothing.
    r.mTexturing = false;
    // The call still succeeds with texturing off; it clears the binding instead of failing.
    ASSERT_TRUE(r.SetTexture(stone->mTexture));
    EXPECT_EQ(DeviceState(gfx::RenderStateType::TextureHandle), 0u);
    EXPECT_EQ(r.mCurrentTexture, nullptr);
    r.mTexturing = true;

    // No material: refused, the current one kept.
    ASSERT_TRUE(r.SetMaterial(stone));
    EXPECT_FALSE(r.SetMaterial(nullptr));
    EXPECT_EQ(r.mCurrentMaterial, stone);

    // A null camera is accepted here, and the pass still drops the current material, so code
    // drawing for a camera has to set its material again.
    r.RenderCamera(nullptr);
    EXPECT_EQ(r.mCurrentMaterial, nullptr);
}

TEST_F(RendererMaterialTest, DebugTrianglesAreDrawnWithTheCheckerboardFromBothSides)
{
    Renderer& r = StartWindowed();
    WriteBmp("checkerboard.bmp", Checker(8, 8, 4, kRed, kBlue));
    // A square in front of the eye (z = 10) filling the middle of the screen, wound one way, then
    // a second square below it wound the other way.
    const float s = 4.0f;
    // The two triangles share the diagonal from (-s, -s) to (s, s) and together cover the square
    // once. Smaller v lies at larger y, which keeps the picture upright.
    r.AddDebugTriangle(White(-s, -s, 10, 0, 1), White(s, -s, 10, 1, 1), White(s, s, 10, 1, 0));
    r.AddDebugTriangle(White(-s, -s, 10, 0, 1), White(s, s, 10, 1, 0), White(-s, s, 10, 0, 0));
    r.mShowDebugTriangles = true;
    const uint32_t statesBefore = r.mRenderStateCache.mFillMode;
    r.RenderFrame();

    // The square spans about x 96..224 and y 72..168.
    const int red = Count(kRed565, 100, 76, 220, 164);
    const int blue = Count(kBlue565, 100, 76, 220, 164);
    EXPECT_GT(red, 3000);
    EXPECT_GT(blue, 3000);
    EXPECT_EQ(red + blue, 120 * 88);
    EXPECT_EQ(Count(kRed565, 0, 0, 320, 20), 0);  // outside the square: the background
    EXPECT_EQ(r.mTrianglesThisFrame, 4u);         // two triangles, each drawn both ways
    EXPECT_EQ(r.mRenderStateCache.mFillMode, statesBefore);
    ASSERT_TRUE(r.mCurrentMaterial);
    // The triangles were added without naming a material, so the checkerboard must have been
    // chosen by the drawing code itself.
    EXPECT_STREQ(r.mCurrentMaterial->mName.CStr(), "checkerboard.bmp");

    // Hidden again: nothing is drawn.
    r.mShowDebugTriangles = false;
    r.RenderFrame();
    EXPECT_EQ(Count(kRed565, 110, 70, 210, 170), 0);
}

TEST_F(RendererMaterialTest, AWorldSpriteTurnsToFaceTheCamera)
{
    Renderer& r = StartWindowed();
    WriteBmp("tree.bmp", Plain(8, 8, kGreen));
    WorldSprite sprite;
    // The script has to be on disk before Load(). Its light colour reaches the sprite's material
    // with alpha filled in as 255.
    tools::MaterialBlock script;
    script.name = "tree";
    script.light = {{1, 2, 3}};
    WriteScript("tree.cxp", {script});
    ASSERT_TRUE(sprite.Load("tree.bmp", Vector2(4, 4), true, 0, false));
    EXPECT_EQ(sprite.mMaterial->mLightColor, Color(1, 2, 3, 255));
    gSprite = &sprite;
    AddSpriteCamera();

    struct Case
    {
        Vector3 facing;
        bool seen;
        const char* why;
    };
    // Seen from above, the camera lies along (0, -1) from the sprite. Facing (-3, -10) is about 17
    // degrees off, which still shows some 96% of the width, while (10, 0) is at a right angle and
    // leaves almost nothing.
    const Case cases[] = {
        {Vector3(0, -10, 1), true, "towards the camera"},
        {Vector3(-3, -10, 0), true, "a little to the side is still mostly towards it"},
        {Vector3(10, 0, 0), false, "edge-on to the camera"},
    };
    for (const Case& c : cases)
    {
        gFacing = c.facing;
        const RenderStateColorKey keyBefore = r.mRenderStateCache.mColorKey;
        r.RenderFrame();
        const int green = CountIf(IsGreen, 0, 0, 320, 240);
        if (c.seen)
        {
            // The quad is 4 x 4 at distance 10 with a quarter-turn field of view: about 64 x 64 pixels,
            // upright, its base 1 unit below the eye: rows 84 to 132.
            EXPECT_GT(green, 2000) << c.why;
            // At distance 10 a unit covers about 16 columns and 12 rows (320 / 20 and 240 / 20),
            // so a centred quad fills roughly columns 128 to 192. One probe lies inside it; the
            // others lie below the base, to the left and near the bottom of the screen.
            EXPECT_TRUE(IsGreen(BackPixel(160, 90))) << c.why;
            EXPECT_FALSE(IsGreen(BackPixel(160, 140))) << c.why;
            EXPECT_FALSE(IsGreen(BackPixel(20, 110))) << c.why;
            EXPECT_FALSE(IsGreen(BackPixel(160, 200))) << c.why;
        }
        else
        {
            EXPECT_LT(green, 200) << c.why;
        }
        EXPECT_EQ(r.mRenderStateCache.mColorKey, keyBefore) << c.why;
        // Also holds for the edge-on case: the quad is still submitted and counted although hardly
        // a pixel of it shows.
        EXPECT_EQ(r.mTrianglesThisFrame, 2u) << c.why;
    }

    // A material without a texture is no sprite.
    WorldSprite bare;
    // Turned off before Load(), so the material comes without a texture and Load() has to report
    // failure.
    Materials().mLoadTextures = 0;
    EXPECT_FALSE(bare.Load("bush.bmp", Vector2(1, 1), false, 0, true));
    bare.Draw(Vector3(1, 0, 0), Vector3(0, 0, 0));  // nothing without a material
    // The sprite is a local of this test, so the global must not outlive it.
    gSprite = nullptr;
}

TEST_F(RendererMaterialTest, TheTextureReportListsEveryTextureAndTheTotals)
{
    Renderer& r = StartWindowed();
    ASSERT_TRUE(r.ChooseTextureFormat(TextureFormatRgb565));
    WriteBmp("one.bmp", Plain(8, 4, kRed));
    ASSERT_TRUE(Textures().GetTexture("one.bmp", false));
    // one.bmp was loaded as RGB565, yet its expected line below includes a palette: a change of
    // format also applies to textures already loaded.
    ASSERT_TRUE(r.ChooseTextureFormat(TextureFormatPalette8));
    ASSERT_TRUE(Textures().GetTexture("Color_1_2_3", false));
    r.WriteTextureReport("report.txt");
    std::ifstream in(mDir.Path() / "report.txt");
    std::stringstream text;
    text << in.rdbuf();
    const Texture& one = *Textures().GetTexture("one.bmp", false);
    const Texture& color = *Textures().GetTexture("Color_1_2_3", false);
    // Pitch times the height of 4 rows. A pitch of 8 would give 32 bytes, listed as 800 with the
    // palette; the total adds 1536 for the two palettes.
    const uint64_t oneBytes = static_cast<uint64_t>(one.mDescription.pitch) * 4;
    const uint64_t colorBytes = static_cast<uint64_t>(color.mDescription.pitch);
    uint32_t total = 0;
    uint32_t free = 0;
    // Read after the report was written, so nothing in between may load or free a texture, or the
    // last two lines would no longer match.
    r.GetAvailableVideoMemory(gfx::kCapsVideoMemory, total, free);
    std::ostringstream expected;
    expected << "Current list of textures\n========================\n"
             << "one : 8 x 4 : " << oneBytes + 768 << " bytes (Bitmap : " << oneBytes
             << ", Palette : 768) calculated and " << one.mTextureMemory << " bytes reported.\n"
             << "Color_1_2_3 : 1 x 1 : " << colorBytes + 768 << " bytes (Bitmap : " << colorBytes
             << ", Palette : 768) calculated and " << color.mTextureMemory << " bytes reported.\n\n"
             << "Total Calculated Bytes = " << oneBytes + colorBytes + 1536 << "\n"
             << "Total Reported Bytes = " << one.mTextureMemory + color.mTextureMemory << "\n\n"
             << "Total Memory on video card for textures = " << total << "\n"
             << " Free Memory on video card for textures = " << free << "\n";
    EXPECT_EQ(text.str(), expected.str());
    EXPECT_GT(one.mTextureMemory, 0u);

    ASSERT_TRUE(r.ChooseTextureFormat(TextureFormatRgb565));
    r.WriteTextureReport("report.txt");
    std::ifstream again(mDir.Path() / "report.txt");
    std::string line;
    // The first two reads pass over the title and its underline; the third leaves the first
    // texture's line, now without a palette part.
    std::getline(again, line);
    std::getline(again, line);
    std::getline(again, line);
    EXPECT_EQ(line, "one : 8 x 4 : " + std::to_string(one.mDescription.pitch * 4) + " bytes calculated and " +
                        std::to_string(one.mTextureMemory) + " bytes reported.");
}
