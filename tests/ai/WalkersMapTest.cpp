// Creatures on a map with a pond and an island: an idle creature left where it cannot stand walks out,
// a few times at most, and one on open ground notes its spot; a close attack whose walk cannot reach its
// target gives up instead of standing short of it.
#include <gtest/gtest.h>

#include <vector>

#include "ai/AttackObject.h"
#include "ai/MoveTasks.h"
#include "core/Buffer.h"
#include "terrain/PathFinding.h"
#include "terrain/Terrain.h"
#include "tests/ai/AIFixture.h"
#include "tests/support/TempDir.h"
#include "tools/writers/ObstacleSetWriter.h"
#include "tools/writers/QuadrantFileWriter.h"
#include "world/ThingMessage.h"

using namespace aitest;

namespace
{
// The walkers' obstacles: a pond (1000, 1000)-(1400, 1400) in the open, and an island region
// (2400, 2400)-(2800, 2800) that no walk reaches from the mainland.
tools::ObstacleSetSpec PondAndIsland()
{
    const auto box = [](float x0, float y0, float x1, float y1, bool region)
    {
        tools::OutlineSpec outline;
        outline.corners = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        outline.region = region;
        return outline;
    };
    tools::ObstacleSetSpec set;
    set.outlines.push_back(box(16, 16, 2200, 2200, true));
    set.outlines.push_back(box(1000, 1000, 1400, 1400, false));
    set.outlines.push_back(box(2400, 2400, 2800, 2800, true));
    set.outlines[0].holes = {1};
    set.regions = {0, 2};
    return set;
}

class WalkersMap : public AITest
{
protected:
    static constexpr Vector3 kInPond{1300.0f, 1200.0f, 0.0f};
    static constexpr Vector3 kOpen{500.0f, 500.0f, 0.0f};

    WalkersMap()
    {
        tools::QuadrantMap map;
        map.secondObstacles = tools::ObstacleSetBytes(PondAndIsland());
        mDir.Write("walkers.tgf", tools::QuadrantFileBytes(map));
        EXPECT_EQ(mTerrain.Load("walkers.tgf", nullptr, 0, nullptr), 0);
        testsupport::TestServerContext().mTerrain = &mTerrain;
    }
    ~WalkersMap() override { testsupport::TestServerContext().mTerrain = nullptr; }

    // An idle creature of radius 4 facing +x, whose brain does not think.
    Creature* Idle(Vector3 at, int32_t player = 1)
    {
        Creature* unit = Unit(player, at);
        unit->GameThing::s.mCollisionRadius = 4.0f;
        unit->Mover::s.mMaxSpeed = 200.0f;
        Still(unit);
        return unit;
    }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCwd{mDir.Path()};
    Terrain mTerrain;
};
}  // namespace

TEST_F(WalkersMap, ACreatureIdleInThePondIsWalkedOutAndThenNotesItsGoodSpot)
{
    ASSERT_FALSE(IsPointWalkable(Vector2(kInPond.x, kInPond.y), 4.0f, false));
    Creature* unit = Idle(kInPond);
    AI& brain = Brain(unit);
    Tick(*unit, 0.05f);
    EXPECT_TRUE(brain.GetTasks().empty()) << "the first tick only counts the timer down";
    Tick(*unit, 0.05f);
    ASSERT_EQ(FrontType(brain), TaskMoveToPosition);
    EXPECT_EQ(unit->mStuckRetries, 1);
    EXPECT_FLOAT_EQ(unit->mStuckCheckTimer, Creature::kStuckCheckSeconds);
    // The nearest way out of the pond is its east side, 100 away: past it by the radius and 2.
    const auto& walk = static_cast<const MoveToPosition&>(*brain.FrontTask());
    EXPECT_NEAR(walk.mDestination.x, 1400.0f + 4.0f + 2.0f, 0.5f) << walk.mDestination;
    EXPECT_NEAR(walk.mDestination.y, kInPond.y, 0.5f);
    EXPECT_EQ(walk.mDestination.z, 0.0f);

    ASSERT_TRUE(TickUntilIdle(*unit, 2000));
    const Vector3 out = unit->GetPosition();
    EXPECT_TRUE(IsPointWalkable(Vector2(out.x, out.y), 4.0f, false)) << out;
    // Standing on open ground, the next test notes the spot and forgets the tries.
    for (int i = 0; i < 330 && unit->mStuckRetries != 0; ++i)
        Tick(*unit, 0.05f);
    EXPECT_EQ(unit->mStuckRetries, 0);
    EXPECT_EQ(unit->mLastGoodPosition, unit->GetPosition());
    EXPECT_TRUE(brain.GetTasks().empty());
}

