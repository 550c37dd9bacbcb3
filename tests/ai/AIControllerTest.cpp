/*
 * Drives brains by hand and checks what their order queues, task lists, event handling and saved
 * records hold afterwards. A test spawns things in the fixture's world, takes the brain attached
 * to a thing or a second one from CreateAI, and then changes it with orders, tasks, events or
 * Update. Record tests save one brain and load the bytes into a fresh brain of the same thing, so
 * that the two can be compared. A new brain thinks at its first Update, so tests that count tasks
 * first spend that think or clear the brain, or use Still.
 */
#include <gtest/gtest.h>

#include "ai/AttackObject.h"
#include "ai/BuildingBrains.h"
#include "ai/MoveTasks.h"
#include "core/Buffer.h"
#include "core/LimitedLog.h"
#include "tests/ai/AIFixture.h"
#include "tests/support/NetTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/things/JoiningMachine.h"
#include "world/ThingMessage.h"

using namespace aitest;

namespace
{
// A brain that counts its thinks and takes every order.
class CountingAI : public AI
{
public:
    using AI::AI;
    AIKind GetKind() const override { return AIKind::SlaveCreature; }
    void Think() override { ++mThinks; }
    bool AcceptsOrder(const Order&) const override { return true; }
    int32_t mThinks = 0;
};
}  // namespace

// CreateAI hands back a brain the test owns, apart from the one attached to the thing, and null
// for a thing that gets none. The rows for Tree and Rock still name a kind, but it is not
// compared, because the kind is looked at after the null check.
TEST_F(AITest, EachThingGetsTheBrainOfItsKind)
{
    struct Case
    {
        const char* name;
        bool brain;
        AIKind kind;
    };
    for (const Case& c : {Case{"AAA", true, AIKind::SlaveCreature}, Case{"Strider1", true, AIKind::SlaveCreature},
                          Case{"GunTower1", true, AIKind::GunTower}, Case{"Mine", true, AIKind::MinePlant},
                          Case{"Barracks", true, AIKind::Building}, Case{"HiveBld1", true, AIKind::Building},
                          Case{"Tree", false, AIKind::Building}, Case{"Rock", false, AIKind::Building}})
    {
        GameThing* thing = Spawn(c.name);
        ASSERT_NE(thing, nullptr) << c.name;
        std::unique_ptr<AI> brain = CreateAI(thing);
        EXPECT_EQ(brain != nullptr, c.brain) << c.name;
        if (brain)
        {
            EXPECT_EQ(brain->GetKind(), c.kind) << c.name;
        }
    }
    // The name wins over the kind bits.
    Creature* human = Unit();
    // The unit was spawned as AAA, which the table above maps to SlaveCreature. Changing the name
    // alone is enough to get another brain, since the name is read when CreateAI is called and not
    // when the thing is spawned.
    human->mName = "Human";
    EXPECT_EQ(CreateAI(human)->GetKind(), AIKind::Human);
    human->mName = "HumanLord";
    EXPECT_EQ(CreateAI(human)->GetKind(), AIKind::Human);
}

TEST_F(AITest, ABrainThinksAtOnceAndThenWhenItsTimerGoesBelowZero)
{
    // The last argument is the time between thinks. With 2.0 and steps of 0.5, which floats hold
    // exactly, the timer meets zero without rounding, and that is the edge this test depends on.
    CountingAI brain(&mWorld, Unit(), 2.0f);
    // A step of zero time still thinks, so the first think does not wait for the timer.
    brain.Update(0.0f);
    EXPECT_EQ(brain.mThinks, 1);
    std::vector<int> thinkingUpdates;
    // Update 1 leaves the timer at 2.0. Updates 2 to 5 bring it to 1.5, 1.0, 0.5 and 0.0, and
    // update 6 to -0.5, which thinks. The next think at 11 and not at 10 shows that the timer
    // starts again from the full 2.0: carrying the -0.5 over would start it at 1.5 and think one
    // update sooner.
    for (int update = 2; update <= 12; ++update)
    {
        const int before = brain.mThinks;
        brain.Update(0.5f);
        if (brain.mThinks != before)
            thinkingUpdates.push_back(update);
    }
    // After update 5 the timer is exactly 0 and no think happens; at 6 it is below.
    EXPECT_EQ(thinkingUpdates, (std::vector<int>{6, 11}));
}

