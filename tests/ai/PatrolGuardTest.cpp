/*
 * Drives the patrol and guard tasks by hand: a test places units, writes ids into a brain's
 * contact lists, calls Run, Update or OnEvent, and then reads the task's fields. A patrol walks
 * its route and keeps the work it takes up on the way in mSide, while a guard keeps a walk
 * (mFollow or mReturn) beside a fight (mAttack). What a unit sees is only what the test puts into
 * its contacts, so clearing them stands for things going out of sight. Tasks also go through a
 * saved record and back, and records cut short have to be refused. Tests that loop over cases with
 * units of their own remove these at the end of each round, so that the next one starts without
 * them.
 */
#include <gtest/gtest.h>

#include "ai/AttackObject.h"
#include "ai/GuardTasks.h"
#include "ai/Patrol.h"
#include "ai/RuneEffectTasks.h"
#include "ai/SimpleTasks.h"
#include "ai/SlaveCreatureAI.h"
#include "tests/ai/AIFixture.h"

using namespace aitest;

namespace
{
// Fixture for tasks that are stepped by hand. Its helpers make units that do not think for
// themselves, fill contact lists in place of real sight, and save and reload tasks.
class PatrolGuard : public AITest
{
protected:
    // A unit whose brain only runs what the test gives it.
    Creature* Quiet(int32_t player, Vector3 at, const char* name = "AAA")
    {
        // The fixed radius of 5 gives the distances the tasks derive from it round numbers: a
        // patrol point is reached within 1.25 * 5 = 6.25, a guard follows at 4 * (5 + 5) = 40, and
        // a position is guarded within 10 * 5 = 50. With mbCanWork off, an "AAA" patrols as a
        // fighter; a test that wants a worker turns it on before it makes the patrol.
        Creature* unit = Spawn<Creature>(name, player, at);
        unit->GameThing::s.mbTargetable = 1;
        unit->GameThing::s.mCollisionRadius = 5.0f;
        unit->mbCanWork = false;
        AI& brain = Brain(unit);
        brain.ClearAll();
        // No thinking is due now and the timer is far off, so a brain updated by a few hundredths
        // of a second does not give itself tasks between the test's steps.
        brain.mThinkNow = 0;
        brain.mThinkTimer = 1000.0f;
        return unit;
    }
    // The pointer to member picks the contact list to fill. The flag is added to those already
    // set, and the default of 0 leaves them as they are, for lists that are given no flag here.
    static void See(AI& brain, std::vector<int32_t> ContactInfo::*list, int32_t id, uint32_t flag = 0)
    {
        ContactInfo& contacts = brain.GetContacts();
        (contacts.*list).push_back(id);
        contacts.mFlags |= flag;
    }
    static void SeeEnemy(AI& brain, int32_t id)
    {
        See(brain, &ContactInfo::mHostileTargets, id, ContactInfo::HostileTargets);
    }
    // Saves the task and builds a new one from the bytes; the caller owns the copy. The reader has
    // to end with nothing left, which catches a Save that writes more than the load takes. The
    // copy may be null, so callers check it before they use it.
    static std::unique_ptr<Task> RoundTrip(AI& brain, const Task& task, std::string* record = nullptr)
    {
        ai::RecordWriter out;
        task.Save(out);
        if (record)
            *record = out.Bytes();
        ai::RecordReader in(out.Bytes());
        std::unique_ptr<Task> copy = Task::CreateFromBuffer(&brain, in);
        EXPECT_EQ(in.Remaining(), 0u);
        return copy;
    }
    // Tries each length from 0 up to one byte short of the record. The load has to return null for
    // all of them, so no field may be optional at the end of a record.
    static void ExpectEveryCutRefused(AI& brain, const std::string& record)
    {
        for (size_t length = 0; length < record.size(); ++length)
        {
            ai::RecordReader cut(std::string_view(record).substr(0, length));
            EXPECT_EQ(Task::CreateFromBuffer(&brain, cut), nullptr) << length;
        }
    }
};
}  // namespace

