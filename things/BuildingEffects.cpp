// The effect things that buildings and scenery kinds keep: building dust, zots, the anima plant's burst,
// the gun tower's shot and the blasts that hives, mines and foliage leave.
#include <stdexcept>
#include <string>

#include "server/ServerFacade.h"
#include "things/Building.h"
#include "things/BuildingKinds.h"
#include "things/EffectsCommon.h"
#include "things/Projectile.h"
#include "things/SceneryKinds.h"
#include "things/SprayEffects.h"
#include "world/ObjectClassInfo.h"
#include "world/World.h"

namespace
{
// Gives null for id 0, for a missing world and for an id that now names something other than
// Debris, so callers may pass a stored id without checking that its dust still exists.
Debris* FindDebris(int32_t id)
{
    World* world = effects::CurrentWorld();
    return id != 0 && world ? dynamic_cast<Debris*>(world->FindThing(id)) : nullptr;
}

Debris* SpawnDust(const Building& building)
{
    auto* dust = dynamic_cast<Debris*>(effects::SpawnLocal("Debris", building.GetPosition()));
    if (dust)
        dust->Start();
    return dust;
}
}  // namespace

void Building::StartDebris()
{
    if (mBuildProgress >= kFinished)
    {
        StopDebris();
        return;
    }
    if (Debris* dust = FindDebris(mDustId))
    {
        // Smoke that was stopped starts again; running smoke is left as it is.
        if (dust->mFountain.IsStopped())
            dust->mFountain.EmitAll();
        return;
    }
    // Reached when nothing is found under mDustId, which covers both a first call and dust that
    // has since gone. A failed spawn stores 0, so the next call tries again.
    Debris* dust = SpawnDust(*this);
    mDustId = dust ? dust->GetId() : 0;
}

void Building::StopDebris()
{
    // mDustId is kept after the stop, so a later StartDebris can find the same dust and set it
    // going again.
    if (Debris* dust = FindDebris(mDustId))
        dust->Stop();
}

void Building::SpawnZots()
{
    if (!IsServer() || mZotsId != 0 || mZotsKind == 0)
        return;
    World* world = effects::CurrentWorld();
    GameThing* prototype = world ? world->FindPrototype("Zots") : nullptr;
    Vector3 at = GetPosition();
    auto* zots =
        prototype ? dynamic_cast<Zots*>(SpawnObject(GameThing::s.mPlayerId, prototype, &at, 0)) : nullptr;
    if (!zots)
        return;
    zots->SetHeading(s.mHeading);
    zots->VObject::s.mOrientation = s.mOrientation;
    zots->Setup(mZotsKind);
    mZotsId = zots->GetId();
    BroadcastObjectState(zots);
}

void HiveBld::StartDebris()
{
    if (mBuildProgress >= kFinished)
    {
        StopDebris();
        return;
    }
    // Unlike Building::StartDebris, this leaves existing dust alone even if its fountain has been
    // stopped.
    if (mDustId != 0 && FindDebris(mDustId))
        return;
    Debris* dust = SpawnDust(*this);
    mDustId = dust ? dust->GetId() : 0;
}

void HiveBld::SpawnDeathEffect()
{
    if (Explosion1* blast = SpawnExplosion(GetPosition(), -1, 0.8f))
        blast->SetupYellowBlast(0.8f);
    Scenery::SpawnDeathEffect();
}

void Mine::SpawnDeathEffect()
{
    SpawnExplosion(GetPosition(), 3, 0.96f);
}

void Foliage::SpawnDeathEffect()
{
    if (Explosion1* blast = SpawnExplosion(GetPosition(), -1, 0.8f))
        blast->SetupSmoke(0.8f);
}

void AnimaPlant::TickBurst(float seconds)
{
    World* world = effects::CurrentWorld();
    auto* burst = mBurstId != 0 && world ? dynamic_cast<AnimaBurst*>(world->FindThing(mBurstId)) : nullptr;
    // Clearing the flag or setting the colour to -1 is how the rest of the plant asks for the
    // burst to be taken away.
    if (!mbBurstOn || mColour < 0)
    {
        if (mBurstId != 0)
            RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(mBurstId));
        mBurstId = 0;
        return;
    }
    if (!burst)
    {
        burst = dynamic_cast<AnimaBurst*>(effects::SpawnLocal("AnimaBurst", GetPosition()));
        if (!burst)
            return;
        burst->VObject::s.mOrientation = s.mOrientation;
        burst->Setup(mColour);
        mBurstId = burst->GetId();
        // A zero timer makes a new burst fire in this same call.
        mBurstTimer = 0.0f;
    }
    mBurstTimer -= seconds;
    if (mBurstTimer <= 0.0f)
    {
        // The timer is set, not added to, so one long tick of 3 seconds still gives a single
        // burst.
        mBurstTimer = 1.0f;
        burst->Burst(mColour);
    }
}

void GunTower::Fire()
{
    World* world = effects::CurrentWorld();
    // The target is looked up again by id because the attack motion may run between AttackStep and
    // this call, and the target can vanish or go inactive meanwhile.
    GameThing* target = world && mTargetId != 0 ? world->FindThing(static_cast<int32_t>(mTargetId)) : nullptr;
    if (!IsServer() || !target || !target->IsActive() || !mProjectile)
        return;
    Vector3 offset(0.0f, 0.0f, GetCollisionCenterHeight() * 2.0f);
    try
    {
        if (const Vector3* info = GetObjectClassInfo(std::string(mName.CStr())))
            offset = *info;
    }
    catch (const std::runtime_error&)
    {
        // No launch record: the top of the tower.
    }
    // Scale comes first because it applies along the tower's own axes; after a rotation it would
    // stretch the wrong ones.
    offset = Vector3(offset.x * s.mScale.x, offset.y * s.mScale.y, offset.z * s.mScale.z);
    offset = s.mOrientation.Rotate(offset);
    // The body's orientation is already applied, so just the difference is added: a turret heading
    // of 1.5 on a body heading of 0.5 turns the offset by 1.0.
    offset = Quat(Vector3(0.0f, 0.0f, 1.0f), mTurretHeading - s.mHeading).Rotate(offset);
    LaunchProjectile(this, mProjectile, GetPosition() + offset, target, mDamageFactor);
}
