/*
 * Drives the rune effects that live as tasks in a unit's brain: freezing, terror and treason. An
 * effect comes in as an order or straight through InterruptWithTask, goes ahead of what the unit
 * was doing, and gives way again when its time or its cause is gone. Its marks are spread over the
 * brain (tasks, orders, mEnabled) and the creature (timers and flags), so the tests look at both.
 * Brains are updated with zero seconds and the clock moves only by AdvanceClock, which lets a time
 * limit be checked to the single unit.
 */
#include <gtest/gtest.h>

#include "ai/AttackObject.h"
#include "ai/MoveTasks.h"
#include "ai/RuneEffectTasks.h"
#include "server/FakeServer.h"
#include "tests/ai/AIFixture.h"
#include "world/CollisionDetector.h"
#include "world/ThingMessage.h"

using namespace aitest;

namespace
{
class RuneEffects : public AITest
{
protected:
    // Makes a unit with no tasks or orders left from its creation, so whatever a test finds in the
    // brain afterwards came from the test.
    Creature* Quiet(int32_t player, Vector3 at)
    {
        Creature* unit = Unit(player, at);
        AI& brain = Brain(unit);
        brain.ClearAll();
        // No think is due and the next is far off, so the unit does not pick tasks of its own
        // between the steps of a test.
        brain.mThinkNow = 0;
        brain.mThinkTimer = 1000.0f;
        return unit;
    }
};
}  // namespace

TEST_F(RuneEffects, AFrozenUnitTakesNoOrdersAndGoesBackToItsWalk)
{
    Creature* unit = Quiet(1, {100.0f, 100.0f, 0.0f});
    AI& brain = Brain(unit);
    brain.AddTask(std::make_unique<MoveToPosition>(&brain, unit->GetId(), Vector3(900.0f, 100.0f, 0.0f), true));
    brain.Update(0.0f);
    brain.QueueOrder(MakeOrder(OrderFrozen));
    brain.Update(0.0f);  // the think makes the effect, the update starts it
    ASSERT_EQ(FrontType(brain), TaskFrozen);
    EXPECT_EQ(brain.mEnabled, 0);
    brain.AppendOrder(MakeOrder(OrderMove));
    EXPECT_TRUE(brain.GetOrders().empty()) << "refused while frozen";
    // The freeze lasts through its whole limit and ends only beyond it: at 20000 the task still
    // runs, at 20001 the walk is in front again.
    AdvanceClock(20000);
    brain.Update(0.0f);
    EXPECT_EQ(FrontType(brain), TaskFrozen);
    AdvanceClock(1);
    brain.Update(0.0f);
    EXPECT_EQ(FrontType(brain), TaskMoveToPosition);
    EXPECT_EQ(brain.mEnabled, 1);
}

TEST_F(RuneEffects, TerrifyEndsAtOnceAndATerrifiedUnitStopsWhenItsSourceIsGone)
{
    Creature* unit = Quiet(1, {100.0f, 100.0f, 0.0f});
    unit->Actor::s.mSightRange = 300.0f;
    Creature* source = Quiet(2, {150.0f, 100.0f, 0.0f});
    AI& brain = Brain(unit);
    // Terrify belongs to the unit that frightens others and only starts its timer, so the task is
    // finished within one update. Terrified, used below, is the flight of the victim.
    brain.InterruptWithTask(std::make_unique<Terrify>(&brain, unit->GetId()));
    brain.Update(0.0f);
    EXPECT_TRUE(brain.GetTasks().empty());
    EXPECT_GT(unit->mTerrifyTimer, 0.0f);

    brain.InterruptWithTask(std::make_unique<Terrified>(&brain, unit->GetId(), source->GetId()));
    brain.Update(0.0f);
    ASSERT_EQ(FrontType(brain), TaskTerrified);
    const auto& flight = static_cast<const Terrified&>(*brain.FrontTask());
    ASSERT_NE(flight.mChild, nullptr);
    // The flight leads straight away from the source for the length of the unit's sight: the
    // source stands to the right at x 150, so the goal is 100 - 300 = -200, with y unchanged.
    EXPECT_EQ(flight.mChild->mDestination, Vector3(-200.0f, 100.0f, 0.0f));
    RemoveObject(0, static_cast<uint32_t>(source->GetId()));
    // The source has to be really deleted, not just marked as removed. The task was given its id,
    // and the next update has to cope with an id that no longer finds a thing.
    mWorld.DeleteRemovedThings(false);
    brain.Update(0.0f);
    EXPECT_TRUE(brain.GetTasks().empty());
    EXPECT_EQ(brain.mEnabled, 1);
}

