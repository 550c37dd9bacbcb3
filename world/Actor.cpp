/*
 * Moves an actor in one of two ways, chosen on each tick by mControlledLocally. A locally
 * controlled actor steers toward its drive or turn target, lets Mover tick, and sends its position
 * and heading when they stray too far from what was last sent. Otherwise the actor follows the
 * received reference position, velocity and heading, blending into them over a short catch-up
 * time. HandleMessage is the entry for ticks, saved state, class records and relayed headings,
 * while movement updates come in through ApplyMoveUpdate.
 */
#include "world/Actor.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <ostream>

#include "core/BinaryStream.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/Settings.h"
#include "world/ServerLink.h"
#include "world/ThingCursor.h"
#include "world/ThingDump.h"
#include "world/ThingMessage.h"
#include "world/WorldContext.h"

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * kPi;
const Vector3 kUp(0.0f, 0.0f, 1.0f);

// Numbers the quadrants counterclockwise from 1, with zero counted as positive. SteerToward
// compares the results before and after a step to see whether it would pass the target in x or y.
int Quadrant(float x, float y)
{
    if (x >= 0.0f)
        return y >= 0.0f ? 1 : 4;
    return y >= 0.0f ? 2 : 3;
}

float DesiredHeading(const Vector3& from, const Vector3& to)
{
    // atan2 answers from -pi to pi, while headings here run from 0 to two pi: a target straight
    // toward negative y gives -pi/2, stored as 3pi/2.
    float desired = std::atan2(to.y - from.y, to.x - from.x);
    if (desired < 0.0f)
        desired += kTwoPi;
    return desired;
}

// One turn step from heading toward desired: the way round that is shorter by the rules of the
// steering, at most rate x seconds and never past the desired heading.
float TurnStep(float heading, float desired, float turnRate, float seconds)
{
    const float diff = desired - heading;
    // Heading 0.2 and desired 6.0 differ by 5.8, more than pi, so the heading decreases through
    // zero: a step of 0.3 gives -0.1, wrapped to about 6.18.
    const bool increase = (heading < desired && diff < kPi) || (heading >= desired && -diff > kPi);
    // With heading 1.0, desired 1.1 and 0.2 radians allowed, the step is cut to 0.1, so the actor
    // does not swing back and forth about its target.
    const float step = std::min(turnRate * seconds, std::fabs(diff));
    float turned = increase ? heading + step : heading - step;
    if (turned < 0.0f)
        turned += kTwoPi;
    else if (turned > kTwoPi)
        turned -= kTwoPi;
    return turned;
}

// Turn rates in radians a second; a negative one would never reach its heading.
bool TurnRateInRange(float rate)
{
    // NaN fails both comparisons and is refused too.
    return rate >= 0.0f && rate <= 1000.0f;
}

const char* Bool(uint8_t value)
{
    return value ? "1" : "0";
}
}  // namespace

Actor::Actor()
{
    mKind |= kKindBit;
}

// Members not listed here start at their defaults, so a copy has no active drive or turn and is
// locally controlled, even though the targets are copied.
Actor::Actor(const Actor& other)
    : Mover(other),
      mLastSentHeading(other.mLastSentHeading),
      mRemoteHeading(other.mRemoteHeading),
      mTurnToPosition(other.mTurnToPosition),
      mTurnToTolerance(other.mTurnToTolerance),
      s(other.s),
      mDriveToExact(other.mDriveToExact),
      mDriveToPosition(other.mDriveToPosition),
      mDriveToDirection(other.mDriveToDirection)
{
    mKind |= kKindBit;
}

GameThing* Actor::Clone() const
{
    // Null when memory runs out, as in NewActor.
    return new (std::nothrow) Actor(*this);
}

Actor::~Actor() = default;

float Actor::ClampSpeed(float speed) const
{
    const float limit = Mover::s.mMaxSpeed;
    // Negative speeds pass too, down to minus the top speed.
    return std::max(-limit, std::min(speed, limit));
}

float Actor::ClampedDriveSpeed() const
{
    return ClampSpeed(GetDriveSpeed());
}

