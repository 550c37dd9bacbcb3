/*
 * Carries a shot from launch to impact. LaunchProjectile spawns it from a prototype, Launch scales
 * the damage, fixes the target and runs a first tick, and later tick messages drive FlightStep,
 * which moves the shot by its motion type. Collision messages reach OnHit, which on the server
 * sends the damage, spawns the impact object and removes the shot unless it is a beam. Shooter and
 * thing targets are held by id and looked up in the current world, so either may vanish in flight.
 * A shot must stand at its start point before it is aimed, because the ballistic solution reads
 * its position. BuildingProj replaces the ground hit with putting up a building.
 */
#include "things/Projectile.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <new>
#include <numbers>
#include <stdexcept>

#include "common/math/MathCore.h"
#include "common/math/Quat.h"
#include "core/BinaryStream.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "server/ServerFacade.h"
#include "things/EffectsCommon.h"
#include "world/ObjectClassInfo.h"
#include "world/ThingCursor.h"
#include "world/ThingLimits.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr uint32_t kAimTurnsKind = 0x40;

// With no shooter the result is a huge distance, so the muzzle test in OnHit never holds back a
// ground hit for a shot whose shooter is gone.
float ShooterReachSquared(const Projectile& p, const GameThing* shooter)
{
    return shooter ? shooter->GetPosition().DistanceSquared(p.GetPosition()) : 1.0e30f;
}
}  // namespace

// ---- Movement functions

void CircleOfDeath::Apply(float dt)
{
    // Two phases share this step: the ball coasts on its velocity until it has risen above
    // mReleaseHeight, then homes. The move uses the velocity from before this call, so whatever is
    // set below takes effect on the next one.
    Projectile& ball = *mProjectile;
    const Vector3 p = ball.GetPosition();
    const Vector3 v = ball.GetVelocity();
    ball.SetPosition(p + v * dt);
    ball.UpdateCollisionCenter();
    if (!mbHoming)
    {
        if (p.z > mReleaseHeight)
            mbHoming = true;
        return;
    }
    Vector3 target;
    if (ball.GetTargetPosition(target))
    {
        // The direction is taken afresh from the target's present position each time, so the ball
        // follows a moving target. It is measured from p, the place before this step's move.
        ball.SetVelocity((target - p).Normalized() * ball.GetMaxSpeed());
        return;
    }
    // Reached when the target can no longer be found. A negative duration is replaced by two
    // seconds and the low 13 flag bits are cleared; while the duration stays at zero or above,
    // later steps skip this and only let the ball fall.
    if (ball.GameThing::s.mDuration < 0.0f)
    {
        ball.GameThing::s.mDuration = 2.0f;
        ball.GameThing::s.SetFlagsWord(ball.GameThing::s.GetFlagsWord() & ~0x1FFFu);
    }
    Vector3 falling = v;
    // Only the vertical part changes, so the ball keeps its sideways drift: a step of 0.01 s takes
    // 1.962 off the upward speed.
    falling.z -= dt * 196.2f;
    ball.SetVelocity(falling);
}

// ---- Projectile

Projectile::Projectile()
{
    mKind |= kKindBit;
    Mover::s.mCurSpeed = Mover::kSpeedCap;
}

// Clone copies prototypes through this list, so a new member that belongs to the prototype's
// settings must be added here or spawned shots will not carry it.
Projectile::Projectile(const Projectile& other)
    : Mover(other),
      mMotionType(other.mMotionType),
      mDamageType(other.mDamageType),
      mDamage(other.mDamage),
      mShooterId(other.mShooterId),
      mTarget(other.mTarget),
      mAreaRadius(other.mAreaRadius),
      mImpact(other.mImpact),
      mImpactName(other.mImpactName)
{
    mKind |= kKindBit;
}

Projectile::~Projectile() = default;

// Gives null when there is no memory for the new object, so the result has to be tested before
// use.
GameThing* Projectile::Clone() const
{
    return new (std::nothrow) Projectile(*this);
}

// The kind bit is a cheap first test that spares most things the dynamic_cast; the cast then has
// the last word, so a thing that merely has the bit set still gives null. A null thing gives null.
Projectile* AsProjectile(GameThing* thing)
{
    return thing && thing->IsKind(Projectile::kKindBit) ? dynamic_cast<Projectile*>(thing) : nullptr;
}

