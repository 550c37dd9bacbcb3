/*
 * Runs the jobs of working creatures: eating crystals, fetching runes and planting buildings.
 * SubTaskQueue runs its front sub-task until it is done and then moves on; CollectCrystal and
 * AcquireRuneTask fill that queue with a walk and a pickup, and a finished rune pickup adds the
 * delivery. BuildObject is a single task that owns its walk. Eating and building are paced by
 * animation: Run starts the motion, OnEvent notes its trigger and its end, and the next Run judges
 * the flags. A creature without the motion does the work at once.
 */
#include "ai/WorkTasks.h"

#include "ai/AI.h"
#include "core/Debugger.h"
#include "server/ServerFacade.h"
#include "things/BuildingKinds.h"
#include "things/Creature.h"
#include "things/Projectile.h"
#include "things/Rune.h"
#include "things/SceneryKinds.h"
#include "world/Actor.h"
#include "world/CollisionDetector.h"
#include "world/ThingMessage.h"
#include "world/ThingSounds.h"
#include "world/World.h"

namespace
{
// Busy and Missing must stay apart: a busy creature tries again on a later Run, while a missing
// motion would never send the events that the work waits for.
enum class MotionStart
{
    Started,
    Busy,     // the current motion may not be interrupted yet
    Missing,  // no model or no such motion: the work is done at once, as a strike without a model is
};

MotionStart StartWorkMotion(Creature& creature, int32_t motion)
{
    if (!creature.GetAnimatedModel() || creature.GetMotionFrames(motion) < 1)
        return MotionStart::Missing;
    return creature.PlayMotion(motion, false, false) ? MotionStart::Started : MotionStart::Busy;
}

bool IsPlaying(const Creature& creature, int32_t motion)
{
    return creature.mbMotionPlaying && creature.mCurrentMotion == motion;
}

void PlayCue(const char* name, const Vector3& at)
{
    if (SoundCueId cue = thingsound::Register(name))
        thingsound::PlayAt(cue, at);
}
}  // namespace

// ---- SubTaskQueue

int32_t SubTaskQueue::Run()
{
    if (mAborted)
        return TaskFailed;
    if (mQueue.empty())
        return TaskDone;
    Task& front = *mQueue.front();
    // The front is started when it is new, when it was suspended, and after a load, since
    // LoadQueue clears mCurrent. Otherwise it just goes on running.
    if (&front != mCurrent || !front.IsActive())
    {
        front.Start();
        mCurrent = &front;
    }
    const int32_t status = front.Run();
    if (status == TaskDone)
    {
        // The hook runs while the finished task is still at the front, so what it appends to a
        // queue with nothing else left comes next after the pop. Even when nothing is left, this
        // call says running; the empty queue reports done on the next.
        OnSubTaskDone(front);
        front.End();
        mQueue.pop_front();
        mCurrent = nullptr;
        return TaskRunning;
    }
    // A sub-task that lost its way (no path) fails the whole task rather than holding it for ever.
    if (status == TaskFailed || status == TaskAborted)
        return TaskFailed;
    return TaskRunning;
}

void SubTaskQueue::OnEvent(const EventMsg& event)
{
    if (!mQueue.empty())
        mQueue.front()->OnEvent(event);
}

// Only the front hears of the abort, as the rest have not begun. The next Run then reports failed,
// not aborted.
void SubTaskQueue::Abort()
{
    if (!mQueue.empty())
        mQueue.front()->Abort();
    mAborted = 1;
}

void SubTaskQueue::Suspend()
{
    mActive = 0;
    for (auto& task : mQueue)
        task->Suspend();
}

bool SubTaskQueue::GetTargetPosition(Vector3& out) const
{
    return !mQueue.empty() && mQueue.front()->GetTargetPosition(out);
}

// The whole queue is searched, so a walk at the front that names no thing does not hide the target
// of the task behind it.
int32_t SubTaskQueue::GetTargetId() const
{
    for (const auto& task : mQueue)
        if (int32_t id = task->GetTargetId())
            return id;
    return 0;
}

void SubTaskQueue::SaveQueue(ai::RecordWriter& out) const
{
    out.PutU16(static_cast<uint16_t>(mQueue.size()));
    for (const auto& task : mQueue)
        task->Save(out);
}

