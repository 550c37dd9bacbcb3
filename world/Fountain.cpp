/*
 * Runs a fountain as a timed state machine driven by thing messages. Tick messages count
 * mStateTime down and let TickState change mState on the deciding machine, while client ticks run
 * only the timer and the spray and take new states from the update message. Collectors and suck
 * damage both lower mAnima, and when it runs dry Drain forces the sinking that ends in removal.
 * The spray and the debris are separate things held by id, where 0 means none. The stored block is
 * handled before the message goes on to Scenery, so writer and reader must keep the same order.
 */
#include "world/Fountain.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/BinaryStream.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/Random.h"
#include "terrain/Terrain.h"
#include "world/EffectHooks.h"
#include "world/GroundQuery.h"
#include "world/InterfaceView.h"
#include "world/MarkerPlaces.h"
#include "world/ServerLink.h"
#include "world/Spectre.h"
#include "world/ThingCursor.h"
#include "world/ThingMessage.h"
#include "world/ThingSounds.h"
#include "world/World.h"
#include "world/WorldContext.h"

namespace
{
constexpr int32_t kSuckDamageType = 8;
constexpr int32_t kRiseMotion = 10;
constexpr int32_t kSinkMotion = 8;

// The fraction is cut off before the division, so 39.9 becomes 39 and yields 3, while 40.0 yields
// 4. NoteAnimaChange compares two of these results to decide whether an update is due.
int32_t Tens(float anima)
{
    return static_cast<int32_t>(std::floor(static_cast<float>(static_cast<int32_t>(anima)) / 10.0f));
}

// Copies as many raw bytes as the variable is wide, so the type passed in fixes the message
// layout: an int8_t takes one byte, a float four.
template <typename T>
bool ReadField(Buffer& in, T& value)
{
    return in.Read(sizeof(T), &value);
}
}  // namespace

// The kind bit is tested first, so the dynamic_cast runs only for things that carry it. A null
// thing gives null.
Fountain* AsFountain(GameThing* thing)
{
    return thing && thing->IsKind(Fountain::kKindBit) ? dynamic_cast<Fountain*>(thing) : nullptr;
}

Fountain::Fountain()
{
    mKind |= kKindBit;
}

// The spray id, the debris id and mbEruptAcquired are left at their defaults, so a copy starts its
// own effects and acquires the sound for itself instead of sharing what belongs to the original.
Fountain::Fountain(const Fountain& other)
    : Scenery(other),
      mFountainFlags(other.mFountainFlags),
      mAnimaColour(other.mAnimaColour),
      mRecordFloat(other.mRecordFloat),
      mInitialAnima(other.mInitialAnima),
      mMoveTime(other.mMoveTime),
      mMoveSpread(other.mMoveSpread),
      mFlowTime(other.mFlowTime),
      mFlowSpread(other.mFlowSpread),
      mStateDuration(other.mStateDuration),
      mAnima(other.mAnima),
      mStateTime(other.mStateTime),
      mState(other.mState),
      mSpawnPointId(other.mSpawnPointId),
      mEruptSound(other.mEruptSound)
{
    // The GameThing copy constructor resets mKind to the plain kind, so the bit has to be set
    // again or AsFountain would not recognise a copy.
    mKind |= kKindBit;
    std::copy(std::begin(other.mCollectors), std::end(other.mCollectors), mCollectors);
}

Fountain::~Fountain()
{
    // SetState adds this id at each rise or sink whose motion plays, so it can be listed more than
    // once; the loop goes on until no entry is left.
    while (std::find(GetAvoidedThings().begin(), GetAvoidedThings().end(), GameThing::s.mId) !=
           GetAvoidedThings().end())
        RemoveAvoidedThing(GameThing::s.mId);
    // Released only if this object acquired it, which keeps acquire and release paired for copies
    // that never entered the world.
    if (mbEruptAcquired)
        thingsound::Release(mEruptSound);
}

// Gives null when memory runs out.
GameThing* Fountain::Clone() const
{
    return new (std::nothrow) Fountain(*this);
}

// Ties the motion to the state timer while rising or sinking, so both end together: with a
// duration of 4 and 3 seconds left the clock stands at 1.
void Fountain::AdvanceMotionClock(float seconds)
{
    if (mState == Rising || mState == Sinking)
        mMotionClock = mStateDuration - mStateTime;
    else
        VObject::AdvanceMotionClock(seconds);
}

