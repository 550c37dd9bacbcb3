#include "ai/AttackTasks.h"

#include <numbers>

#include "ai/AttackObject.h"
#include "things/Creature.h"
#include "world/Actor.h"
#include "world/VObject.h"

namespace
{
bool IsInvisibleCreature(const GameThing& thing)
{
    return thing.IsKind(ThingKind::Creature) && static_cast<const VObject&>(thing).GetStatusTimer(0) >= 0.0f;
}
}  // namespace

MeleeAttack::MeleeAttack(AI* ai, int32_t ownerId, int32_t targetId, bool stayPut)
    : Task(ai, TaskMeleeAttack, ownerId), mTargetId(targetId), mMayMove(stayPut ? 0 : 1)
{
}

float MeleeAttack::ApproachDistance() const
{
    GameThing* owner = GetOwner();
    GameThing* target = Find(mTargetId);
    if (!owner || !target)
        return 0.0f;
    return owner->GetCollisionRadius() * 1.25f + target->GetCollisionRadius() - 4.0f;
}

bool MeleeAttack::Start()
{
    Task::Start();
    if (!Find(mTargetId))
    {
        mAborted = 1;
        return false;
    }
    if (!mMove && mMayMove)
    {
        mMove = std::make_unique<MoveToObject>(mAI, mOwnerId, mTargetId);
        mMove->mReach = ApproachDistance();
    }
    return true;
}

void MeleeAttack::Suspend()
{
    mActive = 0;
    if (mMove)
        mMove->Suspend();
}

void MeleeAttack::OnEvent(const EventMsg& event)
{
    if (mMove)
        mMove->OnEvent(event);
}

int32_t MeleeAttack::Run()
{
    if (mAborted)
        return TaskAborted;
    GameThing* target = Find(mTargetId);
    if (!target)
        return TaskDone;
    Creature* owner = AsCreature(GetOwner());
    if (!owner)
        return TaskAborted;
    const bool inReach = owner->IsWithinReach(target);
    if (!inReach && !mClosingIn)
        mClosingIn = 1;
    if (inReach)
    {
        const Vector3 at = target->GetPosition();
        if (!owner->IsFacing(at, std::numbers::pi_v<float> / 8.0f))
            owner->TurnToward(at, 0.0f);
        else if (mClosingIn)
        {
            if (!IsInvisibleCreature(*target))
                owner->CanMelee(target);
            mClosingIn = 0;
        }
        else if (!IsInvisibleCreature(*target))
            owner->CanMeleeWith(target, 1);
        return TaskRunning;
    }
    if (!mMove)
    {
        if (!mMayMove)
            return TaskAborted;
        mMove = std::make_unique<MoveToObject>(mAI, mOwnerId, mTargetId);
    }
    mMove->mReach = ApproachDistance();
    mMove->Run();
    return TaskRunning;
}

void MeleeAttack::SaveFields(ai::RecordWriter& out) const
{
    out.PutU32(static_cast<uint32_t>(mTargetId));
    SaveChild(out, mMove.get());
    out.PutU8(mClosingIn);
    out.PutU8(mMayMove);
}

bool MeleeAttack::LoadFields(ai::RecordReader& in)
{
    uint32_t target = 0;
    if (!in.GetU32(target) || !LoadChildAs(mAI, in, TaskMoveToObject, mMove) || !in.GetU8(mClosingIn) ||
        !in.GetU8(mMayMove))
        return false;
    mTargetId = static_cast<int32_t>(target);
    return true;
}
