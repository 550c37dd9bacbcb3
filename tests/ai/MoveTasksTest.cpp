/*
 * Runs the walking tasks step by step and checks how they end, replan and get round obstacles.
 * Walker supplies a unit whose brain does not think by itself; a test then calls a task's Run
 * directly, or hands the task to the brain and calls Update. Contacts arrive as collision events
 * or messages, and AdvanceClock makes them old enough to matter, so a blocked walk needs the order
 * contact, clock, Update. Outcomes are read from the unit's drive fields, the brain's task list
 * and the task's own fields.
 */
#include <gtest/gtest.h>

#include "ai/AttackObject.h"
#include "ai/MoveTasks.h"
#include "tests/ai/AIFixture.h"
#include "world/Actor.h"
#include "world/CollisionDetector.h"

using namespace aitest;

namespace
{
class MoveTasks : public AITest
{
protected:
    Creature* Walker(Vector3 at, float radius = 4.0f)
    {
        Creature* unit = Unit(1, at);
        unit->GameThing::s.mCollisionRadius = radius;
        unit->mMeleeMaxDamage[0] = 20;
        AI& brain = Brain(unit);
        brain.mThinkNow = 0;
        brain.mThinkTimer = 1000.0f;  // no thinks: the test drives the task list
        // Starting from an empty list lets the tests count tasks exactly: whatever is in it later
        // came from the test or from the walk's own detours.
        brain.ClearAll();
        return unit;
    }
};
}  // namespace

TEST_F(MoveTasks, TheReplanRuleOfAFollowedTarget)
{
    struct Case
    {
        // The movement and the distance are given here in plain units and squared in the call,
        // because the rule takes squares.
        float ground, water, moved, distance;
        int32_t rule;
    };
    // The rows come in pairs around the limits. A target that moved 50 is ignored at 300 away but
    // gives rule 2 at 150, while 101 moved at 300 gives rule 1. Far off, at 1500, even 399 is
    // ignored. Ground of 19 under water of 40 gives rule 1 without any movement, and 20, exactly
    // half, does not.
    for (const Case& c : {Case{100.0f, 40.0f, 50.0f, 150.0f, 2}, Case{100.0f, 40.0f, 50.0f, 300.0f, 0},
                          Case{100.0f, 40.0f, 399.0f, 1500.0f, 0}, Case{100.0f, 40.0f, 400.0f, 150.0f, 1},
                          Case{100.0f, 40.0f, 0.5f, 150.0f, 0}, Case{100.0f, 40.0f, 101.0f, 300.0f, 1},
                          Case{19.0f, 40.0f, 0.0f, 150.0f, 1}, Case{20.0f, 40.0f, 0.0f, 150.0f, 0}})
        EXPECT_EQ(MoveToObject::ReplanRule(c.ground, c.water, c.moved * c.moved, c.distance * c.distance), c.rule)
            << c.moved << " at " << c.distance << " ground " << c.ground;
}

TEST_F(MoveTasks, AWalkEndsInReachAndDrivesItsOnePointPathExactly)
{
    Creature* unit = Walker({100.0f, 100.0f, 0.0f});
    AI& brain = Brain(unit);
    // Already there: done without a drive.
    MoveToPosition there(&brain, unit->GetId(), Vector3(104.0f, 100.0f, 0.0f), true);
    // The goal is 4 units away, inside the reach of 4.6 that a walker of radius 4 gets, so Run
    // ends before it starts a drive.
    EXPECT_EQ(there.Run(), TaskDone);
    EXPECT_EQ(unit->mDriveToActive, 0);
    for (const bool exact : {true, false})
    {
        MoveToPosition walk(&brain, unit->GetId(), Vector3(300.0f, 100.0f, 0.0f), exact);
        EXPECT_FLOAT_EQ(walk.mReach, 4.6f);
        EXPECT_EQ(walk.Run(), TaskRunning);
        EXPECT_EQ(walk.mPath.GetPointCount(), 1);
        EXPECT_EQ(unit->mDriveToActive, 1);
        // The single point of the path is driven to exactly even when the walk is not exact. The
        // difference shows in the next field: the inexact walk turns first.
        EXPECT_EQ(unit->mDriveToExact, 1);
        EXPECT_EQ(unit->mDriveToTurnFirst, exact ? 0 : 1) << exact;
        // The last point reached outside the reach fails the walk.
        walk.OnEvent(EventMsg{WaypointReachedEvt, 0, {}});
        // The unit has not moved, so it is still 200 units from the goal when the event says the
        // path is used up.
        EXPECT_EQ(walk.Run(), TaskFailed);
    }
}