// Registers the collector and returns what it may take. A fountain that is not depletable grants
// the full amount and keeps mAnima as it is.
float Fountain::AddCollector(float amount, int32_t collectorId)
{
    if (mState != Flowing)
        return 0.0f;
    // An entry already held by this collector wins over a free one: with entries 0, 7, 0 and
    // collector 7 the loop first notes entry 0, then moves to entry 1. Without that the same
    // collector could fill several places.
    int32_t* slot = nullptr;
    for (int32_t& collector : mCollectors)
    {
        if (collector == collectorId)
        {
            slot = &collector;
            break;
        }
        if (!slot && collector == 0)
            slot = &collector;
    }
    if (!slot)
        return 0.0f;
    *slot = collectorId;
    if (!(mFountainFlags & kDepletable))
        return amount;
    // A request larger than the rest gets only the rest: with 3 left and 5 asked, 3 is given.
    // Drain comes before SendUpdate so that the message already carries the sinking state. A
    // request for exactly the rest takes the path below and leaves the fountain flowing at 0.
    if (mAnima < amount)
    {
        const float given = mAnima;
        mAnima = 0.0f;
        Drain();
        SendUpdate();
        return given;
    }
    const float before = mAnima;
    mAnima -= amount;
    NoteAnimaChange(before);
    return amount;
}

// Looks the owner up anew through the world, so an id whose thing is gone is not counted, and
// without a world the result is 0.
int32_t Fountain::CountCollectorsOfPlayer(int32_t player) const
{
    World* world = CurrentWorld();
    int32_t count = 0;
    for (int32_t id : mCollectors)
    {
        const GameThing* collector = id != 0 && world ? world->FindThing(id) : nullptr;
        if (collector && collector->GetPlayerId() == player)
            ++count;
    }
    return count;
}

// Limits network traffic to steps of ten: falling from 41 to 38 sends an update, falling from 38
// to 31 does not.
void Fountain::NoteAnimaChange(float before)
{
    if (Tens(before) != Tens(mAnima))
        SendUpdate();
}

void Fountain::Drain()
{
    mState = Sinking;
    mStateTime = mStateDuration;
    // TickState moves a fountain out of Sinking only when it cycles, so the flag is set even on
    // one that did not cycle before. Without it the empty fountain would never reach Sink and be
    // removed.
    mFountainFlags |= kCycling;
}

// Lays out 26 bytes, which is kUpdateBytes: type 1, id 4, state 1, time 4, position 12, anima 4.
// ReadUpdate depends on this order and on these widths.
void Fountain::WriteUpdate(Buffer& message) const
{
    message.WriteU8(68);
    const uint32_t id = static_cast<uint32_t>(GameThing::s.mId);
    message.Write(4, &id);
    const int8_t state = static_cast<int8_t>(mState);
    message.Write(1, &state);
    message.Write(4, &mStateTime);
    const Vector3& at = GameThing::s.mPosition;
    message.Write(4, &at.x);
    message.Write(4, &at.y);
    message.Write(4, &at.z);
    message.Write(4, &mAnima);
}

// Does nothing unless this is the server of a network game, so callers need not check, and a
// client applying an update does not send it back.
void Fountain::SendUpdate() const
{
    if (!IsNetworkGame() || !IsServer())
        return;
    auto* message = new Buffer(64);
    WriteUpdate(*message);
    BroadcastBuffer(message);
}

// Starts at the state byte, so the type byte and the id must already have been consumed.
// Everything is read into locals first; a short message or a state outside 0 to 3 changes nothing.
bool Fountain::ReadUpdate(Buffer& message)
{
    int8_t state = 0;
    float stateTime = 0.0f, anima = 0.0f;
    Vector3 at;
    if (!ReadField(message, state) || !ReadField(message, stateTime) || !ReadField(message, at.x) ||
        !ReadField(message, at.y) || !ReadField(message, at.z) || !ReadField(message, anima))
        return false;
    if (state < Flowing || state > Sinking)
    {
        LogLine("Fountain update with a bad state ", static_cast<int>(state));
        return false;
    }
    SetState(state);
    // Set after SetState, which overwrites mStateTime with the full motion length when a rise or
    // sink motion starts.
    mStateTime = stateTime;
    SetPosition(at);
    mAnima = anima;
    return true;
}

