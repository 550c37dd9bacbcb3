/*
 * Leads the owner along the points of mRoute and lets work found on the way interrupt the walk. On
 * each run a side task in mSide goes first; with none, FindWork looks for some by the owner's
 * mode, and if nothing turns up the current point's own move runs. When that move ends, NextPoint
 * chooses the next index and AimCurrent plans from where the owner stands. mCurrent must be a
 * valid index into a route that is not empty, so Run leaves early when there is no route.
 */
#include "ai/Patrol.h"

#include <algorithm>

#include "ai/AI.h"
#include "ai/AttackObject.h"
#include "ai/AttackTasks.h"
#include "ai/RuneEffectTasks.h"
#include "ai/SimpleTasks.h"
#include "ai/WorkTasks.h"
#include "common/math/Geometry2.h"
#include "server/ServerFacade.h"
#include "things/Building.h"
#include "things/Creature.h"
#include "world/VObject.h"

namespace
{
constexpr float kFinishedBuilding = 0.999f;
// Lets a rounding error through: 4.99995 held still covers 5 required.
constexpr float kAnimaSlack = 0.0001f;

// A damaged thing of the player that the player holds the anima to heal.
bool NeedsHealing(GameThing* thing, int32_t player, const float anima[3])
{
    if (!thing || thing->GetPlayerId() != player || !thing->IsKind(ThingKind::VObject))
        return false;
    const auto* visual = static_cast<const VObject*>(thing);
    if (visual->VObject::s.mCurHitPoints >= visual->VObject::s.mTotalHitPoints)
        return false;
    for (int32_t colour = 0; colour < 3; ++colour)
        if (anima[colour] + kAnimaSlack < visual->GetRequiredAnima(colour))
            return false;
    return true;
}
}  // namespace

Patrol::Patrol(AI* ai, int32_t ownerId, const std::vector<Vector3>& points, bool loop)
    : Task(ai, TaskPatrol, ownerId), mLoop(loop ? 1 : 0)
{
    if (ownerId == 0)
    {
        mModeKnown = false;  // made to be loaded
        return;
    }
    mMode = ModeOf(GetOwner());
    for (const Vector3& point : points)
        AddWaypoint(point);
}

// Being able to work is asked first, so a crawler with mbCanWork set is a Worker; whatever matches
// neither test fights.
Patrol::Mode Patrol::ModeOf(const GameThing* owner)
{
    const Creature* creature = AsCreature(const_cast<GameThing*>(owner));
    if (creature && creature->mbCanWork)
        return Worker;
    if (owner && owner->IsKind(Crawler::kKindBit))
        return Sucker;
    return Fighter;
}

// The reach grows with the owner: a collision radius of 2 gives 2.5. Without an owner the move
// keeps the reach its constructor left.
void Patrol::AddWaypoint(const Vector3& point)
{
    auto move = std::make_unique<MoveToPosition>(mAI, mOwnerId, point, true);
    if (GameThing* owner = GetOwner())
        move->mReach = kPointReachFactor * owner->GetCollisionRadius();
    mRoute.push_back(std::move(move));
}

bool Patrol::Start()
{
    Task::Start();
    AimCurrent();
    if (mSide)
        mSide->Start();
    return true;
}

void Patrol::Suspend()
{
    mActive = 0;
    if (mSide)
        mSide->Suspend();
}

void Patrol::Abort()
{
    if (mSide)
        mSide->Abort();
    if (mCurrent >= 0 && mCurrent < static_cast<int32_t>(mRoute.size()))
        mRoute[static_cast<size_t>(mCurrent)]->Abort();
    mAborted = 1;
}

void Patrol::AimCurrent()
{
    if (mCurrent < 0 || mCurrent >= static_cast<int32_t>(mRoute.size()))
        return;
    MoveToPosition& move = *mRoute[static_cast<size_t>(mCurrent)];
    // The qualified call runs the base Start and skips MoveToPosition's override, so whether to
    // plan is settled below.
    move.Task::Start();
    // Standing on the point already: no path to plan; a one-point route stands here until pushed off.
    if (IsAt(move))
        move.mPath.Clear();
    else
        move.SetDestination(move.mDestination, true);
}

bool Patrol::IsAt(const MoveToPosition& move) const
{
    GameThing* owner = GetOwner();
    return owner && DistanceSquaredXY(owner->GetPosition(), move.mDestination) <= move.mReach * move.mReach;
}

// Measures from the leg between the previous and current points, so a long leg is not taken for
// straying: on a leg from (0,0) to (5000,0), an owner at (2500,900) is 900 off, under the limit of
// 1000 whose square is kStray2. Without a previous point the distance to the current one counts,
// height included.
bool Patrol::HasStrayed(const GameThing& owner) const
{
    const Vector3& at = owner.GetPosition();
    const Vector3& current = mRoute[static_cast<size_t>(mCurrent)]->mDestination;
    if (mRoute.size() > 1 && mPrevious >= 0 && mPrevious < static_cast<int32_t>(mRoute.size()))
    {
        const Vector3& previous = mRoute[static_cast<size_t>(mPrevious)]->mDestination;
        return DistanceSquaredPointSegment2(Vector2(at.x, at.y), Vector2(previous.x, previous.y),
                                            Vector2(current.x, current.y)) >= kStray2;
    }
    return (at - current).LengthSquared() >= kStray2;
}

