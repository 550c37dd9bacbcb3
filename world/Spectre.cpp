/*
 * Flies a player's view over the map, either freely or in orbit around a followed thing. The key
 * methods only set speeds, which UpdateFlight turns into movement on each tick of a locally
 * controlled avatar, while mouse motion turns the view at once through TurnView. In orbit the eye
 * is the target's follow point minus mFollowDir times mFollowDistance, so those two must agree
 * with the position whenever the bounds move it. View changes end in StoreView, which limits the
 * pitch and updates the heading. The automatic mode picks things to follow and works the same key
 * methods.
 */
#include "world/Spectre.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <numbers>
#include <ostream>

#include "core/BinaryStream.h"
#include "core/Buffer.h"
#include "core/Random.h"
#include "core/Settings.h"
#include "platform/sys/Clock.h"
#include "world/GroundQuery.h"
#include "world/ServerLink.h"
#include "world/ThingCursor.h"
#include "world/ThingMessage.h"
#include "world/World.h"
#include "world/WorldContext.h"

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
// Radians for one count of mouse motion: 180 / 2880 is 0.0625 degrees, so 16 counts turn the view
// by one degree.
constexpr float kMouseScale = kPi / 2880.0f;
constexpr float kMouseLimit = kPi / 18.0f;
constexpr float kLookDownAngle = 35.0f * kPi / 180.0f;
const Vector3 kUp(0.0f, 0.0f, 1.0f);

// One list for all avatars, made on first use, so it is ready even for a caller that runs during
// static initialisation.
std::vector<int32_t>& AvoidedThings()
{
    static std::vector<int32_t> ids;
    return ids;
}

int32_t CameraMode()
{
    const Settings* settings = TheWorldContext().mSettings;
    return settings ? settings->CameraMode : 0;
}

GameThing* FindThing(int32_t id)
{
    World* world = TheWorldContext().mWorld;
    return world ? world->FindThing(id) : nullptr;
}

Vector3 FollowPointOf(const GameThing* thing)
{
    // The kind bit must be tested first: the static_cast checks nothing itself.
    if (thing->GetKind() & VObject::kKindBit)
        return static_cast<const VObject*>(thing)->GetFollowPoint();
    return thing->s.mPosition;
}

Vector3 DefaultFollowDir()
{
    // The vector has length 3, so the result is about (0.667, 0.667, -0.333), a look down of some
    // 19 degrees.
    return Vector3(2.0f, 2.0f, -1.0f).Normalized();
}

// The orientation that looks along the direction with the world's up as up.
Quat LookAlong(const Vector3& direction)
{
    const float across = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    // A vertical direction has no heading of its own and gets yaw 0. A positive turn about the
    // side axis tips the view down, hence the minus: direction (1, 0, -1) has elevation -45
    // degrees and is turned by +45.
    const float yaw = across > 0.0f ? std::atan2(direction.y, direction.x) : 0.0f;
    const float elevation = std::atan2(direction.z, across);
    return Quat(kUp, yaw) * Quat(Vector3::UnitY, -elevation);
}

// Turns a direction by yaw about up and by pitch about its own horizontal side axis.
Vector3 TurnDirection(const Vector3& direction, float yaw, float pitch)
{
    // The yaw stands on the left and acts about the world's up; the pitch stands on the right and
    // acts about the direction's own side. Rebuilding from the direction each time keeps roll out.
    const Quat turned = Quat(kUp, yaw) * LookAlong(direction) * Quat(Vector3::UnitY, pitch);
    return turned.Rotate(Vector3::UnitX).Normalized();
}

// Moves a rate away from 0 by the ramp, up to the limit, while it is above 1 in size.
void Ramp(float& rate, float step, float limit)
{
    // Rates from -1 to 1 are left alone, so a stopped key stays stopped. With step 2 and limit 6,
    // a rate of 5 becomes 6 and -3 becomes -5.
    if (rate > 1.0f)
        rate = std::min(rate + step, limit);
    else if (rate < -1.0f)
        rate = std::max(rate - step, -limit);
}
}  // namespace

// Duplicates are kept: an id added twice lifts the view twice as much and must be removed twice.
void AddAvoidedThing(int32_t id)
{
    AvoidedThings().push_back(id);
}

void RemoveAvoidedThing(int32_t id)
{
    // Takes out the first match only; an unknown id is ignored.
    std::vector<int32_t>& ids = AvoidedThings();
    const auto found = std::find(ids.begin(), ids.end(), id);
    if (found != ids.end())
        ids.erase(found);
}

