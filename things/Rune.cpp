/*
 * A rune is in one of three situations, told by two ids: a carrier id, a holder id, or neither
 * when it lies free. SetCarrier and SetHolder clear both ids before setting one, and
 * UpdatePosition reads them on every tick that has a payload, looking the thing up again each time
 * and dropping an id that no longer leads anywhere. Charges are spent through the holding hive,
 * not from the rune itself. HandleMessage ties this together: it stores and restores state, reads
 * the class record, moves and spins the rune, and detaches it from its hive on removal.
 */
#include "things/Rune.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>

#include "core/BinaryStream.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "server/ServerFacade.h"
#include "things/BuildingKinds.h"
#include "world/GroundQuery.h"
#include "world/InterfaceNotes.h"
#include "world/ThingCursor.h"
#include "world/ThingLimits.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace
{
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

float GroundAt(const Vector3& at, GroundCell& cell)
{
    const GroundQuery* ground = GetGroundQuery();
    return ground ? ground->GetHeightInCell(at.x, at.y, cell) : 0.0f;
}
}  // namespace

Rune* AsRune(GameThing* thing)
{
    // The cheap kind bit is tested first, so the dynamic_cast runs only for things that claim to
    // be runes. Null in gives null out.
    return thing && thing->IsKind(Rune::kKindBit) ? dynamic_cast<Rune*>(thing) : nullptr;
}

Rune::Rune()
{
    mKind |= kKindBit;
}

// Takes over the type, charges, costs and build time. Holder, carrier, template timer and orbit
// angle are left at their defaults, so a clone starts free even when its source sits in a hive.
Rune::Rune(const Rune& other) : Scenery(other), mType(other.mType), mCharges(other.mCharges)
{
    mKind |= kKindBit;
    for (int c = 0; c < 3; ++c)
        mRequiredAnima[c] = other.mRequiredAnima[c];
    mBuildTime = other.mBuildTime;
}

GameThing* Rune::Clone() const
{
    return new (std::nothrow) Rune(*this);
}

float Rune::GetRequiredAnima(int32_t colour) const
{
    return colour >= 0 && colour < 3 ? mRequiredAnima[colour] : 0.0f;
}

void Rune::SetCarrier(GameThing* carrier)
{
    mHolderId = 0;
    mCarrierId = 0;
    if (!carrier)
    {
        SetPlayerId(0);
        return;
    }
    // The height stays with the rune after it is let go, and UpdatePosition then sinks it from
    // there to the resting height.
    s.mHeightOffset = carrier->GetCollisionCenterHeight() + 10.0f;
    mCarrierId = static_cast<uint32_t>(carrier->GetId());
    SetPlayerId(carrier->GetPlayerId());
}

void Rune::SetHolder(GameThing* hive)
{
    mHolderId = 0;
    mCarrierId = 0;
    if (!hive)
    {
        SetPlayerId(0);
        return;
    }
    mHolderId = static_cast<uint32_t>(hive->GetId());
    SetPlayerId(hive->GetPlayerId());
}

bool Rune::SpendCharges(int32_t count)
{
    World* world = CurrentWorld();
    // The hive is found by id at each call, so no pointer to it is kept that could outlive it. An
    // id that leads to no hive gives false.
    HiveBld* hive = mHolderId && world ? AsHive(world->FindThing(static_cast<int32_t>(mHolderId))) : nullptr;
    return hive && hive->SpendRuneCharges(mType, count);
}

void Rune::UpdatePosition(float seconds)
{
    World* world = CurrentWorld();
    if (mCarrierId != 0)
    {
        GameThing* carrier = world ? world->FindThing(static_cast<int32_t>(mCarrierId)) : nullptr;
        if (carrier)
        {
            SetPosition(carrier->GetPosition());
            return;
        }
        // The carrier is gone. Clearing the id lets the code below treat the rune as free within
        // this same tick.
        mCarrierId = 0;
    }
    if (mHolderId != 0)
    {
        HiveBld* hive = world ? AsHive(world->FindThing(static_cast<int32_t>(mHolderId))) : nullptr;
        if (!hive)
        {
            mHolderId = 0;
            return;
        }
        s.mHeightOffset = hive->s.mHeightOffset;
        int count = 0;
        int index = -1;
        for (int slot = 0; slot < HiveBld::kRuneSlots; ++slot)
        {
            if (hive->mRuneIds[slot] != 0)
                ++count;
            // The slot number decides the rune's place on the circle, and the count decides how
            // wide the gaps are.
            if (hive->mRuneIds[slot] == static_cast<uint32_t>(GameThing::s.mId))
                index = slot;
        }
        // The hive no longer lists this rune, so the link is dropped. The rune keeps its place for
        // this tick and begins to sink on the next.
        if (index < 0)
        {
            mHolderId = 0;
            return;
        }
        const Vector3& centre = hive->GetPosition();
        if (count == 1)
        {
            SetPosition(centre);
            return;
        }
        // With slots 0 and 2 filled and 1 empty, index 2 of 2 would give a full turn and put both
        // runes at the same angle. Counting it as 1 gives half a turn, opposite the other.
        if (count == 2 && index == 2 && hive->mRuneIds[1] == 0)
            index = 1;
        mOrbitAngle += seconds;
        // Three runes stand at 0, 2.09 and 4.19 radians, plus the orbit angle, which grows by one
        // radian a second.
        const float angle = static_cast<float>(index) * kTwoPi / static_cast<float>(count) + mOrbitAngle;
        SetPosition(Vector3(centre.x + kOrbitRadius * std::sin(angle),
                            centre.y + kOrbitRadius * std::cos(angle), centre.z));
        return;
    }
    // Free: sinks to its resting height above the ground.
    if (s.mHeightOffset > kRestHeight)
        s.mHeightOffset = std::max(s.mHeightOffset - kSinkSpeed * seconds, kRestHeight);
    Vector3 at = GetPosition();
    // Without a ground query GroundAt answers 0, which would pull the rune to that level, so the
    // height is left alone instead.
    if (GetGroundQuery())
        at.z = GroundAt(at, mGroundCell) + s.mHeightOffset;
    SetPosition(at);
}

