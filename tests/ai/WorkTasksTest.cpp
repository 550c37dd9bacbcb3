/*
 * Runs the jobs of working creatures, which are collecting crystals, bringing runes to a hive and
 * planting buildings, from the order down to the change in the world. An order becomes a task
 * during a think, and collecting and rune fetching then work through a queue of smaller tasks.
 * Some tests let the brain tick until it is idle; others hold a task outside the brain and call
 * Start, Run and OnEvent themselves to reach one exact moment. Several tasks are also saved half
 * done and loaded again to show that their inner walk survives.
 */
#include <gtest/gtest.h>

#include "ai/SlaveCreatureAI.h"
#include "ai/WorkTasks.h"
#include "tests/ai/AIFixture.h"
#include "tests/support/NetTestSupport.h"
#include "things/BuildingKinds.h"
#include "things/Projectile.h"
#include "things/Rune.h"
#include "things/SceneryKinds.h"
#include "world/Fountain.h"

using namespace aitest;

namespace
{
class WorkTasks : public AITest
{
protected:
    WorkTasks() { LoadEffectTemplates(); }

    // A creature that can work, with a brain that waits for the test.
    Creature* Worker(int32_t player = 1, Vector3 at = {100.0f, 100.0f, 0.0f})
    {
        Creature* unit = Unit(player, at);
        unit->mbCanWork = true;
        Still(unit);
        return unit;
    }
    AnimaCrystal* Crystal(Vector3 at, int16_t amount = 40, int16_t colour = 1)
    {
        auto* crystal = Spawn<AnimaCrystal>("GreenCrystal", 0, at);
        crystal->mAmount = amount;
        crystal->mColour = colour;
        mWorld.GetCollisionDetector()->ClearBuilt();
        return crystal;
    }
    // A rune with neither carrier nor holder, which is the state a fetch expects to find it in.
    Rune* FreeRune(Vector3 at)
    {
        Rune* rune = Spawn<Rune>("BattleRune", 0, at);
        rune->SetCarrier(nullptr);
        mWorld.GetCollisionDetector()->ClearBuilt();
        return rune;
    }
    // Saves a task and builds a new one from the bytes, which must be used up exactly. The result
    // is null when the record is refused, so callers test it before use.
    static std::unique_ptr<Task> RoundTrip(AI& brain, const Task& task)
    {
        ai::RecordWriter out;
        task.Save(out);
        ai::RecordReader in(out.Bytes());
        std::unique_ptr<Task> copy = Task::CreateFromBuffer(&brain, in);
        EXPECT_EQ(in.Remaining(), 0u);
        return copy;
    }
    // Lists the queued types from front to back, so a comparison checks the order of the steps as
    // well as their kinds.
    static std::vector<TaskType> QueueTypes(const SubTaskQueue& queue)
    {
        std::vector<TaskType> types;
        for (const auto& task : queue.mQueue)
            types.push_back(task->GetType());
        return types;
    }
};

// A removed thing goes inactive first and is deleted later. The pointer may be asked only before
// DeleteRemovedThings has run.
bool Gone(const GameThing* thing)
{
    return !thing->IsActive();
}
}  // namespace

TEST_F(WorkTasks, ACollectOrderWalksToTheCrystalAndEatsItForTheOwnersAnima)
{
    Creature* unit = Worker();
    AnimaCrystal* crystal = Crystal({180.0f, 100.0f, 0.0f}, 40, 1);
    const Vector3 before = Anima(1);
    Brain(unit).SetOrder(MakeOrder(OrderCollect, crystal->GetId()));
    // Setting the flag makes the next tick think at once. The long timer set after that tick keeps
    // a later think from interfering with the task while it runs.
    Brain(unit).mThinkNow = 1;
    Tick(*unit, 0.05f);  // the think turns the order into the task
    Brain(unit).mThinkTimer = 1000.0f;
    ASSERT_EQ(FrontType(Brain(unit)), TaskCollectCrystal);
    ASSERT_TRUE(TickUntilIdle(*unit));
    // The two start 80 apart, so a distance below 60 can only come from walking. The crystal is
    // inactive by now but not yet deleted, so its position can still be read.
    EXPECT_LT((unit->GetPosition() - crystal->GetPosition()).Length(), 60.0f) << "it walked there";
    // Colour 1 is paid into the y part of the player's anima, and x must not change.
    EXPECT_EQ(Anima(1).y - before.y, 40.0f) << "the crystal's amount in its colour";
    EXPECT_EQ(Anima(1).x, before.x);
    EXPECT_TRUE(Gone(crystal));
}

