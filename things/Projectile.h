// The moving shot of every ranged attack: flight by motion type (straight or homing, attached beam,
// ballistic, static, steered by a movement function), hits on things and the ground, direct or area
// damage, an impact template left behind. BuildingProj is the seed that raises a building where it lands.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "core/String.h"
#include "world/Mover.h"
#include "world/ProjectileTarget.h"

class Projectile;

// Steers a projectile in place of its own flight (motion type 7).
class MovementFunction
{
public:
    explicit MovementFunction(Projectile* projectile) : mProjectile(projectile) {}
    virtual ~MovementFunction() = default;
    virtual void Apply(float) {}
    virtual MovementFunction* Clone() const { return new MovementFunction(mProjectile); }
    Projectile* mProjectile;
};

// Fans out along the launch velocity until it rises past the release height, then homes on the target
// at full speed; with the target gone it falls and lives at most two seconds more.
class CircleOfDeath : public MovementFunction
{
public:
    CircleOfDeath(Projectile* projectile, const Vector3& direction, float releaseHeight, bool homing)
        : MovementFunction(projectile),
          mLaunchDirection(direction),
          mReleaseHeight(releaseHeight),
          mbHoming(homing)
    {
    }
    void Apply(float dt) override;

    Vector3 mLaunchDirection;
    float mReleaseHeight;
    bool mbHoming;
};

class Projectile : public Mover
{
public:
    static constexpr uint32_t kKindBit = 0x400000;
    static constexpr int32_t kMotionBeam = 1;
    static constexpr int32_t kMotionBallistic = 3;
    static constexpr int32_t kMotionStatic = 6;
    static constexpr int32_t kMotionFunction = 7;
    static constexpr float kGravity = 9.81f;
    // Game message of a launch: u32 shot, u32 shooter, u32 target, f32 damage factor. The shot itself
    // reaches the joining machines as a spawn (17) just before it; they aim and step it as the host did.
    static constexpr uint8_t kLaunchMessage = 111;

    Projectile();
    Projectile(const Projectile& other);
    ~Projectile() override;
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    int32_t GetShooterId() const override { return mShooterId; }

    virtual void OnHit(GameThing* other);
    virtual void SetTargetPoint(const Vector3& point, int32_t shooterId);
    virtual void SetTargetThing(GameThing* target, int32_t shooterId);

    // The target's place (a point, or the thing's collision centre); false when there is none.
    bool GetTargetPosition(Vector3& at) const;
    bool HasShooter() const;
    GameThing* GetShooter() const;
    // The shooter's muzzle in the world; (0, 0, 0) without a shooter.
    Vector3 GetShooterMuzzle() const;
    // The speed of straight flight: the maximum speed held to the speed cap.
    float Speed() const;
    void SetMovementFunction(std::unique_ptr<MovementFunction> function) { mFunction = std::move(function); }
    MovementFunction* GetMovementFunction() const { return mFunction.get(); }
    // The launch velocity toward the aim point; the lower of the two trajectories, 45° when out of reach.
    void SolveBallistic(const Vector3& aim);
    // The impact template, looked up by name when it was not found at load.
    const GameThing* GetImpact();
    // A launch after the spawn, alike on every machine: the damage scaled, aimed at the target (its id
    // kept where the thing is not known), then one tick of 0.01 s, the tick of this machine.
    void Launch(GameThing* target, int32_t targetId, int32_t shooterId, float damageFactor);

    int32_t mMotionType = 0;
    int32_t mDamageType = 0;
    int32_t mDamage = 0;
    int32_t mShooterId = 0;
    ProjectileTarget mTarget;
    float mAreaRadius = 0.0f;
    const GameThing* mImpact = nullptr;
    String mImpactName;
    float mBeamDuration = 1.0f;
    float mElapsed = 0.0f;
    float mLastHitTime = -1.0f;
    float mHitInterval = 0.5f;
    bool mbRemoved = false;  // asked to leave; it hits nothing more

protected:
    void FlightStep(float dt);
    void Face(const Vector3& direction);
    void RemoveSelf();
    bool ReadProjectileRecord(std::istream& in);

private:
    std::unique_ptr<MovementFunction> mFunction;
};

Projectile* AsProjectile(GameThing* thing);

// A copy of the template for the shooter's player at the start, aimed at the target with the damage
// scaled, ticked once and announced (the spawn, then the launch message); null when it cannot be made.
// Called by creatures and gun towers.
Projectile* LaunchProjectile(GameThing* shooter, const GameThing* prototype, const Vector3& start,
                             GameThing* target, float damageFactor);

class BuildingProj : public Projectile
{
public:
    static constexpr uint32_t kKindBit = 0x80000000;
    BuildingProj();
    BuildingProj(const BuildingProj& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;

    int32_t mBuildingIndex = -1;
};
