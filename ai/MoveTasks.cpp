/*
 * Walking comes in two layers: MoveToPosition follows a planned path waypoint by waypoint, and
 * MoveToObject wraps one such walk and re-aims it as its target moves. Events only set flags or
 * timers, or ask for a new plan; Run then acts on them, advancing the path, reporting arrival or
 * dealing with a blocker. A walk stuck against something queues short detours on the brain, or an
 * attack once detours have been tried. Distances to a destination are taken in the ground plane,
 * so height does not hold up arrival.
 */
#include "ai/MoveTasks.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "ai/AI.h"
#include "ai/AttackObject.h"
#include "server/ServerFacade.h"
#include "terrain/PathFinding.h"
#include "terrain/QuadrantFile.h"
#include "terrain/Terrain.h"
#include "terrain/TerrainContext.h"
#include "things/Creature.h"
#include "world/Actor.h"
#include "world/CollisionDetector.h"
#include "world/VObject.h"
#include "world/World.h"

namespace
{
constexpr uint32_t kBuildingKind = ThingKind::Building;
constexpr int32_t kWeakHitPoints = 1000;

Vector3 OnGround(const Vector2& p, float z)
{
    return Vector3(p.x, p.y, z);
}
}  // namespace

Actor* AsActorThing(GameThing* thing)
{
    return thing && thing->IsKind(ThingKind::Actor) ? static_cast<Actor*>(thing) : nullptr;
}

// The factor applies strictly between sunset and sunrise on the cycle's clock; at other times, or
// without a terrain or cycle, the result is a neutral 1.
float ActorTimeOfDayFactor(const Actor& actor)
{
    Terrain* terrain = TheTerrainContext().mTerrain;
    DayNightCycle* cycle = terrain ? terrain->GetDayNightCycle() : nullptr;
    if (!cycle)
        return 1.0f;
    const float time = cycle->GetTime();
    return time > cycle->GetSunsetTime() && time < cycle->GetSunriseTime() ? actor.Actor::s.mTimeOfDayFactor : 1.0f;
}

float DistanceSquaredXY(const Vector3& a, const Vector3& b)
{
    const float dx = a.x - b.x;
    const float dy = a.y - b.y;
    return dx * dx + dy * dy;
}

// ---- MoveToPosition

MoveToPosition::MoveToPosition(AI* ai, int32_t ownerId, const Vector3& destination, bool exact)
    : Task(ai, TaskMoveToPosition, ownerId), mLastContactTime(GameClockMs()), mExact(exact ? 1 : 0),
      mDestination(destination)
{
    // A default reach scaled to the owner's size. Callers such as the guard tasks overwrite mReach
    // after construction.
    if (GameThing* owner = GetOwner())
        mReach = kReachFactor * owner->GetCollisionRadius();
}

// Plans afresh from where the owner stands now, so a walk resumed after Suspend does not follow
// its old path. False means that no path was found.
bool MoveToPosition::Start()
{
    Task::Start();
    SetDestination(mDestination, true);
    return !mbNoPath;
}

// Clearing mActive makes the next Run call Start, which plans again.
void MoveToPosition::Suspend()
{
    mActive = 0;
    if (Actor* owner = AsActorThing(GetOwner()))
        owner->StopDriveTo();
}

void MoveToPosition::Abort()
{
    if (Actor* owner = AsActorThing(GetOwner()))
        owner->StopDriveTo();
    mAborted = 1;
}

// Restarts the walk toward a new point, planned or in a straight line. The blocker's timer is left
// alone, so replanning on the spot does not hide that the owner is stuck.
void MoveToPosition::SetDestination(const Vector3& point, bool plan)
{
    mDestination = point;
    mWaypoint = 0;
    mWaypointReached = 0;
    mbAtBlocker = false;
    Actor* owner = AsActorThing(GetOwner());
    if (!owner)
        return;
    mPath.Clear();
    if (!plan)
    {
        // A path of one point makes Advance treat the straight drive as the last leg.
        mPath.Append(Vector2(point.x, point.y));
        owner->DriveToExact(point, false);
        return;
    }
    const Vector3& from = owner->GetPosition();
    if (!FindPath(Vector2(from.x, from.y), Vector2(point.x, point.y), mPath, false) || mPath.GetPointCount() == 0)
    {
        mbNoPath = true;
        return;
    }
    mbNoPath = false;
    DriveToPoint(*owner, 0, Vector2(from.x, from.y));
}