// The patrol is not handed to the brain: Start and Run are called on it directly, and arrival is
// played by setting the unit's position.
TEST_F(PatrolGuard, ARouteIsWalkedInALoopOrBackAndForth)
{
    // The visits are the indexes of the points walked to, in order. Three points in a loop go 0,
    // 1, 2, 0; back and forth they go 0, 1, 2, 1, 0, so an end point is not visited twice in a
    // row.
    struct Case
    {
        int32_t points;
        bool loop;
        std::vector<int32_t> visits;
    };
    for (const Case& c : {Case{3, true, {0, 1, 2, 0, 1, 2, 0}}, Case{3, false, {0, 1, 2, 1, 0, 1, 2, 1}},
                          Case{2, false, {0, 1, 0, 1}}, Case{4, false, {0, 1, 2, 3, 2, 1, 0, 1}},
                          Case{1, true, {0, 0, 0}}, Case{1, false, {0, 0, 0}}})
    {
        Creature* unit = Quiet(1, {100.0f, 100.0f, 0.0f});
        AI& brain = Brain(unit);
        std::vector<Vector3> route;
        // The points lie 200 apart, far more than a point's reach of 6.25, so standing on one
        // never counts as reaching the next.
        for (int32_t i = 0; i < c.points; ++i)
            route.emplace_back(300.0f + 200.0f * static_cast<float>(i), 100.0f, 0.0f);
        Patrol patrol(&brain, unit->GetId(), route, c.loop);
        patrol.Start();
        std::vector<int32_t> visits;
        for (size_t step = 0; step < c.visits.size(); ++step)
        {
            // The index is noted before the arrival, because the Run that finds the unit on its
            // point already moves mCurrent on.
            visits.push_back(patrol.mCurrent);
            EXPECT_EQ(unit->mDriveToActive, 1) << "walking to the point";
            // Arrive at the point the patrol walks to.
            unit->SetPosition(route[static_cast<size_t>(patrol.mCurrent)]);
            EXPECT_EQ(patrol.Run(), TaskRunning);
            if (c.points == 1)
            {
                EXPECT_EQ(unit->mDriveToActive, 0) << "a one-point patrol stands on its point";
                // Pushed off its only point, the unit has to set out for it again. The drive this
                // Run starts is the one the next step expects at its top.
                unit->SetPosition({100.0f, 100.0f, 0.0f});
                EXPECT_EQ(patrol.Run(), TaskRunning);
            }
        }
        EXPECT_EQ(visits, c.visits) << c.points << " points, loop " << c.loop;
        // A route of one point has no leg, so mPrevious is looked at only for longer ones.
        if (c.points > 1)
        {
            EXPECT_GE(patrol.mPrevious, 0);
        }
        RemoveObject(0, static_cast<uint32_t>(unit->GetId()));
        mWorld.DeleteRemovedThings(false);
    }
}

// The leash of a patrol is 1000, tried one unit to either side. With two points it is measured
// from the leg between them, with one from the point itself.
TEST_F(PatrolGuard, WorkTooFarFromTheRouteIsDroppedAndTheUnitWalksBack)
{
    struct Case
    {
        int32_t points;
        float off;
        bool dropped;
    };
    for (const Case& c :
         {Case{2, 999.0f, false}, Case{2, 1001.0f, true}, Case{1, 999.0f, false}, Case{1, 1001.0f, true}})
    {
        Creature* unit = Quiet(1, {2000.0f, 2000.0f, 0.0f});
        // The foe stands 50 beyond the place the unit is moved to later, so it is still close by
        // when the leash is tested. A dropped fight is then due to the route and not to a lost
        // target.
        Creature* foe = Quiet(2, {2000.0f, 2000.0f + c.off + 50.0f, 0.0f});
        AI& brain = Brain(unit);
        // The unit is to stand off the middle of this leg. At 999 off, each end is about 1117 away
        // (500 along, 999 across) and the work still goes on, so measuring from the points instead
        // of the leg would fail the case.
        std::vector<Vector3> route = {Vector3(1500.0f, 2000.0f, 0.0f), Vector3(2500.0f, 2000.0f, 0.0f)};
        route.resize(static_cast<size_t>(c.points));
        if (c.points == 1)
            route[0] = Vector3(2000.0f, 2000.0f, 0.0f);
        auto owned = std::make_unique<Patrol>(&brain, unit->GetId(), route, true);
        Patrol& patrol = *owned;
        // The brain has to own this patrol, since the walk back is put in front of it in the
        // brain's task list. The reference taken above stays good until the brain drops the task.
        brain.AddTask(std::move(owned));
        patrol.Start();
        if (c.points == 2)
        {
            // Puts the patrol on the leg from point 0 to point 1 without walking it there.
            patrol.mPrevious = 0;
            patrol.mCurrent = 1;
        }
        SeeEnemy(brain, foe->GetId());
        EXPECT_EQ(patrol.Run(), TaskRunning);
        ASSERT_NE(patrol.mSide, nullptr);
        EXPECT_EQ(patrol.mSide->GetType(), TaskAttackObject) << "a fighter goes for the enemy it sees";
        // The chase takes the unit off the route (the middle of the leg, or the single point).
        unit->SetPosition({2000.0f, 2000.0f + c.off, 0.0f});
        EXPECT_EQ(patrol.Run(), TaskRunning);
        EXPECT_EQ(patrol.mSide == nullptr, c.dropped) << c.points << " points, " << c.off << " off";
        if (c.dropped)
        {
            ASSERT_EQ(FrontType(brain), TaskMoveToPosition);
            const auto& back = static_cast<const MoveToPosition&>(*brain.FrontTask());
            // The walk back leads to the point the patrol was heading for, (2500, 2000) on the
            // two-point route, and not to the nearest place on the leg.
            EXPECT_EQ(back.mDestination, route[static_cast<size_t>(patrol.mCurrent)]);
            EXPECT_EQ(back.mExact, 1);
        }
        else
            EXPECT_EQ(FrontType(brain), TaskPatrol);
        brain.ClearAll();
        for (Creature* thing : {unit, foe})
            RemoveObject(0, static_cast<uint32_t>(thing->GetId()));
        mWorld.DeleteRemovedThings(false);
    }
}