// Enters a state together with its motion, effects, sound and network update. TickState, Drain and
// Sink assign mState directly and so bypass all of these.
void Fountain::SetState(int32_t state)
{
    mState = state;
    if (state == Rising || state == Sinking)
    {
        // The rise and sink motions give these states their length; without them they end at once.
        if (PlayMotion(state == Rising ? kRiseMotion : kSinkMotion, false, false))
        {
            AddAvoidedThing(GameThing::s.mId);
            mStateDuration = mStateTime = mMotionDuration;
        }
    }
    if (state == Rising)
    {
        StartDebris();
        CheckSpray();
        thingsound::PlayAt(mEruptSound, GameThing::s.mPosition);
    }
    SendUpdate();
}

// Can be called on each tick: a spray that exists is kept, and a failed spawn leaves the id at 0,
// so the next call tries again.
void Fountain::CheckSpray()
{
    if (mFlowSprayId != 0)
        return;
    GameThing* spray = SpawnEffect("FountainSpray", GameThing::s.mPosition);
    if (!spray)
        return;
    if (TheEffectHooks().mStartSpray)
        TheEffectHooks().mStartSpray(spray, mAnimaColour);
    // The id is kept rather than the pointer, so later use has to look the thing up again and
    // finds nothing if it has gone.
    mFlowSprayId = spray->GetId();
}

void Fountain::StartDebris()
{
    if (mDebrisId != 0)
        return;
    GameThing* debris = SpawnEffect("Debris", GameThing::s.mPosition);
    if (!debris)
        return;
    if (TheEffectHooks().mStartDebris)
        TheEffectHooks().mStartDebris(debris);
    mDebrisId = debris->GetId();
}

// Only tells the effect to stop. The id stays set, so that ThingMsgRemoved can still take the
// debris thing out of the world.
void Fountain::StopDebris()
{
    World* world = CurrentWorld();
    GameThing* debris = world && mDebrisId != 0 ? world->FindThing(mDebrisId) : nullptr;
    if (debris && TheEffectHooks().mStopDebris)
        TheEffectHooks().mStopDebris(debris);
}

// Clearing the id makes repeated calls harmless while the fountain is sunk, and lets CheckSpray
// create a new spray afterwards.
void Fountain::RemoveSpray()
{
    if (mFlowSprayId != 0)
        RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(mFlowSprayId));
    mFlowSprayId = 0;
}

int32_t Fountain::SpreadTime(int32_t base, int32_t spread) const
{
    // A spread of 0 must leave here, because the remainder below would divide by zero.
    if (spread == 0)
        return base;
    // With base 20 and spread 10 the remainder runs from 0 to 9, so the results are the odd
    // numbers from 15 to 33.
    return 2 * (RandomRaw() % spread) + base - spread / 2;
}

// Called when the sinking time is over. An empty depletable fountain is removed; another one may
// move, and then waits out its time below ground.
void Fountain::Sink()
{
    mState = Sunk;
    if ((mFountainFlags & kDepletable) && mAnima < 0.0001f)
    {
        RemoveObject(static_cast<uint32_t>(GameThing::s.mPlayerId), static_cast<uint32_t>(GameThing::s.mId));
        return;
    }
    World* world = CurrentWorld();
    if ((mFountainFlags & kMovesWhenSunk) && world)
    {
        // The old place stays marked as taken until a new position has been chosen, so the
        // fountain cannot be given the same place again; it is freed only at the end of this
        // block.
        const int32_t held = mSpawnPointId;
        mSpawnPointId = -1;
        int32_t pointId = 0;
        SpawnPlace* place = nullptr;
        GameThing* point = nullptr;
        if (world->PlaceAtSpawnPoint(pointId, -1))
        {
            point = world->FindThing(pointId);
            place = AsSpawnPlace(point);
        }
        // Without a free spawn place the fountain goes to a random point of the terrain, with its
        // height taken from the ground there, and mSpawnPointId stays -1.
        if (place && !place->mTaken)
        {
            place->mTaken = 1;
            mSpawnPointId = pointId;
            SetPosition(point->GetPosition());
        }
        else
        {
            float width = 0.0f, depth = 0.0f;
            Terrain* terrain = TheWorldContext().mTerrain;
            // Terrain smaller than one unit either way is refused, as floor would turn its size
            // into 0. The fountain then stays where it is.
            if (terrain && terrain->GetWorldSize(width, depth) && width >= 1.0f && depth >= 1.0f)
            {
                // A full-range draw: the generator alone gives at most 32767.
                Vector3 at(Random::Range(0.0f, std::floor(width)), Random::Range(0.0f, std::floor(depth)),
                           0.0f);
                if (const GroundQuery* ground = GetGroundQuery())
                    at.z = ground->GetHeight(at.x, at.y);
                SetPosition(at);
            }
        }
        if (SpawnPlace* before = AsSpawnPlace(world->FindThing(held)))
            before->mTaken = 0;
    }
    mStateTime = static_cast<float>(SpreadTime(mMoveTime, mMoveSpread));
}

