// What a creature leaves in the world: blood, gibs, blasts, its halo and its ranged shots.
#include <stdexcept>
#include <string>

#include "server/ServerFacade.h"
#include "things/Creature.h"
#include "things/EffectsCommon.h"
#include "things/GoreEffects.h"
#include "things/Projectile.h"
#include "things/SpecialFx.h"
#include "world/EffectTextures.h"
#include "world/ObjectClassInfo.h"

// The leading :: picks the free function, which this method would otherwise hide. The drops start
// at the body's middle, not at its feet.
void Creature::SpawnBloodyBits(int32_t kind, int32_t splat)
{
    ::SpawnBloodyBits(GetPosition(), kind, splat, GetCollisionCenterHeight());
}

void Creature::SpawnGibs(int32_t kind)
{
    Vector3 at = GetPosition();
    at.z += GetCollisionCenterHeight();
    // Five is the number of chunks asked for; Gibs::Launch raises it to its maximum with extra
    // gore and takes one off at low detail. The last argument grows with the unit, so a radius of
    // 10 gives 30.
    if (auto* gibs = dynamic_cast<Gibs*>(effects::SpawnLocal("Gibs", at)))
        gibs->Launch(kind, 5, 3.0f * GetCollisionRadius());
}

void Creature::SpawnExplosion(float size, int32_t variant)
{
    ::SpawnExplosion(GetPosition(), variant, size);
}

void Creature::SpawnHalo()
{
    World* world = effects::CurrentWorld();
    // The id may outlive its halo, so the thing found must still be a Halo, be active and follow
    // this creature; otherwise a new one is made.
    const auto* held = dynamic_cast<const Halo*>(world && mHaloId != 0 ? world->FindThing(mHaloId) : nullptr);
    if (held && held->IsActive() && held->mTargetId == GameThing::s.mId)
        return;
    auto* halo = dynamic_cast<Halo*>(effects::SpawnLocal("Halo", GetPosition()));
    if (!halo)
        return;
    mHaloId = halo->GetId();
    const bool lord = mName == "MindLord" || mName == "Spectre";
    // Style 2 is a lasting choice: Halo::Setup then keeps it, while other halos follow the global
    // style on each tick.
    halo->Setup(GameThing::s.mPlayerId, GameThing::s.mId, lord ? 2 : gSpecialFxStyle);
}

void Creature::SpawnRemains(int32_t kind)
{
    if (mName == "ACA" || mName == "ACB" || mName == "ACC")
    {
        SpawnExplosion(0.8f, 3);
        return;
    }
    // Kind 3 sheds no drops here but can still gib below.
    if (kind != 3)
        SpawnBloodyBits(kind, 1);
    if (mbGibOnDeath)
        SpawnGibs(kind);
}

Vector3 Creature::GetMuzzle() const
{
    Vector3 offset(0.0f, 0.0f, GetCollisionCenterHeight());
    try
    {
        if (const Vector3* info = GetObjectClassInfo(std::string(mName.CStr())))
            offset = *info;
    }
    catch (const std::runtime_error&)
    {
        // No launch record for this kind: the shot leaves from its middle.
    }
    const Vector3& scale = VObject::s.mScale;
    // The offset is in the creature's own axes, so it is scaled per axis before it is rotated: (2,
    // 0, 1) at scale 1.5 becomes (3, 0, 1.5).
    offset = Vector3(offset.x * scale.x, offset.y * scale.y, offset.z * scale.z);
    return GetPosition() + VObject::s.mOrientation.Rotate(offset);
}

void Creature::FireProjectile(GameThing* target)
{
    // ResolveProjectile comes last, so a call without a target or off the server does no lookup,
    // and mProjectile is used just after it succeeds.
    if (!IsServer() || !target || !ResolveProjectile())
        return;
    LaunchProjectile(this, mProjectile, GetMuzzle(), target, mRangedDamageFactor);
}