// A worker heals only what its player can pay for. The patient's price is 10 of the first kind of
// anima, so 10.0 is enough and 9.9 is not, although half of its hit points are still there. The
// cases refused for another reason hold 50, so that the price cannot be what stops them.
TEST_F(PatrolGuard, AWorkerHealsTheNearestDamagedUnitOfItsSideThatItsPlayerCanAfford)
{
    struct Case
    {
        const char* what;
        float anima;
        int32_t patientPlayer;
        bool unfinished;
        bool building;
        bool expectHeal;
    };
    for (const Case& c : {Case{"affordable creature", 10.0f, 1, false, false, true},
                          Case{"short of anima", 9.9f, 1, false, false, false},
                          Case{"another side's creature", 50.0f, 2, false, false, false},
                          Case{"finished building", 10.0f, 1, false, true, true},
                          Case{"unfinished building", 50.0f, 1, true, true, false}})
    {
        Creature* worker = Quiet(1, {500.0f, 500.0f, 0.0f});
        // The patrol already has its mode when its constructor returns, so this has to be set
        // before the patrol is made.
        worker->mbCanWork = true;
        worker->VObject::s.mTotalHitPoints = 100;
        worker->VObject::s.mCurHitPoints = 10;  // the worker's own wounds are not its work
        AI& brain = Brain(worker);
        VObject* patient = nullptr;
        if (c.building)
        {
            auto* building = Spawn<Building>("Barracks", c.patientPlayer, {560.0f, 500.0f, 0.0f});
            // The other kinds are set to zero, so the first alone decides whether the player can
            // pay.
            std::fill(std::begin(building->mRequiredAnima), std::end(building->mRequiredAnima), 0.0f);
            building->mRequiredAnima[0] = 10.0f;
            building->mBuildProgress = c.unfinished ? 0.5f : 1.0f;
            patient = building;
            // Buildings and creatures come to the worker through separate lists, each with a flag
            // of its own.
            See(brain, &ContactInfo::mBuildings, building->GetId(), ContactInfo::AnyBuilding);
        }
        else
        {
            Creature* creature = Quiet(c.patientPlayer, {540.0f, 500.0f, 0.0f});
            std::fill(std::begin(creature->mRequiredAnima), std::end(creature->mRequiredAnima), 0.0f);
            creature->mRequiredAnima[0] = 10.0f;
            patient = creature;
            See(brain, &ContactInfo::mCreatures, creature->GetId(), ContactInfo::AnyCreature);
        }
        patient->VObject::s.mTotalHitPoints = 100;
        patient->VObject::s.mCurHitPoints = 50;
        // The worker is in its own contacts at distance 0 and with 10 of 100 hit points. A search
        // that did not leave it out would pick it before the patient.
        See(brain, &ContactInfo::mCreatures, worker->GetId(), ContactInfo::AnyCreature);
        const Vector3 before = Anima(1);
        SetPlayerAnimaValues(1, before.x, before.y, before.z);
        // The player has to hold just this case's amount here: anima left from an earlier case
        // would let the 9.9 pay the price of 10.
        IncreasePlayerAnima(1, c.anima, 0);

        Patrol patrol(&brain, worker->GetId(), {Vector3(900.0f, 500.0f, 0.0f)}, true);
        EXPECT_EQ(patrol.mMode, Patrol::Worker);
        patrol.Start();
        EXPECT_EQ(patrol.Run(), TaskRunning);
        if (c.expectHeal)
        {
            ASSERT_NE(patrol.mSide, nullptr) << c.what;
            ASSERT_EQ(patrol.mSide->GetType(), TaskHeal) << c.what;
            EXPECT_EQ(static_cast<Heal&>(*patrol.mSide).mPatientId, patient->GetId()) << c.what;
            EXPECT_EQ(static_cast<Heal&>(*patrol.mSide).mStopWhenPoor, 0);
        }
        else
            EXPECT_EQ(patrol.mSide, nullptr) << c.what;
        brain.GetContacts().Clear();
        const Vector3 left = Anima(1);
        SetPlayerAnimaValues(1, left.x, left.y, left.z);
        for (GameThing* thing : {static_cast<GameThing*>(worker), static_cast<GameThing*>(patient)})
            RemoveObject(0, static_cast<uint32_t>(thing->GetId()));
        mWorld.DeleteRemovedThings(false);
    }
}

