/*
 * Moves a thing along the ground, or through the air while it falls, one tick at a time. A walking
 * tick works out the velocity, moves the position, tilts to the ground at the new place and sets
 * the height. A move off too steep a slope switches to falling, which saves and clears the
 * placement flags; landing restores them. The kept results in mStanding spare the walking steps
 * from asking the ground and rebuilding rotations while their inputs stay the same. Messages drive
 * all this and also read, write and check the mover's part of its record and state.
 */
#include "world/Mover.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <ostream>

#include "common/math/MathCore.h"
#include "core/BinaryStream.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "world/FloatBits.h"
#include "world/GroundQuery.h"
#include "world/ServerLink.h"
#include "world/ThingCursor.h"
#include "world/ThingDump.h"
#include "world/ThingLimits.h"
#include "world/ThingMessage.h"

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
const Vector3 kUp(0.0f, 0.0f, 1.0f);

// The frame turned by the heading about up, then tilted so that up goes to the normal.
Quat GroundFrame(float heading, const Vector3& normal)
{
    return Quat::FromTwoVectors(kUp, normal.Normalized()) * Quat(kUp, heading);
}

}  // namespace

Mover::Mover()
{
    mKind |= kKindBit;
}

// The ground cells and mStanding are not in this list, so the copy gathers its own kept results
// instead of starting with those of the other mover.
Mover::Mover(const Mover& other)
    : VObject(other),
      s(other.s),
      mAcceleration(other.mAcceleration),
      mLateralBrakingFactor(other.mLateralBrakingFactor),
      mbFalling(other.mbFalling),
      mGroundNormal(other.mGroundNormal),
      mMass(other.mMass),
      mFallGravityFactor(other.mFallGravityFactor),
      mMaxSlope(other.mMaxSlope),
      mFallTime(other.mFallTime),
      mFallStartPosition(other.mFallStartPosition),
      mFallStartVelocity(other.mFallStartVelocity),
      mSavedGroundBit(other.mSavedGroundBit),
      mSavedOrientBit(other.mSavedOrientBit)
{
    mKind |= kKindBit;
}

GameThing* Mover::Clone() const
{
    return new (std::nothrow) Mover(*this);
}

Mover::~Mover() = default;

// For most messages the mover's part runs first and VObject's follows, so in a state block the
// mover's bytes come before the base's. A null payload skips the mover's part, but the message
// still goes on to VObject.
int32_t Mover::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    switch (id)
    {
    case ThingMsgWriteState:
    case ThingMsgSave:
        if (payload)
            WriteState(*static_cast<Buffer*>(payload));
        break;
    case ThingMsgReadState:
    case ThingMsgLoad:
        // Stops here when the block is bad, so VObject does not go on to read its own part from
        // it.
        if (payload && !ReadState(*static_cast<Buffer*>(payload)))
            return 0;
        break;
    case ThingMsgTick:
        if (payload)
            Tick(*static_cast<const float*>(payload));
        break;
    case ThingMsgReadRecord:
    {
        // The record runs the other way, base part first. RecordAfter has already passed the
        // message to VObject, so this case returns directly rather than falling through to the
        // call at the end.
        std::istream* in = RecordAfter<VObject>(*this, payload, extra);
        return in && ReadRecord(*in) ? 1 : 0;
    }
    case ThingMsgDump:
        if (payload)
            Dump(*static_cast<Debugger*>(payload));
        break;
    default: break;
    }
    return VObject::HandleMessage(id, payload, extra);
}

bool Mover::ReadRecord(std::istream& in)
{
    float slopeDegrees = 0.0f;
    // The order of the reads is the layout of the record. A short read stops at once, and the
    // fields read before it keep their new values.
    if (!binio::ReadF32(in, s.mMaxSpeed) || !binio::ReadF32(in, mAcceleration) ||
        !binio::ReadF32(in, mMass) || !binio::ReadF32(in, mFallGravityFactor) ||
        !binio::ReadF32(in, slopeDegrees) || !binio::ReadF32(in, mLateralBrakingFactor))
        return false;
    // Too high a speed is lowered to the cap rather than refused, so the upper bound in the check
    // below does not reject it.
    if (s.mMaxSpeed > kSpeedCap)
        s.mMaxSpeed = kSpeedCap;
    if (!RangeCheck("Bad class record of", mName)
             .Check("greatest speed", s.mMaxSpeed, -kSpeedCap, kSpeedCap)
             .Check("acceleration", mAcceleration, -thinglimit::kSpeed, thinglimit::kSpeed)
             .Passed())
        return false;
    // Degrees to radians: 45 becomes about 0.785. An angle of 90 or more is stored as 0.
    mMaxSlope = slopeDegrees < 90.0f ? slopeDegrees * 3.1415927f * 0.0055555557f : 0.0f;
    return true;
}

