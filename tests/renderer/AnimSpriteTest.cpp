#include <gtest/gtest.h>

#include <vector>

#include "common/renderer/AnimSprite.h"
#include "common/renderer/Surface.h"
#include "platform/sys/Clock.h"
#include "tests/renderer/TextureFixture.h"

using namespace rendertest;
namespace gfx = platform::gfx;

namespace
{
class AnimSpriteTest : public TextureFixture
{
protected:
    // Three 8 x 6 bitmaps in red, green and blue whose pixel (x, y) has blue x * 16 + y (red frame only).
    void WriteFrames()
    {
        tools::ImagePixels first = Plain(8, 6, kRed);
        for (int y = 0; y < 6; ++y)
        {
            for (int x = 0; x < 8; ++x)
            {
                first.bytes[(y * 8 + x) * 3] = static_cast<uint8_t>(x * 16 + y * 2 + 8);
            }
        }
        WriteBmp("frame1.bmp", first);
        WriteBmp("frame2.bmp", Plain(8, 6, kGreen));
        WriteBmp("frame3.bmp", Plain(8, 6, kBlue));
    }

    static uint16_t BackPixel(int x, int y)
    {
        const gfx::PixelView view = TheRenderer().mBackBuffer->View();
        return reinterpret_cast<const uint16_t*>(view.Row(y))[x];
    }

    const char* mNames[3] = {"frame1.bmp", "frame2.bmp", "frame3.bmp"};
};
}  // namespace

TEST_F(AnimSpriteTest, FramesStepOnceThroughOrRoundAndRound)
{
    StartWindowed();
    WriteFrames();
    AnimSprite once;
    once.SetFrames(3, mNames);
    ASSERT_EQ(once.GetFrameCount(), 3);
    EXPECT_EQ(once.mCurrentFrame, 0u);
    EXPECT_TRUE(once.NextFrame());
    EXPECT_TRUE(once.NextFrame());
    EXPECT_EQ(once.mCurrentFrame, 2u);
    EXPECT_FALSE(once.NextFrame());
    EXPECT_FALSE(once.NextFrame());
    EXPECT_EQ(once.mCurrentFrame, 3u);
    // Past the end the last frame is drawn.
    ASSERT_TRUE(once.Draw(nullptr, 10, 10));
    EXPECT_EQ(BackPixel(12, 12), 0x001F);

    AnimSprite round;
    round.SetFrames(3, mNames);
    round.mbLoop = true;
    std::vector<uint32_t> frames;
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_TRUE(round.NextFrame());
        frames.push_back(round.mCurrentFrame);
    }
    EXPECT_EQ(frames, (std::vector<uint32_t>{1, 2, 0, 1}));
    // SetFrames starts again: frame 0, no looping.
    round.SetFrames(2, mNames);
    EXPECT_EQ(round.mCurrentFrame, 0u);
    EXPECT_FALSE(round.mbLoop);
    EXPECT_EQ(round.GetFrameCount(), 2);

    AnimSprite empty;
    EXPECT_FALSE(empty.NextFrame());
    EXPECT_FALSE(empty.Draw(nullptr, 0, 0));
}

TEST_F(AnimSpriteTest, AMissingBitmapLeavesTheSpriteOneFrameShorter)
{
    StartWindowed();
    WriteFrames();
    const char* names[3] = {"frame1.bmp", "nowhere.bmp", "frame3.bmp"};
    AnimSprite sprite;
    sprite.SetFrames(3, names);
    EXPECT_EQ(sprite.GetFrameCount(), 2);
    // Frames are keyed on black.
    EXPECT_TRUE(sprite.mFrames[0]->mbHasColorKey);
}

TEST_F(AnimSpriteTest, DrawingIsCutToTheScreenOnEverySide)
{
    Renderer& r = StartWindowed();
    WriteFrames();
    AnimSprite sprite;
    sprite.SetFrames(1, mNames);
    const gfx::PixelView frame = sprite.mFrames[0]->mSurface->View();
    const auto framePixel = [&](int x, int y) { return reinterpret_cast<const uint16_t*>(frame.Row(y))[x]; };

    // Drawn at (-5, -3): the picture without its first 5 columns and 3 rows, at (0, 0).
    r.ClearBuffers();
    ASSERT_TRUE(sprite.Draw(nullptr, -5, -3));
    for (int y = 0; y < 3; ++y)
    {
        for (int x = 0; x < 3; ++x)
        {
            EXPECT_EQ(BackPixel(x, y), framePixel(x + 5, y + 3)) << x << "," << y;
        }
    }
    EXPECT_EQ(BackPixel(3, 0), 0);
    EXPECT_EQ(BackPixel(0, 3), 0);

    // At the far corner: the part that fits.
    const int w = r.mBackBuffer->Width();
    const int h = r.mBackBuffer->Height();
    r.ClearBuffers();
    ASSERT_TRUE(sprite.Draw(nullptr, w - 2, h - 1));
    EXPECT_EQ(BackPixel(w - 2, h - 1), framePixel(0, 0));
    EXPECT_EQ(BackPixel(w - 1, h - 1), framePixel(1, 0));

    // Wholly off the screen: nothing to draw.
    EXPECT_FALSE(sprite.Draw(nullptr, -8, 0));
    EXPECT_FALSE(sprite.Draw(nullptr, w, 0));
}

TEST_F(AnimSpriteTest, ATimedSpriteStepsOnceItsTimeHasPassed)
{
    StartWindowed();
    WriteFrames();
    platform::UseFixedClock(30, 1000);
    TimedAnimSprite sprite;
    sprite.SetFrames(3, mNames);
    sprite.mbLoop = true;
    sprite.mInterval = 100;
    // A new running sprite (next change 0) steps at its first draw.
    sprite.Draw(nullptr, 0, 0);
    EXPECT_EQ(sprite.mCurrentFrame, 1u);
    EXPECT_EQ(sprite.mNextChange, platform::GetTickCount() + 100);
    std::vector<uint32_t> frames;
    for (int i = 0; i < 8; ++i)
    {
        platform::AdvanceFrame();
        sprite.Draw(nullptr, 0, 0);
        frames.push_back(sprite.mCurrentFrame);
    }
    // 30 ms a frame, 100 ms an interval: a step at the fourth frame after each change.
    EXPECT_EQ(frames, (std::vector<uint32_t>{1, 1, 1, 2, 2, 2, 2, 0}));

    // Time that passes by several intervals steps only one frame; a stopped sprite stays.
    for (int i = 0; i < 20; ++i)
    {
        platform::AdvanceFrame();
    }
    const uint32_t before = sprite.mCurrentFrame;
    sprite.Draw(nullptr, 0, 0);
    EXPECT_EQ(sprite.mCurrentFrame, (before + 1) % 3);
    sprite.mbRunning = false;
    for (int i = 0; i < 10; ++i)
    {
        platform::AdvanceFrame();
    }
    sprite.Draw(nullptr, 0, 0);
    EXPECT_EQ(sprite.mCurrentFrame, (before + 1) % 3);
}
