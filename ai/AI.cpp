/*
 * Runs a brain as two queues: waiting orders, and tasks of which the front one runs. Update counts
 * down to the next think, where the derived class's Think can turn orders into tasks, then runs
 * the front task until its status ends it and the next takes its place. Events go to the front
 * task, except that an attack also alerts the guards and a death empties both queues. mFront
 * caches the front task, so code that changes the list's front must call NoteFront. In a network
 * game the server repeats task-list changes as messages, which ApplyTaskMessage replays on the
 * owning player's machine.
 */
#include "ai/AI.h"

#include <algorithm>
#include <string>

#include "ai/AttackObject.h"
#include "ai/BuildingBrains.h"
#include "ai/HumanAI.h"
#include "ai/MoveTasks.h"
#include "ai/SlaveCreatureAI.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "server/ServerFacade.h"
#include "things/Building.h"
#include "things/Creature.h"
#include "world/GameThing.h"
#include "world/InterfaceNotes.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace
{
// CreateAI tests these bits before ThingKind::Building, so a thing carrying both gets the more
// specific brain.
constexpr uint32_t kGunTowerKind = 0x40;
constexpr uint32_t kMineKind = 0x400;
}  // namespace

// ---- Making

AI::AI(World* world, GameThing* owner, float interval)
    : mThinkTimer(interval), mOwnerId(owner ? owner->GetId() : 0), mThinkInterval(interval), mWorld(world)
{
    // Load and this constructor both hand the id to mContacts; SetOwnerId changes mOwnerId alone.
    mContacts.SetOwner(world, mOwnerId);
}

AI::~AI()
{
    // ClearTasks can still look up the owner and send a clear message, so the world must outlive
    // the brain.
    mGuards.clear();
    mOrders.clear();
    ClearTasks();
}

std::unique_ptr<AI> CreateAI(GameThing* thing)
{
    return CreateAI(CurrentWorld(), thing);
}

// The first match wins, so the order of the tests matters: a creature named "Human" gets HumanAI
// because names are compared before kinds. The caller owns the result.
std::unique_ptr<AI> CreateAI(World* world, GameThing* thing)
{
    if (!thing)
        return nullptr;
    if (thing->mName == "Human" || thing->mName == "HumanLord")
        return std::make_unique<HumanAI>(world, thing, AI::kThinkInterval);
    if (thing->IsKind(ThingKind::Creature))
        return std::make_unique<SlaveCreatureAI>(world, thing, AI::kThinkInterval);
    if (thing->IsKind(kGunTowerKind))
        return std::make_unique<GunTowerAI>(world, thing, AI::kThinkInterval);
    if (thing->IsKind(kMineKind))
        return std::make_unique<MinePlantAI>(world, thing, AI::kThinkInterval);
    if (thing->IsKind(ThingKind::Building))
        return std::make_unique<BuildingAI>(world, thing, AI::kThinkInterval);
    return nullptr;
}

// AsAI casts without a check, so each brain installed on a creature or building must derive from
// AI.
AI* GetThingAI(GameThing* thing)
{
    if (Creature* creature = AsCreature(thing))
        return AsAI(creature->GetBrain());
    if (Building* building = AsBuilding(thing))
        return AsAI(building->GetBrain());
    return nullptr;
}

namespace
{
std::unique_ptr<Brain> MakeAIBrain(GameThing* thing)
{
    return CreateAI(thing);
}
}  // namespace

void InstallAIBrains()
{
    // Hands over both functions together, so the world code can create brains and apply task
    // messages without depending on the AI classes.
    InstallBrains(MakeAIBrain, AI::ApplyTaskMessage);
}

int32_t AI::FrontTaskType() const
{
    const Task* task = FrontTask();
    return task ? static_cast<int32_t>(task->GetType()) : -1;
}

void AI::InterruptWithMove(int32_t thingId, const Vector3& point)
{
    // The move goes in front and the present task is suspended behind it, to continue when the
    // move ends.
    InterruptWithTask(std::make_unique<MoveToPosition>(this, thingId, point, true));
}

GameThing* AI::Find(int32_t id) const
{
    // Things are held by id and looked up at each use, so one that has left the world yields null
    // instead of a dangling pointer. Id 0 stands for no thing.
    return mWorld && id != 0 ? mWorld->FindThing(id) : nullptr;
}

