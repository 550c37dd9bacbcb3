/*
 * Checks the message pump between a window and the application, and the functions that create,
 * activate and flush the main window. PumpMessages shows a message to the application's filter
 * first; what the filter leaves goes on to the quit, activation and track callbacks or to Input,
 * which calls the key handler. FakeApp is both the client of the pump and the host of Input, and
 * notes what reaches it. The windows are headless, so no display is needed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "app/MainWindow.h"
#include "core/Input.h"
#include "core/Settings.h"
#include "platform/window/NullWindow.h"
#include "tests/support/TempDir.h"

namespace
{
using platform::WindowMessage;
using Type = platform::WindowMessageType;

std::vector<int> gKeyDowns;

void KeyDown(uint32_t code)
{
    gKeyDowns.push_back(static_cast<int>(code));
}

// Only slot 12, the key press, is filled, as these tests look at no other input.
constexpr InputHandlers kKeys = {nullptr,  nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr,  nullptr, nullptr, nullptr, nullptr, nullptr,
                                 &KeyDown, nullptr, nullptr, nullptr, nullptr};

// The application as the window procedure sees it, noting what reached it.
class FakeApp : public WindowClient, public InputHost
{
public:
    bool FilterMessage(const WindowMessage& message, bool& failed) override
    {
        // Both answers depend on the message type alone. With the default, None, the filter
        // neither fails nor takes any message these tests send.
        failed = message.mType == mFailOn;
        return message.mType == mRendererTakes;
    }
    void ShutDownRenderer() override { ++mRendererShutDowns; }
    void OnActivateApp(bool active) override { mActivations.push_back(active); }
    void OnTrackEnded(uint32_t device, int32_t status) override { mTracks.push_back({device, status}); }
    void RequestQuit() override { ++mQuitRequests; }
    Input* GetInput() override { return mInput; }

    uint32_t CurrentGameState() const override { return 3; }
    bool IsMenuShowing() const override { return true; }
    int ScreenWidth() const override { return 640; }
    int ScreenHeight() const override { return 480; }

    Type mRendererTakes = Type::None;
    Type mFailOn = Type::None;
    Input* mInput = nullptr;
    int mRendererShutDowns = 0;
    int mQuitRequests = 0;
    std::vector<bool> mActivations;
    std::vector<std::pair<uint32_t, int32_t>> mTracks;
};

class MainWindowTest : public ::testing::Test
{
protected:
    MainWindowTest()
    {
        gKeyDowns.clear();
        mInput.SetHandlers(&kKeys);
        // Input needs mApp as its host and the pump asks mApp for the Input, so this half of the
        // link can be made only once both exist.
        mApp.mInput = &mInput;
    }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCwd{mDir.Path()};
    Settings mSettings;
    FakeApp mApp;
    platform::NullWindow mWindow{{}};
    Input mInput{mSettings, &mWindow, mApp};
};

TEST_F(MainWindowTest, ClosingTheWindowEndsTheProgram)
{
    mWindow.InjectSystemMessage({Type::Close, 0, 0, 0, 0});
    PumpMessages(mApp, mWindow);
    EXPECT_EQ(mApp.mQuitRequests, 1);
}

TEST_F(MainWindowTest, ActivationTurnsTheKeyFilterOnAndOff)
{
    mWindow.Show();
    // Show leaves an activation in the queue, and the key filter goes on only when the pump
    // handles it.
    PumpMessages(mApp, mWindow);
    EXPECT_TRUE(mWindow.IsKeyFilterOn());
    // The filter is on when this F10 arrives and holds it back. The Activate message with code 0
    // then turns the filter off, so the second F10 gets through as 68.
    mWindow.InjectSystemMessage({Type::KeyDown, 0, 0, platform::scan::kF10, 0});
    mWindow.InjectSystemMessage({Type::Activate, 0, 0, 0, 0});
    mWindow.InjectSystemMessage({Type::KeyDown, 0, 0, platform::scan::kF10, 0});
    PumpMessages(mApp, mWindow);
    EXPECT_FALSE(mWindow.IsKeyFilterOn());
    EXPECT_EQ(mApp.mActivations, (std::vector<bool>{true, false}));
    EXPECT_EQ(gKeyDowns, std::vector<int>{68});  // only the F10 pressed while inactive
}

TEST_F(MainWindowTest, TheRendererSeesMessagesFirst)
{
    mApp.mRendererTakes = Type::KeyDown;
    mWindow.InjectSystemMessage({Type::KeyDown, 0, 0, 30, 0});
    // The code field carries the device and the x field the status, so 9 and 1 come out as the
    // pair {9, 1}. The filter takes only KeyDown here, so this message passes.
    mWindow.PostMessage({Type::TrackEnded, 1, 0, 9, 0});
    PumpMessages(mApp, mWindow);
    EXPECT_TRUE(gKeyDowns.empty());
    EXPECT_EQ(mApp.mTracks, (std::vector<std::pair<uint32_t, int32_t>>{{9, 1}}));

    // A failing renderer is shut down once and the program ends.
    mApp.mFailOn = Type::MouseMove;
    mWindow.InjectSystemMessage({Type::MouseMove, 1, 1, 0, 0});
    // A second failing message, so that the counts of 1 below show that the shutdown and the quit
    // request are not repeated.
    mWindow.InjectSystemMessage({Type::MouseMove, 2, 2, 0, 0});
    PumpMessages(mApp, mWindow);
    EXPECT_EQ(mApp.mRendererShutDowns, 1);
    EXPECT_EQ(mApp.mQuitRequests, 1);
}

TEST_F(MainWindowTest, MainWindowsHaveTheScreenSizeAndAWindowShowsAtOnce)
{
    struct Case
    {
        bool mFullScreen;
        bool mLowResolution;
        int mWidth;
        int mHeight;
        // A full-screen window is not shown by its creation, so the caller has to show it later.
        bool mShown;
    } cases[] = {
        {false, false, 640, 480, true}, {false, true, 320, 240, true}, {true, false, 640, 480, false}};
    // Selects the headless window, which the dynamic_cast below relies on. The variable stays set
    // for the rest of the process.
    setenv("QUORRIN_VIDEO", "null", 1);
    for (const Case& c : cases)
    {
        std::unique_ptr<platform::Window> window = CreateMainWindow(c.mFullScreen, c.mLowResolution);
        ASSERT_NE(window, nullptr);
        auto* headless = dynamic_cast<platform::NullWindow*>(window.get());
        ASSERT_NE(headless, nullptr);
        EXPECT_EQ(window->Desc().mTitle, "Kestrune");
        EXPECT_EQ(window->Desc().mWidth, c.mWidth);
        EXPECT_EQ(window->Desc().mHeight, c.mHeight);
        EXPECT_EQ(window->Desc().mbFullScreen, c.mFullScreen);
        EXPECT_EQ(headless->IsShown(), c.mShown);
        SetKeyboardHook(*window, true);
        DestroyMainWindow(window);
        // DestroyMainWindow also empties the caller's pointer, so no pointer to a destroyed window
        // is left behind.
        EXPECT_EQ(window, nullptr);
    }
    EXPECT_TRUE(RegisterWindowClass());
}

TEST_F(MainWindowTest, FullScreenMinimisesWhenInactive)
{
    // The second argument is full screen and the third is active. Only a full-screen window is
    // minimised when it loses activation; an ordinary one stays as it is.
    ActivateMainWindow(mWindow, true, false);
    EXPECT_TRUE(mWindow.IsMinimized());
    ActivateMainWindow(mWindow, true, true);
    EXPECT_FALSE(mWindow.IsMinimized());
    ActivateMainWindow(mWindow, false, false);
    EXPECT_FALSE(mWindow.IsMinimized());
}

TEST_F(MainWindowTest, FlushingDropsQueuedInput)
{
    mWindow.InjectSystemMessage({Type::KeyDown, 0, 0, 30, 0});
    // The pump has not run yet, so the key is still in the queue and is dropped before Input can
    // see it.
    FlushInputMessages(mWindow);
    PumpMessages(mApp, mWindow);
    EXPECT_TRUE(gKeyDowns.empty());
    CaptureMouse(mWindow);
    EXPECT_TRUE(mWindow.IsCaptured());
}
}  // namespace
