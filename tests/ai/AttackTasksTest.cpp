/*
 * Checks how an attack task picks a melee or a missile child, and how those children strike,
 * shoot, move, give up and survive a save. One fixture makes idle fighters with blows alone; a
 * second builds on it to make shooters with a projectile. Some tests add the attack to a brain and
 * tick the unit, others build a task on the stack and call Start and then Run, to look at a single
 * step. Cooldowns start at -1, ready, and a value above zero is how the tests see that a blow or
 * shot was made.
 */
#include <gtest/gtest.h>

#include "ai/AttackObject.h"
#include "ai/AttackTasks.h"
#include "ai/SlaveCreatureAI.h"
#include "tests/ai/AIFixture.h"
#include "world/Fountain.h"

#include <cmath>

using namespace aitest;

namespace
{
class AttackTasks : public AITest
{
protected:
    // Makes a unit that can strike and be struck: two blows of 10 to 20 damage, ready at once, no
    // projectile, and a brain that neither thinks nor holds tasks. What it does in a test then
    // comes from the task the test gives it.
    Creature* Fighter(int32_t player, Vector3 at)
    {
        Creature* unit = Unit(player, at);
        unit->mMeleeMinDamage[0] = unit->mMeleeMinDamage[1] = 10;
        unit->mMeleeMaxDamage[0] = unit->mMeleeMaxDamage[1] = 20;
        unit->mMeleeRate[0] = unit->mMeleeRate[1] = 1.0f;
        unit->mMeleeCooldown = -1.0f;
        // Both the projectile and the name that ResolveProjectile looks it up by are cleared, so
        // the unit counts as one without shots.
        unit->mProjectile = nullptr;
        unit->mProjectileName = "";
        unit->GameThing::s.mbTargetable = 1;
        AI& brain = Brain(unit);
        brain.ClearAll();
        brain.mThinkNow = 0;
        // A far-off timer and a cleared flag keep the brain from thinking in the middle of a test
        // and adding tasks of its own.
        brain.mThinkTimer = 1000.0f;
        return unit;
    }
};
}  // namespace

TEST_F(AttackTasks, AnAttackOnANeighbourTurnsToItAndStrikes)
{
    Creature* unit = Fighter(1, {100.0f, 100.0f, 0.0f});
    // One collision radius apart is within reach of a blow, so the unit has to turn but need not
    // walk.
    Creature* foe = Fighter(2, {100.0f, 100.0f + unit->GetCollisionRadius(), 0.0f});
    AI& brain = Brain(unit);
    brain.AddTask(std::make_unique<AttackObject>(&brain, unit->GetId(), foe->GetId(), true));
    auto& attack = static_cast<AttackObject&>(*brain.FrontTask());
    ASSERT_NE(attack.mChild, nullptr);
    EXPECT_EQ(attack.mChild->GetType(), TaskMeleeAttack) << "a fighter without shots closes in";
    bool struck = false;
    // At most 100 ticks of 0.05, five seconds, for the turn and the first blow. The loop stops at
    // the blow, so the cooldown is still above zero when it is checked.
    for (int tick = 0; tick < 100 && !struck; ++tick)
    {
        Tick(*unit, 0.05f);
        struck = unit->mMeleeCooldown > 0.0f;
    }
    EXPECT_TRUE(struck);
    EXPECT_EQ(FrontType(brain), TaskAttackObject);
    // The task holds the foe's id and not a pointer, so after the deletion its next update finds
    // no such thing and ends.
    RemoveObject(0, static_cast<uint32_t>(foe->GetId()));
    mWorld.DeleteRemovedThings(false);
    Tick(*unit, 0.05f);
    EXPECT_TRUE(brain.GetTasks().empty()) << "the target is gone";
}

