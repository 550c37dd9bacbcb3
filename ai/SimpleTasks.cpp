/*
 * Runs four short orders: scatter away from a threat, heal a thing, hold a position and follow a
 * thing. Things are held by id and looked up again when needed, so one that has gone is noticed
 * before it is used. Scatter and Heal walk through a child move and HoldPosition fights through a
 * child attack, each made on demand and saved with the task; Follow drives the actor itself. Heal
 * also spends the player's anima as it goes.
 */
#include "ai/SimpleTasks.h"

#include <algorithm>
#include <cmath>

#include "ai/AI.h"
#include "common/math/MathCore.h"
#include "core/Random.h"
#include "server/ServerFacade.h"
#include "things/Building.h"
#include "things/Creature.h"
#include "world/Actor.h"
#include "world/ThingLimits.h"
#include "world/ThingMessage.h"
#include "world/VObject.h"

// ---- Scatter

Scatter::Scatter(AI* ai, int32_t ownerId, float distance) : Task(ai, TaskScatter, ownerId), mDistance(distance) {}

Scatter::Scatter(AI* ai) : Task(ai, TaskScatter, 0)
{
    // A loaded scatter without its walk runs as far as an ordered one.
    if (GameThing* owner = GetOwner())
        mDistance = 10.0f * owner->GetCollisionRadius();
}

void Scatter::Abort()
{
    if (mChild)
        mChild->Abort();
}

// The first run chooses the direction and starts the walk; later runs hand back the walk's own
// status, which is how the scatter ends.
int32_t Scatter::Run()
{
    if (mChild)
    {
        const int32_t status = mChild->Run();
        if (status == TaskDone)
            mChild->End();
        return status;
    }
    GameThing* owner = GetOwner();
    if (!owner || !mAI)
        return TaskAborted;
    const ContactInfo& contacts = mAI->GetContacts();
    const Vector3 at = owner->GetPosition();
    // Runs from the nearest visible enemy creature, else from the nearest other creature, else in
    // a random direction.
    int32_t from = contacts.Nearest(contacts.mVisibleEnemyCreatures, at);
    if (!from)
        from = contacts.Nearest(contacts.mCreatures, at, mOwnerId);
    Vector3 direction(0.0f, 0.0f, 0.0f);
    if (GameThing* threat = Find(from))
        direction = at - threat->GetPosition();
    else
        direction = Vector3(Random::Range(-1.0f, 1.0f), Random::Range(-1.0f, 1.0f), 0.0f);
    // At (10,0) with the threat at (6,0) and mDistance 20, the goal is (30,0). On the very same
    // spot the direction stays zero and the goal is where the owner stands.
    if (direction.LengthSquared() > 0.0f)
        direction.Normalize();
    mChild = std::make_unique<MoveToPosition>(mAI, mOwnerId, at + direction * mDistance, true);
    mChild->Start();
    return TaskRunning;
}

void Scatter::SaveFields(ai::RecordWriter& out) const
{
    SaveChild(out, mChild.get());
}

bool Scatter::LoadFields(ai::RecordReader& in)
{
    return LoadChildAs(mAI, in, TaskMoveToPosition, mChild);
}

// ---- Heal

Heal::Heal(AI* ai, int32_t ownerId, int32_t patientId) : Task(ai, TaskHeal, ownerId), mPatientId(patientId) {}

// Twice the sum of both radii, measured between centres: radii of 1 and 3 give 8.
float Heal::HealReach() const
{
    GameThing* patient = Find(mPatientId);
    GameThing* owner = GetOwner();
    if (!patient)
        return 0.0f;
    return 2.0f * (patient->GetCollisionRadius() + (owner ? owner->GetCollisionRadius() : 0.0f));
}

bool Heal::Start()
{
    Task::Start();
    mTimer.Restart();
    if (!mChild)
    {
        mChild = std::make_unique<MoveToObject>(mAI, mOwnerId, mPatientId);
        mChild->mReach = HealReach();
    }
    GameThing* patient = Find(mPatientId);
    const Building* building = AsBuilding(patient);
    return patient && !(building && !building->IsFinished());
}

