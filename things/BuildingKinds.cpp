/*
 * Gives hives, fences, radars, anima plants, storage buildings, gun towers and mines their own
 * behaviour on top of Building. Each kind sets its kind bit when constructed and is made by a New
 * function or by Clone. Messages drive the rest: a kind with a HandleMessage does its own part
 * first and then usually hands the message to Building, while a class record is read after
 * Building's part and answered directly. Runes, fountains, bursts and targets are held as ids and
 * looked up in the world again when needed, with 0 meaning none.
 */
#include "things/BuildingKinds.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "core/BinaryStream.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/Random.h"
#include "models/AnimatedModel.h"
#include "server/ServerFacade.h"
#include "sound/SoundManager.h"
#include "terrain/DayNightCycle.h"
#include "terrain/Terrain.h"
#include "things/Rune.h"
#include "world/Fountain.h"
#include "world/InterfaceNotes.h"
#include "world/Spectre.h"
#include "world/ThingCursor.h"
#include "world/ThingLimits.h"
#include "world/ThingMessage.h"
#include "world/ThingSounds.h"
#include "world/World.h"
#include "world/WorldContext.h"

namespace
{
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kPi = std::numbers::pi_v<float>;
// A building's build motion, the hive's rising out of the ground.
constexpr int32_t kRiseMotion = 10;

// A mine's damage and the reach of its blast, as a record or a stored state gives them.
bool BlastInRange(const char* what, const String& name, int32_t damage, float radius)
{
    // The damage limit is symmetric, so negative damage passes, but a negative radius does not.
    return RangeCheck(what, name)
        .Check("damage", damage, -thinglimit::kDamage, thinglimit::kDamage)
        .Check("blast radius", radius, 0.0f, thinglimit::kDistance)
        .Passed();
}
}  // namespace

// The kind bit is tested before the cast, so other things are turned away cheaply; null in gives
// null out.
HiveBld* AsHive(GameThing* thing)
{
    return thing && thing->IsKind(Building::kHiveKind) ? dynamic_cast<HiveBld*>(thing) : nullptr;
}

// ---- Hive

HiveBld::HiveBld()
{
    mKind |= kHiveKind;
}

HiveBld::HiveBld(const HiveBld& other) : Building(other)
{
    mKind |= kHiveKind;
}

GameThing* HiveBld::Clone() const
{
    // Returns null when the allocation fails instead of throwing, so the caller has to check.
    return new (std::nothrow) HiveBld(*this);
}

// Returns true if the hive holds the rune afterwards, including when it held it already. False
// means a null rune or no empty slot, and then nothing has changed.
bool HiveBld::AddRune(Rune* rune)
{
    if (!rune)
        return false;
    const uint32_t id = static_cast<uint32_t>(rune->GetId());
    // Every slot is searched for the id before a free one is taken; otherwise a rune held in a
    // later slot could also land in an earlier slot that has been emptied.
    for (uint32_t held : mRuneIds)
        if (held == id)
            return true;
    for (uint32_t& slot : mRuneIds)
    {
        if (slot != 0)
            continue;
        slot = id;
        rune->SetHolder(this);
        World* world = CurrentWorld();
        // The runes already held are reset together with the new one, so their orbits start again
        // from a common angle.
        for (uint32_t held : mRuneIds)
            if (Rune* other = held && world ? AsRune(world->FindThing(static_cast<int32_t>(held))) : nullptr)
                other->mOrbitAngle = 0.0f;
        thingui::NoteHiveRunesChanged(GameThing::s.mId);
        return true;
    }
    return false;
}

void HiveBld::SetRunes(const uint32_t (&ids)[kRuneSlots])
{
    World* world = CurrentWorld();
    for (int slot = 0; slot < kRuneSlots; ++slot)
    {
        if (Rune* old = mRuneIds[slot] && world
                            ? AsRune(world->FindThing(static_cast<int32_t>(mRuneIds[slot])))
                            : nullptr)
            old->SetHolder(nullptr);
        // The id is stored even if no rune is found under it; just the holder link is left out
        // then.
        mRuneIds[slot] = ids[slot];
        if (Rune* rune =
                ids[slot] && world ? AsRune(world->FindThing(static_cast<int32_t>(ids[slot]))) : nullptr)
            rune->SetHolder(this);
    }
    for (uint32_t held : mRuneIds)
        if (Rune* rune = held && world ? AsRune(world->FindThing(static_cast<int32_t>(held))) : nullptr)
            rune->mOrbitAngle = 0.0f;
    thingui::NoteHiveRunesChanged(GameThing::s.mId);
}

// Only empties the slot. The rune's holder is left as it is, so a caller that also wants the rune
// let go must call SetHolder itself.
void HiveBld::RemoveRune(const Rune* rune)
{
    if (!rune)
        return;
    for (uint32_t& slot : mRuneIds)
        if (slot == static_cast<uint32_t>(rune->GetId()))
        {
            slot = 0;
            thingui::NoteHiveRunesChanged(GameThing::s.mId);
        }
}