TEST_F(AttackTasks, ACreatureWithASingleBlowKeepsStriking)
{
    Creature* unit = Fighter(1, {100.0f, 100.0f, 0.0f});
    unit->mMeleeRate[0] = 5.0f;
    // A rate of zero in the second slot means that there is no second blow. The attack has to keep
    // using the first one and must not wait for a blow that never gets ready.
    unit->mMeleeRate[1] = 0.0f;  // no second attack
    Creature* foe = Fighter(2, {100.0f, 100.0f + unit->GetCollisionRadius(), 0.0f});
    AI& brain = Brain(unit);
    brain.AddTask(std::make_unique<AttackObject>(&brain, unit->GetId(), foe->GetId(), true));
    int blows = 0;
    float last = unit->mMeleeCooldown;
    for (int tick = 0; tick < 100 && blows < 3 && !brain.GetTasks().empty(); ++tick)
    {
        Tick(*unit, 0.05f);
        // Between blows the cooldown falls, so a rise from one tick to the next marks a new blow.
        // Testing for a value above zero would count the same blow on several ticks.
        blows += unit->mMeleeCooldown > last ? 1 : 0;
        last = unit->mMeleeCooldown;
    }
    EXPECT_EQ(blows, 3);
}

TEST_F(AttackTasks, AStayPutStrikeOutOfReachGivesUpAndTheRecordRoundTrips)
{
    Creature* unit = Fighter(1, {100.0f, 100.0f, 0.0f});
    Creature* foe = Fighter(2, {400.0f, 100.0f, 0.0f});
    AI& brain = Brain(unit);
    // The last argument of MeleeAttack means "stay put", the opposite of MissileAttack's, where
    // true lets the shooter move. So true gives up here at a distance of 300, and the false below
    // is saved as mMayMove 1.
    MeleeAttack still(&brain, unit->GetId(), foe->GetId(), true);
    still.Start();
    EXPECT_EQ(still.Run(), TaskAborted);

    MeleeAttack chase(&brain, unit->GetId(), foe->GetId(), false);
    chase.Start();
    EXPECT_EQ(chase.Run(), TaskRunning);
    ASSERT_NE(chase.mMove, nullptr);
    // The walk stops at the distance from which a blow can land, so that the unit does not try to
    // reach the middle of its target.
    EXPECT_FLOAT_EQ(chase.mMove->mReach, chase.ApproachDistance());
    ai::RecordWriter out;
    chase.Save(out);
    ai::RecordReader in(out.Bytes());
    // Reads the type first and makes the matching task. The walk is a task inside the task, and
    // nothing may remain unread behind it.
    std::unique_ptr<Task> copy = Task::CreateFromBuffer(&brain, in);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetType(), TaskMeleeAttack);
    const auto& melee = static_cast<const MeleeAttack&>(*copy);
    EXPECT_EQ(melee.mTargetId, foe->GetId());
    EXPECT_EQ(melee.mMayMove, 1);
    ASSERT_NE(melee.mMove, nullptr);
    EXPECT_EQ(in.Remaining(), 0u);
}

namespace
{
class RangedAttacks : public AttackTasks
{
protected:
    // The Fireball comes from these templates, so they have to be loaded before Shooter resolves
    // its projectile.
    RangedAttacks() { LoadEffectTemplates(); }

    // A floater that shoots fireballs, ready to fire, with the given melee.
    Creature* Shooter(int32_t player, Vector3 at, int32_t melee = 0)
    {
        Creature* unit = Fighter(player, at);
        unit->mMeleeMinDamage[0] = unit->mMeleeMinDamage[1] = melee;
        unit->mMeleeMaxDamage[0] = unit->mMeleeMaxDamage[1] = melee;
        unit->mProjectileName = "Fireball";
        EXPECT_TRUE(unit->ResolveProjectile());
        unit->mProjPerSecond = 1.0f;
        unit->mRangedCooldown = -1.0f;
        unit->mEngageRange = 300.0f;
        unit->Actor::s.mSightRange = 600.0f;
        unit->Mover::s.mMaxSpeed = 60.0f;
        // Targets placed further along x are then straight ahead, and a single Run can fire
        // without turning first.
        unit->VObject::s.mHeading = 0.0f;  // facing +x
        return unit;
    }
    static bool Fired(const Creature& unit) { return unit.mRangedCooldown > 0.0f; }
};

// The travel cost over open ground, where the walk is as long as the straight line.
float Straight(const Vector3& from, const Vector3& to)
{
    return (to - from).Length();
}
}  // namespace

