/*
 * Each Think scans the things around the owner and turns the result into queued move tasks by
 * priority: a refuge first, then for a lord the MindLord, a threat or home, and for the others a
 * threat, wandering, or a guide and a goal. Urgent choices clear the queue before adding their own
 * walk. The owner is removed when it passes below y = 0 or comes close enough to a refuge. The
 * wander state and the remembered goal carry over between thinks and are saved.
 */
#include "ai/HumanAI.h"

#include "ai/MoveTasks.h"
#include "core/Random.h"
#include "server/ServerFacade.h"
#include "things/Creature.h"
#include "world/CollisionDetector.h"
#include "world/GameThing.h"
#include "world/World.h"

HumanAI::HumanAI(World* world, GameThing* owner, float interval)
    : AI(world, owner, interval), mGoalCheckTime(GameClockMs() + 1000)
{
    // The name settles the role once, at creation, and the spot where a lord is created becomes
    // the home it returns to when no MindLord or threat is near.
    if (owner && owner->mName == "HumanLord")
    {
        mLord = 1;
        mHome = owner->GetPosition();
    }
}

// Keeps Think from queueing the same walk again on each pass while its target stays the same.
bool HumanAI::HasMoveTo(int32_t targetId) const
{
    for (const auto& task : mTasks)
        if (task->GetType() == TaskMoveToObject && static_cast<const MoveToObject&>(*task).mTargetId == targetId)
            return true;
    return false;
}

void HumanAI::Flee(const GameThing& owner, const GameThing& threat)
{
    const Vector3 at = owner.GetPosition();
    // Mirrors the threat through the owner: with the owner at x = 100 and the threat at x = 130,
    // the walk goes to x = 70.
    AddTask(std::make_unique<MoveToPosition>(this, mOwnerId, at - (threat.GetPosition() - at), true));
}

void HumanAI::Wander(const GameThing& owner)
{
    // The fraction is cut off, so a draw of 0.6 gives 4 steps and one below 0.125 gives none,
    // which is how Think gets out of wandering.
    const int32_t steps = static_cast<int32_t>(Random::UnitFloat() * 8.0f);
    Vector3 point = owner.GetPosition();
    for (int32_t i = 0; i < steps; ++i)
    {
        // Each point is offset from the one before, so the walk drifts; the height stays the
        // owner's.
        point.x += Random::UnitFloat() * 100.0f - 50.0f;
        point.y += Random::UnitFloat() * 100.0f - 50.0f;
        AddTask(std::make_unique<MoveToPosition>(this, mOwnerId, point, true));
    }
}

// Keeps a found goal for kGoalCheckMs while the thing still exists. A search without a match
// leaves mGoalId at 0, so the next call searches again without waiting.
int32_t HumanAI::FindGoal()
{
    // The signed difference keeps this test right when the 32-bit millisecond clock wraps round.
    if (mGoalId && Find(mGoalId) && static_cast<int32_t>(mGoalCheckTime - GameClockMs()) > 0)
        return mGoalId;
    mGoalCheckTime = GameClockMs() + kGoalCheckMs;
    mGoalId = 0;
    if (!mWorld)
        return 0;
    for (GameThing* thing : mWorld->GetThingTable())
    {
        if (thing->GetPlayerId() == 5 && thing->mName == "Human" &&
            thing->IsKind(ThingKind::Creature | ThingKind::Scenery))
        {
            // The first match in table order is taken, not the nearest.
            mGoalId = thing->GetId();
            break;
        }
    }
    return mGoalId;
}

