/*
 * Two long-running tasks steer child tasks: a walk that keeps the owner near what it guards, and
 * an attack that takes over while a fight lasts. Run decides between them from the leash, the
 * guard circle and the brain's contacts, while OnEvent passes events down and can start a fight
 * between runs. A fight that ends or is dropped is released before the walking resumes. Saving
 * writes the children along with the guard, in the order the loaders read them back.
 */
#include "ai/GuardTasks.h"

#include "ai/AI.h"
#include "world/GameThing.h"

// kLeash2 is a squared 3D distance, so the leash is 500 units: a point 300 away across the ground
// and 400 higher is exactly on it and still counts as within.
bool IsBeyondLeash(const Vector3& owner, const Vector3& point)
{
    // The height difference counts, not the owner's height above zero.
    return (owner - point).LengthSquared() > GuardObject::kLeash2;
}

// ---- GuardObject

GuardObject::GuardObject(AI* ai, int32_t ownerId, int32_t guardedId)
    : Task(ai, TaskGuardObject, ownerId), mGuardedId(guardedId)
{
}

// Registers the owner as a guard with the guarded thing's brain; End and Abort withdraw it.
// EndFight comes through here too, so this must bear being called repeatedly on one task.
bool GuardObject::Start()
{
    Task::Start();
    GameThing* guarded = Find(mGuardedId);
    if (!guarded || !guarded->IsKind(ThingKind::VObject))
    {
        mAborted = 1;
        return false;
    }
    if (AI* brain = GetThingAI(guarded))
        brain->SetGuard(mOwnerId, true);
    // An attack still held here is started again; EndFight has already released its own before it
    // calls Start.
    if (mAttack)
        mAttack->Start();
    return true;
}

bool GuardObject::End()
{
    GameThing* guarded = Find(mGuardedId);
    if (!guarded || !guarded->IsKind(ThingKind::VObject))
        return false;
    if (AI* brain = GetThingAI(guarded))
        brain->SetGuard(mOwnerId, false);
    return true;
}

void GuardObject::Abort()
{
    // Any guarded thing with a brain forgets the guard, a building as well as a creature.
    if (AI* brain = GetThingAI(Find(mGuardedId)))
        brain->SetGuard(mOwnerId, false);
    if (mFollow)
        mFollow->Abort();
    if (mAttack)
        mAttack->Abort();
    mAborted = 1;
}

bool GuardObject::GetTargetPosition(Vector3& out) const
{
    GameThing* guarded = Find(mGuardedId);
    if (!guarded)
        return false;
    out = guarded->GetPosition();
    return true;
}

void GuardObject::EndFight()
{
    // Must go before Start below, which would otherwise start the finished attack again.
    mAttack.reset();
    // The follow walk was aimed before the fight; a new one plans from here.
    mFollow.reset();
    Start();
}

void GuardObject::Fight(int32_t enemyId)
{
    mAttack = std::make_unique<AttackObject>(mAI, mOwnerId, enemyId, true);
    mAttack->Start();
}

// A running fight comes first, then the search for new enemies, then the walk. The walk's result
// is ignored, so reaching the guarded thing does not end the guard.
int32_t GuardObject::Run()
{
    GameThing* guarded = Find(mGuardedId);
    GameThing* owner = GetOwner();
    if (!guarded || !owner)
        return TaskAborted;
    const Vector3 guardedAt = guarded->GetPosition();
    const bool beyond = IsBeyondLeash(owner->GetPosition(), guardedAt);
    if (mAttack)
    {
        // Measured to where the guarded thing stands now, so the fight is also dropped when that
        // thing walks off. While still beyond the leash, the next run seeks no enemy and only
        // follows.
        if (beyond)
        {
            EndFight();
            return TaskRunning;
        }
        if (!TaskEnds(mAttack->Run()))
            return TaskRunning;
        EndFight();
    }
    else if (!beyond && mAI)
    {
        const ContactInfo& contacts = mAI->GetContacts();
        // Nearest to the guarded thing, not to the owner.
        if (const int32_t enemy = contacts.NearestHostileTarget(guardedAt))
        {
            Fight(enemy);
            return TaskRunning;
        }
    }
    // EndFight above may just have set this, when its Start no longer found a guarded VObject.
    if (mAborted)
        return TaskAborted;
    if (!mFollow)
    {
        mFollow = std::make_unique<MoveToObject>(mAI, mOwnerId, mGuardedId);
        // Radii of 10 and 15 give a follow distance of 100 between the two centres.
        mFollowDistance = (owner->GetCollisionRadius() + guarded->GetCollisionRadius()) * kFollowFactor;
        mFollow->mReach = mFollowDistance;
    }
    mFollow->Run();
    return TaskRunning;
}

void GuardObject::OnEvent(const EventMsg& event)
{
    // The children hear the event first, so a fight begun below does not receive the blow that
    // caused it.
    if (mFollow)
        mFollow->OnEvent(event);
    if (mAttack)
        mAttack->OnEvent(event);
    if (event.code != GuardedAttackedEvt || !Find(event.id))
        return;
    // Every blow on the guarded thing tells again; a fight with that attacker goes on as it is.
    if (mAttack && mAttack->mTargetId == event.id && !mAttack->IsAborted())
        return;
    Fight(event.id);
}

