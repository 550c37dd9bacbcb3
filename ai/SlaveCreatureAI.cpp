/*
 * Think sets the priorities: winning over neutrals comes first, then one waiting order, then tasks
 * already queued, and only an idle creature looks for a fight or walks home. ScanContacts fills
 * mContacts, which WinOver and Engage read, so a decision is only as fresh as the last scan.
 * ExecuteOrder and Engage both act by adding tasks. An order also marks the home as unset, and the
 * next idle Think takes a new one.
 */
#include "ai/SlaveCreatureAI.h"

#include "ai/AttackObject.h"
#include "ai/CombatOdds.h"
#include "ai/GuardTasks.h"
#include "ai/MoveTasks.h"
#include "ai/Patrol.h"
#include "ai/RuneEffectTasks.h"
#include "ai/SimpleTasks.h"
#include "ai/WorkTasks.h"
#include "core/StringTable.h"
#include "server/ServerFacade.h"
#include "things/Creature.h"
#include "world/Actor.h"
#include "world/ThingSounds.h"

// The factor scales the sight range: a range of 40 at a factor of 0.5 looks 20 units out. An owner
// that is no actor leaves the contacts as they were.
void SlaveCreatureAI::ScanContacts()
{
    if (Actor* owner = AsActorThing(GetOwner()))
        mContacts.Refresh(owner->GetPosition(), ActorTimeOfDayFactor(*owner) * owner->Actor::s.mSightRange);
}

float SlaveCreatureAI::Nerve(const Creature& owner)
{
    const int32_t total = owner.VObject::s.mTotalHitPoints;
    const int32_t full = total != 0 ? owner.VObject::s.mCurHitPoints / total : 0;
    return owner.mFightBias - static_cast<float>(1 - full) * (1.0f - owner.mWoundBias);
}

SlaveCreatureAI::Choice SlaveCreatureAI::ChooseAgainstCreature(const Creature& owner, float ranged, float melee)
{
    if (owner.mMeleeMaxDamage[0] == 0 && owner.mMeleeMaxDamage[1] == 0 && !owner.HasProjectile())
        return Choice::Attack;
    // More nerve lowers the bar the odds must beat. A nerve of 0.2 gives (1 - 0.2) * 0.5 = 0.4:
    // ranged odds of 0.5 attack at once, while ranged 0.3 with melee 0.4 flees, since melee must
    // be above the bar, not level with it.
    const float threshold = (1.0f - Nerve(owner)) * 0.5f;
    if (ranged > threshold)
        return Choice::Attack;
    return melee <= threshold ? Choice::Flee : Choice::Attack;
}

void SlaveCreatureAI::Think()
{
    GameThing* owner = GetOwner();
    if (!owner)
        return;
    if (mContacts.Has(ContactInfo::AnyCreature))
        WinOver(*owner);
    // One order is taken on each call, ahead of the busy check below, so an order reaches the
    // creature even while tasks are queued.
    if (std::unique_ptr<Order> order = PopOrder())
    {
        ExecuteOrder(*order);
        return;
    }
    if (!mTasks.empty())
        return;
    // Home is taken only once the tasks have run out, so it is the place where the last order left
    // the creature, not where it was given.
    if (mHomeUnset)
    {
        mHomeUnset = 0;
        mHome = owner->GetPosition();
    }
    if (Engage(*owner))
        return;
    // kHomeSlack2 is a squared distance: 100 lets the creature stand up to 10 units from home, so
    // small shifts do not set it walking.
    if ((owner->GetPosition() - mHome).LengthSquared() > kHomeSlack2)
        AddTask(std::make_unique<MoveToPosition>(this, mOwnerId, mHome, true));
}

bool SlaveCreatureAI::Engage(GameThing& owner)
{
    Creature* self = AsCreature(&owner);
    const int32_t targetId = mContacts.NearestHostileTarget(owner.GetPosition());
    GameThing* target = Find(targetId);
    if (!targetId || !self)
    {
        // mVictory is cleared only when the motion is accepted; a refused one is tried again on a
        // later idle Think. The result stays false, so the walk home can still follow.
        if (!targetId && self && mVictory && self->PlayMotion(9, false, false))
        {
            mVictory = 0;
            thingsound::PlayAt(self->mVictorySound, owner.GetPosition());
        }
        return false;
    }
    if (!target)
        return false;
    bool attack = true;
    if (target->IsKind(ThingKind::Creature))
    {
        float ranged = 1.0f;
        float melee = 1.0f;
        ComputeCombatOdds(*self, *target, ranged, melee);
        attack = ChooseAgainstCreature(*self, ranged, melee) == Choice::Attack;
    }
    if (attack)
        AddTask(std::make_unique<AttackObject>(this, mOwnerId, targetId, true));
    else
    {
        // The flight point mirrors the enemy through the creature: standing at x = 10 with the
        // enemy at 14, it runs to 6, so the run is as long as the enemy was far.
        const Vector3 at = owner.GetPosition();
        const Vector3 away = at - (target->GetPosition() - at);
        ClearAll();
        AddTask(std::make_unique<MoveToPosition>(this, mOwnerId, away, true));
    }
    return true;
}