// Pays in two passes: the first adds up the charges of matching runes, the second takes them, so a
// hive that cannot pay the full count loses nothing. With runes of 3 and 4 charges and a count of
// 5, the first rune is used up and removed, and the second keeps 2.
bool HiveBld::SpendRuneCharges(int32_t type, int32_t count)
{
    World* world = CurrentWorld();
    Rune* runes[kRuneSlots] = {};
    int32_t available = 0;
    for (int slot = 0; slot < kRuneSlots; ++slot)
    {
        Rune* rune = mRuneIds[slot] && world ? AsRune(world->FindThing(static_cast<int32_t>(mRuneIds[slot])))
                                             : nullptr;
        // Only runes of the type pay; the others stay where they are.
        if (rune && rune->mType == type)
        {
            runes[slot] = rune;
            available += rune->mCharges;
        }
    }
    if (available < count)
        return false;
    for (int slot = 0; slot < kRuneSlots && count > 0; ++slot)
    {
        Rune* rune = runes[slot];
        if (!rune)
            continue;
        // The comparison is strict, so a rune holding exactly the count takes the other branch and
        // is removed rather than kept with 0 charges.
        if (rune->mCharges > count)
        {
            rune->mCharges -= count;
            count = 0;
        }
        else
        {
            count -= rune->mCharges;
            rune->mCharges = 0;
            rune->SetHolder(nullptr);
            mRuneIds[slot] = 0;
            RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(rune->GetId()));
        }
    }
    thingui::NoteHiveRunesChanged(GameThing::s.mId);
    return true;
}

void HiveBld::SendRuneUpdate() const
{
    if (!IsServer() || !IsNetworkGame())
        return;
    auto* message = new Buffer(32);
    // The layout is the byte 96, the hive's 4-byte id, then the whole slot array with its empty
    // slots as 0. A reader has to take them in this order.
    message->WriteU8(96);
    const uint32_t id = static_cast<uint32_t>(GameThing::s.mId);
    message->Write(4, &id);
    message->Write(sizeof(mRuneIds), mRuneIds);
    BroadcastBuffer(message);
}

// Tries to store the rune in the hive; if AddRune refuses it, the rune is put down beside the hive
// instead.
void HiveBld::DeliverRune(GameThing* thing)
{
    Rune* rune = AsRune(thing);
    if (!rune)
        return;
    if (AddRune(rune))
    {
        if (IsNetworkGame())
        {
            // The rune's own state goes out before the slot list that refers to it by id.
            BroadcastObjectState(rune);
            SendRuneUpdate();
        }
        return;
    }
    // The two draws are separate statements because the order of calls within one expression is
    // not fixed, and the sign of the shift depends on which draw comes first.
    const int32_t r1 = RandomRaw();
    const int32_t r2 = RandomRaw();
    // With draws of 130 and 45 the spread is 10 - 45 = -35; a collision radius of 50 makes the
    // shift 15. The same shift goes on x and y, so the rune moves along the diagonal.
    const float shift = static_cast<float>(r1 % 60 - r2 % 60) + GetCollisionRadius();
    Vector3 at = rune->GetPosition();
    at.x += shift;
    at.y += shift;
    rune->SetPosition(at);
    if (IsNetworkGame())
        BroadcastObjectState(rune);
}

// An index below 1 means that nothing is being built: it clears the prototype and stops the loop
// sound. The paid anima and the cost factor are stored in either case.
void HiveBld::ApplyBuildCreature(int32_t index, const float (&paid)[3], float costFactor)
{
    mBuildPrototypeIndex = index;
    World* world = CurrentWorld();
    if (index < 1)
    {
        mBuildPrototype = nullptr;
        thingsound::StopLoop(mBuildLoopSound, GameThing::s.mId);
    }
    else
    {
        GameThing* prototype = world ? world->GetPrototype(index) : nullptr;
        // The kind test guards the static_cast: a prototype that is not a VObject is stored as
        // null, while the index is kept.
        mBuildPrototype =
            prototype && prototype->IsKind(ThingKind::VObject) ? static_cast<VObject*>(prototype) : nullptr;
        thingsound::StartLoop(mBuildLoopSound, GameThing::s.mId);
    }
    std::copy(std::begin(paid), std::end(paid), mAnimaPaid);
    mCreatureCostFactor = costFactor;
}