void GuardObject::SaveFields(ai::RecordWriter& out) const
{
    out.PutU32(static_cast<uint32_t>(mGuardedId));
    out.PutF32(mFollowDistance);
    SaveChild(out, mFollow.get());
    SaveChild(out, mAttack.get());
}

bool GuardObject::LoadFields(ai::RecordReader& in)
{
    uint32_t guarded = 0;
    if (!in.GetU32(guarded) || !in.GetF32(mFollowDistance) ||
        !LoadChildAs(mAI, in, TaskMoveToObject, mFollow) || !LoadChildAs(mAI, in, TaskAttackObject, mAttack))
        return false;
    mGuardedId = static_cast<int32_t>(guarded);
    return true;
}

// ---- GuardPosition

GuardPosition::GuardPosition(AI* ai, int32_t ownerId, const Vector3& point)
    : Task(ai, TaskGuardPosition, ownerId), mPoint(point)
{
}

// An owner with a collision radius of 10 guards a circle of 100. Without an owner the radius is 0
// and Run takes the guard as outside.
float GuardPosition::GuardRadius() const
{
    GameThing* owner = GetOwner();
    return owner ? owner->GetCollisionRadius() * kRadiusFactor : 0.0f;
}

bool GuardPosition::Start()
{
    Task::Start();
    if (!mReturn)
    {
        mReturn = std::make_unique<MoveToPosition>(mAI, mOwnerId, mPoint, true);
        // Half the circle, so the way back aims well inside it: a guard radius of 100 gives a
        // reach of 50.
        mReturn->mReach = GuardRadius() * 0.5f;
    }
    mReturn->Start();
    if (mAttack)
        mAttack->Start();
    return true;
}

void GuardPosition::Abort()
{
    mAborted = 1;
    if (mReturn)
        mReturn->Abort();
}

void GuardPosition::Fight(int32_t enemyId)
{
    mAttack = std::make_unique<AttackObject>(mAI, mOwnerId, enemyId, true);
    mAttack->Start();
}

int32_t GuardPosition::Run()
{
    if (mAborted)
        return TaskAborted;
    GameThing* owner = GetOwner();
    const float radius = GuardRadius();
    const bool inside = owner && DistanceSquaredXY(owner->GetPosition(), mPoint) <= radius * radius;
    if (!inside)
    {
        // Only the first run outside plans the way back; later runs carry that walk on instead of
        // starting it over.
        if (mWasInside || !mReturn)
        {
            // Chased out: the fight stops, and the way back is planned from here.
            mWasInside = false;
            mAttack.reset();
            if (!mReturn)
            {
                mReturn = std::make_unique<MoveToPosition>(mAI, mOwnerId, mPoint, true);
                mReturn->mReach = radius * 0.5f;
            }
            mReturn->Start();
        }
        // Only a failed walk ends the guard; an aborted one still reads as running.
        return mReturn->Run() == TaskFailed ? TaskFailed : TaskRunning;
    }
    mWasInside = true;
    if (mAttack)
    {
        // The circle test above is flat but the leash is 3D, so with a guard radius up to 500 only
        // a height difference can trip this.
        if (IsBeyondLeash(owner->GetPosition(), mPoint))
        {
            mAttack.reset();
            Start();
            return TaskRunning;
        }
        if (TaskEnds(mAttack->Run()))
        {
            mAttack.reset();
            Start();
        }
        return TaskRunning;
    }
    if (mAI)
    {
        const ContactInfo& contacts = mAI->GetContacts();
        const int32_t enemy = contacts.NearestHostileTarget(mPoint);
        GameThing* found = Find(enemy);
        // The contacts rank by 3D distance to the point; this flat test then keeps the fight
        // inside the circle. Only that one nearest enemy is tried.
        if (found && DistanceSquaredXY(found->GetPosition(), mPoint) <= radius * radius)
            Fight(enemy);
    }
    return TaskRunning;
}

void GuardPosition::OnEvent(const EventMsg& event)
{
    // The fight's own walk needs its waypoints; the way back hears them only between fights.
    if (mAttack)
        mAttack->OnEvent(event);
    else if (event.code == WaypointReachedEvt && mReturn)
        mReturn->OnEvent(event);
    // The attacker itself may stand outside the circle. A fight already running is not switched to
    // it.
    if (event.code == AttackedEvt && !mAttack && mAI && mAI->GetContacts().Has(ContactInfo::HostileTargets) &&
        Find(event.id))
        Fight(event.id);
}

void GuardPosition::SaveFields(ai::RecordWriter& out) const
{
    out.PutVector(mPoint);
    SaveChild(out, mReturn.get());
    SaveChild(out, mAttack.get());
}

bool GuardPosition::LoadFields(ai::RecordReader& in)
{
    return in.GetVector(mPoint) && LoadChildAs(mAI, in, TaskMoveToPosition, mReturn) &&
           LoadChildAs(mAI, in, TaskAttackObject, mAttack);
}
