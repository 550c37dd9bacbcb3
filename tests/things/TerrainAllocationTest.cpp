// The terrain's frame allocates nothing once it has drawn a few: the per-tick update, the passes after a
// moved view, the sky, the ground and the water.
#include <gtest/gtest.h>

#include "core/Debugger.h"
#include "tests/support/allocations/AllocationCounter.h"
#include "tests/things/DemoTerrainScene.h"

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
        if (counted)
            testsupport::StartCountingAllocations();
        scene.Look(start + Vector3(2.0f * frame, 0.0f, 0.0f), 0.4f + 0.01f * frame, -0.2f);
        terrain.UpdateBackground(0.05f);
        scene.Render();
        if (counted)
            allocations += testsupport::StopCountingAllocations();
    }
    EXPECT_EQ(allocations, 0);
}
}  // namespace