bool SubTaskQueue::LoadQueue(ai::RecordReader& in, TaskType first, TaskType second, TaskType third)
{
    // mCurrent points at a task the queue owns, so both are cleared together before a record is
    // read.
    mQueue.clear();
    mCurrent = nullptr;
    uint16_t count = 0;
    if (!in.GetU16(count))
        return false;
    for (uint16_t i = 0; i < count; ++i)
    {
        std::unique_ptr<Task> task = CreateFromBuffer(mAI, in);
        if (!task)
            return in.Fail();
        const TaskType type = task->GetType();
        // A well-formed record of the wrong kind is refused as well; a caller with only two kinds
        // passes one of them twice.
        if (type != first && type != second && type != third)
        {
            PlayerLogLine(mAI ? mAI->GetOwnerPlayer() : 0, "AI: a task of type ", static_cast<int>(type),
                          " in the queue of a ", GetName());
            return in.Fail();
        }
        mQueue.push_back(std::move(task));
    }
    return true;
}

// ---- CollectCrystal

CollectCrystal::CollectCrystal(AI* ai, int32_t ownerId, int32_t thingId) : SubTaskQueue(ai, TaskCollectCrystal, ownerId)
{
    GameThing* thing = Find(thingId);
    World* world = GetWorld();
    // For a fountain, the nearest crystal around it is taken. With none in range the queue stays
    // empty without an abort, so the first Run reports done, whereas an id that is no crystal
    // reaches QueueFor and makes Run fail.
    if (thing && world && thing->IsKind(ThingKind::Fountain))
    {
        if (int32_t crystal = NearestCrystal(*world, thing->GetPosition(), kSearchRadius))
            QueueFor(crystal);
        return;
    }
    QueueFor(thingId);
}

CollectCrystal::CollectCrystal(AI* ai, int32_t ownerId, const Vector3& near)
    : SubTaskQueue(ai, TaskCollectCrystal, ownerId)
{
    World* world = GetWorld();
    if (int32_t crystal = world ? NearestCrystal(*world, near, kSearchRadius) : 0)
        QueueFor(crystal);
}

int32_t CollectCrystal::NearestCrystal(World& world, const Vector3& at, float radius)
{
    CollisionDetector* detector = world.GetCollisionDetector();
    if (!detector)
        return 0;
    ChainHead chain;
    detector->QueryCircle(chain.mHead, at.x, at.y, at.z, radius);
    int32_t best = 0;
    float bestDistance = 1.0e9f;
    for (uint32_t e = chain.mHead; e != CollisionDetector::kEnd; e = CollisionDetector::ChainNext(e))
    {
        const GameThing* thing = CollisionDetector::ChainThing(e);
        if (!thing || !thing->IsKind(kCrystalKind))
            continue;
        // Squared distances are enough for ranking: crystals 3 and 5 units away compare as 9 and
        // 25. On a tie the first one in the chain stays.
        const float distance = (thing->GetPosition() - at).LengthSquared();
        if (distance < bestDistance)
        {
            bestDistance = distance;
            best = thing->GetId();
        }
    }
    return best;
}

void CollectCrystal::QueueFor(int32_t crystalId)
{
    GameThing* crystal = Find(crystalId);
    GameThing* owner = GetOwner();
    if (!crystal || !crystal->IsKind(kCrystalKind) || !owner)
    {
        mAborted = 1;
        return;
    }
    auto move = std::make_unique<MoveToPosition>(mAI, mOwnerId, crystal->GetPosition(), true);
    // The walk stops short by both sizes: radii of 4 and 2 give a reach of 4 + 1.25 * 2 = 6.5.
    move->mReach = owner->GetCollisionRadius() + 1.25f * crystal->GetCollisionRadius();
    mQueue.push_back(std::move(move));
    mQueue.push_back(std::make_unique<PickupObject>(mAI, mOwnerId, crystalId));
}

void CollectCrystal::SaveFields(ai::RecordWriter& out) const
{
    SaveQueue(out);
}

bool CollectCrystal::LoadFields(ai::RecordReader& in)
{
    return LoadQueue(in, TaskMoveToPosition, TaskPickupObject, TaskPickupObject);
}

CollectCrystal::PickupObject::PickupObject(AI* ai, int32_t ownerId, int32_t crystalId)
    : Task(ai, TaskPickupObject, ownerId), mCrystalId(crystalId)
{
}

bool CollectCrystal::PickupObject::Start()
{
    Task::Start();
    mbMotionDone = false;
    mbEaten = false;
    if (Creature* creature = AsCreature(GetOwner()))
        StartMotion(*creature);
    return true;
}

// A started or busy motion leaves the flags alone, and Run sees to the rest. Without a motion no
// event will come, so both flags are set here, even when the crystal has gone, and the next Run is
// done.
void CollectCrystal::PickupObject::StartMotion(Creature& creature)
{
    if (StartWorkMotion(creature, kEatMotion) != MotionStart::Missing)
        return;
    if (GameThing* crystal = Find(mCrystalId); crystal && crystal->IsActive())
        Eat();
    mbEaten = true;
    mbMotionDone = true;
}