// ReadState takes the fields in exactly this order, so a change here needs the same change there.
// The flag bytes are padded to four.
void Mover::WriteState(Buffer& out) const
{
    using namespace thingio;
    WriteF32(out, s.mMaxSpeed);
    WriteF32(out, s.mCurSpeed);
    WriteF32(out, mAcceleration);
    WriteVector3(out, s.mVelocity);
    WriteF32(out, mMass);
    WriteF32(out, mFallGravityFactor);
    WriteF32(out, mMaxSlope);
    WriteF32(out, mLateralBrakingFactor);
    const uint8_t falling[4] = {mbFalling, 0, 0, 0};
    out.Write(4, falling);
    WriteF32(out, mFallTime);
    WriteVector3(out, mFallStartPosition);
    WriteVector3(out, mFallStartVelocity);
    const uint8_t bits[4] = {mSavedGroundBit, mSavedOrientBit, 0, 0};
    out.Write(4, bits);
    WriteVector3(out, mGroundNormal);
}

bool Mover::ReadState(Buffer& in)
{
    using namespace thingio;
    // The block is read whole or not at all.
    if (!in.cursor || in.capacity - in.GetLength() < kStateBytes)
        return false;
    State block;
    // Everything is read into locals, so that the checks can run before any member changes.
    float acceleration = 0.0f, mass = 0.0f, gravity = 0.0f, slope = 0.0f, braking = 0.0f, fallTime = 0.0f;
    Vector3 fallStart, fallVelocity, normal;
    uint8_t falling[4] = {};
    uint8_t bits[4] = {};
    ReadF32(in, block.mMaxSpeed);
    ReadF32(in, block.mCurSpeed);
    ReadF32(in, acceleration);
    ReadVector3(in, block.mVelocity);
    ReadF32(in, mass);
    ReadF32(in, gravity);
    ReadF32(in, slope);
    ReadF32(in, braking);
    in.Read(4, falling);
    ReadF32(in, fallTime);
    ReadVector3(in, fallStart);
    ReadVector3(in, fallVelocity);
    in.Read(4, bits);
    ReadVector3(in, normal);
    using namespace thinglimit;
    // The fall's starting velocity is checked along with the current one, because FallStep builds
    // the mover's velocity from it.
    const float velocities[6] = {block.mVelocity.x, block.mVelocity.y, block.mVelocity.z,
                                 fallVelocity.x,    fallVelocity.y,    fallVelocity.z};
    if (!RangeCheck("Bad stored state of", mName)
             .Check("greatest speed", block.mMaxSpeed, -kSpeedCap, kSpeedCap)
             .Check("speed", block.mCurSpeed, -kSpeed, kSpeed)
             .Each("velocity", velocities, -kSpeed, kSpeed)
             .Check("acceleration", acceleration, -kSpeed, kSpeed)
             .Passed())
        return false;
    // From here on nothing can fail. A block refused above has left the members as they were,
    // though the cursor has already moved past it.
    s = block;
    mAcceleration = acceleration;
    mMass = mass;
    mFallGravityFactor = gravity;
    mMaxSlope = slope;
    mLateralBrakingFactor = braking;
    mbFalling = falling[0];
    mFallTime = fallTime;
    mFallStartPosition = fallStart;
    mFallStartVelocity = fallVelocity;
    mSavedGroundBit = bits[0];
    mSavedOrientBit = bits[1];
    mGroundNormal = normal;
    return true;
}

void Mover::Dump(Debugger& log) const
{
    DumpLine(log, "s.mMaxSpeed", s.mMaxSpeed);
    DumpLine(log, "s.mCurSpeed", s.mCurSpeed);
    DumpLine(log, "s.mVelocity", s.mVelocity);
}

// The damage goes out as a message to the mover itself rather than being taken off here.
void Mover::PostDamageToSelf(int32_t damage)
{
    PostThingMessage(this, ThingMsgDamage, damage, 0);
}

void Mover::Tick(float seconds)
{
    // A mover that is neither falling nor placed on the ground is not moved here at all.
    if (!mbFalling && (VObject::s.mPlacementFlags & kPlaceOnGround))
    {
        if (ShouldStartFalling(seconds))
        {
            BeginMove();
        }
        else
        {
            UpdateVelocity(seconds);
            // The position must move before the two steps below, which sample the ground at the
            // new place.
            SetPosition(GameThing::s.mPosition + GetVelocity() * seconds);
            UpdateGroundNormal(seconds);
            SnapToGround();
        }
    }
    // A separate test rather than an else: a fall begun just above takes its first step in this
    // same tick.
    if (mbFalling)
        FallStep(seconds);
}

