/*
 * Moves and emits particles for fountains of several shapes. A shape's setter stores its geometry
 * and calls Init, which makes an empty, inactive pool. EmitAll then starts it, and Update ages the
 * live particles and fills free slots through the shape's own EmitParticle, which picks a place
 * and velocity and hands them to Launch. The mLive bits and mLiveCount are shared by all of this
 * and must change together. The stream and the flank sphere replace Update, as their particles do
 * not fly freely.
 */
#include "things/ParticleFountain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/math/Quat.h"
#include "things/AnimatedSprite.h"
#include "things/EffectsCommon.h"

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegrees = 0.017452007f;
const Vector3 kUp(0.0f, 0.0f, 1.0f);

// A direction within `halfAngle` of `axis`: tilted from the up axis, spun about it, then turned onto the
// axis.
Vector3 ConeDirection(const Vector3& axis, float halfAngle)
{
    const float tilt = effects::Spread(0.0f, halfAngle);
    // The tilt has to come before the spin: turning the up vector about itself would change
    // nothing.
    Vector3 d = Quat(Vector3(1.0f, 0.0f, 0.0f), tilt).Rotate(kUp);
    const float spin = effects::Spread(0.0f, 2.0f * kPi);
    d = Quat(kUp, spin).Rotate(d);
    return Quat::FromTwoVectors(kUp, axis).Rotate(d);
}
}  // namespace

void Particle::Set(const Vector3& position, const Vector3& velocity, float life)
{
    // The previous position starts equal to the current one, so a reused particle keeps no trace
    // of where its last life ended. mLife keeps the full span, from which the age is worked out
    // later.
    mPosition = mPrevious = position;
    mVelocity = velocity;
    mRemainingLife = mLife = life;
}

void Particle::Step(float dt, Vector3 acceleration)
{
    // Life is taken off first. A particle that runs out is held at exactly 0 and not moved, and
    // its owner frees the slot on seeing that 0.
    mRemainingLife -= dt;
    if (mRemainingLife <= 0.0f)
    {
        mRemainingLife = 0.0f;
        return;
    }
    // The acceleration came by value, so scaling it here does not alter what the next particle
    // receives.
    acceleration *= mAccelerationScale;
    const float half = 0.5f * dt * dt;
    mVelocity.x += acceleration.x * half;
    mVelocity.y += acceleration.y * half;
    mVelocity.z += acceleration.z * half;
    mPrevious = mPosition;
    mPosition.x += mVelocity.x * dt;
    mPosition.y += mVelocity.y * dt;
    mPosition.z += mVelocity.z * dt;
}

bool ParticleFountain::Init(uint32_t flags, int32_t count, int32_t rate, const Transform* orientation)
{
    mFlags = flags;
    mbContinuous = (flags & kContinuous) != 0;
    // The count is settled first because it bounds the rate: a count of 10 with a rate of 25 gives
    // a rate of 10.
    mCount = std::clamp(count, 0, kMaxParticles);
    mRate = std::clamp(rate, 0, mCount);
    if (orientation)
        mOrientation = *orientation;
    else
        mOrientation.SetIdentity();
    // The pool is made anew: no particle, mask bit or count survives from an earlier shape.
    mParticles.assign(static_cast<std::size_t>(mCount), Particle{});
    mLive.reset();
    mLiveCount = 0;
    // Nothing moves, emits or draws until EmitAll sets this again.
    mbActive = false;
    return true;
}

void ParticleFountain::Launch(int32_t index, const Vector3& position, const Vector3& velocity)
{
    // The index must lie below mCount, which the emitting loops see to. Life is mLifeTime as it
    // stands now, so a later change to it affects only particles launched afterwards.
    mParticles[static_cast<std::size_t>(index)].Set(position, velocity, mLifeTime);
    // Counted only when it was dead, so that re-emitting a live particle keeps the count true.
    if (!mLive.test(static_cast<std::size_t>(index)))
    {
        mLive.set(static_cast<std::size_t>(index));
        ++mLiveCount;
    }
}

void ParticleFountain::EmitAll()
{
    // The first burst takes the lowest slots: with a count of 50 and a rate of 10, slots 0 to 9.
    // Calling it again relaunches those same slots, even ones still alive.
    for (int32_t i = 0; i < mRate && i < mCount; ++i)
        EmitParticle(i);
    mbActive = true;
    mbStopped = false;
}

void ParticleFountain::Refill()
{
    if (!mbActive || !mbContinuous)
        return;
    // Fills every dead slot at once, held back neither by the rate nor by the time passed, unlike
    // EmitFree.
    for (int32_t i = 0; i < mCount; ++i)
        if (!mLive.test(static_cast<std::size_t>(i)))
            EmitParticle(i);
}

