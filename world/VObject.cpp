/*
 * Runs the base behaviour of a visible thing by message: HandleMessage is the entry point, and
 * most messages go on to GameThing after this class has done its share. Records and stored states
 * fill the state block s, arrival loads the resources and then stands the thing on the ground, and
 * ticks advance overlay, motion and status timers. Heading, orientation and collision centre
 * depend on each other in that order, so a change of heading shows in the other two only after
 * OrientToNormal has run. WriteState and ReadState share one field order and must be changed
 * together.
 */
#include "world/VObject.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <ostream>

#include "common/renderer/Renderer.h"
#include "core/BinaryStream.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/StringTable.h"
#include "models/AnimatedModel.h"
#include "world/FloatBits.h"
#include "world/GroundOverlays.h"
#include "world/GroundQuery.h"
#include "world/InterfaceView.h"
#include "world/ServerLink.h"
#include "world/SpriteFrames.h"
#include "world/ThingCursor.h"
#include "world/ThingDump.h"
#include "world/ThingLimits.h"
#include "world/ThingMessage.h"
#include "world/World.h"
#include "world/WorldContext.h"

namespace
{
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

// A finite angle taken into [0, 2 pi) in constant time.
float WrappedHeading(float heading)
{
    // fmod keeps the sign of its argument, so -π/2 stays -π/2 here and becomes 3π/2 by the
    // addition below.
    heading = std::fmod(heading, kTwoPi);
    if (heading < 0.0f)
        heading += kTwoPi;
    // A tiny negative angle such as -1e-9 plus 2π rounds to 2π itself, which lies outside the
    // half-open range; it becomes 0.
    return heading < kTwoPi ? heading : 0.0f;
}

// Turns a resistance in percent into the byte factor damage is scaled by, where 255 stands for
// 1.0. Resistance 25 gives 0.75 * 255 = 191.25, cut to 191; 100 or more gives 0, and a negative
// resistance is held at 255, so it never raises damage above full.
uint8_t FactorFromResistance(int32_t percent)
{
    const double share = std::clamp((100.0 - static_cast<double>(percent)) * 0.01, 0.0, 1.0);
    return static_cast<uint8_t>(share * 255.0);
}

// Reads a whole 32-bit integer for one flag and sets or clears only that bit; after a short read
// the flags are as they were.
bool ReadFlag(std::istream& in, uint32_t& flags, uint32_t bit)
{
    int32_t value = 0;
    if (!binio::ReadI32(in, value))
        return false;
    flags = value != 0 ? (flags | bit) : (flags & ~bit);
    return true;
}
}  // namespace

VObject::VObject() : mModelBounds(Vector3(0.0f, 0.0f, 0.0f))
{
    mKind |= kKindBit;
}

// Copies what describes the thing, not what it has at run time: timers, motion, models, sprite
// frames, overlay objects and the loaded mark start at their defaults, so the copy loads its own
// resources. The bounds start as a point again because they are taken from those resources.
VObject::VObject(const VObject& other)
    : GameThing(other),
      s(other.s),
      mbVisible(other.mbVisible),
      mOverlayMode(other.mOverlayMode),
      mModelBounds(Vector3(0.0f, 0.0f, 0.0f)),
      mOverlayScale(other.mOverlayScale),
      mIconName(other.mIconName),
      mMotionModelName(other.mMotionModelName),
      mDeathSpawnName(other.mDeathSpawnName),
      mDisplayName(other.mDisplayName),
      mOverlayName(other.mOverlayName),
      mTextureMode(other.mTextureMode)
{
    mKind |= kKindBit;
    s.mSavedRsrcCount = 0;
}

// The caller owns the copy; null when there is no memory for the object.
GameThing* VObject::Clone() const
{
    return new (std::nothrow) VObject(*this);
}

// Defaulted here because the header only forward declares the types its unique_ptr members delete.
VObject::~VObject() = default;

void VObject::UpdateCollisionCenter()
{
    // The turned offset stands while the orientation and the offset do.
    const Quat& turn = s.mOrientation;
    const Vector3& offset = GameThing::s.mCollisionCenter;
    const float key[7] = {turn.x, turn.y, turn.z, turn.w, offset.x, offset.y, offset.z};
    // SameBits also stores the new key when it differs, so the rotation is done once for each
    // change of orientation or offset. The position is not in the key, which is why it is added
    // anew on every call.
    if (!SameBits(mTurnedCenterKey, key))
        mTurnedCenter = turn.Rotate(offset);
    GameThing::s.mWorldCollisionCenter = GameThing::s.mPosition + mTurnedCenter;
}