TEST(FiringPosition, BesideTheTargetAtHalfTheDistanceOnASideNotTooLongToWalk)
{
    const Vector3 o(0.0f, 0.0f, 0.0f);
    const auto times = [](float factor)
    { return [factor](const Vector3& from, const Vector3& to) { return factor * (to - from).Length(); }; };
    struct Case
    {
        const char* what;
        Vector3 target;
        bool leftSide;
        MissileAttack::TravelCost travel;
        Vector3 expected;
    };
    // Each side is about 111.8 from the origin, the root of 100² + 50². Doubled to 223.6, the
    // first side is refused but the other, just as far, is taken, so the second side has the
    // looser limit. Tripled to 335.4, both are refused, and the answer lies on the line through
    // the target, at 130. In the last row the offset is exactly 50, half of the flat distance 100:
    // the height of 20 is not part of the distance.
    const Case cases[] = {
        {"one side", {100.0f, 0.0f, 0.0f}, true, Straight, {100.0f, 50.0f, 0.0f}},
        {"the other side", {100.0f, 0.0f, 0.0f}, false, Straight, {100.0f, -50.0f, 0.0f}},
        {"out of range: close in", {400.0f, 0.0f, 0.0f}, true, Straight, {400.0f, 0.0f, 0.0f}},
        {"the first side too long a walk", {100.0f, 0.0f, 0.0f}, true, times(2.0f), {100.0f, -50.0f, 0.0f}},
        {"both sides too long a walk", {100.0f, 0.0f, 0.0f}, true, times(3.0f), {130.0f, 0.0f, 0.0f}},
        {"height is kept from the target", {0.0f, 100.0f, 20.0f}, true, Straight, {-50.0f, 100.0f, 20.0f}},
    };
    for (const Case& c : cases)
    {
        const Vector3 at = MissileAttack::ChooseFiringPosition(o, c.target, 300.0f, c.leftSide, c.travel);
        EXPECT_NEAR(at.x, c.expected.x, 1e-3f) << c.what;
        EXPECT_NEAR(at.y, c.expected.y, 1e-3f) << c.what;
        EXPECT_NEAR(at.z, c.expected.z, 1e-3f) << c.what;
    }
}

TEST_F(RangedAttacks, AtCloseQuartersAShooterGivesWayBacksOffOrKeepsShooting)
{
    struct Case
    {
        const char* what;
        float targetSpeed;
        int32_t melee;
        int32_t status;
        int32_t state;
        bool fired;
    };
    // The foe stands 50 away, too close for a shooter. A faster foe cannot be outrun, so the shot
    // is aborted and leaves room for a melee; a slower one is backed away from. With no melee,
    // aborting would leave nothing to do, so the unit shoots even at this distance.
    for (const Case& c : {Case{"a faster target and a melee to fall back on", 80.0f, 10, TaskAborted, 0, false},
                          Case{"a slower target", 40.0f, 10, TaskRunning, MissileAttack::Repositioning, false},
                          Case{"no melee to fall back on", 80.0f, 0, TaskRunning, MissileAttack::Firing, true}})
    {
        SCOPED_TRACE(c.what);
        Creature* unit = Shooter(1, {1000.0f, 1000.0f, 0.0f}, c.melee);
        Creature* foe = Fighter(2, {1050.0f, 1000.0f, 7.0f});
        foe->Mover::s.mMaxSpeed = c.targetSpeed;
        AI& brain = Brain(unit);
        MissileAttack shoot(&brain, unit->GetId(), foe->GetId(), true);
        ASSERT_TRUE(shoot.Start());
        EXPECT_EQ(shoot.Run(), c.status);
        EXPECT_EQ(shoot.mState, c.state);
        EXPECT_EQ(Fired(*unit), c.fired);
        if (c.state == MissileAttack::Repositioning)
        {
            // The shooter backs off on its own side of the foe to 225, three quarters of its
            // engage range of 300, which gives x = 825.
            EXPECT_EQ(shoot.mMove->mDestination, Vector3(1050.0f - 225.0f, 1000.0f, foe->GetPosition().z));
        }
        // Both units go before the next row, which puts its own pair on the same spots.
        RemoveObject(0, static_cast<uint32_t>(unit->GetId()));
        RemoveObject(0, static_cast<uint32_t>(foe->GetId()));
        mWorld.DeleteRemovedThings(false);
    }
}