TEST_F(WorkTasks, ACollectTaskFindsItsCrystalByCrystalFountainOrPoint)
{
    Creature* unit = Worker();
    AI& brain = Brain(unit);
    auto* fountain = Spawn<Fountain>("GreenFountain", 0, {500.0f, 500.0f, 0.0f});
    AnimaCrystal* far = Crystal({500.0f, 690.0f, 0.0f});
    // From the fountain at y 500 this crystal is 100 away and the other 190, so the fountain leads
    // here. From the point at y 700 the other is only 10 away and wins.
    AnimaCrystal* near = Crystal({500.0f, 600.0f, 0.0f});
    auto* lonely = Spawn<Fountain>("GreenFountain", 0, {2000.0f, 2000.0f, 0.0f});
    Crystal({2000.0f, 2201.0f, 0.0f});  // just beyond the search
    mWorld.GetCollisionDetector()->ClearBuilt();

    struct Case
    {
        const char* what;
        std::unique_ptr<CollectCrystal> task;
        int32_t crystal;  // the one it walks to; 0 for none
        int32_t firstRun;
    };
    // The constructors already choose the crystal, so the things above must be in the world before
    // this table is built.
    Case cases[] = {
        {"a crystal", std::make_unique<CollectCrystal>(&brain, unit->GetId(), far->GetId()), far->GetId(),
         TaskRunning},
        {"a fountain: its nearest crystal", std::make_unique<CollectCrystal>(&brain, unit->GetId(), fountain->GetId()),
         near->GetId(), TaskRunning},
        {"a point: the nearest crystal",
         std::make_unique<CollectCrystal>(&brain, unit->GetId(), Vector3(500.0f, 700.0f, 0.0f)), far->GetId(),
         TaskRunning},
        {"a fountain without a crystal near", std::make_unique<CollectCrystal>(&brain, unit->GetId(), lonely->GetId()),
         0, TaskDone},
        {"a thing that is no crystal", std::make_unique<CollectCrystal>(&brain, unit->GetId(), unit->GetId()), 0,
         TaskFailed},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.task->GetTargetId(), c.crystal);
        // Without a crystal the task ends on its first run. A fountain with nothing near counts as
        // done, while a target that is neither crystal nor fountain is a failure.
        if (c.crystal)
        {
            EXPECT_EQ(QueueTypes(*c.task), (std::vector<TaskType>{TaskMoveToPosition, TaskPickupObject}));
            Vector3 to;
            ASSERT_TRUE(c.task->GetTargetPosition(to));
            EXPECT_EQ(to, mWorld.FindThing(c.crystal)->GetPosition());
            // The walk may stop at the creature's radius plus one and a quarter of the crystal's;
            // radii of 4 and 8 would give 4 + 10 = 14.
            EXPECT_FLOAT_EQ(static_cast<MoveToPosition&>(*c.task->mQueue.front()).mReach,
                            unit->GetCollisionRadius() + 1.25f * mWorld.FindThing(c.crystal)->GetCollisionRadius());
        }
        c.task->Start();
        EXPECT_EQ(c.task->Run(), c.firstRun);
        // The cases share one creature, so each task is suspended before the next one starts.
        c.task->Suspend();
    }
}