void Fountain::TickState(float seconds)
{
    // Without the cycling flag the only step is from Rising to Flowing, after which the fountain
    // flows on with no time limit. The timer itself was already lowered by the tick message.
    if (!(mFountainFlags & kCycling))
    {
        if (mState == Rising && mStateTime < 0.0f)
        {
            mState = Flowing;
            thingsound::StartLoop(mAmbientCue, GameThing::s.mId);
            CheckSpray();
        }
    }
    else
    {
        // A cycling fountain's timer runs down twice on the deciding machine, as it always has.
        mStateTime -= seconds;
        if (mStateTime <= 0.0f)
        {
            // One round goes Rising, Flowing, Sinking, Sunk and back to Rising. Flowing and Sunk
            // last for the record's spread times, Rising and Sinking for mStateDuration, which
            // SetState took from the motion.
            switch (mState)
            {
            case Rising:
                mState = Flowing;
                thingsound::StartLoop(mAmbientCue, GameThing::s.mId);
                s.mPlacementFlags |= kPlaceRecordFlag;
                mStateTime = static_cast<float>(SpreadTime(mFlowTime, mFlowSpread));
                break;
            case Flowing:
                thingsound::StopLoop(mAmbientCue, GameThing::s.mId);
                s.mPlacementFlags &= ~kPlaceRecordFlag;
                if (InterfaceView* ui = TheWorldContext().GetInterfaceView())
                    ui->OnObjectChanged(static_cast<uint32_t>(GameThing::s.mId));
                mState = Sinking;
                mStateTime = mStateDuration;
                break;
            case Sinking: Sink(); break;
            case Sunk:
                mState = Rising;
                mStateTime = mStateDuration;
                break;
            default: break;
            }
        }
    }
    // Runs after the state change, so a fountain that has just stopped flowing frees its
    // collectors in the same tick.
    PruneCollectors();
}

void Fountain::PruneCollectors()
{
    World* world = CurrentWorld();
    for (int32_t& id : mCollectors)
    {
        if (id == 0)
            continue;
        GameThing* collector = world ? world->FindThing(id) : nullptr;
        // An entry is kept only while the fountain flows and its collector can still be found
        // without status timer 3 running. Freed entries become 0, which AddCollector takes as
        // empty.
        if (mState != Flowing || !collector ||
            (collector->IsKind(ThingKind::VObject) &&
             static_cast<VObject*>(collector)->GetStatusTimer(3) > 0.0f))
            id = 0;
    }
}

// The low byte of the payload is the damage type and the rest is the amount. A payload of 0x1408
// means type 8 and amount 20; with a damage factor of 128 about 10.04 anima is drained.
void Fountain::SuckDamage(int32_t payload, int32_t attackerId)
{
    if (!(mFountainFlags & kDepletable) || mState != Flowing)
        return;
    // The stored factor of 0 to 255 is scaled to a fraction and capped, so even 255 drains 18 of
    // 20 rather than all of it.
    const float factor = std::min(static_cast<float>(s.mDamageFactors[kSuckDamageType]) / 255.0f, 0.9f);
    const float drained = static_cast<float>(payload >> 8) * factor;
    if (drained <= 0.0f)
        return;
    if (drained <= mAnima)
    {
        const float before = mAnima;
        mAnima -= drained;
        NoteAnimaChange(before);
    }
    else
    {
        mAnima = 0.0f;
        Drain();
    }
    PlayMotion(6, false, true);
    World* world = CurrentWorld();
    GameThing* attacker = world ? world->FindThing(attackerId) : nullptr;
    // An attacker with this kind bit passes the credit on to the thing named by GetShooterId. That
    // lookup can fail, hence the null test that follows.
    if (attacker && attacker->IsKind(0x400000) && attacker->IsKind(ThingKind::VObject))
        attacker = world->FindThing(attacker->GetShooterId());
    // As with damage: every machine tells its own copy of the drinker.
    if (attacker)
        attacker->HandleMessage(ThingMsgDamageDone, ThingPayload(GameThing::s.mId),
                                static_cast<int32_t>(drained));
}