void Heal::Abort()
{
    mAborted = 1;
    if (mChild)
        mChild->Abort();
}

void Heal::OnEvent(const EventMsg& event)
{
    if (mChild)
        mChild->OnEvent(event);
}

bool Heal::GetTargetPosition(Vector3& out) const
{
    GameThing* patient = Find(mPatientId);
    if (!patient)
        return false;
    out = patient->GetPosition();
    return true;
}

// Points healed in ms at rate per second, capped at what is missing: 50 a second for 100 ms is 5.
// A step below kMinStep gives 0 and, as Run then leaves the timer alone, the time adds up for a
// later run. The last missing points pass however few they are.
int32_t Heal::StepAmount(float rate, uint32_t ms, int32_t missing)
{
    const int32_t amount = std::min(TruncateFloatToInt(rate * static_cast<float>(ms) * 0.001f), missing);
    if (amount < kMinStep && amount != missing)
        return 0;
    return amount;
}

int32_t Heal::Run()
{
    if (mAborted)
        return TaskAborted;
    GameThing* patient = Find(mPatientId);
    GameThing* owner = GetOwner();
    // The kind must be known before the cast to VObject below.
    if (!patient || !owner || patient == owner || !patient->IsKind(ThingKind::VObject))
        return TaskAborted;
    // An unfinished building cannot be healed: its hit points follow its payments.
    if (const Building* building = AsBuilding(patient); building && !building->IsFinished())
        return TaskFailed;
    if (!mChild)
    {
        mChild = std::make_unique<MoveToObject>(mAI, mOwnerId, mPatientId);
        mChild->mReach = HealReach();
    }
    // The walk runs on each pass, so a patient that moves off is followed; healing stops and
    // mInRange is cleared until the walk is done again.
    const int32_t walk = mChild->Run();
    if (walk != TaskDone)
    {
        mInRange = 0;
        return walk;
    }
    // Time spent walking must not count as healing time.
    if (!mInRange)
    {
        mInRange = 1;
        mTimer.Restart();
    }
    auto* visual = static_cast<VObject*>(patient);
    const int32_t total = visual->VObject::s.mTotalHitPoints;
    const int32_t current = visual->VObject::s.mCurHitPoints;
    if (current < total)
    {
        const Creature* healer = AsCreature(owner);
        const float rate = healer ? healer->mHealRate : 0.0f;
        // One step heals at most what a damage word carries.
        const int32_t amount = StepAmount(rate, GameClockMs() - mTimer.start,
                                          std::min(total - current, thinglimit::kDamageWordAmount));
        if (amount > 0)
        {
            float cost[3] = {};
            for (int32_t i = 0; i < 3; ++i)
            {
                const float required = visual->GetRequiredAnima(i);
                // A full heal costs half the required anima: 40 required, 200 total and a step of
                // 10 cost 40 / 200 * 10 * 0.5 = 1.
                if (required > 0.0001f && total > 0)
                    cost[i] = required / static_cast<float>(total) * static_cast<float>(amount) * 0.5f;
            }
            if (SetPlayerAnimaValues(owner->GetPlayerId(), cost[0], cost[1], cost[2]))
            {
                // Healing is sent as negative damage, with the points scaled by 256: 10 points
                // give -2560.
                PostThingMessage(patient, ThingMsgDamage, static_cast<intptr_t>(-amount * 256), mOwnerId);
                PostThingMessage(owner, ThingMsgExperience, amount, 0);
            }
            else if (mStopWhenPoor)
                return TaskDone;
            // Also restarts after a refused payment, so the next try waits for a new step.
            mTimer.Restart();
        }
    }
    return visual->VObject::s.mCurHitPoints < visual->VObject::s.mTotalHitPoints ? TaskRunning : TaskDone;
}