void Actor::DriveTo(const Vector3& target, const Vector2& direction)
{
    // Refused outright: a drive already under way keeps its target and speed.
    if (mStatusTimers[3] > 0.0f)
        return;
    mDriveToTime = 0.0f;
    mDriveToActive = 1;
    mDriveToPosition = target;
    mDriveToDirection = Vector3(direction.x, direction.y, 0.0f);
    mDriveToDirection.Normalize();
    mDriveToExact = 0;
    // Must come after the active and exact flags are set, because GetDriveSpeed reads them; with
    // the old flags it could answer 0 or a slowed speed.
    Mover::s.mCurSpeed = ClampedDriveSpeed();
    mDriveToTurnFirst = 0;
    mTurnToActive = 0;
}

void Actor::DriveToExact(const Vector3& target, bool turnFirst)
{
    if (mStatusTimers[3] > 0.0f)
        return;
    mDriveToTime = 0.0f;
    mDriveToActive = 1;
    mDriveToPosition = target;
    mDriveToExact = 1;
    mDriveToTurnFirst = turnFirst ? 1 : 0;
    // The position and flags above must be set first: the speed of an exact drive depends on the
    // distance to the new target.
    Mover::s.mCurSpeed = ClampedDriveSpeed();
    mTurnToActive = 0;
}

void Actor::StopDriveTo()
{
    mDriveToTime = kStoppedDriveTime;
    // A waypoint drive that is stopped keeps its current speed; an exact drive, or a call without
    // a drive, sets it to zero. Unlike Arrive, this sends no ThingMsgWaypointReached.
    if (mDriveToExact || !mDriveToActive)
        Mover::s.mCurSpeed = ClampSpeed(0.0f);
    mDriveToActive = 0;
}

void Actor::TurnToward(const Vector3& point, float tolerance)
{
    // A running drive is not cancelled: LocalUpdate looks at the turn once no drive is active.
    mTurnToActive = 1;
    mTurnToPosition = point;
    mTurnToTolerance = tolerance;
}

bool Actor::IsMoving() const
{
    if (IsServer())
        return mDriveToActive != 0;
    // Without the server's role the drive flag says nothing of relayed movement, so velocity
    // decides. The limit is squared, about 0.03 units a second.
    return GetVelocity().LengthSquared() >= 0.001f;
}

float Actor::GetDriveSpeed() const
{
    if (!mDriveToActive)
        return 0.0f;
    if (!mDriveToExact)
        return GetMaxSpeed();
    const float dx = mDriveToPosition.x - GameThing::s.mPosition.x;
    const float dy = mDriveToPosition.y - GameThing::s.mPosition.y;
    const float d2 = dx * dx + dy * dy;
    // These are squared distances: full speed beyond about 45 units, half speed down to 32, a
    // quarter below that. At 40 units the square is 1600, which gives half speed.
    if (d2 > 2048.0f)
        return GetMaxSpeed();
    if (d2 > 1024.0f)
        return GetMaxSpeed() * 0.5f;
    return GetMaxSpeed() * 0.25f;
}

