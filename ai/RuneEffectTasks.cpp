/*
 * Runs effects that take over a unit for a while. Start of the four lasting tasks clears the
 * brain's mEnabled and their End sets it again, so a Start without its End leaves the brain
 * disabled. Frozen, Distracted and Traitor last until a timer runs out, Terrified until its source
 * is gone or beyond sight range, and Terrify is done at once. Distracted and Terrified steer
 * through a MoveToPosition child; Traitor hands attacks to the brain.
 */
#include "ai/RuneEffectTasks.h"

#include "ai/AI.h"
#include "ai/AttackObject.h"
#include "core/Buffer.h"
#include "core/Random.h"
#include "server/ServerFacade.h"
#include "things/Creature.h"
#include "world/Actor.h"

namespace
{
void StopOwner(GameThing* owner)
{
    if (Actor* actor = AsActorThing(owner))
        actor->StopDriveTo();
}

void SetEnabled(AI* ai, bool on)
{
    if (ai)
        ai->mEnabled = on ? 1 : 0;
}
}  // namespace

// ---- Frozen

Frozen::Frozen(AI* ai, int32_t ownerId, int32_t durationMs) : Task(ai, TaskFrozen, ownerId), mTimer{0, durationMs} {}

// The time is counted from each Start, so starting again gives the full duration anew.
bool Frozen::Start()
{
    Task::Start();
    mTimer.Restart();
    StopOwner(GetOwner());
    SetEnabled(mAI, false);
    return true;
}

int32_t Frozen::Run()
{
    return mTimer.HasRunOut() ? TaskDone : TaskRunning;
}

bool Frozen::End()
{
    SetEnabled(mAI, true);
    return true;
}

// ---- Distracted

Distracted::Distracted(AI* ai, int32_t ownerId, int32_t durationMs)
    : Task(ai, TaskDistracted, ownerId), mTimer{0, durationMs}
{
}

bool Distracted::Start()
{
    Task::Start();
    mTimer.Restart();
    mReaim.duration = kReaimMs;
    SetEnabled(mAI, false);
    return true;
}

int32_t Distracted::Run()
{
    if (mTimer.HasRunOut())
        return TaskDone;
    GameThing* owner = GetOwner();
    if (!owner)
        return TaskAborted;
    // The first walk aims at the owner's own position, so it leads nowhere until a direction is
    // drawn.
    if (!mChild)
    {
        mChild = std::make_unique<MoveToPosition>(mAI, mOwnerId, owner->GetPosition(), true);
        mChild->Start();
    }
    if (mReaim.HasRunOut())
    {
        Vector3 direction(Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f), 0.0f);
        // A zero vector has no direction and normalising it would divide by zero; the target is
        // then the owner's own position.
        if (direction.LengthSquared() > 0.0f)
            direction.Normalize();
        // Scales with size: a radius of 2 and a draw of 7 walk 14.
        const float distance = owner->GetCollisionRadius() * static_cast<float>(RandomInt(5, 10));
        mChild->SetDestination(owner->GetPosition() + direction * distance, true);
        mReaim.Restart();
    }
    // The walk's status is not used: an owner that arrives early waits for the next aim, and the
    // task goes on.
    mChild->Run();
    return TaskRunning;
}

bool Distracted::End()
{
    SetEnabled(mAI, true);
    return true;
}

void Distracted::Suspend()
{
    mActive = 0;
    if (mChild)
        mChild->Suspend();
}

void Distracted::OnEvent(const EventMsg& event)
{
    if (mChild)
        mChild->OnEvent(event);
}

void Distracted::SaveFields(ai::RecordWriter& out) const
{
    mTimer.Save(out);
    mReaim.Save(out);
    SaveChild(out, mChild.get());
}

bool Distracted::LoadFields(ai::RecordReader& in)
{
    return mTimer.Load(in) && mReaim.Load(in) && LoadChildAs(mAI, in, TaskMoveToPosition, mChild);
}

// ---- Traitor

Traitor::Traitor(AI* ai, int32_t ownerId, int32_t durationMs) : Task(ai, TaskTraitor, ownerId), mTimer{0, durationMs}
{
}

// Tells the clients in six bytes: the message code, on or off, and the owner's id in the machine's
// own byte order.
void Traitor::Announce(bool on) const
{
    if (!IsServer() || !IsNetworkGame())
        return;
    auto* message = new Buffer(64);
    message->WriteU8(kTraitorMessage);
    message->WriteU8(on ? 1 : 0);
    const uint32_t id = static_cast<uint32_t>(mOwnerId);
    message->Write(4, &id);
    BroadcastBuffer(message);
}