// This is the live list, not a copy, so it must not be added to or removed from while it is being
// walked.
const std::vector<int32_t>& GetAvoidedThings()
{
    return AvoidedThings();
}

void ClearAvoidedThings()
{
    AvoidedThings().clear();
}

Spectre::Spectre()
{
    mKind |= kKindBit;
    ResetFlight();
}

// Copies the limits, rates and follow settings but not the motion: ResetFlight gives the copy zero
// speeds, no lift and the default follow direction.
Spectre::Spectre(const Spectre& other)
    : Actor(other),
      mPitchRate(other.mPitchRate),
      mFollowDistance(other.mFollowDistance),
      mFollowing(other.mFollowing),
      mFollowId(other.mFollowId),
      mAnimaAmounts(other.mAnimaAmounts),
      mAnimaCapacities(other.mAnimaCapacities),
      mFrameX(other.mFrameX),
      mFrameY(other.mFrameY),
      mFrameZ(other.mFrameZ),
      mMinX(other.mMinX),
      mMinY(other.mMinY),
      mMinHeight(other.mMinHeight),
      mMaxX(other.mMaxX),
      mMaxY(other.mMaxY),
      mMaxHeight(other.mMaxHeight),
      mStrafeRate(other.mStrafeRate),
      mRiseRate(other.mRiseRate)
{
    mKind |= kKindBit;
    ResetFlight();
}

Spectre::~Spectre() = default;

GameThing* Spectre::Clone() const
{
    return new Spectre(*this);
}

void Spectre::ResetFlight()
{
    // Zero marks a flight whose clock has not started; UpdateFlight then starts it at the current
    // time.
    mLastFlightTime = 0.0f;
    mLift = 0.0f;
    mSwingRate = 0.0f;
    mForwardSpeed = 0.0f;
    mStrafeSpeed = 0.0f;
    mPitchSpeed = 0.0f;
    mClimbSpeed = 0.0f;
    // The strafe speed is divided by this, which makes sideways flight about three times as fast
    // in camera modes 1 and 2.
    mStrafeDivisor = 0.3333f;
    mFollowDir = DefaultFollowDir();
}

// The words hold the bits of four floats in the order min x, min y, max x, max y. The rectangle is
// taken whole or not at all, and an empty one is refused because ClampToBounds needs each minimum
// below its maximum.
void Spectre::SetStartView(const uint32_t* words)
{
    if (!words)
        return;
    const float minX = std::bit_cast<float>(words[0]);
    const float minY = std::bit_cast<float>(words[1]);
    const float maxX = std::bit_cast<float>(words[2]);
    const float maxY = std::bit_cast<float>(words[3]);
    // Words of a map not loaded yet (or damaged) leave the rectangle as it is.
    if (!std::isfinite(minX) || !std::isfinite(minY) || !std::isfinite(maxX) || !std::isfinite(maxY) ||
        !(minX < maxX) || !(minY < maxY))
        return;
    mMinX = minX;
    mMinY = minY;
    mMaxX = maxX;
    mMaxY = maxY;
}

int32_t Spectre::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    switch (id)
    {
    case ThingMsgWriteState:
    case ThingMsgSave:
        // The own block goes ahead of the Actor part, which is written by the call at the end;
        // reading follows the same order.
        if (payload)
            WriteBlock(*static_cast<Buffer*>(payload));
        break;
    case ThingMsgReadState:
    case ThingMsgLoad:
        if (payload)
        {
            if (!ReadBlock(*static_cast<Buffer*>(payload)))
                return 0;
            // The block carries no orientation, so the view is built again from the heading.
            RebuildOrientation();
        }
        break;
    case ThingMsgTick:
    case ThingMsgClientTick:
        // The base class still gets the tick afterwards, whether or not the view flew.
        if (extra != 0 && mControlledLocally)
            UpdateFlight();
        break;
    case ThingMsgReadRecord:
    {
        // The Actor part lies first in the record; null means it could not be read, so the own
        // fields are not tried.
        std::istream* record = RecordAfter<Actor>(*this, payload, extra);
        if (!record)
            return 0;
        std::istream& in = *record;
        // The record gives degrees while the field holds radians: 90 becomes about 1.571.
        float pitchDegrees = 0.0f;
        int32_t following = 0;
        bool ok = binio::ReadF32(in, pitchDegrees);
        if (ok)
            mPitchRate = pitchDegrees * kPi / 180.0f;
        ok = ok && binio::ReadF32(in, mFollowDistance) && binio::ReadI32(in, following);
        if (ok)
            mFollowing = following != 0 ? 1 : 0;
        ok = ok && binio::ReadI32(in, mFollowId) && ReadVector3(in, mAnimaAmounts) &&
             ReadVector3(in, mAnimaCapacities);
        // Done even after a short record, so that the orientation fits whatever heading is set by
        // now.
        RebuildOrientation();
        return ok ? 1 : 0;
    }
    case ThingMsgSpawned:
    case ThingMsgBeginPlay:
    {
        // The base class handles the message before the height is set, so the ground height has
        // the last word. The case returns by itself because falling through would hand Actor the
        // message twice.
        Actor::HandleMessage(id, payload, extra);
        Vector3 position = GameThing::s.mPosition;
        position.z = GroundUnder(position) + VObject::s.mHeightOffset;
        GameThing::s.mPosition = position;
        UpdateCollisionCenter();
        return 0;
    }
    default: break;
    }
    return Actor::HandleMessage(id, payload, extra);
}

