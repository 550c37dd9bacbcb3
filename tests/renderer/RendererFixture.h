// Brings the game's renderer up headless for a test and takes it down again; records the device
// callbacks and frame callbacks in order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/renderer/Renderer.h"
#include "platform/sys/Clock.h"

namespace rendertest
{
// The one list that both callbacks and the tests write to. It outlives each test, so SetUp clears
// it.
inline std::vector<std::string>& Events()
{
    static std::vector<std::string> events;
    return events;
}

// The answers the two callbacks give; a test sets one to false to make the renderer see a refusal.
inline bool gCreateResult = true;
inline bool gDestroyResult = true;

// Records the event before answering, so a refused create still shows up in the list.
inline bool OnCreate(int width, int height)
{
    Events().push_back("create " + std::to_string(width) + "x" + std::to_string(height));
    return gCreateResult;
}

inline bool OnDestroy()
{
    Events().push_back("destroy");
    return gDestroyResult;
}

class RendererFixture : public testing::Test
{
protected:
    void SetUp() override
    {
        Events().clear();
        gCreateResult = true;
        gDestroyResult = true;
    }

    // The renderer is shared by all tests, so settings a test may have changed are put back here.
    // The destroy callback must agree again before Shutdown, which calls it.
    void TearDown() override
    {
        gDestroyResult = true;
        Renderer& r = TheRenderer();
        r.SetFrameCallback3D(nullptr);
        r.SetFrameCallback2D(nullptr);
        r.mShowFps = false;
        r.mShowLowFrameRate = false;
        r.mAutoFlip = true;
        r.Shutdown();
        platform::UseRealClock();
    }

    // May be called more than once in a test; each call initializes the same renderer again.
    Renderer& Start(uint32_t flags = 0)
    {
        Renderer& r = TheRenderer();
        EXPECT_TRUE(r.Initialize(flags, platform::gfx::WindowHandle{}, &OnCreate, &OnDestroy));
        return r;
    }
};
}  // namespace rendertest