// Holds the speed to the cap in both directions, so a negative speed stays negative and flies the
// shot backwards along its facing.
float Projectile::Speed() const
{
    return std::clamp(GetMaxSpeed(), -Mover::kSpeedCap, Mover::kSpeedCap);
}

bool Projectile::GetTargetPosition(Vector3& at) const
{
    return mTarget.GetPosition(at, effects::CurrentWorld());
}

// Looked up by id at every call instead of keeping a pointer, which would dangle once the shooter
// is deleted. Id 0 means no shooter, and an inactive shooter counts as none.
GameThing* Projectile::GetShooter() const
{
    World* world = effects::CurrentWorld();
    GameThing* shooter = world && mShooterId != 0 ? world->FindThing(mShooterId) : nullptr;
    return shooter && shooter->IsActive() ? shooter : nullptr;
}

bool Projectile::HasShooter() const
{
    return GetShooter() != nullptr;
}

// Without a shooter this returns the world origin, which looks like a real position; ask
// HasShooter first where the difference matters.
Vector3 Projectile::GetShooterMuzzle() const
{
    GameThing* shooter = GetShooter();
    if (!shooter)
        return Vector3(0.0f, 0.0f, 0.0f);
    Vector3 offset(0.0f, 0.0f, 0.0f);
    try
    {
        if (const Vector3* info = GetObjectClassInfo(std::string(shooter->mName.CStr())))
            offset = *info;
    }
    catch (const std::runtime_error&)
    {
        // No muzzle record: the shot leaves from the shooter's origin.
    }
    if (auto* seen = dynamic_cast<VObject*>(shooter))
    {
        // The class record gives the offset in the shooter's own frame, so it has to be turned by
        // the shooter's orientation before it is added to a world position.
        offset = seen->VObject::s.mOrientation.Rotate(offset);
        if (shooter->IsKind(kAimTurnsKind))
            offset = Quat(Vector3(0.0f, 0.0f, 1.0f), 0.0f).Rotate(offset);
    }
    return shooter->GetPosition() + offset;
}

// The model's forward is its local +X axis, and FlightStep rotates that same axis to find the way
// ahead; the two must agree. A zero direction has no heading, so the old orientation is kept.
void Projectile::Face(const Vector3& direction)
{
    if (direction.LengthSquared() > 0.0f)
        VObject::s.mOrientation = Quat::FromTwoVectors(Vector3(1.0f, 0.0f, 0.0f), direction.Normalized());
}

void Projectile::RemoveSelf()
{
    if (mbRemoved)
        return;
    // Set before the call, so the removal is asked for once even if several collisions or ticks
    // arrive first. OnHit and BuildingProj test the same flag.
    mbRemoved = true;
    RemoveObject(static_cast<uint32_t>(GetLocalPlayerIndex()), static_cast<uint32_t>(GameThing::s.mId));
}

// Finds the launch angle that carries the shot through the aim at speed v. After time t the launch
// vector must satisfy v²t² = d² + (dz + gt²/2)², with d the level distance, which is a quadratic
// in t² with the coefficients a and b below and constant dz² + d². If g were 10, v 20 and the aim
// level at 20: a = 25, b = -400, t² is about 1.07, the sine about 0.259 and the elevation 15
// degrees.
void Projectile::SolveBallistic(const Vector3& aim)
{
    const Vector3& at = GetPosition();
    const float v = GetMaxSpeed();
    const float g = kGravity;
    const float dz = aim.z - at.z;
    const float dx = aim.x - at.x;
    const float dy = aim.y - at.y;
    const float d2 = dx * dx + dy * dy;
    const float b = g * dz - v * v;
    const float a = g * g * 0.25f;
    const float disc = b * b - 4.0f * a * (dz * dz + d2);
    // An eighth of a turn, 45 degrees. It stands when the discriminant is negative, meaning the
    // aim is out of reach at this speed, so the shot is still thrown towards it and falls short.
    float elevation = 2.0f * kPi * 0.125f;
    if (disc >= 0.0f && a > 0.0f)
    {
        // The smaller root is the shorter flight, hence the flatter of the two possible arcs; the
        // plus sign would give the high lob.
        const float t2 = (-b - std::sqrt(disc)) / (2.0f * a);
        if (t2 > 0.0f && v != 0.0f)
        {
            const float t = std::sqrt(t2);
            // Rounding may carry the sine a hair past 1.
            elevation = std::asin(std::clamp((dz + 0.5f * g * t * t) / (v * t), -1.0f, 1.0f));
        }
        else if (t2 >= 0.0f)
        {
            // The aim is the launch point itself: straight up.
            elevation = kPi / 2.0f;
        }
    }
    const float heading = std::atan2(dy, dx);
    const Vector3 velocity(v * std::cos(elevation) * std::cos(heading),
                           v * std::cos(elevation) * std::sin(heading), v * std::sin(elevation));
    SetVelocity(velocity);
}