// The walk and the pause are tasks put in front of the patrol in the brain, not side work in
// mSide, so the brain has to own the patrol here.
TEST_F(PatrolGuard, ACrawlerOnPatrolWalksToAProcessorOnceAndPausesThere)
{
    Creature* crawler = Quiet(1, {500.0f, 500.0f, 0.0f}, "Crawler1");
    AI& brain = Brain(crawler);
    GameThing* processor = Spawn("Barracks", 5, {700.0f, 500.0f, 0.0f});
    // Both buildings are "Barracks" of player 5 and only this name tells them apart. The other one
    // is nearer, 100 away against 200, and is listed first, so neither distance nor order may make
    // the choice.
    processor->mName = "Processor";
    GameThing* other = Spawn("Barracks", 5, {600.0f, 500.0f, 0.0f});
    See(brain, &ContactInfo::mPlayer5, other->GetId());
    See(brain, &ContactInfo::mPlayer5, processor->GetId());

    const std::vector<Vector3> route{{900.0f, 500.0f, 0.0f}};
    auto owned = std::make_unique<Patrol>(&brain, crawler->GetId(), route, true);
    Patrol& patrol = *owned;
    EXPECT_EQ(patrol.mMode, Patrol::Sucker);
    brain.AddTask(std::move(owned));
    patrol.Start();
    EXPECT_EQ(patrol.Run(), TaskRunning);
    ASSERT_EQ(brain.GetTasks().size(), 3u) << "the walk, the pause, then the patrol";
    EXPECT_EQ(brain.GetTasks()[0]->GetType(), TaskMoveToObject);
    EXPECT_EQ(static_cast<const MoveToObject&>(*brain.GetTasks()[0]).mTargetId, processor->GetId());
    ASSERT_EQ(brain.GetTasks()[1]->GetType(), TaskFrozen);
    EXPECT_EQ(static_cast<const Frozen&>(*brain.GetTasks()[1]).mTimer.duration, Patrol::kProcessorPauseMs);
    // This mark outlasts the visit. Without it the patrol would queue a new walk and pause at each
    // Run while the processor is in sight.
    EXPECT_EQ(patrol.mDrinkRun, 1);
    // Back on patrol with the processor still in sight: no second drink run.
    EXPECT_EQ(patrol.Run(), TaskRunning);
    EXPECT_EQ(brain.GetTasks().size(), 3u);
    // Out of sight of any processor: the next one seen is visited again.
    brain.GetContacts().Clear();
    // A Run that sees no processor takes the mark back.
    patrol.Run();
    EXPECT_EQ(patrol.mDrinkRun, 0);
}