// Near stands 400 away and far 600, both enemies within the sight of 1000, while mate is closest
// of all but on the same side. So only distance can spare far, and only the side can spare mate.
TEST_F(RuneEffects, ATerrifyingUnitFrightensTheEnemiesItSeesCloseByWhereTheGameIsDecided)
{
    Creature* scary = Quiet(1, {100.0f, 100.0f, 0.0f});
    scary->Actor::s.mSightRange = 1000.0f;
    Creature* near = Quiet(2, {500.0f, 100.0f, 0.0f});
    Creature* far = Quiet(2, {700.0f, 100.0f, 0.0f});
    Creature* mate = Quiet(1, {200.0f, 100.0f, 0.0f});
    AI& brain = Brain(scary);
    mWorld.GetCollisionDetector()->ClearBuilt();
    brain.ScanContacts();
    ASSERT_EQ(brain.GetContacts().mVisibleEnemyCreatures.size(), 2u);
    // Long enough for the whole test: the seven ticks below add up to 0.35 seconds of the 30, so
    // no case passes because the terror ran out.
    scary->StartTerrify(30.0f);

    struct Case
    {
        const char* what;
        bool deciding;
        bool alreadyTerrified;
        // Orders the near enemy's brain holds after two ticks.
        size_t orders;
    };
    const Case cases[] = {
        {"where the game is decided, once", true, false, 1},
        {"on a joining machine", false, false, 0},
        {"already terrified", true, true, 0},
    };
    for (const Case& c : cases)
    {
        for (Creature* unit : {near, far, mate})
        {
            // Orders and flags of the case before would otherwise be counted in this one.
            Brain(unit).ClearAll();
            unit->mbTerrified = false;
        }
        near->mbTerrified = c.alreadyTerrified;
        {
            FakeServer joining(&mWorld);
            GServer* host = gServer;
            if (!c.deciding)
                gServer = &joining;
            // Two ticks, because the first sets mbTerrified and the second must then give no
            // further order; one tick could not show the "once".
            for (int i = 0; i < 2; ++i)
            {
                float seconds = 0.05f;
                scary->HandleMessage(c.deciding ? ThingMsgTick : ThingMsgClientTick, &seconds, 0);
            }
            // Put back before the joining server goes out of scope, so gServer is not left
            // pointing at a destroyed object.
            gServer = host;
        }
        const auto& orders = Brain(near).GetOrders();
        ASSERT_EQ(orders.size(), c.orders) << c.what;
        if (c.orders)
        {
            EXPECT_EQ(orders.front()->code, OrderTerrified) << c.what;
            EXPECT_EQ(orders.front()->target, scary->GetId()) << c.what;
            EXPECT_TRUE(near->mbTerrified) << c.what;
        }
        // True in the third case because it was set beforehand, and in the first because the tick
        // set it; the joining machine leaves it alone.
        EXPECT_EQ(near->mbTerrified, c.deciding) << c.what;
        for (Creature* unit : {far, mate})
        {
            EXPECT_FALSE(unit->mbTerrified) << c.what;
            EXPECT_TRUE(Brain(unit).GetOrders().empty()) << c.what;
        }
    }

    // The order becomes the flight at the frightened unit's next think.
    Brain(near).ClearAll();
    near->mbTerrified = false;
    near->Actor::s.mSightRange = 1000.0f;
    float seconds = 0.05f;
    scary->HandleMessage(ThingMsgTick, &seconds, 0);
    // Quiet put off the next think, so it has to be asked for here.
    Brain(near).mThinkNow = 1;
    Brain(near).Update(0.0f);
    EXPECT_EQ(FrontType(Brain(near)), TaskTerrified);
}