void Spectre::WriteBlock(Buffer& out) const
{
    thingio::WriteF32(out, mPitchRate);
    thingio::WriteF32(out, mFollowDistance);
    // The flag takes four bytes in the block, the last three zero; ReadBlock uses only the first.
    const uint8_t following[4] = {mFollowing, 0, 0, 0};
    out.Write(4, following);
    thingio::WriteI32(out, mFollowId);
    thingio::WriteVector3(out, mAnimaAmounts);
    thingio::WriteVector3(out, mAnimaCapacities);
    out.WriteU8(mAutoPilot);
    thingio::WriteU32(out, mHoldUntil);
}

bool Spectre::ReadBlock(Buffer& in)
{
    // The room is checked once for the whole block, so a short buffer changes no field and the
    // reads below need no checks. The 5 extra bytes are mAutoPilot and the four of mHoldUntil.
    if (!in.cursor || in.capacity - in.GetLength() < kBlockBytes + 5)
        return false;
    uint8_t following[4] = {};
    thingio::ReadF32(in, mPitchRate);
    thingio::ReadF32(in, mFollowDistance);
    in.Read(4, following);
    thingio::ReadI32(in, mFollowId);
    thingio::ReadVector3(in, mAnimaAmounts);
    thingio::ReadVector3(in, mAnimaCapacities);
    in.Read(1, &mAutoPilot);
    thingio::ReadU32(in, mHoldUntil);
    mFollowing = following[0];
    return true;
}

// ---- the view ----

Vector3 Spectre::GetViewDirection() const
{
    return VObject::s.mOrientation.Rotate(Vector3::UnitX);
}

void Spectre::GetPitchLimits(float& lower, float& upper) const
{
    lower = -kPi / 4.0f;
    // The view may tip 45 degrees either way, except in free flight with a nonzero camera mode,
    // where it must look down by at least 15.
    upper = (!mFollowing && CameraMode() != 0) ? -kPi / 12.0f : kPi / 4.0f;
}

// Returns true only when it changed the direction, which then has length 1. With an upper limit of
// -15 degrees, (1, 0, 0) becomes about (0.966, 0, -0.259).
bool Spectre::LimitPitch(Vector3& direction) const
{
    float lower = 0.0f;
    float upper = 0.0f;
    GetPitchLimits(lower, upper);
    const float across = std::sqrt(direction.x * direction.x + direction.y * direction.y);
    const float elevation = std::atan2(direction.z, across);
    float limit = elevation;
    if (elevation < lower)
        limit = lower;
    else if (elevation > upper)
        limit = upper;
    else
        return false;
    // Straight up or down, the heading gives the way to lean.
    const float heading = across > 0.0f ? std::atan2(direction.y, direction.x) : VObject::s.mHeading;
    direction =
        Vector3(std::cos(heading) * std::cos(limit), std::sin(heading) * std::cos(limit), std::sin(limit));
    return true;
}

// Callers set the orientation first. It is replaced only when the pitch was out of range, and then
// mFollowDir changes along with it so that the orbit continues from the limited view.
void Spectre::StoreView(const Vector3& direction)
{
    Vector3 f = direction;
    Quat orientation = VObject::s.mOrientation;
    if (LimitPitch(f))
    {
        orientation = LookAlong(f);
        mFollowDir = f;
    }
    VObject::s.mOrientation = orientation;
    UpdateCollisionCenter();
    SetHeading(std::atan2(f.y, f.x));
}