// Follows one building's brain through append, cancel and set. The steps build on each other: each
// block starts from the queue and tasks the block before it left, so moving one changes the counts
// expected further down.
TEST_F(AITest, OrdersAreQueuedReplacedAndCancelled)
{
    auto* barracks = Spawn<Building>("Barracks");
    AI& brain = Brain(barracks);
    brain.AppendOrder(MakeOrder(OrderBuild, 3));
    brain.AppendOrder(MakeOrder(OrderBuild, 4));
    brain.AppendOrder(MakeOrder(OrderBuild, 3));
    brain.AppendOrder(MakeOrder(OrderAttack, 9));  // a building refuses attacks
    ASSERT_EQ(brain.GetOrders().size(), 3u);

    // The last matching queued order goes.
    brain.CancelOrder(MakeOrder(OrderBuild, 3));
    // The targets 3, 4, 3 have become 3, 4. Cancelling the first match instead would have left 4,
    // 3, so the order of the two checks below tells the cases apart.
    ASSERT_EQ(brain.GetOrders().size(), 2u);
    EXPECT_EQ(brain.GetOrders()[0]->target, 3);
    EXPECT_EQ(brain.GetOrders()[1]->target, 4);

    // Set replaces the queue and the tasks.
    brain.AddTask(std::make_unique<BuildingAI::BuildCreature>(&brain, barracks->GetId(), 7));
    brain.SetOrder(MakeOrder(OrderBuild, 5));
    ASSERT_EQ(brain.GetOrders().size(), 1u);
    EXPECT_EQ(brain.GetOrders()[0]->target, 5);
    EXPECT_TRUE(brain.GetTasks().empty());
    // SetOrder also raises the flag that Still clears to keep a brain quiet, so the brain takes up
    // the new order without waiting for its timer.
    EXPECT_EQ(brain.mThinkNow, 1);

    // With no queued match the build task of that prototype is cancelled.
    brain.SetOrder(MakeOrder(OrderStop));
    brain.AddTask(std::make_unique<BuildingAI::BuildCreature>(&brain, barracks->GetId(), 7));
    brain.AddTask(std::make_unique<BuildingAI::BuildCreature>(&brain, barracks->GetId(), 8));
    // No build order for 8 is queued, so the cancel falls through to the tasks. It picks by
    // prototype and not by place: the task for 7 stands in front and stays.
    brain.CancelOrder(MakeOrder(OrderBuild, 8));
    ASSERT_EQ(brain.GetTasks().size(), 1u);
    EXPECT_EQ(static_cast<BuildingAI::BuildCreature*>(brain.FrontTask())->mPrototype, 7);
    // A cancel that matches neither an order nor a task changes nothing.
    brain.CancelOrder(MakeOrder(OrderBuild, 99));
    EXPECT_EQ(brain.GetTasks().size(), 1u);
}