// Says whether the mover leaves the ground. It must sink at 5 or more per second, move at 10 or
// more (100 is the square), have ground ahead steeper than mMaxSlope, and not be heading into that
// ground.
bool Mover::ShouldStartFalling(float seconds) const
{
    const GroundQuery* ground = GetGroundQuery();
    const Vector3& v = s.mVelocity;
    if (!ground || v.z > -5.0f || v.LengthSquared() < 100.0f)
        return false;
    const Vector3 ahead = GameThing::s.mPosition + v * seconds;
    const Vector3 normal = ground->GetFileNormal(ahead.x, ahead.y);
    // A smaller normal.z means steeper ground. With a limit of 45 degrees the cosine is about
    // 0.707, so a normal of (0.8, 0, 0.6) is too steep.
    if (std::cos(mMaxSlope) <= normal.z)
        return false;
    // A velocity of (10, 0, -6) against that normal gives 8 - 3.6 = 4.4: the ground drops away
    // faster than the mover sinks, so it falls. A negative result means it would run into the
    // slope.
    return normal.Dot(v) >= 0.0f;
}

void Mover::BeginMove()
{
    if (!mbFalling)
        mFallTime = 0.0f;
    mbFalling = 1;
    mFallStartPosition = GameThing::s.mPosition;
    mFallStartVelocity = GetVelocity();
    uint32_t& flags = VObject::s.mPlacementFlags;
    // Both flags are remembered and then cleared, so that the walking branch of Tick and
    // SnapToGround leave the falling mover alone.
    mSavedGroundBit = (flags & kPlaceOnGround) ? 1 : 0;
    mSavedOrientBit = (flags & kPlaceOrientToGround) ? 1 : 0;
    flags &= ~(kPlaceOnGround | kPlaceOrientToGround);
}

void Mover::FallStep(float seconds)
{
    mFallTime += seconds;
    const float t = mFallTime;
    // The speed gained so far. With a gravity factor of 1 it is -19.62 after one second and -39.24
    // after two.
    const float w = 2.0f * -9.81f * mFallGravityFactor * t;
    SetVelocity(mFallStartVelocity + w * kUp);
    // The place is worked out from the start of the fall and the whole time, not added up tick by
    // tick, so the arc does not depend on the tick length. At factor 1 the drop is 9.81 after one
    // second and 39.24 after two.
    SetPosition(mFallStartPosition + mFallStartVelocity * t + (0.5f * t * w) * kUp);

    const GroundQuery* ground = GetGroundQuery();
    if (!ground)
        return;
    Vector3 position = GameThing::s.mPosition;
    float groundHeight = ground->GetHeightInCell(position.x, position.y, mGroundCell);
    // The same offset that SnapToGround adds, so that a mover placed on the ground lands at the
    // height it will then walk at.
    if (mSavedGroundBit)
        groundHeight += VObject::s.mHeightOffset;
    // The fall goes on while the mover is at or above both the ground and the water.
    if (position.z >= groundHeight && position.z >= ground->GetWaterLevel())
        return;

    mbFalling = 0;
    // 2.5 points for each unit between start and landing. A drop of 10 gives 25, posted as 25 *
    // 256 = 6400. Landing higher than the start gives a negative number and no damage, and the cap
    // of 1000 is reached at 400 units.
    const int32_t drop = RoundFloatToInt((mFallStartPosition.z - position.z) * 2.5f);
    if (drop > 0)
    {
        const int32_t damage = std::min(drop, 1000) << 8;
        PostDamageToSelf(damage);
    }
    Vector3 velocity = GetVelocity();
    velocity.z = 0.0f;
    SetVelocity(velocity);
    position.z = groundHeight;
    SetPosition(position);
    uint32_t& flags = VObject::s.mPlacementFlags;
    // Gives back the placement from before the fall. With the ground flag set again, the next Tick
    // walks.
    if (mSavedGroundBit)
        flags |= kPlaceOnGround;
    else
        flags &= ~kPlaceOnGround;
    if (mSavedOrientBit)
        flags |= kPlaceOrientToGround;
    else
        flags &= ~kPlaceOrientToGround;
}