void CollectCrystal::PickupObject::Eat()
{
    GameThing* crystal = Find(mCrystalId);
    GameThing* owner = GetOwner();
    auto* anima = dynamic_cast<AnimaCrystal*>(crystal);
    if (!anima || !owner)
        return;
    // The anima is credited before RemoveObject, since the amount and colour are read from the
    // crystal that it removes.
    PlayCue("aaaeat.wav", owner->GetPosition());
    IncreasePlayerAnima(owner->GetPlayerId(), static_cast<float>(anima->mAmount), anima->mColour);
    RemoveObject(0, static_cast<uint32_t>(mCrystalId));
}

void CollectCrystal::PickupObject::OnEvent(const EventMsg& event)
{
    // Noted before the crystal is looked up, because the branch below returns early on every event
    // but the eating trigger.
    if (event.code == AnimationFinished && event.id == kEatMotion)
        mbMotionDone = true;
    if (GameThing* crystal = Find(mCrystalId))
    {
        if (event.code != AnimationTrigger || event.id != kEatMotion)
            return;
        if (crystal->IsActive())
            Eat();
    }
    // Reached after the trigger, or on any event once the crystal is gone. So when something else
    // has taken it, the task ends with its motion instead of playing it again.
    mbEaten = true;
}

int32_t CollectCrystal::PickupObject::Run()
{
    if (mbMotionDone)
    {
        if (mbEaten)
            return TaskDone;
        Start();
        return TaskRunning;
    }
    // The motion was not let start, or another took its place: start it again.
    Creature* creature = AsCreature(GetOwner());
    if (!creature)
        return TaskAborted;
    if (!IsPlaying(*creature, kEatMotion))
        StartMotion(*creature);
    return TaskRunning;
}

void CollectCrystal::PickupObject::SaveFields(ai::RecordWriter& out) const
{
    out.PutU32(static_cast<uint32_t>(mCrystalId));
    out.PutU8(mbEaten ? 1 : 0);
    out.PutU8(mbMotionDone ? 1 : 0);
}

bool CollectCrystal::PickupObject::LoadFields(ai::RecordReader& in)
{
    uint32_t crystal = 0;
    if (!in.GetU32(crystal) || !in.GetFlag(mbEaten) || !in.GetFlag(mbMotionDone))
        return false;
    mCrystalId = static_cast<int32_t>(crystal);
    return true;
}

// ---- AcquireRuneTask

AcquireRuneTask::AcquireRuneTask(AI* ai, int32_t ownerId, const Vector3& at, int32_t runeId)
    : SubTaskQueue(ai, TaskAcquireRune, ownerId), mRuneId(runeId)
{
    GameThing* rune = Find(runeId);
    if (!rune || !rune->IsKind(kRuneKind))
    {
        PlayerLogLine(ai ? ai->GetOwnerPlayer() : 0, "AcquireRune():  ", runeId, " is not a rune.  Aborting.");
        mAborted = 1;
        return;
    }
    GameThing* owner = GetOwner();
    auto move = std::make_unique<MoveToPosition>(mAI, mOwnerId, at, true);
    // With radii of 4 and 2 the reach is 4 + 1.5 * 2 = 7, measured from the ordered position, not
    // from the rune itself.
    move->mReach = (owner ? owner->GetCollisionRadius() : 0.0f) + 1.5f * rune->GetCollisionRadius();
    mQueue.push_back(std::move(move));
    mQueue.push_back(std::make_unique<PickupRune>(mAI, mOwnerId, runeId));
}

// The end of the walk comes through here too and adds nothing. The delivery is queued only once
// the rune has been picked up.
void AcquireRuneTask::OnSubTaskDone(const Task& done)
{
    if (done.GetType() != TaskPickupRune)
        return;
    // Without a hive the delivery puts the rune down at once (and says so).
    if (Find(mRuneId))
        mQueue.push_back(std::make_unique<DeliverRune>(mAI, mOwnerId, mRuneId));
}

void AcquireRuneTask::SaveFields(ai::RecordWriter& out) const
{
    out.PutU32(static_cast<uint32_t>(mRuneId));
    SaveQueue(out);
}

bool AcquireRuneTask::LoadFields(ai::RecordReader& in)
{
    uint32_t rune = 0;
    if (!in.GetU32(rune))
        return false;
    mRuneId = static_cast<int32_t>(rune);
    return LoadQueue(in, TaskMoveToPosition, TaskPickupRune, TaskDeliverRune);
}