void Spectre::RebuildOrientation()
{
    // The pitch is not restored but starts at 35 degrees down. That lies inside both sets of
    // limits, so the check below matters only if one of these constants changes.
    VObject::s.mOrientation = Quat(kUp, VObject::s.mHeading) * Quat(Vector3::UnitY, kLookDownAngle);
    Vector3 f = GetViewDirection();
    if (LimitPitch(f))
        VObject::s.mOrientation = LookAlong(f);
    UpdateCollisionCenter();
}

float Spectre::GroundUnder(const Vector3& p) const
{
    const GroundQuery* ground = GetGroundQuery();
    if (!ground)
        return 0.0f;
    // Water counts as ground, so the view keeps its height above the surface of a lake and not its
    // bed.
    return std::max(ground->GetHeight(p.x, p.y), ground->GetWaterLevel());
}

Vector3 Spectre::ClampToBounds(const Vector3& p, float ground) const
{
    Vector3 clamped = p;
    clamped.x = std::max(mMinX, std::min(clamped.x, mMaxX));
    clamped.y = std::max(mMinY, std::min(clamped.y, mMaxY));
    // mMinHeight is measured from the ground, mMaxHeight from zero, and the ceiling is applied
    // last. With ground at 900, a minimum of 50 and a ceiling of 800, the result is 800.
    clamped.z = std::max(clamped.z, ground + mMinHeight);
    clamped.z = std::min(clamped.z, mMaxHeight);
    return clamped;
}

void Spectre::LookAt(const Vector3& point)
{
    const Vector3 d = point - GameThing::s.mPosition;
    // Closer than about 0.32 units the difference gives no dependable direction, so the default
    // one is used.
    mFollowDir = d.LengthSquared() < 0.1f ? DefaultFollowDir() : d.Normalized();
}

// Gives the followed thing, or null for free flight. A thing that no longer exists ends the
// following here, so callers need only test the result.
GameThing* Spectre::CheckFollowing()
{
    if (!mFollowing)
        return nullptr;
    GameThing* thing = FindThing(mFollowId);
    if (!thing)
    {
        StopFollowing();
        mFollowId = 0;
        return nullptr;
    }
    return thing;
}

void Spectre::SetView(const Vector3& position, const Quat& orientation)
{
    // The new place contains no lift. Keeping the old value would make the next free update
    // subtract height that was never added.
    mLift = 0.0f;
    SetPosition(ClampToBounds(position, GroundUnder(position)));
    VObject::s.mOrientation = orientation;
    StoreView(GetViewDirection());
}

void Spectre::JumpToPosition(const Vector3& groundPoint)
{
    StopFollowing();
    mFollowDistance = std::min(mFollowDistance, kJumpDistance);
    const GroundQuery* ground = GetGroundQuery();
    const float height = ground ? ground->GetHeight(groundPoint.x, groundPoint.y) : groundPoint.z;
    // The aim is 100 units above the ground, and the eye backs away from there along the present
    // view.
    const Vector3 above(groundPoint.x, groundPoint.y, height + 100.0f);
    const Vector3 place = above - GetViewDirection() * mFollowDistance;
    SetView(ClampToBounds(place, GroundUnder(place)), VObject::s.mOrientation);
}

float Spectre::WholeViewDistance(const GameThing* thing)
{
    if (!(thing->GetKind() & VObject::kKindBit))
        return 0.0f;
    const float radius = thing->GetCollisionRadius();
    // A radius of 50 gives 250 and a radius of 99 gives 299; from 100 upwards the sum reaches the
    // cap of 500.
    return std::min(radius + (radius >= 100.0f ? 400.0f : 200.0f), 500.0f);
}