// A unit's queue holds at most its bounds, of orders and of their waypoints together: an order past them is
// refused with a log line, and a record with a longer queue (one written before the bounds) keeps the
// oldest orders and reads on past the rest.
TEST_F(AITest, AnOrderQueueStopsAtItsBound)
{
    Creature* unit = Unit();
    AI& brain = Still(unit);
    // WithQueue cuts this record at fixed distances from its end, which works just for a brain
    // with no orders and no tasks. It has to be taken before the queue is filled below.
    const std::string empty = RecordOf(brain);
    testsupport::LogCapture log;
    // The loop runs one past the bound, so its last append is refused. QueueOrder then tries the
    // same full queue by the other way in. The back order still has the target kMaxQueuedOrders -
    // 1, which shows that neither attempt pushed an older order out.
    for (int32_t i = 0; i <= static_cast<int32_t>(AI::kMaxQueuedOrders); ++i)
        brain.AppendOrder(MakeOrder(OrderMove, i));
    brain.QueueOrder(MakeOrder(OrderTerrified, 7));
    ASSERT_EQ(brain.GetOrders().size(), AI::kMaxQueuedOrders);
    EXPECT_TRUE(brain.IsOrderQueueFull());
    EXPECT_EQ(brain.GetOrders().back()->target, static_cast<int32_t>(AI::kMaxQueuedOrders) - 1);
    EXPECT_TRUE(log.Contains("AI: refused order 17 for thing " + std::to_string(unit->GetId()) +
                             ": its queue holds " + std::to_string(AI::kMaxQueuedOrders) +
                             " orders and 0 waypoints, as many orders as a queue holds"));
    // A full queue does not stop SetOrder, because the orders it replaces no longer count against
    // the bound.
    brain.SetOrder(MakeOrder(OrderMove));
    EXPECT_EQ(brain.GetOrders().size(), 1u) << "a set order replaces the queue";

    // The record of a queue half as long again.
    const std::string record = WithQueue(empty, AI::kMaxQueuedOrders * 3 / 2);
    std::unique_ptr<AI> copy = CreateAI(unit);
    ai::RecordReader in(record);
    ASSERT_TRUE(copy->Load(in));
    // The orders beyond the bound are dropped but still read through. If Load stopped at the
    // bound, the fields behind the queue would be read from the middle of an order.
    EXPECT_EQ(in.Remaining(), 0u);
    ASSERT_EQ(copy->GetOrders().size(), AI::kMaxQueuedOrders);
    EXPECT_EQ(copy->GetOrders().back()->target, static_cast<int32_t>(AI::kMaxQueuedOrders) - 1);
    EXPECT_TRUE(log.Contains("keeps the first " + std::to_string(AI::kMaxQueuedOrders)));

    // Waypoints: a patrol longer than a queue holds replaces nothing; the queue takes patrols while their
    // waypoints together stay in the bound.
    const auto patrol = [](size_t waypoints)
    {
        std::unique_ptr<Order> order = MakeOrder(OrderPatrol);
        order->waypoints.assign(waypoints, Vector3(300.0f, 200.0f, 0.0f));
        return order;
    };
    // The length is checked before anything is cleared, so a refused SetOrder leaves the earlier
    // move order in place and does not empty the queue.
    brain.SetOrder(patrol(AI::kMaxQueuedWaypoints + 1));
    ASSERT_EQ(brain.GetOrders().size(), 1u);
    EXPECT_EQ(brain.GetOrders()[0]->code, OrderMove);
    EXPECT_TRUE(log.Contains("its " + std::to_string(AI::kMaxQueuedWaypoints + 1) +
                             " waypoints are more than a queue holds"));
    // The bound is inclusive and counts the waypoints of the whole queue. After
    // kMaxQueuedWaypoints - 1, two more would be one too many and are refused, while one more
    // lands exactly on the bound and is taken. The refusal in between does not close the queue to
    // a smaller order. With the move order in front, three orders remain.
    brain.AppendOrder(patrol(AI::kMaxQueuedWaypoints - 1));
    brain.AppendOrder(patrol(2));
    brain.AppendOrder(patrol(1));
    ASSERT_EQ(brain.GetOrders().size(), 3u);
    EXPECT_EQ(brain.GetOrders()[2]->waypoints.size(), 1u);
    EXPECT_TRUE(log.Contains("its queue holds 2 orders and " + std::to_string(AI::kMaxQueuedWaypoints - 1) +
                             " waypoints; its 2 would take it past the " +
                             std::to_string(AI::kMaxQueuedWaypoints) + " waypoints a queue holds"));

    // The record of three orders, each with half a queue's waypoints.
    const std::string longer = WithQueue(empty, 3, AI::kMaxQueuedWaypoints / 2);
    std::unique_ptr<AI> second = CreateAI(unit);
    ai::RecordReader again(longer);
    ASSERT_TRUE(second->Load(again));
    EXPECT_EQ(again.Remaining(), 0u);
    EXPECT_EQ(second->GetOrders().size(), 2u);
    EXPECT_TRUE(log.Contains("keeps the first 2 of its 3 queued orders"));
}