// A patrol's mode follows from its unit: one that can work is a worker, the crawler is a sucker
// and the others fight. A loaded patrol has to come to the same mode as the one that was saved.
TEST_F(PatrolGuard, APatrolKnowsItsWorkAfterALoadAndADamagedRecordIsRefused)
{
    struct Case
    {
        const char* name;
        bool canWork;
        Patrol::Mode mode;
    };
    for (const Case& c : {Case{"AAA", true, Patrol::Worker}, Case{"AAA", false, Patrol::Fighter},
                          Case{"Crawler1", false, Patrol::Sucker}, Case{"Strider1", false, Patrol::Fighter}})
    {
        Creature* unit = Quiet(1, {100.0f, 100.0f, 0.0f}, c.name);
        Creature* foe = Quiet(2, {150.0f, 100.0f, 0.0f});
        unit->mbCanWork = c.canWork;
        AI& brain = Brain(unit);
        Patrol patrol(&brain, unit->GetId(), {Vector3(300.0f, 100.0f, 0.0f), Vector3(300.0f, 400.0f, 0.0f)},
                      false);
        EXPECT_EQ(patrol.mMode, c.mode) << c.name;
        // The state is set by hand to the middle of a route, with a fight under way, so that the
        // record holds a nested task beside the patrol's own fields.
        patrol.mCurrent = 1;
        patrol.mPrevious = 0;
        patrol.mDirection = 1;
        patrol.mSide = std::make_unique<AttackObject>(&brain, unit->GetId(), foe->GetId(), true);
        std::string record;
        std::unique_ptr<Task> copy = RoundTrip(brain, patrol, &record);
        ASSERT_NE(copy, nullptr);
        auto& loaded = static_cast<Patrol&>(*copy);
        EXPECT_EQ(loaded.mCurrent, 1);
        EXPECT_EQ(loaded.mPrevious, 0);
        EXPECT_EQ(loaded.mLoop, 0);
        EXPECT_EQ(loaded.mDirection, 1);
        ASSERT_EQ(loaded.mRoute.size(), 2u);
        // The route is kept as walks, each with its own destination, so these have to come back
        // from the record as well.
        EXPECT_EQ(loaded.mRoute[1]->mDestination, Vector3(300.0f, 400.0f, 0.0f));
        ASSERT_NE(loaded.mSide, nullptr);
        EXPECT_EQ(loaded.mSide->GetType(), TaskAttackObject);
        // The mode of the copy is read only after a Run, not straight after the load.
        loaded.Run();
        EXPECT_EQ(loaded.mMode, c.mode) << "a loaded " << c.name << " patrol does the same work";
        if (c.mode == Patrol::Worker)
        {
            ExpectEveryCutRefused(brain, record);
            std::string badIndex = record;
            // The current point is the first field behind the bytes that tasks have in common. The
            // record keeps its full length, so it is the range of the index, 0 to 1 here, that has
            // to refuse it.
            badIndex[Task::kCommonBytes] = 2;  // current point 2 of a two-point route
            ai::RecordReader in(badIndex);
            EXPECT_EQ(Task::CreateFromBuffer(&brain, in), nullptr);
        }
        for (Creature* thing : {unit, foe})
            RemoveObject(0, static_cast<uint32_t>(thing->GetId()));
        mWorld.DeleteRemovedThings(false);
    }
}

// Orders go straight to ExecuteOrder, past the queue, to show which tasks they make and how an
// order adds to the work already there.
TEST_F(PatrolGuard, OrdersMakeGuardsAndPatrolsAndASecondPatrolOrderExtendsTheRoute)
{
    Creature* unit = Quiet(1, {100.0f, 100.0f, 0.0f});
    Creature* friendUnit = Quiet(1, {200.0f, 100.0f, 0.0f});
    auto& brain = static_cast<SlaveCreatureAI&>(Brain(unit));

    // Without waypoints, the order's position becomes the single point of the route.
    brain.ExecuteOrder(*MakeOrder(OrderPatrol, 0, {300.0f, 100.0f, 0.0f}));
    Order route = *MakeOrder(OrderPatrol, 0, {0.0f, 0.0f, 0.0f});
    // With waypoints, only these are added and the position is not: the route grows from 1 to 3
    // points, and none of them is (0, 0, 0).
    route.waypoints = {Vector3(300.0f, 300.0f, 0.0f), Vector3(100.0f, 300.0f, 0.0f)};
    brain.ExecuteOrder(route);
    // The second patrol order went into the patrol at the front and did not add a task of its own.
    ASSERT_EQ(brain.GetTasks().size(), 1u);
    ASSERT_EQ(FrontType(brain), TaskPatrol);
    const auto& patrol = static_cast<const Patrol&>(*brain.FrontTask());
    ASSERT_EQ(patrol.mRoute.size(), 3u);
    EXPECT_EQ(patrol.mRoute[0]->mDestination, Vector3(300.0f, 100.0f, 0.0f))
        << "an order's position is its point";
    EXPECT_EQ(patrol.mRoute[2]->mDestination, Vector3(100.0f, 300.0f, 0.0f));
    EXPECT_FLOAT_EQ(patrol.mRoute[0]->mReach, 1.25f * unit->GetCollisionRadius());

    brain.ClearAll();
    // A guard order goes behind the tasks already there, so the two guards stand in the order they
    // were given.
    brain.ExecuteOrder(*MakeOrder(OrderGuardObject, friendUnit->GetId()));
    brain.ExecuteOrder(*MakeOrder(OrderGuardPosition, 0, {400.0f, 400.0f, 0.0f}));
    ASSERT_EQ(brain.GetTasks().size(), 2u);
    EXPECT_EQ(brain.GetTasks()[0]->GetType(), TaskGuardObject);
    EXPECT_EQ(brain.GetTasks()[0]->GetTargetId(), friendUnit->GetId());
    EXPECT_STREQ(brain.GetTasks()[0]->GetName(), "Guard");
    ASSERT_EQ(brain.GetTasks()[1]->GetType(), TaskGuardPosition);
    EXPECT_EQ(static_cast<const GuardPosition&>(*brain.GetTasks()[1]).mPoint, Vector3(400.0f, 400.0f, 0.0f));
    EXPECT_STREQ(brain.GetTasks()[1]->GetName(), "Guard");
}