bool Traitor::Start()
{
    Task::Start();
    // Start may come again after an interruption. mStarted keeps that from restarting the timer
    // and announcing twice, while the flag, the halt and the disabled brain are set again each
    // time.
    if (!mStarted)
    {
        mTimer.Restart();
        mStarted = 1;
        Announce(true);
    }
    GameThing* owner = GetOwner();
    if (Creature* creature = AsCreature(owner))
        creature->mbTraitor = true;
    StopOwner(owner);
    SetEnabled(mAI, false);
    return true;
}

int32_t Traitor::Run()
{
    if (mTimer.HasRunOut())
        return TaskDone;
    GameThing* owner = GetOwner();
    // Without an owner it goes on running, so the timer still ends it.
    if (!owner || !mAI)
        return TaskRunning;
    const ContactInfo& contacts = mAI->GetContacts();
    if (contacts.Has(ContactInfo::Friends))
    {
        const int32_t victim = contacts.Nearest(contacts.mFriends, owner->GetPosition(), mOwnerId);
        if (victim)
        {
            auto attack = std::make_unique<AttackObject>(mAI, mOwnerId, victim, true);
            attack->mTimed = 1;
            attack->mTimer.duration = static_cast<int32_t>(GameClockMs() - mTimer.start);
            mAI->InterruptWithTask(std::move(attack));
        }
    }
    return TaskRunning;
}

bool Traitor::End()
{
    Announce(false);
    if (Creature* creature = AsCreature(GetOwner()))
        creature->mbTraitor = false;
    SetEnabled(mAI, true);
    return true;
}

// With mActive set, mStarted is too, so a later Start neither restarts the loaded timer nor
// announces again.
bool Traitor::LoadFields(ai::RecordReader& in)
{
    if (!mTimer.Load(in))
        return false;
    // A loaded traitor keeps the effect's start from its record.
    mStarted = mActive;
    return true;
}

// ---- Terrified

Terrified::Terrified(AI* ai, int32_t ownerId, int32_t sourceId) : Task(ai, TaskTerrified, ownerId), mSourceId(sourceId)
{
}

bool Terrified::Start()
{
    Task::Start();
    mTimer.Restart();
    SetEnabled(mAI, false);
    return true;
}

// Flees straight away from the source by one sight range: owner at (10,0), source at (0,0) and
// range 50 aim at (60,0). The point is set anew on each run while the source stays in range. An
// owner that is no Actor has range 0 and is done unless it stands on the source.
int32_t Terrified::Run()
{
    GameThing* owner = GetOwner();
    GameThing* source = Find(mSourceId);
    const Actor* actor = AsActorThing(owner);
    const float range = actor ? actor->Actor::s.mSightRange : 0.0f;
    if (owner && source && (source->GetPosition() - owner->GetPosition()).LengthSquared() <= range * range)
    {
        Vector3 direction = owner->GetPosition() - source->GetPosition();
        if (direction.LengthSquared() > 0.0f)
            direction.Normalize();
        const Vector3 point = owner->GetPosition() + direction * range;
        if (!mChild)
        {
            mChild = std::make_unique<MoveToPosition>(mAI, mOwnerId, point, true);
            mChild->Start();
        }
        else
            mChild->SetDestination(point, true);
        mChild->Run();
        return TaskRunning;
    }
    if (mChild)
        mChild->Abort();
    return TaskDone;
}

bool Terrified::End()
{
    if (Creature* creature = AsCreature(GetOwner()))
        creature->SetTerrified(false, 0);
    SetEnabled(mAI, true);
    return true;
}

void Terrified::Suspend()
{
    mActive = 0;
    if (mChild)
        mChild->Suspend();
}

void Terrified::OnEvent(const EventMsg& event)
{
    if (mChild)
        mChild->OnEvent(event);
}

void Terrified::SaveFields(ai::RecordWriter& out) const
{
    SaveChild(out, mChild.get());
    mTimer.Save(out);
    out.PutU32(static_cast<uint32_t>(mSourceId));
}

// The record holds the child first, then the timer, then the source id; the reads must follow that
// order.
bool Terrified::LoadFields(ai::RecordReader& in)
{
    uint32_t source = 0;
    if (!LoadChildAs(mAI, in, TaskMoveToPosition, mChild) || !mTimer.Load(in) || !in.GetU32(source))
        return false;
    mSourceId = static_cast<int32_t>(source);
    return true;
}

// ---- Terrify

bool Terrify::Start()
{
    Task::Start();
    // The effect is passed to the creature here, for kSeconds; Run has nothing left to do.
    if (Creature* creature = AsCreature(GetOwner()))
        creature->StartTerrify(kSeconds);
    return true;
}
