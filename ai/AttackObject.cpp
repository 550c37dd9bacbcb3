/*
 * Fights one target through a child task, either a melee or a missile attack, and forwards starts,
 * events, suspensions and aborts to it. Run checks its own reasons to stop before it runs the
 * child. A child that aborts is replaced by a fresh choice and the attack goes on, while any other
 * status of the child becomes the status of the attack. Without chasing there may be no child at
 * all, and Run then tries again on each call.
 */
#include "ai/AttackObject.h"

#include "ai/AI.h"
#include "ai/AttackTasks.h"
#include "ai/CombatOdds.h"
#include "ai/MoveTasks.h"
#include "things/Creature.h"
#include "world/Actor.h"
#include "world/GameThing.h"

AttackObject::AttackObject(AI* ai, int32_t ownerId, int32_t targetId, bool chase)
    : Task(ai, TaskAttackObject, ownerId), mTargetId(targetId), mChase(chase ? 1 : 0)
{
    if (ownerId == 0 && targetId == 0)
        return;  // made to be loaded
    GameThing* target = Find(targetId);
    // A missing or untargetable target marks the task aborted, so its first Run ends it and no
    // child is made.
    if (!target || (target->s.GetFlagsWord() & kTargetableFlag) == 0)
    {
        mAborted = 1;
        return;
    }
    mHomeId = ownerId;
    if (Actor* owner = AsActorThing(GetOwner()))
        mHomeRadius2 = owner->Actor::s.mSightRange * owner->Actor::s.mSightRange;
    ChooseChild();
}

// Without chasing, reach alone decides: a projectile is used only on a target out of reach. With
// chasing, odds and distance are weighed as well.
bool AttackObject::ChooseRanged(const Creature& owner, const GameThing& target, bool chase)
{
    if (!chase)
        return !owner.IsWithinReach(&target) && owner.HasProjectile();
    float ranged = 0.0f;
    float melee = 0.0f;
    if (target.IsKind(ThingKind::Creature))
        ComputeCombatOdds(const_cast<Creature&>(owner), const_cast<GameThing&>(target), ranged, melee);
    else
    {
        // Things other than creatures have no odds to compute. With a projectile, 1e10 beats half
        // of 1e9 and ranged stays possible; without one, 0 loses.
        ranged = owner.HasProjectile() ? 1e10f : 0.0f;
        melee = 1e9f;
    }
    // A quarter of the engage range: at range 8, a target within 2 units is fought hand to hand.
    const float close = owner.mEngageRange * 0.25f;
    // With neither of these melee values above zero, ranged is chosen before distance is looked
    // at.
    if (owner.mMeleeMaxDamage[0] == 0 && owner.mMeleeMaxDamage[1] == 0)
        return true;
    bool result = false;
    if (DistanceSquaredXY(owner.GetPosition(), target.GetPosition()) > close * close && melee * 0.5f < ranged)
    {
        // With two radii of 1 the sum is 2, so the squared distance must exceed 12, about 3.5
        // units. This distance includes height, unlike the one above.
        const float radii = owner.GetCollisionRadius() + target.GetCollisionRadius();
        if ((owner.GetPosition() - target.GetPosition()).LengthSquared() > 3.0f * radii * radii &&
            owner.HasProjectile())
            result = true;
        // Reach has the last word: a target that can be struck now is not shot at.
        if (owner.IsWithinReach(&target))
            result = false;
    }
    return result;
}

void AttackObject::ChooseChild()
{
    // The old child is gone even when no new one can be made, so callers must test mChild
    // afterwards.
    mChild.reset();
    const Creature* owner = AsCreature(GetOwner());
    GameThing* target = Find(mTargetId);
    if (!owner || !target)
        return;
    if (!mChase)
    {
        // A target out of reach of an owner without projectiles leaves no child.
        if (owner->IsWithinReach(target))
            mChild = MakeMeleeAttack(mAI, mOwnerId, mTargetId, false);
        else if (owner->HasProjectile())
            mChild = MakeMissileAttack(mAI, mOwnerId, mTargetId, false);
        return;
    }
    if (ChooseRanged(*owner, *target, true))
        mChild = MakeMissileAttack(mAI, mOwnerId, mTargetId, true);
    else
        mChild = MakeMeleeAttack(mAI, mOwnerId, mTargetId, false);
}

bool AttackObject::KeepsStayPutShooter() const
{
    // The type test must come before the cast to MissileAttack, which is itself unchecked.
    if (mChase || !mChild || mChild->IsAborted() || mChild->GetType() != TaskMissileAttack ||
        static_cast<const MissileAttack&>(*mChild).mMayMove)
        return false;
    Creature* owner = AsCreature(GetOwner());
    const GameThing* target = Find(mTargetId);
    return owner && target && ChooseRanged(*owner, *target, false);
}

