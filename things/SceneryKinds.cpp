/*
 * Four kinds of scenery that differ mainly in the messages they act on before, or instead of,
 * passing them to Scenery. Foliage and relics keep an idle motion going, a crystal holds an amount
 * of one colour and vanishes under water, and the mother ship flees when badly hurt. Class records
 * are read from the stream that RecordAfter<Scenery> returns, and a null stream or a failed read
 * answers 0. Constructors, copying ones included, set the flag bit by which each kind is marked.
 */
#include "things/SceneryKinds.h"

#include <algorithm>
#include <new>

#include "core/BinaryStream.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/GameStateMachine.h"
#include "server/ServerFacade.h"
#include "world/Spectre.h"
#include "world/ThingCursor.h"
#include "world/ThingMessage.h"
#include "world/ThingSounds.h"
#include "world/WorldContext.h"

// ---- Foliage

Foliage::Foliage()
{
    mKind |= kKindBit;
}

Foliage::Foliage(const Foliage& other) : Scenery(other)
{
    mKind |= kKindBit;
}

GameThing* Foliage::Clone() const
{
    return new (std::nothrow) Foliage(*this);
}

// The grey smoke is an effect thing; until the effects exist no template qualifies.

int32_t Foliage::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    // An idle motion that has run out is started again on the next tick, on client ticks as well.
    if ((id == ThingMsgTick || id == ThingMsgClientTick) && !mbMotionPlaying)
        PlayIdleMotion();
    // Runs before Scenery handles the removal, while the plant is still as it was.
    if (id == ThingMsgRemoved)
        SpawnDeathEffect();
    return Scenery::HandleMessage(id, payload, extra);
}

// ---- Marker relic

MarkerRelic::MarkerRelic()
{
    mKind |= kKindBit;
}

MarkerRelic::MarkerRelic(const MarkerRelic& other) : Scenery(other), mSoundFile(other.mSoundFile)
{
    mKind |= kKindBit;
}

GameThing* MarkerRelic::Clone() const
{
    return new (std::nothrow) MarkerRelic(*this);
}

int32_t MarkerRelic::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    if ((id == ThingMsgTick || id == ThingMsgClientTick) && !mbMotionPlaying)
        PlayIdleMotion();
    if (id == ThingMsgReadRecord)
    {
        std::istream* in = RecordAfter<Scenery>(*this, payload, extra);
        // Answers here rather than falling through to the Scenery call below, so the record is not
        // handed on a second time.
        return in && GameThing::FindSoundFile(*in, mSoundFile) ? 1 : 0;
    }
    return Scenery::HandleMessage(id, payload, extra);
}

// ---- Anima crystal

AnimaCrystal::AnimaCrystal()
{
    mKind |= kKindBit;
}

AnimaCrystal::AnimaCrystal(const AnimaCrystal& other)
    : Scenery(other), mAmount(other.mAmount), mColour(other.mColour)
{
    mKind |= kKindBit;
}

GameThing* AnimaCrystal::Clone() const
{
    return new (std::nothrow) AnimaCrystal(*this);
}

void AnimaCrystal::SetAnimaValue(int32_t amount)
{
    // Clamped before the narrowing cast: 40000 is kept as 32767 and -5 as 0, where a bare cast
    // would wrap 40000 to a negative amount.
    mAmount = static_cast<int16_t>(std::clamp(amount, 0, 32767));
}