// The guarded unit's brain keeps the ids of its guards, which is how a blow on it reaches them.
// Each way a guard task stops has to take the id out again, or the list would name a guard that no
// longer guards.
TEST_F(PatrolGuard, AGuardIsListedOnceByWhatItGuardsAndLeavesTheListHoweverItStops)
{
    Creature* guard = Quiet(1, {100.0f, 100.0f, 0.0f});
    Creature* ward = Quiet(1, {150.0f, 100.0f, 0.0f});
    auto* hall = Spawn<Building>("Barracks", 1, {400.0f, 100.0f, 0.0f});
    AI& brain = Brain(guard);
    for (GameThing* guarded : {static_cast<GameThing*>(ward), static_cast<GameThing*>(hall)})
    {
        AI& theirs = Brain(guarded);
        const std::vector<int32_t> listed{guard->GetId()};
        GuardObject ended(&brain, guard->GetId(), guarded->GetId());
        EXPECT_TRUE(ended.Start());
        // A second Start has to find the id already listed; a double entry would also leave one
        // behind after End.
        EXPECT_TRUE(ended.Start());
        EXPECT_EQ(theirs.GetGuards(), listed) << "listed once however often it starts";
        EXPECT_TRUE(ended.End());
        EXPECT_TRUE(theirs.GetGuards().empty());

        GuardObject aborted(&brain, guard->GetId(), guarded->GetId());
        aborted.Start();
        EXPECT_EQ(theirs.GetGuards(), listed);
        aborted.Abort();
        EXPECT_TRUE(theirs.GetGuards().empty()) << guarded->mName.CStr();
        EXPECT_EQ(aborted.Run(), TaskAborted);
    }

    // Nothing to guard: the task gives up at its start.
    GuardObject nothing(&brain, guard->GetId(), 424242);
    // The id belongs to no thing, so Start reports failure and marks the task as aborted, and a
    // Run after that does not bring it back.
    EXPECT_FALSE(nothing.Start());
    EXPECT_TRUE(nothing.IsAborted());
    EXPECT_EQ(nothing.Run(), TaskAborted);
}

// The guard task holds its walk and its fight itself. Seen enemies, events from the guarded unit's
// brain and the distance to that unit decide between them.
TEST_F(PatrolGuard, AGuardFightsForWhatItGuardsOnALeashAndThenFollowsItAgain)
{
    Creature* guard = Quiet(1, {100.0f, 100.0f, 0.0f});
    Creature* ward = Quiet(1, {150.0f, 100.0f, 0.0f});
    Creature* foe = Quiet(2, {300.0f, 100.0f, 0.0f});
    Creature* other = Quiet(2, {100.0f, 300.0f, 0.0f});
    AI& brain = Brain(guard);
    auto owned = std::make_unique<GuardObject>(&brain, guard->GetId(), ward->GetId());
    GuardObject& task = *owned;
    brain.AddTask(std::move(owned));
    // The first update starts the task, which lists the guard with its ward; the blows further
    // down are passed on through that list.
    brain.Update(0.01f);
    ASSERT_NE(task.mFollow, nullptr);
    // With radii of 5 each this is 4 * (5 + 5) = 40.
    EXPECT_FLOAT_EQ(task.mFollowDistance, 4.0f * (guard->GetCollisionRadius() + ward->GetCollisionRadius()));
    EXPECT_FLOAT_EQ(task.mFollow->mReach, task.mFollowDistance);
    EXPECT_EQ(task.mAttack, nullptr);

    // The enemy nearest the guarded unit is fought.
    SeeEnemy(brain, other->GetId());
    SeeEnemy(brain, foe->GetId());
    brain.Update(0.01f);
    ASSERT_NE(task.mAttack, nullptr);
    // Both enemies are 200 from the guard, but from the ward the foe is 150 away and the other
    // about 206. Only a distance measured from the ward picks the foe, which was also listed last.
    EXPECT_EQ(task.mAttack->mTargetId, foe->GetId());

    // A blow on the guarded unit turns the guard on the attacker; more blows keep that fight.
    Brain(ward).HandleEvent(EventMsg{AttackedEvt, other->GetId(), {}});
    ASSERT_NE(task.mAttack, nullptr);
    EXPECT_EQ(task.mAttack->mTargetId, other->GetId());
    const AttackObject* fight = task.mAttack.get();
    Brain(ward).HandleEvent(EventMsg{AttackedEvt, other->GetId(), {}});
    // The same object, not just the same target: a new blow by the same attacker must not start
    // the fight over.
    EXPECT_EQ(task.mAttack.get(), fight);

    // Chased beyond 500 of the guarded unit: the fight is dropped and the guard follows again.
    struct Case
    {
        float away;
        bool dropped;
    };
    for (const Case& c : {Case{499.0f, false}, Case{501.0f, true}})
    {
        // Each case needs a fight under way, so one is started by event if there is none left.
        if (!task.mAttack)
            task.OnEvent(EventMsg{GuardedAttackedEvt, other->GetId(), {}});
        // The leash runs from the guarded unit, so the guard is placed relative to it and not to
        // where it began.
        guard->SetPosition(ward->GetPosition() + Vector3(0.0f, c.away, 0.0f));
        EXPECT_EQ(task.Run(), TaskRunning);
        EXPECT_EQ(task.mAttack == nullptr, c.dropped) << c.away;
    }
    // With enemies still in its contacts, the next Run could start a new fight in place of the
    // walk back.
    brain.GetContacts().Clear();
    task.Run();
    ASSERT_NE(task.mFollow, nullptr);
    EXPECT_EQ(guard->mDriveToActive, 1) << "walking back to the guarded unit";

    std::string record;
    // Starts a fight again, so that the record carries both the walk and the attack.
    task.OnEvent(EventMsg{GuardedAttackedEvt, foe->GetId(), {}});
    std::unique_ptr<Task> copy = RoundTrip(brain, task, &record);
    ASSERT_NE(copy, nullptr);
    const auto& loaded = static_cast<const GuardObject&>(*copy);
    EXPECT_EQ(loaded.mGuardedId, ward->GetId());
    EXPECT_FLOAT_EQ(loaded.mFollowDistance, task.mFollowDistance);
    ASSERT_NE(loaded.mFollow, nullptr);
    ASSERT_NE(loaded.mAttack, nullptr);
    EXPECT_EQ(loaded.mAttack->mTargetId, foe->GetId());
    ExpectEveryCutRefused(brain, record);

    // The guarded unit is gone: the guard stops.
    RemoveObject(0, static_cast<uint32_t>(ward->GetId()));
    mWorld.DeleteRemovedThings(false);
    // The brain still holds the task; the Run notices by itself that the guarded id no longer
    // leads to a thing.
    EXPECT_EQ(task.Run(), TaskAborted);
}