int32_t Actor::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    switch (id)
    {
    case ThingMsgWriteState:
    case ThingMsgSave:
        if (payload)
        {
            Buffer& out = *static_cast<Buffer*>(payload);
            // The record block comes first and the drive state follows in saves alone; the reading
            // cases below rely on the same order. Mover then gets the same buffer.
            WriteRecordBlock(out);
            if (id == ThingMsgSave)
                WriteDriveState(out);
        }
        break;
    case ThingMsgReadState:
    case ThingMsgLoad:
        if (payload)
        {
            Buffer& in = *static_cast<Buffer*>(payload);
            // A failed read ends here, so Mover does not go on reading from a buffer whose
            // position can no longer be relied on.
            if (!ReadRecordBlock(in) || (id == ThingMsgLoad && !ReadDriveState(in)))
                return 0;
        }
        break;
    case ThingMsgArrived:
        // Hands control to the remote side: the current position and velocity become the
        // reference, and later ticks go to RemoteUpdate.
        mRefPosition = GameThing::s.mPosition;
        mRefVelocity = GetVelocity();
        mRefAge = 0.0f;
        mControlledLocally = 0;
        break;
    case ThingMsgTick:
    case ThingMsgClientTick:
        if (!payload)
            break;
        mDriveToTime += *static_cast<const float*>(payload);
        if (mControlledLocally)
        {
            LocalUpdate(*static_cast<const float*>(payload));
            RelayHeading();
            // LocalUpdate has already passed the tick to Mover; going on to the call at the end
            // would tick it twice.
            return 1;
        }
        RemoteUpdate(*static_cast<const float*>(payload));
        break;
    case ThingMsgSetHeading:
        // Reverses the scaling of RelayHeading: 2^31 stands for a full turn, so a value of 2^30
        // gives pi.
        mRemoteHeading =
            static_cast<float>(ThingPayloadValue(payload) * (1.0 / 2147483648.0) * 2.0 * std::numbers::pi);
        break;
    case ThingMsgReadRecord:
    {
        std::istream* in = RecordAfter<Mover>(*this, payload, extra);
        return in && ReadRecord(*in) ? 1 : 0;
    }
    case ThingMsgDump:
        if (payload)
            Dump(*static_cast<Debugger*>(payload));
        break;
    default: break;
    }
    return Mover::HandleMessage(id, payload, extra);
}

bool Actor::ReadRecord(std::istream& in)
{
    if (!ReadVector3(in, s.mCollisionBox) || !binio::ReadF32(in, s.mTurnRate) ||
        !binio::ReadF32(in, s.mSightRange) || !binio::ReadF32(in, s.mTimeOfDayFactor))
        return false;
    if (!TurnRateInRange(s.mTurnRate))
    {
        LogLine("Bad class record of ", mName.CStr(), ": turn rate ", s.mTurnRate);
        return false;
    }
    return true;
}

void Actor::WriteRecordBlock(Buffer& out) const
{
    thingio::WriteVector3(out, s.mCollisionBox);
    thingio::WriteF32(out, s.mTurnRate);
    thingio::WriteF32(out, s.mSightRange);
    thingio::WriteF32(out, s.mTimeOfDayFactor);
}

bool Actor::ReadRecordBlock(Buffer& in)
{
    // The reads below are not checked one by one, so the whole block must be there before the
    // first of them.
    if (!in.cursor || in.capacity - in.GetLength() < kRecordBytes)
        return false;
    // Read into a local first, so a bad turn rate leaves the current state as it was.
    State block;
    thingio::ReadVector3(in, block.mCollisionBox);
    thingio::ReadF32(in, block.mTurnRate);
    thingio::ReadF32(in, block.mSightRange);
    thingio::ReadF32(in, block.mTimeOfDayFactor);
    if (!TurnRateInRange(block.mTurnRate))
    {
        LogLine("Bad stored state of ", mName.CStr(), ": turn rate ", block.mTurnRate);
        return false;
    }
    s = block;
    return true;
}

void Actor::WriteDriveState(Buffer& out) const
{
    // Four flags, two floats and three vectors make 4 + 8 + 36 = 48 bytes, which is
    // kSavedDriveBytes. ReadDriveState takes them in this order, so a change here needs the same
    // change there and in the constant.
    out.WriteU8(mTurnToActive);
    thingio::WriteVector3(out, mTurnToPosition);
    thingio::WriteF32(out, mTurnToTolerance);
    out.WriteU8(mDriveToActive);
    thingio::WriteVector3(out, mDriveToPosition);
    out.WriteU8(mDriveToExact);
    thingio::WriteVector3(out, mDriveToDirection);
    thingio::WriteF32(out, mDriveToTime);
    out.WriteU8(mDriveToTurnFirst);
}

bool Actor::ReadDriveState(Buffer& in)
{
    if (!in.cursor || in.capacity - in.GetLength() < kSavedDriveBytes)
        return false;
    in.Read(1, &mTurnToActive);
    thingio::ReadVector3(in, mTurnToPosition);
    thingio::ReadF32(in, mTurnToTolerance);
    in.Read(1, &mDriveToActive);
    thingio::ReadVector3(in, mDriveToPosition);
    in.Read(1, &mDriveToExact);
    thingio::ReadVector3(in, mDriveToDirection);
    thingio::ReadF32(in, mDriveToTime);
    in.Read(1, &mDriveToTurnFirst);
    return true;
}

