// Drawing the running game's frames allocates nothing once they are steady: the default scenario in
// play, the avatar flying, the world's things, overlays, interface and cursor drawn each frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/Game.h"
#include "app/GameServices.h"
#include "common/renderer/Renderer.h"
#include "frontend/StateHandlers.h"
#include "server/ServerFacade.h"
#include "platform/sys/Clock.h"
#include "tests/support/TempDir.h"
#include "tests/support/allocations/AllocationCounter.h"
#include "world/Spectre.h"

namespace
{
TEST(FrameAllocation, SteadyFramesOfTheDefaultScenarioAllocateNothing)
{
    testsupport::TempDir dir;
    const std::filesystem::path data = QUORRIN_DATA_DIR;
    std::filesystem::copy(data / "Quorrin.0", dir.Path() / "Quorrin.0");
    for (const char* part : {"bitmaps", "models", "scenarios", "terrain"})
        std::filesystem::copy(data / part, dir.Path() / part, std::filesystem::copy_options::recursive);
    testsupport::ScopedCurrentDir current(dir.Path());
    setenv("QUORRIN_VIDEO", "null", 1);
    setenv("QUORRIN_AUDIO", "null", 1);
    platform::UseFixedClock(33, 1000000);
    gStateHandlers = &FrontEndStateHandlers();
    InstallMenuServices(gGameServices);

    Game& game = TheGame();
    ASSERT_EQ(game.Init("window kst=Kestrune.kst"), 0);
    game.EnterFirstState();
    ASSERT_NE(game.mSpectre, nullptr);
    // Over the first army's houses, turning as it flies.
    game.mSpectre->SetView(Vector3(900.0f, 950.0f, 260.0f), Quat(Vector3::UnitY, 0.5f));
    game.mSpectre->SwingLeft();
    game.mSpectre->MoveForward();
    // Long enough for the largest models to come into the turning view once (the device's vertex
    // buffers grow to the largest model drawn).
    for (int i = 0; i < 40; ++i)
    {
        platform::AdvanceFrame();
        UpdateServer(0.033f);
        ASSERT_TRUE(game.RenderFrame());
    }
    // The game's step (the server's frame flies the avatar and ticks the things) is not counted; the
    // drawing is.
    int allocations = 0;
    for (int i = 0; i < 20; ++i)
    {
        platform::AdvanceFrame();
        UpdateServer(0.033f);
        testsupport::StartCountingAllocations();
        const bool drawn = game.RenderFrame();
        allocations += testsupport::StopCountingAllocations();
        ASSERT_TRUE(drawn);
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_GT(TheRenderer().mTrianglesThisFrame, 0u) << "the frames drew the houses";

    game.Shutdown();
    game.ShutDownRenderer();
    gStateHandlers = nullptr;
    gGameServices = GameServices();
}
}  // namespace