void ParticleFountain::StepLive(float dt, const Vector3& acceleration)
{
    for (int32_t i = 0; i < mCount; ++i)
    {
        if (!mLive.test(static_cast<std::size_t>(i)))
            continue;
        Particle& p = mParticles[static_cast<std::size_t>(i)];
        p.Step(dt, acceleration);
        if (p.mRemainingLife <= 0.0f)
        {
            // Bit and count change together. EmitFree works out the free slots from the count
            // alone, so a drift between them would emit too few or too many.
            mLive.reset(static_cast<std::size_t>(i));
            --mLiveCount;
        }
    }
}

void ParticleFountain::EmitFree(float dt)
{
    if (!mbStopped && mbContinuous)
    {
        // Limited by both the free slots and the rate. With a count of 100, 40 alive, a rate of 30
        // and dt 0.25, n is 30 and 7.5 rounds up to 8. Rounding up also means that short ticks
        // still emit one particle while a slot is free.
        const int32_t n = std::min(mCount - mLiveCount, mRate);
        int32_t toEmit = static_cast<int32_t>(std::ceil(static_cast<float>(n) * dt));
        for (int32_t i = 0; i < mCount && toEmit >= 1; ++i)
        {
            if (mLive.test(static_cast<std::size_t>(i)))
                continue;
            EmitParticle(i);
            --toEmit;
        }
    }
    // A one-time burst ends when its last particle dies. A continuous fountain stays active even
    // when empty, so it can emit again.
    if (!mbContinuous && mLiveCount == 0)
        mbActive = false;
}

void ParticleFountain::Update(float dt)
{
    if (!mbActive)
        return;
    // Stepping comes first: slots freed in this tick can be filled at once, and new particles are
    // not aged in the tick that made them.
    StepLive(dt, mAcceleration);
    EmitFree(dt);
}

void ParticleFountain::RenderSprites()
{
    if (!mbActive || !mSprite)
        return;
    const float frames = static_cast<float>(mSprite->GetFrameCount());
    for (int32_t i = 0; i < mCount; ++i)
    {
        if (!mLive.test(static_cast<std::size_t>(i)))
            continue;
        const Particle& p = mParticles[static_cast<std::size_t>(i)];
        // The frame is the seconds lived times the frame count: half a second with 8 frames gives
        // frame 4.
        const int32_t frame = static_cast<int32_t>((p.mLife - p.mRemainingLife) * frames);
        mSprite->Draw(mViewer - p.mPosition, p.mPosition, frame);
    }
}

// ---- Sphere

bool SphericalParticleFountain::SetShape(uint32_t flags, int32_t count, int32_t rate,
                                         const Transform* orientation, const Vector3& centre, float radius)
{
    mCentre = centre;
    // The radius is kept above zero because the velocity takes its direction from the offset, and
    // a zero offset has none.
    mRadius = radius <= 0.0f ? 0.001f : radius;
    return Init(flags, count, rate, orientation);
}

void SphericalParticleFountain::EmitParticle(int32_t index)
{
    // Here a is the height angle and b the heading. mAxisScale stretches or flattens the sphere
    // along each axis.
    const float a = effects::Spread(0.0f, kPi / 2.0f);
    const float b = effects::Spread(0.0f, kPi);
    const Vector3 offset(std::cos(b) * mAxisScale.x * mRadius * std::cos(a),
                         std::sin(b) * mAxisScale.y * mRadius * std::cos(a),
                         std::sin(a) * mAxisScale.z * mRadius);
    const Vector3 velocity = offset.Normalized() * effects::Spread(mSpeedCentre, mSpeedSpread);
    // Turned about the centre, so that a turned fountain keeps its place.
    Launch(index, mCentre + mOrientation.RotateVector(offset), mOrientation.RotateVector(velocity));
}

// ---- Ring

bool RadialParticleFountain::SetRadialShape(uint32_t flags, int32_t count, int32_t rate,
                                            const Transform* orientation, const Vector3& centre, float radius,
                                            const Vector3& planeAxis, const Vector3& baseVelocity)
{
    mPlaneAxis = planeAxis;
    mBaseVelocity = baseVelocity;
    // An axis of (0, 0, 1) gives a scale of (1, 1, 0), a ring lying flat. Truncation means only
    // whole components count: 0.7 becomes 0 and leaves its axis at full scale.
    mAxisScale = Vector3(1.0f - std::fabs(std::trunc(planeAxis.x)), 1.0f - std::fabs(std::trunc(planeAxis.y)),
                         1.0f - std::fabs(std::trunc(planeAxis.z)));
    return SphericalParticleFountain::SetShape(flags, count, rate, orientation, centre, radius);
}

