/*
 * Checks the text and indicators the renderer lays over a frame: frame rate, emulation note, debug
 * lines, the low frame rate picture and text written inside a 3D scene. A 2D frame callback copies
 * the finished back buffer into Frames() once per RenderFrame(), and tests compare those copies
 * with images drawn by the same font on a separate surface. StartForText() must run first, because
 * it empties Frames(), loads the font and installs the callback. Timing tests run on a fixed clock
 * that moves only when they advance it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "common/renderer/BitmapManager.h"
#include "platform/gfx/Device3D.h"
#include "platform/sys/Clock.h"
#include "tests/renderer/TextFixture.h"

using namespace rendertest;
using tools::FontSheet;

namespace
{
constexpr int kWidth = 160;
constexpr int kHeight = 120;

// The back buffer as the after-scene callback sees it, once per frame.
std::vector<std::vector<uint16_t>>& Frames()
{
    // Lives for the whole program, so frames from an earlier test remain until StartForText()
    // clears them.
    static std::vector<std::vector<uint16_t>> frames;
    return frames;
}

void CaptureBackBuffer()
{
    const Surface* back = TheRenderer().GetBackBufferSurface();
    std::vector<uint16_t> pixels;
    for (int y = 0; y < kHeight; ++y)
    {
        // Copied row by row so that any padding at the end of a surface row stays out, giving
        // exactly kWidth * kHeight values that can be compared as a whole.
        const uint16_t* row = reinterpret_cast<const uint16_t*>(back->mSurface->View().Row(y));
        pixels.insert(pixels.end(), row, row + kWidth);
    }
    Frames().push_back(std::move(pixels));
}

class RendererTextTest : public TextFixture
{
protected:
    Renderer& StartForText(uint32_t flags = 0)
    {
        Frames().clear();
        Renderer& r = Start(flags);
        // An ASSERT cannot be used here, since it returns without a value and this function
        // returns a reference.
        EXPECT_TRUE(r.Window(kWidth, kHeight));
        mFont = AddDefaultFont(r);
        r.SetFrameCallback2D(&CaptureBackBuffer);
        return r;
    }

    // The frame a back buffer would hold with nothing but these texts of "Default" on black.
    std::vector<uint16_t> Expected(std::initializer_list<std::tuple<const char*, int, int>> texts) const
    {
        // Drawn with the font the renderer uses, so a comparison tests which text appears and
        // where, not the shape of the glyphs. mFont must already be loaded.
        auto surface = MakeTarget(kWidth, kHeight, 0);
        for (const auto& [text, x, y] : texts)
        {
            mFont->DrawString(text, x, y, 0, 0, surface.get());
        }
        std::vector<uint16_t> pixels;
        for (int y = 0; y < kHeight; ++y)
        {
            for (int x = 0; x < kWidth; ++x)
            {
                pixels.push_back(Pixel(*surface, x, y));
            }
        }
        return pixels;
    }

    static std::vector<uint16_t> Blank() { return std::vector<uint16_t>(kWidth * kHeight, 0); }

    Font* mFont = nullptr;
};

TEST_F(RendererTextTest, TheFrameRateShowsEveryFrameWithItsLastMeasurement)
{
    platform::UseFixedClock(25, 0);
    Renderer& r = StartForText();
    r.mFpsTime = 0;
    r.mFpsFrames = 0;
    r.mFps = 0;
    r.mShowFps = true;
    for (int frame = 1; frame <= 41; ++frame)
    {
        // The clock moves before each frame, so the first frame is drawn at 25 ms and the fortieth
        // at 1000 ms.
        platform::AdvanceFrame();
        r.RenderFrame();
    }
    ASSERT_EQ(Frames().size(), 41u);
    EXPECT_EQ(Frames()[0], Expected({{"FPS: 00 (0,0)", 4, 4}}));
    // Frame 39 comes at 975 ms, before a full second has passed, so it still shows 00. Frame 40
    // completes the second with 40 frames counted, and frame 41 repeats that result.
    EXPECT_EQ(Frames()[38], Expected({{"FPS: 00 (0,0)", 4, 4}}));
    EXPECT_EQ(Frames()[39], Expected({{"FPS: 40 (0,0)", 4, 4}}));
    EXPECT_EQ(Frames()[40], Expected({{"FPS: 40 (0,0)", 4, 4}}));

    r.mShowFps = false;
    r.RenderFrame();
    EXPECT_EQ(Frames().back(), Blank());
}

TEST_F(RendererTextTest, EmulationIsNotedOnlyForSoftwareRendering)
{
    const struct
    {
        uint32_t flags;
        bool noted;
    } cases[] = {{0, false}, {RendererSoftware, true}, {RendererNoHardware, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.flags);
        Renderer& r = StartForText(c.flags);
        r.mShowEmulation = true;
        r.RenderFrame();
        r.mShowEmulation = false;
        r.RenderFrame();
        ASSERT_EQ(Frames().size(), 2u);
        EXPECT_EQ(Frames()[0], c.noted ? Expected({{"Emulation", 4, kHeight - 20}}) : Blank());
        EXPECT_EQ(Frames()[1], Blank());
        // Each case needs a renderer started with its own flags, so this one is closed before the
        // next pass.
        r.Shutdown();
    }
}

TEST_F(RendererTextTest, ADebugLineShowsForOneFramePerSetting)
{
    Renderer& r = StartForText();
    r.mShowDebugText = true;
    r.SetDebugTextLine("zero", 0);
    r.SetDebugTextLine("two", 2);
    r.RenderFrame();
    // Nothing is set between these two frames, so the second one comes out blank: showing a line
    // uses it up.
    r.RenderFrame();
    r.SetDebugTextLine("again", 2);
    r.RenderFrame();
    // Set while the lines are hidden: still pending when they show again.
    r.SetDebugTextLine("later", 1);
    r.mShowDebugText = false;
    r.RenderFrame();
    r.mShowDebugText = true;
    r.RenderFrame();
    ASSERT_EQ(Frames().size(), 5u);
    EXPECT_EQ(Frames()[0], Expected({{"zero", 4, 16}, {"two", 4, 40}}));
    EXPECT_EQ(Frames()[1], Blank());
    EXPECT_EQ(Frames()[2], Expected({{"again", 4, 40}}));
    EXPECT_EQ(Frames()[3], Blank());
    EXPECT_EQ(Frames()[4], Expected({{"later", 4, 28}}));
}

TEST_F(RendererTextTest, TheLowFrameRateIndicatorBlinksEveryHalfSecondWhileTheRateIsLow)
{
    platform::UseFixedClock(100, 0);
    Renderer& r = StartForText();
    FontSheet red(8, 8, 0, 0);
    red.Fill(0, 0, 0, 8, 8, 0xFF0000);
    FontSheet blue(8, 8, 0, 0);
    blue.Fill(0, 0, 0, 8, 8, 0x0000FF);
    WriteFile("slow0.bmp", red.BmpBytes());
    WriteFile("slow1.bmp", blue.BmpBytes());
    r.mLowFrameRateBitmaps[0] = r.GetBitmap("slow0.bmp");
    r.mLowFrameRateBitmaps[1] = r.GetBitmap("slow1.bmp");
    // The indicator measures from this tick, so it has to be the present time for the first frame
    // to count just 100 ms.
    r.mLowFrameRateTime = platform::GetTickCount();
    r.mLowFrameRateClock = 0;
    r.mLowFrameRatePhase = 0;
    r.mFps = 0;
    r.mShowLowFrameRate = true;

    // What the top-right corner shows, frame by frame, 100 ms apart.
    auto corner = [](const std::vector<uint16_t>& frame)
    {
        // The picture is 8 x 8 in the top-right corner, columns 152 to 159 of rows 0 to 7. This is
        // its first column in row 0, with column 151 and row 8 checked as background.
        const uint16_t inside = frame[kWidth - 8];
        EXPECT_EQ(frame[kWidth - 9], 0);               // left of the picture
        EXPECT_EQ(frame[8 * kWidth + kWidth - 1], 0);  // below it
        return inside;
    };
    for (int frame = 0; frame < 11; ++frame)
    {
        platform::AdvanceFrame();
        r.RenderFrame();
    }
    // Frames 0 to 3 fall at 0.1 to 0.4 s and show the first picture. Frame 4 reaches 0.5 s and
    // flips to the second, and frame 9 reaches 1.0 s and flips back.
    const std::vector<uint16_t> expected = {kRed565,  kRed565,  kRed565,  kRed565, kBlue565, kBlue565,
                                            kBlue565, kBlue565, kBlue565, kRed565, kRed565};
    ASSERT_EQ(Frames().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(corner(Frames()[i]), expected[i]) << i;
    }

    // A measured rate at the threshold hides it.
    r.mFps = static_cast<uint32_t>(r.mLowFrameRateThreshold);
    platform::AdvanceFrame();
    r.RenderFrame();
    EXPECT_EQ(Frames().back(), Blank());

    // A long gap flips by its whole half seconds at once.
    const struct
    {
        uint32_t gapMs;
        bool flips;
    } gaps[] = {{3600000, false}, {3600500, true}, {4000000000u, false}, {4000000499u, false}};
    r.mFps = 0;
    for (const auto& gap : gaps)
    {
        SCOPED_TRACE(gap.gapMs);
        const int phase = r.mLowFrameRatePhase;
        r.mLowFrameRateClock = 0;
        // Unsigned subtraction may wrap below zero here; subtracting the result from the present
        // tick gives the gap again.
        r.mLowFrameRateTime = platform::GetTickCount() - gap.gapMs;
        r.RenderFrame();
        EXPECT_EQ(r.mLowFrameRatePhase != phase, gap.flips);
        // Only the part short of half a second may remain, so a long gap cannot cause further
        // flips in later frames.
        EXPECT_LT(r.mLowFrameRateClock, 0.5f);
        EXPECT_EQ(r.mLowFrameRateTime, platform::GetTickCount());
    }
}

TEST_F(RendererTextTest, WithoutPicturesTheIndicatorDrawsNothingAndKeepsItsTime)
{
    platform::UseFixedClock(100, 0);
    Renderer& r = StartForText();
    r.mShowLowFrameRate = true;
    r.mFps = 0;
    const uint32_t start = platform::GetTickCount();
    r.mLowFrameRateTime = start;
    platform::AdvanceFrame();
    r.RenderFrame();
    // The clock has moved on by 100 ms, but with no pictures set the indicator leaves its start
    // time untouched.
    EXPECT_EQ(r.mLowFrameRateTime, start);
    EXPECT_EQ(Frames().back(), Blank());
}
}  // namespace

namespace
{
// A 3D frame: a triangle over the whole target, then a text written inside the scene.
void DrawCoverThenText(Camera*)
{
    Renderer& r = TheRenderer();
    using platform::gfx::TransformedVertex;
    TransformedVertex v[3];
    // Screen coordinates with the right angle at (-10, -10) and legs reaching x = 480 and y = 360.
    // The far corner (160, 120) is well inside the long edge, so one triangle covers the whole
    // target.
    v[0].sx = -10, v[0].sy = -10;
    v[1].sx = 3 * kWidth, v[1].sy = -10;
    v[2].sx = -10, v[2].sy = 3 * kHeight;
    for (TransformedVertex& p : v)
        p.sz = 0.5f, p.diffuse = 0xFF2050C0;
    r.mDevice->SetRenderState(platform::gfx::RenderStateType::CullMode, 1);
    r.mDevice->DrawPrimitive(platform::gfx::PrimitiveType::TriangleList, platform::gfx::VertexType::TransformedVertex,
                             v, 3, 0);
    // Has to follow the triangle: the text is meant to lie over drawing that may still be waiting
    // in the raster threads.
    r.DrawText("IN THE SCENE", 6, 30, "Default");
}
}  // namespace

// Drawing the raster threads still hold lands before a text is written over it inside the scene.
TEST_F(RendererTextTest, TextWrittenInsideASceneStaysOverWhatTheRasterThreadsDraw)
{
    Renderer& r = StartForText();
    r.SetFrameCallback3D(&DrawCoverThenText);
    // Drawn with the starting thread count, as the reference for the frame with four threads.
    r.RenderFrame();
    r.mDevice->SetRasterThreads(4);
    ASSERT_EQ(r.mDevice->GetRasterThreads(), 4);
    r.RenderFrame();
    ASSERT_EQ(Frames().size(), 2u);
    EXPECT_TRUE(Frames()[0] == Frames()[1]);
    // Both the cover and the text show.
    const std::vector<uint16_t>& frame = Frames()[1];
    // Pixel 0 lies outside the text at (6, 30), so it gives the cover's colour, which must fill
    // more than 9600 of the 19200 pixels.
    EXPECT_GT(std::count(frame.begin(), frame.end(), frame[0]), kWidth * kHeight / 2);
    EXPECT_NE(frame, Blank());
    int others = 0;
    for (int y = 30; y < 40; ++y)
        for (int x = 6; x < 80; ++x)
            others += frame[static_cast<size_t>(y) * kWidth + x] != frame[0] ? 1 : 0;
    // Counts pixels that differ from the cover in the 74 x 10 area where the text starts. If the
    // triangle landed after the text, this would be 0.
    EXPECT_GT(others, 20);
}