// Chooses between stopping exactly at a waypoint and passing through it; the last point and sharp
// turns need the exact stop. An index outside the path is ignored.
void MoveToPosition::DriveToPoint(Actor& owner, int32_t index, const Vector2& previous)
{
    const int32_t count = mPath.GetPointCount();
    if (index < 0 || index >= count)
        return;
    const Vector2 p = mPath.GetPoint(index);
    const Vector3& at = owner.GetPosition();
    const bool last = index == count - 1;
    const float dx = p.x - at.x;
    const float dy = p.y - at.y;
    bool turnsBack = false;
    // Within 0.1 units of the point the direction to it means little and its length nears zero, so
    // the turn is not tested.
    if (!last && dx * dx + dy * dy > 0.01f)
    {
        const float length = std::sqrt(dx * dx + dy * dy);
        const Vector2 next = mPath.GetPoint(index + 1);
        // A negative dot product means the next leg heads back. Going from (0,0) to (10,0), a next
        // point of (5,5) gives -5 and an exact stop, while (15,5) gives 5 and the owner drives
        // through.
        turnsBack = (next.x - p.x) * (dx / length) + (next.y - p.y) * (dy / length) < 0.0f;
    }
    // Only the last point takes the destination's height; those between keep the owner's.
    const Vector3 target = last ? Vector3(p.x, p.y, mDestination.z) : OnGround(p, at.z);
    if (last || turnsBack)
        owner.DriveToExact(target, mExact == 0);
    else
        owner.DriveTo(target, Vector2(p.x - previous.x, p.y - previous.y));
}

int32_t MoveToPosition::Advance()
{
    const int32_t count = mPath.GetPointCount();
    Actor* owner = AsActorThing(GetOwner());
    // Past the last waypoint there is nothing left to drive to, so the walk is done if the owner
    // is within reach and failed if it is not.
    if (mWaypoint >= count - 1)
    {
        if (owner && DistanceSquaredXY(owner->GetPosition(), mDestination) < mReach * mReach)
        {
            owner->StopDriveTo();
            return TaskDone;
        }
        return TaskFailed;
    }
    ++mWaypoint;
    if (owner)
        DriveToPoint(*owner, mWaypoint, mPath.GetPoint(mWaypoint - 1));
    // Cleared so that the next Run waits for a new waypoint event instead of skipping ahead.
    mWaypointReached = 0;
    return TaskRunning;
}

int32_t MoveToPosition::Run()
{
    if (!mActive)
        Start();
    GameThing* owner = GetOwner();
    if (!owner)
        return TaskAborted;
    // Arrival is tested before the abort flag, so a walk that is aborted or has no path still
    // reports done when the owner is already within reach.
    if (DistanceSquaredXY(owner->GetPosition(), mDestination) <= mReach * mReach)
    {
        if (Actor* actor = AsActorThing(owner))
            actor->StopDriveTo();
        return TaskDone;
    }
    if (mAborted || mbNoPath)
        return TaskAborted;
    // This may queue detours or an attack on the brain, or set mbAtBlocker, which is why the flag
    // is read right after.
    CheckBlocked(*owner);
    if (mbAtBlocker)
    {
        // Pushing on would only keep it treading against the thing for ever.
        if (Actor* actor = AsActorThing(owner))
            actor->StopDriveTo();
        return TaskDone;
    }
    if (mWaypointReached)
        return Advance();
    return TaskRunning;
}