void RadialParticleFountain::EmitParticle(int32_t index)
{
    const float a = effects::Spread(0.0f, kPi);
    const Vector3 point(mCentre.x + mAxisScale.x * mRadius * std::cos(a),
                        mCentre.y + mAxisScale.y * mRadius * std::sin(a), mCentre.z);
    // Each particle leaves outward from the centre, with the base velocity added to all alike.
    const Vector3 velocity =
        mBaseVelocity + (point - mCentre).Normalized() * effects::Spread(mSpeedCentre, mSpeedSpread);
    // The whole point goes through the orientation, centre included, where the sphere turns only
    // the offset.
    Launch(index, mOrientation.TransformPoint(point), mOrientation.RotateVector(velocity));
}

// ---- Cone

bool ConicalParticleFountain::SetShape(uint32_t flags, int32_t count, int32_t rate,
                                       const Transform* orientation, const Vector3& apex,
                                       const Vector3& direction, float halfAngleDegrees)
{
    mApex = apex;
    mDirection = direction;
    mHalfAngle = halfAngleDegrees * kDegrees;
    return Init(flags, count, rate, orientation);
}

void ConicalParticleFountain::EmitParticle(int32_t index)
{
    const Vector3 d = ConeDirection(mDirection, mHalfAngle);
    Launch(index, mApex, d * effects::Spread(mSpeedCentre, mSpeedSpread));
}

// ---- Cylinder

bool CylindricalParticleFountain::SetShape(uint32_t flags, int32_t count, int32_t rate,
                                           const Transform* orientation, const Vector3& start,
                                           const Vector3& end, float radius, float halfAngleDegrees)
{
    mStart = start;
    mEnd = end;
    // The axis is kept at unit length, since emission multiplies it by a distance and also uses it
    // as the cone's axis.
    mAxis = (end - start).Normalized();
    mRadius = radius;
    mHalfAngle = halfAngleDegrees * kDegrees;
    return Init(flags, count, rate, orientation);
}

void CylindricalParticleFountain::EmitParticle(int32_t index)
{
    const float along = effects::Spread(0.0f, (mEnd - mStart).Length());
    const float radial = effects::Spread(0.0f, mRadius);
    const float angle = effects::Spread(0.0f, 2.0f * kPi);
    // A perpendicular from the axis and whichever world axis lies least along it.
    const Vector3 helper = std::fabs(mAxis.z) < 0.9f ? kUp : Vector3(1.0f, 0.0f, 0.0f);
    // The cross product of nearly parallel vectors is close to zero and gives no steady direction,
    // hence the choice of helper. For an axis of (0, 0, 1) the helper is x and the cross product
    // is (0, 1, 0), which is then turned about the axis.
    const Vector3 perpendicular = Quat(mAxis, angle).Rotate(mAxis.Cross(helper).Normalized());
    const Vector3 position = mStart + mAxis * along + perpendicular * radial;
    const Vector3 d = ConeDirection(mAxis, mHalfAngle);
    Launch(index, position, d * effects::Spread(mSpeedCentre, mSpeedSpread));
}

// ---- Path

bool ParticleStream::SetPoints(int32_t pointCount, const Vector3* points)
{
    // A refused path returns before anything is stored, so the earlier points remain.
    if (pointCount < 1 || pointCount > kMaxPoints || !points)
        return false;
    mPointCount = pointCount;
    float total = 0.0f;
    for (int32_t i = 0; i < pointCount; ++i)
        mPoints[i] = points[i];
    for (int32_t i = 0; i + 1 < pointCount; ++i)
    {
        total += (mPoints[i + 1] - mPoints[i]).Length();
        // Each entry is the distance from the start to the end of that segment, so there is one
        // entry fewer than points. Points at 0, 3 and 7 on a line give 3 and 7.
        mCumulative[i] = total;
    }
    return true;
}

bool ParticleStream::SetShape(uint32_t flags, int32_t count, int32_t rate, const Transform* orientation,
                              int32_t pointCount, const Vector3* points, float speed)
{
    mStreamSpeed = speed;
    // Cleared first, so that a refused path leaves the stream with no points instead of the old
    // ones. The rate then becomes 0, and neither EmitAll nor EmitFree launches anything.
    mPointCount = 0;
    const bool pathOk = SetPoints(pointCount, points);
    Init(flags, count, pathOk ? rate : 0, orientation);
    // Sized from mCount after Init, which may have lowered the count asked for. These arrays share
    // the particle's index.
    const std::size_t n = static_cast<std::size_t>(mCount);
    mSegment.assign(n, 0);
    mTravelled.assign(n, 0.0f);
    mParticleSpeed.assign(n, 0.0f);
    return pathOk;
}