bool VObject::IsCollidable() const
{
    return GameThing::IsCollidable() && mStatusTimers[2] <= 0.0f;
}

void VObject::OrientToNormal(const Vector3& up)
{
    // The orientation the same heading and up gave last time stands, unless it was changed since.
    const float key[4] = {s.mHeading, up.x, up.y, up.z};
    const Quat& now = s.mOrientation;
    const float given[4] = {now.x, now.y, now.z, now.w};
    // Compared ahead of the condition so that the new key is stored in any case; inside the || it
    // would be skipped whenever the orientation had changed.
    const bool inputsSame = SameBits(mOrientedKey, key);
    if (!SameBits(mOriented, given) || !inputsSame)
    {
        const Quat turn(Vector3::UnitZ, s.mHeading);
        // Multiplied as tilt * turn, the heading turns the thing about the vertical axis first,
        // and the tilt then leans the result towards the normal.
        const Quat tilt = Quat::FromTwoVectors(Vector3::UnitZ, up.Normalized());
        s.mOrientation = tilt * turn;
        const float made[4] = {now.x, now.y, now.z, now.w};
        // Called for its storing alone: now refers to s.mOrientation, so the key holds the
        // orientation just made, and a later change from elsewhere is noticed.
        SameBits(mOriented, made);
    }
    // Needed even when the orientation stands, since the thing may have moved.
    UpdateCollisionCenter();
}

void VObject::OrientToGround()
{
    const GroundQuery* ground = GetGroundQuery();
    if (!ground)
        return;
    OrientToNormal(ground->GetFileNormal(GameThing::s.mPosition.x, GameThing::s.mPosition.y));
}

void VObject::AdvanceMotionClock(float seconds)
{
    mMotionClock += seconds;
}

// Changes the heading only; the orientation follows at the next OrientToNormal. An infinite or NaN
// angle is ignored and the old heading stays.
void VObject::SetHeading(float heading)
{
    if (!std::isfinite(heading))
        return;
    s.mHeading = WrappedHeading(heading);
}

// Measures in the ground plane, without height. With heading 0 and a point at offset (1, 1) the
// angle is about 0.785, so a tolerance of 0.78 still passes through the added 0.01.
bool VObject::IsFacing(const Vector3& point, float tolerance) const
{
    const float dx = point.x - GameThing::s.mPosition.x;
    const float dy = point.y - GameThing::s.mPosition.y;
    const float distanceSquared = dx * dx + dy * dy;
    // Closer than about 0.03 units a direction means little, and at distance 0 the division below
    // would fail.
    if (distanceSquared <= 0.001f)
        return true;
    const float inverse = 1.0f / std::sqrt(distanceSquared);
    // Rounding can push the cosine slightly past 1, where acos gives NaN and the comparison would
    // be false for a point straight ahead.
    const float cosine =
        std::clamp((std::cos(s.mHeading) * dx + std::sin(s.mHeading) * dy) * inverse, -1.0f, 1.0f);
    return std::acos(cosine) <= tolerance + 0.01f;
}

const char* VObject::GetDisplayName() const
{
    if (!mDisplayName.IsEmpty())
        return mDisplayName.CStr();
    return GetLocalizedString(mName.CStr());
}

Surface* VObject::GetIconBitmap() const
{
    if (mIconName.IsEmpty())
        return nullptr;
    return TheRenderer().GetBitmap(mIconName.CStr());
}

// The bounds are relative to the position: at height 10 with bounds from -1 to 5 the point is at
// 12. Before any bounds are taken it is the position itself.
Vector3 VObject::GetFollowPoint() const
{
    Vector3 point = GameThing::s.mPosition;
    point.z += 0.5f * (mModelBounds.GetMin().z + mModelBounds.GetMax().z);
    return point;
}

void VObject::PlaceOnGround()
{
    if (s.mPlacementFlags & kPlaceOrientToGround)
        OrientToGround();
    const GroundQuery* ground = GetGroundQuery();
    if ((s.mPlacementFlags & kPlaceOnGround) && ground)
    {
        Vector3& position = GameThing::s.mPosition;
        float height = ground->GetFileHeight(position.x, position.y);
        // With ground at 3, water at 5 and a height offset of 0.5 the thing stands at 5.5; without
        // this flag it stands at 3.5.
        if (s.mPlacementFlags & kPlaceAboveWater)
            height = std::max(height, ground->GetWaterLevel());
        position.z = s.mHeightOffset + height;
    }
    // OrientToGround has updated the centre with the old height, so it must be done again after
    // the height is set.
    UpdateCollisionCenter();
}