void MoveToPosition::OnEvent(const EventMsg& event)
{
    switch (event.code)
    {
    case WaypointReachedEvt: mWaypointReached = 1; break;
    case CollisionEvt:
    {
        GameThing* other = Find(event.id);
        if (!other || (other->s.mCollisionType & CollisionType::ContactNoPush) != 0)
            break;
        mLastContactTime = GameClockMs();
        // Only the first contact names the blocker and starts its timer; later ones refresh just
        // mLastContactTime.
        if (mBlockedSince == 0)
        {
            mBlockerId = event.id;
            // Zero means not blocked, so a clock reading of 0 is stored as 1.
            mBlockedSince = std::max<uint32_t>(GameClockMs(), 1);
            if (GameThing* owner = GetOwner())
                mBlockedPosition = owner->GetPosition();
        }
        break;
    }
    case WhereTheHellAmI: SetDestination(mDestination, true); break;
    default: break;
    }
}

void MoveToPosition::CheckBlocked(GameThing& owner)
{
    if (mBlockedSince == 0)
        return;
    // Having moved far enough from the place of first contact, the owner is no longer stuck there.
    if ((owner.GetPosition() - mBlockedPosition).LengthSquared() > kForgetBlockerDistance2)
    {
        mBlockedSince = 0;
        mBlockerId = 0;
        return;
    }
    if (static_cast<int32_t>(GameClockMs() - mBlockedSince) > static_cast<int32_t>(kBlockedMs))
        Unstick(owner);
}

// Tries its ways out in order: forget a vanished blocker, attack a weak one, accept arrival if the
// destination lies within it, and otherwise queue detours around it.
void MoveToPosition::Unstick(GameThing& owner)
{
    GameThing* blocker = Find(mBlockerId);
    if (!blocker || !mAI)
    {
        mBlockedSince = 0;
        mLastContactTime = 0;
        mBlockerId = 0;
        return;
    }
    // Old detours go; this task is the front one and stays.
    mAI->DropTasksBehindFront([this](const Task& t)
                              { return &t != this && t.GetType() == TaskMoveToPosition &&
                                       static_cast<const MoveToPosition&>(t).mExact == 0; });

    const Creature* fighter = AsCreature(&owner);
    const bool canFight =
        fighter && (fighter->mMeleeMaxDamage[0] >= 1 || fighter->mMeleeMaxDamage[1] >= 1 || fighter->HasProjectile());
    // Weak means a creature or building below kWeakHitPoints; anything else is walked around.
    const bool weak = blocker->IsKind(ThingKind::VObject) &&
                      static_cast<const VObject*>(blocker)->VObject::s.mCurHitPoints < kWeakHitPoints &&
                      (blocker->IsKind(ThingKind::Creature) || blocker->IsKind(kBuildingKind));
    // Fighting is a last resort: two detours must have been counted, and the blocker must belong
    // to another player who is not an ally.
    if (mAI->mDetourCount > 1 && blocker->GetPlayerId() != owner.GetPlayerId() &&
        !ArePlayersAllied(blocker->GetPlayerId(), owner.GetPlayerId(), 2) && canFight && weak)
    {
        auto attack = std::make_unique<AttackObject>(mAI, mOwnerId, mBlockerId, true);
        // The raw pointer is kept because the move below empties the unique_ptr, while the task
        // still has to be started.
        Task* started = attack.get();
        mAI->InterruptWithTask(std::move(attack));
        started->Start();
        mAI->mDetourCount = 0;
        return;
    }
    const Vector3 blockerAt = blocker->GetPosition();
    // In the ground plane: a destination's height (0 on a patrol's points) says nothing about the blocker.
    if (DistanceSquaredXY(mDestination, blockerAt) <
        blocker->GetCollisionRadius() * blocker->GetCollisionRadius())
    {
        mbAtBlocker = true;
        return;
    }
    const Vector3 ownerAt = owner.GetPosition();
    // Horizontal and at right angles to the line between the two. With the owner at (0,0) and the
    // blocker at (10,0) it becomes (0,1).
    Vector3 side = CrossProduct(ownerAt - blockerAt, Vector3(0.0f, 0.0f, 1.0f));
    side.z = 0.0f;
    // With the two centres on one vertical line the side is zero and cannot be normalised.
    if (side.LengthSquared() > 0.0f)
        side.Normalize();
    const float rb = blocker->GetCollisionRadius();
    const float ro = owner.GetCollisionRadius();
    // Caps the queue, so that repeated blocking does not pile up detours.
    if (mAI->GetTasks().size() > kMaxTasksForDetour)
        return;
    // Detours are made with exact off, the mark by which the clean-up above recognises them. With
    // the owner at (0,0), the blocker at (10,0) and radii of 4 and 2, this point is (10,6) and p2
    // is (0,4).
    mAI->InterruptWithTask(std::make_unique<MoveToPosition>(mAI, mOwnerId, blockerAt + side * (rb + ro), false));
    const Vector3 p2 = ownerAt + side * rb;
    CollisionDetector* detector = GetWorld() ? GetWorld()->GetCollisionDetector() : nullptr;
    if (!detector || detector->IsSphereClear(p2, ro))
        mAI->InterruptWithTask(std::make_unique<MoveToPosition>(mAI, mOwnerId, p2, false));
    else
    {
        Vector3 away = ownerAt - blockerAt;
        if (away.LengthSquared() > 0.0f)
            away.Normalize();
        // With no room beside the owner it backs off by 0.3 of the blocker's radius: in the same
        // example p3 is (-1.2,0) and its sideways point (-1.2,6).
        const Vector3 p3 = ownerAt + away * rb * 0.3f;
        mAI->InterruptWithTask(std::make_unique<MoveToPosition>(mAI, mOwnerId, p3, false));
        mAI->InterruptWithTask(std::make_unique<MoveToPosition>(mAI, mOwnerId, p3 + side * (rb + ro), false));
    }
    ++mAI->mDetourCount;
}

