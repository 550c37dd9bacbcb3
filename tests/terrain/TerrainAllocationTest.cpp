// The terrain's frame allocates nothing once it has drawn a few: the per-tick update, the passes after a
// moved view, the sky, the ground and the water.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/Debugger.h"
#include "tests/terrain/DemoTerrainScene.h"

namespace
{
std::atomic<bool> gCounting{false};
std::atomic<int> gAllocations{0};
}  // namespace

// Every form of new and delete, so that all of them pair malloc with free.
namespace
{
void* Allocate(std::size_t size) noexcept
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
}  // namespace

void* operator new(std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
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
TEST(TerrainAllocationTest, SteadyStateFramesAllocateNothing)
{
    TheDebugger().SetEcho(false);
    terraintest::DemoTerrainScene scene(QUORRIN_DATA_DIR, 320, 240);
    ASSERT_TRUE(scene.Ready());
    Terrain& terrain = scene.GetTerrain();
    const Vector3 start(1500.0f, 1790.0f, terrain.GetFileHeight(1500.0f, 1790.0f) + 40.0f);
    int allocations = 0;
    for (int frame = 0; frame < 12; ++frame)
    {
        // The view turns a little every frame, so every pass runs again.
        const bool counted = frame >= 4;
        gAllocations = 0;
        gCounting = counted;
        scene.Look(start + Vector3(2.0f * frame, 0.0f, 0.0f), 0.4f + 0.01f * frame, -0.2f);
        terrain.UpdateBackground(0.05f);
        scene.Render();
        gCounting = false;
        if (counted)
            allocations += gAllocations;
    }
    EXPECT_EQ(allocations, 0);
}
}  // namespace