int32_t AcquireRuneTask::PickupRune::Run()
{
    Creature* creature = AsCreature(GetOwner());
    Rune* rune = AsRune(Find(mRuneId));
    // A rune with a holder or carrier is already taken, so arriving second fails here, and with it
    // the whole task.
    if (!creature || !rune || rune->mHolderId != 0 || rune->mCarrierId != 0)
        return TaskFailed;
    creature->AttachRune(rune);
    return TaskDone;
}

void AcquireRuneTask::PickupRune::SaveFields(ai::RecordWriter& out) const
{
    out.PutU32(static_cast<uint32_t>(mRuneId));
}

bool AcquireRuneTask::PickupRune::LoadFields(ai::RecordReader& in)
{
    uint32_t rune = 0;
    if (!in.GetU32(rune))
        return false;
    mRuneId = static_cast<int32_t>(rune);
    return true;
}

// On the first start there is no walk yet, as Run makes it once it has found the hive; a walk from
// a record or an earlier start is started again.
bool AcquireRuneTask::DeliverRune::Start()
{
    Task::Start();
    if (mMove)
        mMove->Start();
    return true;
}

void AcquireRuneTask::DeliverRune::Suspend()
{
    mActive = 0;
    if (mMove)
        mMove->Suspend();
}

void AcquireRuneTask::DeliverRune::Abort()
{
    if (mMove)
        mMove->Abort();
    mAborted = 1;
}

void AcquireRuneTask::DeliverRune::OnEvent(const EventMsg& event)
{
    if (mMove)
        mMove->OnEvent(event);
}

int32_t AcquireRuneTask::DeliverRune::Run()
{
    Creature* creature = AsCreature(GetOwner());
    if (!creature)
        return TaskFailed;
    const int32_t player = creature->GetPlayerId();
    auto* hive = dynamic_cast<HiveBld*>(GetPlayerHive(player));
    // Without a hive, or when the way there is lost, the rune is put down where the creature stands,
    // free for another to fetch.
    const auto drop = [&]
    {
        if (Rune* rune = AsRune(Find(mRuneId)))
            rune->SetCarrier(nullptr);
        creature->AttachRune(nullptr);
    };
    // The hive is asked for anew on each Run, so losing it on the way ends the walk and leaves the
    // rune there.
    if (!hive)
    {
        LogLine("Player ", player, " does not have a Hive.");
        drop();
        return TaskDone;
    }
    if (!mMove)
    {
        mMove = std::make_unique<MoveToObject>(mAI, mOwnerId, hive->GetId());
        mMove->mReach = 1.5f * creature->GetCollisionRadius() + hive->GetCollisionRadius();
        mMove->Start();
    }
    const int32_t status = mMove->Run();
    if (status == TaskDone)
    {
        // The creature lets go before the hive takes the rune, so it does not hold one that is
        // already stored.
        creature->AttachRune(nullptr);
        if (Rune* rune = AsRune(Find(mRuneId)))
            hive->AddRune(rune);
        hive->SendRuneUpdate();
    }
    else if (status == TaskFailed || status == TaskAborted)
        drop();
    return status;
}

void AcquireRuneTask::DeliverRune::SaveFields(ai::RecordWriter& out) const
{
    out.PutU32(static_cast<uint32_t>(mRuneId));
    SaveChild(out, mMove.get());
}

bool AcquireRuneTask::DeliverRune::LoadFields(ai::RecordReader& in)
{
    uint32_t rune = 0;
    if (!in.GetU32(rune) || !LoadChildAs(mAI, in, TaskMoveToObject, mMove))
        return false;
    mRuneId = static_cast<int32_t>(rune);
    return true;
}

// ---- BuildObject

BuildObject::BuildObject(AI* ai, int32_t ownerId, int32_t templateIndex, const Vector3& site)
    : Task(ai, TaskBuildObject, ownerId), mTemplateIndex(templateIndex), mSite(site)
{
}

bool BuildObject::Start()
{
    Task::Start();
    World* world = GetWorld();
    GameThing* prototype = world ? world->GetPrototype(mTemplateIndex) : nullptr;
    GameThing* owner = GetOwner();
    // Dropped first, so that a bad template or a missing owner leaves no walk and Run reports
    // failed.
    mMoveTask.reset();
    if (!prototype || !prototype->IsKind(ThingKind::VObject) || !owner)
        return true;
    mMoveTask = std::make_unique<MoveToPosition>(mAI, mOwnerId, mSite, true);
    // Stops well clear of the site: radii of 2 and 5 give (2 * 1.25 + 5) * 3 = 22.5.
    mMoveTask->mReach = (owner->GetCollisionRadius() * 1.25f + prototype->GetCollisionRadius()) * 3.0f;
    mbStarted = false;
    mbMotionDone = false;
    mbSeedLaunched = false;
    mMoveTask->Start();
    return true;
}