TEST_F(PatrolGuard, APositionGuardFightsOnlyInsideItsRadiusAndComesBackWhenChasedOut)
{
    Creature* guard = Quiet(1, {1000.0f, 1000.0f, 0.0f});
    AI& brain = Brain(guard);
    const Vector3 point(1000.0f, 1000.0f, 0.0f);
    auto owned = std::make_unique<GuardPosition>(&brain, guard->GetId(), point);
    GuardPosition& task = *owned;
    brain.AddTask(std::move(owned));
    brain.Update(0.01f);
    // The radius comes to 10 * 5 = 50, and the walk back ends within half of it, 25 from the
    // point.
    const float radius = 10.0f * guard->GetCollisionRadius();
    EXPECT_FLOAT_EQ(task.GuardRadius(), radius);
    ASSERT_NE(task.mReturn, nullptr);
    EXPECT_FLOAT_EQ(task.mReturn->mReach, radius * 0.5f);

    struct Case
    {
        float fromPoint;
        bool fought;
    };
    // The foes stand at 51 and 49 from the point. The one outside comes first, while no fight is
    // under way that could hide a wrong choice.
    for (const Case& c : {Case{radius + 1.0f, false}, Case{radius - 1.0f, true}})
    {
        Creature* foe = Quiet(2, point + Vector3(c.fromPoint, 0.0f, 0.0f));
        // The foe of the case before is still in the world, so the contacts are cleared to leave
        // only the new one in sight.
        brain.GetContacts().Clear();
        SeeEnemy(brain, foe->GetId());
        EXPECT_EQ(task.Run(), TaskRunning);
        EXPECT_EQ(task.mAttack != nullptr, c.fought) << c.fromPoint << " from the point";
    }
    ASSERT_NE(task.mAttack, nullptr);

    // Chased out of the radius: no fighting out there, and a new way back.
    guard->StopDriveTo();
    // This is 80 from the point, 30 outside the radius.
    guard->SetPosition(point + Vector3(0.0f, radius + 30.0f, 0.0f));
    EXPECT_EQ(task.Run(), TaskRunning);
    EXPECT_EQ(task.mAttack, nullptr);
    // The drive was stopped before the guard was moved, so an active one now can only be the new
    // way back.
    EXPECT_EQ(guard->mDriveToActive, 1);
    EXPECT_EQ(task.mReturn->mDestination, point);

    // Attacked while inside and idle: it strikes back.
    guard->SetPosition(point);
    // The attacker stands at 150, three times the radius, where a Run would not pick it as an
    // enemy in sight. The blow alone makes it a target.
    Creature* attacker = Quiet(2, point + Vector3(0.0f, 3.0f * radius, 0.0f));
    SeeEnemy(brain, attacker->GetId());
    task.OnEvent(EventMsg{AttackedEvt, attacker->GetId(), {}});
    ASSERT_NE(task.mAttack, nullptr);
    EXPECT_EQ(task.mAttack->mTargetId, attacker->GetId());

    std::string record;
    std::unique_ptr<Task> copy = RoundTrip(brain, task, &record);
    ASSERT_NE(copy, nullptr);
    const auto& loaded = static_cast<const GuardPosition&>(*copy);
    EXPECT_EQ(loaded.mPoint, point);
    ASSERT_NE(loaded.mReturn, nullptr);
    ASSERT_NE(loaded.mAttack, nullptr);
    // The record holds the walk back and the fight as nested tasks, so the cuts also fall inside
    // these.
    ExpectEveryCutRefused(brain, record);

    task.Abort();
    EXPECT_EQ(task.Run(), TaskAborted);
}