int32_t HiveBld::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    using namespace thingio;
    // The rune ids are written before Building adds its part at the end of this method, and the
    // read branch follows the same order. Moving one without the other would break the stream.
    if (payload && IsStateWrite(id))
    {
        for (uint32_t rune : mRuneIds)
            WriteU32(*static_cast<Buffer*>(payload), rune);
    }
    else if (payload && IsStateRead(id))
    {
        Buffer& in = *static_cast<Buffer*>(payload);
        // The ids are read into a local array first, so a buffer that ends early leaves the held
        // runes as they were.
        uint32_t ids[kRuneSlots];
        for (uint32_t& rune : ids)
            if (!ReadU32(in, rune))
                return 0;
        // Only the ids are taken over here; the holders of the runes are not touched.
        std::copy(std::begin(ids), std::end(ids), mRuneIds);
        thingui::NoteHiveRunesChanged(GameThing::s.mId);
    }
    switch (id)
    {
    case ThingMsgDamage:
        if (GameThing::s.mPlayerId != GetLocalPlayerIndex())
            if (SoundManager* sound = TheWorldContext().mSoundManager)
                if (SoundCueId cue = thingsound::Register("hiveunderattack.wav"))
                    sound->PlayCue(cue);
        break;
    case ThingMsgSpawned: AddAvoidedThing(GameThing::s.mId); break;
    case ThingMsgMotionFinished:
        // The ground settles once the hive has risen; its other motions leave it shaking.
        if (mCurrentMotion == kRiseMotion)
            while (std::find(GetAvoidedThings().begin(), GetAvoidedThings().end(), GameThing::s.mId) !=
                   GetAvoidedThings().end())
                RemoveAvoidedThing(GameThing::s.mId);
        break;
    case ThingMsgRemoved:
    {
        // The loop runs until the id is no longer found, so it also clears an id that is listed
        // more than once. Without it the list would go on naming a hive that is gone.
        while (std::find(GetAvoidedThings().begin(), GetAvoidedThings().end(), GameThing::s.mId) !=
               GetAvoidedThings().end())
            RemoveAvoidedThing(GameThing::s.mId);
        World* world = CurrentWorld();
        for (uint32_t& held : mRuneIds)
        {
            // The runes outlive the hive here, so their holder is cleared to keep them from
            // pointing at a removed thing.
            if (Rune* rune = held && world ? AsRune(world->FindThing(static_cast<int32_t>(held))) : nullptr)
                rune->SetHolder(nullptr);
            held = 0;
        }
        thingui::NoteHiveRunesChanged(GameThing::s.mId);
        break;
    }
    default: break;
    }
    return Building::HandleMessage(id, payload, extra);
}

// ---- Fence

Fence::Fence()
{
    mKind |= ThingKind::Fence;
}

Fence::Fence(const Fence& other) : Building(other)
{
    mKind |= ThingKind::Fence;
}

GameThing* Fence::Clone() const
{
    return new (std::nothrow) Fence(*this);
}

// ---- Radar

RadarBuilding::RadarBuilding()
{
    mKind |= ThingKind::RadarBuilding;
}

RadarBuilding::RadarBuilding(const RadarBuilding& other) : Building(other)
{
    mKind |= ThingKind::RadarBuilding;
}

GameThing* RadarBuilding::Clone() const
{
    return new (std::nothrow) RadarBuilding(*this);
}

// ---- Anima plant

AnimaPlant::AnimaPlant()
{
    mKind |= kKindBit;
}

// Copies the settings that come from the class record. The running state, such as the fountain id,
// the burst, the collected amount and the acquired loop, belongs to one plant and is not taken
// over.
AnimaPlant::AnimaPlant(const AnimaPlant& other)
    : Building(other),
      mCollectRadius(other.mCollectRadius),
      mPartScaleMin(other.mPartScaleMin),
      mPartScaleMax(other.mPartScaleMax),
      mPartName(other.mPartName),
      mLoopSound(other.mLoopSound)
{
    mKind |= kKindBit;
}

AnimaPlant::~AnimaPlant()
{
    // The loop is stopped before the cue is released, and the flag keeps releases paired with the
    // one Acquire in HandleMessage.
    thingsound::StopLoop(mLoopSound, GameThing::s.mId);
    if (mbLoopAcquired)
        thingsound::Release(mLoopSound);
}

GameThing* AnimaPlant::Clone() const
{
    return new (std::nothrow) AnimaPlant(*this);
}

// Forgets the fountain too, so the next CollectionStep searches for one afresh.
void AnimaPlant::StopCollecting()
{
    thingsound::StopLoop(mLoopSound, GameThing::s.mId);
    mbCollecting = false;
    mFountainId = 0;
    if (mbBurstOn || mBurstId != 0)
    {
        // Colour -1 and the cleared flag send TickBurst into its removing branch, so the burst
        // goes now and not on the next tick.
        mColour = -1;
        mbBurstOn = false;
        TickBurst(0.0f);
    }
}