// Timers keep falling below zero, so a timer has run out at zero or less, not at one exact value.
void VObject::TickTimers(float seconds)
{
    for (float& timer : mStatusTimers)
        timer -= seconds;
}

int32_t VObject::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    // A case that breaks hands the message on to GameThing at the end; a case that returns keeps
    // it from that call.
    switch (id)
    {
    case ThingMsgWriteState:
    case ThingMsgSave:
        // This class's part goes ahead of GameThing's handling in writing and in reading alike, so
        // the order in the buffer matches.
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
        // Loading comes first because it sets the collision size and bounds, which the placing
        // then uses for the collision centre.
        LoadResources();
        PlaceOnGround();
        break;
    case ThingMsgTick:
    case ThingMsgClientTick:
    {
        const World* world = TheWorldContext().mWorld;
        // Set before TickOverlay, whose upkeep depends on whether the thing is seen. Without a
        // world the thing counts as visible.
        mbVisible = !world || world->IsThingVisible(this) ? 1 : 0;
        TickOverlay();
        if (payload)
        {
            const float seconds = *static_cast<const float*>(payload);
            // Drowning is decided on the server alone, and a client tick does not count towards
            // it.
            if (id == ThingMsgTick && IsServer())
                CheckUnderWater(seconds);
            StepMotion(seconds);
            TickTimers(seconds);
        }
        break;
    }
    case ThingMsgDie: SpawnOnDeath(); break;
    case ThingMsgDamage:
        // Here extra is the attacker's id. Damage a thing deals to itself, or to an inactive
        // thing, is dropped.
        if (extra != GameThing::s.mId && IsActive())
            TakeDamage(ThingPayloadValue(payload), static_cast<int32_t>(extra));
        return 0;
    case ThingMsgCollision:
        QueueThingEvent(this, 4, GameThing::s.mId, ThingPayloadValue(payload));
        break;
    case ThingMsgRemoved:
        if (InterfaceView* ui = TheWorldContext().GetInterfaceView())
            ui->OnObjectChanged(static_cast<uint32_t>(GameThing::s.mId));
        break;
    case ThingMsgPlayMotion:
        if (payload)
        {
            // The remainder maps larger numbers back into the motion range, so 16 plays motion 2.
            // In this message extra is the address of a bool, and 0 means the motion may not be
            // interrupted.
            const int32_t index = *static_cast<const int32_t*>(payload) % 14;
            const bool interruptible = extra && *reinterpret_cast<const bool*>(extra);
            PlayMotion(index, interruptible, false);
        }
        break;
    case ThingMsgAfterLoad:
        // Sprite things get their frames here even without preloading; the null test keeps frames
        // already loaded from being replaced.
        if ((GameThing::s.mRsrcType == 1 || GameThing::s.mRsrcType == 2) && !mSpriteFrames && !mRsrcName.IsEmpty())
            LoadSpriteFrames(GameThing::s.mRsrcType == 1);
        if (GameThing::s.mbPreload)
            LoadResources();
        break;
    // Timer 0 hides the thing from all but its owner and allies, so attacking ends the hiding at
    // once.
    case ThingMsgAttack: mStatusTimers[0] = -1.0f; break;
    case ThingMsgReadRecord:
    {
        // ReadRecord checks the resource count against mRsrcType, so the base class's part has to
        // be read from the stream before this one.
        std::istream* in = RecordAfter<GameThing>(*this, payload, extra);
        return in && ReadRecord(*in) ? 1 : 0;
    }
    case ThingMsgDump:
        if (payload)
            Dump(*static_cast<Debugger*>(payload));
        break;
    default: break;
    }
    return GameThing::HandleMessage(id, payload, extra);
}