// The start of the timer is saved as well as its duration, so loading does not grant the attack
// fresh time. 1000 units pass before the save and 3001 after it, which makes 4001 against a limit
// of 4000.
TEST_F(RuneEffects, ATraitorsAttackReadBackFromItsRecordKeepsItsTimeLimitAndChase)
{
    Creature* unit = Quiet(1, {100.0f, 100.0f, 0.0f});
    Creature* mate = Quiet(1, {130.0f, 100.0f, 0.0f});
    mate->GameThing::s.mbTargetable = 1;
    AI& brain = Brain(unit);
    AttackObject attack(&brain, unit->GetId(), mate->GetId(), true);
    attack.Start();
    attack.mTimed = 1;
    attack.mTimer.duration = 4000;
    AdvanceClock(1000);
    ai::RecordWriter out;
    attack.Save(out);
    ai::RecordReader in(out.Bytes());
    std::unique_ptr<Task> copy = Task::CreateFromBuffer(&brain, in);
    ASSERT_NE(copy, nullptr);
    const auto& loaded = static_cast<const AttackObject&>(*copy);
    EXPECT_EQ(loaded.mChase, 1);
    EXPECT_EQ(loaded.mTimed, 1);
    EXPECT_EQ(loaded.mTimer.start, attack.mTimer.start);
    EXPECT_EQ(loaded.mTimer.duration, 4000);
    // The loaded attack still ends when its time is up, though its target lives.
    EXPECT_EQ(copy->Run(), TaskRunning);
    AdvanceClock(3001);
    EXPECT_EQ(copy->Run(), TaskDone);
}

TEST_F(RuneEffects, ATraitorTurnsOnAFriendForAsLongAsItHasBeenATraitor)
{
    Creature* unit = Quiet(1, {100.0f, 100.0f, 0.0f});
    unit->Actor::s.mSightRange = 300.0f;
    Creature* mate = Quiet(1, {130.0f, 100.0f, 0.0f});
    mate->GameThing::s.mbTargetable = 1;
    AI& brain = Brain(unit);
    auto traitor = std::make_unique<Traitor>(&brain, unit->GetId(), 30000);
    // The brain owns the task once it is moved in, so this reference holds only as long as the
    // brain keeps the effect.
    Traitor& effect = *traitor;
    brain.InterruptWithTask(std::move(traitor));
    brain.Update(0.0f);
    EXPECT_TRUE(unit->mbTraitor);
    AdvanceClock(5000);
    mWorld.GetCollisionDetector()->ClearBuilt();
    brain.ScanContacts();
    EXPECT_EQ(effect.Run(), TaskRunning);
    ASSERT_EQ(FrontType(brain), TaskAttackObject);
    const auto& attack = static_cast<const AttackObject&>(*brain.FrontTask());
    EXPECT_EQ(attack.mTargetId, mate->GetId());
    EXPECT_EQ(attack.mTimed, 1);
    // The attack's limit is the time spent as a traitor so far, 5000 here, and not what remains of
    // the 30000.
    EXPECT_EQ(attack.mTimer.duration, 5000);
    // With the attack out of the way the update below reaches the effect itself, at 5000 + 25001 =
    // 30001, one past its limit.
    brain.RemoveTask(attack.GetSerial());
    AdvanceClock(25001);
    brain.Update(0.0f);
    EXPECT_FALSE(unit->mbTraitor);
    EXPECT_EQ(brain.mEnabled, 1);
}