void Spectre::JumpToObject(GameThing* thing)
{
    if (!thing)
        return;
    // Never nearer than the thing is seen whole from: a distance left from following something small,
    // or the jump's own, would put the eye against a big building's wall or inside it.
    mFollowDistance = std::max(std::min(mFollowDistance, kJumpDistance), WholeViewDistance(thing));
    const Vector3 target = FollowPointOf(thing);
    Quat orientation = VObject::s.mOrientation;
    Vector3 view = GetViewDirection();
    const Vector3 velocity = thing->GetVelocity();
    // A thing moving faster than about 0.7 units is shown from behind, 35 degrees down. Purely
    // vertical motion is left out because it has no horizontal direction to normalise.
    if ((thing->GetKind() & Mover::kKindBit) && velocity.LengthSquared() > 0.5f &&
        (velocity.x != 0.0f || velocity.y != 0.0f))
    {
        const Vector3 along = Vector3(velocity.x, velocity.y, 0.0f).Normalized();
        view = Vector3(along.x * std::cos(kLookDownAngle), along.y * std::cos(kLookDownAngle),
                       -std::sin(kLookDownAngle));
        orientation = LookAlong(view);
    }
    else
    {
        StopFollowing();
        // Limited before the place is worked out, so the eye is set back along the direction that
        // StoreView will keep.
        if (LimitPitch(view))
            orientation = LookAlong(view);
    }
    const Vector3 place = target - view * mFollowDistance;
    SetView(ClampToBounds(place, GroundUnder(place)), orientation);
}

void Spectre::GetViewFrame(Transform& frame) const
{
    const Quat& q = VObject::s.mOrientation;
    // The eye is the position plus the collision centre turned with the view; the other overload
    // must compute it the same way.
    const Vector3 eye = GameThing::s.mPosition + q.Rotate(GameThing::s.mCollisionCenter);
    const Vector3 axes[3] = {q.Rotate(Vector3::UnitX).Normalized(), q.Rotate(Vector3::UnitY).Normalized(),
                             q.Rotate(Vector3::UnitZ).Normalized()};
    for (int column = 0; column < 3; ++column)
    {
        frame.m[column] = axes[column].x;
        frame.m[3 + column] = axes[column].y;
        frame.m[6 + column] = axes[column].z;
        // Together with the axes above, this maps a world point to its offset from the eye along
        // each axis. With no rotation and the eye at (10, 0, 0), m[9] is -10 and the point (12, 0,
        // 0) comes out at x = 2.
        frame.m[9 + column] = -eye.Dot(axes[column]);
    }
}

void Spectre::GetViewFrame(Matrix4& frame, Vector3& eye) const
{
    Transform view;
    GetViewFrame(view);
    frame = Matrix4(view);
    eye = GameThing::s.mPosition + VObject::s.mOrientation.Rotate(GameThing::s.mCollisionCenter);
}

void Spectre::SetHoldTime(uint32_t milliseconds)
{
    // Measured on the game clock. Until then an avatar not on automatic stands still and
    // afterwards goes automatic; one already automatic just puts off its next choice.
    mHoldUntil = TheWorldContext().GetElapsedMs() + milliseconds;
}

// ---- keys and mouse ----

void Spectre::SwingLeft()
{
    // A positive rate turns counterclockwise seen from above, which is to the left.
    mSwingRate = Actor::s.mTurnRate;
}

void Spectre::SwingRight()
{
    mSwingRate = -Actor::s.mTurnRate;
}

void Spectre::MoveForward()
{
    // In orbit the key tips the follow direction instead; for a positive mPitchRate this raises
    // the direction and so lowers the eye around the target.
    if (mFollowing)
        mPitchSpeed = -mPitchRate;
    else
        mForwardSpeed = kForwardKeySpeed;
}

void Spectre::MoveBackward()
{
    if (mFollowing)
        mPitchSpeed = mPitchRate;
    else
        mForwardSpeed = -kForwardKeySpeed;
}

void Spectre::MoveUp()
{
    // In orbit a positive forward speed shortens the follow distance, so this key zooms in and
    // MoveDown zooms out.
    if (mFollowing)
        mForwardSpeed = kForwardKeySpeed;
    else
        mClimbSpeed = kForwardKeySpeed * mRiseRate;
}

void Spectre::MoveDown()
{
    if (mFollowing)
        mForwardSpeed = -kForwardKeySpeed;
    else
        mClimbSpeed = -kForwardKeySpeed * mRiseRate;
}

void Spectre::StrafeLeft()
{
    // The opposite swing is right here: turning the follow direction clockwise carries the eye,
    // which sits behind it, to the viewer's left.
    if (mFollowing)
        SwingRight();
    else
        mStrafeSpeed = kForwardKeySpeed * mStrafeRate;
}

void Spectre::StrafeRight()
{
    if (mFollowing)
        SwingLeft();
    else
        mStrafeSpeed = -kForwardKeySpeed * mStrafeRate;
}