TEST_F(RangedAttacks, ShotEventsCountMissesAndMissesMoveTheShooter)
{
    Creature* unit = Shooter(1, {1000.0f, 1000.0f, 0.0f});
    Creature* foe = Fighter(2, {1200.0f, 1000.0f, 0.0f});
    Creature* mate = Fighter(1, {1100.0f, 1100.0f, 0.0f});
    AI& brain = Brain(unit);
    struct Case
    {
        const char* what;
        bool suck;
        bool traitor;
        EventMsg event;
        int32_t misses;  // from 3
    };
    const int32_t self = unit->GetId();
    // A shot counts as a miss when it is fired, and a hit on the target brings the count back to
    // 0. Hurting itself or a friend sets it far above the limit, so the next turn sends the
    // shooter elsewhere. A traitor or a fountain sucker does not mind hitting a friend and keeps
    // its 3.
    const Case cases[] = {
        {"it fired", false, false, {DeathToInfidels, 0, {}}, 4},
        {"its own shot hurt it", false, false, {AttackedEvt, self, {}}, 100000},
        {"another hurt it", false, false, {AttackedEvt, foe->GetId(), {}}, 3},
        {"it hit a friend", false, false, {DamageDone, mate->GetId(), {}}, 10000},
        {"it hit the target", false, false, {DamageDone, foe->GetId(), {}}, 0},
        {"a traitor hit a friend", false, true, {DamageDone, mate->GetId(), {}}, 3},
        {"a fountain sucker hit a friend", true, false, {DamageDone, mate->GetId(), {}}, 3},
        {"a fountain sucker fired", true, false, {DeathToInfidels, 0, {}}, 4},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<MissileAttack> shoot =
            c.suck ? std::make_unique<SuckFountain>(&brain, self, foe->GetId(), true)
                   : std::make_unique<MissileAttack>(&brain, self, foe->GetId(), true);
        unit->mbTraitor = c.traitor;
        shoot->mMisses = 3;
        shoot->OnEvent(c.event);
        EXPECT_EQ(shoot->mMisses, c.misses) << c.what;
    }
    unit->mbTraitor = false;

    // Facing a visible target in range, it shoots; six misses send it to a new firing position first.
    MissileAttack shoot(&brain, self, foe->GetId(), true);
    ASSERT_TRUE(shoot.Start());
    // Six misses are enough to move. The count starts again from 0 with the move, or the shooter
    // would leave the new position without firing from it.
    shoot.mMisses = 6;
    EXPECT_EQ(shoot.Run(), TaskRunning);
    EXPECT_EQ(shoot.mState, MissileAttack::Repositioning);
    EXPECT_EQ(shoot.mMisses, 0);
    EXPECT_TRUE(shoot.mbRepositioning);
    EXPECT_FALSE(Fired(*unit));
    const Vector3 to = shoot.mMove->mDestination;
    EXPECT_NEAR(to.x, 1200.0f, 1e-3f);
    // The distance is 200, so the place is 100 to one side of the target. The absolute value
    // allows either side.
    EXPECT_NEAR(std::abs(to.y - 1000.0f), 100.0f, 1e-3f) << "beside the target, half the distance away";

    // An unseen creature is not shot at: the turn counts as a miss.
    MissileAttack blind(&brain, self, foe->GetId(), true);
    ASSERT_TRUE(blind.Start());
    // The effect hides the foe. Nothing has been fired so far, so the cooldown is still at -1 and
    // the missing shot is due to the foe being unseen. Once the effect is taken off, the same task
    // fires on its next turn.
    foe->SetEffectTime0(5.0f);
    EXPECT_EQ(blind.Run(), TaskRunning);
    EXPECT_EQ(blind.mMisses, 1);
    EXPECT_FALSE(Fired(*unit));
    foe->SetEffectTime0(-1.0f);
    EXPECT_EQ(blind.Run(), TaskRunning);
    EXPECT_TRUE(Fired(*unit));
}

