// What happens to a VObject in play: damage and healing, death and what it leaves behind, drowning,
// visibility to the local player and the scaling of its damage factors.
#include <algorithm>
#include <cmath>

#include "core/Buffer.h"
#include "core/Debugger.h"
#include "sound/SoundManager.h"
#include "sound/StandardCues.h"
#include "world/EffectHooks.h"
#include "world/GroundQuery.h"
#include "world/InterfaceView.h"
#include "world/ServerLink.h"
#include "world/ThingMessage.h"
#include "world/VObject.h"
#include "world/World.h"
#include "world/WorldContext.h"

namespace
{
constexpr uint32_t kProjectileKind = 0x400000;
constexpr uint32_t kCrystalKind = 0x4000000;
// Damage travels as the amount above the low byte and the type in the low byte, so this is 80
// points of type 0.
constexpr int32_t kUnderWaterDamage = 80 << 8;
constexpr int32_t kKillKindCounted = 1;

// Maps a stored byte to the share of damage let through, at most 0.9: 128 gives about 0.502, and
// 255 gives 0.9 rather than 1.
float TypeFactor(uint8_t byte)
{
    return std::min(static_cast<float>(byte) / 255.0f, 0.9f);
}
}  // namespace

// True only when the top of the box is at or below the water: with water at 10, a thing at height
// 4 whose box reaches up 6 counts as under.
bool VObject::IsUnderWater() const
{
    if (s.mPlacementFlags & kPlaceAboveWater)
        return false;
    const GroundQuery* ground = GetGroundQuery();
    if (!ground)
        return false;
    return ground->GetWaterLevel() >= GameThing::s.mPosition.z + mModelBounds.GetMax().z;
}

// A negative first timer means the thing is not hidden. While it is hidden, only its owner and
// players allied with the owner see it.
bool VObject::IsVisibleToLocalPlayer() const
{
    if (mStatusTimers[0] < 0.0f)
        return true;
    const int32_t local = GetLocalPlayerIndex();
    return GameThing::s.mPlayerId == local || ArePlayersAllied(local, GameThing::s.mPlayerId, 8);
}

void VObject::ScaleDamageFactors(float factor)
{
    for (uint8_t& byte : s.mDamageFactors)
    {
        // The result stays between a tenth and one, so even a factor of 0 becomes 25 and lets some
        // damage through. A byte of 128 doubled reaches the ceiling and is stored as 255.
        const float scaled = std::clamp(TypeFactor(byte) * factor, 0.100000024f, 1.0f);
        byte = static_cast<uint8_t>(scaled * 255.0f);
    }
}

void VObject::SetScale(const Vector3& scale)
{
    const Vector3 old = s.mScale;
    s.mScale = scale;
    // No ratio can be formed from a zero scale, so the new scale is stored but box and sphere stay
    // as they are.
    if (old.x == 0.0f || old.y == 0.0f || old.z == 0.0f)
        return;
    // The box already contains the old scale, so only the change is applied: going from 2 to 3
    // multiplies by 1.5.
    const Vector3 ratio(scale.x / old.x, scale.y / old.y, scale.z / old.z);
    mModelBounds = Boundbox(Vector3(mModelBounds.GetMin().x * ratio.x, mModelBounds.GetMin().y * ratio.y,
                                    mModelBounds.GetMin().z * ratio.z),
                            Vector3(mModelBounds.GetMax().x * ratio.x, mModelBounds.GetMax().y * ratio.y,
                                    mModelBounds.GetMax().z * ratio.z));
    // The sphere grows by the axis that changes most, so stretching x alone to double doubles the
    // radius. The absolute value keeps it positive when an axis is mirrored.
    const float radiusRatio = std::max({std::fabs(ratio.x), std::fabs(ratio.y), std::fabs(ratio.z)});
    GameThing::s.mCollisionRadius = std::min(GameThing::s.mCollisionRadius * radiusRatio, 127.99f);
    Vector3& centre = GameThing::s.mCollisionCenter;
    centre = Vector3(centre.x * ratio.x, centre.y * ratio.y, centre.z * ratio.z);
    UpdateCollisionCenter();
}