// The order of the reads is the record's layout. Values go straight into the members, so after a
// false return the fields read up to then have already changed.
bool VObject::ReadRecord(std::istream& in)
{
    const auto fail = [this](const char* what)
    {
        LogLine("Bad class record of ", mName.CStr(), ": ", what);
        return false;
    };
    if (!binio::ReadF32(in, s.mHeading) || !ReadVector3(in, s.mScale) || !ReadVector3(in, s.mBBoxScale) ||
        !binio::ReadI32(in, s.mCurHitPoints) || !binio::ReadI32(in, s.mTotalHitPoints))
        return false;
    if (!std::isfinite(s.mHeading))
        return fail("heading out of range");
    s.mHeading = WrappedHeading(s.mHeading);
    if (!RangeCheck("Bad class record of", mName)
             .Check("total hit points", s.mTotalHitPoints, -thinglimit::kHitPoints, thinglimit::kHitPoints)
             .Passed())
        return false;
    // A current value of 0, or 150 of 100, becomes the total. A negative total always takes this
    // path: with total -57 and current 20 the thing gets -57 and is immune to damage.
    if (s.mCurHitPoints < 1 || s.mCurHitPoints > s.mTotalHitPoints)
        s.mCurHitPoints = s.mTotalHitPoints;
    if (!binio::ReadI32(in, s.mNumRsrc) || !binio::ReadF32(in, s.mHeightOffset) ||
        !ReadFlag(in, s.mPlacementFlags, kPlaceOnGround) ||
        !ReadFlag(in, s.mPlacementFlags, kPlaceOrientToGround) ||
        !ReadFlag(in, s.mPlacementFlags, kPlaceAboveWater) || !ReadFixedString32(in, mOverlayName) ||
        !binio::ReadF32(in, mOverlayScale) || !binio::ReadI32(in, mTextureMode))
        return false;
    // Types 3 and 4 are held to kMaxModels, the size of mModels; for other types the count has no
    // upper limit here.
    if (s.mNumRsrc < 0 ||
        ((GameThing::s.mRsrcType == 3 || GameThing::s.mRsrcType == 4) && s.mNumRsrc > kMaxModels))
        return fail("resource count out of range");
    if (mTextureMode < 0 || mTextureMode > 3)
        return fail("texture mode out of range");
    if (!binio::ReadI32(in, mOverlayMode))
        return false;
    if (mOverlayMode < 0 || mOverlayMode > 2)
        return fail("overlay mode out of range");
    if (!ReadFixedString32(in, mIconName) || !binio::ReadI32(in, s.mKillKind) ||
        !ReadFixedString32(in, mDisplayName) || !ReadFixedString32(in, mDeathSpawnName) ||
        !ReadFixedString32(in, mMotionModelName) || !binio::ReadU32(in, s.mRecordValue))
        return false;
    for (float& distance : s.mLodDistances)
        if (!binio::ReadF32(in, distance))
            return false;
    for (uint8_t& factor : s.mDamageFactors)
    {
        int32_t resistance = 0;
        if (!binio::ReadI32(in, resistance))
            return false;
        factor = FactorFromResistance(resistance);
    }
    return ReadFlag(in, s.mPlacementFlags, kPlaceRecordFlag);
}

void VObject::WriteState(Buffer& out, bool savedGame) const
{
    using namespace thingio;
    if (savedGame)
    {
        WriteText(out, mIconName);
        out.WriteU8(mSavedByte);
        for (float timer : mStatusTimers)
            WriteF32(out, timer);
        WriteF32(out, mUnderWaterTime);
    }
    // From here to the distances the fields make up the 104 bytes of kStateBytes, in the order of
    // State; mSpare is written to keep that length.
    WriteF32(out, s.mHeading);
    WriteVector3(out, s.mScale);
    WriteVector3(out, s.mBBoxScale);
    WriteI32(out, s.mTotalHitPoints);
    WriteI32(out, s.mNumRsrc);
    WriteF32(out, s.mOrientation.x);
    WriteF32(out, s.mOrientation.y);
    WriteF32(out, s.mOrientation.z);
    WriteF32(out, s.mOrientation.w);
    WriteI32(out, s.mCurHitPoints);
    WriteI32(out, s.mCurrentFrame);
    WriteF32(out, s.mHeightOffset);
    WriteI32(out, s.mSavedRsrcCount);
    WriteU32(out, s.mPlacementFlags);
    WriteI32(out, s.mKillKind);
    out.Write(kDamageTypes, s.mDamageFactors);
    out.WriteU8(s.mSpare);
    WriteU32(out, s.mRecordValue);
    for (float distance : s.mLodDistances)
        WriteF32(out, distance);
    WriteText(out, mOverlayName);
    WriteF32(out, mOverlayScale);
    WriteI32(out, mTextureMode);
    WriteI32(out, mOverlayMode);
    WriteText(out, mMotionModelName);
    WriteText(out, mDeathSpawnName);
    WriteText(out, mDisplayName);
}