TEST_F(WorkTasks, APickupWhoseCrystalWasEatenFirstEndsWithoutAnima)
{
    Creature* unit = Worker();
    AI& brain = Brain(unit);
    AnimaCrystal* crystal = Crystal({110.0f, 100.0f, 0.0f}, 40, 0);
    const Vector3 before = Anima(1);

    // Events of other motions change nothing while the crystal is there.
    CollectCrystal::PickupObject pickup(&brain, unit->GetId(), crystal->GetId());
    pickup.OnEvent(EventMsg{AnimationFinished, 1, {}});
    pickup.OnEvent(EventMsg{AnimationTrigger, 2, {}});
    EXPECT_FALSE(pickup.mbMotionDone);
    EXPECT_FALSE(pickup.mbEaten);

    // The crystal is deleted outright, so its id no longer finds anything when the trigger
    // arrives.
    RemoveObject(0, static_cast<uint32_t>(crystal->GetId()));
    mWorld.DeleteRemovedThings(false);
    pickup.OnEvent(EventMsg{AnimationTrigger, CollectCrystal::kEatMotion, {}});
    // The meal counts as over although nothing was paid. Otherwise the end of the motion would
    // send the pickup round again for a crystal that is not there.
    EXPECT_TRUE(pickup.mbEaten);
    pickup.OnEvent(EventMsg{AnimationFinished, CollectCrystal::kEatMotion, {}});
    EXPECT_EQ(pickup.Run(), TaskDone);
    EXPECT_EQ(Anima(1), before);
}

TEST_F(WorkTasks, TheEatingMotionsTriggerEatsAndItsEndFinishes)
{
    Creature* unit = Worker();
    AI& brain = Brain(unit);
    AnimaCrystal* crystal = Crystal({110.0f, 100.0f, 0.0f}, 25, 2);
    const Vector3 before = Anima(1);
    CollectCrystal::PickupObject pickup(&brain, unit->GetId(), crystal->GetId());
    // The trigger alone pays out and removes the crystal; the pickup is done only when the
    // motion's end has come too.
    pickup.OnEvent(EventMsg{AnimationTrigger, CollectCrystal::kEatMotion, {}});
    EXPECT_EQ(Anima(1).z - before.z, 25.0f);
    EXPECT_TRUE(Gone(crystal));
    pickup.OnEvent(EventMsg{AnimationFinished, CollectCrystal::kEatMotion, {}});
    EXPECT_EQ(pickup.Run(), TaskDone);

    // An eating motion that ends without its trigger starts again.
    AnimaCrystal* other = Crystal({110.0f, 100.0f, 0.0f}, 25, 2);
    CollectCrystal::PickupObject again(&brain, unit->GetId(), other->GetId());
    again.OnEvent(EventMsg{AnimationFinished, CollectCrystal::kEatMotion, {}});
    EXPECT_TRUE(again.mbMotionDone);
    // The motion is over but nothing was eaten, so Run begins the meal again and answers running,
    // even though the eating happens within this same call.
    EXPECT_EQ(again.Run(), TaskRunning);
    // A creature without an eating motion eats when the motion would start.
    EXPECT_TRUE(again.mbEaten);
    EXPECT_TRUE(Gone(other));
}

TEST_F(WorkTasks, ACollectWhoseWalkIsLostFailsAndItsRecordRoundTrips)
{
    Creature* unit = Worker();
    AI& brain = Brain(unit);
    AnimaCrystal* crystal = Crystal({400.0f, 100.0f, 0.0f});
    CollectCrystal collect(&brain, unit->GetId(), crystal->GetId());
    collect.Start();
    EXPECT_EQ(collect.Run(), TaskRunning);

    // The record is taken after one run, with the walk still ahead of the pickup, so both steps
    // must come back in that order.
    std::unique_ptr<Task> copy = RoundTrip(brain, collect);
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetType(), TaskCollectCrystal);
    const auto& loaded = static_cast<const CollectCrystal&>(*copy);
    EXPECT_EQ(QueueTypes(loaded), (std::vector<TaskType>{TaskMoveToPosition, TaskPickupObject}));
    EXPECT_EQ(loaded.GetTargetId(), crystal->GetId());

    // A walk that gives up (no path) fails the task instead of holding the creature in it.
    collect.mQueue.front()->Abort();
    // The failure of the step at the front becomes the failure of the whole task; the pickup
    // behind it is not tried.
    EXPECT_EQ(collect.Run(), TaskFailed);
    // So does an abort of the task itself.
    CollectCrystal stopped(&brain, unit->GetId(), crystal->GetId());
    // This one was never started, so an abort has to be remembered until the next Run.
    stopped.Abort();
    EXPECT_EQ(stopped.Run(), TaskFailed);
}