// Turns the velocity into the mover's own frame, where x is forward and y sideways, adjusts each
// part there and turns it back. The frame is mOrientation when the thing is tilted to the ground
// or is on the water; otherwise it is built from the heading and the ground's normal.
void Mover::UpdateVelocity(float seconds)
{
    const GroundQuery* ground = GetGroundQuery();
    const Vector3& position = GameThing::s.mPosition;
    const uint32_t flags = VObject::s.mPlacementFlags;
    const Quat& frame = VObject::s.mOrientation;
    Quat inverse;
    Vector3 pull;
    bool kept = false;
    if (!(flags & kPlaceOrientToGround))
    {
        const bool onWater =
            ground && (flags & kPlaceAboveWater) && position.z < ground->GetWaterLevel() + 1.0f;
        if (!onWater)
        {
            // The file's normals do not change: a mover that stands where it stood keeps its frame, and so
            // does one that walks on over the same face of the ground with the same heading.
            const float heading = VObject::s.mHeading;
            const float key[3] = {position.x, position.y, heading};
            // The ground itself is compared too, since another ground may have other normals at
            // the same place.
            if (!SameBits(mStanding.frameKey, key) || mStanding.frameGround != ground)
            {
                const Vector3 normal = ground ? ground->GetFileNormalInCell(position.x, position.y, mFileNormalCell) : kUp;
                const float face[4] = {heading, normal.x, normal.y, normal.z};
                if (!SameBits(mStanding.faceKey, face) || mStanding.frameGround != ground)
                {
                    // Turning on one face of the ground keeps the tilt up to its normal.
                    const float tiltInputs[3] = {normal.x, normal.y, normal.z};
                    if (!SameBits(mStanding.tiltKey, tiltInputs) || !mStanding.tiltKept)
                    {
                        mStanding.tilt = Quat::FromTwoVectors(kUp, normal.Normalized());
                        mStanding.tiltKept = true;
                    }
                    mStanding.frame = mStanding.tilt * Quat(kUp, heading);
                    mStanding.frame.GetRotationFactors(mStanding.frameFactors);
                    mStanding.frameGround = ground;
                    // The inverse and the pull were made from the old frame, so both must be made
                    // again.
                    mStanding.pullKept = false;
                }
            }
            // With the frame, its inverse and the downhill pull at the same acceleration.
            const float acceleration[1] = {mAcceleration};
            if (!SameBits(mStanding.pullKey, acceleration) || !mStanding.pullKept)
            {
                mStanding.inverse = mStanding.frame.Inverse();
                mStanding.inverse.GetRotationFactors(mStanding.inverseFactors);
                // The acceleration pointing straight down, seen from the frame. On level ground x
                // and y are 0; facing down a slope of 30 degrees with an acceleration of 10, x is
                // 5 and speeds the mover up.
                mStanding.pull = mStanding.inverse.Rotate(-mAcceleration * kUp);
                mStanding.pullKept = true;
            }
            pull = mStanding.pull;
            kept = true;
        }
    }
    if (!kept)
    {
        inverse = frame.Inverse();
        pull = inverse.Rotate(-mAcceleration * kUp);
    }
    // The kept frame turns by its factors, exactly as Rotate would.
    Vector3 local = kept ? Quat::RotateByFactors(mStanding.inverseFactors, GetVelocity())
                         : inverse.Rotate(GetVelocity());
    local.x += pull.x * seconds;
    local.y += pull.y * seconds;

    // Sideways speed is braked by at least 90 per second. With a greatest speed of 100 and a
    // factor of 0.5 the product is only 50, so 90 counts: 9 in a tick of 0.1 seconds. The limits
    // at 0 below stop the braking from reversing the slide.
    const float lateralBraking = std::max(90.0f, mLateralBrakingFactor * s.mMaxSpeed) * seconds;
    if (local.y > 0.0f)
        local.y = std::max(0.0f, local.y - lateralBraking);
    else if (local.y < 0.0f)
        local.y = std::min(0.0f, local.y + lateralBraking);

    // mCurSpeed is the speed aimed at, not the one measured. Slowing down is twice as strong as
    // speeding up: with acceleration 20, a tick of 0.1 seconds and a target of 10, a speed of 5
    // becomes 7 and a speed of 15 becomes 11. Neither passes the target.
    if (local.x <= s.mCurSpeed)
        local.x = std::min(local.x + mAcceleration * seconds, s.mCurSpeed);
    else
        local.x = std::max(local.x - 2.0f * mAcceleration * seconds, s.mCurSpeed);
    // While a motion that does not allow moving plays, the mover may not go forward, but a
    // backward slide remains.
    if (mbMotionPlaying && !mbMotionMovable)
        local.x = std::min(local.x, 0.0f);
    // Dropping the part across the frame keeps the velocity along the surface.
    local.z = 0.0f;
    SetVelocity(kept ? Quat::RotateByFactors(mStanding.frameFactors, local) : frame.Rotate(local));
}