bool VObject::ReadState(Buffer& in, bool savedGame)
{
    using namespace thingio;
    String iconName;
    // The locals start with the thing's own values, because a plain state message carries no
    // timers and the range check below covers them in both forms.
    uint8_t savedByte = mSavedByte;
    float timers[4];
    std::copy(std::begin(mStatusTimers), std::end(mStatusTimers), timers);
    float underWater = mUnderWaterTime;
    if (savedGame)
    {
        if (!ReadText(in, iconName) || !in.Read(1, &savedByte))
            return false;
        for (float& timer : timers)
            if (!ReadF32(in, timer))
                return false;
        if (!ReadF32(in, underWater))
            return false;
    }
    // The block is read into a local first: a short read or a bad value up to the range check
    // leaves the thing as it was.
    State block;
    if (!ReadF32(in, block.mHeading) || !ReadVector3(in, block.mScale) ||
        !ReadVector3(in, block.mBBoxScale) || !ReadI32(in, block.mTotalHitPoints) ||
        !ReadI32(in, block.mNumRsrc) || !ReadF32(in, block.mOrientation.x) ||
        !ReadF32(in, block.mOrientation.y) || !ReadF32(in, block.mOrientation.z) ||
        !ReadF32(in, block.mOrientation.w) || !ReadI32(in, block.mCurHitPoints) ||
        !ReadI32(in, block.mCurrentFrame) || !ReadF32(in, block.mHeightOffset) ||
        !ReadI32(in, block.mSavedRsrcCount) || !ReadU32(in, block.mPlacementFlags) ||
        !ReadI32(in, block.mKillKind) || !in.Read(kDamageTypes, block.mDamageFactors) ||
        !in.Read(1, &block.mSpare) || !ReadU32(in, block.mRecordValue))
        return false;
    for (float& distance : block.mLodDistances)
        if (!ReadF32(in, distance))
            return false;
    // Tested before wrapping, since fmod would turn an infinite heading into NaN.
    if (!std::isfinite(block.mHeading))
    {
        LogLine("Bad stored state of ", mName.CStr(), ": heading ", block.mHeading);
        return false;
    }
    block.mHeading = WrappedHeading(block.mHeading);
    using namespace thinglimit;
    if (!RangeCheck("Bad stored state of", mName)
             .Check("total hit points", block.mTotalHitPoints, -kStoredHitPoints, kStoredHitPoints)
             .Check("hit points", block.mCurHitPoints, -kStoredHitPoints, kStoredHitPoints)
             .Each("status timer", timers, kPastZero, kSeconds)
             .Check("time under water", underWater, kPastZero, kSeconds)
             .Passed())
        return false;
    if (savedGame)
    {
        mIconName = iconName;
        mSavedByte = savedByte;
        std::copy(std::begin(timers), std::end(timers), mStatusTimers);
        mUnderWaterTime = underWater;
    }
    // The keys of OrientToNormal and UpdateCollisionCenter need no reset, as both compare against
    // the orientation now in s and notice the change.
    s = block;
    // Read into locals so that mTextureMode and mOverlayMode only ever take values within their
    // ranges from a stored state.
    int32_t textureMode = 0;
    int32_t overlayMode = 0;
    if (!ReadText(in, mOverlayName) || !ReadF32(in, mOverlayScale) || !ReadI32(in, textureMode) ||
        !ReadI32(in, overlayMode))
        return false;
    if (textureMode < 0 || textureMode > 3 || overlayMode < 0 || overlayMode > 2)
    {
        LogLine("Bad stored state of ", mName.CStr(), ": texture mode ", textureMode, ", overlay mode ",
                overlayMode);
        return false;
    }
    mTextureMode = textureMode;
    mOverlayMode = overlayMode;
    return ReadText(in, mMotionModelName) && ReadText(in, mDeathSpawnName) && ReadText(in, mDisplayName);
}

void VObject::Dump(Debugger& log) const
{
    DumpLine(log, "s.mHeading", s.mHeading);
    DumpLine(log, "s.mOrientation", s.mOrientation);
    DumpLine(log, "s.mScale", s.mScale);
    DumpLine(log, "s.mBBoxScale", s.mBBoxScale);
    DumpLine(log, "s.mTotalHitPoints", s.mTotalHitPoints);
    DumpLine(log, "s.mNumRsrc", s.mNumRsrc);
    DumpLine(log, "s.mCurHitPoints", s.mCurHitPoints);
    log.Flush();
}