// Resolves the impact name on first need and keeps the pointer, so later hits cost no lookup.
const GameThing* Projectile::GetImpact()
{
    if (!mImpact && !mImpactName.IsEmpty())
    {
        World* world = effects::CurrentWorld();
        mImpact = world ? world->FindPrototype(mImpactName.CStr()) : nullptr;
        // A name that names nothing is forgotten, so it is not looked up at every hit.
        if (!mImpact)
            mImpactName = "";
    }
    return mImpact;
}

// A null target leaves the stored target alone and only records the shooter. For a ballistic shot
// the velocity is worked out once, here; FlightStep afterwards only adds gravity, so a target that
// moves away is missed.
void Projectile::SetTargetThing(GameThing* target, int32_t shooterId)
{
    mShooterId = shooterId;
    if (target)
        mTarget.SetThing(target->GetId());
    if (mMotionType == kMotionBallistic && target)
    {
        Vector3 aim = target->GetPosition();
        // Aims above the thing's origin at 0.4 of its collision centre height: a height of 5 puts
        // the aim 2 units up. The beam in FlightStep uses the same fraction.
        aim.z += 0.4f * target->GetCollisionCenterHeight();
        SolveBallistic(aim);
    }
}

void Projectile::SetTargetPoint(const Vector3& point, int32_t shooterId)
{
    mShooterId = shooterId;
    mTarget.SetPoint(point);
    // SolveBallistic reads the raw maximum speed, so it must be clamped before the solve. The shot
    // becomes ballistic whatever its motion type was.
    Mover::s.mMaxSpeed = std::clamp(GetMaxSpeed(), -Mover::kSpeedCap, Mover::kSpeedCap);
    mMotionType = kMotionBallistic;
    SolveBallistic(point);
}

// One time step of movement. Beam, ballistic, static and function motions are handled in their own
// cases; the remaining types fall out of the switch into the straight or homing flight at the end.
void Projectile::FlightStep(float dt)
{
    switch (mMotionType)
    {
    case kMotionBeam:
    {
        Vector3 at;
        if (GetTargetPosition(at))
        {
            // The target's collision centre stands 1 × its height over the ground; the beam meets it at 0.4.
            World* world = effects::CurrentWorld();
            // For a fixed point mIdOrX holds a coordinate, not an id, so it must not be looked up.
            // If the thing is not found, the position from GetTargetPosition stands.
            if (GameThing* thing = !mTarget.mbFixedPoint && world
                                       ? world->FindThing(static_cast<int32_t>(mTarget.mIdOrX))
                                       : nullptr)
            {
                at = thing->GetPosition();
                at.z += 0.4f * thing->GetCollisionCenterHeight();
            }
            SetPosition(at);
            UpdateCollisionCenter();
        }
        mElapsed += dt;
        // A beam is not used up by hitting, so its time limit ends it. On a machine that is not
        // the server, only a beam with a negative id removes itself.
        if (mElapsed > mBeamDuration && (IsServer() || GameThing::s.mId < 0))
            RemoveSelf();
        return;
    }
    case kMotionBallistic:
    {
        Vector3 velocity = GetVelocity();
        // Gravity is applied before the move, so the new velocity carries this step, and Face
        // turns the nose along the falling arc.
        velocity.z += -kGravity * dt;
        SetVelocity(velocity);
        const Vector3 next = GetPosition() + velocity * dt;
        Face(velocity);
        UpdateCollisionCenter();
        SetPosition(next);
        UpdateCollisionCenter();
        return;
    }
    case kMotionStatic: return;
    case kMotionFunction:
        if (mFunction)
            mFunction->Apply(dt);
        return;
    default: break;
    }
    const float step = Speed() * dt;
    Vector3 target;
    // With no target to steer by, the shot flies on along its present facing.
    if (!GetTargetPosition(target))
    {
        const Vector3 ahead = VObject::s.mOrientation.Rotate(Vector3(1.0f, 0.0f, 0.0f));
        SetPosition(GetPosition() + ahead * step);
        SetVelocity(ahead * Speed());
        UpdateCollisionCenter();
        return;
    }
    const Vector3 toTarget = target - GetPosition();
    const float distanceSquared = toTarget.LengthSquared();
    // Squares are compared to avoid a root. At speed 50 and a 0.1 s step the shot covers 5 units:
    // with the target 8 away, 25 <= 64 and it turns and advances; with the target 3 away, 25 > 9
    // and it is set down on the target, because a full step would overshoot and make it swing back
    // and forth.
    if (step * step <= distanceSquared)
    {
        Face(toTarget);
        UpdateCollisionCenter();
        const Vector3 ahead = VObject::s.mOrientation.Rotate(Vector3(1.0f, 0.0f, 0.0f));
        SetPosition(GetPosition() + ahead * step);
        SetVelocity(ahead * Speed());
    }
    else if (distanceSquared > 0.0001f)
    {
        SetPosition(target);
    }
    UpdateCollisionCenter();
}

