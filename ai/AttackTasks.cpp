/*
 * Runs a unit's attack as a task stepped through Run, which returns a status until the fight ends,
 * fails or is called off. The melee task walks until the target is in reach, turns to face it,
 * then strikes. The missile task switches between Firing and Repositioning: Fire aims and shoots,
 * RepositionStep drives the walk, and SetState is the way between them. Events reach the tasks
 * through OnEvent, where the missile task keeps a miss counter that a later Fire reads to decide
 * on a move. The fountain task reuses that machinery with its own Fire and its own end condition.
 * Targets are held by id and looked up again on use, so one that vanishes ends the task.
 */
#include "ai/AttackTasks.h"

#include <numbers>

#include "ai/AttackObject.h"
#include "ai/CombatOdds.h"
#include "core/Random.h"
#include "server/ServerFacade.h"
#include "things/BuildingKinds.h"
#include "things/Creature.h"
#include "world/Actor.h"
#include "world/Fountain.h"
#include "world/VObject.h"

namespace
{
// Status timer 0 marks invisibility while it is zero or more, so a timer at exactly 0.0 still
// hides the creature and only a negative one shows it.
bool IsInvisibleCreature(const GameThing& thing)
{
    return thing.IsKind(ThingKind::Creature) && static_cast<const VObject&>(thing).GetStatusTimer(0) >= 0.0f;
}
}  // namespace

MeleeAttack::MeleeAttack(AI* ai, int32_t ownerId, int32_t targetId, bool stayPut)
    : Task(ai, TaskMeleeAttack, ownerId), mTargetId(targetId), mMayMove(stayPut ? 0 : 1)
{
}

// The result is the distance at which the walk may stop. With an owner radius of 8 and a target
// radius of 10 it is 8 * 1.25 + 10 - 4 = 16. It is 0 when either side is gone.
float MeleeAttack::ApproachDistance() const
{
    GameThing* owner = GetOwner();
    GameThing* target = Find(mTargetId);
    if (!owner || !target)
        return 0.0f;
    return owner->GetCollisionRadius() * 1.25f + target->GetCollisionRadius() - 4.0f;
}

// An existing walk is kept, so starting again after Suspend does not build a second one. A missing
// target marks the task aborted, which the next Run reports.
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

// The order of the tests sets the result: a vanished target counts as done, a vanished owner as
// aborted. Out of reach, the task keeps running as long as the walk has not failed.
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
    // Being out of reach arms mClosingIn. The first step that is in reach and facing the target
    // then goes through CanMelee and clears it, and the steps after that use CanMeleeWith until
    // the target gets away again.
    if (!inReach && !mClosingIn)
        mClosingIn = 1;
    if (inReach)
    {
        const Vector3 at = target->GetPosition();
        // An eighth of pi is 22.5 degrees of tolerance. Turning takes up the whole step, so no
        // blow falls in a step that turns.
        if (!owner->IsFacing(at, std::numbers::pi_v<float> / 8.0f))
            owner->TurnToward(at, 0.0f);
        else if (mClosingIn)
        {
            // An invisible target is not struck, but the closing-in phase still ends here.
            if (!IsInvisibleCreature(*target))
                owner->CanMelee(target);
            mClosingIn = 0;
        }
        else if (!IsInvisibleCreature(*target))
        {
            // A creature with one blow keeps striking with it.
            owner->CanMeleeWith(target, owner->mMeleeRate[1] > 0.0f ? 1 : 0);
        }
        return TaskRunning;
    }
    // Run can get here without a walk, for instance when Start was not allowed to make one. A unit
    // told to stay put gives up instead of following its target.
    if (!mMove)
    {
        if (!mMayMove)
            return TaskAborted;
        mMove = std::make_unique<MoveToObject>(mAI, mOwnerId, mTargetId);
    }
    // Set anew at each step, because a walk made just above has no reach yet.
    mMove->mReach = ApproachDistance();
    // A walk that cannot get there (no path, or its path ends short of the target) fails the attack
    // rather than leaving the attacker standing out of reach for ever.
    const int32_t walk = mMove->Run();
    return walk == TaskFailed || walk == TaskAborted ? TaskFailed : TaskRunning;
}

// The order and widths here must match LoadFields exactly, since the record is read back by
// position.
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
    // The id is assigned only once all reads have succeeded. The walk and the flags are read
    // straight into their fields, so after a failed load the task is not to be used.
    mTargetId = static_cast<int32_t>(target);
    return true;
}