void Heal::SaveFields(ai::RecordWriter& out) const
{
    SaveChild(out, mChild.get());
    out.PutU32(static_cast<uint32_t>(mPatientId));
    mTimer.Save(out);
    out.PutU8(mInRange);
    out.PutU8(mStopWhenPoor);
}

bool Heal::LoadFields(ai::RecordReader& in)
{
    uint32_t patient = 0;
    if (!LoadChildAs(mAI, in, TaskMoveToObject, mChild) || !in.GetU32(patient) || !mTimer.Load(in) ||
        !in.GetU8(mInRange) || !in.GetU8(mStopWhenPoor))
        return false;
    mPatientId = static_cast<int32_t>(patient);
    return true;
}

// ---- HoldPosition

HoldPosition::HoldPosition(AI* ai, int32_t ownerId) : Task(ai, TaskHoldPosition, ownerId) {}

bool HoldPosition::Start()
{
    // Never marked active: the brain calls this again on every update, so the unit stays stopped.
    if (Actor* owner = AsActorThing(GetOwner()))
        owner->StopDriveTo();
    return true;
}

void HoldPosition::OnEvent(const EventMsg& event)
{
    if (mChild)
        mChild->OnEvent(event);
}

// Returns TaskRunning on each path, so holding does not end by itself.
int32_t HoldPosition::Run()
{
    GameThing* owner = GetOwner();
    if (!owner || !mAI)
        return TaskRunning;
    const ContactInfo& contacts = mAI->GetContacts();
    const Vector3 at = owner->GetPosition();
    if (mChild)
    {
        GameThing* current = Find(mChild->mTargetId);
        if (current && contacts.Has(ContactInfo::HostileTargets))
        {
            // Turns to another target when its squared distance less the current one's is under
            // kSwitchMargin2; the old attack is replaced by a new one.
            const int32_t nearest = contacts.Nearest(contacts.mHostileTargets, at);
            GameThing* other = Find(nearest);
            if (other && other != current &&
                (other->GetPosition() - at).LengthSquared() - (current->GetPosition() - at).LengthSquared() <
                    kSwitchMargin2)
                mChild = std::make_unique<AttackObject>(mAI, mOwnerId, nearest, false);
        }
        // An attack that ends in whatever way is dropped, and the next run looks for a new target.
        if (mChild->Run() != TaskRunning)
            mChild.reset();
    }
    else if (const int32_t nearest = contacts.NearestHostileTarget(at))
        mChild = std::make_unique<AttackObject>(mAI, mOwnerId, nearest, false);
    return TaskRunning;
}

void HoldPosition::SaveFields(ai::RecordWriter& out) const
{
    SaveChild(out, mChild.get());
}

bool HoldPosition::LoadFields(ai::RecordReader& in)
{
    return LoadChildAs(mAI, in, TaskAttackObject, mChild);
}

// ---- Follow

Follow::Follow(AI* ai, int32_t ownerId, int32_t targetId) : Task(ai, TaskFollow, ownerId), mTargetId(targetId) {}

// Aims anew at the target's present position on each run. It is done when the centres are closer
// than the owner's radius: with radius 3, at 2.9 but not at 3.
int32_t Follow::Run()
{
    GameThing* target = Find(mTargetId);
    GameThing* owner = GetOwner();
    if (!target || !owner)
        return TaskFailed;
    const float r = owner->GetCollisionRadius();
    if ((target->GetPosition() - owner->GetPosition()).LengthSquared() < r * r)
        return TaskDone;
    if (Actor* actor = AsActorThing(owner))
        actor->DriveToExact(target->GetPosition(), true);
    return TaskRunning;
}

void Follow::SaveFields(ai::RecordWriter& out) const
{
    out.PutU32(static_cast<uint32_t>(mTargetId));
}

bool Follow::LoadFields(ai::RecordReader& in)
{
    uint32_t target = 0;
    // Read into a local first, so a failed read leaves mTargetId as it was.
    if (!in.GetU32(target))
        return false;
    mTargetId = static_cast<int32_t>(target);
    return true;
}
