/*
 * Runs a standing thing through the messages it gets. Reading a record or a state fills its cues
 * and effect values. The messages that bring it into play then acquire the sounds, start the
 * ambient loop under the thing's id and spawn the spray. Removal leaves the gibs and takes the
 * spray away by the id kept in mSprayId, and the destructor gives the sounds back.
 */
#include "world/Scenery.h"

#include <cmath>
#include <new>

#include "core/BinaryStream.h"
#include "core/Buffer.h"
#include "world/EffectHooks.h"
#include "world/ServerLink.h"
#include "world/ThingCursor.h"
#include "world/ThingMessage.h"
#include "world/ThingSounds.h"
#include "world/World.h"

namespace
{
constexpr float kTurn = 6.2831855f;

// States carry cue names instead of ids, so the reader registers the name and stores the id it
// gets back. A failed read leaves the cue as it was.
bool ReadCueName(Buffer& in, SoundCueId& cue)
{
    String name;
    if (!thingio::ReadText(in, name))
        return false;
    cue = thingsound::Register(name.CStr());
    return true;
}
}  // namespace

Scenery::Scenery()
{
    mKind |= kKindBit;
}

// mSprayId is not copied and starts at 0, so a clone never holds the id of the original's spray.
Scenery::Scenery(const Scenery& other)
    : VObject(other),
      mSprayParameter(other.mSprayParameter),
      mDeathEffect(other.mDeathEffect),
      mAmbientCue(other.mAmbientCue),
      mSelectCue(other.mSelectCue),
      mDeathCue(other.mDeathCue)
{
    mKind |= kKindBit;
}

Scenery::~Scenery()
{
    // The loop is stopped while its cue is still held; the releases come after.
    thingsound::StopLoop(mAmbientCue, GameThing::s.mId);
    thingsound::Release(mAmbientCue);
    thingsound::Release(mSelectCue);
    thingsound::Release(mDeathCue);
}

GameThing* Scenery::Clone() const
{
    return new (std::nothrow) Scenery(*this);
}

void Scenery::SetHeading(float heading)
{
    // An infinite heading would never leave the loops below, since it stays infinite less a turn,
    // and a NaN would pass both and be stored.
    if (!std::isfinite(heading))
        return;
    // A heading of 7.0 becomes about 0.717, and -1.0 becomes about 5.283.
    while (heading > kTurn)
        heading -= kTurn;
    while (heading < 0.0f)
        heading += kTurn;
    s.mHeading = heading;
    OrientToNormal(Vector3(0.0f, 0.0f, 1.0f));
}

void Scenery::AcquireSounds()
{
    thingsound::Acquire(mAmbientCue);
    thingsound::Acquire(mSelectCue);
    thingsound::Acquire(mDeathCue);
}

// The spray and the gibs are effect things: only templates of effect classes are taken.
void Scenery::SpawnSpray()
{
    if (mSprayParameter == 0)
        return;
    GameThing* spray = SpawnEffect("FountainSpray", GameThing::s.mPosition);
    if (!spray)
        return;
    if (auto* seen = dynamic_cast<VObject*>(spray))
    {
        // The orientation is copied after the heading, so the spray ends with exactly this thing's
        // orientation.
        seen->SetHeading(s.mHeading);
        seen->s.mOrientation = s.mOrientation;
    }
    if (TheEffectHooks().mPrepareSpray)
        TheEffectHooks().mPrepareSpray(spray, mSprayParameter);
    mSprayId = spray->GetId();
}

void Scenery::SpawnDeathEffect()
{
    if (mDeathEffect == 0)
        return;
    GameThing* gibs = SpawnEffect("Gibs", GameThing::s.mPosition);
    // mDeathEffect counts from one because 0 means no gibs: a value of 1 is passed on as 0.
    if (gibs && TheEffectHooks().mLaunchGibs)
        TheEffectHooks().mLaunchGibs(gibs, mDeathEffect - 1, 5, GetCollisionRadius());
}

int32_t Scenery::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    switch (id)
    {
    // The own part is written before VObject adds its part below, and reading keeps the same
    // order.
    case ThingMsgWriteState:
    case ThingMsgSave:
        if (payload)
            WriteState(*static_cast<Buffer*>(payload), id == ThingMsgSave);
        break;
    case ThingMsgReadState:
    case ThingMsgLoad:
        if (payload && !ReadState(*static_cast<Buffer*>(payload), id == ThingMsgLoad))
            return 0;
        break;
    case ThingMsgArrived:
    case ThingMsgSpawned:
    case ThingMsgBeginPlay:
        AcquireSounds();
        thingsound::StartLoop(mAmbientCue, GameThing::s.mId);
        SpawnSpray();
        break;
    case ThingMsgDie: thingsound::PlayAt(mDeathCue, GameThing::s.mPosition); break;
    case ThingMsgReadRecord:
    {
        // In a record the base part comes first. The orientation is then built from the heading,
        // and 1 is returned only when both parts were read.
        const bool base = VObject::HandleMessage(id, payload, extra) != 0;
        const bool own = base && payload && ReadRecord(*static_cast<std::istream*>(payload));
        s.mOrientation = Quat(Vector3(0.0f, 0.0f, 1.0f), s.mHeading);
        UpdateCollisionCenter();
        return base && own ? 1 : 0;
    }
    case ThingMsgRemoved:
        SpawnDeathEffect();
        RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(mSprayId));
        break;
    case ThingMsgSelected:
        // Returning 0 here keeps the message from VObject; another player's thing or one without a
        // cue passes it on.
        if (GameThing::s.mPlayerId == GetLocalPlayerIndex() && mSelectCue != 0)
        {
            thingsound::PlayAt(mSelectCue, GameThing::s.mPosition);
            return 0;
        }
        break;
    default: break;
    }
    return VObject::HandleMessage(id, payload, extra);
}

bool Scenery::ReadRecord(std::istream& in)
{
    return binio::ReadI32(in, mSprayParameter) && binio::ReadI32(in, mDeathEffect) &&
           thingsound::ReadCue(in, mAmbientCue) && thingsound::ReadCue(in, mSelectCue) &&
           thingsound::ReadCue(in, mDeathCue);
}

void Scenery::WriteState(Buffer& out, bool savedGame) const
{
    using namespace thingio;
    if (savedGame)
        WriteI32(out, mSprayId);
    WriteText(out, String(thingsound::Name(mAmbientCue)));
    WriteText(out, String(thingsound::Name(mSelectCue)));
    WriteText(out, String(thingsound::Name(mDeathCue)));
    WriteU32(out, mReserved);
    WriteI32(out, mSprayParameter);
    WriteI32(out, mDeathEffect);
}

bool Scenery::ReadState(Buffer& in, bool savedGame)
{
    using namespace thingio;
    // Must match WriteState field by field. With a different savedGame flag the spray id would be
    // taken for the start of a name, or the reverse.
    if (savedGame && !ReadI32(in, mSprayId))
        return false;
    return ReadCueName(in, mAmbientCue) && ReadCueName(in, mSelectCue) && ReadCueName(in, mDeathCue) &&
           ReadU32(in, mReserved) && ReadI32(in, mSprayParameter) && ReadI32(in, mDeathEffect);
}

GameThing* NewScenery()
{
    return new (std::nothrow) Scenery();
}
