/*
 * Plays out what follows a death and runs two kinds of scenario spawner. SpawnFor dresses the body
 * like the dead thing and starts its death motion; the message that the motion has finished leads
 * to EndDeath, which leaves the crystal and sets off any burst. Ticks drive ShrinkStep, which
 * holds the lifetime while the motion plays and then flattens or hides the body. The state message
 * carries the creature's id, so a receiving machine can run SpawnFor itself on arrival. The
 * spawners share OneShotThing, which calls Act on a server tick and then removes the thing.
 */
#include "things/DyingThing.h"

#include <algorithm>
#include <cstring>
#include <istream>
#include <new>

#include "core/BinaryStream.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/Random.h"
#include "server/ServerFacade.h"
#include "things/Creature.h"
#include "things/EffectsCommon.h"
#include "things/GoreEffects.h"
#include "things/SpecialFx.h"
#include "world/Mover.h"
#include "world/ThingCursor.h"
#include "world/ThingMessage.h"
#include "world/ThingSounds.h"
#include "world/World.h"

namespace
{
constexpr uint32_t kCrystalKind = 0x4000000;
constexpr uint32_t kCrystalAtOnceKinds = 0x20004800;
constexpr float kImmuneSeconds = 10000.0f;

// Keeps the low 16 bits: -1 travels as 65535, and DyingThing's reader casts it back to int16_t to
// get -1 again. A plain count comes back unchanged from 0 to 65535.
void WriteU16(Buffer& out, int32_t value)
{
    const uint16_t v = static_cast<uint16_t>(value);
    out.Write(2, &v);
}

// On a short buffer the caller's value is left untouched and false is returned.
bool ReadU16(Buffer& in, int32_t& value)
{
    uint16_t v = 0;
    if (!in.Read(2, &v))
        return false;
    value = v;
    return true;
}

}  // namespace

// ---- DyingThing

DyingThing::DyingThing()
{
    mKind |= kKindBit;
}

// Takes just the crystal name besides the base: start life, creature id, anima and the flags keep
// their defaults, so a body cloned from a template begins a fresh death.
DyingThing::DyingThing(const DyingThing& other) : VObject(other), mCrystalName(other.mCrystalName)
{
    mKind |= kKindBit;
}

GameThing* DyingThing::Clone() const
{
    return new (std::nothrow) DyingThing(*this);
}

void DyingThing::SpawnFor(GameThing* dead)
{
    if (!dead)
    {
        RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(GameThing::s.mId));
        return;
    }
    // A dead thing that is no VObject still gives its position, but the body then keeps its
    // template's look.
    auto* body = dynamic_cast<VObject*>(dead);
    SetPosition(dead->GetPosition());
    if (body)
    {
        VObject::s.mOrientation = body->VObject::s.mOrientation;
        VObject::s.mHeading = body->VObject::s.mHeading;
        GameThing::s.mRsrcType = dead->s.mRsrcType;
        mRsrcName = dead->mRsrcName;
        mMotionModelName = body->mMotionModelName;  // an animated body plays the creature's death
        VObject::s.mNumRsrc = body->VObject::s.mNumRsrc;
        SetScale(body->VObject::s.mScale);
    }
    UpdateCollisionCenter();
    mbDyingMotion = 1;
    // The full lifetime and scale are kept because ShrinkStep works from them on each tick; they
    // are taken after the dead thing's scale has been copied.
    mStartLife = GameThing::s.mDuration;
    mStartScale = VObject::s.mScale;
    mCreatureId = dead->GetId();
    auto* creature = dead->IsKind(ThingKind::Creature) ? dynamic_cast<Creature*>(dead) : nullptr;
    // mAnima has 16 bits, so the yield is clamped first: 40000 becomes 32767 instead of wrapping
    // to -25536.
    if (creature)
        mAnima =
            static_cast<int16_t>(std::clamp(static_cast<int32_t>(creature->GetAnimaYield()), -32768, 32767));
    // The resource name may just have changed, so the loaded flag is dropped before loading.
    mbResourcesLoaded = 0;
    LoadResources();
    // Without a motion no finished message can be expected, so the crystal is left now and the
    // cleared flag lets ShrinkStep proceed from the next tick.
    if (!PlayMotion(8, false, false))
    {
        mbDyingMotion = 0;
        LeaveCrystal();
    }
    if (!creature)
    {
        // With no shrinking and no burst, such a body simply hides on the first tick after its
        // motion.
        mbHidden = mbShrinks = mbBursts = 0;
    }
    else
    {
        mbHidden = 0;
        mbShrinks = creature->GetKind() == 3 || creature->mName == "Human" ? 0 : 1;
        // mbHidden was just cleared, so this is the opposite of mbShrinks: a creature's body
        // either flattens or bursts, not both.
        mbBursts = !mbShrinks && !mbHidden ? 1 : 0;
        // These creatures give up their crystal at once instead of at the end of the motion;
        // mbCrystalLeft turns the later call from EndDeath into a no-op.
        if (creature->IsKind(kCrystalAtOnceKinds) || creature->mName == "Human" || creature->mName == "Probe")
            LeaveCrystal();
    }
    SetEffectTime1(kImmuneSeconds);
}