TEST_F(RangedAttacks, ATargetOutOfSightStopsAStationaryShooterAndMovesAFreeOne)
{
    Creature* unit = Shooter(1, {1000.0f, 1000.0f, 0.0f});
    unit->Actor::s.mSightRange = 200.0f;
    // The foe is 500 away, beyond the sight of 200 and the range of 300. Out of range, the firing
    // position is the target's own, so a free shooter walks towards it.
    Creature* foe = Fighter(2, {1500.0f, 1000.0f, 0.0f});
    AI& brain = Brain(unit);
    MissileAttack still(&brain, unit->GetId(), foe->GetId(), false);
    ASSERT_TRUE(still.Start());
    EXPECT_EQ(still.Run(), TaskAborted);

    MissileAttack free(&brain, unit->GetId(), foe->GetId(), true);
    ASSERT_TRUE(free.Start());
    EXPECT_EQ(free.Run(), TaskRunning);
    EXPECT_EQ(free.mState, MissileAttack::Repositioning);
    EXPECT_EQ(free.mMove->mDestination, foe->GetPosition()) << "beyond range it closes in";

    // The target gone ends it.
    RemoveObject(0, static_cast<uint32_t>(foe->GetId()));
    mWorld.DeleteRemovedThings(false);
    // A target that is gone counts as the end of the work and not as a failure, unlike the abort
    // of the stationary shooter above.
    EXPECT_EQ(free.Run(), TaskDone);
}

TEST_F(RangedAttacks, AShooterHeldInPlaceKeepsOneShotWhileItsTargetIsOutOfSight)
{
    Creature* unit = Shooter(1, {1000.0f, 1000.0f, 0.0f});
    unit->Actor::s.mSightRange = 200.0f;
    Creature* foe = Fighter(2, {1400.0f, 1000.0f, 0.0f});
    AI& brain = Brain(unit);
    // Alone, a stationary shot aborts when it sees no target. Held inside an attack that may not
    // chase, it has to be kept, or the attack would make a new child on each update.
    brain.AddTask(std::make_unique<AttackObject>(&brain, unit->GetId(), foe->GetId(), false));
    auto& attack = static_cast<AttackObject&>(*brain.FrontTask());
    ASSERT_EQ(attack.mChild->GetType(), TaskMissileAttack);
    Tick(*unit, 0.05f);
    const Task* shot = attack.mChild.get();
    // Each new task takes a serial, so an unchanged counter proves that none was made, even if a
    // replacement had landed at the old address.
    const uint32_t serials = Task::GetSerialCounter();
    for (int i = 0; i < 20; ++i)
        Tick(*unit, 0.05f);
    EXPECT_EQ(attack.mChild.get(), shot) << "no new child on each update";
    EXPECT_EQ(Task::GetSerialCounter(), serials);
    EXPECT_FALSE(unit->mRangedCooldown > 0.0f) << "nothing in sight, nothing fired";

    // In sight, the same shot turns and fires.
    foe->SetPosition(Vector3(1150.0f, 1000.0f, 0.0f));
    for (int i = 0; i < 40 && !(unit->mRangedCooldown > 0.0f); ++i)
        Tick(*unit, 0.05f);
    EXPECT_TRUE(unit->mRangedCooldown > 0.0f);
    EXPECT_EQ(attack.mChild.get(), shot);
}