// Shows which work a patrol puts first, and how mSucking keeps a crawler from going back to a
// fountain it has just left.
TEST_F(PatrolGuard, AWorkerTakesACrystalBeforeHealingAndACrawlerDrainsEachFountainItMeetsOnce)
{
    Creature* worker = Quiet(1, {500.0f, 500.0f, 0.0f});
    worker->mbCanWork = true;
    Creature* patient = Quiet(1, {520.0f, 500.0f, 0.0f});
    // Healing costs nothing here, so the lack of anima cannot be why the worker passes the patient
    // by.
    std::fill(std::begin(patient->mRequiredAnima), std::end(patient->mRequiredAnima), 0.0f);
    patient->VObject::s.mTotalHitPoints = 100;
    patient->VObject::s.mCurHitPoints = 50;
    GameThing* crystal = Spawn("GreenCrystal", 0, {600.0f, 500.0f, 0.0f});
    AI& brain = Brain(worker);
    See(brain, &ContactInfo::mCreatures, patient->GetId(), ContactInfo::AnyCreature);
    See(brain, &ContactInfo::mCrystals, crystal->GetId());
    Patrol work(&brain, worker->GetId(), {Vector3(900.0f, 500.0f, 0.0f)}, true);
    work.Start();
    work.Run();
    ASSERT_NE(work.mSide, nullptr);
    // The crystal is 100 away and the patient only 20, so the kind of work is weighed before the
    // distance.
    EXPECT_EQ(work.mSide->GetType(), TaskCollectCrystal) << "the crystal comes first, though farther";

    Creature* crawler = Quiet(1, {1500.0f, 1500.0f, 0.0f}, "Crawler1");
    GameThing* fountain = Spawn("GreenFountain", 0, {1700.0f, 1500.0f, 0.0f});
    AI& crawlerBrain = Brain(crawler);
    See(crawlerBrain, &ContactInfo::mFountains, fountain->GetId());
    Patrol drain(&crawlerBrain, crawler->GetId(), {Vector3(1900.0f, 1500.0f, 0.0f)}, true);
    drain.Start();
    drain.Run();
    ASSERT_NE(drain.mSide, nullptr);
    EXPECT_EQ(drain.mSide->GetType(), TaskSuckFountain);
    EXPECT_EQ(drain.mSucking, 1);
    // Drained (the side task ends): the same fountain is not drained again while it stays in sight.
    drain.mSide.reset();
    // Dropping mSide by hand played the end of the draining. mSucking is still 1, and that is what
    // keeps this Run from taking the fountain in sight again.
    drain.Run();
    EXPECT_EQ(drain.mSide, nullptr);
    crawlerBrain.GetContacts().Clear();
    // A Run without a fountain in the contacts clears the mark, as it does for the processor's
    // mDrinkRun.
    drain.Run();
    EXPECT_EQ(drain.mSucking, 0) << "out of sight of fountains: the next one met is drained";

    // Attacked by another side, the crawler fights back in place of its work.
    Creature* foe = Quiet(2, {1550.0f, 1500.0f, 0.0f});
    // The event goes straight to the patrol, which takes up the fight at once, without waiting for
    // a Run and without the foe in its contacts.
    drain.OnEvent(EventMsg{AttackedEvt, foe->GetId(), {}});
    ASSERT_NE(drain.mSide, nullptr);
    EXPECT_EQ(drain.mSide->GetType(), TaskAttackObject);
    EXPECT_EQ(drain.mSide->GetTargetId(), foe->GetId());
}