void Spectre::PitchUp()
{
    // In orbit this zooms out, since the pitch belongs to the forward and backward keys there.
    if (mFollowing)
        mForwardSpeed = -kForwardKeySpeed;
    else
        mPitchSpeed = -mPitchRate;
}

void Spectre::PitchDown()
{
    if (mFollowing)
        mForwardSpeed = kForwardKeySpeed;
    else
        mPitchSpeed = mPitchRate;
}

void Spectre::StopForward()
{
    // Each stop clears the field its keys set in the current mode, which for forward in orbit is
    // the pitch.
    if (mFollowing)
        mPitchSpeed = 0.0f;
    else
        mForwardSpeed = 0.0f;
}

void Spectre::StopVertical()
{
    if (mFollowing)
        mForwardSpeed = 0.0f;
    else
        mClimbSpeed = 0.0f;
}

void Spectre::StopStrafe()
{
    if (mFollowing)
        mSwingRate = 0.0f;
    else
        mStrafeSpeed = 0.0f;
}

void Spectre::StopPitch()
{
    if (mFollowing)
        mForwardSpeed = 0.0f;
    else
        mPitchSpeed = 0.0f;
}

void Spectre::StopSwing()
{
    mSwingRate = 0.0f;
}

void Spectre::LevelView()
{
    Vector3 f = GetViewDirection();
    f.z = 0.0f;
    // A view straight up or down has nothing left once z is gone, so the heading supplies the
    // direction.
    if (f.LengthSquared() <= 0.0f)
        f = Vector3(std::cos(VObject::s.mHeading), std::sin(VObject::s.mHeading), 0.0f);
    f.Normalize();
    VObject::s.mOrientation = LookAlong(f);
    // The limits still apply: in free flight with a nonzero camera mode the level view ends 15
    // degrees down.
    StoreView(f);
}

bool Spectre::ApplyMouseMotion(int32_t dx, int32_t dy)
{
    if (dx == 0 && dy == 0)
        return true;
    const float yaw = std::min(static_cast<float>(dx) * kMouseScale, kMouseLimit);
    const float pitch = std::min(static_cast<float>(dy) * kMouseScale, kMouseLimit);
    const Settings* settings = TheWorldContext().mSettings;
    if (settings && settings->InvertMouse)
        TurnView(-yaw, -pitch);
    else
        TurnView(-yaw, pitch);
    return true;
}

void Spectre::TurnView(float yaw, float pitch)
{
    GameThing* followed = CheckFollowing();
    if (followed)
    {
        mFollowDir = TurnDirection(mFollowDir, yaw, pitch);
        const Vector3 target = FollowPointOf(followed);
        const Vector3 wanted = target - mFollowDir * mFollowDistance;
        const Vector3 place = ClampToBounds(wanted, GroundUnder(wanted));
        SetPosition(place);
        // The bounds moved the eye, so the direction and distance are taken again from where it
        // really is; otherwise the view would miss the target.
        if (place.x != wanted.x || place.y != wanted.y || place.z != wanted.z)
        {
            LookAt(target);
            mFollowDistance = place.Distance(target);
        }
        VObject::s.mOrientation = LookAlong(mFollowDir);
    }
    else
    {
        VObject::s.mOrientation = Quat(kUp, yaw) * VObject::s.mOrientation * Quat(Vector3::UnitY, pitch);
    }
    StoreView(GetViewDirection());
}

void Spectre::Follow(int32_t thingId)
{
    // Following the same thing again keeps the distance and angle the player has set.
    if (mFollowing && mFollowId == thingId)
        return;
    // The id is kept even when no such thing is found; the next CheckFollowing then ends the
    // following.
    mFollowId = thingId;
    mFollowing = 1;
    GameThing* thing = FindThing(thingId);
    if (!thing)
        return;
    if (thing->GetKind() & VObject::kKindBit)
        mFollowDistance = WholeViewDistance(thing);
    // Starts the orbit from the direction in which the thing is seen now.
    LookAt(FollowPointOf(thing));
}

void Spectre::StopFollowing()
{
    mFollowing = 0;
    // These speeds meant orbiting, so they must not go on turning the free view.
    mPitchSpeed = 0.0f;
    mSwingRate = 0.0f;
}

// ---- attract mode ----