TEST_F(RangedAttacks, AnAttackChoosesItsRangedOrCloseChild)
{
    struct Case
    {
        const char* what;
        bool chase;
        bool shoots;
        int32_t melee;
        float distance;
        TaskType child;  // TaskTypeCount for none
        uint8_t mayMove;
    };
    // An attack that may not chase takes what works from where it stands, and takes no child if
    // nothing does. One that may chase prefers shots from afar and blows at 60 or less, and falls
    // back on a missile child when it has neither. mayMove is compared for missile children, so
    // its value in the other rows has no effect.
    for (const Case& c : {Case{"held, in reach", false, true, 10, 20.0f, TaskMeleeAttack, 1},
                          Case{"held, out of reach, a shooter", false, true, 10, 200.0f, TaskMissileAttack, 0},
                          Case{"held, out of reach, no shots", false, false, 10, 200.0f, TaskTypeCount, 0},
                          Case{"chasing with nothing to fight with", true, false, 0, 200.0f, TaskMissileAttack, 1},
                          Case{"chasing, a shooter far off", true, true, 10, 200.0f, TaskMissileAttack, 1},
                          Case{"chasing, a shooter at close range", true, true, 10, 60.0f, TaskMeleeAttack, 1},
                          Case{"chasing without shots", true, false, 10, 200.0f, TaskMeleeAttack, 1}})
    {
        SCOPED_TRACE(c.what);
        Creature* unit = Shooter(1, {1000.0f, 1000.0f, 0.0f}, c.melee);
        if (!c.shoots)
        {
            unit->mProjectile = nullptr;
            unit->mProjectileName = "";
        }
        Creature* foe = Fighter(2, {1000.0f + c.distance, 1000.0f, 0.0f});
        AI& brain = Brain(unit);
        // The child is chosen in the constructor, so it can be checked without Start or Run.
        AttackObject attack(&brain, unit->GetId(), foe->GetId(), c.chase);
        EXPECT_EQ(attack.mChild ? attack.mChild->GetType() : TaskTypeCount, c.child);
        if (c.child == TaskMissileAttack)
        {
            EXPECT_EQ(static_cast<MissileAttack&>(*attack.mChild).mMayMove, c.mayMove);
        }
        if (c.child == TaskTypeCount)
        {
            // Without a child the attack waits and does not end; the second Run shows that the
            // first did not use up its patience.
            EXPECT_EQ(attack.Run(), TaskRunning);
            EXPECT_EQ(attack.Run(), TaskRunning);
        }
        RemoveObject(0, static_cast<uint32_t>(unit->GetId()));
        RemoveObject(0, static_cast<uint32_t>(foe->GetId()));
        mWorld.DeleteRemovedThings(false);
    }
}

TEST_F(RangedAttacks, AnOrderedAttackFromAfarShootsTheOwnersProjectile)
{
    Creature* unit = Shooter(1, {1000.0f, 1000.0f, 0.0f}, 10);
    Creature* foe = Fighter(2, {1200.0f, 1000.0f, 0.0f});
    AI& brain = Brain(unit);
    auto order = MakeOrder(OrderAttack, foe->GetId());
    // Runs the order directly, past the queue and the brain's thinking. The cast holds because a
    // unit named AAA gets a slave creature's brain.
    static_cast<SlaveCreatureAI&>(brain).ExecuteOrder(*order);
    ASSERT_EQ(FrontType(brain), TaskAttackObject);
    const auto& attack = static_cast<const AttackObject&>(*brain.FrontTask());
    ASSERT_NE(attack.mChild, nullptr);
    EXPECT_EQ(attack.mChild->GetType(), TaskMissileAttack);
    // Stops at the first Fireball in the world, so the count of one means a real shot was spawned
    // and not just that a cooldown moved.
    for (int tick = 0; tick < 40 && CountNamed("Fireball") == 0; ++tick)
        Tick(*unit, 0.05f);
    EXPECT_EQ(CountNamed("Fireball"), 1);
    EXPECT_EQ(FrontType(brain), TaskAttackObject);
}