GameThing* AI::GetOwner() const
{
    return Find(mOwnerId);
}

int32_t AI::GetOwnerPlayer() const
{
    const GameThing* owner = GetOwner();
    return owner ? owner->GetPlayerId() : 0;
}

// ---- The think loop

void AI::Update(float dt)
{
    // The flag is written after the step because the step may both add and end tasks.
    Step(dt);
    // Without a task, a contact's event changes nothing here.
    if (mIdleFlag)
        *mIdleFlag = mFront == nullptr;
}

void AI::Step(float dt)
{
    // With an interval of 2.0 and steps of 0.5, the timer reads 1.5, 1.0, 0.5, 0.0 and then -0.5,
    // so the think comes on the fifth step: zero is not yet due. The timer then restarts from the
    // full interval and the overshoot is dropped.
    mThinkTimer -= dt;
    if (mThinkNow || mThinkTimer < 0.0f)
    {
        // Cleared first: an order the think gives itself forces the next think.
        mThinkNow = 0;
        mThinkTimer = mThinkInterval;
        // Contacts are refreshed before Think so that it decides on the present surroundings.
        ScanContacts();
        Think();
    }
    // Read after the think, so a task added there runs in this same step. The local pointer stays
    // with that task even if its run puts another in front.
    Task* task = mFront;
    if (!task)
        return;
    // While this is set, Discard parks the task instead of destroying it, because Run may clear
    // the very list that holds it.
    mRunning = task;
    if (!task->IsActive())
        task->Start();
    const int32_t status = task->Run();
    mRunning = nullptr;
    if (!TaskEnds(status))
    {
        // A task that took itself out of the list but is not finished is destroyed here, without
        // End being called.
        mRunningDiscarded.reset();
        return;
    }
    if (GameThing* owner = GetOwner())
        owner->HandleMessage(ThingMsgTaskEnded, nullptr, 0);
    // This also works for a task discarded during its own run, since mRunningDiscarded still owns
    // it.
    task->End();
    // The task that ran goes, wherever it now stands in the list; serials alone may name another.
    const uint32_t serial = task->GetSerial();
    // Finds nothing when the run already discarded the task. The serial was copied beforehand
    // because the erase destroys the task.
    auto it = std::find_if(mTasks.begin(), mTasks.end(), [task](const auto& t) { return t.get() == task; });
    if (it != mTasks.end())
        mTasks.erase(it);
    NoteFront();
    mRunningDiscarded.reset();
    Replicate(TaskMessageRemove, nullptr, serial);
    thingui::NoteChanged(mOwnerId);
}

// ---- Orders

void AI::SetOrder(std::unique_ptr<Order> order)
{
    // A refused order changes nothing, not even the think timer.
    if (!order || !AcceptsOrder(*order))
        return;
    mThinkNow = 1;
    if (!mEnabled)
        return;
    // Checked before ClearAll, so an order with too many waypoints leaves the present orders and
    // tasks going.
    if (order->waypoints.size() > kMaxQueuedWaypoints)
    {
        PlayerLogLine(GetOwnerPlayer(), "AI: refused order ", order->code, " for thing ", mOwnerId, ": its ",
                      order->waypoints.size(), " waypoints are more than a queue holds");
        return;
    }
    // ClearAll only destroys tasks, so an abort order first lets the front task run its own Abort.
    // Other orders replace the tasks without that call.
    if (order->code == OrderAbortTask && !mTasks.empty())
        mTasks.front()->Abort();
    ClearAll();
    // The abort order has done its work by now and is not queued.
    if (order->code != OrderAbortTask)
        mOrders.push_back(std::move(order));
}

void AI::QueueOrder(std::unique_ptr<Order> order)
{
    if (!order)
        return;
    if (AcceptsOrder(*order) && mEnabled)
        Enqueue(std::move(order));
    // The think is forced even when the order was refused or the brain is disabled. AppendOrder
    // leaves the timer alone.
    mThinkNow = 1;
}

void AI::AppendOrder(std::unique_ptr<Order> order)
{
    if (order && AcceptsOrder(*order) && mEnabled)
        Enqueue(std::move(order));
}