void Spectre::ChooseWhatToShow()
{
    // This single draw decides both whether to change the target and how to move, so the two are
    // linked: at 0.5 or more a followed thing is kept and the swing stops.
    const float r = static_cast<float>(Rand()) / 32768.0f;
    if (mAutoPlayer < 0)
        mAutoPlayer = GetPlayerId();
    const int32_t count = GetPlayerObjectCount(mAutoPlayer);
    if (count <= 0)
    {
        // With nothing to show, the view flies freely forward; the order matters because
        // MoveForward acts differently while following.
        StopFollowing();
        MoveForward();
    }
    else if (count == 1)
    {
        const auto only = GetPlayerObjectsBegin(mAutoPlayer);
        if (only != GetPlayerObjectsEnd(mAutoPlayer) && *only && *only != this)
            Follow((*only)->GetId());
    }
    else if (!mFollowing || r < 0.5f)
    {
        constexpr int kMaxChoices = 10;
        GameThing* creatures[kMaxChoices];
        GameThing* buildings[kMaxChoices];
        int creatureCount = 0;
        int buildingCount = 0;
        GameThing* last = nullptr;
        for (auto it = GetPlayerObjectsBegin(mAutoPlayer); it != GetPlayerObjectsEnd(mAutoPlayer); ++it)
        {
            GameThing* thing = *it;
            // The thing now being followed is skipped, so a new choice is a real change.
            if (!thing || thing == this || (mFollowing && thing->GetId() == mFollowId))
                continue;
            if (thing->IsKind(ThingKind::Creature) && creatureCount < kMaxChoices)
                creatures[creatureCount++] = thing;
            else if (thing->IsKind(ThingKind::Building) && buildingCount < kMaxChoices)
                buildings[buildingCount++] = thing;
            last = thing;
        }
        // Creatures come before buildings, and the last other candidate is taken only when there
        // are neither.
        GameThing* chosen = last;
        if (creatureCount > 0)
            chosen = creatures[Rand() % creatureCount];
        else if (buildingCount > 0)
            chosen = buildings[Rand() % buildingCount];
        if (!chosen)
            return;
        Follow(chosen->GetId());
        // Follow has already set mFollowing, so these calls clear the orbit's fields: swing, pitch
        // and zoom.
        StopSwing();
        StopForward();
        StopStrafe();
        StopPitch();
        StopVertical();
    }
    if (r < 0.2f)
        SwingLeft();
    else if (r < 0.4f)
        SwingRight();
    else
        StopSwing();
    // This range overlaps both swings: 0.25 swings right and moves forward at once.
    if (r > 0.1f && r < 0.3f)
        MoveForward();
    // Every branch above has just set the swing anew, so the halving does not build up from one
    // choice to the next.
    mSwingRate *= 0.5f;
}

// ---- flight ----

