// The kinds of building: the hive that holds runes, the fence, the radar, the anima plant that draws
// from a fountain, the storage that shows how full it is, the gun tower and the mine.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/String.h"
#include "things/Building.h"

class Rune;

class HiveBld : public Building
{
public:
    static constexpr int kRuneSlots = 3;
    static constexpr int kRuneUpdateBytes = 17;

    HiveBld();
    HiveBld(const HiveBld& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void DeliverRune(GameThing* rune) override;

    bool AddRune(Rune* rune);
    void SetRunes(const uint32_t (&ids)[kRuneSlots]);
    void RemoveRune(const Rune* rune);
    // Takes n charges from the held runes of the type, in slot order; a rune spent out leaves the
    // world. False (nothing spent) when they hold fewer.
    bool SpendRuneCharges(int32_t type, int32_t count);
    // Game message 105 on the owner's machine.
    void ApplyBuildCreature(int32_t index, const float (&paid)[3], float costFactor);
    void SendRuneUpdate() const;
    void StartDebris() override;
    void SpawnDeathEffect() override;

    uint32_t mRuneIds[kRuneSlots] = {};
};

class Fence : public Building
{
public:
    Fence();
    Fence(const Fence& other);
    GameThing* Clone() const override;
    float GetBlockingRadius() const override { return 0.5f * GetCollisionRadius(); }
};

// A lookout: a plain building told from the others by its kind bit. What it shows its side is the
// building's sight (its range, at night times its night factor), as for every building.
class RadarBuilding : public Building
{
public:
    RadarBuilding();
    RadarBuilding(const RadarBuilding& other);
    GameThing* Clone() const override;
};

class AnimaPlant : public Building
{
public:
    static constexpr uint32_t kKindBit = 0x10;

    AnimaPlant();
    AnimaPlant(const AnimaPlant& other);
    ~AnimaPlant() override;
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;

    void CollectionStep(float seconds);
    void UpdatePartScale();
    void StartDebris() override {}
    void StopDebris() override {}
    // The AnimaBurst over the plant while it gathers: made when missing, pulsed once a second in the
    // plant's colour; removed when the gathering stops (things/BuildingEffects.cpp).
    void TickBurst(float seconds);

    float mCollectRadius = 0.0f;
    float mCollected = 0.0f;
    int32_t mFountainId = 0;  // 0: none
    float mPartScaleMin = 1.0f;
    float mPartScaleMax = 1.0f;
    String mPartName;
    float mPartScale = 1.0f;
    int32_t mColour = -1;
    int32_t mBurstId = 0;
    int32_t mLastFrame = 0;
    bool mbBurstOn = false;
    bool mbCollecting = false;
    float mBurstTimer = 0.0f;
    SoundCueId mLoopSound = 0;

private:
    void StopCollecting();
    bool mbLoopAcquired = false;
};

class StorageBldg : public Building
{
public:
    static constexpr uint32_t kKindBit = 0x20;

    StorageBldg();
    StorageBldg(const StorageBldg& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void UpdateFill();

    float mMaxFillScale = 2.0f;
    String mPartName;
    float mFillScale = 1.0f;
};

class GunTower : public Building
{
public:
    static constexpr uint32_t kKindBit = 0x40;

    GunTower();
    GunTower(const GunTower& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    bool IsFacing(const Vector3& point, float tolerance) const override;

    // One think of the attacking brain: false when the tower cannot fire at all.
    bool AttackStep(GameThing* target);
    void AimAt(const Vector3& point);
    void TurnTurret(float seconds);
    // The model's turret bone turned to the turret heading.
    void UpdateTurretBone();
    // mNightFactor at night, else 1.
    float GetTimeOfDayFactor() const;
    // The shot from the muzzle at the target (the attack motion's trigger, or at once without motions).
    void Fire();

    float mFireRate = 0.0f;
    String mProjectileName;
    float mDamageFactor = 1.0f;
    String mTurretBone;
    const GameThing* mProjectile = nullptr;
    float mFireCooldown = 0.0f;
    float mTurretHeading = 0.0f;
    float mTurnRate = 3.14159265f;
    bool mbTurning = false;
    Vector3 mAimPoint{0.0f, 0.0f, 0.0f};
    float mSavedValue = 0.0f;
    uint32_t mTargetId = 0;
};

class Mine : public Building
{
public:
    static constexpr uint32_t kKindBit = 0x400;

    Mine();
    Mine(const Mine& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void Explode();
    void SpawnDeathEffect() override;

    int32_t mMineType = 0;
    int32_t mDamageType = 0;
    int32_t mDamage = 0;
    float mBlastRadius = 0.0f;
    const GameThing* mLeaveBehind = nullptr;
    String mLeaveBehindName;
    bool mbExploded = false;
};

HiveBld* AsHive(GameThing* thing);
