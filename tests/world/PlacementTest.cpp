// Placement checks, spawning near a point and the beam trace.
#include <gtest/gtest.h>

#include "core/Random.h"
#include "tests/world/ThingFixtures.h"
#include "tests/world/WorldFixtures.h"
#include "world/CollisionDetector.h"
#include "world/World.h"

namespace
{
using namespace CollisionType;

// A world with one template (blocking radius 20, height 10) and a ground at 100 with water at 50.
struct PlacementWorld
{
    // The ground is declared before scoped, so it exists when its address is installed and
    // outlives the restoring of the previous ground.
    PlacementWorld() : scoped(&ground)
    {
        ground.mHeight = 100.0f;
        ground.mWaterLevel = 50.0f;
        GameThing* prototype = worldtest::MakeThing(0, 0, 0, 0, Cylinder | Collidable);
        prototype->s.mCollisionRadius = 20.0f;
        prototype->s.mCollisionCenter = Vector3(0, 0, 10);
        // It is the only template, so index 0 names it in the tests and 7 names none.
        world.mTemplates.AddTail(prototype);
    }
    GameThing* Add(int32_t id, float x, float y, uint32_t kind, float radius, uint32_t collision = Cylinder | Collidable)
    {
        GameThing* thing = worldtest::MakeThing(id, x, y, kind, collision);
        thing->s.mCollisionRadius = radius;
        thing->s.mCollisionCenter = Vector3(0, 0, 10);
        // The centre was changed after the thing was made, so its place in the world is worked out
        // again before the thing is added.
        thing->UpdateCollisionCenter();
        world.AddThing(thing);
        world.GetCollisionDetector()->ClearBuilt();
        return thing;
    }

    thingtest::PlaneGround ground;
    thingtest::ScopedGround scoped;
    World world;
};
}  // namespace

TEST(Placement, OnlyActiveCollidableSceneryBlocksAndWaterRefuses)
{
    PlacementWorld p;
    p.Add(1, 500, 500, ThingKind::Creature, 30);
    EXPECT_TRUE(p.world.IsPlacementClear(0, {500, 500, 100})) << "a creature standing there does not block";
    p.Add(2, 700, 500, ThingKind::Scenery, 30);
    // The centres are 40 apart, less than the 20 + 30 of the two radii.
    EXPECT_FALSE(p.world.IsPlacementClear(0, {740, 500, 100})) << "blocking circles overlap";
    EXPECT_TRUE(p.world.IsPlacementClear(0, {760, 500, 100})) << "exactly touching";
    GameThing* gone = p.Add(3, 900, 500, ThingKind::Scenery, 30);
    gone->s.mbActive = 0;
    // Only 10 away from the thing's centre, so nothing but the cleared active flag lets this pass.
    EXPECT_TRUE(p.world.IsPlacementClear(0, {910, 500, 100}));
    p.Add(4, 300, 500, ThingKind::Scenery, 30, Cylinder);
    EXPECT_TRUE(p.world.IsPlacementClear(0, {310, 500, 100})) << "not collidable";
    EXPECT_FALSE(p.world.IsPlacementClear(7, {100, 100, 100})) << "no such template";
    p.ground.mHeight = 40.0f;
    // The ground at 40 is now below the water at 50; the same spot has no scenery near it.
    EXPECT_FALSE(p.world.IsPlacementClear(0, {100, 100, 40})) << "under water";
}

TEST(Placement, SpawningNearAPointWithoutTriesDrawsNothing)
{
    PlacementWorld p;
    Random::Seed(1234);
    const int expected = RandomRaw();
    // Seeding again replays the sequence, so a single draw inside the spawn call would make the
    // last comparison fail.
    Random::Seed(1234);
    int32_t id = 0;
    EXPECT_FALSE(p.world.SpawnNearPoint(id, 0, 1, {100, 100, 0}, 20, 500, 0));
    EXPECT_EQ(RandomRaw(), expected);
}

TEST(Placement, BeamTraceFindsTheNearestThingAndElseTheFullLength)
{
    PlacementWorld p;
    p.Add(5, 300, 100, ThingKind::VObject, 10, Sphere | Collidable);
    Vector3 hit;
    // The thing stands 200 to the side of a beam that runs along y, so the end point is 100 + 500
    // = 600.
    EXPECT_EQ(p.world.TraceSegment({100, 100, 10}, {0, 1, 0}, 0, hit, 500), 0);
    EXPECT_TRUE(worldtest::SameVector(hit, {100, 600, 10})) << "no hit: the whole length";
}