// A null other means the ground. Only the server acts on a hit, so damage and impact objects are
// not produced a second time by a joining machine.
void Projectile::OnHit(GameThing* other)
{
    if (mbRemoved || !IsActive() || !IsServer())
        return;
    if (mMotionType == kMotionBeam)
    {
        // A beam touches its target tick after tick; this limits it to one hit per mHitInterval,
        // measured on the clock that FlightStep advances.
        if (mElapsed - mLastHitTime < mHitInterval)
            return;
        mLastHitTime = mElapsed;
    }
    if (!other)
    {
        // No hit on the ground at the shooter's own muzzle.
        if (ShooterReachSquared(*this, GetShooter()) < 25.0f)
            return;
    }
    else if (other->GetId() == mShooterId || other->IsKind(kKindBit))
        return;
    // Packs both values into one word, the type in the low 8 bits and the damage above it: damage
    // 10 with type 3 gives 10 * 256 + 3 = 2563. The shift is done unsigned so that a negative
    // damage keeps its bit pattern. Only 24 bits are left for the damage, which is why Launch
    // clamps it.
    const int32_t payload = static_cast<int32_t>(static_cast<uint32_t>(mDamage) << 8) | (mDamageType & 0xFF);
    if (mDamage != 0)
    {
        // A ground hit has no single victim, so it goes out by radius even when that radius is
        // zero. The sender is the shot's id, not the shooter's.
        if (mAreaRadius >= 0.00001f || !other)
            SendToObjectsInRadiusEverywhere(GetPosition(), mAreaRadius, ThingMsgDamage, payload,
                                            GameThing::s.mId);
        else
            PostThingMessage(other, ThingMsgDamage, payload, GameThing::s.mId);
    }
    if (const GameThing* impact = GetImpact())
    {
        Vector3 at = GetPosition();
        SpawnObject(GameThing::s.mPlayerId, const_cast<GameThing*>(impact), &at, 1);
    }
    if (mMotionType != kMotionBeam)
        RemoveSelf();
}

// The fields are read in record order straight into the members, so a false return can leave some
// already overwritten. The unused word must still be read, or the fields after it would be taken
// from the wrong place.
bool Projectile::ReadProjectileRecord(std::istream& in)
{
    int32_t unused = 0;
    if (!ReadFixedString32(in, mImpactName) || !binio::ReadI32(in, mDamage) ||
        !binio::ReadF32(in, mAreaRadius) || !binio::ReadI32(in, unused) || !binio::ReadI32(in, mMotionType) ||
        !binio::ReadI32(in, mDamageType))
        return false;
    if (mMotionType < 0 || mMotionType > 7 || mDamageType < 0 || mDamageType > 11)
    {
        LogLine("Bad class record of ", mName.CStr(), ": motion type ", mMotionType, ", damage type ",
                mDamageType);
        return false;
    }
    return RangeCheck("Bad class record of", mName)
        .Check("damage", mDamage, -thinglimit::kDamage, thinglimit::kDamage)
        .Check("area radius", mAreaRadius, 0.0f, thinglimit::kDistance)
        .Passed();
}