// One tick of collecting for a finished plant: find or keep a fountain, decide whether to stop,
// gather anima and, if the visible state has changed, post it for the clients.
void AnimaPlant::CollectionStep(float seconds)
{
    // The old values are kept so that the message at the end is posted on a change and not on
    // every tick.
    const bool wasCollecting = mbCollecting;
    const bool wasBurst = mbBurstOn;
    const int32_t wasColour = mColour;
    World* world = CurrentWorld();
    // Only a fountain counts: an id that now names something else is forgotten.
    Fountain* fountain = mFountainId != 0 && world ? AsFountain(world->FindThing(mFountainId)) : nullptr;
    if (!fountain && world)
    {
        fountain = world->FindNearestFountain(GetPosition(), mCollectRadius);
        mFountainId = fountain ? fountain->GetId() : 0;
    }
    bool stop = !fountain;
    if (fountain)
    {
        bool registered = false;
        bool freeSlot = false;
        for (int32_t collector : fountain->mCollectors)
        {
            registered = registered || collector == GameThing::s.mId;
            freeSlot = freeSlot || collector == 0;
        }
        // A plant already on the fountain's list may go on when the fountain has sunk or its list
        // is full; these conditions turn away newcomers only.
        if (!registered && (fountain->mState == Fountain::Sunk || !freeSlot))
            stop = true;
    }
    if (GetStatusTimer(3) > 0.0f)
        stop = true;
    if (!stop)
    {
        // The distance is measured on the ground plane, so a difference in height does not count.
        // It is compared squared to save the root, and a fountain exactly at the radius is already
        // too far.
        const Vector3 d = fountain->GetPosition() - GetPosition();
        if (d.x * d.x + d.y * d.y >= mCollectRadius * mCollectRadius)
            stop = true;
    }
    if (stop)
        StopCollecting();
    else
    {
        thingsound::StartLoop(mLoopSound, GameThing::s.mId);
        mbCollecting = true;
        mbBurstOn = true;
        mColour = fountain->mAnimaColour;
        // Small amounts add up until they pass 1. At a rate of 4 per second and ticks of 0.1
        // seconds the sum runs 0.4, 0.8, 1.2, so the third tick pays out.
        mCollected += fountain->GetRate() * seconds;
        if (mCollected > 1.0f)
        {
            // The player is paid what AddCollector returns, which need not be the amount asked
            // for.
            const float amount = fountain->AddCollector(mCollected, GameThing::s.mId);
            IncreasePlayerAnima(GameThing::s.mPlayerId, amount, mColour);
            // All that was asked for is settled, so nothing is handed out twice.
            mCollected = 0.0f;
            if (amount == 0.0f)
                mbBurstOn = false;
        }
    }
    // The sign tells collecting from stopped, and the added 1 keeps colour 0 apart from "stopped".
    // Colour 2 is sent as 3 and read back as 2; after StopCollecting the colour is -1, so 0 is
    // sent.
    if (wasCollecting != mbCollecting || wasBurst != mbBurstOn || wasColour != mColour)
        PostThingMessage(this, ThingMsgPlantState, mbCollecting ? mColour + 1 : -(mColour + 1),
                         mbBurstOn ? 1 : 0);
}

// Grows the named bone in step with the build progress, once the build motion has started. With a
// start of 0.5, scales from 0.2 to 1.0 and progress 0.75, the result is 0.2 + 0.25 * 0.8 / 0.5 =
// 0.6. A start of 1 or more leaves no span to divide by, so the minimum is used.
void AnimaPlant::UpdatePartScale()
{
    const float span = 1.0f - mBuildMotionStart;
    const float scale =
        mBuildProgress < mBuildMotionStart || span <= 0.0f
            ? mPartScaleMin
            : mPartScaleMin + (mBuildProgress - mBuildMotionStart) * (mPartScaleMax - mPartScaleMin) / span;
    if (scale != mPartScale && !mPartName.IsEmpty())
        ScaleBone(mPartName, scale);
    mPartScale = scale;
}