int32_t AnimaCrystal::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    if (payload && IsStateWrite(id))
    {
        Buffer& out = *static_cast<Buffer*>(payload);
        // Four bytes, colour before amount. The reading branch below must keep this order, and
        // Scenery gets its turn with the same buffer afterwards.
        out.Write(2, &mColour);
        out.Write(2, &mAmount);
    }
    else if (payload && IsStateRead(id))
    {
        Buffer& in = *static_cast<Buffer*>(payload);
        int16_t colour = 0, amount = 0;
        // Read into locals, so a short buffer or a colour outside 0 to 2 is refused with both
        // fields unchanged.
        if (!in.Read(2, &colour) || !in.Read(2, &amount) || colour < 0 || colour > 2)
            return 0;
        mColour = colour;
        mAmount = amount;
    }
    switch (id)
    {
    case ThingMsgTick:
    case ThingMsgClientTick:
        if (IsUnderWater())
        {
            // The crystal has asked for its own removal, so the tick ends here and Scenery does
            // not see it.
            RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()),
                         static_cast<uint32_t>(GameThing::s.mId));
            return 0;
        }
        break;
    case ThingMsgReadRecord:
    {
        std::istream* in = RecordAfter<Scenery>(*this, payload, extra);
        int32_t amount = 0, colour = 0;
        // The record holds 32-bit numbers with the amount first, the reverse of the stored state.
        if (!in || !binio::ReadI32(*in, amount) || !binio::ReadI32(*in, colour))
            return 0;
        // The amount is kept in 16 bits and the colour indexes three stocks.
        if (amount < 0 || amount > 32767 || colour < 0 || colour > 2)
        {
            LogLine("Bad anima crystal record of ", mName.CStr(), ": amount ", amount, ", colour ", colour);
            return 0;
        }
        mAmount = static_cast<int16_t>(amount);
        mColour = static_cast<int16_t>(colour);
        return 1;
    }
    default: break;
    }
    return Scenery::HandleMessage(id, payload, extra);
}

// ---- Mother ship

MotherShip::MotherShip()
{
    mViewFlags |= kViewBit;
}

// Copies the settings and cues from the record, but not the countdown, the departure or the claim
// on the cues. A copy therefore acquires its cues itself when it enters play.
MotherShip::MotherShip(const MotherShip& other)
    : Scenery(other),
      mDepartureDelay(other.mDepartureDelay),
      mHurtThreshold(other.mHurtThreshold),
      mFleeCue(other.mFleeCue),
      mDepartCue(other.mDepartCue),
      mTriggerCue(other.mTriggerCue)
{
    mViewFlags |= kViewBit;
}

MotherShip::~MotherShip()
{
    // Balances the single acquire made on spawning or beginning play. A ship that received neither
    // message has nothing to release.
    if (mbCuesAcquired)
        for (SoundCueId cue : {mFleeCue, mDepartCue, mTriggerCue})
            thingsound::Release(cue);
}

GameThing* MotherShip::Clone() const
{
    return new (std::nothrow) MotherShip(*this);
}

// Called when the countdown ends. The departing flag is set only once the motion has started,
// because the motion messages below act on that flag alone, and a ship that could not start must
// remain able to try again.
bool MotherShip::Depart()
{
    // Without its departure motion the ship stays; the countdown begins again on a later tick.
    if (!PlayMotion(8, false, false))
        return false;
    mbDeparting = 1;
    SetEffectTime1(600000.0f);
    thingsound::PlayAt(mDepartCue, GameThing::s.mPosition);
    // The local player's view follows the ship as it leaves.
    if (Spectre* local = GetLocalSpectre())
        local->Follow(GameThing::s.mId);
    return true;
}