bool AI::HasQueueRoomFor(const Order& order) const
{
    // Three waiting orders and two tasks count as five against the order limit, but only the
    // waiting orders' waypoints count against the other. A waypoint total exactly at its limit
    // still fits.
    return !IsOrderQueueFull() && QueuedWaypoints() + order.waypoints.size() <= kMaxQueuedWaypoints;
}

size_t AI::QueuedWaypoints() const
{
    size_t waypoints = 0;
    for (const auto& order : mOrders)
        waypoints += order->waypoints.size();
    return waypoints;
}

void AI::Enqueue(std::unique_ptr<Order> order)
{
    if (!HasQueueRoomFor(*order))
    {
        // The bound that refused it: the orders, else the waypoints.
        const std::string bound = IsOrderQueueFull()
                                      ? std::string(", as many orders as a queue holds")
                                      : "; its " + std::to_string(order->waypoints.size()) +
                                            " would take it past the " + std::to_string(kMaxQueuedWaypoints) +
                                            " waypoints a queue holds";
        PlayerLogLine(GetOwnerPlayer(), "AI: refused order ", order->code, " for thing ", mOwnerId,
                      ": its queue holds ", mOrders.size() + mTasks.size(), " orders and ", QueuedWaypoints(),
                      " waypoints", bound);
        return;
    }
    mOrders.push_back(std::move(order));
}

void AI::CancelOrder(std::unique_ptr<Order> order)
{
    if (!order)
        return;
    // Searches from the back, so of several equal orders the newest is cancelled and the older
    // ones keep their places.
    for (auto it = mOrders.rbegin(); it != mOrders.rend(); ++it)
    {
        if ((*it)->code == order->code && (*it)->target == order->target)
        {
            // A reverse iterator's base lies one element past it, so it is advanced first: for the
            // last order, next(it).base() points at that same last order.
            mOrders.erase(std::next(it).base());
            return;
        }
    }
    // Reached only when no waiting order matched. A build already taken up as a task is recognised
    // by its prototype; the order's code is not compared.
    for (auto it = mTasks.rbegin(); it != mTasks.rend(); ++it)
    {
        const auto* build = dynamic_cast<const BuildingAI::BuildCreature*>(it->get());
        if (!build || build->mPrototype != order->target)
            continue;
        auto forward = std::next(it).base();
        // Only the front build can be under way in the building, so builds further back are
        // dropped without touching it.
        if (forward == mTasks.begin())
            if (Building* building = AsBuilding(GetOwner()))
                building->CancelBuild();
        // Copied first, since Discard may destroy the task.
        const uint32_t serial = (*forward)->GetSerial();
        Discard(forward);
        Replicate(TaskMessageRemove, nullptr, serial);
        return;
    }
}

std::unique_ptr<Order> AI::PopOrder()
{
    // Null tells the caller that nothing waits; otherwise ownership passes to the caller.
    if (mOrders.empty())
        return nullptr;
    std::unique_ptr<Order> order = std::move(mOrders.front());
    mOrders.pop_front();
    return order;
}

// ---- Tasks

void AI::Discard(std::deque<std::unique_ptr<Task>>::iterator it)
{
    // The move leaves an empty pointer in the list for the erase below. ClearTasks and RemoveTask
    // come through here, so a task may call either from its own Run.
    if (it->get() == mRunning && mRunning)
        mRunningDiscarded = std::move(*it);
    mTasks.erase(it);
    NoteFront();
}

void AI::NoteFront()
{
    mFront = mTasks.empty() ? nullptr : mTasks.front().get();
}

void AI::AddTask(std::unique_ptr<Task> task)
{
    if (!task)
        return;
    const Task* added = task.get();
    // Cleared at once, so the owner need not wait for the next Update to see that the brain is
    // busy.
    if (mIdleFlag)
        *mIdleFlag = false;
    mTasks.push_back(std::move(task));
    NoteFront();
    // Tasks read from a record are not announced one by one as additions.
    if (!mLoading)
        Replicate(TaskMessageAdd, added, 0);
}

void AI::InterruptWithTask(std::unique_ptr<Task> task)
{
    if (!task)
        return;
    // The old front stays in the list right behind the new task and becomes the front again when
    // that one ends. Suspend must come before the push, while the old task is still first.
    if (!mTasks.empty())
        mTasks.front()->Suspend();
    const Task* added = task.get();
    if (mIdleFlag)
        *mIdleFlag = false;
    mTasks.push_front(std::move(task));
    NoteFront();
    Replicate(TaskMessageInterrupt, added, 0);
}