TEST_F(MoveTasks, ABlockerLeftBehindIsForgottenAndAStuckWalkGoesRoundIt)
{
    Creature* unit = Walker({0.0f, 0.0f, 0.0f}, 4.0f);
    Creature* blocker = Unit(2, {10.0f, 0.0f, 0.0f});
    blocker->GameThing::s.mCollisionRadius = 5.0f;
    blocker->GameThing::s.mbTargetable = 1;
    blocker->VObject::s.mCurHitPoints = 500;
    AI& brain = Brain(unit);
    auto walk = std::make_unique<MoveToPosition>(&brain, unit->GetId(), Vector3(100.0f, 0.0f, 0.0f), true);
    // The brain owns the walk once it is added, so the reference is taken first and holds only
    // while the task stays in the list.
    MoveToPosition& move = *walk;
    brain.AddTask(std::move(walk));
    brain.Update(0.0f);

    move.OnEvent(EventMsg{CollisionEvt, blocker->GetId(), {}});
    AdvanceClock(1900);
    // The walker has moved 6 units since the contact, so it is not stuck: the blocker is forgotten
    // and no detour is added.
    unit->SetPosition({6.0f, 0.0f, 0.0f});
    brain.Update(0.0f);
    EXPECT_EQ(move.mBlockerId, 0) << "left 6 units behind";
    EXPECT_EQ(brain.GetTasks().size(), 1u);

    unit->SetPosition({0.0f, 0.0f, 0.0f});
    // The walker was put back by hand, and the sidestep is tested for clear ground, so the
    // detector must not answer from the earlier position.
    mWorld.GetCollisionDetector()->ClearBuilt();
    move.OnEvent(EventMsg{CollisionEvt, blocker->GetId(), {}});
    AdvanceClock(2001);
    brain.Update(0.0f);
    // The sidestep P2 (0, 5) is not clear (the walker itself stands there): P4, P3, then S1.
    ASSERT_EQ(brain.GetTasks().size(), 4u);
    // The first three tasks are the detours and the fourth is the walk itself. The 9 equals the
    // two radii together, 4 + 5, which puts the last detour point level with the blocker at x 10
    // and beside it.
    const auto destination = [&](size_t i)
    { return static_cast<const MoveToPosition&>(*brain.GetTasks()[i]).mDestination; };
    EXPECT_EQ(destination(0), Vector3(-1.5f, 9.0f, 0.0f));
    EXPECT_EQ(destination(1), Vector3(-1.5f, 0.0f, 0.0f));
    EXPECT_EQ(destination(2), Vector3(10.0f, 9.0f, 0.0f));
    EXPECT_EQ(static_cast<const MoveToPosition&>(*brain.GetTasks()[0]).mExact, 0);
    EXPECT_EQ(brain.mDetourCount, 1);

    // Back at the walk, still blocked: the old detours go, new ones come; the third time it attacks.
    brain.ClearTasks();
    // The detour count is kept in the brain, so it survives the clearing of the tasks. That is why
    // a new walk carries on with the second attempt.
    auto again = std::make_unique<MoveToPosition>(&brain, unit->GetId(), Vector3(100.0f, 0.0f, 0.0f), true);
    MoveToPosition& second = *again;
    brain.AddTask(std::move(again));
    for (int attempt = 2; attempt <= 3; ++attempt)
    {
        // Taking the detours off the front stands in for having walked them, and brings the
        // blocked walk back to the front to hear the next contact.
        while (brain.FrontTask() != &second)
            brain.RemoveTask(brain.FrontTask()->GetSerial());
        second.OnEvent(EventMsg{CollisionEvt, blocker->GetId(), {}});
        AdvanceClock(2001);
        brain.Update(0.0f);
    }
    EXPECT_EQ(FrontType(brain), TaskAttackObject);
    EXPECT_EQ(static_cast<AttackObject*>(brain.FrontTask())->mTargetId, blocker->GetId());
    // The attack resets the count, so a later blocker is met with detours again.
    EXPECT_EQ(brain.mDetourCount, 0);
}