// ---- MissileAttack

MissileAttack::MissileAttack(AI* ai, int32_t ownerId, int32_t targetId, bool mayMove)
    : MissileAttack(ai, TaskMissileAttack, ownerId, targetId, mayMove)
{
}

MissileAttack::MissileAttack(AI* ai, TaskType type, int32_t ownerId, int32_t targetId, bool mayMove)
    : Task(ai, type, ownerId), mTargetId(targetId), mMayMove(mayMove ? 1 : 0)
{
}

// Takes the range from the owner's mEngageRange once, so a later change of that value has no
// effect until the next Start. The walk is replaced by one to the target's present position, but
// it does not move the unit until the state becomes Repositioning.
bool MissileAttack::Start()
{
    Task::Start();
    Creature* owner = AsCreature(GetOwner());
    if (!owner)
    {
        mAborted = 1;
        return false;
    }
    mRange = owner->mEngageRange;
    mMove.reset();
    GameThing* target = Find(mTargetId);
    if (!target)
    {
        mAborted = 1;
        return false;
    }
    mMove = std::make_unique<MoveToPosition>(mAI, mOwnerId, target->GetPosition(), true);
    mState = Firing;
    return true;
}

void MissileAttack::Suspend()
{
    mActive = 0;
    if (mMove)
        mMove->Suspend();
}

// The counter is cleared even when the state stays the same, so a caller that needs mMisses must
// read it before this call.
void MissileAttack::SetState(int32_t state)
{
    mMisses = 0;
    if (mState == Repositioning && state != Repositioning && mMove)
        mMove->Suspend();
    mState = state;
}

// Distance is measured in three dimensions. An actor's sight range and a gun tower's range are
// scaled by the time of day, and other attackers get the fixed default. This reach is separate
// from mRange, which the firing and walking steps use.
bool MissileAttack::IsLineOfFireClear(GameThing& attacker, const GameThing& target)
{
    float reach = kDefaultLineReach;
    if (Actor* actor = AsActorThing(&attacker))
        reach = ActorTimeOfDayFactor(*actor) * actor->Actor::s.mSightRange;
    else if (attacker.IsKind(GunTower::kKindBit))
    {
        const auto& tower = static_cast<const GunTower&>(attacker);
        reach = tower.GetTimeOfDayFactor() * tower.mRange;
    }
    // The ground test would run from the attacker's centre to itself: range alone decides.
    return (target.GetPosition() - attacker.GetPosition()).LengthSquared() <= reach * reach;
}

// Works in the ground plane by clearing d.z. For an owner at (0, 0), a target at (100, 0), a range
// of 200 and leftSide true, the side vector is (0, 1), so the first candidate is (100, 50) and the
// second (100, -50).
Vector3 MissileAttack::ChooseFiringPosition(const Vector3& owner, const Vector3& target, float range, bool leftSide,
                                            const TravelCost& travel)
{
    Vector3 d = target - owner;
    d.z = 0.0f;
    const float length = d.Length();
    // Beyond range, the target's own position is the goal, and the walk simply closes the gap.
    if (length > range)
        return target;
    const Vector3 side = d.Cross(Vector3(0.0f, 0.0f, leftSide ? -1.0f : 1.0f)).Normalized();
    const Vector3 first = target + side * (0.5f * length);
    const float firstCost = travel(first, owner);
    // Both sides are squared, so the cost may be up to about 1.73 times the straight distance, the
    // root of 3. The second side below is allowed about 2.24 times, the root of 5.
    if (firstCost * firstCost < 3.0f * (first - owner).LengthSquared())
        return first;
    const Vector3 second = target - side * (0.5f * length);
    const float secondCost = travel(second, owner);
    if (secondCost * secondCost < 5.0f * (second - owner).LengthSquared())
        return second;
    return target + d.Normalized() * (0.3f * length);
}

// The side is drawn at random on each call, so repeated moves do not always favour the same one.
// Only the walk's destination changes here; the caller must still call SetState(Repositioning) for
// the walk to be run.
void MissileAttack::MoveToFiringPosition(const GameThing& owner, const GameThing& target)
{
    const Vector3 at = ChooseFiringPosition(owner.GetPosition(), target.GetPosition(), mRange, RandomBool() != 0,
                                            GetTravelDistance);
    if (!mMove)
        mMove = std::make_unique<MoveToPosition>(mAI, mOwnerId, at, true);
    mMove->SetDestination(at, true);
}