int32_t AnimaPlant::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    using namespace thingio;
    switch (id)
    {
    case ThingMsgArrived:
    case ThingMsgSpawned:
    case ThingMsgBeginPlay:
        // More than one of these messages can reach the same plant, so the flag lets the cue be
        // acquired once.
        if (!mbLoopAcquired)
        {
            thingsound::Acquire(mLoopSound);
            mbLoopAcquired = true;
        }
        mBurstId = 0;
        break;
    case ThingMsgTick:
        if (payload)
        {
            if (IsFinished())
                CollectionStep(*static_cast<const float*>(payload));
            else
                UpdatePartScale();
            TickBurst(*static_cast<const float*>(payload));
        }
        break;
    // Clients do not run CollectionStep; they learn the collecting state from ThingMsgPlantState
    // and draw the burst from it themselves.
    case ThingMsgClientTick:
        if (!IsFinished())
            UpdatePartScale();
        if (payload)
            TickBurst(*static_cast<const float*>(payload));
        break;
    case ThingMsgReadRecord:
    {
        mBurstId = 0;
        // The plant's fields follow Building's part of the record, in this fixed order. The case
        // returns by itself instead of passing the message on to Building below.
        std::istream* in = RecordAfter<Building>(*this, payload, extra);
        if (!in || !binio::ReadF32(*in, mCollectRadius) || !binio::ReadF32(*in, mPartScaleMin) ||
            !binio::ReadF32(*in, mPartScaleMax) || !ReadFixedString32(*in, mPartName) ||
            !thingsound::ReadCue(*in, mLoopSound))
            return 0;
        return 1;
    }
    case ThingMsgSave:
        if (payload)
        {
            Buffer& out = *static_cast<Buffer*>(payload);
            WriteF32(out, mCollected);
            WriteU32(out, static_cast<uint32_t>(mFountainId));
            // Cutting the colour to 16 bits turns -1 into 0xFFFF, which the load below turns back
            // into -1.
            const uint16_t colour = static_cast<uint16_t>(mColour);
            out.Write(2, &colour);
            out.WriteU8(mbBurstOn ? 1 : 0);
            out.WriteU8(mbCollecting ? 1 : 0);
        }
        break;
    case ThingMsgLoad:
        if (payload)
        {
            Buffer& in = *static_cast<Buffer*>(payload);
            uint32_t fountain = 0;
            uint16_t colour = 0;
            uint8_t burst = 0, collecting = 0;
            if (!ReadF32(in, mCollected) || !ReadU32(in, fountain) || !in.Read(2, &colour) ||
                !in.Read(1, &burst) || !in.Read(1, &collecting))
                return 0;
            // Old saves wrote the lost fountain as -1.
            mFountainId = fountain == 0xFFFFFFFFu ? 0 : static_cast<int32_t>(fountain);
            // Other stored values are capped at 2, so the colour stays between -1 and 2.
            mColour = colour == 0xFFFF ? -1 : std::min<int32_t>(colour, 2);
            mbBurstOn = burst != 0;
            mbCollecting = collecting != 0;
        }
        break;
    case ThingMsgPlantState:
        // The server set these values itself in CollectionStep before posting, so it skips its own
        // message.
        if (!IsServer())
        {
            const int32_t state = ThingPayloadValue(payload);
            if (state > 0)
            {
                mbBurstOn = extra == 1;
                mColour = std::min(state - 1, 2);
                thingsound::StartLoop(mLoopSound, GameThing::s.mId);
                mbCollecting = true;
            }
            else
            {
                thingsound::StopLoop(mLoopSound, GameThing::s.mId);
                mbCollecting = false;
                // The colour can stay as it was: a cleared burst flag is enough for the next
                // TickBurst to remove the burst.
                mbBurstOn = false;
            }
        }
        break;
    case ThingMsgRemoved:
        if (mBurstId != 0)
            RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(mBurstId));
        mBurstId = 0;
        break;
    default: break;
    }
    return Building::HandleMessage(id, payload, extra);
}

// ---- Storage

StorageBldg::StorageBldg()
{
    mKind |= kKindBit;
}

StorageBldg::StorageBldg(const StorageBldg& other)
    : Building(other), mMaxFillScale(other.mMaxFillScale), mPartName(other.mPartName)
{
    mKind |= kKindBit;
}

GameThing* StorageBldg::Clone() const
{
    return new (std::nothrow) StorageBldg(*this);
}

// Scales the named bone from 1 when empty to mMaxFillScale when full, over the three anima colours
// together. With 150 stored of 300 and a maximum of 2, the scale is 1 + 0.5 * 1 = 1.5. Without any
// capacity it stays at 1, which avoids dividing by zero.
void StorageBldg::UpdateFill()
{
    const float stored = mAnimaStored[0] + mAnimaStored[1] + mAnimaStored[2];
    const float capacity = mAnimaCapacity[0] + mAnimaCapacity[1] + mAnimaCapacity[2];
    const float fill = capacity > 0.0f ? 1.0f + stored / capacity * (mMaxFillScale - 1.0f) : 1.0f;
    if (fill != mFillScale && !mPartName.IsEmpty())
        ScaleBone(mPartName, fill);
    mFillScale = fill;
}

int32_t StorageBldg::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    if ((id == ThingMsgTick || id == ThingMsgClientTick) && IsFinished())
        UpdateFill();
    if (id == ThingMsgReadRecord)
    {
        std::istream* in = RecordAfter<Building>(*this, payload, extra);
        return in && binio::ReadF32(*in, mMaxFillScale) && ReadFixedString32(*in, mPartName) ? 1 : 0;
    }
    return Building::HandleMessage(id, payload, extra);
}

// ---- Gun tower

GunTower::GunTower()
{
    mKind |= kKindBit;
}

