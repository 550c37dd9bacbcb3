#include <gtest/gtest.h>

#include <vector>

#include "tests/renderer/TextureFixture.h"

using namespace rendertest;
namespace gfx = platform::gfx;

namespace
{
class AnimatedTextureTest : public TextureFixture
{
protected:
    // An animated texture of `count` one-pixel frames, as the texture manager would fill it.
    static void AddFrames(AnimatedTexture& texture, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            auto frame = std::make_unique<Surface>();
            char name[32];
            std::snprintf(name, sizeof name, "Color_%d_0_0", i * 50);
            ASSERT_TRUE(Textures().LoadSurface(*frame, name, 1));
            texture.AddFrame(std::move(frame));
        }
    }

    static std::vector<int> Steps(AnimatedTexture& texture, float elapsed, int updates)
    {
        std::vector<int> frames{texture.mCurrentFrame};
        for (int i = 0; i < updates; ++i)
        {
            texture.Update(elapsed);
            frames.push_back(texture.mCurrentFrame);
        }
        return frames;
    }
};
}  // namespace

TEST_F(AnimatedTextureTest, FramesStepByTheIntervalInBothModes)
{
    StartWindowed();
    struct Case
    {
        uint32_t mode;
        int frames;
        float elapsed;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // A time exactly equal to the interval waits for the next update.
        // Frames before the first update and after each: the third, fifth and seventh updates step.
        {AnimatedTexture::kModeLoop, 3, 0.25f, {0, 0, 0, 1, 1, 2, 2, 0, 0}},
        {AnimatedTexture::kModeBackAndForth, 3, 0.51f, {0, 1, 2, 1, 0, 1, 2}},
        {AnimatedTexture::kModeBackAndForth, 2, 0.51f, {0, 1, 0, 1, 0}},
        // An unknown mode never moves.
        {7, 3, 1.0f, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        AnimatedTexture texture;
        texture.mMode = c.mode;
        AddFrames(texture, c.frames);
        ASSERT_EQ(texture.GetFrameCount(), c.frames);
        const std::vector<int> got = Steps(texture, c.elapsed, static_cast<int>(c.expected.size()) - 1);
        EXPECT_EQ(got, c.expected) << "mode " << c.mode << ", " << c.frames << " frames";
    }
}

TEST_F(AnimatedTextureTest, LongStepsKeepTheirRemainderAndBadIntervalsNeverHang)
{
    StartWindowed();
    AnimatedTexture texture;
    AddFrames(texture, 3);
    texture.Update(1.6f);
    EXPECT_EQ(texture.mCurrentFrame, 0);  // three frames on: 0 -> 1 -> 2 -> 0
    EXPECT_NEAR(texture.mTime, 0.1f, 1e-5f);
    texture.Update(0.45f);
    EXPECT_EQ(texture.mCurrentFrame, 1);

    // A day's worth of time in one step lands where stepping one interval at a time would.
    AnimatedTexture longer;
    longer.mMode = AnimatedTexture::kModeBackAndForth;
    AddFrames(longer, 4);
    longer.Update(86400.0f + 1.26f);  // 172802 intervals and a bit: 172802 mod 6 = 2 -> frame 2
    EXPECT_EQ(longer.mCurrentFrame, 2);

    for (float interval : {0.0f, -1.0f})
    {
        AnimatedTexture odd;
        odd.mInterval = interval;
        AddFrames(odd, 3);
        EXPECT_EQ(Steps(odd, 0.1f, 4), (std::vector<int>{0, 1, 2, 0, 1})) << interval;
    }

    // One frame never changes, and a surface without a picture is no frame.
    AnimatedTexture single;
    AddFrames(single, 1);
    single.AddFrame(std::make_unique<Surface>());
    single.AddFrame(nullptr);
    EXPECT_EQ(single.GetFrameCount(), 1);
    EXPECT_EQ(single.mFrameSurfaces.GetCount(), 0);
    single.Update(5.0f);
    EXPECT_EQ(single.mCurrentFrame, 0);
    EXPECT_FLOAT_EQ(single.mTime, 0.0f);
}

TEST_F(AnimatedTextureTest, AScriptedTextureGathersItsFramesAndShowsEachInTurn)
{
    Renderer& r = StartWindowed();
    ASSERT_TRUE(r.ChooseTextureFormat(TextureFormatRgb565));
    mDir.Write("fx/.keep", "");
    WriteBmp("fx/Flame.bmp", Plain(4, 4, kRed));
    WriteBmp("fx/flame1.bmp", Plain(4, 4, kGreen));
    WriteBmp("fx/flame2.bmp", Plain(4, 4, kBlue));
    WriteBmp("fx/flame3.bmp", Plain(4, 4, kWhite));
    tools::MaterialBlock flame;
    flame.name = "flame";
    flame.animated = tools::MaterialAnimation{0, 0.1f, {"flame1.bmp", "flame2.bmp", "flame3.bmp"}};
    WriteScript("fx.cxp", {flame});
    Materials().ReadMaterialFile("fx.cxp");

    Material* material = r.GetMaterial("fx\\Flame.bmp", true);
    ASSERT_TRUE(material && material->mTexture);
    auto* texture = dynamic_cast<AnimatedTexture*>(material->mTexture);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->GetFrameCount(), 4);
    EXPECT_EQ(texture->mFrameSurfaces.GetCount(), 3);
    EXPECT_FLOAT_EQ(texture->mInterval, 0.1f);
    ASSERT_EQ(Textures().mAnimatedTextures.GetCount(), 1);
    // After loading the texture shows the last frame while its current frame is 0.
    EXPECT_EQ(texture->mCurrentFrame, 0);
    EXPECT_TRUE(Near(*texture, 1, 1, kWhite));

    const uint32_t handle = texture->mHandle;
    const Bgr expected[] = {kGreen, kBlue, kWhite, kRed, kGreen};
    for (const Bgr& color : expected)
    {
        Textures().UpdateAnimatedTextures(0.11f);
        EXPECT_TRUE(Near(*texture, 2, 2, color)) << texture->mCurrentFrame;
        EXPECT_EQ(texture->mHandle, handle);
    }

    // A display switch loads it again with the same four frames, not eight.
    ASSERT_TRUE(r.Fullscreen(640, 480, 16));
    EXPECT_EQ(texture->GetFrameCount(), 4);
    EXPECT_EQ(texture->mCurrentFrame, 0);
    Textures().UpdateAnimatedTextures(0.11f);
    EXPECT_EQ(texture->mCurrentFrame, 1);
}