// Every thing with a brain, its queue filled with orders of all the waypoints a queue holds and then with
// orders without: the state the host sends for it carries every order.
TEST_F(AITest, AFullQueueFitsInTheStateOfEveryKindOfThing)
{
    testsupport::LogCapture log;
    int kinds = 0;
    for (int32_t index = 0; index < mWorld.GetPrototypeCount(); ++index)
    {
        GameThing* prototype = mWorld.GetPrototype(index);
        if (!prototype || !(prototype->IsKind(ThingKind::Creature) || prototype->IsKind(ThingKind::Building)))
            continue;
        GameThing* thing = Spawn(prototype->mName.CStr());
        AI* brain = thing ? GetThingAI(thing) : nullptr;
        if (!brain)
            continue;
        Still(thing);
        // An order of a code the kind takes.
        int32_t code = OrderCodeCount;
        for (int32_t taken : {OrderPatrol, OrderBuild, OrderHoldPosition})
            if (code == OrderCodeCount && brain->AcceptsOrder(*MakeOrder(taken)))
                code = taken;
        if (code == OrderCodeCount)
            continue;  // a kind that takes no orders
        // Counted so that the test cannot pass by skipping its way through the prototypes; the
        // check at the end wants more than three.
        ++kinds;
        // Orders with all the waypoints a queue holds, as many as it takes, then orders without.
        for (size_t i = 0; i <= AI::kMaxQueuedOrders; ++i)
        {
            // One order with this many waypoints reaches the waypoint bound alone. The later ones
            // of this loop then find no room, and the plain orders of the next loop fill the queue
            // up to its count. Together they make the largest queue a brain can hold, with both
            // bounds reached.
            std::unique_ptr<Order> order = MakeOrder(code);
            order->waypoints.assign(AI::kMaxQueuedWaypoints, Vector3(300.0f, 200.0f, 0.0f));
            brain->AppendOrder(std::move(order));
        }
        for (size_t i = 0; i <= AI::kMaxQueuedOrders; ++i)
            brain->AppendOrder(MakeOrder(code));
        ASSERT_EQ(brain->GetOrders().size(), AI::kMaxQueuedOrders) << prototype->mName.CStr();

        // As the host writes it: type, id, name, owner, then the thing's own state.
        Buffer state(4096);
        state.WriteU8(1);
        const uint32_t id = static_cast<uint32_t>(thing->GetId());
        state.Write(4, &id);
        // The length includes the terminating zero of the name.
        state.Write(static_cast<uint16_t>(thing->mName.Length() + 1), thing->mName.CStr());
        const uint32_t owner = static_cast<uint32_t>(thing->GetPlayerId());
        state.Write(4, &owner);
        // Marks where the thing's own state begins. The copy below reads from here on, because
        // ThingMsgReadState expects the part that ThingMsgWriteState wrote and not the type, id,
        // name and owner before it.
        const uint16_t head = state.GetLength();
        thing->HandleMessage(ThingMsgWriteState, &state, 0);
        std::unique_ptr<GameThing> copy(prototype->Clone());
        Buffer in(state.GetData() + head, static_cast<uint16_t>(state.GetLength() - head));
        copy->HandleMessage(ThingMsgReadState, &in, 0);
        // For a buffer being read, GetLength is how far the reading has come. Equal to the
        // capacity, it means that the reader used up exactly what the writer produced.
        EXPECT_EQ(in.GetLength(), in.capacity) << prototype->mName.CStr() << " read whole";
        const AI* read = GetThingAI(copy.get());
        ASSERT_NE(read, nullptr) << prototype->mName.CStr();
        ASSERT_EQ(read->GetOrders().size(), AI::kMaxQueuedOrders) << prototype->mName.CStr();
        // The waypoint counts are compared order by order, since the right number of orders alone
        // would not show that waypoints were lost on the way.
        for (size_t i = 0; i < AI::kMaxQueuedOrders; ++i)
            EXPECT_EQ(read->GetOrders()[i]->waypoints.size(), brain->GetOrders()[i]->waypoints.size())
                << prototype->mName.CStr() << " " << i;
    }
    EXPECT_GT(kinds, 3);
    EXPECT_FALSE(log.Contains("do not fit its state"));
}

// On a joining machine the brains' records come from the host, in its states and its task messages: a host
// sending longer queues than the bound, damaged records, tasks of no kind or queues holding a task they
// cannot hold takes a few lines of the log a minute.
TEST_F(AITest, RecordsFromTheHostTakeAFewLinesOfTheLogAMinute)
{
    Creature* unit = Unit();
    const std::string longer = WithQueue(RecordOf(Still(unit)), AI::kMaxQueuedOrders + 1);
    const uint8_t damaged[] = {1, 2, 3};
    // The start of an add-task message with an empty body. The damaged task records are joined on
    // behind it in the loop, so that the header is good and the task alone is refused.
    const std::string added = AI::EncodeTaskMessage(unit->GetId(), AI::TaskMessageAdd, nullptr, 0);
    ai::RecordWriter noKind;
    // The first number past the valid task types, so it names no kind of task.
    noKind.PutU16(TaskTypeCount);
    // A fetch of a rune whose queue (its record's last field) holds a follow.
    ai::RecordWriter fetch;
    Task::Make(&Brain(unit), TaskAcquireRune)->Save(fetch);
    ai::RecordWriter stray;
    stray.PutU16(1);
    Task::Make(&Brain(unit), TaskFollow)->Save(stray);
    // An empty queue is saved as a two-byte count. Those last two bytes of the fetch are cut off
    // and replaced by a count of one and the record of a follow, which leaves every field before
    // the queue intact.
    const std::string strayInQueue = fetch.Bytes().substr(0, fetch.Bytes().size() - 2) + stray.Bytes();
    thingstest::JoiningMachine joining(mWorld);
    nettest::LogCapture log;
    // Each round gives four bad inputs: a queue that is too long, a damaged record and two bad
    // task messages. Forty rounds make 160, far more than the log may show, so the limit has to
    // act.
    for (int i = 0; i < 40; ++i)
    {
        std::unique_ptr<AI> copy = CreateAI(unit);
        ai::RecordReader in(longer);
        // A queue that is too long is cut down and the load succeeds, while a damaged record makes
        // it fail. Both leave a line in the log.
        EXPECT_TRUE(copy->Load(in));
        Buffer cut(damaged, sizeof(damaged));
        EXPECT_FALSE(copy->Load(cut));
        for (const std::string& task : {noKind.Bytes(), strayInQueue})
        {
            const std::string message = added + task;
            joining.Hear(std::vector<uint8_t>(message.begin(), message.end()));
        }
    }
    // The limit must not let one kind of complaint crowd out the others: each of the five texts
    // has to appear at least once, with the total still within the lines allowed for a period.
    for (const std::string& line : {"keeps the first " + std::to_string(AI::kMaxQueuedOrders),
                                    std::string("record of thing ") + std::to_string(unit->GetId()) + " is damaged",
                                    std::string("refused a task record of type"), std::string("in the queue of a"),
                                    std::string("refused a copied task")})
        EXPECT_TRUE(log.Contains(line)) << line;
    EXPECT_LE(log.Lines().size(), LimitedLog::kLinesPerPeriod);
}

