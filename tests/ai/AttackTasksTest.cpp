#include <gtest/gtest.h>

#include "ai/AttackObject.h"
#include "ai/AttackTasks.h"
#include "tests/ai/AIFixture.h"

using namespace aitest;

namespace
{
class AttackTasks : public AITest
{
protected:
    Creature* Fighter(int32_t player, Vector3 at)
    {
        Creature* unit = Unit(player, at);
        unit->mMeleeMinDamage[0] = unit->mMeleeMinDamage[1] = 10;
        unit->mMeleeMaxDamage[0] = unit->mMeleeMaxDamage[1] = 20;
        unit->mMeleeRate[0] = unit->mMeleeRate[1] = 1.0f;
        unit->mMeleeCooldown = -1.0f;
        unit->mProjectile = nullptr;
        unit->mProjectileName = "";
        unit->GameThing::s.mbTargetable = 1;
        AI& brain = Brain(unit);
        brain.ClearAll();
        brain.mThinkNow = 0;
        brain.mThinkTimer = 1000.0f;
        return unit;
    }
};
}  // namespace

TEST_F(AttackTasks, AnAttackOnANeighbourTurnsToItAndStrikes)
{
    Creature* unit = Fighter(1, {100.0f, 100.0f, 0.0f});
    Creature* foe = Fighter(2, {100.0f, 100.0f + unit->GetCollisionRadius(), 0.0f});
    AI& brain = Brain(unit);
    brain.AddTask(std::make_unique<AttackObject>(&brain, unit->GetId(), foe->GetId(), true));
    auto& attack = static_cast<AttackObject&>(*brain.FrontTask());
    ASSERT_NE(attack.mChild, nullptr);
    EXPECT_EQ(attack.mChild->GetType(), TaskMeleeAttack) << "a fighter without shots closes in";
    bool struck = false;
    for (int tick = 0; tick < 100 && !struck; ++tick)
    {
        Tick(*unit, 0.05f);
        struck = unit->mMeleeCooldown > 0.0f;
    }
    EXPECT_TRUE(struck);
    EXPECT_EQ(FrontType(brain), TaskAttackObject);
    RemoveObject(0, static_cast<uint32_t>(foe->GetId()));
    mWorld.DeleteRemovedThings(false);
    Tick(*unit, 0.05f);
    EXPECT_TRUE(brain.GetTasks().empty()) << "the target is gone";
}

TEST_F(AttackTasks, AStayPutStrikeOutOfReachGivesUpAndTheRecordRoundTrips)
{
    Creature* unit = Fighter(1, {100.0f, 100.0f, 0.0f});
    Creature* foe = Fighter(2, {400.0f, 100.0f, 0.0f});
    AI& brain = Brain(unit);
    MeleeAttack still(&brain, unit->GetId(), foe->GetId(), true);
    still.Start();
    EXPECT_EQ(still.Run(), TaskAborted);

    MeleeAttack chase(&brain, unit->GetId(), foe->GetId(), false);
    chase.Start();
    EXPECT_EQ(chase.Run(), TaskRunning);
    ASSERT_NE(chase.mMove, nullptr);
    EXPECT_FLOAT_EQ(chase.mMove->mReach, chase.ApproachDistance());
    ai::RecordWriter out;
    chase.Save(out);
    ai::RecordReader in(out.Bytes());
    std::unique_ptr<Task> copy = Task::CreateFromBuffer(&brain, in);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetType(), TaskMeleeAttack);
    const auto& melee = static_cast<const MeleeAttack&>(*copy);
    EXPECT_EQ(melee.mTargetId, foe->GetId());
    EXPECT_EQ(melee.mMayMove, 1);
    ASSERT_NE(melee.mMove, nullptr);
    EXPECT_EQ(in.Remaining(), 0u);
}