// A brain its owner's tick saw without a task hears no contact; whichever way it takes a walk after that, the
// walk hears the next contact.
TEST_F(MoveTasks, AContactReachesAWalkHoweverTheIdleBrainTookIt)
{
    struct Case
    {
        const char* how;
        MoveToPosition* (*give)(Creature& unit, AI& brain);
    };
    // The lambdas below become plain function pointers and so cannot capture; a static can be used
    // in them without capturing.
    static const Vector3 kThere(300.0f, 0.0f, 0.0f);
    const Case cases[] = {
        {"added",
         [](Creature& unit, AI& brain)
         {
             auto walk = std::make_unique<MoveToPosition>(&brain, unit.GetId(), kThere, true);
             MoveToPosition* given = walk.get();
             brain.AddTask(std::move(walk));
             return given;
         }},
        {"put in front",
         [](Creature& unit, AI& brain)
         {
             auto walk = std::make_unique<MoveToPosition>(&brain, unit.GetId(), kThere, true);
             MoveToPosition* given = walk.get();
             brain.InterruptWithTask(std::move(walk));
             return given;
         }},
        {"a walk the owner interrupts with",
         [](Creature& unit, AI&)
         {
             unit.GetBrain()->InterruptWithMove(unit.GetId(), kThere);
             return static_cast<MoveToPosition*>(GetThingAI(&unit)->FrontTask());
         }},
        {"a new brain that already walks",
         [](Creature& unit, AI&)
         {
             // Here the walk is added before the unit owns the brain, so SetBrain itself has to
             // notice that the new brain is not idle.
             std::unique_ptr<AI> fresh = CreateAI(&unit);
             auto walk = std::make_unique<MoveToPosition>(fresh.get(), unit.GetId(), kThere, true);
             MoveToPosition* given = walk.get();
             fresh->AddTask(std::move(walk));
             unit.SetBrain(std::move(fresh));
             return given;
         }},
    };
    float row = 0.0f;
    for (const Case& c : cases)
    {
        row += 100.0f;
        Creature* unit = Walker({0.0f, row, 0.0f});
        Creature* blocker = Unit(2, {6.0f, row, 0.0f});
        // The message carries the blocker's id in its pointer argument, not an address, so it must
        // not be dereferenced.
        void* contact = reinterpret_cast<void*>(static_cast<intptr_t>(blocker->GetId()));
        Tick(*unit, 0.0f);
        ASSERT_TRUE(unit->mbBrainIdle) << c.how;
        // This contact comes while the brain is marked idle, so no walk hears it. The same message
        // is sent again after the walk is given, with no tick in between, so giving the walk must
        // itself lift the mark.
        unit->HandleMessage(ThingMsgCollision, contact, 0);
        MoveToPosition* walk = c.give(*unit, Brain(unit));
        ASSERT_NE(walk, nullptr) << c.how;
        unit->HandleMessage(ThingMsgCollision, contact, 0);
        EXPECT_EQ(walk->mBlockerId, blocker->GetId()) << c.how;
        EXPECT_EQ(walk->mLastContactTime, GameClockMs()) << c.how;
        Tick(*unit, 0.0f);
        EXPECT_FALSE(unit->mbBrainIdle) << c.how << ": the walk goes on";
    }
}