void Actor::Dump(Debugger& log) const
{
    DumpLine(log, "s.mCollisionBox", s.mCollisionBox);
    DumpLine(log, "s.mTurnRate", s.mTurnRate);
    DumpLine(log, "mDriveToActive", Bool(mDriveToActive));
    DumpLine(log, "mDriveToPosition", mDriveToPosition);
    DumpLine(log, "mDriveToExact", Bool(mDriveToExact));
    DumpLine(log, "mControlledLocally", Bool(mControlledLocally));
    log.Flush();
}

void Actor::LocalUpdate(float seconds)
{
    mTurnSpeed = 0.0f;
    // A falling actor does not steer, but Mover still gets its tick below.
    if (!mbFalling)
    {
        if (mDriveToActive)
        {
            const float dx = mDriveToPosition.x - GameThing::s.mPosition.x;
            const float dy = mDriveToPosition.y - GameThing::s.mPosition.y;
            const float d2 = dx * dx + dy * dy;
            const float reach = Mover::s.mCurSpeed * seconds;
            // Within two units counts as there, for both kinds of drive.
            if (d2 < 4.0f)
            {
                Arrive();
            }
            else if (!mDriveToExact && dx * mDriveToDirection.x + dy * mDriveToDirection.y < 0.0f)
            {
                // A waypoint also counts as reached once it lies behind the approach direction.
                // With target (10, 0), direction (1, 0) and the actor at (12.5, 0), the product is
                // -2.5. An exact drive turns back instead.
                Arrive();
            }
            else if (d2 < reach * reach)
            {
                // This tick's travel would overshoot: at speed 50 and 0.1 seconds the reach is 5,
                // so a target 3 units away is taken at once. The position is set before Arrive, so
                // whoever handles its message finds the actor on the point.
                SetPosition(mDriveToPosition);
                Arrive();
            }
            else
            {
                SteerToward(mDriveToPosition, seconds);
            }
        }
        else if (mTurnToActive)
        {
            if (IsFacing(mTurnToPosition, mTurnToTolerance))
            {
                Mover::s.mCurSpeed = ClampSpeed(0.0f);
                mTurnToActive = 0;
            }
            else
            {
                TurnInPlace(seconds);
            }
        }
    }
    float step = seconds;
    // Runs after steering, so Mover's tick starts from the speed and heading chosen above.
    Mover::HandleMessage(ThingMsgTick, &step, 0);
    if (IsNetworkGame())
    {
        mRefAge += seconds;
        // Where a straight run from the last sent position and velocity would put the actor by
        // now. An update goes out when the real position is off by more than the tolerance, or
        // when the last one is too old.
        const Vector3 predicted = mRefPosition + mRefVelocity * mRefAge;
        const float tolerance = DeadReckonPositionTolerance();
        if (mRefAge > kMoveUpdateSeconds ||
            (predicted - GameThing::s.mPosition).LengthSquared() > tolerance * tolerance)
            SendMoveUpdate();
    }
}

namespace
{
// Indexed by the DeadReckon setting: higher values tolerate less error and so send more often.
constexpr float kPositionTolerance[10] = {24, 22, 20, 18, 16, 14, 12, 10, 8, 6};
constexpr float kHeadingTolerance[10] = {0.785f, 0.75f, 0.7f, 0.65f, 0.6f, 0.55f, 0.5f, 0.4f, 0.3f, 0.2f};

int DeadReckonIndex()
{
    const Settings* settings = TheWorldContext().mSettings;
    // The clamp keeps the index inside both ten-entry tables; without settings the loosest entry
    // is used.
    return settings ? std::clamp(settings->DeadReckon, 0, 9) : 0;
}
}  // namespace

float Actor::DeadReckonPositionTolerance()
{
    return kPositionTolerance[DeadReckonIndex()];
}

float Actor::DeadReckonHeadingTolerance()
{
    return kHeadingTolerance[DeadReckonIndex()];
}