int32_t Projectile::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    using namespace thingio;
    // The write and read halves must list the same fields in the same order and widths. The impact
    // goes out as a name because a pointer means nothing in another process or a later session.
    if (Buffer* out = StateToWrite(id, payload))
    {
        WriteI32(*out, mMotionType);
        WriteI32(*out, mDamageType);
        WriteI32(*out, mDamage);
        WriteI32(*out, mShooterId);
        WriteI32(*out, mTarget.mbFixedPoint);
        WriteU32(*out, mTarget.mIdOrX);
        WriteF32(*out, mTarget.mY);
        WriteF32(*out, mTarget.mZ);
        out->WriteU8(mImpact ? 1 : 0);
        if (mImpact)
            WriteText(*out, mImpact->mName);
    }
    else if (Buffer* in = StateToRead(id, payload))
    {
        // Everything is read into locals and checked first, so a short or bad buffer returns 0
        // with this class's fields unchanged.
        int32_t motion = 0, damageType = 0, damage = 0, shooter = 0, fixed = 0;
        uint32_t word = 0;
        float y = 0.0f, z = 0.0f;
        uint8_t hasImpact = 0;
        String name;
        if (!ReadI32(*in, motion) || !ReadI32(*in, damageType) || !ReadI32(*in, damage) ||
            !ReadI32(*in, shooter) || !ReadI32(*in, fixed) || !ReadU32(*in, word) || !ReadF32(*in, y) ||
            !ReadF32(*in, z) || !in->Read(1, &hasImpact) || (hasImpact && !ReadText(*in, name)))
            return 0;
        if (motion < 0 || motion > 7 || damageType < 0 || damageType > 11)
        {
            LogLine("Bad stored state of projectile ", mName.CStr(), ": motion type ", motion);
            return 0;
        }
        // A launched shot carries its damage scaled, as far as a damage word goes.
        if (!RangeCheck("Bad stored state of", mName)
                 .Check("damage", damage, -thinglimit::kDamageWordAmount, thinglimit::kDamageWordAmount)
                 .Passed())
            return 0;
        mMotionType = motion;
        mDamageType = damageType;
        mDamage = damage;
        mShooterId = shooter;
        mTarget.mbFixedPoint = fixed;
        mTarget.mIdOrX = word;
        mTarget.mY = y;
        mTarget.mZ = z;
        World* world = effects::CurrentWorld();
        mImpact = hasImpact && world ? world->FindPrototype(name.CStr()) : nullptr;
        // The name is kept even if the prototype was not found, so GetImpact can try again at the
        // first hit.
        mImpactName = hasImpact ? name : String();
    }
    switch (id)
    {
    case ThingMsgTick:
        if (payload)
            FlightStep(*static_cast<const float*>(payload));
        // Goes straight to VObject and passes over Mover's handler, so the step just made by
        // FlightStep is not followed by Mover's own tick handling.
        return VObject::HandleMessage(id, payload, extra);
    case ThingMsgClientTick:
        if (payload)
            FlightStep(*static_cast<const float*>(payload));
        return 0;
    // Damage is sent under the shot's id, so news of a kill that comes back to the shot is handed
    // on to the shooter, or dropped if the shooter is gone.
    case ThingMsgKilledOne:
        if (GameThing* shooter = GetShooter())
            shooter->HandleMessage(id, payload, extra);
        return 0;
    case ThingMsgCollision:
    {
        World* world = effects::CurrentWorld();
        const int32_t otherId = ThingPayloadValue(payload);
        // Id 0 stands for the ground. An id that no longer finds a thing also arrives in OnHit as
        // null and is treated the same way.
        OnHit(otherId != 0 && world ? world->FindThing(otherId) : nullptr);
        return 0;
    }
    case ThingMsgReadRecord:
    {
        // The base part of the record comes first; this class's fields are read only if that
        // succeeded.
        std::istream* in = RecordAfter<Mover>(*this, payload, extra);
        return in && ReadProjectileRecord(*in) ? 1 : 0;
    }
    case ThingMsgAfterLoad:
    {
        World* world = effects::CurrentWorld();
        mImpact = world && !mImpactName.IsEmpty() ? world->FindPrototype(mImpactName.CStr()) : nullptr;
        break;
    }
    case ThingMsgDump:
        if (payload)
        {
            Debugger& log = *static_cast<Debugger*>(payload);
            log << "s.mDamage : " << mDamage << '\n' << std::flush;
            log.Flush();
        }
        break;
    default: break;
    }
    return Mover::HandleMessage(id, payload, extra);
}