TEST_F(MoveTasks, AWalkHeldUpByTheThingStandingOnItsDestinationEndsThere)
{
    // A building of radius 40 on ground 80 high; the walk's destination lies under it in the ground plane,
    // at its height or at 0 (as a patrol's points are), or just outside it. Each case has a row of its own.
    struct Case
    {
        // The building at x 105 covers 65 to 145. The goals at 110 and 130 lie 5 and 25 from its
        // centre and so under it, while 150 is 45 away and outside. The second row's height of 0
        // against 80 must make no difference.
        float x, z;
        bool underIt;
    };
    float row = 0.0f;
    for (const Case& c : {Case{110.0f, 80.0f, true}, Case{130.0f, 0.0f, true}, Case{150.0f, 0.0f, false}})
    {
        SCOPED_TRACE(c.x);
        row += 500.0f;
        Creature* unit = Walker({50.0f, row, 80.0f}, 4.0f);
        Creature* building = Unit(1, {105.0f, row, 80.0f});
        building->GameThing::s.mCollisionRadius = 40.0f;
        AI& brain = Brain(unit);
        auto walk = std::make_unique<MoveToPosition>(&brain, unit->GetId(), Vector3(c.x, row, c.z), true);
        MoveToPosition& move = *walk;
        brain.AddTask(std::move(walk));
        brain.Update(0.0f);
        ASSERT_EQ(brain.FrontTask(), &move);
        move.OnEvent(EventMsg{CollisionEvt, building->GetId(), {}});
        AdvanceClock(2001);
        mWorld.GetCollisionDetector()->ClearBuilt();
        brain.Update(0.0f);
        // In the first two cases the walk has left the list by now, so only the brain and the unit
        // are looked at, not the reference.
        if (c.underIt)
        {
            EXPECT_TRUE(brain.GetTasks().empty()) << "as near as it gets: done, without detours";
            EXPECT_EQ(unit->mDriveToActive, 0) << "no more treading against it";
        }
        else
            EXPECT_GT(brain.GetTasks().size(), 1u) << "detours round it";
    }
}

TEST_F(MoveTasks, AReusedWalkComesBackToLifeWhenAPathIsFound)
{
    Creature* unit = Walker({100.0f, 100.0f, 0.0f});
    AI& brain = Brain(unit);
    MoveToPosition walk(&brain, unit->GetId(), Vector3(300.0f, 100.0f, 0.0f), true);
    // Start is called directly, ahead of Run, so the flags show the outcome of the planning alone.
    walk.Start();
    EXPECT_FALSE(walk.HasNoPath());
    EXPECT_FALSE(walk.IsAborted());
    EXPECT_EQ(walk.Run(), TaskRunning);
}

TEST_F(MoveTasks, AFollowerPlansOnceAndEndsAtItsTarget)
{
    Creature* unit = Walker({100.0f, 100.0f, 0.0f});
    Creature* leader = Unit(1, {400.0f, 100.0f, 0.0f});
    AI& brain = Brain(unit);
    MoveToObject follow(&brain, unit->GetId(), leader->GetId());
    follow.mReach = 20.0f;
    EXPECT_EQ(follow.Run(), TaskRunning);
    ASSERT_NE(follow.mChild, nullptr);
    // The follower walks by means of a child task, aimed at where the leader stood when it was
    // planned.
    EXPECT_EQ(follow.mChild->mDestination, leader->GetPosition());
    // The leader comes to the follower instead: 10 and 10 off is about 14.1 units, inside the
    // reach of 20, so the task is done although the unit never moved.
    leader->SetPosition({110.0f, 110.0f, 0.0f});
    EXPECT_EQ(follow.Run(), TaskDone);
    RemoveObject(0, static_cast<uint32_t>(leader->GetId()));
    mWorld.DeleteRemovedThings(false);
    // The task was given the leader's id, so once the leader is deleted the next Run finds no
    // target and fails.
    EXPECT_EQ(follow.Run(), TaskFailed);
}