// The projectile pointer and the cooldown are not copied; AttackStep finds the projectile again
// from its name.
GunTower::GunTower(const GunTower& other)
    : Building(other),
      mFireRate(other.mFireRate),
      mProjectileName(other.mProjectileName),
      mDamageFactor(other.mDamageFactor),
      mTurretBone(other.mTurretBone),
      mTurretHeading(other.mTurretHeading),
      mTurnRate(other.mTurnRate),
      mbTurning(other.mbTurning),
      mAimPoint(other.mAimPoint),
      mSavedValue(other.mSavedValue),
      mTargetId(other.mTargetId)
{
    mKind |= kKindBit;
}

GameThing* GunTower::Clone() const
{
    return new (std::nothrow) GunTower(*this);
}

// Compares the turret's heading with the direction to the point on the ground plane, through the
// dot product of the two unit vectors.
bool GunTower::IsFacing(const Vector3& point, float tolerance) const
{
    const float dx = point.x - GetPosition().x;
    const float dy = point.y - GetPosition().y;
    const float squared = dx * dx + dy * dy;
    // A point right above or at the tower has no direction to turn to, so it counts as faced; this
    // also avoids dividing by zero.
    if (squared <= 0.001f)
        return true;
    const float inverse = 1.0f / std::sqrt(squared);
    const float dot = (std::cos(mTurretHeading) * dx + std::sin(mTurretHeading) * dy) * inverse;
    // Rounding can push the dot product slightly above 1, where acos has no result.
    if (dot >= 1.0f)
        return true;
    if (dot < 0.0f)
        return false;
    // The extra 0.01 matches the gap at which TurnTurret stops, so a turret that has come to rest
    // just short still counts as facing.
    return std::acos(dot) <= tolerance + 0.01f;
}

// Just records the point. The turning is done by TurnTurret on later ticks, which also clears the
// flag once the heading is reached.
void GunTower::AimAt(const Vector3& point)
{
    mbTurning = true;
    mAimPoint = point;
}

void GunTower::TurnTurret(float seconds)
{
    float desired = std::atan2(mAimPoint.y - GetPosition().y, mAimPoint.x - GetPosition().x);
    // atan2 gives -pi to pi, while the heading is kept between 0 and 2 pi, so negative angles are
    // moved up by a full turn before comparing.
    if (desired < 0.0f)
        desired += kTwoPi;
    const float diff = desired - mTurretHeading;
    if (std::fabs(diff) < 0.01f)
    {
        mbTurning = false;
        return;
    }
    // Picks the shorter way round. From heading 6.0 to 0.5 the difference is -5.5; as 5.5 is more
    // than pi, the turret turns upwards and passes through 2 pi instead of going all the way back.
    const bool positive =
        (mTurretHeading < desired && diff < kPi) || (mTurretHeading >= desired && -diff > kPi);
    const float step = std::min(std::fabs(diff), mTurnRate * seconds);
    float heading = mTurretHeading + (positive ? step : -step);
    if (heading < 0.0f)
        heading += kTwoPi;
    // Brings the heading back into one turn: 6.2 plus a step of 0.2 gives 6.4, which becomes about
    // 0.12.
    if (heading > kTwoPi)
        heading -= kTwoPi;
    mTurretHeading = heading;
}

void GunTower::UpdateTurretBone()
{
    AnimatedModel* model = GetAnimatedModel();
    if (!model || mTurretBone.IsEmpty())
        return;
    // The turret's heading is the world's; the bone turns within the building's own frame.
    if (!model->SetBoneRotation(mTurretBone, Quat(Vector3(0.0f, 0.0f, 1.0f), mTurretHeading - s.mHeading), 1.0f))
        WarnMissingBone(mTurretBone);
}

float GunTower::GetTimeOfDayFactor() const
{
    Terrain* terrain = TheWorldContext().mTerrain;
    DayNightCycle* cycle = terrain ? terrain->GetDayNightCycle() : nullptr;
    if (!cycle)
        return 1.0f;
    const float time = cycle->GetTime();
    // Night is taken as the span from sunset up to sunrise, which needs the cycle's clock to count
    // sunset below sunrise. Without a terrain or a cycle the factor is 1.
    return time > cycle->GetSunsetTime() && time < cycle->GetSunriseTime() ? mNightFactor : 1.0f;
}

// False means that the tower cannot attack: no target, no usable projectile or a fire rate of 0.
// True covers waiting for the cooldown and turning as well as firing, so it does not prove that a
// shot was made.
bool GunTower::AttackStep(GameThing* target)
{
    if (!target)
        return false;
    if (!mProjectile)
    {
        World* world = CurrentWorld();
        const GameThing* prototype =
            world && !mProjectileName.IsEmpty() ? world->FindPrototype(mProjectileName.CStr()) : nullptr;
        if (!prototype || !prototype->IsKind(ThingKind::Projectile))
        {
            // Emptying the name keeps a missing or wrong prototype from being searched for again
            // on each attack step.
            mProjectileName = "";
            return false;
        }
        mProjectile = prototype;
    }
    // This also protects the division by the fire rate below.
    if (mFireRate == 0.0f)
        return false;
    if (mFireCooldown > 0.0f)
        return true;
    // The tolerance of pi / 36 is 5 degrees.
    if (!IsFacing(target->GetPosition(), kPi / 36.0f))
    {
        AimAt(target->GetPosition());
        return true;
    }
    // Must be set before the motion starts, because Fire takes its target from here, either at
    // once or later on the motion's trigger.
    mTargetId = static_cast<uint32_t>(target->GetId());
    // The shot leaves on the attack motion's trigger; a tower without the motion fires at once.
    if (!PlayMotion(2, false, false))
        Fire();
    // A fire rate of 2 gives half a second between attacks, counted from the start of the motion
    // and not from the moment the shot leaves.
    mFireCooldown = 1.0f / mFireRate;
    return true;
}

