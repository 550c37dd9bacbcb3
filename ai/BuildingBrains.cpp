/*
 * Gives buildings their behaviour: carrying out build orders, keeping a gun tower firing, and
 * setting off a mine. ScanContacts fills the contact lists around the tower or mine, and Think
 * reads those lists to choose a target. The tower turns its own choice into an attack order, so
 * ordered and self-chosen targets both become an Attack task in the same branch of Think. The mine
 * uses no task and acts directly from Think.
 */
#include "ai/BuildingBrains.h"

#include "ai/MoveTasks.h"
#include "server/ServerFacade.h"
#include "things/Building.h"
#include "things/BuildingKinds.h"
#include "world/GameThing.h"

namespace
{
// The kind bit is tested before the cast, and a null thing gives null, so callers can pass
// GetOwner() or a lookup result directly.
GunTower* AsGunTower(GameThing* thing)
{
    return thing && thing->IsKind(GunTower::kKindBit) ? static_cast<GunTower*>(thing) : nullptr;
}

Mine* AsMine(GameThing* thing)
{
    return thing && thing->IsKind(Mine::kKindBit) ? static_cast<Mine*>(thing) : nullptr;
}
}  // namespace

// ---- BuildingAI

BuildingAI::BuildCreature::BuildCreature(AI* ai, int32_t ownerId, int32_t prototype)
    : Task(ai, TaskBuildCreature, ownerId), mPrototype(prototype)
{
}

// Finishing depends on the event, not on the building's state: OnEvent sets mDone and the next Run
// reports it. Until then the task keeps running.
int32_t BuildingAI::BuildCreature::Run()
{
    if (mDone)
        return TaskDone;
    Building* building = AsBuilding(GetOwner());
    if (!building)
        return TaskAborted;
    // A non-zero mBuildPrototype means the building is already busy, perhaps with another
    // creature, so the request waits and is tried again on a later step.
    if (building->mBuildPrototype)
        return TaskRunning;
    building->BuildCreature(mPrototype);
    return TaskRunning;
}

void BuildingAI::BuildCreature::OnEvent(const EventMsg& event)
{
    if (event.code == BuildCompleteEvt)
        mDone = 1;
}

void BuildingAI::BuildCreature::SaveFields(ai::RecordWriter& out) const
{
    out.PutU32(static_cast<uint32_t>(mPrototype));
    out.PutU8(mDone);
}

bool BuildingAI::BuildCreature::LoadFields(ai::RecordReader& in)
{
    uint32_t prototype = 0;
    if (!in.GetU32(prototype) || !in.GetU8(mDone))
        return false;
    mPrototype = static_cast<int32_t>(prototype);
    return true;
}

// Takes at most one order per call. Any code other than OrderBuild is popped and dropped here.
void BuildingAI::Think()
{
    std::unique_ptr<Order> order = PopOrder();
    if (order && order->code == OrderBuild)
        AddTask(std::make_unique<BuildCreature>(this, mOwnerId, order->target));
}

// ---- GunTowerAI

GunTowerAI::Attack::Attack(AI* ai, int32_t targetId, int32_t towerId, int32_t leashId, float leashRadius2)
    : Task(ai, TaskGunTowerAttack, towerId), mTargetId(targetId), mTowerId(towerId), mLeashId(leashId),
      mLeashRadius2(leashRadius2)
{
}

// Leaves out untouched when the target is gone, so callers must check the result.
bool GunTowerAI::Attack::GetTargetPosition(Vector3& out) const
{
    GameThing* target = Find(mTargetId);
    if (!target)
        return false;
    out = target->GetPosition();
    return true;
}

// Ends when the target or tower disappears or the target leaves the leash circle. A target inside
// the leash but out of range does not end the task; the tower waits for it to come closer.
int32_t GunTowerAI::Attack::Run()
{
    if (mAborted)
        return TaskAborted;
    GameThing* target = Find(mTargetId);
    GameThing* tower = Find(mTowerId);
    if (!target || !tower)
        return TaskDone;
    GameThing* leash = Find(mLeashId);
    // The leash is compared as a squared distance in the ground plane, while the firing range
    // below uses the full three-dimensional distance.
    if (!leash || DistanceSquaredXY(leash->GetPosition(), target->GetPosition()) > mLeashRadius2)
        return TaskDone;
    float range = 1000.0f;
    GunTower* gun = AsGunTower(tower);
    if (gun)
        range = gun->GetTimeOfDayFactor() * gun->mRange;
    // Range alone decides: the line-of-fire test runs from the tower's centre to itself.
    if ((target->GetPosition() - tower->GetPosition()).LengthSquared() <= range * range && gun)
        gun->AttackStep(target);
    return TaskRunning;
}

