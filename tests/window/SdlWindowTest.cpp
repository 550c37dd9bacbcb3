/*
 * Opens real SDL windows and checks their size, title, place and event handling through the
 * platform's Window interface. Where that interface doesn't show enough, the native SDL window is
 * fetched and SDL itself is asked. The event test puts synthetic key events in SDL's queue and
 * reads them back as window messages, so it first has to empty the queue of what opening the
 * window caused.
 */
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>

#include "platform/window/SdlWindow.h"

namespace
{
using platform::WindowMessage;
using Type = platform::WindowMessageType;

// Needs a display (the test command gives it a virtual one); skipped where there is none.
class SdlWindowTest : public ::testing::Test
{
protected:
    // A skip raised here keeps the test's body from running, so no test tries to open a window
    // without a display.
    void SetUp() override
    {
        if (!platform::DisplayAvailable())
            GTEST_SKIP() << "No display: the SDL window backend is not tested here.";
    }

    // Filled in by OpenSdlWindow and printed when it returns null.
    std::string mError;
};

TEST_F(SdlWindowTest, AWindowHasExactlyTheScreenAsItsClientArea)
{
    std::unique_ptr<platform::Window> window = platform::OpenSdlWindow({"Kestrune", 640, 480, false}, mError);
    ASSERT_NE(window, nullptr) << mError;
    window->Show();
    EXPECT_TRUE(window->HasDisplay());
    int width = 0, height = 0;
    window->GetClientSize(width, height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    SDL_Window* native = platform::GetSdlWindow(*window);
    ASSERT_NE(native, nullptr);
    EXPECT_STREQ(SDL_GetWindowTitle(native), "Kestrune");
}

TEST_F(SdlWindowTest, AFullScreenWindowIsMadeOverTheWholeDisplay)
{
    // Made smaller and centred, a window that then goes full screen keeps its first place where no
    // window manager moves it, and the picture hangs off the display.
    std::unique_ptr<platform::Window> window = platform::OpenSdlWindow({"Kestrune", 640, 480, true}, mError);
    ASSERT_NE(window, nullptr) << mError;
    SDL_Rect display{};
    ASSERT_EQ(SDL_GetDisplayBounds(0, &display), 0) << SDL_GetError();
    SDL_Window* native = platform::GetSdlWindow(*window);
    ASSERT_NE(native, nullptr);
    // Leaving full screen brings back the place and size the window was made with; while it is
    // full screen, SDL would report the display's size whatever those were. The 640x480 asked for
    // must not show up here.
    SDL_SetWindowFullscreen(native, 0);
    int x = -1, y = -1, width = 0, height = 0;
    SDL_GetWindowPosition(native, &x, &y);
    SDL_GetWindowSize(native, &width, &height);
    EXPECT_EQ(x, display.x);
    EXPECT_EQ(y, display.y);
    EXPECT_EQ(width, display.w);
    EXPECT_EQ(height, display.h);
}

TEST_F(SdlWindowTest, ThePumpTranslatesAndFiltersSystemEvents)
{
    std::unique_ptr<platform::Window> window = platform::OpenSdlWindow({"Kestrune", 640, 480, false}, mError);
    ASSERT_NE(window, nullptr) << mError;
    // Opening a window can queue messages of its own; they are dropped so that they don't mix with
    // the pushed events.
    window->FlushInput();
    WindowMessage message;
    while (window->PeekMessage(message))
    {
    }

    SDL_Event event;
    std::memset(&event, 0, sizeof(event));  // every member of the union, not only the first
    event.type = SDL_KEYDOWN;
    event.key.keysym.scancode = SDL_SCANCODE_F10;
    SDL_PushEvent(&event);
    // SDL_PushEvent copies the event, so the same variable can be changed and pushed again.
    event.key.keysym.scancode = SDL_SCANCODE_RETURN;
    SDL_PushEvent(&event);
    // The filter is on before the frame that reads the queue begins. It takes out F10's message,
    // while Return passes with its character 13.
    window->SetKeyFilter(true);
    window->BeginFrame();
    std::vector<WindowMessage> seen;
    while (window->PeekMessage(message))
    {
        // The window system may send other messages at the same time, so only keyboard ones are
        // compared.
        if (platform::IsKeyboardMessage(message.mType))
            seen.push_back(message);
    }
    const std::vector<WindowMessage> expected = {{Type::KeyDown, 0, 0, 28, 0}, {Type::Char, 0, 0, 13, 0}};
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(window->IsKeyDown(68));  // F10 was swallowed but is held

    // The event still holds Return's scancode, so this releases Return. FlushInput must throw the
    // message away and yet take note of the release, or the key would seem held for good.
    event.type = SDL_KEYUP;
    SDL_PushEvent(&event);
    window->FlushInput();
    EXPECT_FALSE(window->IsKeyDown(28));
    bool anyKey = false;
    while (window->PeekMessage(message))
        anyKey = anyKey || platform::IsKeyboardMessage(message.mType);
    EXPECT_FALSE(anyKey);
}

TEST_F(SdlWindowTest, FullScreenCoversTheDesktop)
{
    std::unique_ptr<platform::Window> window = platform::OpenSdlWindow({"Kestrune", 320, 240, true}, mError);
    ASSERT_NE(window, nullptr) << mError;
    window->Show();
    int width = 0, height = 0;
    window->GetClientSize(width, height);
    // The desktop's size isn't known here, so the test asks only for at least the size requested.
    EXPECT_GE(width, 320);
    EXPECT_GE(height, 240);
}
}  // namespace