void ParticleStream::EmitParticle(int32_t index)
{
    const std::size_t i = static_cast<std::size_t>(index);
    mSegment[i] = 1;
    mTravelled[i] = 0.0f;
    mParticleSpeed[i] = effects::Spread(mStreamSpeed, mStreamSpeed * 0.1f);
    // Velocity is zero because Update places the particle by distance along the path. Without
    // points it sits at the origin.
    Launch(index, mPointCount > 0 ? mPoints[0] : Vector3(0.0f, 0.0f, 0.0f), Vector3(0.0f, 0.0f, 0.0f));
}

void ParticleStream::Update(float dt)
{
    if (!mbActive)
        return;
    const Vector3 zero(0.0f, 0.0f, 0.0f);
    for (int32_t index = 0; index < mCount; ++index)
    {
        const std::size_t i = static_cast<std::size_t>(index);
        if (!mLive.test(i))
            continue;
        Particle& p = mParticles[i];
        // Used here for ageing and for keeping the previous position; on a path of two or more
        // points the position is replaced below.
        p.Step(dt, zero);
        if (mPointCount >= 2)
        {
            mTravelled[i] += mParticleSpeed[i] * dt;
            int32_t k = 0;
            // Finds the segment holding the distance travelled. With cumulative lengths 3 and 7, a
            // distance of 5 gives k = 1. Past 7 the particle goes back to the start. The bound is
            // tested before the next entry is read, as the last valid one is mPointCount - 2.
            while (mTravelled[i] > mCumulative[k])
            {
                ++k;
                if (k >= mPointCount - 1)
                {
                    mTravelled[i] = 0.0f;
                    k = 0;
                    break;
                }
            }
            mSegment[i] = k;
            const Vector3& from = mPoints[k];
            const Vector3& to = mPoints[(k + 1) % mPointCount];
            const float before = k == 0 ? 0.0f : mCumulative[k - 1];
            // Only the part within this segment counts: 5 travelled less the 3 before it puts the
            // particle 2 units beyond the second point.
            p.mPosition = from + (to - from).Normalized() * (mTravelled[i] - before);
        }
        if (p.mRemainingLife <= 0.0f)
        {
            mLive.reset(i);
            --mLiveCount;
        }
    }
    EmitFree(dt);
}

// ---- Flanks of a sphere

bool ParticleSphere::SetShape(uint32_t flags, int32_t count, int32_t rate, const Transform* orientation,
                              const Vector3& centre, const Vector3& facing, float radius)
{
    mCentre = centre;
    mFacing = mViewer = facing;
    mRadius = radius;
    return Init(flags, count, rate, orientation);
}

void ParticleSphere::EmitParticle(int32_t index)
{
    // Sparks appear at the two sides as seen from mFacing: its heading to the centre is turned a
    // quarter circle left or right, with some scatter. Seen from (-10, 0, 0) with the centre at
    // the origin, the heading is 0 and low sparks lie near y = +radius or -radius.
    const Vector3 toCentre = (mCentre - mFacing).Normalized();
    const float h = std::atan2(toCentre.y, toCentre.x);
    // The height angle runs from level to straight up, so sparks keep to the upper half.
    const float e = effects::Range(0.0f, kPi / 2.0f);
    const float side = effects::Bool() ? -kPi / 2.0f : kPi / 2.0f;
    const float h2 = h + effects::Spread(side, 0.1f * kPi);
    const Vector3 at =
        mCentre + Vector3(std::cos(e) * std::cos(h2), std::cos(e) * std::sin(h2), std::sin(e)) * mRadius;
    Launch(index, at, Vector3(0.0f, 0.0f, 0.0f));
}

void ParticleSphere::Update(float dt)
{
    if (!mbActive)
        return;
    // No acceleration, and sparks start without velocity, so they stay where they were emitted
    // until they die.
    StepLive(dt, Vector3(0.0f, 0.0f, 0.0f));
    // The sphere's sparks are not held back by the stopped byte.
    const bool stopped = mbStopped;
    mbStopped = false;
    EmitFree(dt);
    // The byte is put back so that the caller's setting outlasts the tick.
    mbStopped = stopped;
}