TEST_F(AITest, AbortOrderAbortsTheRunningTaskAndLeavesNothingQueued)
{
    Creature* unit = Unit();
    AI& brain = Brain(unit);
    auto probe = std::make_unique<ProbeTask>(&brain, unit->GetId());
    // The counter is shared with the probe and copied out first, because the brain destroys the
    // task when it aborts it. Reading it through the task afterwards would touch freed memory.
    const auto aborts = probe->mAborts;
    brain.AddTask(std::move(probe));
    brain.AppendOrder(MakeOrder(OrderMove));
    brain.SetGuard(77, true);
    // The order acts at once and is not queued itself, so afterwards even the queue that held the
    // move is empty.
    brain.SetOrder(MakeOrder(OrderAbortTask));
    EXPECT_EQ(*aborts, 1);
    EXPECT_TRUE(brain.GetTasks().empty());
    EXPECT_TRUE(brain.GetOrders().empty());
    // The units guarding this one stay registered.
    EXPECT_EQ(brain.GetGuards(), (std::vector<int32_t>{77}));
}

TEST_F(AITest, WhichKindsTakeWhichOrders)
{
    // One letter per order code 0..18: y accepted.
    struct Case
    {
        const char* name;
        const char* accepted;
    };
    // The letter at index n answers for order code n: Barracks takes codes 0 and 3. The loop runs
    // to OrderCodeCount, so a new order code needs one more letter in each string.
    for (const Case& c : {Case{"AAA", "yyyyyyyyyyyyyyyyyyy"}, Case{"GunTower1", "nynnnnnnnnnnyyyyyyy"},
                          Case{"Barracks", "ynnynnnnnnnnnnnnnnn"}, Case{"Mine", "nnnnnnnnnnnnnnnnnnn"}})
    {
        std::unique_ptr<AI> brain = CreateAI(Spawn(c.name));
        for (int32_t code = 0; code < OrderCodeCount; ++code)
        {
            Order order;
            order.code = code;
            EXPECT_EQ(brain->AcceptsOrder(order), c.accepted[code] == 'y') << c.name << " code " << code;
        }
    }
    Creature* human = Unit();
    // The name has to be set before CreateAI, which chooses the human brain by it. The brain
    // attached at the spawn remains a slave creature's.
    human->mName = "Human";
    std::unique_ptr<AI> brain = CreateAI(human);
    for (int32_t code = 0; code < OrderCodeCount; ++code)
    {
        Order order;
        order.code = code;
        EXPECT_EQ(brain->AcceptsOrder(order), code == 1 || code >= 13) << "human code " << code;
    }
}

TEST_F(AITest, AnEndedTaskTellsItsOwnerEndsAndGoesAndOnlyOneEndsPerUpdate)
{
    Creature* unit = Unit();
    AI& brain = Brain(unit);
    // Spends the think that a new brain does at once, then drops whatever it left behind. The
    // short updates below then meet the probes and no tasks of the brain's own.
    brain.Update(0.0f);
    brain.ClearAll();
    for (int32_t status : {int32_t{TaskDone}, int32_t{TaskFailed}, int32_t{TaskAborted}, int32_t{3}})
    {
        auto first = std::make_unique<ProbeTask>(&brain, unit->GetId(), status);
        // Both probes would end if they ran. One is left after the update, which shows that the
        // brain runs its front task and does not go on to the next in the same update.
        auto second = std::make_unique<ProbeTask>(&brain, unit->GetId(), status);
        const auto ends = first->mEnds;
        brain.AddTask(std::move(first));
        brain.AddTask(std::move(second));
        brain.Update(0.01f);
        const bool ends_ = TaskEnds(status);
        EXPECT_EQ(*ends, ends_ ? 1 : 0) << status;
        EXPECT_EQ(brain.GetTasks().size(), ends_ ? 1u : 2u) << status;
        brain.ClearTasks();
    }
}

