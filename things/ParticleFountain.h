// Particle fountains: a fixed pool of small moving points with a live mask, an emission rate and one
// start rule per kind (sphere, ring, cone, cylinder, path, band about a sphere). The pool is made by
// SetShape and reused by index; nothing is allocated while a fountain runs. Sprite kinds draw each live
// particle with the owner's AnimatedSprite.
#pragma once

#include <bitset>
#include <cstdint>
#include <vector>

#include "common/math/Transform.h"
#include "common/math/Vector3.h"

class AnimatedSprite;

struct Particle
{
    Vector3 mPosition{0.0f, 0.0f, 0.0f};
    Vector3 mPrevious{0.0f, 0.0f, 0.0f};
    Vector3 mVelocity{0.0f, 0.0f, 0.0f};
    float mAccelerationScale = 1.0f;
    float mRemainingLife = 0.0f;  // 0: dead
    float mLife = 0.0f;

    void Set(const Vector3& position, const Vector3& velocity, float life);
    // Ages the particle; one whose life runs out is dead at once and does not move.
    void Step(float dt, Vector3 acceleration);
};

class ParticleFountain
{
public:
    static constexpr int32_t kMaxParticles = 2048;
    static constexpr uint32_t kContinuous = 0x1;

    ParticleFountain() = default;
    virtual ~ParticleFountain() = default;
    ParticleFountain(const ParticleFountain&) = default;
    ParticleFountain& operator=(const ParticleFountain&) = default;

    // A fresh pool of `count` particles (held to 0..2048), all dead; the rate is held to the count.
    // Called by every SetShape: a second call replaces the pool instead of adding to it.
    bool Init(uint32_t flags, int32_t count, int32_t rate, const Transform* orientation);
    void SetSpeed(float centre, float spread)
    {
        mSpeedCentre = centre;
        mSpeedSpread = spread;
    }
    void SetLifeTime(float seconds) { mLifeTime = seconds; }
    // The first burst (`rate` particles), then active.
    void EmitAll();
    // Every dead particle of an active continuous fountain leaves at once.
    void Refill();
    virtual void Update(float dt);
    // Each live particle with the sprite, facing the viewer point (sprite kinds with a sprite only).
    virtual void RenderSprites();

    void SetSprite(AnimatedSprite* sprite) { mSprite = sprite; }
    void SetViewer(const Vector3& viewer) { mViewer = viewer; }
    void SetAcceleration(const Vector3& a) { mAcceleration = a; }
    void Stop() { mbStopped = true; }
    void Deactivate() { mbActive = false; }

    int32_t GetCount() const { return mCount; }
    int32_t GetLiveCount() const { return mLiveCount; }
    int32_t GetRate() const { return mRate; }
    bool IsActive() const { return mbActive; }
    bool IsStopped() const { return mbStopped; }
    bool IsLive(int32_t i) const { return i >= 0 && i < mCount && mLive.test(static_cast<std::size_t>(i)); }
    const Particle& GetParticle(int32_t i) const { return mParticles[static_cast<std::size_t>(i)]; }
    const Vector3& GetAcceleration() const { return mAcceleration; }
    const Vector3& GetAxisScale() const { return mAxisScale; }

protected:
    // The kind's start rule for particle i, then Particle::Set; marks it live.
    virtual void EmitParticle(int32_t index) = 0;
    void Launch(int32_t index, const Vector3& position, const Vector3& velocity);
    void StepLive(float dt, const Vector3& acceleration);
    void EmitFree(float dt);

    uint32_t mFlags = 0;
    int32_t mCount = 0;
    int32_t mLiveCount = 0;
    float mSpeedCentre = 0.0f;
    float mSpeedSpread = 0.0f;
    float mLifeTime = 0.0f;
    int32_t mRate = 0;
    bool mbContinuous = false;
    bool mbActive = false;
    bool mbStopped = false;
    Vector3 mAxisScale{1.0f, 1.0f, 1.0f};
    std::vector<Particle> mParticles;
    std::bitset<kMaxParticles> mLive;
    Transform mOrientation;
    Vector3 mAcceleration{0.0f, 0.0f, 0.0f};
    Vector3 mViewer{0.0f, 0.0f, 0.0f};
    AnimatedSprite* mSprite = nullptr;  // the owner's
};