TEST_F(RangedAttacks, ARangedRecordKeepsItsStateAndWhetherItMayMove)
{
    Creature* unit = Shooter(1, {1000.0f, 1000.0f, 0.0f});
    Creature* foe = Fighter(2, {1200.0f, 1000.0f, 0.0f});
    AI& brain = Brain(unit);
    for (const bool suck : {false, true})
        for (const int32_t state : {1, -1})
        {
            std::unique_ptr<MissileAttack> shoot =
                suck ? std::make_unique<SuckFountain>(&brain, unit->GetId(), foe->GetId(), false)
                     : std::make_unique<MissileAttack>(&brain, unit->GetId(), foe->GetId(), false);
            // Start makes the walk that is saved below, so it has to come before mMove is used.
            ASSERT_TRUE(shoot->Start());
            shoot->mState = state;
            shoot->mMisses = 5;
            ai::RecordWriter out;
            shoot->Save(out);
            ai::RecordWriter walk;
            shoot->mMove->Save(walk);
            // The record is the common part, 16 bytes of the shot's own and then the whole record
            // of its walk. A new saved field changes this sum.
            EXPECT_EQ(out.Bytes().size(), Task::kCommonBytes + 16 + walk.Bytes().size());
            ai::RecordReader in(out.Bytes());
            std::unique_ptr<Task> copy = Task::CreateFromBuffer(&brain, in);
            ASSERT_NE(copy, nullptr);
            EXPECT_EQ(in.Remaining(), 0u);
            ASSERT_EQ(copy->GetType(), suck ? TaskSuckFountain : TaskMissileAttack);
            const auto& loaded = static_cast<const MissileAttack&>(*copy);
            EXPECT_EQ(loaded.mState, state) << "sign-extended";
            EXPECT_EQ(loaded.mMayMove, 0);
            EXPECT_EQ(loaded.mMisses, 5);
            EXPECT_EQ(loaded.mTargetId, foe->GetId());
            EXPECT_FLOAT_EQ(loaded.mRange, 300.0f);
            EXPECT_NE(loaded.mMove, nullptr);
        }
    // A stationary shooter found repositioning after a load stops there.
    MissileAttack still(&brain, unit->GetId(), foe->GetId(), false);
    ASSERT_TRUE(still.Start());
    still.mState = MissileAttack::Repositioning;
    EXPECT_EQ(still.Run(), TaskDone);
}

TEST_F(RangedAttacks, AFountainIsSuckedUntilItSinks)
{
    Creature* unit = Shooter(1, {1000.0f, 1000.0f, 0.0f});
    auto* fountain = Spawn<Fountain>("GreenFountain", 0, {1200.0f, 1000.0f, 0.0f});
    AI& brain = Brain(unit);
    SuckFountain suck(&brain, unit->GetId(), fountain->GetId(), true);
    ASSERT_TRUE(suck.Start());
    EXPECT_EQ(suck.Run(), TaskRunning);
    EXPECT_TRUE(Fired(*unit));
    fountain->mState = Fountain::Sunk;
    EXPECT_EQ(suck.Run(), TaskDone);

    fountain->mState = Fountain::Flowing;
    SuckFountain tired(&brain, unit->GetId(), fountain->GetId(), false);
    ASSERT_TRUE(tired.Start());
    // Six misses send a free shooter to a new position. This one may not move, so it is done with
    // the fountain instead.
    tired.mMisses = 6;
    EXPECT_EQ(tired.Run(), TaskDone) << "six shots without draining it";

    // Too close, a sucker that may not move gives way.
    auto* near = Spawn<Fountain>("GreenFountain", 0, {1040.0f, 1000.0f, 0.0f});
    SuckFountain cramped(&brain, unit->GetId(), near->GetId(), false);
    ASSERT_TRUE(cramped.Start());
    EXPECT_EQ(cramped.Run(), TaskAborted);
}