TEST_F(WorkTasks, AQueueRecordWithAForeignSubTaskIsRefused)
{
    Creature* unit = Worker();
    AI& brain = Brain(unit);
    Rune* rune = FreeRune({200.0f, 100.0f, 0.0f});
    AcquireRuneTask fetch(&brain, unit->GetId(), rune->GetPosition(), rune->GetId());
    ai::RecordWriter out;
    fetch.Save(out);
    std::string bytes = out.Bytes();
    // The rune task's record, its type turned into the crystal task's: a rune pickup in its queue.
    const uint16_t collect = TaskCollectCrystal;
    std::string asCollect = bytes.substr(0, 2);
    std::memcpy(asCollect.data(), &collect, 2);
    // The new type is followed by the rest of the common part. The four bytes after it belong to
    // the rune task alone and are left out, so that the queue begins where the crystal task looks
    // for it. The refusal is then about the kind of step found in the queue.
    asCollect += bytes.substr(2, Task::kCommonBytes - 2) + bytes.substr(Task::kCommonBytes + 4);
    ai::RecordReader in(asCollect);
    EXPECT_EQ(Task::CreateFromBuffer(&brain, in), nullptr);
    EXPECT_FALSE(in.Ok());
    // Cut short anywhere, the record is refused.
    for (size_t size = 0; size < bytes.size(); ++size)
    {
        ai::RecordReader shortIn(std::string_view(bytes).substr(0, size));
        EXPECT_EQ(Task::CreateFromBuffer(&brain, shortIn), nullptr) << size;
    }
}

TEST_F(WorkTasks, AFetchedRuneEndsInTheHive)
{
    Creature* unit = Worker();
    auto* hive = Spawn<HiveBld>("HiveBld1", 1, {100.0f, 400.0f, 0.0f});
    Rune* rune = FreeRune({200.0f, 100.0f, 0.0f});
    mWorld.GetCollisionDetector()->ClearBuilt();
    Brain(unit).SetOrder(MakeOrder(OrderGetRune, rune->GetId(), rune->GetPosition()));
    Brain(unit).mThinkNow = 1;
    Tick(*unit, 0.05f);
    Brain(unit).mThinkTimer = 1000.0f;
    ASSERT_EQ(FrontType(Brain(unit)), TaskAcquireRune);
    ASSERT_TRUE(TickUntilIdle(*unit, 1000));
    // The handover has to agree on all sides: the creature and the rune forget each other, the
    // rune names the hive as its holder, and the hive's first slot names the rune.
    EXPECT_EQ(unit->mRuneId, 0u);
    EXPECT_EQ(rune->mHolderId, static_cast<uint32_t>(hive->GetId()));
    EXPECT_EQ(rune->mCarrierId, 0u);
    EXPECT_EQ(hive->mRuneIds[0], static_cast<uint32_t>(rune->GetId()));
}