void HumanAI::Think()
{
    GameThing* owner = GetOwner();
    if (!owner)
        return;
    const Vector3 at = owner->GetPosition();
    if (at.y < 0.0f)
    {
        RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(mOwnerId));
        return;
    }
    GameThing* refuge = nullptr;
    GameThing* guide = nullptr;
    GameThing* threat = nullptr;
    GameThing* mindLord = nullptr;
    float refugeD = 0.0f;
    float guideD = 1e30f;
    float threatD = 1e30f;
    mLordNear = 0;
    if (CollisionDetector* detector = mWorld ? mWorld->GetCollisionDetector() : nullptr)
    {
        ChainHead chain;
        detector->QueryCircle(chain.mHead, at.x, at.y, at.z, kScanRadius);
        for (uint32_t e = chain.mHead; e != CollisionDetector::kEnd; e = CollisionDetector::ChainNext(e))
        {
            GameThing* thing = CollisionDetector::ChainThing(e);
            if (!thing || thing == owner)
                continue;
            // Squared distances are compared throughout; the 1e30 start values let the first
            // candidate win.
            const float d = (thing->GetPosition() - at).LengthSquared();
            if (thing->GetPlayerId() == 5)
            {
                // A refuge ends the scan: the first one in chain order is taken, not the nearest,
                // and a threat already seen no longer matters.
                if (!mLord && thing->IsKind(kRefugeKinds))
                {
                    refuge = thing;
                    refugeD = d;
                    break;
                }
                if (d < guideD)
                {
                    guide = thing;
                    guideD = d;
                }
                continue;
            }
            // Things of player 0 frighten only if they are creatures; those of other players count
            // whatever their kind.
            if (thing->GetPlayerId() == 0 && !thing->IsKind(ThingKind::Creature))
                continue;
            if (d < threatD)
            {
                threat = thing;
                threatD = d;
            }
            // A MindLord has also been weighed as a threat just above, but the lord branch tests
            // mindLord first, so within 375 units it is approached rather than fled.
            if (mLord && thing->mName == "MindLord" && d < 375.0f * 375.0f)
            {
                mLordNear = 1;
                mindLord = thing;
            }
        }
    }
    if (refuge)
    {
        // Collision radii of 10 and 2 give r = 15: closer than that the owner is taken in,
        // otherwise it walks there.
        const float r = refuge->GetCollisionRadius() + owner->GetCollisionRadius() + 3.0f;
        if (refugeD >= r * r)
        {
            ClearAll();
            AddTask(std::make_unique<MoveToObject>(this, mOwnerId, refuge->GetId()));
        }
        else
            RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(mOwnerId));
        return;
    }
    if (mLord)
    {
        ClearAll();
        if (mindLord)
        {
            AddTask(std::make_unique<MoveToObject>(this, mOwnerId, mindLord->GetId()));
            if (Creature* creature = AsCreature(owner))
                creature->mMotionTimer = 2.0f * mThinkInterval;
        }
        else if (threat)
            Flee(*owner, *threat);
        else
            AddTask(std::make_unique<MoveToPosition>(this, mOwnerId, mHome, true));
        return;
    }
    if (threat)
    {
        ClearAll();
        Flee(*owner, *threat);
        return;
    }
    if (!guide)
    {
        if (mWander)
        {
            ClearAll();
            Wander(*owner);
        }
        else if (Random::UnitFloat() < 0.7f)
        {
            // Toward the map's y = 0 edge; one such walk at a time.
            if (mTasks.empty())
                AddTask(std::make_unique<MoveToPosition>(this, mOwnerId, Vector3(at.x, 0.0f, at.z), true));
        }
        else
        {
            mWander = 1;
            ClearAll();
            Wander(*owner);
        }
        // The queue is empty here when Wander drew no steps; the next think without a guide then
        // chooses between the edge and wandering again.
        if (mWander && mTasks.empty())
            mWander = 0;
        return;
    }
    // A squared distance, so the guide is followed only within 10 units; otherwise the owner heads
    // for the goal.
    if (guideD < 100.0f)
    {
        if (!HasMoveTo(guide->GetId()))
            AddTask(std::make_unique<MoveToObject>(this, mOwnerId, guide->GetId()));
        return;
    }
    const int32_t goal = FindGoal();
    if (!goal)
        SendObjectCommand(static_cast<uint32_t>(mOwnerId), 1);
    else if (!HasMoveTo(goal))
        AddTask(std::make_unique<MoveToObject>(this, mOwnerId, goal));
}

void HumanAI::SaveFields(ai::RecordWriter& out) const
{
    out.PutU8(mWander);
    out.PutU8(mLord);
    out.PutU8(mLordNear);
    out.PutVector(mHome);
    out.PutU32(static_cast<uint32_t>(mGoalId));
    out.PutU32(mGoalCheckTime);
}

bool HumanAI::LoadFields(ai::RecordReader& in)
{
    uint32_t goal = 0;
    if (!in.GetU8(mWander) || !in.GetU8(mLord) || !in.GetU8(mLordNear) || !in.GetVector(mHome) ||
        !in.GetU32(goal) || !in.GetU32(mGoalCheckTime))
        return false;
    mGoalId = static_cast<int32_t>(goal);
    return true;
}
