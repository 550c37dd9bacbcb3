// Drawing the running game's frames allocates nothing once they are steady: the default scenario in
// play, the avatar flying, the world's things, overlays, interface and cursor drawn each frame.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>

#include "app/Game.h"
#include "app/GameServices.h"
#include "common/renderer/Renderer.h"
#include "frontend/StateHandlers.h"
#include "server/ServerFacade.h"
#include "platform/sys/Clock.h"
#include "tests/support/TempDir.h"
#include "world/Spectre.h"

namespace
{
std::atomic<bool> gCounting{false};
std::atomic<int> gAllocations{0};
}  // namespace

namespace
{
void* Allocate(std::size_t size)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

void* AllocateOrThrow(std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new[](std::size_t size)
{
    return AllocateOrThrow(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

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
    for (int i = 0; i < 10; ++i)
    {
        platform::AdvanceFrame();
        UpdateServer(0.033f);
        ASSERT_TRUE(game.RenderFrame());
    }
    // The game's step (the server's frame flies the avatar and ticks the things) is not counted; the
    // drawing is.
    gAllocations = 0;
    for (int i = 0; i < 20; ++i)
    {
        platform::AdvanceFrame();
        UpdateServer(0.033f);
        gCounting = true;
        ASSERT_TRUE(game.RenderFrame());
        gCounting = false;
    }
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_GT(TheRenderer().mTrianglesThisFrame, 0u) << "the frames drew the houses";

    game.Shutdown();
    game.ShutDownRenderer();
    gStateHandlers = nullptr;
    gGameServices = GameServices();
}
}  // namespace