int32_t GunTower::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    using namespace thingio;
    if (payload && IsStateWrite(id))
    {
        Buffer& out = *static_cast<Buffer*>(payload);
        WriteF32(out, mTurretHeading);
        WriteF32(out, mTurnRate);
        out.WriteU8(mbTurning ? 1 : 0);
        WriteVector3(out, mAimPoint);
        WriteF32(out, mSavedValue);
        WriteF32(out, mFireRate);
        WriteText(out, mProjectileName);
        WriteF32(out, mDamageFactor);
        WriteText(out, mTurretBone);
        WriteF32(out, mFireCooldown);
    }
    else if (payload && IsStateRead(id))
    {
        Buffer& in = *static_cast<Buffer*>(payload);
        uint8_t turning = 0;
        // The order has to match the write branch above field for field.
        if (!ReadF32(in, mTurretHeading) || !ReadF32(in, mTurnRate) || !in.Read(1, &turning) ||
            !ReadVector3(in, mAimPoint) || !ReadF32(in, mSavedValue) || !ReadF32(in, mFireRate) ||
            !ReadText(in, mProjectileName) || !ReadF32(in, mDamageFactor) || !ReadText(in, mTurretBone) ||
            !ReadF32(in, mFireCooldown))
            return 0;
        mbTurning = turning != 0;
        // The projectile's name may have changed with the state, so the cached prototype is
        // dropped and AttackStep looks it up anew.
        mProjectile = nullptr;
    }
    switch (id)
    {
    case ThingMsgTick:
        if (payload)
        {
            const float seconds = *static_cast<const float*>(payload);
            if (IsFinished() && mbTurning)
                TurnTurret(seconds);
            // Runs on below zero when the tower is idle, which does no harm as AttackStep just
            // asks whether it is above zero.
            mFireCooldown -= seconds;
        }
        if (IsFinished())
            UpdateTurretBone();
        break;
    case ThingMsgClientTick:
        if (IsFinished())
            UpdateTurretBone();
        break;
    case ThingMsgMotionTrigger:
        if (ThingPayloadValue(payload) == 2 || ThingPayloadValue(payload) == 3)
            Fire();
        break;
    case ThingMsgReadRecord:
    {
        std::istream* in = RecordAfter<Building>(*this, payload, extra);
        return in && binio::ReadF32(*in, mFireRate) && ReadFixedString32(*in, mProjectileName) &&
                       binio::ReadF32(*in, mDamageFactor) && ReadFixedString32(*in, mTurretBone)
                   ? 1
                   : 0;
    }
    default: break;
    }
    return Building::HandleMessage(id, payload, extra);
}

// ---- Mine

Mine::Mine()
{
    mKind |= kKindBit;
}

// The exploded flag is not among the copied members: having gone off belongs to one mine, not to
// its clones.
Mine::Mine(const Mine& other)
    : Building(other),
      mMineType(other.mMineType),
      mDamageType(other.mDamageType),
      mDamage(other.mDamage),
      mBlastRadius(other.mBlastRadius),
      mLeaveBehind(other.mLeaveBehind),
      mLeaveBehindName(other.mLeaveBehindName)
{
    mKind |= kKindBit;
}

GameThing* Mine::Clone() const
{
    return new (std::nothrow) Mine(*this);
}

void Mine::Explode()
{
    if (mbExploded)
        return;
    // Set before the damage goes out, so a hit that comes back to this mine during its own blast
    // cannot set it off again.
    mbExploded = true;
    // Damage and type share one integer, with the type in the low 8 bits. The cap of 0x7FFFFF
    // keeps the shifted damage within 31 bits. Damage 100 of type 3 becomes 100 * 256 + 3 = 25603.
    const int32_t damage = std::min(mDamage, 0x7FFFFF);
    SendToObjectsInRadiusEverywhere(GetPosition(), mBlastRadius, ThingMsgDamage, (damage << 8) | mDamageType,
                                    GameThing::s.mId);
    // What is left behind takes the mine's player and position, so it is spawned before the mine
    // is removed.
    if (mLeaveBehind)
        SpawnObject(GameThing::s.mPlayerId, const_cast<GameThing*>(mLeaveBehind), &GameThing::s.mPosition, 1);
    RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(GameThing::s.mId));
}