TEST_F(AITest, TheTaskThatRanIsTheOneRemovedEvenWhenSerialsCoincide)
{
    Creature* unit = Unit();
    AI& brain = Brain(unit);
    brain.Update(0.0f);
    brain.ClearAll();
    // A task that pushes another in front of itself and ends in the same run.
    auto pusher = std::make_unique<ProbeTask>(&brain, unit->GetId(), TaskDone);
    // While it runs, the probe puts a new task in front of itself and then reports that it is
    // done. Removing whatever stands in front after the run would throw away the new task and keep
    // the finished one.
    pusher->mPushInFront = true;
    Task* pushing = pusher.get();
    brain.AddTask(std::move(pusher));
    brain.Update(0.01f);
    ASSERT_EQ(brain.GetTasks().size(), 1u);
    // The old pointer is compared and not followed, as its task is gone. The new probe was made
    // while the old one was alive, so the two addresses cannot be the same.
    EXPECT_NE(brain.FrontTask(), pushing);

    // Two tasks of one serial (as after a load): the one that ran goes.
    brain.ClearTasks();
    auto a = std::make_unique<ProbeTask>(&brain, unit->GetId(), TaskDone);
    auto b = std::make_unique<ProbeTask>(&brain, unit->GetId(), TaskRunning);
    // With equal serials the serial no longer says which task ran. Just `a` reports an end, so if
    // `b` went instead, the list would keep a finished task and lose a running one.
    b->mSerial = a->mSerial;
    Task* second = b.get();
    brain.AddTask(std::move(a));
    brain.AddTask(std::move(b));
    brain.Update(0.01f);
    ASSERT_EQ(brain.GetTasks().size(), 1u);
    EXPECT_EQ(brain.FrontTask(), second);
}

TEST_F(AITest, NewTasksAfterALoadTakeSerialsAboveTheLoadedOnes)
{
    Creature* unit = Unit();
    AI& brain = Brain(unit);
    brain.ClearAll();
    auto move = std::make_unique<MoveToPosition>(&brain, unit->GetId(), Vector3(300.0f, 100.0f, 0.0f), true);
    // Puts the loaded serial 500 ahead of the counter. If Load did not move the counter past it,
    // `fresh` would get a lower serial, and later tasks could in time repeat the loaded one.
    move->mSerial = Task::GetSerialCounter() + 500;
    brain.AddTask(std::move(move));
    const std::string record = RecordOf(brain);
    std::unique_ptr<AI> loaded = CreateAI(unit);
    ai::RecordReader in(record);
    ASSERT_TRUE(loaded->Load(in));
    ASSERT_EQ(loaded->GetTasks().size(), 1u);
    const uint32_t loadedSerial = loaded->FrontTask()->GetSerial();
    MoveToPosition fresh(loaded.get(), unit->GetId(), Vector3(0.0f, 0.0f, 0.0f), true);
    EXPECT_GT(fresh.GetSerial(), loadedSerial);
    // Consecutive tasks take consecutive serials.
    MoveToPosition next(loaded.get(), unit->GetId(), Vector3(0.0f, 0.0f, 0.0f), true);
    EXPECT_EQ(next.GetSerial(), fresh.GetSerial() + 1);
}

// An event goes to the task at the front of the list, whichever change put it there; with none, to nobody.
TEST_F(AITest, AnEventReachesTheFrontTaskHoweverTheListChanged)
{
    struct Heard : ProbeTask
    {
        using ProbeTask::ProbeTask;
        void OnEvent(const EventMsg&) override { ++heard; }
        int heard = 0;
    };
    Creature* unit = Unit();
    AI& brain = Brain(unit);
    brain.Update(0.0f);
    const auto make = [&] { return std::make_unique<Heard>(&brain, unit->GetId()); };
    struct Case
    {
        const char* change;
        // Made to a list of `first` and `second`; the task that hears next, or null for none.
        Heard* (*apply)(AI& brain, Heard& first, Heard& second, std::unique_ptr<Heard> spare);
    };
    const Case cases[] = {
        {"none", [](AI&, Heard& first, Heard&, std::unique_ptr<Heard>) { return &first; }},
        {"a task added behind",
         [](AI& brain, Heard& first, Heard&, std::unique_ptr<Heard> spare)
         {
             brain.AddTask(std::move(spare));
             return &first;
         }},
        {"a task put in front",
         [](AI& brain, Heard&, Heard&, std::unique_ptr<Heard> spare)
         {
             Heard* put = spare.get();
             brain.InterruptWithTask(std::move(spare));
             return put;
         }},
        {"the front removed",
         [](AI& brain, Heard& first, Heard& second, std::unique_ptr<Heard>)
         {
             brain.RemoveTask(first.GetSerial());
             return &second;
         }},
        {"the front ended",
         [](AI& brain, Heard& first, Heard& second, std::unique_ptr<Heard>)
         {
             // The status is what the probe returns from Run, so the next Update ends and removes
             // it in the ordinary way.
             first.mStatus = TaskDone;
             brain.Update(0.01f);
             return &second;
         }},
        {"the tasks behind dropped",
         [](AI& brain, Heard& first, Heard&, std::unique_ptr<Heard>)
         {
             // The predicate says yes to each task, and still the front one stays: it is not
             // offered for dropping.
             brain.DropTasksBehindFront([](const Task&) { return true; });
             return &first;
         }},
        {"every task cleared",
         [](AI& brain, Heard&, Heard&, std::unique_ptr<Heard>)
         {
             brain.ClearTasks();
             return static_cast<Heard*>(nullptr);
         }},
        {"the owner's death",
         [](AI& brain, Heard&, Heard&, std::unique_ptr<Heard>)
         {
             brain.HandleEvent(EventMsg{DeathEvt, 0, {}});
             return static_cast<Heard*>(nullptr);
         }},
    };
    for (const Case& c : cases)
    {
        brain.ClearAll();
        auto first = make();
        auto second = make();
        Heard& a = *first;
        Heard& b = *second;
        brain.AddTask(std::move(first));
        brain.AddTask(std::move(second));
        // The change may destroy either task, so `a` and `b` are not used after this call, just
        // the returned pointer. A spare that a row does not want is destroyed when the call
        // returns.
        Heard* hearer = c.apply(brain, a, b, make());
        ASSERT_EQ(brain.FrontTask(), hearer) << c.change;
        brain.HandleEvent(EventMsg{CollisionEvt, 0, {}});
        // Walks the live list, so no destroyed task is read. The cast holds because each task
        // added here is a Heard.
        for (const auto& task : brain.GetTasks())
        {
            const Heard& listed = static_cast<const Heard&>(*task);
            EXPECT_EQ(listed.heard, &listed == hearer ? 1 : 0) << c.change;
        }
    }
}

