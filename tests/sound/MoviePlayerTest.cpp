/*
 * Plays small generated movies into the back buffer of a headless 16-bit renderer and reads pixels
 * back to tell which frame was drawn. Each frame is one solid colour, so a single 565 value
 * identifies it. A fixed clock moves by 33 ms per Advance step, while a movie frame lasts about
 * 66.7 ms, so the tests choose the frame by counting steps. Update draws the frame due at that
 * time and also notices the end of the movie or a decoding failure.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/renderer/Renderer.h"
#include "platform/gfx/Surface.h"
#include "platform/gfx/WindowHandle.h"
#include "platform/sys/Clock.h"
#include "sound/MoviePlayer.h"
#include "tests/support/TempDir.h"
#include "tools/writers/AviWriter.h"

namespace
{
// Stands in for the device callbacks that Initialize takes; returning true reports success without
// any work.
bool NoDeviceWork(int, int)
{
    return true;
}
bool NoDeviceDrop()
{
    return true;
}

constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kBlue = 0x0000FF;
// The same two colours as the 16-bit back buffer holds them: 5 bits of red at the top, 6 of green,
// 5 of blue at the bottom.
constexpr uint16_t kRed565 = 0xF800;
constexpr uint16_t kBlue565 = 0x001F;

// The renderer up headless (640 x 480, 16-bit), the fixed clock, and a folder for movies.
class MoviePlayerTest : public testing::Test
{
protected:
    MoviePlayerTest()
    {
        platform::UseFixedClock(33, 1000);
        EXPECT_TRUE(TheRenderer().Initialize(0, platform::gfx::WindowHandle{}, &NoDeviceWork, &NoDeviceDrop));
        EXPECT_TRUE(TheRenderer().Fullscreen(640, 480, 16));
    }
    ~MoviePlayerTest() override
    {
        // The player goes before the renderer it draws with. Left to the member's own destruction,
        // it would outlive Shutdown, because members are destroyed after this body has run.
        mPlayer.reset();
        TheRenderer().Shutdown();
        platform::UseRealClock();
    }

    // A 8 x 6 movie with sound at 15 frames a second, one solid colour a frame.
    static std::string MovieBytes(const std::vector<uint32_t>& colours)
    {
        tools::AviFormat format;
        format.width = 8;
        format.height = 6;
        format.audioChannels = 2;
        tools::AviWriter writer(format);
        // 1470 samples for each of the two channels, interleaved; at 15 frames a second that makes
        // 22050 samples a second.
        for (uint32_t colour : colours)
            writer.AddFrame(std::vector<uint32_t>(8 * 6, colour), std::vector<int16_t>(2 * 1470, 500));
        return writer.Bytes();
    }

    std::string WriteMovie(const std::string& name, const std::vector<uint32_t>& colours)
    {
        return mDir.Write(name, MovieBytes(colours)).string();
    }

    static platform::gfx::Surface& BackBuffer() { return *TheRenderer().mBackBuffer; }

    static uint16_t BackPixel(int x, int y)
    {
        // Reading pixels as 16-bit values is right because the constructor asked for a 16-bit
        // mode.
        return reinterpret_cast<const uint16_t*>(BackBuffer().View().Row(y))[x];
    }

    // The colour at both corners and the middle when they agree, else 0xFFFF.
    static uint16_t ScreenColour()
    {
        // Checking far corners and the centre shows that the small picture was stretched over the
        // whole buffer and not just copied into one corner.
        const int w = BackBuffer().Width();
        const int h = BackBuffer().Height();
        const uint16_t c = BackPixel(0, 0);
        return (BackPixel(w - 1, h - 1) == c && BackPixel(w / 2, h / 2) == c) ? c : 0xFFFF;
    }

    static void Advance(int frames)
    {
        for (int i = 0; i < frames; ++i)
            platform::AdvanceFrame();
    }

    testsupport::TempDir mDir;
    std::unique_ptr<MoviePlayer> mPlayer = std::make_unique<MoviePlayer>();
};

TEST_F(MoviePlayerTest, AnUnopenedPlayerDoesNothingAndSucceeds)
{
    EXPECT_TRUE(mPlayer->Play());
    EXPECT_TRUE(mPlayer->Update());
    EXPECT_TRUE(mPlayer->Stop());
    EXPECT_TRUE(mPlayer->Close());
    EXPECT_FALSE(mPlayer->IsOpen());
    EXPECT_FALSE(mPlayer->IsPlaying());
}

TEST_F(MoviePlayerTest, FramesAreStretchedOverTheBackBufferAndTheEndStopsThePlayer)
{
    ASSERT_TRUE(mPlayer->Open(WriteMovie("two.avi", {kRed, kBlue}).c_str()));
    EXPECT_TRUE(mPlayer->IsOpen());
    EXPECT_FALSE(mPlayer->IsPlaying());
    ASSERT_TRUE(mPlayer->Play());
    EXPECT_TRUE(mPlayer->IsPlaying());
    EXPECT_EQ(BackBuffer().Width(), 640);

    ASSERT_TRUE(mPlayer->Update());
    EXPECT_EQ(ScreenColour(), kRed565);
    Advance(3);  // 99 ms: the second frame
    ASSERT_TRUE(mPlayer->Update());
    EXPECT_EQ(ScreenColour(), kBlue565);

    // Past 133 ms the movie is over: true once, stopped, nothing drawn; then nothing to do.
    Advance(2);
    // A colour that no movie contains, so finding it afterwards proves that Update drew nothing.
    // By now 165 ms have passed, beyond the two frames' 133 ms.
    BackBuffer().ColorFill(nullptr, 0x1234);
    EXPECT_TRUE(mPlayer->Update());
    EXPECT_FALSE(mPlayer->IsPlaying());
    EXPECT_TRUE(mPlayer->IsOpen());
    EXPECT_EQ(ScreenColour(), 0x1234);
    Advance(1);
    EXPECT_TRUE(mPlayer->Update());
    EXPECT_EQ(ScreenColour(), 0x1234);
}

TEST_F(MoviePlayerTest, PlayWhilePlayingStartsAgainAndAfterAStopGoesOn)
{
    // The last two frames are both blue, so the checks after the first frame don't depend on which
    // of them is due.
    ASSERT_TRUE(mPlayer->Open(WriteMovie("three.avi", {kRed, kBlue, kBlue}).c_str()));
    ASSERT_TRUE(mPlayer->Play());
    Advance(3);
    ASSERT_TRUE(mPlayer->Update());
    EXPECT_EQ(ScreenColour(), kBlue565);

    // No clock step lies between this call and the Update, so red can appear only if Play went
    // back to the start.
    ASSERT_TRUE(mPlayer->Play());
    EXPECT_TRUE(mPlayer->IsPlaying());
    ASSERT_TRUE(mPlayer->Update());
    EXPECT_EQ(ScreenColour(), kRed565);

    // Stopped, the movie's time stands; Play then goes on from there.
    Advance(3);
    ASSERT_TRUE(mPlayer->Stop());
    EXPECT_FALSE(mPlayer->IsPlaying());
    BackBuffer().ColorFill(nullptr, 0x1234);
    EXPECT_TRUE(mPlayer->Update());
    EXPECT_EQ(ScreenColour(), 0x1234);
    // 990 ms is far more than the movie's 200 ms. If time ran on while stopped, the next Update
    // would find the end instead of a blue frame.
    Advance(30);
    ASSERT_TRUE(mPlayer->Play());
    ASSERT_TRUE(mPlayer->Update());
    EXPECT_EQ(ScreenColour(), kBlue565);
    EXPECT_TRUE(mPlayer->IsPlaying());
}

TEST_F(MoviePlayerTest, OpeningAgainClosesTheFirstMovie)
{
    ASSERT_TRUE(mPlayer->Open(WriteMovie("red.avi", {kRed, kRed}).c_str()));
    ASSERT_TRUE(mPlayer->Play());
    // Opening leaves the new movie stopped even though the old one was playing, so Play has to be
    // called again.
    ASSERT_TRUE(mPlayer->Open(WriteMovie("blue.avi", {kBlue}).c_str()));
    EXPECT_FALSE(mPlayer->IsPlaying());
    ASSERT_TRUE(mPlayer->Play());
    ASSERT_TRUE(mPlayer->Update());
    EXPECT_EQ(ScreenColour(), kBlue565);
    EXPECT_TRUE(mPlayer->Close());
    EXPECT_FALSE(mPlayer->IsOpen());
}

TEST_F(MoviePlayerTest, FilesThatCannotBeOpenedLeaveThePlayerClosedWithAReason)
{
    const testsupport::TempDir& dir = mDir;
    dir.Write("junk.avi", std::string(2000, 'x'));
    const std::string good = WriteMovie("good.avi", {kRed});
    for (const std::string& path :
         {(dir.Path() / "missing.avi").string(), (dir.Path() / "junk.avi").string()})
    {
        SCOPED_TRACE(path);
        // A working movie is opened first in each pass, so the failed Open is also shown to close
        // what was open before.
        ASSERT_TRUE(mPlayer->Open(good.c_str()));
        EXPECT_FALSE(mPlayer->Open(path.c_str()));
        EXPECT_FALSE(mPlayer->IsOpen());
        EXPECT_FALSE(mPlayer->GetLastError().empty());
        EXPECT_TRUE(mPlayer->Play());
        EXPECT_FALSE(mPlayer->IsPlaying());
    }
}

TEST_F(MoviePlayerTest, AMovieThatCannotBeDecodedFurtherFailsOnceAndStops)
{
    // The file ends in the middle of its second frame.
    const std::string bytes = MovieBytes({kRed, kBlue, kBlue});
    // Finds the second video chunk by its tag. The 8 skips the first chunk's tag and size field,
    // so the search can't match the same chunk again. Cutting 40 bytes after the tag begins leaves
    // that header and 32 bytes of picture, too few for 48 pixels.
    const size_t second = bytes.find("00db", bytes.find("00db") + 8);
    const std::string path = mDir.Write("cut.avi", bytes.substr(0, second + 40)).string();
    ASSERT_TRUE(mPlayer->Open(path.c_str()));
    ASSERT_TRUE(mPlayer->Play());
    ASSERT_TRUE(mPlayer->Update());
    EXPECT_EQ(ScreenColour(), kRed565);
    bool failed = false;
    // Bounded at 20 steps, 660 ms, so a player that never stopped would fail the checks below
    // instead of hanging the test.
    for (int frame = 0; frame < 20 && mPlayer->IsPlaying(); ++frame)
    {
        Advance(1);
        // Update stands first in the expression so it runs on every pass; with failed in front,
        // short-circuiting would skip it after the first failure.
        failed = !mPlayer->Update() || failed;
    }
    EXPECT_FALSE(mPlayer->IsPlaying());
    EXPECT_TRUE(failed);
    EXPECT_FALSE(mPlayer->GetLastError().empty());
}

// A plain TEST, since the fixture would start the renderer. The file itself is written
// successfully, which leaves the absent renderer as the reason for the refusal.
TEST(MoviePlayerWithoutRenderer, OpenFailsUntilTheRendererRuns)
{
    testsupport::TempDir dir;
    tools::AviWriter writer(tools::AviFormat{});
    writer.AddFrame({});
    const std::string path = (dir.Path() / "movie.avi").string();
    ASSERT_TRUE(writer.Write(path));
    MoviePlayer player;
    EXPECT_FALSE(player.Open(path.c_str()));
    EXPECT_FALSE(player.IsOpen());
    EXPECT_EQ(player.GetLastError(), "the renderer is not running");
}
}  // namespace