void GunTowerAI::Attack::SaveFields(ai::RecordWriter& out) const
{
    out.PutU32(static_cast<uint32_t>(mTargetId));
    out.PutU32(static_cast<uint32_t>(mTowerId));
    out.PutU32(static_cast<uint32_t>(mLeashId));
    out.PutF32(mLeashRadius2);
}

bool GunTowerAI::Attack::LoadFields(ai::RecordReader& in)
{
    uint32_t target = 0;
    uint32_t tower = 0;
    uint32_t leash = 0;
    if (!in.GetU32(target) || !in.GetU32(tower) || !in.GetU32(leash) || !in.GetF32(mLeashRadius2))
        return false;
    mTargetId = static_cast<int32_t>(target);
    mTowerId = static_cast<int32_t>(tower);
    mLeashId = static_cast<int32_t>(leash);
    return true;
}

// The radius follows the time of day, just as the firing range in Attack::Run does, so the tower
// picks its own targets from about the area it can hit.
void GunTowerAI::ScanContacts()
{
    GunTower* tower = AsGunTower(GetOwner());
    if (tower)
        mContacts.Refresh(tower->GetPosition(), tower->GetTimeOfDayFactor() * tower->mRange);
}

// An order takes precedence and uses up the whole call. Only without one does the tower look for a
// target itself.
void GunTowerAI::Think()
{
    if (std::unique_ptr<Order> order = PopOrder())
    {
        if (order->code == OrderAttack)
        {
            GunTower* tower = AsGunTower(GetOwner());
            // The tower is its own leash, with its unscaled range squared. With a range of 200 the
            // limit is 40000; if the time-of-day factor were 0.5, a target at 150 would stay the
            // target but not be fired at.
            auto attack = std::make_unique<Attack>(this, order->target, mOwnerId, mOwnerId,
                                                   tower ? tower->mRange * tower->mRange : 0.0f);
            // Without a tower the task is still queued, but its first Run returns TaskAborted.
            if (!tower)
                attack->mAborted = 1;
            InterruptWithTask(std::move(attack));
        }
        else
            PlayerLogLine(GetOwnerPlayer(), "GunTower ai received order that it ignored");
        return;
    }
    if (!mContacts.Has(ContactInfo::HostileTargets))
        return;
    GameThing* owner = GetOwner();
    if (!owner)
        return;
    const Vector3 at = owner->GetPosition();
    int32_t target = 0;
    // An attack in progress is replaced only when its target is not a creature and a visible enemy
    // creature is near. An attack on a creature is left alone, so the tower does not keep
    // switching between creatures. Any other task in front means no new target.
    if (Task* front = FrontTask())
    {
        if (front->GetType() == TaskGunTowerAttack)
        {
            GameThing* current = Find(static_cast<Attack*>(front)->mTargetId);
            if (current && !current->IsKind(ThingKind::Creature) &&
                mContacts.Has(ContactInfo::VisibleEnemyCreatures))
                target = mContacts.Nearest(mContacts.mVisibleEnemyCreatures, at);
        }
    }
    else if (mContacts.Has(ContactInfo::VisibleEnemyCreatures))
        target = mContacts.Nearest(mContacts.mVisibleEnemyCreatures, at);
    else
        target = mContacts.Nearest(mContacts.mEnemyBuildings, at);
    // Nearest returns 0 when it finds nothing, so 0 stands for no target and no order is issued.
    if (target)
    {
        auto order = std::make_unique<Order>();
        order->code = OrderAttack;
        order->target = target;
        SetOrder(std::move(order));
    }
}

// ---- MinePlantAI

void MinePlantAI::ScanContacts()
{
    if (Mine* mine = AsMine(GetOwner()))
        mContacts.Refresh(mine->GetPosition(), mine->mBlastRadius);
}

// The scan covers the whole blast radius, but the mine waits until the nearest hostile target is
// within half of it. With a radius of 100, a target at 70 is noticed and one at 50 sets it off.
void MinePlantAI::Think()
{
    Mine* mine = AsMine(GetOwner());
    if (!mine || !mContacts.Has(ContactInfo::HostileTargets))
        return;
    GameThing* target = Find(mContacts.NearestHostileTarget(mine->GetPosition()));
    const float half = mine->mBlastRadius * 0.5f;
    // The id comes from an earlier scan, so the thing may be gone by now and is tested before use.
    if (target && DistanceSquaredXY(target->GetPosition(), mine->GetPosition()) <= half * half)
        mine->Explode();
}