void DyingThing::LeaveCrystal()
{
    if (mbCrystalLeft)
        return;
    // Set before the server test, so each machine counts the crystal as dealt with while the
    // server alone spawns it.
    mbCrystalLeft = 1;
    if (!IsServer() || mCrystalName.IsEmpty())
        return;
    GameThing* crystal = effects::SpawnNamed(mCrystalName.CStr(), 0, GetPosition(), true);
    if (crystal && crystal->IsKind(kCrystalKind) && mAnima > 0)
    {
        if (auto* seen = dynamic_cast<VObject*>(crystal))
            seen->SetAnimaValue(mAnima);
        // The spawn was announced with the template's amount: the joining machines hear the real one.
        BroadcastObjectState(crystal);
    }
}

void DyingThing::ShrinkStep()
{
    if (mbDyingMotion)
    {
        // Resetting the duration on each tick stops the lifetime from running down, so the
        // flattening has its full time once the motion is over.
        GameThing::s.mDuration = mStartLife;
        return;
    }
    if (!mbShrinks)
    {
        mbHidden = 1;
        return;
    }
    // A start life of zero would divide by zero below.
    if (mStartLife == 0.0f)
        return;
    const float f = GameThing::s.mDuration / mStartLife;
    // The body spreads as it sinks: with half its life left, f is 0.5, width and depth are 1.25
    // times the start and height is 0.5 times. At the end they reach 1.5 and 0.
    const float spread = (1.0f - f) * 0.5f + 1.0f;
    SetScale(Vector3(mStartScale.x * spread, mStartScale.y * spread, mStartScale.z * f));
}

void DyingThing::EndDeath()
{
    // Clearing this flag releases ShrinkStep, which begins to flatten or hide the body on the next
    // tick.
    mbDyingMotion = 0;
    mbMotionPlaying = 0;
    LeaveCrystal();
    if (mbBursts)
    {
        // Cleared before the effects, so a second finished message brings no second burst.
        mbBursts = 0;
        if (Explosion1* blast = SpawnExplosion(GetPosition(), 3, 0.0f))
            blast->SetupFireBlast(GetCollisionRadius() * 0.08f);
        SpawnBloodyBits(GetPosition(), 3, 1, 0.0f);
    }
}