void SlaveCreatureAI::WinOver(GameThing& owner)
{
    const int32_t player = owner.GetPlayerId();
    const bool network = IsNetworkGame();
    // Creatures of player 0 never win others over. Outside a network game only player 1 and those
    // who pass the allied test with it do.
    if (player == 0 || (!network && player != 1 && !ArePlayersAllied(1, player, 8)))
        return;
    for (int32_t id : mContacts.mCreatures)
    {
        GameThing* creature = Find(id);
        if (!creature || creature->GetPlayerId() != 0)
            continue;
        SetObjectOwner(static_cast<uint32_t>(id), player);
        const String name(GetLocalizedString(creature->mName.CStr()));
        if (network)
            BroadcastText(GetLocalizedString("Seduction", name.CStr(), player));
        else
            BroadcastText(GetLocalizedString("WonOverCreature", name.CStr()));
    }
}

void SlaveCreatureAI::ExecuteOrder(const Order& order)
{
    // Set for every order, even one refused below because the creature cannot work, so the next
    // idle Think makes its current place home.
    mHomeUnset = 1;
    const Creature* creature = AsCreature(GetOwner());
    const bool canWork = creature && creature->mbCanWork;
    switch (order.code)
    {
    case OrderStop:
        if (!mTasks.empty())
            mTasks.front()->Abort();
        ClearAll();
        break;
    case OrderAttack: AddTask(std::make_unique<AttackObject>(this, mOwnerId, order.target, true)); break;
    case OrderGetRune:
        if (canWork)
            AddTask(std::make_unique<AcquireRuneTask>(this, mOwnerId, order.position, order.target));
        break;
    case OrderBuild:
        if (canWork)
            AddTask(std::make_unique<BuildObject>(this, mOwnerId, order.target, order.position));
        break;
    case OrderCollect:
        if (!canWork)
            break;
        if (order.target != 0)
            AddTask(std::make_unique<CollectCrystal>(this, mOwnerId, order.target));
        else
            AddTask(std::make_unique<CollectCrystal>(this, mOwnerId, order.position));
        break;
    case OrderHeal:
        if (canWork)
            AddTask(std::make_unique<Heal>(this, mOwnerId, order.target));
        break;
    case OrderGuardPosition: AddTask(std::make_unique<GuardPosition>(this, mOwnerId, order.position)); break;
    case OrderGuardObject: AddTask(std::make_unique<GuardObject>(this, mOwnerId, order.target)); break;
    case OrderPatrol:
    {
        std::vector<Vector3> points = order.waypoints;
        if (points.empty())
            points.push_back(order.position);
        // A patrol at the back of the queue is lengthened instead of queueing a second one;
        // order.flag then has no effect. The cast relies on the type check.
        if (!mTasks.empty() && mTasks.back()->GetType() == TaskPatrol)
        {
            auto& patrol = static_cast<Patrol&>(*mTasks.back());
            for (const Vector3& point : points)
                patrol.AddWaypoint(point);
        }
        else
            AddTask(std::make_unique<Patrol>(this, mOwnerId, points, order.flag != 0));
        break;
    }
    case OrderMove: AddTask(std::make_unique<MoveToPosition>(this, mOwnerId, order.position, true)); break;
    case OrderScatter:
    {
        GameThing* owner = GetOwner();
        AddTask(std::make_unique<Scatter>(this, mOwnerId, owner ? 10.0f * owner->GetCollisionRadius() : 100.0f));
        break;
    }
    case OrderHoldPosition: AddTask(std::make_unique<HoldPosition>(this, mOwnerId)); break;
    case OrderFrozen: InterruptWithTask(std::make_unique<Frozen>(this, mOwnerId, 20000)); break;
    case OrderDistracted: InterruptWithTask(std::make_unique<Distracted>(this, mOwnerId, 30000)); break;
    case OrderTraitor: InterruptWithTask(std::make_unique<Traitor>(this, mOwnerId, 30000)); break;
    case OrderTerrify: InterruptWithTask(std::make_unique<Terrify>(this, mOwnerId)); break;
    case OrderTerrified: InterruptWithTask(std::make_unique<Terrified>(this, mOwnerId, order.target)); break;
    default: break;
    }
}

void SlaveCreatureAI::HandleEvent(const EventMsg& event)
{
    if (event.code == DeathToInfidels)
        mVictory = 1;
    else if (event.code == WhereTheHellAmI)
        mHome = event.position;
    AI::HandleEvent(event);
}

void SlaveCreatureAI::SaveFields(ai::RecordWriter& out) const
{
    out.PutU8(mVictory);
    out.PutU8(mHomeUnset);
    out.PutVector(mHome);
}

bool SlaveCreatureAI::LoadFields(ai::RecordReader& in)
{
    return in.GetU8(mVictory) && in.GetU8(mHomeUnset) && in.GetVector(mHome);
}