// Start points on a sphere (or, with axis scales, an ellipsoid) about the centre, leaving outward.
class SphericalParticleFountain : public ParticleFountain
{
public:
    bool SetShape(uint32_t flags, int32_t count, int32_t rate, const Transform* orientation,
                  const Vector3& centre, float radius);
    void MoveTo(const Vector3& centre) { mCentre = centre; }

protected:
    void EmitParticle(int32_t index) override;
    Vector3 mCentre{0.0f, 0.0f, 0.0f};
    float mRadius = 0.001f;
};
using SpriteFountain = SphericalParticleFountain;

// Start points on a ring about the centre, leaving outward plus a base velocity.
class RadialParticleFountain : public SphericalParticleFountain
{
public:
    bool SetRadialShape(uint32_t flags, int32_t count, int32_t rate, const Transform* orientation,
                        const Vector3& centre, float radius, const Vector3& planeAxis,
                        const Vector3& baseVelocity);

protected:
    void EmitParticle(int32_t index) override;
    Vector3 mPlaneAxis{0.0f, 0.0f, 1.0f};
    Vector3 mBaseVelocity{0.0f, 0.0f, 0.0f};
};
using RadialSpriteFountain = RadialParticleFountain;

// From the apex within a cone about the direction.
class ConicalParticleFountain : public ParticleFountain
{
public:
    bool SetShape(uint32_t flags, int32_t count, int32_t rate, const Transform* orientation,
                  const Vector3& apex, const Vector3& direction, float halfAngleDegrees);
    void MoveTo(const Vector3& apex) { mApex = apex; }
    void SetDirection(const Vector3& direction) { mDirection = direction; }

protected:
    void EmitParticle(int32_t index) override;
    Vector3 mApex{0.0f, 0.0f, 0.0f};
    Vector3 mDirection{0.0f, 0.0f, 1.0f};
    float mHalfAngle = 0.0f;
};
using ConicalSpriteFountain = ConicalParticleFountain;

// From within a cylinder along start..end, leaving within a cone about its axis.
class CylindricalParticleFountain : public ParticleFountain
{
public:
    bool SetShape(uint32_t flags, int32_t count, int32_t rate, const Transform* orientation,
                  const Vector3& start, const Vector3& end, float radius, float halfAngleDegrees);

protected:
    void EmitParticle(int32_t index) override;
    Vector3 mAxis{0.0f, 0.0f, 1.0f};
    Vector3 mStart{0.0f, 0.0f, 0.0f};
    Vector3 mEnd{0.0f, 0.0f, 0.0f};
    float mHalfAngle = 0.0f;
    float mRadius = 0.0f;
};
using CylindricalSpriteFountain = CylindricalParticleFountain;

// Particles running along a path of up to eight points, each at its own speed, round and round.
class ParticleStream : public ParticleFountain
{
public:
    static constexpr int32_t kMaxPoints = 8;
    bool SetShape(uint32_t flags, int32_t count, int32_t rate, const Transform* orientation,
                  int32_t pointCount, const Vector3* points, float speed);
    // A new path of the same length (a streak that follows its owner); false for a bad count.
    bool SetPoints(int32_t pointCount, const Vector3* points);
    void Update(float dt) override;
    int32_t GetPointCount() const { return mPointCount; }

protected:
    void EmitParticle(int32_t index) override;
    int32_t mPointCount = 0;
    Vector3 mPoints[kMaxPoints];
    float mCumulative[kMaxPoints - 1] = {};
    std::vector<int32_t> mSegment;
    std::vector<float> mTravelled;
    std::vector<float> mParticleSpeed;
    float mStreamSpeed = 0.0f;
};
using SpriteStream = ParticleStream;

// Still sparks on the two flanks of a sphere as seen from the facing point.
class ParticleSphere : public ParticleFountain
{
public:
    bool SetShape(uint32_t flags, int32_t count, int32_t rate, const Transform* orientation,
                  const Vector3& centre, const Vector3& facing, float radius);
    void MoveTo(const Vector3& centre) { mCentre = centre; }
    void SetFacing(const Vector3& facing)
    {
        mFacing = facing;
        mViewer = facing;
    }
    void Update(float dt) override;

protected:
    void EmitParticle(int32_t index) override;
    Vector3 mCentre{0.0f, 0.0f, 0.0f};
    Vector3 mFacing{0.0f, 0.0f, 0.0f};
    float mRadius = 0.0f;
};
using SpriteSphere = ParticleSphere;