TEST_F(AITest, AnIdleUnitHitByAnEnemyStrikesBackAndItsGuardsHearOfIt)
{
    Creature* unit = Unit(1);
    Creature* enemy = Unit(2, {120.0f, 100.0f, 0.0f});
    Creature* friendUnit = Unit(1, {80.0f, 100.0f, 0.0f});
    Creature* guard = Unit(1, {90.0f, 100.0f, 0.0f});
    // A building registered as a guard, so that passing the event on also meets a guard that is
    // not a creature.
    auto* notCreature = Spawn<Building>("Barracks", 1, {300.0f, 300.0f, 0.0f});
    AI& brain = Brain(unit);
    brain.Update(0.0f);
    brain.ClearAll();
    AI& guardBrain = Brain(guard);
    guardBrain.ClearAll();
    auto probe = std::make_unique<ProbeTask>(&guardBrain, guard->GetId());
    struct Heard : ProbeTask
    {
        using ProbeTask::ProbeTask;
        void OnEvent(const EventMsg& e) override { codes.push_back(e.code); }
        std::vector<int32_t> codes;
    };
    auto listener = std::make_unique<Heard>(&guardBrain, guard->GetId());
    Heard* heard = listener.get();
    guardBrain.AddTask(std::move(listener));
    brain.SetGuard(guard->GetId(), true);
    brain.SetGuard(notCreature->GetId(), true);

    // A friend's blow is no attack: no retaliation, and the guards hear nothing.
    brain.HandleEvent(EventMsg{AttackedEvt, friendUnit->GetId(), {}});
    EXPECT_TRUE(brain.GetTasks().empty());
    EXPECT_TRUE(heard->codes.empty());

    // With an order waiting the unit does not turn on the enemy, but its guards hear of it.
    brain.AppendOrder(MakeOrder(OrderMove));
    brain.HandleEvent(EventMsg{AttackedEvt, enemy->GetId(), {}});
    EXPECT_TRUE(brain.GetTasks().empty());
    EXPECT_EQ(heard->codes, (std::vector<int32_t>{GuardedAttackedEvt}));

    // Drops the waiting order, after which the same event from the same enemy does start an
    // attack, one that may chase.
    brain.ClearAll();
    brain.HandleEvent(EventMsg{AttackedEvt, enemy->GetId(), {}});
    ASSERT_EQ(FrontType(brain), TaskAttackObject);
    EXPECT_EQ(static_cast<AttackObject*>(brain.FrontTask())->mTargetId, enemy->GetId());
    EXPECT_EQ(static_cast<AttackObject*>(brain.FrontTask())->mChase, 1);

    // A friend under the traitor effect is struck back.
    brain.ClearAll();
    friendUnit->mbTraitor = true;
    brain.HandleEvent(EventMsg{AttackedEvt, friendUnit->GetId(), {}});
    EXPECT_EQ(FrontType(brain), TaskAttackObject);

    // Death aborts the running task and clears everything.
    brain.HandleEvent(EventMsg{DeathEvt, 0, {}});
    EXPECT_TRUE(brain.IsIdle());
}

