/*
 * Checks when alpha-blended effects are allowed and which effect scripts are loaded as a result.
 * The fixture copies the bitmaps into its folder, points the global file finder at them and lends
 * its settings to the shared test world. Where a test needs a renderer, it shuts down the old one
 * and starts a new one with the flags under test. Finder and settings are reached through globals,
 * so SetUp and TearDown have to mirror each other.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/FileFinder.h"
#include "core/Settings.h"
#include "tests/renderer/TextureFixture.h"
#include "tests/world/WorldTestContext.h"
#include "world/EffectTextures.h"

using namespace rendertest;

namespace
{
// The generated effect scripts in a fresh folder, found the way the game finds them, with settings.
class EffectTexturesTest : public TextureFixture
{
protected:
    void SetUp() override
    {
        TextureFixture::SetUp();
        std::filesystem::copy(std::filesystem::path(QUORRIN_DATA_DIR) / "bitmaps", mDir.Path() / "bitmaps",
                              std::filesystem::copy_options::recursive);
        mFinder.SetMode(FileFinder::kIndexMode);
        mFinder.AddSearchPath(".\\bitmaps\\");
        mFinder.AddSearchPath(".\\bitmaps\\sfx\\");
        // Kept so that TearDown can put it back; the global must not go on pointing at mFinder
        // once this fixture is destroyed.
        mPreviousFinder = gFileFinder;
        gFileFinder = &mFinder;
        worldtest::TestWorld().mSettings = &mSettings;
    }
    void TearDown() override
    {
        worldtest::TestWorld().mSettings = nullptr;
        gFileFinder = mPreviousFinder;
        TextureFixture::TearDown();
    }

    FileFinder mFinder;
    FileFinder* mPreviousFinder = nullptr;
    Settings mSettings;
};

TEST_F(EffectTexturesTest, AlphaEffectsNeedAHardwareDriverAndTheSetting)
{
    // The setting is on, so the refusal below can only come from the renderer not running.
    mSettings.UseAlpha = 1;
    EXPECT_FALSE(AlphaEffectsEnabled());  // no renderer
    struct Case
    {
        uint32_t flags;
        int useAlpha;
        bool enabled;
    };
    // With flags 0 the setting decides; with flags 7 the answer is no although the setting is on.
    for (const Case& c : {Case{0, 1, true}, Case{0, 0, false}, Case{7, 1, false}})
    {
        SCOPED_TRACE(testing::Message() << c.flags << " " << c.useAlpha);
        TheRenderer().Shutdown();
        StartWindowed(c.flags);
        mSettings.UseAlpha = c.useAlpha;
        EXPECT_EQ(AlphaEffectsEnabled(), c.enabled);
        // Without settings the answer is no even for the row that was enabled a moment ago.
        worldtest::TestWorld().mSettings = nullptr;
        EXPECT_FALSE(AlphaEffectsEnabled());
        worldtest::TestWorld().mSettings = &mSettings;
    }
}

// Blended sparks come from the alpha script, keyed ones from the colour-key script; the common script
// is read either way and the effect style starts again at 0.
TEST_F(EffectTexturesTest, SpecialEffectScriptsFollowTheAlphaChoice)
{
    for (const bool alpha : {true, false})
    {
        SCOPED_TRACE(alpha);
        TheRenderer().Shutdown();
        StartWindowed(0);
        mSettings.UseAlpha = alpha ? 1 : 0;
        // A non-zero style first, so that the 0 expected after loading shows a real reset.
        SetSpecialFxStyle(3);
        testsupport::LogCapture log;
        EXPECT_TRUE(LoadSpecialFxTextures());
        EXPECT_EQ(gSpecialFxStyle, 0);

        MaterialProperties spark;
        ASSERT_TRUE(Materials().mProperties.Find("spark", spark));
        // Spark tells which script was read: with alpha it has a texture format of 0 or more and
        // no colour key, without alpha the reverse.
        EXPECT_EQ(spark.mColorKeyOn != 0, !alpha);
        EXPECT_EQ(spark.mTextureFormat >= 0, alpha);
        MaterialProperties smoke;
        EXPECT_TRUE(Materials().mProperties.Find("smoke", smoke));
        EXPECT_TRUE(smoke.mScrollOn);

        for (const char* name : {"spark.tga", "spark.bmp", "smoke.bmp"})
        {
            Material* material = TheRenderer().GetMaterial(name, true);
            ASSERT_TRUE(material && material->mTexture) << name;
            EXPECT_STRNE(material->mTexture->mFileName.CStr(), TextureManager::kMissingTexture) << name;
        }
        EXPECT_FALSE(log.Contains("cannot")) << log.Text();
    }
}

TEST_F(EffectTexturesTest, NoMaterialManagerReadsNothing)
{
    // No renderer is started here; loading still reports success and still resets the style from 2
    // to 0.
    SetSpecialFxStyle(2);
    EXPECT_TRUE(LoadSpecialFxTextures());
    EXPECT_EQ(gSpecialFxStyle, 0);
}
}  // namespace