void Spectre::UpdateFlight()
{
    // Holds and choices wait on the game clock, which saved games and other machines share; the
    // flight itself moves by the machine's clock, so the view flies on while the game is paused.
    const uint32_t gameNow = TheWorldContext().GetElapsedMs();
    // A negative interval counts as 0 here, since it would turn into a huge unsigned number.
    const uint32_t longest = kLongestHoldMs + static_cast<uint32_t>(std::max(mAutoInterval, 0));
    if (mHoldUntil > gameNow + longest)
        mHoldUntil = gameNow + longest;
    if (!mAutoPilot && mHoldUntil > 0)
    {
        // The flight clock stands still during a hold; the cut to kLongestFlightStep keeps the
        // view from leaping when it ends.
        if (gameNow <= mHoldUntil)
            return;
        mAutoPilot = 1;
    }
    // No hold yet: the first choice is due at once, even at the game clock's first moment.
    if (mAutoPilot && (gameNow > mHoldUntil || mHoldUntil == 0))
    {
        // The next choice comes 0, 1 or 2 seconds after the interval: at 10000 with an interval of
        // 5000 and a draw of 2, it is due after 17000.
        mHoldUntil =
            gameNow + 1000u * static_cast<uint32_t>(Rand() % 3) + static_cast<uint32_t>(mAutoInterval);
        ChooseWhatToShow();
    }
    const uint32_t now = platform::GetTickCount();
    // A flight that starts (after a reset) starts its clock now rather than at the tick count's zero.
    if (mLastFlightTime <= 0.0f)
        mLastFlightTime = static_cast<float>(now) * 0.001f;
    const float sinceLast = static_cast<float>(now) * 0.001f - mLastFlightTime;
    // After a stop of the program (a debugger, a suspended system) the view goes on from where it was.
    const float dt = std::min(sinceLast, kLongestFlightStep);

    // Speeds grow the longer a key is held, up to their limits.
    Ramp(mForwardSpeed, kRamp * dt, kForwardLimit);
    Ramp(mClimbSpeed, kRamp * dt, kClimbLimit);
    Ramp(mStrafeSpeed, kRamp * dt, kStrafeLimit);

    GameThing* followed = CheckFollowing();
    const int32_t cameraMode = CameraMode();
    const float yaw = mSwingRate * dt;
    const float pitch = mPitchSpeed * dt;
    Vector3 p;
    if (!followed)
    {
        const Vector3 f = GetViewDirection();
        // Side points left and ahead lies level. Both are as long as the cosine of the pitch, so
        // looking 45 degrees down slows level flight to about 0.71 of its speed.
        const Vector3 side = kUp.Cross(f);
        const Vector3 ahead = side.Cross(kUp);
        Vector3 velocity;
        if (cameraMode == 1)
            velocity = mForwardSpeed * ahead + (mStrafeSpeed / mStrafeDivisor) * side + mClimbSpeed * kUp;
        else if (cameraMode == 2)
            velocity = mForwardSpeed * ahead + (mStrafeSpeed / mStrafeDivisor) * side;
        else
            velocity = mForwardSpeed * mFrameX + mStrafeSpeed * mFrameY + mClimbSpeed * kUp;
        SetVelocity(velocity);
        p = GameThing::s.mPosition + velocity * dt;
    }
    else
    {
        mFollowDir = TurnDirection(mFollowDir, yaw, pitch);
        // Zoomed in no further than outside the thing, so the view never enters a building it follows.
        mFollowDistance =
            std::max(mFollowDistance - mForwardSpeed * dt, kMinOrbitDistance + followed->GetCollisionRadius());
        p = FollowPointOf(followed) - mFollowDir * mFollowDistance;
    }

    const float ground = GroundUnder(p);
    if (!followed && cameraMode == 2)
    {
        // The climb keys change the height above the ground, so the view rises and sinks with the
        // terrain it crosses.
        VObject::s.mHeightOffset += dt * mClimbSpeed;
        p.z = ground + VObject::s.mHeightOffset;
    }

    // Near the things of the avoidance list the avatar is held above its flight by the lift; the lift
    // of the last update is taken off first, so hovering near a building neither climbs nor shakes.
    if (!followed)
        p.z -= mLift;
    float lift = 0.0f;
    for (int32_t id : GetAvoidedThings())
    {
        const GameThing* thing = FindThing(id);
        if (!thing)
            continue;
        // Things within 1024 units lift the view by 102400 / d2, and the lifts add up. At 320
        // units that is 1; from 64 units inward it stays at 25.
        const float d2 = p.DistanceSquared(thing->s.mPosition);
        if (d2 < 1048576.0f)
            lift += 102400.0f / std::max(d2, 4096.0f);
    }
    p.z += lift;
    // Kept so that the next free update can take it off; in orbit the place is worked out afresh
    // from the target and contains none.
    mLift = lift;

    // Taken after the lift, so only a move made by the bounds counts as a difference below.
    const Vector3 wanted = p;
    p = ClampToBounds(p, ground);
    SetPosition(p);
    // Stored from the place actually reached, so mode 2 does not collect climb that the bounds
    // refused.
    VObject::s.mHeightOffset = p.z - ground;

    if (!followed)
    {
        VObject::s.mOrientation = Quat(kUp, yaw) * VObject::s.mOrientation * Quat(Vector3::UnitY, pitch);
    }
    else
    {
        // The bounds changed the place, so aim and distance are measured again to keep the target
        // in view.
        if (p.x != wanted.x || p.y != wanted.y || p.z != wanted.z)
        {
            const Vector3 target = FollowPointOf(followed);
            LookAt(target);
            mFollowDistance = p.Distance(target);
        }
        VObject::s.mOrientation = LookAlong(mFollowDir);
    }
    StoreView(GetViewDirection());
    // Adds the whole time passed, not the shortened step, so time beyond the longest step is
    // dropped and not caught up later.
    mLastFlightTime += sinceLast;
}

void Spectre::Draw()
{
    // The local player looks out from this avatar, so it is drawn only for the others.
    if (GetPlayerId() == GetLocalPlayerIndex())
        return;
    VObject::Draw();
}

GameThing* NewSpectre()
{
    return new (std::nothrow) Spectre();
}