// An obstacle met on the way is a failure, but a hive that is missing or full ends the task as
// done, with the rune left uncarried and in no hive.
TEST_F(WorkTasks, ARuneFetchThatCannotEndInAHive)
{
    struct Case
    {
        const char* what;
        int32_t player;
        bool fullHive;
        bool takenFirst;
        bool wayLost;
        int32_t ends;
        bool carried;  // by someone when it ends
    };
    for (const Case& c : {Case{"taken by another first", 1, false, true, false, TaskFailed, true},
                          Case{"a player without a hive", 2, false, false, false, TaskDone, false},
                          Case{"a full hive", 1, true, false, false, TaskDone, false},
                          Case{"the way to the hive lost", 1, false, false, true, TaskFailed, false}})
    {
        SCOPED_TRACE(c.what);
        Creature* unit = Worker(c.player);
        AI& brain = Brain(unit);
        // The hive belongs to player 1 in each case, so the worker of player 2 has one nearby that
        // does not count as its own.
        HiveBld* hive = Spawn<HiveBld>("HiveBld1", 1, {100.0f, 400.0f, 0.0f});
        // Each slot gets the id of a real rune, which leaves the hive no free place.
        if (c.fullHive)
            for (uint32_t& slot : hive->mRuneIds)
                slot = static_cast<uint32_t>(FreeRune({0.0f, 0.0f, 0.0f})->GetId());
        Rune* rune = FreeRune({110.0f, 100.0f, 0.0f});
        // The other worker is of the same player, so the fetch fails because the rune is carried,
        // whoever carries it.
        if (c.takenFirst)
            Worker(1, {120.0f, 100.0f, 0.0f})->AttachRune(rune);
        nettest::LogCapture log;
        AcquireRuneTask fetch(&brain, unit->GetId(), rune->GetPosition(), rune->GetId());
        fetch.Start();
        int32_t status = TaskRunning;
        // The limit turns a task that never ends into a failed check instead of an endless loop.
        for (int i = 0; i < 200 && status == TaskRunning; ++i)
        {
            // The walk to the hive exists only once the delivery step has reached the front and
            // made it, so this is tested each round before the abort.
            if (c.wayLost && !fetch.mQueue.empty() && fetch.mQueue.front()->GetType() == TaskDeliverRune)
            {
                auto& deliver = static_cast<AcquireRuneTask::DeliverRune&>(*fetch.mQueue.front());
                if (deliver.mMove)
                    deliver.mMove->Abort();
            }
            // The task is not in the brain's list, so it is run here by hand, and the tick then
            // moves the creature.
            status = fetch.Run();
            Tick(*unit, 0.05f);
        }
        EXPECT_EQ(status, c.ends);
        EXPECT_EQ(unit->mRuneId, 0u) << "the creature carries nothing";
        EXPECT_EQ(rune->mCarrierId != 0, c.carried);
        EXPECT_EQ(rune->mHolderId, 0u) << "no hive holds it";
        EXPECT_EQ(log.Contains("Player 2 does not have a Hive."), c.player == 2);
        // The hive goes before the next case, so that a full one cannot be found in place of the
        // new one.
        RemoveObject(0, static_cast<uint32_t>(hive->GetId()));
        RemoveObject(0, static_cast<uint32_t>(unit->GetId()));
        mWorld.DeleteRemovedThings(false);
    }
}

TEST_F(WorkTasks, ARuneOrderForAThingThatIsNoRuneIsLoggedAndFails)
{
    Creature* unit = Worker();
    AI& brain = Brain(unit);
    nettest::LogCapture log;
    AcquireRuneTask fetch(&brain, unit->GetId(), unit->GetPosition(), unit->GetId());
    EXPECT_TRUE(log.Contains("AcquireRune():  " + std::to_string(unit->GetId()) + " is not a rune.  Aborting."));
    // The constructor itself turns the target down and queues nothing. Run must report that as a
    // failure and not take an empty queue for finished work.
    EXPECT_TRUE(fetch.mQueue.empty());
    EXPECT_EQ(fetch.Run(), TaskFailed);
}

TEST_F(WorkTasks, ARuneFetchSavedOnTheWayToTheHiveKeepsItsWalk)
{
    Creature* unit = Worker();
    AI& brain = Brain(unit);
    auto* hive = Spawn<HiveBld>("HiveBld1", 1, {100.0f, 600.0f, 0.0f});
    Rune* rune = FreeRune({110.0f, 100.0f, 0.0f});
    AcquireRuneTask fetch(&brain, unit->GetId(), rune->GetPosition(), rune->GetId());
    fetch.Start();
    // The rune lies 10 away, so it can be picked up without a tick to move the creature. The hive
    // is 500 away, which leaves the delivery as the only step still open.
    for (int i = 0; i < 5; ++i)
        fetch.Run();
    ASSERT_EQ(QueueTypes(fetch), (std::vector<TaskType>{TaskDeliverRune}));
    EXPECT_EQ(unit->mRuneId, static_cast<uint32_t>(rune->GetId()));
    std::unique_ptr<Task> copy = RoundTrip(brain, fetch);
    ASSERT_NE(copy, nullptr);
    const auto& loaded = static_cast<const AcquireRuneTask&>(*copy);
    EXPECT_EQ(loaded.mRuneId, rune->GetId());
    ASSERT_EQ(QueueTypes(loaded), (std::vector<TaskType>{TaskDeliverRune}));
    const auto& deliver = static_cast<const AcquireRuneTask::DeliverRune&>(*loaded.mQueue.front());
    // The walk sits two levels down, inside the delivery step in the fetch's queue, and must come
    // back with its target so that the loaded creature still heads for the hive.
    ASSERT_NE(deliver.mMove, nullptr);
    EXPECT_EQ(deliver.mMove->mTargetId, hive->GetId());
}