// A case that breaks lets Scenery handle the message as well; a case that returns has either
// called Scenery itself or ends the message here.
int32_t Fountain::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    switch (id)
    {
    case ThingMsgWriteState:
        if (payload)
        {
            Buffer& out = *static_cast<Buffer*>(payload);
            WriteBlock(out);
            thingio::WriteText(out, String(thingsound::Name(mAmbientCue)));
            thingio::WriteText(out, String(thingsound::Name(mSelectCue)));
            thingio::WriteText(out, String(thingsound::Name(mEruptSound)));
        }
        break;
    case ThingMsgReadState:
        if (payload)
        {
            Buffer& in = *static_cast<Buffer*>(payload);
            // The three cue names are read only to move the cursor past them. If they were left
            // unread, Scenery would take their bytes for its own state.
            String skipped;
            if (!ReadBlock(in) || !thingio::ReadText(in, skipped) || !thingio::ReadText(in, skipped) ||
                !thingio::ReadText(in, skipped))
                return 0;
        }
        break;
    // A saved game stores the collector ids after the block, where the written state above has cue
    // names, so the two forms cannot be read by each other's case.
    case ThingMsgSave:
        if (payload)
        {
            Buffer& out = *static_cast<Buffer*>(payload);
            WriteBlock(out);
            for (int32_t collector : mCollectors)
                thingio::WriteI32(out, collector);
        }
        break;
    case ThingMsgLoad:
        if (payload)
        {
            Buffer& in = *static_cast<Buffer*>(payload);
            if (!ReadBlock(in))
                return 0;
            for (int32_t& collector : mCollectors)
                if (!thingio::ReadI32(in, collector))
                    return 0;
            // Goes through SetState so that a fountain saved while rising or sinking gets its
            // motion and effects started again.
            SetState(mState);
        }
        break;
    case ThingMsgSpawned: thingsound::PlayAt(mEruptSound, GameThing::s.mPosition); [[fallthrough]];
    case ThingMsgArrived:
    case ThingMsgBeginPlay:
    {
        // Scenery goes first here, and the fountain then always begins by rising, whatever state
        // was read into it before.
        const int32_t result = Scenery::HandleMessage(id, payload, extra);
        // These messages may reach one fountain more than once; the flag lets only the first
        // acquire the sound, matching the single release in the destructor.
        if (!mbEruptAcquired)
            thingsound::Acquire(mEruptSound);
        mbEruptAcquired = true;
        SetState(Rising);
        return result;
    }
    case ThingMsgTick:
        if (payload)
        {
            const float seconds = *static_cast<const float*>(payload);
            mStateTime -= seconds;
            if (mState == Sunk)
                RemoveSpray();
            else
                CheckSpray();
            TickState(seconds);
        }
        break;
    // A client does not call TickState, so its timer may run below zero without ending the state;
    // the next state arrives with ThingMsgFountainUpdate.
    case ThingMsgClientTick:
        if (payload)
        {
            mStateTime -= *static_cast<const float*>(payload);
            if (mState == Sunk)
                RemoveSpray();
            else
                CheckSpray();
        }
        break;
    case ThingMsgDamage:
        // Suck damage ends here and never reaches Scenery; other damage types go on to it.
        if ((ThingPayloadValue(payload) & 0xFF) == kSuckDamageType)
        {
            SuckDamage(ThingPayloadValue(payload), static_cast<int32_t>(extra));
            return 0;
        }
        break;
    case ThingMsgFountainUpdate:
        if (payload)
            ReadUpdate(*static_cast<Buffer*>(payload));
        break;
    case ThingMsgReadRecord:
    {
        std::istream* in = RecordAfter<Scenery>(*this, payload, extra);
        return in && ReadRecord(*in) ? 1 : 0;
    }
    case ThingMsgMotionFinished:
        // The debris belongs to the rise alone, while both motions put the id on the avoided list
        // and so both have to take it off.
        if (mCurrentMotion == kRiseMotion)
            StopDebris();
        if (mCurrentMotion == kRiseMotion || mCurrentMotion == kSinkMotion)
            while (std::find(GetAvoidedThings().begin(), GetAvoidedThings().end(), GameThing::s.mId) !=
                   GetAvoidedThings().end())
                RemoveAvoidedThing(GameThing::s.mId);
        break;
    // Spray and debris are things of their own and would stay behind, and the spawn place would
    // remain taken for other fountains.
    case ThingMsgRemoved:
    {
        RemoveSpray();
        if (mDebrisId != 0)
            RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(mDebrisId));
        mDebrisId = 0;
        World* world = CurrentWorld();
        if (SpawnPlace* place = AsSpawnPlace(world ? world->FindThing(mSpawnPointId) : nullptr))
            place->mTaken = 0;
        mSpawnPointId = -1;
        break;
    }
    default: break;
    }
    return Scenery::HandleMessage(id, payload, extra);
}