// Scales the damage in place, so it must run once per shot: damage 40 with factor 1.5 becomes 60,
// and a second call would make it 90.
void Projectile::Launch(GameThing* target, int32_t targetId, int32_t shooterId, float damageFactor)
{
    // A factor from the network may be anything: the damage stays what a damage word carries.
    const float scaled = static_cast<float>(mDamage) * damageFactor;
    mDamage =
        std::clamp(TruncateFloatToInt(scaled), -thinglimit::kDamageWordAmount, thinglimit::kDamageWordAmount);
    SetTargetThing(target, shooterId);
    // The id may be known while the thing is not present on this machine; storing it lets later
    // steps find the target once it exists.
    if (!target && targetId != 0)
        mTarget.SetThing(targetId);
    // The tick this machine gives its things: a joining machine's steps the flight alone.
    float seconds = 0.01f;
    // The message carries only a pointer to this local, so it is good for the length of the call.
    // Going through HandleMessage lets a derived class see the first tick too.
    HandleMessage(IsServer() ? ThingMsgTick : ThingMsgClientTick, &seconds, 0);
}

// Returns null if the shooter or prototype is missing or if what was spawned is not a projectile,
// and then nothing is broadcast.
Projectile* LaunchProjectile(GameThing* shooter, const GameThing* prototype, const Vector3& start,
                             GameThing* target, float damageFactor)
{
    if (!shooter || !prototype)
        return nullptr;
    Vector3 at = start;
    auto* shot = AsProjectile(SpawnObject(shooter->GetPlayerId(), const_cast<GameThing*>(prototype), &at, 0));
    if (!shot)
        return nullptr;
    const int32_t targetId = target ? target->GetId() : 0;
    shot->Launch(target, targetId, shooter->GetId(), damageFactor);
    if (IsNetworkGame())
    {
        // One byte for the message kind and four 4-byte values make 17. The factor is sent rather
        // than the scaled damage, so a receiver that calls Launch scales its own copy exactly
        // once.
        auto* message = new Buffer(17);
        message->WriteU8(Projectile::kLaunchMessage);
        thingio::WriteI32(*message, shot->GetId());
        thingio::WriteI32(*message, shooter->GetId());
        thingio::WriteI32(*message, targetId);
        thingio::WriteF32(*message, damageFactor);
        BroadcastBuffer(message);
    }
    return shot;
}

// ---- BuildingProj

BuildingProj::BuildingProj()
{
    mKind |= kKindBit;
}

BuildingProj::BuildingProj(const BuildingProj& other)
    : Projectile(other), mBuildingIndex(other.mBuildingIndex)
{
    mKind |= kKindBit;
}

GameThing* BuildingProj::Clone() const
{
    return new (std::nothrow) BuildingProj(*this);
}

int32_t BuildingProj::HandleMessage(uint32_t id, void* payload, intptr_t extra)
{
    using namespace thingio;
    // The building index stands ahead of the Projectile fields in the state, on writing and
    // reading alike, since the base handler runs afterwards on the same buffer.
    if (Buffer* out = StateToWrite(id, payload))
        WriteI32(*out, mBuildingIndex);
    else if (Buffer* in = StateToRead(id, payload); in && !ReadI32(*in, mBuildingIndex))
        return 0;
    switch (id)
    {
    case ThingMsgCollision:
        // Only a ground hit on the server builds. Hits on things, and collisions elsewhere, go on
        // to Projectile as for an ordinary shot.
        if (ThingPayloadValue(payload) == 0 && IsServer() && !mbRemoved)
        {
            Vector3 at = GetPosition();
            GetTargetPosition(at);
            World* world = effects::CurrentWorld();
            GameThing* building = world ? world->GetPrototype(mBuildingIndex) : nullptr;
            GameThing* made = building ? SpawnObject(GameThing::s.mPlayerId, building, &at, 1) : nullptr;
            GameThing* shooter = GetShooter();
            if (made && shooter)
            {
                // The shooter earns experience equal to the building's three anima costs added
                // together, cut to a whole number: 100, 50 and 25 give 175. A sum below 1 earns
                // nothing.
                float anima = 0.0f;
                if (auto* seen = dynamic_cast<VObject*>(made))
                    for (int c = 0; c < 3; ++c)
                        anima += seen->GetRequiredAnima(c);
                if (static_cast<int32_t>(anima) > 0)
                    shooter->HandleMessage(ThingMsgExperience, ThingPayload(static_cast<int32_t>(anima)), 0);
            }
            // The shot is spent even if no building could be made, and returning here skips OnHit,
            // so a landing deals no damage and spawns no impact object.
            RemoveSelf();
            return 0;
        }
        break;
    default: break;
    }
    return Projectile::HandleMessage(id, payload, extra);
}