int32_t DyingThing::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    using namespace thingio;
    // The fields go out in the order in which the branch below reads them; a change to one side
    // needs the same change on the other. The message then goes on to VObject at the end of the
    // method.
    if (Buffer* out = StateToWrite(id, payload))
    {
        WriteF32(*out, mStartLife);
        WriteVector3(*out, mStartScale);
        WriteI32(*out, mbDyingMotion);
        WriteI32(*out, mCreatureId);
        WriteText(*out, mCrystalName);
        WriteU16(*out, mAnima);
    }
    else if (Buffer* in = StateToRead(id, payload))
    {
        // These travel in other widths than their members have, so they are read into locals and
        // converted once the whole read has succeeded. A short read returns 0 before VObject sees
        // the message.
        int32_t dying = 0, anima = 0;
        String name;
        if (!ReadF32(*in, mStartLife) || !ReadVector3(*in, mStartScale) || !ReadI32(*in, dying) ||
            !ReadI32(*in, mCreatureId) || !ReadText(*in, name) || !ReadU16(*in, anima))
            return 0;
        mbDyingMotion = dying ? 1 : 0;
        mCrystalName = name;
        mAnima = static_cast<int16_t>(anima);
    }
    switch (id)
    {
    case ThingMsgArrived:
    {
        VObject::HandleMessage(id, payload, extra);
        // Announced by its spawn alone, the body does not know its creature yet: it waits for its state,
        // which follows the spawn.
        if (mCreatureId == 0)
            return 0;
        World* world = effects::CurrentWorld();
        GameThing* creature = world ? world->FindThing(mCreatureId) : nullptr;
        // If the creature is already gone here, SpawnFor gets null and removes the body.
        SpawnFor(creature);
        return 0;
    }
    case ThingMsgTick:
    // The step runs before the base class handles the same tick, so the base sees the lifetime
    // already restored.
    case ThingMsgClientTick: ShrinkStep(); break;
    case ThingMsgReadRecord:
    {
        std::istream* in = RecordAfter<VObject>(*this, payload, extra);
        return in && ReadFixedString32(*in, mCrystalName) ? 1 : 0;
    }
    case ThingMsgMotionFinished: EndDeath(); break;
    default: break;
    }
    return VObject::HandleMessage(id, payload, extra);
}

void DyingThing::Draw()
{
    if (!mbHidden)
        VObject::Draw();
}

// ---- One-shot things

OneShotThing::OneShotThing(uint32_t flag)
{
    // The flag is added to those already set instead of replacing them.
    GameThing::s.SetFlagsWord(GameThing::s.GetFlagsWord() | flag);
}

bool OneShotThing::ReadCue(std::istream& in)
{
    if (!ReadFixedString32(in, mCueName))
        return false;
    // An empty name gives cue 0, the same value that effects::PlayCue treats as no sound.
    mCue = mCueName.IsEmpty() ? 0 : thingsound::Register(mCueName.CStr());
    return true;
}

int32_t OneShotThing::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    // Machines that are not the server skip this and wait for what the server made. Act comes
    // before the removal because the spawners use their own position and cue in it.
    if (id == ThingMsgTick && IsServer() && IsActive())
    {
        Act();
        RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(GameThing::s.mId));
    }
    return GameThing::HandleMessage(id, payload, extra);
}

// ---- ObjectLauncher

ObjectLauncher::ObjectLauncher() : OneShotThing(0x1) {}

GameThing* ObjectLauncher::Clone() const
{
    return new (std::nothrow) ObjectLauncher(*this);
}

void ObjectLauncher::Launch()
{
    for (int t = 0; t < 2; ++t)
    {
        for (int32_t i = 0; i < mCounts[t]; ++i)
        {
            // Spawned without an announcement; the broadcast below sends it once its velocity is
            // set, so no machine is told of it at rest first.
            GameThing* made = effects::SpawnNamed(mNames[t].CStr(), 5, GetPosition(), false);
            // A failed spawn ends the run for this name, and the loop goes on to the second one.
            if (!made)
                break;
            ++mMade;
            if (made->IsKind(ThingKind::Mover))
            {
                made->SetPosition(GetPosition());
                // Drawn into named values because C++ does not fix the order in which arguments
                // are evaluated; this way the same random sequence gives the same throw. Sideways
                // speed lies between -25 and 25, upward speed between 0 and 50.
                const float u1 = Random::UnitFloat(), u2 = Random::UnitFloat(), u3 = Random::UnitFloat();
                made->SetVelocity(Vector3(50.0f * u1 - 25.0f, 50.0f * u2 - 25.0f, 50.0f * u3));
                static_cast<Mover*>(made)->BeginMove();
            }
            BroadcastObjectState(made);
        }
    }
    thingsound::Acquire(mCue);
    // The remainder is 0 for about one draw in three; the cue is acquired either way.
    if (RandomRaw() % 3 == 0)
    {
        mbCueSounded = true;
        thingsound::PlayAt(mCue, GetPosition());
    }
}