TEST_F(WalkersMap, EveryFifteenSecondsAtMostAndFiveTimesInAll)
{
    Creature* unit = Idle(kInPond);
    AI& brain = Brain(unit);
    std::vector<int> pushedAt;
    for (int second = 1; second <= 200; ++second)
    {
        Tick(*unit, 1.0f);
        if (!brain.GetTasks().empty())
        {
            // A walk that gets nowhere: the creature is back where it was, idle.
            pushedAt.push_back(second);
            brain.ClearTasks();
            unit->StopDriveTo();
            unit->SetPosition(kInPond);
        }
    }
    // The timer runs out a tick after 15 s have gone; the sixth push never comes.
    EXPECT_EQ(pushedAt, (std::vector<int>{2, 19, 36, 53, 70}));
    EXPECT_EQ(unit->mStuckRetries, Creature::kMaxStuckRetries);

    // The tries are saved with the game; a copy of the creature starts afresh.
    Buffer state(4096);
    unit->HandleMessage(ThingMsgSave, &state, 0);
    state.Rewind();
    Creature loaded;
    loaded.HandleMessage(ThingMsgLoad, &state, 0);
    EXPECT_EQ(loaded.mStuckRetries, Creature::kMaxStuckRetries);
    std::unique_ptr<GameThing> copy(unit->Clone());
    const auto& clone = static_cast<const Creature&>(*copy);
    EXPECT_EQ(clone.mStuckRetries, 0);
    EXPECT_EQ(clone.mLastGoodPosition, Vector3(-1964.0f, -8.0f, -16.0f));
}

TEST_F(WalkersMap, OpenGroundIsNotedOnceAndThenLeftAlone)
{
    Creature* unit = Idle(kOpen);
    unit->mStuckRetries = 3;
    Tick(*unit, 0.05f);
    Tick(*unit, 0.05f);
    EXPECT_EQ(unit->mLastGoodPosition, unit->GetPosition());
    EXPECT_EQ(unit->mStuckRetries, 0);
    EXPECT_TRUE(Brain(unit).GetTasks().empty());
    // At its good spot the timer stands still.
    for (int i = 0; i < 20; ++i)
        Tick(*unit, 1.0f);
    EXPECT_FLOAT_EQ(unit->mStuckCheckTimer, Creature::kStuckCheckSeconds);
}

TEST_F(WalkersMap, NothingHappensToACreatureThatIsBusyOrMoving)
{
    for (const bool moving : {false, true})
    {
        SCOPED_TRACE(moving ? "driving" : "holding a task");
        Creature* unit = Idle(kInPond);
        AI& brain = Brain(unit);
        ProbeTask* probe = nullptr;
        if (!moving)
        {
            auto task = std::make_unique<ProbeTask>(&brain, unit->GetId());
            probe = task.get();
            brain.AddTask(std::move(task));
        }
        for (int i = 0; i < 40; ++i)
        {
            if (moving)
                unit->DriveToExact(Vector3(kInPond.x + 1000.0f, kInPond.y, 0.0f), false);
            Tick(*unit, 1.0f);
        }
        EXPECT_EQ(unit->mStuckRetries, 0);
        EXPECT_EQ(unit->mStuckCheckTimer, 0.0f);
        if (moving)
            EXPECT_TRUE(brain.GetTasks().empty());
        else
            EXPECT_EQ(brain.FrontTask(), probe);
        RemoveObject(0, static_cast<uint32_t>(unit->GetId()));
        mWorld.DeleteRemovedThings(false);
    }
}

TEST_F(WalkersMap, ACloseAttackWhoseWalkCannotReachTheTargetFails)
{
    Creature* unit = Idle(kOpen);
    unit->mMeleeMaxDamage[0] = unit->mMeleeMaxDamage[1] = 20;
    unit->mProjectile = nullptr;
    unit->mProjectileName = "";
    AI& brain = Brain(unit);
    // On the island (no path at all), and in the middle of the pond (the walk ends at its shore).
    for (const Vector3 at : {Vector3(2600.0f, 2600.0f, 0.0f), Vector3(1200.0f, 1200.0f, 0.0f)})
    {
        SCOPED_TRACE(::testing::Message() << "target at " << at);
        unit->SetPosition(kOpen);
        Creature* foe = Idle(at, 2);
        foe->GameThing::s.mbTargetable = 1;
        brain.AddTask(std::make_unique<AttackObject>(&brain, unit->GetId(), foe->GetId(), true));
        ASSERT_EQ(static_cast<AttackObject&>(*brain.FrontTask()).mChild->GetType(), TaskMeleeAttack);
        EXPECT_TRUE(TickUntilIdle(*unit, 4000)) << "the attack ended";
        EXPECT_FALSE(unit->IsWithinReach(foe));
        brain.ClearTasks();
        RemoveObject(0, static_cast<uint32_t>(foe->GetId()));
        mWorld.DeleteRemovedThings(false);
    }
}