TEST_F(WorkTasks, ABuildOrderFacesTheSiteAndPlantsOneSeed)
{
    Creature* unit = Worker();
    const int32_t fence = mWorld.FindPrototypeIndex("Fence");
    const Vector3 site(100.0f, 220.0f, 0.0f);  // to the side: the creature turns first
    // For a build order the target number is an index into the prototypes, not the id of a thing.
    Brain(unit).SetOrder(MakeOrder(OrderBuild, fence, site));
    Brain(unit).mThinkNow = 1;
    Tick(*unit, 0.05f);
    Brain(unit).mThinkTimer = 1000.0f;
    ASSERT_EQ(FrontType(Brain(unit)), TaskBuildObject);
    ASSERT_TRUE(TickUntilIdle(*unit));
    EXPECT_TRUE(unit->IsFacing(site, 0.0f));
    ASSERT_EQ(CountNamed("BuildingProj"), 1);
    // Inactive things are passed over before the cast, so only a seed still in play is examined.
    for (GameThing* thing : mWorld.GetThingTable())
        if (auto* seed = thing->IsActive() ? dynamic_cast<BuildingProj*>(thing) : nullptr)
        {
            EXPECT_EQ(seed->mBuildingIndex, fence);
            EXPECT_EQ(seed->GetPlayerId(), 1);
            Vector3 target;
            ASSERT_TRUE(seed->GetTargetPosition(target));
            EXPECT_EQ(target, site);
            EXPECT_EQ(seed->mShooterId, unit->GetId());
        }
}

TEST_F(WorkTasks, ABuildThatCannotStart)
{
    Creature* unit = Worker();
    AI& brain = Brain(unit);
    const Vector3 site(200.0f, 100.0f, 0.0f);
    GameThing* rock = Spawn("Rock", 0, site);
    rock->s.mCollisionCenter = Vector3(0.0f, 0.0f, 6.0f);  // a model would give it its height
    mWorld.GetCollisionDetector()->ClearBuilt();
    const int32_t fence = mWorld.FindPrototypeIndex("Fence");
    struct Case
    {
        const char* what;
        int32_t index;
        int32_t status;
    };
    // Being blocked is treated as temporary, so that task must still be running after all 100
    // rounds. A bad index can never come right and has to fail.
    for (const Case& c : {Case{"a site that stays blocked waits", fence, TaskRunning},
                          Case{"a template index that names nothing fails", 9999, TaskFailed}})
    {
        SCOPED_TRACE(c.what);
        BuildObject build(&brain, unit->GetId(), c.index, site);
        build.Start();
        int32_t status = TaskRunning;
        for (int i = 0; i < 100 && status == TaskRunning; ++i)
        {
            status = build.Run();
            Tick(*unit, 0.05f);
        }
        EXPECT_EQ(status, c.status);
        // In both cases the building motion is not reached, and therefore no seed may exist.
        EXPECT_FALSE(build.mbStarted);
        EXPECT_EQ(CountNamed("BuildingProj"), 0);
    }
}