void MoveToPosition::SaveFields(ai::RecordWriter& out) const
{
    out.PutVector(mDestination);
    out.PutF32(mReach);
    mPath.Write(&out.Bytes());
    out.PutU32(static_cast<uint32_t>(mWaypoint));
    out.PutU8(mWaypointReached);
    out.PutU8(mExact);
}

bool MoveToPosition::LoadFields(ai::RecordReader& in)
{
    if (!in.GetVector(mDestination) || !in.GetF32(mReach))
        return false;
    const std::string_view rest = in.Rest();
    OutlineCursor cursor(rest);
    mPath = Polyline2();
    if (!mPath.Read(cursor))
        return in.Fail();
    // The path was read through its own cursor, so the reader has to be moved past it before the
    // remaining fields.
    in.Skip(cursor.Offset());
    uint32_t waypoint = 0;
    if (!in.GetU32(waypoint) || !in.GetU8(mWaypointReached) || !in.GetU8(mExact))
        return false;
    // A stored waypoint beyond the path is refused. One equal to the count passes, and Advance
    // treats it as past the end.
    if (waypoint > static_cast<uint32_t>(std::max(mPath.GetPointCount(), 1)))
        return in.Fail();
    mWaypoint = static_cast<int32_t>(waypoint);
    return true;
}

// ---- MoveToObject

MoveToObject::MoveToObject(AI* ai, int32_t ownerId, int32_t targetId)
    : Task(ai, TaskMoveToObject, ownerId), mTargetId(targetId)
{
    if (GameThing* target = Find(targetId))
        mPlannedFor = target->GetPosition();
}