// True means this run is spent: a side task waits in mSide for the next run, or tasks were handed
// to the brain.
bool Patrol::FindWork(GameThing& owner)
{
    if (!mAI)
        return false;
    switch (mMode)
    {
    case Fighter:
        if (const int32_t target = mAI->GetContacts().NearestHostileTarget(owner.GetPosition()))
        {
            mSide = std::make_unique<AttackObject>(mAI, mOwnerId, target, true);
            return true;
        }
        return false;
    case Worker: return FindWorkerTask(owner);
    case Sucker: return FindSuckerTask(owner);
    default: return false;
    }
}

// Crystals come before healing. The nearest patient wins among creatures and buildings together;
// on a tie the one met first stays, so creatures go ahead of buildings.
bool Patrol::FindWorkerTask(GameThing& owner)
{
    const ContactInfo& contacts = mAI->GetContacts();
    const Vector3 at = owner.GetPosition();
    if (const int32_t crystal = contacts.Nearest(contacts.mCrystals, at))
    {
        mSide = std::make_unique<CollectCrystal>(mAI, mOwnerId, crystal);
        return true;
    }
    const int32_t player = owner.GetPlayerId();
    float anima[3] = {};
    GetPlayerAnima(player, &anima[0], &anima[1], &anima[2]);
    int32_t best = 0;
    float bestDistance = 0.0f;
    const auto consider = [&](int32_t id)
    {
        GameThing* thing = Find(id);
        // Heal aborts when the patient is its owner, so the owner must not be picked.
        if (id == mOwnerId || !NeedsHealing(thing, player, anima))
            return;
        // Heal fails on an unfinished building, so picking one would waste the run.
        if (const Building* building = AsBuilding(thing);
            building && building->mBuildProgress < kFinishedBuilding)
            return;
        const float distance = (thing->GetPosition() - at).LengthSquared();
        if (best == 0 || distance < bestDistance)
        {
            best = id;
            bestDistance = distance;
        }
    };
    for (int32_t id : contacts.mCreatures)
        consider(id);
    for (int32_t id : contacts.mBuildings)
        consider(id);
    if (!best)
        return false;
    mSide = std::make_unique<Heal>(mAI, mOwnerId, best);
    return true;
}

// Drains a fountain once per sighting: mSucking is set with the task and cleared when no fountain
// is among the contacts, so one that stays in view is not drained again. mDrinkRun does the same
// for the trip to a processor.
bool Patrol::FindSuckerTask(GameThing& owner)
{
    const ContactInfo& contacts = mAI->GetContacts();
    const Vector3 at = owner.GetPosition();
    bool found = false;
    if (const int32_t fountain = contacts.Nearest(contacts.mFountains, at))
    {
        if (!mSucking)
        {
            mSide = std::make_unique<SuckFountain>(mAI, mOwnerId, fountain, true);
            mSucking = 1;
            found = true;
        }
    }
    else
        mSucking = 0;
    // Processors are the neutral side's; any creature that drained a fountain may drink there.
    int32_t processor = 0;
    float processorDistance = 0.0f;
    for (int32_t id : contacts.mPlayer5)
    {
        GameThing* thing = Find(id);
        if (!thing || thing->mName != "Processor")
            continue;
        const float distance = (thing->GetPosition() - at).LengthSquared();
        if (processor == 0 || distance < processorDistance)
        {
            processor = id;
            processorDistance = distance;
        }
    }
    if (!processor)
        mDrinkRun = 0;
    else if (!mDrinkRun)
    {
        mDrinkRun = 1;
        mAI->InterruptWithTask(std::make_unique<Frozen>(mAI, mOwnerId, kProcessorPauseMs));
        auto walk = std::make_unique<MoveToObject>(mAI, mOwnerId, processor);
        // Stops at the edges, not the centres: radii of 2 and 8 give 2.5 + 8 = 10.5.
        walk->mReach = kPointReachFactor * owner.GetCollisionRadius() + Find(processor)->GetCollisionRadius();
        mAI->InterruptWithTask(std::move(walk));
        found = true;
    }
    return found;
}

// A loop of three points goes 0, 1, 2, 0; otherwise the route goes 0, 1, 2, 1, 0, with mDirection
// turned on arrival at either end. mPrevious is set along with each step, since HasStrayed needs
// both ends of the leg.
void Patrol::NextPoint()
{
    const int32_t last = static_cast<int32_t>(mRoute.size()) - 1;
    if (mLoop)
    {
        mPrevious = mCurrent;
        mCurrent = mCurrent >= last ? 0 : mCurrent + 1;
        return;
    }
    const int32_t direction = mDirection;
    if (direction == 0 && mCurrent < last)
    {
        mPrevious = mCurrent;
        ++mCurrent;
    }
    else if (direction == 1 && mCurrent > 0)
    {
        mPrevious = mCurrent;
        --mCurrent;
    }
    if (mCurrent == 0 || mCurrent == last)
        mDirection = direction == 0 ? 1 : 0;
}

