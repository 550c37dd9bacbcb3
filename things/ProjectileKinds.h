// The concrete shots: each adds its look (head sprite, particle trails, rings, launch cue) to the flight
// and hits of Projectile. EnergySpiral bursts into EnergyBalls steered by a CircleOfDeath; Vulcan and
// SuckRay are traced rays from their shooter; Lightning is a bolt that lasts one play of its motion.
#pragma once

#include <cstdint>

#include "things/AnimatedSprite.h"
#include "things/ParticleFountain.h"
#include "things/Projectile.h"

class Light;
class Model;

// A projectile with a look: up to four sprites, two sphere fountains, two cones and one stream.
class LookedProjectile : public Projectile
{
public:
    LookedProjectile() = default;
    LookedProjectile(const LookedProjectile& other);
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void Draw() override;

    static constexpr int kSprites = 4;
    AnimatedSprite mSprites[kSprites];
    SpriteFountain mBalls[2];
    ConicalSpriteFountain mCones[2];
    SpriteStream mStream;
    float mAge = 0.0f;
    bool mbLookBuilt = false;

protected:
    virtual void BuildLook() {}
    virtual void Animate(float) {}
    virtual void DrawLook(const Vector3& viewer);
    void LoadSprite(int i, const char* base, float size, float duration, int32_t columns, int32_t rows);
    void SetupBall(int i, int sprite, int32_t count, int32_t rate, float radius, float accelerationZ,
                   float speed, float spread, float life);
    void SetupCone(int i, int sprite, int32_t count, int32_t rate, float speed, float spread, float life,
                   float accelerationZ);
    void FollowFountains(float dt);
    Transform Place() const;
    // The x axis turned by the orientation.
    Vector3 Forward() const;
    void Relink();
};

class Fireball : public LookedProjectile
{
public:
    GameThing* Clone() const override;

protected:
    void BuildLook() override;
    void Animate(float dt) override;
};

class AcidBlob : public LookedProjectile
{
public:
    GameThing* Clone() const override;

protected:
    void BuildLook() override;
    void Animate(float dt) override;
};

class EnergyBall : public LookedProjectile
{
public:
    static constexpr int kTrail = 24;
    struct Ring
    {
        bool active = false;
        Vector3 at{0.0f, 0.0f, 0.0f};
        Vector3 facing{1.0f, 0.0f, 0.0f};
        float age = 0.0f;
    };
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    // 0.125 at age 0 to 0.25 at 0.25 s, held outside.
    static float RingScale(float age);

    Ring mTrail[kTrail];
    int mNextRing = 0;
    Vector3 mLastTrailPoint{0.0f, 0.0f, 0.0f};

protected:
    void BuildLook() override;
    void Animate(float dt) override;
    void DrawLook(const Vector3& viewer) override;
};

class EnergySpiral : public Projectile
{
public:
    static constexpr uint32_t kViewBit = 0x8000;
    EnergySpiral();
    EnergySpiral(const EnergySpiral& other);
    GameThing* Clone() const override;
    // On the deciding machine: six EnergyBalls fan out about the line of flight and home on the target; the
    // spiral leaves.
    void SetTargetThing(GameThing* target, int32_t shooterId) override;
};

class PlasmaSpiral : public Projectile
{
public:
    static constexpr uint32_t kViewBit = 0x20000;
    PlasmaSpiral();
    PlasmaSpiral(const PlasmaSpiral& other);
    GameThing* Clone() const override;
};

class PlasmaBall : public LookedProjectile
{
public:
    struct Ring
    {
        bool active = false;
        Vector3 at{0.0f, 0.0f, 0.0f};
        float age = 0.0f;
    };
    GameThing* Clone() const override;
    Ring mRings[6];
    Vector3 mLastRingPoint{0.0f, 0.0f, 0.0f};
    int ActiveRings() const;

protected:
    void BuildLook() override;
    void Animate(float dt) override;
    void DrawLook(const Vector3& viewer) override;
};

// A shot drawn as its model with a sprite head and cone trails that follow it.
class ModelledProjectile : public LookedProjectile
{
public:
    Model* GetModel() const { return mModel; }

protected:
    void Animate(float dt) override;
    void DrawLook(const Vector3& viewer) override;
    // The shot's own model; a light (kept by the caller) is laid on it once when given.
    void LoadShotModel(const char* name, Light* light);

    Model* mModel = nullptr;
};

class Missile : public ModelledProjectile
{
public:
    GameThing* Clone() const override;

protected:
    void BuildLook() override;
};

class LaserBolt : public ModelledProjectile
{
public:
    GameThing* Clone() const override;

protected:
    void BuildLook() override;
};

// A ray from the shooter's muzzle to whatever it meets first toward the target.
class TracedRay : public LookedProjectile
{
public:
    TracedRay();
    TracedRay(const TracedRay& other);
    // From the origin to the point the ray meets.
    bool GetBeamEnds(int pair, Vector3& a, Vector3& b) const override;
    Vector3 mOrigin{0.0f, 0.0f, 0.0f};

protected:
    void StartRay();
    // Moves to the point the ray meets and takes the muzzle as the origin again; false once the
    // shooter is gone (the origin then stays).
    bool FollowRay();
};

// A stream of fire: a steady cue every 0.2 s while its shooter fires, an end cue when it goes.
class Vulcan : public TracedRay
{
public:
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    float mCueTimer = 0.0f;
    bool mbCueFlag = false;
    int32_t mSteadyCues = 0;

protected:
    void BuildLook() override;
    void Animate(float dt) override;
};

// A ray with three rings running along it once a second.
class SuckRay : public TracedRay
{
public:
    GameThing* Clone() const override;
    float mCycle = 0.0f;
    // Where ring i sits along origin .. end: frac(1 − cycle + i / 3).
    float RingParameter(int i) const;

protected:
    void BuildLook() override;
    void Animate(float dt) override;
    void DrawLook(const Vector3& viewer) override;
};

class EnergyBeam : public LookedProjectile
{
public:
    EnergyBeam();
    EnergyBeam(const EnergyBeam& other);
    GameThing* Clone() const override;
    // From its start to where it is now.
    bool GetBeamEnds(int pair, Vector3& a, Vector3& b) const override;
    Vector3 mStart{0.0f, 0.0f, 0.0f};

protected:
    void BuildLook() override;
    void Animate(float dt) override;
    void DrawLook(const Vector3& viewer) override;
};

class Lightning2 : public LookedProjectile
{
public:
    Lightning2();
    Lightning2(const Lightning2& other);
    GameThing* Clone() const override;
    uint32_t mSecondFlags = 0x2000;

protected:
    void BuildLook() override;
    void Animate(float dt) override;
};

// A bolt from its shooter to its target for one play of its motion; it ends in its tick.
class Lightning : public LookedProjectile
{
public:
    static constexpr float kDefaultLength = 0.5f;
    Lightning();
    Lightning(const Lightning& other);
    GameThing* Clone() const override;
    // From where it stands to its target.
    bool GetBeamEnds(int pair, Vector3& a, Vector3& b) const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    float mLength = kDefaultLength;
    float mMotionTime = 0.0f;
    uint32_t mSecondFlags = 0x1000;

protected:
    void BuildLook() override;
    void Animate(float dt) override;
    void DrawLook(const Vector3& viewer) override;
};