// Returns 0 to keep the present path, 1 to plan a new one and 2 to drive straight at the target. A
// target 150 away that moved 50 gives 2; one 500 away that moved 150 gives 1, but only 0 if it
// moved 50.
int32_t MoveToObject::ReplanRule(float targetGround, float waterLevel, float moved2, float distance2)
{
    // The half level is cut to a whole number from 0 to 255; the -1 passed when there is no
    // quadrant file becomes 0.
    const float half = static_cast<float>(std::clamp(static_cast<int32_t>(waterLevel * 0.5f), 0, 255));
    // Tested before the movement, so a target on such low ground gets a new plan on each run even
    // while it stands still.
    if (targetGround < half)
        return 1;
    if (moved2 < 1.0f)
        return 0;
    // Beyond 1400 units, movement of less than 400 is not worth a new path.
    if (distance2 > 1960000.0f && moved2 < 160000.0f)
        return 0;
    if (distance2 >= 40000.0f)
        return moved2 > 10000.0f ? 1 : 0;
    return moved2 >= 160000.0f ? 1 : 2;
}

bool MoveToObject::Start()
{
    if (mChild)
        mChild->Start();
    return Task::Start();
}

void MoveToObject::Suspend()
{
    mActive = 0;
    if (mChild)
        mChild->Suspend();
}

void MoveToObject::Abort()
{
    if (mChild)
        mChild->Abort();
    mAborted = 1;
}

void MoveToObject::OnEvent(const EventMsg& event)
{
    if (mChild)
        mChild->OnEvent(event);
}

bool MoveToObject::GetTargetPosition(Vector3& out) const
{
    GameThing* target = Find(mTargetId);
    if (!target)
        return false;
    out = target->GetPosition();
    return true;
}

int32_t MoveToObject::Run()
{
    if (mAborted)
        return TaskAborted;
    if (!mActive)
        Start();
    GameThing* owner = GetOwner();
    GameThing* target = Find(mTargetId);
    if (!owner)
        return TaskAborted;
    // The owner is stopped first, or it would go on driving to where the target last was.
    if (!target)
    {
        if (Actor* actor = AsActorThing(owner))
            actor->StopDriveTo();
        return TaskFailed;
    }
    const Vector3 aim = target->GetPosition();
    if (DistanceSquaredXY(owner->GetPosition(), aim) <= mReach * mReach)
    {
        if (Actor* actor = AsActorThing(owner))
            actor->StopDriveTo();
        return TaskDone;
    }
    if (!mChild)
    {
        mChild = std::make_unique<MoveToPosition>(mAI, mOwnerId, aim, true);
        mChild->mReach = mReach;
        mChild->SetDestination(aim, true);
        mPlannedFor = aim;
    }
    else
    {
        const Terrain* terrain = TheTerrainContext().mTerrain;
        const QuadrantFile* quadrants = GetCurrentQuadrantFile();
        const float ground = terrain ? terrain->GetHeight(aim.x, aim.y, mAimCell) : 0.0f;
        const float water = quadrants ? quadrants->GetWaterLevel() : -1.0f;
        // Movement is measured from the last plan, not the last run, so slow drift adds up until a
        // rule fires.
        const int32_t rule = ReplanRule(ground, water, (aim - mPlannedFor).LengthSquared(),
                                        (aim - owner->GetPosition()).LengthSquared());
        if (rule != 0)
        {
            mChild->SetDestination(aim, rule == 1);
            mPlannedFor = aim;
        }
    }
    return mChild->Run();
}

void MoveToObject::SaveFields(ai::RecordWriter& out) const
{
    out.PutU32(static_cast<uint32_t>(mTargetId));
    out.PutF32(mReach);
    SaveChild(out, mChild.get());
    out.PutVector(mPlannedFor);
}

bool MoveToObject::LoadFields(ai::RecordReader& in)
{
    uint32_t target = 0;
    if (!in.GetU32(target) || !in.GetF32(mReach) || !LoadChildAs(mAI, in, TaskMoveToPosition, mChild))
        return false;
    // The target id is taken over only after the child has loaded; mPlannedFor comes last, as
    // SaveFields writes it.
    mTargetId = static_cast<int32_t>(target);
    return in.GetVector(mPlannedFor);
}