void Actor::RelayHeading()
{
    if (GetActivePlayerCount() <= 1 || !IsNetworkGame())
        return;
    const float heading = VObject::s.mHeading;
    // The difference is not wrapped, so crossing from 6.2 to 0.1 counts as 6.1 and is sent at
    // once.
    if (std::fabs(heading - mLastSentHeading) <= DeadReckonHeadingTolerance())
        return;
    // Maps a full turn onto the positive 32-bit range; half a turn becomes about 2^30, which the
    // ThingMsgSetHeading case turns back into about pi.
    const auto word = static_cast<int32_t>(heading / (2.0 * std::numbers::pi) * 2147483647.0);
    RelayThingMessage(this, ThingMsgSetHeading, word, 0);
    mLastSentHeading = heading;
}

void Actor::SendMoveUpdate()
{
    // The reference must equal what is sent, since LocalUpdate measures its prediction error from
    // it.
    mRefAge = 0.0f;
    mRefVelocity = GetVelocity();
    mRefPosition = GameThing::s.mPosition;
    auto* message = new Buffer(kMoveUpdateBytes);
    WriteMoveUpdate(*message, {static_cast<uint32_t>(GameThing::s.mId), mRefPosition, mRefVelocity});
    BroadcastBuffer(message);
}

void Actor::WriteMoveUpdate(Buffer& out, const MoveUpdate& update)
{
    // One type byte, a 4-byte id and six 4-byte floats make the 29 bytes of kMoveUpdateBytes.
    out.WriteU8(80);
    out.Write(4, &update.id);
    const float fields[6] = {update.position.x, update.position.y, update.position.z,
                             update.velocity.x, update.velocity.y, update.velocity.z};
    for (float field : fields)
        out.WriteF32(field);
}

bool Actor::ReadMoveUpdate(Buffer& message, MoveUpdate& update)
{
    if (!message.data || message.capacity < kMoveUpdateBytes)
        return false;
    message.Rewind();
    // Skips the type byte, which is not checked here.
    message.cursor += 1;
    uint32_t id = 0;
    // Fields are gathered in locals, so the caller's update stays unchanged when a read fails or a
    // value is not finite.
    float fields[6];
    if (!message.Read(4, &id))
        return false;
    for (float& field : fields)
        if (!message.Read(4, &field) || !std::isfinite(field))
            return false;
    update.id = id;
    update.position = Vector3{fields[0], fields[1], fields[2]};
    update.velocity = Vector3{fields[3], fields[4], fields[5]};
    return true;
}

bool Actor::ApplyMoveUpdate(Buffer& message)
{
    MoveUpdate update;
    if (!ReadMoveUpdate(message, update))
        return false;
    ApplyMoveUpdate(update);
    return true;
}

void Actor::ApplyMoveUpdate(const MoveUpdate& update)
{
    mRefPosition = update.position;
    mRefVelocity = update.velocity;
    mRefAge = 0.0f;
    const Vector3 position = GameThing::s.mPosition;
    Vector3 velocity = mRefVelocity;
    // Aims for where the sender will be when the catch-up ends. An actor at 0, told of position 10
    // and velocity 5, heads for 20 and moves at 10 for two seconds. When the positions already
    // agree, the sender's velocity is used as it is.
    if ((position - mRefPosition).Length() >= 0.001f)
        velocity = (mRefPosition + mRefVelocity * kCatchUpSeconds - position) * (1.0f / kCatchUpSeconds);
    mCatchUpTime = kCatchUpSeconds;
    SetVelocity(velocity);
    const float reach = 4.0f * GetCollisionRadius();
    // The sender stands still and the actor is within four collision radii, so it stops where it
    // is rather than sliding over the small remaining gap.
    if (mRefVelocity.LengthSquared() < 0.001f && (position - mRefPosition).LengthSquared() < reach * reach)
    {
        SetVelocity(Vector3{0.0f, 0.0f, 0.0f});
        mCatchUpTime = 0.0f;
    }
}