int32_t ObjectLauncher::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    using namespace thingio;
    if (Buffer* out = StateToWrite(id, payload))
    {
        WriteText(*out, mNames[0]);
        WriteText(*out, mNames[1]);
        WriteU16(*out, mCounts[0]);
        WriteU16(*out, mCounts[1]);
    }
    else if (Buffer* in = StateToRead(id, payload))
    {
        if (!ReadText(*in, mNames[0]) || !ReadText(*in, mNames[1]) || !ReadU16(*in, mCounts[0]) ||
            !ReadU16(*in, mCounts[1]))
            return 0;
    }
    switch (id)
    {
    case ThingMsgReadRecord:
    {
        std::istream* in = RecordAfter<GameThing>(*this, payload, extra);
        return in && ReadFixedString32(*in, mNames[0]) && ReadFixedString32(*in, mNames[1]) &&
                       binio::ReadI32(*in, mCounts[0]) && binio::ReadI32(*in, mCounts[1]) && ReadCue(*in)
                   ? 1
                   : 0;
    }
    default: break;
    }
    return OneShotThing::HandleMessage(id, payload, extra);
}

// ---- RandomThing

RandomThing::RandomThing() : OneShotThing(0x2) {}

GameThing* RandomThing::Clone() const
{
    return new (std::nothrow) RandomThing(*this);
}

void RandomThing::Act()
{
    // The factor keeps even a unit roll of 1.0 just under 1, so chances that add up to 1 leave no
    // gap at the top where nothing is picked.
    Roll(Random::UnitFloat() * 0.99997f);
}

// Adds up the chances until the sum passes u. With 0.2, 0.3 and 0.1, a roll of 0.45 passes 0.2 but
// not 0.5 and gives 1, while 0.7 is beyond the total of 0.6 and gives -1. The strict comparison
// means a chance of zero is not picked.
int32_t RandomThing::Pick(float u) const
{
    float sum = 0.0f;
    for (int32_t i = 0; i < 3; ++i)
    {
        sum += mChances[i];
        if (u < sum)
            return i;
    }
    return -1;
}

void RandomThing::Roll(float u)
{
    LogLine("death roll = ", u);
    const int32_t pick = Pick(u);
    if (pick < 0)
        return;
    LogLine("making a ", mNames[pick].CStr());
    // Announced at once, unlike the launcher's things, since nothing is changed on it after the
    // spawn. A failed spawn also keeps the cue silent.
    mMade = effects::SpawnNamed(mNames[pick].CStr(), GameThing::s.mPlayerId, GetPosition(), true);
    if (!mMade)
        return;
    thingsound::Acquire(mCue);
    thingsound::PlayAt(mCue, GetPosition());
}

int32_t RandomThing::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    using namespace thingio;
    if (Buffer* out = StateToWrite(id, payload))
    {
        // All names go first and then all chances, the same order that the state reader and the
        // record reader use.
        for (const String& name : mNames)
            WriteText(*out, name);
        for (float chance : mChances)
            WriteF32(*out, chance);
    }
    else if (Buffer* in = StateToRead(id, payload))
    {
        for (String& name : mNames)
            if (!ReadText(*in, name))
                return 0;
        for (float& chance : mChances)
            if (!ReadF32(*in, chance))
                return 0;
    }
    switch (id)
    {
    case ThingMsgReadRecord:
    {
        std::istream* record = RecordAfter<GameThing>(*this, payload, extra);
        if (!record)
            return 0;
        std::istream& in = *record;
        for (String& name : mNames)
            if (!ReadFixedString32(in, name))
                return 0;
        for (float& chance : mChances)
            if (!binio::ReadF32(in, chance))
                return 0;
        return ReadCue(in) ? 1 : 0;
    }
    default: break;
    }
    return OneShotThing::HandleMessage(id, payload, extra);
}