// A suspended or new task starts itself here, and a failed Start ends it as done. The walk is
// ensured before the state is looked at, because Fire and RepositionStep use mMove without testing
// it.
int32_t MissileAttack::Run()
{
    if (!mActive && !Start())
        return TaskDone;
    GameThing* target = Find(mTargetId);
    if (!mMove)
    {
        if (!target)
            return TaskDone;
        mMove = std::make_unique<MoveToPosition>(mAI, mOwnerId, target->GetPosition(), true);
    }
    if (mAborted)
        return TaskAborted;
    if (mState == Firing)
    {
        Creature* owner = AsCreature(GetOwner());
        if (!owner || !target)
            return TaskDone;
        return Fire(*owner, *target);
    }
    if (mState == Repositioning)
        return RepositionStep();
    return TaskRunning;
}

// Three things come before a shot: backing off from a target that is too near, getting a line and
// facing, and moving after too many misses. Only a step that passes all of them reaches CanFireAt.
int32_t MissileAttack::Fire(Creature& owner, GameThing& target)
{
    const Vector3 at = target.GetPosition();
    // With a range of 400, a target within 100 is too close, and the retreat point below lies 300
    // from it on the owner's side.
    const float close = 0.25f * mRange;
    if (mMayMove && DistanceSquaredXY(owner.GetPosition(), at) <= close * close)
    {
        // Backing off from something at least as fast gains nothing. An owner with melee damage
        // aborts the shooting instead, while one without stays and goes on firing at close
        // quarters.
        const bool outpaced = target.IsKind(ThingKind::Mover) &&
                              static_cast<Mover&>(target).GetMaxSpeed() >= owner.GetMaxSpeed();
        if (outpaced)
        {
            if (owner.mMeleeMaxDamage[0] != 0 || owner.mMeleeMaxDamage[1] != 0)
                return TaskAborted;
        }
        else
        {
            Vector3 away = owner.GetPosition() - at;
            away.z = 0.0f;
            Vector3 point = at + away.Normalized() * (0.75f * mRange);
            point.z = at.z;
            // This flag makes RepositionStep finish the walk. Without it the move would stop at
            // the first step with the target in range, which at this distance is straight away.
            mbRepositioning = true;
            mMove->SetDestination(point, true);
            SetState(Repositioning);
            return TaskRunning;
        }
    }
    if (const int32_t status = AimStep(owner, target, at); status != TaskDone)
        return status;
    // SetState clears the counter, so the shooter gets another six misses at the new position
    // before it moves again.
    if (mMisses >= kMissesBeforeMove && mMayMove)
    {
        MoveToFiringPosition(owner, target);
        mbRepositioning = true;
        SetState(Repositioning);
        return TaskRunning;
    }
    // Each step spent aiming at an invisible creature counts as a miss, so a mobile shooter
    // changes position after six of them.
    if (target.IsKind(ThingKind::Creature) && static_cast<const VObject&>(target).GetStatusTimer(0) >= 0.0f)
    {
        ++mMisses;
        return TaskRunning;
    }
    owner.CanFireAt(&target);
    return TaskRunning;
}

// Without a line of fire, walks to a firing position (or gives up when it may not move); otherwise turns
// toward the target. TaskDone when the shooter is ready to fire.
int32_t MissileAttack::AimStep(Creature& owner, const GameThing& target, const Vector3& at)
{
    if (!IsLineOfFireClear(owner, target))
    {
        if (!mMayMove)
            return TaskAborted;
        // mbRepositioning is not set here, unlike in the moves made from Fire, so this walk may
        // end as soon as the target is within range and reach.
        MoveToFiringPosition(owner, target);
        SetState(Repositioning);
        return TaskRunning;
    }
    if (!owner.IsFacing(at, 0.0f))
    {
        owner.TurnToward(at, 0.0f);
        return TaskRunning;
    }
    return TaskDone;
}

// Advances the walk by one step and decides whether to go back to Firing. A walk that ends for any
// reason, failure included, returns to Firing, where the next Run tests the line again.
int32_t MissileAttack::RepositionStep()
{
    if (!mMayMove)
    {
        SetState(Firing);
        return TaskDone;
    }
    GameThing* owner = GetOwner();
    GameThing* target = Find(mTargetId);
    if (!owner || !target)
        return TaskDone;
    if (mMove->Run() != TaskRunning)
    {
        mbRepositioning = false;
        SetState(Firing);
        return TaskRunning;
    }
    // The walk goes on while the target is beyond mRange or while the move has to be completed.
    // Otherwise it is cut short once the line is clear.
    if (DistanceSquaredXY(owner->GetPosition(), target->GetPosition()) > mRange * mRange || mbRepositioning)
        return TaskRunning;
    if (IsLineOfFireClear(*owner, *target))
        SetState(Firing);
    return TaskRunning;
}