TEST_F(WorkTasks, OnlyTheBuildingMotionsEventsCountAndOneSeedIsPlanted)
{
    Creature* unit = Worker();
    AI& brain = Brain(unit);
    const int32_t fence = mWorld.FindPrototypeIndex("Fence");
    BuildObject build(&brain, unit->GetId(), fence, Vector3(200.0f, 100.0f, 0.0f));
    build.Start();
    // Setting the flag by hand skips the walk and the turn, so the events below meet the task in
    // the middle of its motion.
    build.mbStarted = true;  // as when the motion has started
    build.OnEvent(EventMsg{AnimationFinished, 1, {}});
    build.OnEvent(EventMsg{AnimationTrigger, 2, {}});
    EXPECT_FALSE(build.mbMotionDone) << "a walk cycle's end is not the building motion's";
    EXPECT_FALSE(build.mbSeedLaunched);

    // The motion ends without its trigger: the task starts over.
    build.OnEvent(EventMsg{AnimationFinished, BuildObject::kBuildMotion, {}});
    // With no seed launched, the end of the motion does not finish the task. Run clears the
    // started flag and makes a new walk, as at the beginning.
    EXPECT_EQ(build.Run(), TaskRunning);
    EXPECT_FALSE(build.mbStarted);
    ASSERT_NE(build.mMoveTask, nullptr);

    build.mbStarted = true;
    build.OnEvent(EventMsg{AnimationTrigger, BuildObject::kBuildMotion, {}});
    build.OnEvent(EventMsg{AnimationTrigger, BuildObject::kBuildMotion, {}});
    EXPECT_EQ(CountNamed("BuildingProj"), 1) << "a second trigger plants nothing more";
    build.OnEvent(EventMsg{AnimationFinished, BuildObject::kBuildMotion, {}});
    // Done needs both halves: the seed launched by the trigger and the motion at its end.
    EXPECT_EQ(build.Run(), TaskDone);
}

TEST_F(WorkTasks, ABuildSavedWhileWalkingKeepsItsWalk)
{
    Creature* unit = Worker();
    AI& brain = Brain(unit);
    const int32_t fence = mWorld.FindPrototypeIndex("Fence");
    // The site is 800 away, so one run leaves the walk unfinished and there is an inner task to
    // save.
    BuildObject build(&brain, unit->GetId(), fence, Vector3(900.0f, 100.0f, 0.0f));
    build.Start();
    EXPECT_EQ(build.Run(), TaskRunning);
    std::unique_ptr<Task> copy = RoundTrip(brain, build);
    ASSERT_NE(copy, nullptr);
    const auto& loaded = static_cast<const BuildObject&>(*copy);
    EXPECT_EQ(loaded.mTemplateIndex, fence);
    EXPECT_EQ(loaded.mSite, Vector3(900.0f, 100.0f, 0.0f));
    ASSERT_NE(loaded.mMoveTask, nullptr);
    EXPECT_EQ(loaded.mMoveTask->mDestination, build.mMoveTask->mDestination);
    EXPECT_FLOAT_EQ(loaded.mMoveTask->mReach, build.mMoveTask->mReach);
}

TEST_F(WorkTasks, WorkOrdersBecomeTheirTasksOnlyForCreaturesThatWork)
{
    AnimaCrystal* crystal = Crystal({300.0f, 100.0f, 0.0f});
    Rune* rune = FreeRune({300.0f, 300.0f, 0.0f});
    const int32_t fence = mWorld.FindPrototypeIndex("Fence");
    struct Case
    {
        const char* what;
        int32_t code;
        // What this number means depends on the order: a thing's id for a crystal or rune, a
        // prototype index for a building, and 0 when only the point counts.
        int32_t target;
        Vector3 at;
        TaskType task;
    };
    const Case cases[] = {
        {"collect a crystal", OrderCollect, crystal->GetId(), {}, TaskCollectCrystal},
        {"collect near a point", OrderCollect, 0, crystal->GetPosition(), TaskCollectCrystal},
        {"fetch a rune", OrderGetRune, rune->GetId(), rune->GetPosition(), TaskAcquireRune},
        {"build", OrderBuild, fence, {400.0f, 100.0f, 0.0f}, TaskBuildObject},
    };
    for (const bool works : {true, false})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(c.what) + (works ? "" : " (cannot work)"));
            Creature* unit = Worker();
            unit->mbCanWork = works;
            // The order is executed directly, without a think, so the outcome depends only on the
            // order and on whether the creature can work.
            auto& brain = static_cast<SlaveCreatureAI&>(Brain(unit));
            auto order = MakeOrder(c.code, c.target, c.at);
            brain.ExecuteOrder(*order);
            // TaskTypeCount lies one past the last real type, so here it stands for an empty list:
            // the order was dropped without leaving a task.
            EXPECT_EQ(FrontType(brain), works ? c.task : TaskTypeCount);
            brain.ClearAll();
        }
}