void BuildObject::Suspend()
{
    mActive = 0;
    if (mMoveTask)
        mMoveTask->Suspend();
}

void BuildObject::Abort()
{
    if (mMoveTask)
        mMoveTask->Abort();
    mAborted = 1;
}

int32_t BuildObject::Run()
{
    if (mAborted)
    {
        if (mMoveTask)
            mMoveTask->Abort();
        return TaskAborted;
    }
    if (!mMoveTask)
        return TaskFailed;
    // The walk is run on every call, not just on the way; any status but done is handed on, so a
    // failed walk fails the build.
    const int32_t walk = mMoveTask->Run();
    if (walk != TaskDone)
        return walk;
    Creature* creature = AsCreature(GetOwner());
    World* world = GetWorld();
    if (!creature || !world)
        return TaskAborted;
    if (!mbStarted)
    {
        // The steps before the motion each return and are tried again: first face the site, then
        // wait until it is clear. A blocked site keeps the task running, with no time limit here.
        if (!creature->IsFacing(mSite, 0.0f))
        {
            creature->TurnToward(mSite, 0.0f);
            return TaskRunning;
        }
        if (!world->IsPlacementClear(mTemplateIndex, mSite))
            return TaskRunning;
        switch (StartWorkMotion(*creature, kBuildMotion))
        {
        case MotionStart::Started: mbStarted = true; break;
        case MotionStart::Busy: break;
        case MotionStart::Missing:
            mbStarted = true;
            LaunchSeed();
            mbMotionDone = true;
            break;
        }
        // LaunchSeed may have given up for want of a template, which shows only in mAborted.
        return mAborted ? TaskAborted : TaskRunning;
    }
    if (mbMotionDone)
    {
        if (mbSeedLaunched)
            return TaskDone;
        Start();
        return TaskRunning;
    }
    // The motion was cut short by another: start over.
    if (!IsPlaying(*creature, kBuildMotion))
        Start();
    return TaskRunning;
}

void BuildObject::OnEvent(const EventMsg& event)
{
    if (mMoveTask)
        mMoveTask->OnEvent(event);
    // Only the building motion counts: walk and turn cycles end too while the creature gets there.
    if (!mbStarted || event.id != kBuildMotion)
        return;
    if (event.code == AnimationFinished)
        mbMotionDone = true;
    else if (event.code == AnimationTrigger && !mbSeedLaunched)
        LaunchSeed();
}

void BuildObject::LaunchSeed()
{
    Creature* creature = AsCreature(GetOwner());
    World* world = GetWorld();
    GameThing* seedPrototype = world ? world->FindPrototype("BuildingProj") : nullptr;
    if (!creature || !seedPrototype)
    {
        LogLine("BuildObject: no BuildingProj template; the building is not planted");
        mAborted = 1;
        return;
    }
    Vector3 at = creature->GetMuzzle();
    PlayCue("plantseed.wav", at);
    // Set before the spawn, so a second trigger in the same motion does not launch another seed.
    mbSeedLaunched = true;
    auto* seed = dynamic_cast<BuildingProj*>(SpawnObject(creature->GetPlayerId(), seedPrototype, &at, 0));
    if (!seed)
        return;
    // Building, target and a first tick of 0.01 seconds come before the broadcast, so the state
    // sent is that of a seed already aimed.
    seed->mBuildingIndex = mTemplateIndex;
    seed->SetTargetPoint(mSite, mOwnerId);
    float seconds = 0.01f;
    seed->HandleMessage(ThingMsgTick, &seconds, 0);
    BroadcastObjectState(seed);
}

// LoadFields must read the template, site and walk in this order. The progress flags are not in
// the record.
void BuildObject::SaveFields(ai::RecordWriter& out) const
{
    out.PutU32(static_cast<uint32_t>(mTemplateIndex));
    out.PutVector(mSite);
    SaveChild(out, mMoveTask.get());
}

bool BuildObject::LoadFields(ai::RecordReader& in)
{
    uint32_t index = 0;
    if (!in.GetU32(index) || !in.GetVector(mSite) || !LoadChildAs(mAI, in, TaskMoveToPosition, mMoveTask))
        return false;
    mTemplateIndex = static_cast<int32_t>(index);
    return true;
}