// Turns events into the miss counter that Fire compares with six. The walk gets each event first,
// whatever the state.
void MissileAttack::HandleShotEvent(const EventMsg& event, bool hitsCount)
{
    if (mMove)
        mMove->OnEvent(event);
    switch (event.code)
    {
    case AttackedEvt:
        // Being attacked puts the counter far above the threshold, so the next Fire that gets past
        // aiming moves at once if it may.
        if (event.id == mOwnerId)
            mMisses = 100000;
        break;
    case DeathToInfidels: ++mMisses; break;
    case DamageDone:
    {
        if (!hitsCount)
            break;
        GameThing* hit = Find(event.id);
        Creature* owner = AsCreature(GetOwner());
        if (!hit || !owner)
            break;
        const int32_t player = owner->GetPlayerId();
        const bool friendly = hit->GetPlayerId() == player || ArePlayersAllied(player, hit->GetPlayerId(), 2);
        // Hitting one's own or an allied thing forces a move in the same way, unless the owner is
        // a traitor. Only a hit on the intended target clears the counter; hits on other things
        // leave it alone.
        if (!owner->mbTraitor && friendly)
            mMisses = 10000;
        else if (event.id == mTargetId)
            mMisses = 0;
        break;
    }
    default: break;
    }
}

void MissileAttack::OnEvent(const EventMsg& event)
{
    HandleShotEvent(event, true);
}

void MissileAttack::SaveFields(ai::RecordWriter& out) const
{
    out.Put(static_cast<int16_t>(mState));
    out.PutU32(static_cast<uint32_t>(mTargetId));
    out.PutF32(mRange);
    SaveChild(out, mMove.get());
    out.PutI32(mMisses);
    out.PutU8(mMayMove);
}

bool MissileAttack::LoadFields(ai::RecordReader& in)
{
    // The state is stored in 16 bits but held in 32, so it is read into a local of the stored
    // width first.
    int16_t state = 0;
    uint32_t target = 0;
    if (!in.Get(state) || !in.GetU32(target) || !in.GetF32(mRange) ||
        !LoadChildAs(mAI, in, TaskMoveToPosition, mMove) || !in.GetI32(mMisses) || !in.GetU8(mMayMove))
        return false;
    mState = state;
    mTargetId = static_cast<int32_t>(target);
    return true;
}

// ---- SuckFountain

SuckFountain::SuckFountain(AI* ai, int32_t ownerId, int32_t fountainId, bool mayMove)
    : MissileAttack(ai, TaskSuckFountain, ownerId, fountainId, mayMove)
{
}

// Passing false makes damage events leave the counter alone, so hits on the fountain do not clear
// the misses.
void SuckFountain::OnEvent(const EventMsg& event)
{
    HandleShotEvent(event, false);
}

// Unlike the base version, being too close aborts a shooter that may not move, and a new
// destination is chosen beside the fountain rather than straight away from it.
int32_t SuckFountain::Fire(Creature& owner, GameThing& target)
{
    const Vector3 at = target.GetPosition();
    const float close = 0.25f * mRange;
    if (DistanceSquaredXY(owner.GetPosition(), at) <= close * close)
    {
        if (!mMayMove)
            return TaskAborted;
        MoveToFiringPosition(owner, target);
        SetState(Repositioning);
    }
    if (const int32_t status = AimStep(owner, target, at); status != TaskDone)
        return status;
    if (mMisses >= kMissesBeforeMove && mMayMove)
    {
        MoveToFiringPosition(owner, target);
        SetState(Repositioning);
    }
    const Fountain* fountain = target.IsKind(ThingKind::Fountain) ? static_cast<const Fountain*>(&target) : nullptr;
    // For a shooter that may move, the block above has just cleared the counter, so the miss test
    // ends the task only for one that must stay put. A sunk fountain ends it for both.
    if ((fountain && fountain->mState == Fountain::Sunk) || mMisses >= kMissesBeforeMove)
        return TaskDone;
    owner.CanFireAt(&target);
    return TaskRunning;
}