bool Fountain::ReadRecord(std::istream& in)
{
    uint32_t flags = 0;
    // Each of the five numbers becomes one bit, in order: 0, 1, 0, 0, 1 gives 0x12, which is
    // depletable and cycling.
    for (int bit = 0; bit < 5; ++bit)
    {
        int32_t value = 0;
        if (!binio::ReadI32(in, value))
            return false;
        if (value != 0)
            flags |= 1u << bit;
    }
    String eruptName;
    if (!binio::ReadI32(in, mAnimaColour) || !binio::ReadF32(in, mRecordFloat) ||
        !binio::ReadF32(in, mInitialAnima) || !binio::ReadI32(in, mMoveTime) ||
        !binio::ReadI32(in, mMoveSpread) || !binio::ReadI32(in, mFlowTime) ||
        !binio::ReadI32(in, mFlowSpread) || !ReadFixedString32(in, eruptName))
        return false;
    // SpreadTime relies on spreads that are not negative, and a colour has to be 0, 1 or 2. The
    // flags, the sound and the anima are set only once this check has passed.
    if (mAnimaColour < 0 || mAnimaColour > 2 || mMoveSpread < 0 || mFlowSpread < 0)
    {
        LogLine("Bad fountain record of ", mName.CStr(), ": colour ", mAnimaColour, ", spreads ", mMoveSpread,
                " ", mFlowSpread);
        return false;
    }
    mFountainFlags = flags;
    mEruptSound = thingsound::Register(eruptName.CStr());
    mStateTime = 0.0f;
    mAnima = mInitialAnima;
    std::fill(std::begin(mCollectors), std::end(mCollectors), 0);
    return true;
}

// Thirteen fields of four bytes make the 52 of kStateBytes. ReadBlock must list them in the same
// order.
void Fountain::WriteBlock(Buffer& out) const
{
    using namespace thingio;
    WriteU32(out, mFountainFlags);
    WriteI32(out, mAnimaColour);
    WriteF32(out, mRecordFloat);
    WriteF32(out, mInitialAnima);
    WriteI32(out, mMoveTime);
    WriteI32(out, mMoveSpread);
    WriteI32(out, mFlowTime);
    WriteI32(out, mFlowSpread);
    WriteF32(out, mStateDuration);
    WriteF32(out, mAnima);
    WriteF32(out, mStateTime);
    WriteI32(out, mState);
    WriteI32(out, mSpawnPointId);
}

bool Fountain::ReadBlock(Buffer& in)
{
    using namespace thingio;
    // Locals take the whole block first, so a short or invalid one leaves the fountain as it was.
    uint32_t flags = 0;
    int32_t colour = 0, moveTime = 0, moveSpread = 0, flowTime = 0, flowSpread = 0, state = 0, spawnPoint = 0;
    float recordFloat = 0.0f, initial = 0.0f, duration = 0.0f, anima = 0.0f, stateTime = 0.0f;
    if (!ReadU32(in, flags) || !ReadI32(in, colour) || !ReadF32(in, recordFloat) || !ReadF32(in, initial) ||
        !ReadI32(in, moveTime) || !ReadI32(in, moveSpread) || !ReadI32(in, flowTime) ||
        !ReadI32(in, flowSpread) || !ReadF32(in, duration) || !ReadF32(in, anima) ||
        !ReadF32(in, stateTime) || !ReadI32(in, state) || !ReadI32(in, spawnPoint))
        return false;
    if (colour < 0 || colour > 2 || state < Flowing || state > Sinking || moveSpread < 0 || flowSpread < 0)
    {
        LogLine("Bad stored state of fountain ", mName.CStr(), ": colour ", colour, ", state ", state);
        return false;
    }
    mFountainFlags = flags;
    mAnimaColour = colour;
    mRecordFloat = recordFloat;
    mInitialAnima = initial;
    mMoveTime = moveTime;
    mMoveSpread = moveSpread;
    mFlowTime = flowTime;
    mFlowSpread = flowSpread;
    mStateDuration = duration;
    mAnima = anima;
    mStateTime = stateTime;
    mState = state;
    mSpawnPointId = spawnPoint;
    return true;
}

// Gives null when memory runs out, so the caller has to check.
GameThing* NewFountain()
{
    return new (std::nothrow) Fountain();
}