void AI::RemoveTask(uint32_t serial)
{
    auto it = std::find_if(mTasks.begin(), mTasks.end(), [serial](const auto& t) { return t->GetSerial() == serial; });
    if (it != mTasks.end())
        Discard(it);
    // Sent even if the serial was not found here, as the other machine's list may still hold it.
    Replicate(TaskMessageRemove, nullptr, serial);
}

void AI::ClearTasks()
{
    // Tasks go one at a time so that Discard can spare the running one, but a single message
    // covers them all.
    while (!mTasks.empty())
        Discard(mTasks.begin());
    Replicate(TaskMessageClear, nullptr, 0);
}

void AI::ClearAll()
{
    mOrders.clear();
    ClearTasks();
}

// ---- Events and guards

void AI::SetGuard(int32_t id, bool add)
{
    // A guard restarts after every fight; it is listed once.
    if (add)
    {
        if (std::find(mGuards.begin(), mGuards.end(), id) == mGuards.end())
            mGuards.push_back(id);
    }
    else
        mGuards.erase(std::remove(mGuards.begin(), mGuards.end(), id), mGuards.end());
}

void AI::HandleEvent(const EventMsg& event)
{
    // Damage a thing does to itself alerts no guards and starts no fight.
    if (event.code == AttackedEvt && event.id != mOwnerId)
    {
        GameThing* owner = GetOwner();
        GameThing* attacker = Find(event.id);
        bool hostile = false;
        if (owner && attacker)
        {
            const int32_t theirs = attacker->GetPlayerId();
            // Players 1 and 2 without an alliance are hostile. A creature marked as a traitor is
            // hostile even when it belongs to the owner's own player.
            hostile = (theirs != owner->GetPlayerId() && !ArePlayersAllied(owner->GetPlayerId(), theirs, 2)) ||
                      (attacker->IsKind(ThingKind::Creature) && AsCreature(attacker)->mbTraitor);
        }
        if (hostile)
        {
            // A copy: a guard's brain may register or drop itself while it hears of the attack.
            const std::vector<int32_t> guards = mGuards;
            // Guards hear a different code, so their brains do not alert their own guards in turn
            // and two units guarding each other cause no endless recursion.
            const EventMsg guarded{GuardedAttackedEvt, event.id, {}};
            for (int32_t id : guards)
            {
                GameThing* guard = Find(id);
                if (guard && guard->IsKind(ThingKind::Creature))
                    if (AI* brain = GetThingAI(guard))
                        brain->HandleEvent(guarded);
            }
            // Only an idle actor strikes back; one with orders or tasks passes the event to its
            // front task instead. The return keeps the new attack from receiving the event that
            // caused it. A true hostile implies that owner is not null.
            if (IsIdle() && owner->IsKind(ThingKind::Actor))
            {
                InterruptWithTask(std::make_unique<AttackObject>(this, mOwnerId, event.id, true));
                return;
            }
        }
    }
    else if (event.code == DeathEvt)
    {
        // Aborted before the clearing, for ClearAll does not call Abort itself.
        if (!mTasks.empty())
            mTasks.front()->Abort();
        ClearAll();
        return;
    }
    if (mFront)
        mFront->OnEvent(event);
}

// ---- Records

void AI::SaveRecord(ai::RecordWriter& out, bool withTasks, bool withOrders) const
{
    // Load reads these fields in the same order. With nothing listed, the fixed fields take
    // 4+1+4+4+1+2+2+1 = 19 bytes, which is kEmptyRecordBytes, before a derived class adds its own.
    out.PutF32(mThinkTimer);
    out.PutU8(mThinkNow);
    out.PutU32(static_cast<uint32_t>(mOwnerId));
    out.PutF32(mThinkInterval);
    out.PutU8(mEnabled);
    // The counts are written as 16 bits, so longer lists are cut to 65535 entries to keep count
    // and content in step.
    const size_t tasks = withTasks ? std::min<size_t>(mTasks.size(), 0xFFFF) : 0;
    out.PutU16(static_cast<uint16_t>(tasks));
    for (size_t i = 0; i < tasks; ++i)
        mTasks[i]->Save(out);
    const size_t orders = withOrders ? std::min<size_t>(mOrders.size(), 0xFFFF) : 0;
    out.PutU16(static_cast<uint16_t>(orders));
    for (size_t i = 0; i < orders; ++i)
        mOrders[i]->Save(out);
    out.PutU8(mSpare);
    SaveFields(out);
}