// Counts unbroken time under water and posts damage each time it passes one second. Coming up
// resets the count, so short dips do not add up. With steps of 0.25 the fifth one triggers it, as
// exactly one second is not enough.
void VObject::CheckUnderWater(float seconds)
{
    if (!IsUnderWater())
    {
        mUnderWaterTime = 0.0f;
        return;
    }
    mUnderWaterTime += seconds;
    if (mUnderWaterTime > 1.0f)
    {
        mUnderWaterTime = 0.0f;
        PostThingMessage(this, ThingMsgDamage, kUnderWaterDamage, 0);
    }
}

void VObject::PlayHurtSound(int32_t damage, const GameThing* attacker) const
{
    SoundManager* sound = TheWorldContext().mSoundManager;
    if (!sound || (attacker && attacker->GetPlayerId() == 5))
        return;
    const float total = static_cast<float>(s.mTotalHitPoints);
    // Under a tenth of the total is light and under three tenths medium: of 200 hit points, a loss
    // of 10 plays the first cue, 40 the second and 80 the third.
    const int severity = damage < 0.1f * total ? 0 : (damage < 0.3f * total ? 1 : 2);
    const SoundCueId objectCues[3] = {gCueCreaturehithobj1, gCueCreaturehithobj2, gCueCreaturehithobj3};
    const SoundCueId creatureCues[3] = {gCueCreaturehitcreat1, gCueCreaturehitcreat2, gCueCreaturehitcreat3};
    const SoundCueId otherCues[3] = {gCueCreaturehithive1, gCueCreaturehithive2, gCueCreaturehithive3};
    const SoundCueId* cues = otherCues;
    // Tested before the creature kind, so a creature of player 5 gets the object cues unless it
    // bears one of the two names.
    if (GameThing::s.mPlayerId == 5 && mName != "Human" && mName != "HumanLord")
        cues = objectCues;
    else if (IsKind(ThingKind::Creature))
        cues = creatureCues;
    sound->PlayCueAt(cues[severity], GameThing::s.mPosition);
}