// The numbers come in as arguments so that a stored state can be checked before it touches the
// members, while a class record is checked after it has been read into them.
bool Rune::NumbersInRange(const char* what, int32_t charges, const float (&required)[3],
                          float buildTime) const
{
    using namespace thinglimit;
    return RangeCheck(what, mName)
        .Check("charges", charges, 0, kCharges)
        .Each("required anima", required, 0.0f, kAnima)
        .Check("build time", buildTime, 0.0f, kSeconds)
        .Passed();
}

int32_t Rune::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    using namespace thingio;
    if (Buffer* out = StateToWrite(id, payload))
    {
        WriteI32(*out, mType);
        WriteI32(*out, mCharges);
        for (float value : mRequiredAnima)
            WriteF32(*out, value);
        WriteU32(*out, mHolderId);
        WriteU32(*out, mCarrierId);
        WriteF32(*out, mTemplateTimer);
        WriteF32(*out, mBuildTime);
    }
    else if (Buffer* in = StateToRead(id, payload))
    {
        // The 36 bytes are two integers, three costs, two ids and two times of four bytes each. A
        // change to the fields below must change kStateBytes too.
        if (in->capacity - in->GetLength() < kStateBytes)
            return 0;
        // Everything goes into locals first, in the order it was written, so a state that fails a
        // check leaves the rune's own fields as they were.
        int32_t type = 0, charges = 0;
        float required[3], timer = 0.0f, buildTime = 0.0f;
        uint32_t holder = 0, carrier = 0;
        ReadI32(*in, type);
        ReadI32(*in, charges);
        for (float& value : required)
            ReadF32(*in, value);
        ReadU32(*in, holder);
        ReadU32(*in, carrier);
        ReadF32(*in, timer);
        ReadF32(*in, buildTime);
        if (!NumbersInRange("Bad stored state of", charges, required, buildTime) ||
            !RangeCheck("Bad stored state of", mName)
                 .Check("template timer", timer, thinglimit::kPastZero, thinglimit::kSeconds)
                 .Passed())
            return 0;
        mType = type;
        mCharges = charges;
        std::copy(std::begin(required), std::end(required), mRequiredAnima);
        mHolderId = holder;
        mCarrierId = carrier;
        mTemplateTimer = timer;
        mBuildTime = buildTime;
    }
    switch (id)
    {
    case ThingMsgTick:
    case ThingMsgClientTick:
        if (payload)
        {
            const float seconds = *static_cast<const float*>(payload);
            UpdatePosition(seconds);
            float heading = s.mHeading + seconds;
            // Keeps the heading below a full turn. A loop rather than one subtraction also copes
            // with a step longer than 6.28 seconds.
            while (heading >= kTwoPi)
                heading -= kTwoPi;
            SetHeading(heading);
        }
        break;
    case ThingMsgReadRecord:
    {
        std::istream* in = RecordAfter<Scenery>(*this, payload, extra);
        // The record gives the cost of colour 1 before colour 0, unlike a stored state, which runs
        // 0, 1, 2.
        return in && binio::ReadI32(*in, mType) && binio::ReadI32(*in, mCharges) &&
                       binio::ReadF32(*in, mRequiredAnima[1]) && binio::ReadF32(*in, mRequiredAnima[0]) &&
                       binio::ReadF32(*in, mRequiredAnima[2]) && binio::ReadF32(*in, mBuildTime) &&
                       NumbersInRange("Bad class record of", mCharges, mRequiredAnima, mBuildTime)
                   ? 1
                   : 0;
    }
    case ThingMsgSpawned: mTemplateTimer = 0.0f; break;
    case ThingMsgDump:
        if (payload)
        {
            Debugger& log = *static_cast<Debugger*>(payload);
            log << "s.mType : " << mType << '\n' << std::flush;
            log.Flush();
        }
        break;
    case ThingMsgRemoved:
    {
        World* world = CurrentWorld();
        // The hive must drop the rune while mHolderId still leads to it, so the ids are cleared
        // only afterwards.
        if (HiveBld* hive =
                mHolderId && world ? AsHive(world->FindThing(static_cast<int32_t>(mHolderId))) : nullptr)
            hive->RemoveRune(this);
        mHolderId = 0;
        mCarrierId = 0;
        if (GameThing::s.mPlayerId == GetLocalPlayerIndex())
            thingui::MarkPanelDirty();
        break;
    }
    default: break;
    }
    return Scenery::HandleMessage(id, payload, extra);
}

GameThing* NewRune()
{
    return new (std::nothrow) Rune();
}