void AI::Save(ai::RecordWriter& out) const
{
    SaveRecord(out, true, true);
}

bool AI::Load(ai::RecordReader& in)
{
    uint32_t owner = 0;
    uint16_t taskCount = 0;
    // Fields are read straight into the brain, so a failure part way leaves it partly changed.
    // Tasks and orders are appended to those already held.
    if (!in.GetF32(mThinkTimer) || !in.GetU8(mThinkNow) || !in.GetU32(owner) || !in.GetF32(mThinkInterval) ||
        !in.GetU8(mEnabled) || !in.GetU16(taskCount))
        return false;
    mOwnerId = static_cast<int32_t>(owner);
    mContacts.SetOwner(mWorld, mOwnerId);
    // Each task record takes at least its common part.
    if (taskCount > in.Remaining() / Task::kCommonBytes)
        return in.Fail();
    mLoading = true;
    uint32_t highest = 0;
    for (uint16_t i = 0; i < taskCount && in.Ok(); ++i)
    {
        std::unique_ptr<Task> task = Task::CreateFromBuffer(this, in);
        if (!task)
            break;
        highest = std::max(highest, task->GetSerial());
        AddTask(std::move(task));
    }
    mLoading = false;
    // RemoveTask takes the first task with a given serial, so new tasks must not repeat a loaded
    // one.
    Task::RaiseSerialCounter(highest);
    uint16_t orderCount = 0;
    if (!in.Ok() || !in.GetU16(orderCount))
        return in.Fail();
    if (orderCount > in.Remaining() / Order::kRecordBytes)
        return in.Fail();
    // A longer queue (a record of before the bounds) keeps its oldest orders, as many as fit.
    bool full = false;
    // Orders that no longer fit are still read, since the fields behind them can only be reached
    // that way. Once one is dropped, all later ones are too, so a short order cannot slip past a
    // dropped longer one.
    for (uint16_t i = 0; i < orderCount; ++i)
    {
        auto order = std::make_unique<Order>();
        if (!order->Load(in))
            return false;
        full = full || !HasQueueRoomFor(*order);
        if (!full)
            mOrders.push_back(std::move(order));
    }
    if (full)
        PlayerLogLine(GetOwnerPlayer(), "AI: thing ", mOwnerId, " keeps the first ", mOrders.size(),
                      " of its ", orderCount, " queued orders");
    return in.GetU8(mSpare) && LoadFields(in) && in.Ok();
}

void AI::Save(Buffer& out) const
{
    const size_t room = static_cast<size_t>(out.capacity - out.GetLength());
    ai::RecordWriter record;
    SaveRecord(record, true, true);
    // Up to three attempts: everything, then without tasks, then without orders as well. With 100
    // bytes of room, a record of 140 that shrinks to 90 without its tasks is written with its
    // orders intact.
    if (record.Bytes().size() > room)
    {
        PlayerLogLine(GetOwnerPlayer(), "AI: the tasks of thing ", mOwnerId,
                      " do not fit its state; written without them");
        record.Bytes().clear();
        SaveRecord(record, false, true);
    }
    if (record.Bytes().size() > room)
    {
        PlayerLogLine(GetOwnerPlayer(), "AI: the orders of thing ", mOwnerId,
                      " do not fit its state; written without them");
        record.Bytes().clear();
        SaveRecord(record, false, false);
    }
    if (record.Bytes().size() <= room)
        out.Write(static_cast<uint16_t>(record.Bytes().size()), record.Bytes().data());
}

bool AI::Load(Buffer& in)
{
    if (!in.data || !in.cursor)
        return false;
    // Counts only the bytes from the cursor on, because the record sits inside a larger message.
    const size_t left = static_cast<size_t>(in.data + in.capacity - in.cursor);
    ai::RecordReader reader(std::string_view(reinterpret_cast<const char*>(in.cursor), left));
    if (!Load(reader))
    {
        PlayerLogLine(GetOwnerPlayer(), "AI: the brain's record of thing ", mOwnerId, " is damaged");
        return false;
    }
    // Moved by exactly what was read, so the next reader starts behind the record. On failure the
    // cursor stays where it was.
    in.cursor += reader.Offset();
    return true;
}