int32_t Patrol::Run()
{
    if (mAborted)
        return TaskAborted;
    GameThing* owner = GetOwner();
    if (!owner)
        return TaskAborted;
    if (!mModeKnown)
    {
        mModeKnown = true;
        mMode = ModeOf(owner);
    }
    const bool hasRoute = !mRoute.empty();
    if (mSide)
    {
        // Straying ends the side work before it runs again; the walk back to the current point
        // goes to the brain as an interrupting task.
        if (hasRoute && HasStrayed(*owner))
        {
            mSide.reset();
            const Vector3 back = mRoute[static_cast<size_t>(mCurrent)]->mDestination;
            if (mAI)
                mAI->InterruptWithTask(std::make_unique<MoveToPosition>(mAI, mOwnerId, back, true));
            return TaskRunning;
        }
        if (!mSide->IsActive())
            mSide->Start();
        if (!TaskEnds(mSide->Run()))
            return TaskRunning;
        mSide->End();
        mSide.reset();
        // The work may have moved the owner, so the old path need not start where it stands now;
        // the route move then runs in this same pass.
        AimCurrent();
    }
    else if (FindWork(*owner))
        return TaskRunning;
    if (!hasRoute)
        return TaskRunning;
    MoveToPosition& move = *mRoute[static_cast<size_t>(mCurrent)];
    // An owner pushed off its point has an empty path and needs a new plan. HasNoPath is asked so
    // that a failed plan is not repeated on each run.
    if (move.mPath.GetPointCount() == 0 && !move.HasNoPath() && !IsAt(move))
        AimCurrent();
    if (!TaskEnds(move.Run()))
        return TaskRunning;
    NextPoint();
    AimCurrent();
    return TaskRunning;
}

void Patrol::OnEvent(const EventMsg& event)
{
    if (mSide)
        mSide->OnEvent(event);
    else if (mCurrent >= 0 && mCurrent < static_cast<int32_t>(mRoute.size()))
        mRoute[static_cast<size_t>(mCurrent)]->OnEvent(event);
    // A Sucker does not look for enemies in FindWork, so it hits back when struck; the attack
    // replaces whatever mSide holds.
    if (mMode != Sucker || event.code != AttackedEvt)
        return;
    GameThing* owner = GetOwner();
    GameThing* attacker = Find(event.id);
    if (owner && attacker && attacker->GetPlayerId() != owner->GetPlayerId())
        mSide = std::make_unique<AttackObject>(mAI, mOwnerId, event.id, true);
}

// LoadFields reads in this same order, so change both together. mMode, mSucking and mDrinkRun are
// not written; a previous index of -1 goes out as 0xFFFFFFFF and casts back.
void Patrol::SaveFields(ai::RecordWriter& out) const
{
    out.PutU32(static_cast<uint32_t>(mCurrent));
    out.PutU32(static_cast<uint32_t>(mPrevious));
    out.PutU8(mLoop);
    out.PutU32(static_cast<uint32_t>(mDirection));
    out.PutU32(static_cast<uint32_t>(mRoute.size()));
    for (const auto& move : mRoute)
        move->Save(out);
    SaveChild(out, mSide.get());
}

bool Patrol::LoadFields(ai::RecordReader& in)
{
    uint32_t current = 0;
    uint32_t previous = 0;
    uint32_t direction = 0;
    uint32_t count = 0;
    if (!in.GetU32(current) || !in.GetU32(previous) || !in.GetU8(mLoop) || !in.GetU32(direction) ||
        !in.GetU32(count))
        return false;
    // Each point is a whole walk record.
    if (count > in.Remaining() / Task::kCommonBytes)
        return in.Fail();
    mRoute.clear();
    for (uint32_t i = 0; i < count; ++i)
    {
        std::unique_ptr<Task> move = CreateFromBuffer(mAI, in);
        if (!move || move->GetType() != TaskMoveToPosition)
            return in.Fail();
        mRoute.emplace_back(static_cast<MoveToPosition*>(move.release()));
    }
    const int32_t points = static_cast<int32_t>(count);
    mCurrent = static_cast<int32_t>(current);
    mPrevious = static_cast<int32_t>(previous);
    mDirection = direction != 0 ? 1 : 0;
    // Indexes from a record are checked before use: with three points, current may be 0 to 2 and
    // previous -1 to 2. An empty route needs current 0 and allows previous -1 or 0.
    if ((points > 0 && (mCurrent < 0 || mCurrent >= points)) || (points == 0 && mCurrent != 0) ||
        mPrevious < -1 || mPrevious >= std::max(points, 1))
        return in.Fail();
    mSide.reset();
    uint8_t present = 0;
    if (!in.GetU8(present))
        return false;
    if (present)
    {
        mSide = CreateFromBuffer(mAI, in);
        if (!mSide)
            return in.Fail();
    }
    mModeKnown = false;
    return true;
}