bool AttackObject::Start()
{
    Task::Start();
    // Suspend clears mActive, which leads back here on resuming, so the time limit then starts
    // over.
    mTimer.Restart();
    if (mChild)
        mChild->Start();
    return true;
}

bool AttackObject::End()
{
    return mChild ? mChild->End() : false;
}

void AttackObject::Abort()
{
    // The child is aborted here but stays owned; Run checks mAborted before it would run it again.
    if (mChild)
        mChild->Abort();
    mAborted = 1;
}

void AttackObject::Suspend()
{
    mActive = 0;
    if (mChild)
        mChild->Suspend();
}

void AttackObject::OnEvent(const EventMsg& event)
{
    if (mChild)
        mChild->OnEvent(event);
}

bool AttackObject::GetTargetPosition(Vector3& out) const
{
    GameThing* target = Find(mTargetId);
    if (!target)
        return false;
    out = target->GetPosition();
    return true;
}

int32_t AttackObject::Run()
{
    // Covers a Run without a prior Start, as after a Suspend.
    if (!mActive)
        Start();
    if (mAborted)
        return TaskAborted;
    if (mTimed && mTimer.HasRunOut())
        return TaskDone;
    GameThing* owner = GetOwner();
    GameThing* target = Find(mTargetId);
    // The target is gone, so the owner is also stopped from driving towards where it was.
    if (!target)
    {
        if (Actor* actor = AsActorThing(owner))
            actor->StopDriveTo();
        return TaskDone;
    }
    if (owner == target)
        return TaskDone;
    // The task stays running while no attack is possible, so a target that later comes within
    // reach is still fought.
    if (!mChild)
    {
        ChooseChild();
        if (!mChild)
            return TaskRunning;
        mChild->Start();
    }
    const int32_t status = mChild->Run();
    if (status == TaskAborted)
    {
        // A shooter that may not move gives way on every update while its target is out of sight:
        // the one it has is kept rather than made anew each time.
        if (KeepsStayPutShooter())
        {
            static_cast<MissileAttack&>(*mChild).SetState(MissileAttack::Firing);
            return TaskRunning;
        }
        // The situation may have changed, so a missile attack can give way to melee or the
        // reverse. The new child is started now and first runs on the next call.
        ChooseChild();
        if (mChild)
            mChild->Start();
        return TaskRunning;
    }
    return status;
}

void AttackObject::SaveFields(ai::RecordWriter& out) const
{
    out.PutU32(static_cast<uint32_t>(mTargetId));
    out.PutU32(static_cast<uint32_t>(mHomeId));
    out.PutF32(mHomeRadius2);
    // The presence byte tells LoadFields whether a whole task record follows.
    out.PutU8(mChild ? 1 : 0);
    if (mChild)
        mChild->Save(out);
    // Appended: whether it chases and a traitor's time limit, which a loaded attack would otherwise lose.
    out.PutU8(mChase);
    out.PutU8(mTimed);
    mTimer.Save(out);
}

bool AttackObject::LoadFields(ai::RecordReader& in)
{
    uint32_t target = 0;
    uint32_t home = 0;
    uint8_t present = 0;
    if (!in.GetU32(target) || !in.GetU32(home) || !in.GetF32(mHomeRadius2) || !in.GetU8(present))
        return false;
    mTargetId = static_cast<int32_t>(target);
    mHomeId = static_cast<int32_t>(home);
    mChild.reset();
    if (present)
    {
        mChild = CreateFromBuffer(mAI, in);
        // Other task types are rejected, since a child is only ever one of these two attacks. An
        // absent child is no error: Run chooses one.
        if (!mChild || (mChild->GetType() != TaskMeleeAttack && mChild->GetType() != TaskMissileAttack))
        {
            mChild.reset();
            return in.Fail();
        }
    }
    return in.GetU8(mChase) && in.GetU8(mTimed) && mTimer.Load(in);
}

// The last flags of the two factories have opposite senses: true holds the melee attacker in place
// but lets the missile attacker move.
std::unique_ptr<Task> MakeMeleeAttack(AI* ai, int32_t ownerId, int32_t targetId, bool stayPut)
{
    return std::make_unique<MeleeAttack>(ai, ownerId, targetId, stayPut);
}

std::unique_ptr<Task> MakeMissileAttack(AI* ai, int32_t ownerId, int32_t targetId, bool mayMove)
{
    return std::make_unique<MissileAttack>(ai, ownerId, targetId, mayMove);
}