void Actor::RemoteUpdate(float seconds)
{
    bool moved = false;
    if (GetVelocity().LengthSquared() >= 0.001f)
    {
        SetPosition(GameThing::s.mPosition + GetVelocity() * seconds);
        moved = true;
    }
    if (std::fabs(VObject::s.mHeading - mRemoteHeading) >= 0.001f)
    {
        SetHeading(mRemoteHeading);
        mTurnSpeed = 0.0f;
        moved = true;
    }
    if (moved)
    {
        if (VObject::s.mPlacementFlags & kPlaceOrientToGround)
            OrientToGround();
        else
            OrientToNormal(kUp);
    }
    if (mCatchUpTime != 0.0f)
    {
        // A step may take the timer below zero: 0.05 left less 0.1 gives -0.05, and the next tick
        // goes over from the catch-up velocity to the sender's own.
        if (mCatchUpTime < 0.001f)
        {
            SetVelocity(mRefVelocity);
            mCatchUpTime = 0.0f;
        }
        else
        {
            mCatchUpTime -= seconds;
        }
    }
}

void Actor::Arrive()
{
    mDriveToTime = kStoppedDriveTime;
    if (!mDriveToActive)
        return;
    // Cleared before the message goes out, so a handler that starts the next drive does not have
    // it wiped afterwards. A waypoint drive keeps its speed for the next leg; an exact one stops.
    mDriveToActive = 0;
    if (mDriveToExact)
        Mover::s.mCurSpeed = ClampSpeed(0.0f);
    HandleMessage(ThingMsgWaypointReached, nullptr, 0);
}

void Actor::SteerToward(const Vector3& point, float seconds)
{
    const Vector3& position = GameThing::s.mPosition;
    const float desired = DesiredHeading(position, point);
    SetHeading(VObject::s.mHeading);
    // Read again after SetHeading, so the turn starts from the value that is actually stored.
    const float heading = VObject::s.mHeading;
    if (std::fabs(desired - heading) < 0.001f)
    {
        Mover::s.mCurSpeed = ClampedDriveSpeed();
        return;
    }
    const int quadrant = Quadrant(point.x - position.x, point.y - position.y);
    const float turned = TurnStep(heading, desired, s.mTurnRate, seconds);
    const float travel = Mover::s.mCurSpeed * seconds;
    // Where the actor would be after this tick with the new heading. A changed quadrant means the
    // step would carry it past the target in x or y.
    const float aheadX = position.x + std::cos(turned) * travel;
    const float aheadY = position.y + std::sin(turned) * travel;
    const int quadrantAhead = Quadrant(point.x - aheadX, point.y - aheadY);

    if (!mDriveToTurnFirst)
    {
        Mover::s.mCurSpeed = ClampedDriveSpeed();
    }
    else
    {
        const float maxSpeed = GetMaxSpeed();
        // The limit is a fifth of top speed, squared: at top speed 10, anything slower than 2
        // stops and turns on the spot. From rest the actor thus turns until it faces the target,
        // and the early return above then gives it speed.
        const bool stop =
            quadrant != quadrantAhead || GetVelocity().LengthSquared() < 0.04f * maxSpeed * maxSpeed;
        Mover::s.mCurSpeed = stop ? ClampSpeed(0.0f) : ClampedDriveSpeed();
    }
    // A tick of zero length gives 0 instead of a division by zero.
    mTurnSpeed = seconds > 0.0f ? (turned - heading) / seconds : 0.0f;
    SetHeading(turned);
}

void Actor::TurnInPlace(float seconds)
{
    const float desired = DesiredHeading(GameThing::s.mPosition, mTurnToPosition);
    const float heading = VObject::s.mHeading;
    if (std::fabs(desired - heading) < 0.001f)
    {
        mTurnToActive = 0;
        Mover::s.mCurSpeed = ClampSpeed(0.0f);
        return;
    }
    const float turned = TurnStep(heading, desired, s.mTurnRate, seconds);
    // Turns at a twentieth of top speed; the speed goes to zero when the heading is reached here
    // or LocalUpdate finds the actor facing the point.
    Mover::s.mCurSpeed = ClampSpeed(0.05f * GetMaxSpeed());
    mTurnSpeed = seconds > 0.0f ? (turned - heading) / seconds : 0.0f;
    SetHeading(turned);
}

GameThing* NewActor()
{
    return new (std::nothrow) Actor();
}