void Mover::UpdateGroundNormal(float seconds)
{
    const GroundQuery* ground = GetGroundQuery();
    const Vector3 old = mGroundNormal;
    const uint32_t flags = VObject::s.mPlacementFlags;
    // Straight up is the answer whenever nothing below replaces it: without the tilt flag, without
    // a ground, or over water that the mover keeps above.
    Vector3 target = kUp;
    if ((flags & kPlaceOrientToGround) && ground)
    {
        const Vector3& position = GameThing::s.mPosition;
        const float water = ground->GetWaterLevel();
        const bool keepAboveWater = (flags & kPlaceAboveWater) != 0;
        const Quat& turn = VObject::s.mOrientation;
        const float r = std::min(GetCollisionRadius(), 16.0f);
        const float key[7] = {position.x, position.y, turn.x, turn.y, turn.z, turn.w, r};
        // Without water to keep above, the samples come from the file alone: standing as it stood, the
        // mover samples what it sampled.
        if (!SameBits(mStanding.sampleKey, key) || mStanding.sampleGround != ground || keepAboveWater)
            mStanding.sampleGround = nullptr;
        if (mStanding.sampleGround)
            target = mStanding.sample;
        else if (!(keepAboveWater && ground->GetHeightInCell(position.x, position.y, mGroundCell) < water))
        {
            // The mover's middle and four points around it, turned with it below. The reach is its
            // radius, but at most 16.
            const Vector3 offsets[5] = {Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, r, 0.0f),
                                        Vector3(0.0f, -r, 0.0f), Vector3(-r, 0.0f, 0.0f),
                                        Vector3(r, 0.0f, 0.0f)};
            Vector3 sum(0.0f, 0.0f, 0.0f);
            for (const Vector3& offset : offsets)
            {
                const Vector3 sample = position + VObject::s.mOrientation.Rotate(offset);
                // A sample under water counts as level, so the tilt eases off as the mover crosses
                // the shore.
                if (keepAboveWater && ground->GetHeight(sample.x, sample.y) < water)
                    sum += kUp;
                else
                    sum += ground->GetFileNormal(sample.x, sample.y);
            }
            // The mean of the five. Unit vectors that differ have a mean shorter than 1, so it is
            // normalized again.
            target = sum * 0.2f;
            target.Normalize();
            if (!keepAboveWater)
            {
                mStanding.sample = target;
                mStanding.sampleGround = ground;
            }
        }

        float d = target.Dot(old);
        // Below 0.999 the normals differ by more than about 2.6 degrees; smaller changes are taken
        // at once.
        if (d < 0.999f)
        {
            // Rounding can push the product just under -1, where acos would give NaN.
            d = std::max(d, -1.0f);
            const float angle = std::acos(d);
            // The tilt may change by 30 degrees per second, so by 3 degrees in a tick of 0.1
            // seconds. A change of 12 degrees is then taken a quarter of the way.
            const float limit = seconds * kPi / 6.0f;
            if (seconds > 0.01f && angle > limit)
            {
                const Quat toward = GroundFrame(VObject::s.mHeading, target);
                // The up direction of the partly turned orientation becomes this tick's normal.
                target = Quat::Slerp(VObject::s.mOrientation, toward, limit / angle).Rotate(kUp);
            }
        }
    }
    mGroundNormal = target;
    OrientToNormal(mGroundNormal);
}

void Mover::SnapToGround()
{
    const uint32_t flags = VObject::s.mPlacementFlags;
    const GroundQuery* ground = GetGroundQuery();
    if (!(flags & kPlaceOnGround) || !ground)
        return;
    Vector3& position = GameThing::s.mPosition;
    float height = ground->GetHeightInCell(position.x, position.y, mGroundCell);
    // The water replaces lower ground before the offset is added: ground 3, water 8 and offset 1
    // give 9.
    if ((flags & kPlaceAboveWater) && height < ground->GetWaterLevel())
        height = ground->GetWaterLevel();
    position.z = height + VObject::s.mHeightOffset;
    // The position was written directly, so the world collision centre must be brought along here
    // or it would stay at the old height.
    UpdateCollisionCenter();
}

// Null when memory runs out; otherwise the caller owns the new mover.
GameThing* NewMover()
{
    return new (std::nothrow) Mover();
}