// ---- Task replication

bool AI::ShouldReplicate(bool networkGame, bool server, bool ownerExists, bool ownerIsLocal)
{
    // Only the server sends, and not for things of its own player, whose machine already has the
    // list.
    return networkGame && server && ownerExists && !ownerIsLocal;
}

std::string AI::EncodeTaskMessage(int32_t ownerId, uint8_t subCode, const Task* task, uint32_t serial)
{
    // The header takes 1+4+1 = 6 bytes. A clear message is just that, a remove message is 10 with
    // its serial, and a task record may fill up to 1011 of the 1017 bytes allowed.
    ai::RecordWriter out;
    out.PutU8(kTaskMessage);
    out.PutU32(static_cast<uint32_t>(ownerId));
    out.PutU8(subCode);
    if (subCode == TaskMessageInterrupt || subCode == TaskMessageAdd)
    {
        if (task)
            task->Save(out);
    }
    else if (subCode == TaskMessageRemove)
        out.PutU32(serial);
    if (out.Bytes().size() > kMaxTaskMessageBytes)
    {
        LogLine("AI: the task ", task ? task->GetName() : "", " of thing ", ownerId, " is too long to copy (",
                out.Bytes().size(), " bytes)");
        // Replicate takes an empty string as the signal to send nothing.
        return {};
    }
    return std::move(out.Bytes());
}

void AI::Replicate(uint8_t subCode, const Task* task, uint32_t serial) const
{
    // Tested first, so a game without a network never pays for the owner lookup and the encoding.
    if (!IsNetworkGame())
        return;
    GameThing* owner = GetOwner();
    if (!ShouldReplicate(true, IsServer(), owner != nullptr,
                         owner && owner->GetPlayerId() == GetLocalPlayerIndex()))
        return;
    const std::string bytes = EncodeTaskMessage(mOwnerId, subCode, task, serial);
    if (bytes.empty())
        return;
    // The length limit in EncodeTaskMessage keeps the size well within 16 bits.
    Buffer message(static_cast<uint16_t>(bytes.size()));
    message.Write(static_cast<uint16_t>(bytes.size()), bytes.data());
    SendToPlayer(owner->GetPlayerId(), &message);
}

bool AI::ApplyTaskMessage(World& world, Buffer& message)
{
    if (!message.data)
        return false;
    ai::RecordReader in(std::string_view(reinterpret_cast<const char*>(message.data), message.capacity));
    uint8_t type = 0;
    uint32_t id = 0;
    uint8_t subCode = 0;
    if (!in.GetU8(type) || type != kTaskMessage || !in.GetU32(id) || !in.GetU8(subCode))
        return false;
    GameThing* thing = world.FindThing(static_cast<int32_t>(id));
    // A message for a thing this world lacks is well formed, so it is ignored and reported as
    // handled; false is kept for bytes that cannot be read.
    if (!thing || !(thing->IsKind(ThingKind::Creature) || thing->IsKind(ThingKind::Building)))
        return true;
    AI* brain = GetThingAI(thing);
    if (!brain)
        return true;
    switch (subCode)
    {
    case TaskMessageInterrupt:
    case TaskMessageAdd:
    {
        std::unique_ptr<Task> task = Task::CreateFromBuffer(brain, in);
        if (!task)
        {
            PlayerLogLine(thing->GetPlayerId(), "AI: refused a copied task for thing ", id);
            return false;
        }
        // These calls run the same code as on the server, but Replicate sends nothing from a
        // machine that is not the server, so the message is not echoed.
        if (subCode == TaskMessageInterrupt)
            brain->InterruptWithTask(std::move(task));
        else
            brain->AddTask(std::move(task));
        break;
    }
    case TaskMessageRemove:
    {
        uint32_t serial = 0;
        if (!in.GetU32(serial))
            return false;
        brain->RemoveTask(serial);
        break;
    }
    case TaskMessageClear: brain->ClearTasks(); break;
    default: break;
    }
    thingui::NoteChanged(static_cast<int32_t>(id));
    return true;
}