int32_t Mine::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    using namespace thingio;
    if (payload && IsStateWrite(id))
    {
        Buffer& out = *static_cast<Buffer*>(payload);
        WriteI32(out, mMineType);
        WriteI32(out, mDamageType);
        WriteI32(out, mDamage);
        WriteF32(out, mBlastRadius);
        // A single byte tells the reader whether a name follows, so a mine that leaves nothing
        // writes no text.
        if (mLeaveBehind)
        {
            out.WriteU8(1);
            WriteText(out, mLeaveBehind->mName);
        }
        else
            out.WriteU8(0);
    }
    else if (payload && IsStateRead(id))
    {
        Buffer& in = *static_cast<Buffer*>(payload);
        // The values go into locals and are checked before any member changes, so a short or bad
        // state leaves the mine as it was.
        int32_t type = 0, damageType = 0, damage = 0;
        float radius = 0.0f;
        uint8_t leaves = 0;
        String name;
        if (!ReadI32(in, type) || !ReadI32(in, damageType) || !ReadI32(in, damage) || !ReadF32(in, radius) ||
            !in.Read(1, &leaves) || (leaves && !ReadText(in, name)))
            return 0;
        if (type < 0 || type > 3 || damageType < 0 || damageType > 10)
        {
            LogLine("Bad stored state of mine ", mName.CStr(), ": type ", type, ", damage type ", damageType);
            return 0;
        }
        if (!BlastInRange("Bad stored state of", mName, damage, radius))
            return 0;
        mMineType = type;
        mDamageType = damageType;
        mDamage = damage;
        mBlastRadius = radius;
        mLeaveBehindName = name;
        World* world = CurrentWorld();
        mLeaveBehind = leaves && world ? world->FindPrototype(name.CStr()) : nullptr;
    }
    switch (id)
    {
    // A mine whose motion 2 is already playing ignores further hits, so they cannot restart it.
    // PlayMotion stands last in the test because it has an effect: it starts the motion, and
    // Explode is called here only if it returns false.
    case ThingMsgDamage:
    case ThingMsgCollision:
        // Set off by a hit, or by something touching it (not by the empty contact of the detector's
        // own pass). It goes off when its trigger motion ends, or at once without one.
        if (IsServer() && !mbExploded && !(id == ThingMsgCollision && ThingPayloadValue(payload) == 0) &&
            !(mbMotionPlaying && mCurrentMotion == 2) && !PlayMotion(2, false, false))
            Explode();
        break;
    case ThingMsgMotionFinished:
        if (mCurrentMotion == 2 && IsServer())
            Explode();
        break;
    case ThingMsgReadRecord:
    {
        std::istream* in = RecordAfter<Building>(*this, payload, extra);
        // This field is read just to move the stream on to the ones after it.
        int32_t unused = 0;
        if (!in || !ReadFixedString32(*in, mLeaveBehindName) || !binio::ReadI32(*in, mDamage) ||
            !binio::ReadF32(*in, mBlastRadius) || !binio::ReadI32(*in, unused) ||
            !binio::ReadI32(*in, mMineType) || !binio::ReadI32(*in, mDamageType))
            return 0;
        if (mMineType < 0 || mMineType > 3)
        {
            LogLine("Mine::Read() - Got bad type!");
            return 0;
        }
        // Eleven damage types exist (0 to 10).
        if (mDamageType < 0 || mDamageType > 10)
        {
            LogLine("Mine::Read() - Got bad damage type!");
            return 0;
        }
        return BlastInRange("Bad class record of", mName, mDamage, mBlastRadius) ? 1 : 0;
    }
    case ThingMsgAfterLoad:
    {
        World* world = CurrentWorld();
        // The record supplies only a name, so the prototype is looked up in this later message. An
        // empty name means that nothing is left behind.
        mLeaveBehind =
            world && !mLeaveBehindName.IsEmpty() ? world->FindPrototype(mLeaveBehindName.CStr()) : nullptr;
        break;
    }
    default: break;
    }
    return Building::HandleMessage(id, payload, extra);
}

// Like the other New functions below, returns null if the object cannot be allocated.
GameThing* NewHiveBld()
{
    return new (std::nothrow) HiveBld();
}
GameThing* NewFence()
{
    return new (std::nothrow) Fence();
}
GameThing* NewRadarBuilding()
{
    return new (std::nothrow) RadarBuilding();
}
GameThing* NewAnimaPlant()
{
    return new (std::nothrow) AnimaPlant();
}
GameThing* NewStorageBldg()
{
    return new (std::nothrow) StorageBldg();
}
GameThing* NewGunTower()
{
    return new (std::nothrow) GunTower();
}
GameThing* NewMine()
{
    return new (std::nothrow) Mine();
}