int32_t MotherShip::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    using namespace thingio;
    switch (id)
    {
    case ThingMsgSave:
        if (payload)
        {
            Buffer& out = *static_cast<Buffer*>(payload);
            WriteF32(out, mDepartureTimer);
            WriteF32(out, mDepartureDelay);
            WriteF32(out, mHurtThreshold);
            // The countdown flag is not stored, since a timer above 0 already tells it.
            out.WriteU8(mbDeparting);
        }
        break;
    case ThingMsgLoad:
        if (payload)
        {
            Buffer& in = *static_cast<Buffer*>(payload);
            if (!ReadF32(in, mDepartureTimer) || !ReadF32(in, mDepartureDelay) ||
                !ReadF32(in, mHurtThreshold) || !in.Read(1, &mbDeparting))
                return 0;
            // A ship saved with 3 seconds left goes on counting. With 0 stored, the health test in
            // the tick starts a new countdown if the ship is still hurt and not departing.
            mbCountingDown = mDepartureTimer > 0.0f;
        }
        break;
    case ThingMsgSpawned:
    case ThingMsgBeginPlay:
        // Both messages can reach the same ship. The flag keeps it to one acquire per cue,
        // matching the one release in the destructor.
        if (!mbCuesAcquired)
        {
            mbCuesAcquired = true;
            for (SoundCueId cue : {mFleeCue, mDepartCue, mTriggerCue})
                thingsound::Acquire(cue);
        }
        break;
    case ThingMsgTick:
        if (payload)
        {
            const float seconds = *static_cast<const float*>(payload);
            // Three stages: healthy, counting down, departing. With a threshold of 0.5, 40 of 100
            // hit points gives 0.4 and starts the countdown; the casts to float matter, as
            // whole-number division would give 0. The test for a total above 0 keeps the division
            // valid.
            if (mbCountingDown)
            {
                mDepartureTimer -= seconds;
                if (mDepartureTimer <= 0.0f)
                {
                    // Cleared before Depart is called, so if the motion cannot start, the next
                    // tick finds the ship neither counting nor departing and begins the delay
                    // anew.
                    mbCountingDown = false;
                    mDepartureTimer = 0.0f;
                    Depart();
                }
            }
            else if (!mbDeparting && s.mTotalHitPoints > 0 &&
                     static_cast<float>(s.mCurHitPoints) / static_cast<float>(s.mTotalHitPoints) <
                         mHurtThreshold)
            {
                // A delay of 0 or less departs at the next tick.
                mDepartureTimer = std::max(mDepartureDelay, 0.0f);
                // Time is first taken off on the following tick, not on this one.
                mbCountingDown = true;
            }
        }
        break;
    case ThingMsgDamage:
    {
        // Scenery applies the damage first, since only then does IsActive show whether the ship
        // survived. Its loss wins the campaign, and the stored result is returned so the damage is
        // not handled twice.
        const int32_t result = Scenery::HandleMessage(id, payload, extra);
        if (!IsActive())
            if (GameStateMachine* machine = TheWorldContext().mStateMachine)
                machine->RequestState(kCampaignWonState);
        return result;
    }
    case ThingMsgMotionFinished:
        // Other motions also end with this message, so the flag picks out the departure. The ship
        // is then removed and the local player eliminated: escape loses what destruction would
        // have won.
        if (mbDeparting)
        {
            RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()),
                         static_cast<uint32_t>(GameThing::s.mId));
            EliminatePlayer(GetLocalPlayerIndex());
        }
        break;
    case ThingMsgMotionTrigger:
        if (mbDeparting)
            thingsound::PlayAt(mTriggerCue, GameThing::s.mPosition);
        break;
    case ThingMsgReadRecord:
    {
        std::istream* in = RecordAfter<Scenery>(*this, payload, extra);
        String flee, depart, trigger;
        // The hurt threshold comes before the delay here, while a save writes the delay first. The
        // cue names are registered only after the whole record has been read.
        if (!in || !ReadFixedString32(*in, flee) || !ReadFixedString32(*in, depart) ||
            !ReadFixedString32(*in, trigger) || !binio::ReadF32(*in, mHurtThreshold) ||
            !binio::ReadF32(*in, mDepartureDelay))
            return 0;
        mFleeCue = thingsound::Register(flee.CStr());
        mDepartCue = thingsound::Register(depart.CStr());
        mTriggerCue = thingsound::Register(trigger.CStr());
        return 1;
    }
    default: break;
    }
    return Scenery::HandleMessage(id, payload, extra);
}

// This and the three functions below make an empty thing of each kind, and return null instead of
// throwing when memory runs out.
GameThing* NewFoliage()
{
    return new (std::nothrow) Foliage();
}
GameThing* NewMarkerRelic()
{
    return new (std::nothrow) MarkerRelic();
}
GameThing* NewAnimaCrystal()
{
    return new (std::nothrow) AnimaCrystal();
}
GameThing* NewMotherShip()
{
    return new (std::nothrow) MotherShip();
}