// Applies one packed hit or healing. All machines run the first part, up to the loss of hit
// points; the server alone goes on to queue the events, settle a death or send the new count.
void VObject::TakeDamage(int32_t payload, int32_t attackerId)
{
    if (s.mCurHitPoints < 0)
        return;
    InterfaceView* ui = TheWorldContext().GetInterfaceView();
    const int32_t id = GameThing::s.mId;
    if (payload < 0)
    {
        // The shift keeps the sign, so a payload of -2560 is -10 and adds 10 points, up to the
        // total. Healing skips the damage factors and the events below.
        s.mCurHitPoints = std::min(s.mCurHitPoints - (payload >> 8), s.mTotalHitPoints);
        if (ui)
            ui->OnObjectChanged(static_cast<uint32_t>(id));
        return;
    }
    const int32_t type = payload & 0xFF;
    // The type indexes mDamageFactors further down, so an unknown one must stop here.
    if (type >= kDamageTypes)
    {
        LogLine("Damage of unknown type ", type, " to ", mName.CStr(), " ignored");
        return;
    }
    const int32_t amount = payload >> 8;

    World* world = CurrentWorld();
    GameThing* attacker = world ? world->FindThing(attackerId) : nullptr;
    GameThing* source = attacker;
    // For a projectile the source is whoever shot it, while attacker still means the projectile.
    // If the shooter is gone the source is null, and the hit counts in full.
    if (attacker && attacker->IsKind(kProjectileKind) && attacker->IsKind(ThingKind::VObject))
        source = world->FindThing(attacker->GetShooterId());

    float multiplier = 0.1f;
    if (!source || (source->GetPlayerId() != GameThing::s.mPlayerId &&
                    ArePlayersAllied(source->GetPlayerId(), GameThing::s.mPlayerId, 1)))
        multiplier = 1.0f;
    else if (source->IsKind(ThingKind::Creature) && source->IsKind(ThingKind::VObject) &&
             static_cast<VObject*>(source)->IsTraitor())
        multiplier = 1.0f;

    // An amount of 100 against a factor byte of 128 takes 50 points at full strength and 5 at a
    // tenth. The fraction is dropped.
    const int32_t damage =
        static_cast<int32_t>(static_cast<float>(amount) * multiplier * TypeFactor(s.mDamageFactors[type]));
    if (ui)
        ui->NoteObjectOnMaps(this);
    // Large hits of this type leave the thing weaker against every type: 599 changes nothing, 600
    // doubles the factors. This hit's damage is already worked out, so only later ones feel it.
    if (type == 3)
    {
        const int32_t scale = amount / 600 + 1;
        if (scale > 1)
            ScaleDamageFactors(static_cast<float>(scale));
    }
    // A running second timer blocks the loss, sound and reports, but not the weakening above or
    // the server's steps below.
    if (damage >= 0 && mStatusTimers[1] <= 0.0f)
    {
        // Compares the raw amount, before multiplier and factor, with a fifth of the current hit
        // points.
        if (static_cast<float>(amount) > 0.2f * static_cast<float>(s.mCurHitPoints))
            PlayMotion(6, false, true);
        if (ui)
            ui->OnObjectChanged(static_cast<uint32_t>(id));
        PlayHurtSound(damage, attacker);
        // Every machine that takes the hit tells its own copy of the source what the hit took.
        if (source && s.mCurHitPoints > 0)
            source->HandleMessage(ThingMsgDamageDone, ThingPayload(id), std::min(damage, s.mCurHitPoints));
        // Subtracted after the source was told, because the report is limited to the points still
        // there: 50 damage on 30 left is reported as 30.
        s.mCurHitPoints -= damage;
    }

    if (!IsServer())
    {
        // Only the server decides a death, so other machines keep at least one hit point until
        // they hear of it.
        s.mCurHitPoints = std::max(s.mCurHitPoints, 1);
        return;
    }
    QueueThingEvent(this, 5, id, GameThing::s.mPlayerId);
    if (s.mCurHitPoints < 1)
    {
        QueueThingEvent(this, 6, id, GameThing::s.mPlayerId);
        if (source)
        {
            // Kills made at a tenth of the strength raise no counter, though the source still gets
            // its message.
            if (multiplier > 0.99f && IsKind(ThingKind::Creature))
                IncrementPlayerCounter1(source->GetPlayerId());
            else if (multiplier > 0.99f && s.mKillKind == kKillKindCounted)
                IncrementPlayerCounter2(source->GetPlayerId());
            PostThingMessage(source, ThingMsgKilledOne, id, 0);
        }
        PostThingMessage(this, ThingMsgDie, attackerId, 0);
        RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(id));
        return;
    }
    SendHitPoints();
}

void VObject::SendHitPoints() const
{
    if (!IsNetworkGame() || !IsServer())
        return;
    auto* message = new Buffer(100);
    message->WriteU8(109);
    const uint32_t fields[2] = {static_cast<uint32_t>(GameThing::s.mId),
                                static_cast<uint32_t>(s.mCurHitPoints)};
    // The reader has to expect the same order: one byte for the kind, then the id and the hit
    // points as four bytes each.
    message->Write(sizeof(fields), fields);
    BroadcastBuffer(message);
}

void VObject::SpawnOnDeath()
{
    if (!IsServer() || mDeathSpawnName.IsEmpty())
        return;
    World* world = CurrentWorld();
    GameThing* prototype = world ? world->FindPrototype(mDeathSpawnName.CStr()) : nullptr;
    if (!prototype)
        return;
    GameThing* spawned = SpawnObject(0, prototype, &GameThing::s.mPosition, 0);
    if (!spawned)
        return;
    // A dying thing gets its owner before the body hook runs. A crystal left by a creature or
    // building instead receives the anima that the dead thing yields.
    if (spawned->IsKind(ThingKind::DyingThing))
    {
        spawned->SetPlayerId(GameThing::s.mPlayerId);
        if (TheEffectHooks().mSpawnBodyFor)
            TheEffectHooks().mSpawnBodyFor(spawned, this);
    }
    else if (spawned->IsKind(kCrystalKind) && spawned->IsKind(ThingKind::VObject) &&
             (IsKind(ThingKind::Creature) || IsKind(ThingKind::Building)))
        static_cast<VObject*>(spawned)->SetAnimaValue(static_cast<int32_t>(GetAnimaYield()));
    // Sent last, so that the state the others receive includes the owner or anima value set above.
    BroadcastObjectState(spawned);
}
