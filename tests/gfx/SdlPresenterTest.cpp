/*
 * Checks on a real X display that frames handed to the SDL presenter reach the window with the
 * right colours, position and scale. The fixture creates a window, a presenter for it and a
 * display that owns the presenter. Tests present a frame and compare a screenshot of the window
 * with the expected colours, trying again until it matches or time runs out. A last test checks
 * which presenter fits a headless window and which an SDL one. Without a display, the parts that
 * need it are skipped.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "platform/gfx/Display.h"
#include "platform/gfx/NullPresenter.h"
#include "platform/gfx/SdlPresenter.h"
#include "platform/window/SdlWindow.h"
#include "platform/window/Window.h"
#include "tests/gfx/XScreenshot.h"

using namespace platform::gfx;
using gfxtest::Rgb;

namespace
{
// Eight pure colour bars over the top half, a 5-6-5 ramp of greys and tints below.
uint16_t Pattern(int x, int y)
{
    // Each bar is 80 pixels wide, so x from 0 to 639 gives indices 0 to 7; a wider picture would
    // read past the table.
    static const uint16_t kBars[8] = {0x0000, 0xF800, 0x07E0, 0x001F, 0xFFE0, 0x07FF, 0xF81F, 0xFFFF};
    if (y < 240)
        return kBars[x / 80];
    const int level = x / 20;  // 0..31
    // Four bands of 60 lines: grey, then without red, without green and without blue. A swapped or
    // dropped channel therefore changes at least one band.
    const int row = (y - 240) / 60;
    const uint16_t r = static_cast<uint16_t>(row == 1 ? 0 : level);
    // Green has six bits, so the level is doubled to keep pace with five-bit red and blue; level
    // 31 gives 62.
    const uint16_t g = static_cast<uint16_t>(row == 2 ? 0 : level * 2);
    const uint16_t b = static_cast<uint16_t>(row == 3 ? 0 : level);
    return static_cast<uint16_t>((r << 11) | (g << 5) | b);
}

// Scales each channel so that its largest value becomes 255: red 16 gives 16 * 255 / 31 = 131.
Rgb Expand(uint16_t p)
{
    const int r = p >> 11;
    const int g = (p >> 5) & 0x3F;
    const int b = p & 0x1F;
    return Rgb{static_cast<uint8_t>(r * 255 / 31), static_cast<uint8_t>(g * 255 / 63),
               static_cast<uint8_t>(b * 255 / 31)};
}

bool Near(const Rgb& a, const Rgb& b)
{
    // The margin allows for other ways of widening a channel: repeating the top bits turns 16 into
    // 132 where Expand gives 131. Neighbouring five-bit levels are about 8 apart and still count
    // as different.
    auto close = [](int x, int y) { return std::abs(x - y) <= 4; };
    return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue);
}

class SdlWindowFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping here also skips the test body, but TearDown still runs, which is why it must
        // cope with a null window and display.
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display";
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        mWindow = SDL_CreateWindow("gfx test", 0, 0, 640, 480, SDL_WINDOW_SHOWN);
        ASSERT_NE(mWindow, nullptr) << SDL_GetError();
        auto presenter = SdlPresenter::Create(WindowHandle{mWindow});
        ASSERT_NE(presenter, nullptr) << SDL_GetError();
        // The plain pointer is taken before ownership moves to the display, and it is valid only
        // as long as mDisplay lives.
        mPresenter = presenter.get();
        mDisplay = std::make_unique<Display>(std::move(presenter));
    }

    void TearDown() override
    {
        // The display goes first because it owns the presenter, which draws into the window and
        // must not outlive it.
        mDisplay.reset();
        if (mWindow)
            SDL_DestroyWindow(mWindow);
        // SDL's video stays up: quitting it unloads libraries whose kept buffers the leak checker
        // could then no longer recognise.
    }

    // Presents again and grabs the window until `matches` holds or about two seconds pass.
    bool ShowsSoon(const std::function<void()>& present, int width, int height,
                   const std::function<bool(const std::vector<Rgb>&)>& matches)
    {
        std::vector<Rgb> shot;
        // 40 attempts with 50 ms between them make the two seconds. The frame is presented anew
        // each time, since one sent before the window was on screen may not be visible.
        for (int attempt = 0; attempt < 40; ++attempt)
        {
            SDL_PumpEvents();
            present();
            // A failed grab counts like a mismatch and leads to another attempt.
            if (gfxtest::GrabWindow(mWindow, width, height, shot) && matches(shot))
                return true;
            SDL_Delay(50);
        }
        return false;
    }

    SDL_Window* mWindow = nullptr;
    SdlPresenter* mPresenter = nullptr;
    std::unique_ptr<Display> mDisplay;
};
}  // namespace

TEST_F(SdlWindowFixture, WindowedPresentationShowsTheTestPatternInTheWindow)
{
    ASSERT_EQ(mDisplay->SetCooperativeLevel(false), Result::Ok);
    EXPECT_EQ(mPresenter->ClientSize(), (Size{640, 480}));
    SurfaceDesc primaryDesc;
    // No size is given, as the primary takes its own from the display.
    primaryDesc.caps = kCapsPrimarySurface;
    std::shared_ptr<Surface> primary;
    ASSERT_EQ(mDisplay->CreateSurface(primaryDesc, primary), Result::Ok);
    SurfaceDesc backDesc;
    // No format is set, yet the loop below writes two-byte 5-6-5 pixels, so the test relies on
    // Rgb565 being the default.
    backDesc.caps = kCapsOffscreenPlain | kCaps3DDevice;
    backDesc.width = 640;
    backDesc.height = 480;
    std::shared_ptr<Surface> back;
    ASSERT_EQ(mDisplay->CreateSurface(backDesc, back), Result::Ok);
    LockedPixels locked;
    ASSERT_EQ(back->Lock(locked), Result::Ok);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
        {
            const uint16_t value = Pattern(x, y);
            // Rows are stepped by the pitch, which may be more than the 1280 bytes that 640 pixels
            // fill.
            std::memcpy(locked.bits + y * locked.pitch + 2 * x, &value, 2);
        }
    ASSERT_EQ(back->Unlock(), Result::Ok);

    const Rect client{0, 0, 640, 480};
    int wrong = 0;
    // Blitting to the primary is what puts the picture in the window. The assertion inside the
    // lambda leaves only the lambda, so a failed blit is recorded while the attempts go on.
    const bool shown =
        ShowsSoon([&] { ASSERT_EQ(primary->Blit(&client, *back, &client, kBlitWait), Result::Ok); }, 640, 480,
                  [&](const std::vector<Rgb>& shot)
                  {
                      // Reset for each screenshot, so the failure message counts the last one
                      // rather than the sum of all attempts.
                      wrong = 0;
                      for (int y = 0; y < 480; ++y)
                          for (int x = 0; x < 640; ++x)
                              wrong += !Near(shot[y * 640 + x], Expand(Pattern(x, y)));
                      return wrong == 0;
                  });
    EXPECT_TRUE(shown) << wrong << " pixels differ";
}

TEST_F(SdlWindowFixture, SmallerFramesAreScaledWithTheAspectKept)
{
    // The window is resized after the presenter was made, so the presenter has to follow the new
    // size.
    SDL_SetWindowSize(mWindow, 800, 480);
    // A 320 x 240 frame: left half red, right half blue.
    std::vector<uint16_t> pixels(320 * 240);
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x)
            pixels[y * 320 + x] = x < 160 ? 0xF800 : 0x001F;
    // 640 is the pitch in bytes, 320 pixels of two bytes. The view only points into `pixels`,
    // which must stay alive while frames are presented.
    const PixelView frame{reinterpret_cast<uint8_t*>(pixels.data()), 640, 320, 240, PixelFormat::Rgb565, {}};

    // 800 x 480 holds the frame doubled to 640 x 480, with black bars of 80 pixels at the sides.
    auto at = [](const std::vector<Rgb>& shot, int x, int y) { return shot[y * 800 + x]; };
    const bool shown = ShowsSoon(
        [&] { mPresenter->Present(frame); }, 800, 480,
        [&](const std::vector<Rgb>& shot)
        {
            // The probes sit in pairs on both sides of each edge: 79 and 80, 399 and 400, 719 and
            // 720. The middle edge is at 80 + 160 * 2 = 400. Rows 0 and 479 show that the frame
            // reaches the top and bottom without bars.
            return Near(at(shot, 79, 100), Rgb{0, 0, 0}) && Near(at(shot, 80, 100), Rgb{255, 0, 0}) &&
                   Near(at(shot, 399, 479), Rgb{255, 0, 0}) && Near(at(shot, 400, 0), Rgb{0, 0, 255}) &&
                   Near(at(shot, 719, 300), Rgb{0, 0, 255}) && Near(at(shot, 720, 300), Rgb{0, 0, 0});
        });
    EXPECT_TRUE(shown);
}

TEST(GameWindowHandle, TheSdlGameWindowGetsTheSdlPresenterAndTheHeadlessOneTheNullPresenter)
{
    // The headless half comes before the skip, so it is checked on machines without a display as
    // well.
    std::string error;
    auto headless = platform::Window::Open({"Quorrin", 640, 480, false}, error);
    ASSERT_NE(headless, nullptr) << error;
    EXPECT_FALSE(HandleOf(*headless));
    auto display = Display::Create(HandleOf(*headless));
    EXPECT_NE(dynamic_cast<NullPresenter*>(display->GetPresenter()), nullptr);

    if (!std::getenv("DISPLAY") || !platform::DisplayAvailable())
        GTEST_SKIP() << "no X display";
    auto window = platform::OpenSdlWindow({"Quorrin", 640, 480, false}, error);
    ASSERT_NE(window, nullptr) << error;
    const WindowHandle handle = HandleOf(*window);
    ASSERT_TRUE(handle);
    auto presenter = SdlPresenter::Create(handle);
    ASSERT_NE(presenter, nullptr);
    EXPECT_EQ(presenter->ClientSize(), (Size{640, 480}));
    presenter.reset();  // the presenter goes before its window
}