TEST_F(AITest, TheBrainsRecordRoundTripsAndADamagedOneIsRefused)
{
    Creature* unit = Unit();
    AI& brain = Brain(unit);
    brain.ClearAll();
    std::unique_ptr<AI> empty = std::make_unique<CountingAI>(&mWorld, unit, 2.0f);
    EXPECT_EQ(RecordOf(*empty).size(), static_cast<size_t>(AI::kEmptyRecordBytes));

    // Orders: 23 bytes, and 12 more for each waypoint.
    for (size_t waypoints : {0u, 2u})
    {
        Order order;
        order.code = OrderPatrol;
        order.waypoints.assign(waypoints, Vector3(1.0f, 2.0f, 3.0f));
        ai::RecordWriter out;
        order.Save(out);
        // The position of a waypoint is three floats of four bytes. An order with two waypoints
        // therefore takes 23 + 24 = 47 bytes.
        EXPECT_EQ(out.Bytes().size(), Order::kRecordBytes + 12 * waypoints);
    }

    auto move = std::make_unique<MoveToPosition>(&brain, unit->GetId(), Vector3(400.0f, 150.0f, 0.0f), true);
    move->Start();
    brain.AddTask(std::move(move));
    brain.AddTask(std::make_unique<AttackObject>(&brain, unit->GetId(), 12345, true));
    auto patrol = MakeOrder(OrderPatrol, 0, {5.0f, 6.0f, 0.0f});
    patrol->waypoints = {Vector3(1.0f, 1.0f, 0.0f), Vector3(2.0f, 2.0f, 0.0f)};
    patrol->flag = 1;
    brain.AppendOrder(std::move(patrol));
    const std::string record = RecordOf(brain);

    std::unique_ptr<AI> copy = CreateAI(unit);
    ai::RecordReader in(record);
    ASSERT_TRUE(copy->Load(in));
    EXPECT_EQ(in.Remaining(), 0u);
    // Saving the copy again and comparing the bytes covers each saved field at once, including
    // those without a check of their own below.
    EXPECT_EQ(RecordOf(*copy), record);
    ASSERT_EQ(copy->GetTasks().size(), 2u);
    auto* loadedMove = static_cast<MoveToPosition*>(copy->FrontTask());
    EXPECT_EQ(loadedMove->mDestination, Vector3(400.0f, 150.0f, 0.0f));
    EXPECT_EQ(loadedMove->mSerial, brain.FrontTask()->GetSerial());
    ASSERT_EQ(copy->GetOrders().size(), 1u);
    EXPECT_EQ(copy->GetOrders()[0]->waypoints.size(), 2u);

    // Every cut of the record, and a task type out of range, is refused.
    for (size_t length = 0; length < record.size(); ++length)
    {
        std::unique_ptr<AI> cut = CreateAI(unit);
        ai::RecordReader short_(std::string_view(record).substr(0, length));
        EXPECT_FALSE(cut->Load(short_)) << length;
    }
    std::string badType = record;
    badType[AI::kEmptyRecordBytes - 4] = 1;  // one task
    badType[AI::kEmptyRecordBytes - 3] = 0;
    badType[AI::kEmptyRecordBytes - 2] = 26;  // of type 26
    std::unique_ptr<AI> bad = CreateAI(unit);
    ai::RecordReader badIn(badType);
    EXPECT_FALSE(bad->Load(badIn));
}

TEST_F(AITest, AStateMessageCarriesTheBrainWholeOrWithoutItsTasks)
{
    Creature* unit = Unit();
    AI& brain = Brain(unit);
    brain.ClearAll();
    auto move = std::make_unique<MoveToPosition>(&brain, unit->GetId(), Vector3(400.0f, 150.0f, 0.0f), true);
    // Each path point is two floats, eight bytes, so the path alone takes 1600 bytes. That is too
    // much for the small buffer below and fits easily in the big one.
    for (int i = 0; i < 200; ++i)
        move->mPath.Append(Vector2(static_cast<float>(i), 0.0f));
    brain.AddTask(std::move(move));
    Buffer small(64);
    // When the tasks do not fit, Save leaves them out and does not stop in the middle of one. The
    // receiver still gets a readable record, where a cut one would be refused whole.
    brain.Save(small);
    EXPECT_EQ(small.GetLength(), AI::kEmptyRecordBytes + 14) << "the record without its tasks";
    Buffer big(4096);
    brain.Save(big);
    EXPECT_GT(big.GetLength(), 1600);
    Buffer view(big.GetData(), big.GetLength());
    std::unique_ptr<AI> copy = CreateAI(unit);
    EXPECT_TRUE(copy->Load(view));
    // The view's length is its read position, so this says that the load used up the whole record,
    // path included.
    EXPECT_EQ(view.GetLength(), big.GetLength());
}
