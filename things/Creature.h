// The fighting unit: an actor with stats from its class record, melee and ranged attacks, experience
// levels, the timed effects runes cast on it (blast, quake, terrify, damage over time), strain, and the
// rune it may carry. Its kinds (Strider, Floater, Crawler) neither grow nor gain experience.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "core/String.h"
#include "sound/StandardCues.h"
#include "world/Actor.h"
#include "world/Brain.h"

class Buffer;
class Model;

// Aligned to a cache line, so that the fields every tick reads share as few lines as they can.
class alignas(64) Creature : public Actor
{
public:
    static constexpr uint32_t kKindBit = ThingKind::Creature;
    static constexpr uint32_t kNoGrowthKinds = 0x20004800;
    static constexpr int kMaxLevel = 9;
    static constexpr int kRecordBytes = 432;
    static constexpr int kStateBlockBytes = 96;
    static constexpr int kRuneMessageBytes = 9;
    static constexpr int kTerrifiedMessageBytes = 6;
    static constexpr int32_t kKillWord = (1000000 << 8) | 9;
    // An idle creature left where it cannot stand is pushed out, at most this often and this many times.
    static constexpr float kStuckCheckSeconds = 15.0f;
    static constexpr int32_t kMaxStuckRetries = 5;
    static constexpr float kStuckProbeDistance = 30.0f;

    Creature();
    Creature(const Creature& other);
    ~Creature() override;

    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void SetPlayerId(int32_t playerId) override;
    int32_t GetLevel() const override { return mRecordLevel; }
    float GetRequiredAnima(int32_t colour) const override;
    float GetFactor() const override { return mBuildTime; }
    float GetAnimaYield() const override;
    // Walking and running follow the speed, attacks the attack speed; frozen things stand still.
    void AdvanceMotionClock(float seconds) override;
    bool IsTraitor() const override { return mbTraitor; }
    // Orange for a traitor, yellow while terrified, dark while damage over time runs.
    int32_t GetStateTint() const override
    {
        if (mbTraitor)
            return kTintTraitor;
        if (mbTerrified)
            return kTintTerrified;
        return mDamageOverTimeTimer > 0.0f ? kTintDark : kTintNone;
    }
    bool CanWork() const override { return mbCanWork; }

    // The creature's brain; null until it is spawned or placed.
    Brain* GetBrain() const override { return mBrain.get(); }
    void MakeBrain();
    void SetBrain(std::unique_ptr<Brain> brain);

    // Attacks the brain starts: each true when an attack started (or, in melee, is cooling down).
    bool HasProjectile() const { return mProjectile != nullptr; }
    bool ResolveProjectile();
    // The damage of one shot: the projectile template's damage times the ranged damage factor, to the
    // nearest whole number; 0 when the projectile cannot be resolved.
    int32_t GetRangedDamage();
    bool CanFireAt(GameThing* target);
    bool IsWithinReach(const GameThing* target) const;
    bool CanMeleeWith(GameThing* target, int32_t attack);
    bool CanMelee(GameThing* target);
    // Attack rates and size grow no further than a stored state holds.
    void ScaleAttackRates(float factor);
    void ScaleSize(float factor);
    // The blow of an attack motion's trigger (ranged shots wait for the projectiles).
    void Strike(int32_t motion, int32_t trigger);

    void AddExperience(int32_t points);
    void ChangeLevel(int32_t delta);
    int32_t AddStrain(int32_t count);
    void KillOutright();
    void AttachRune(GameThing* rune);
    void SetTerrified(bool on, int32_t sourceId);
    void StartTerrify(float seconds);
    void ArmBlast();
    void StartQuake();
    void StartDamageOverTime() { mDamageOverTimeTimer = 1.01f; }
    void StopDamageOverTime() { mDamageOverTimeTimer = -1.0f; }
    // 0..3 from the template name: the colour of blood and gibs.
    int32_t GetKind() const;

    // The effects a creature leaves (things/CreatureEffects.cpp); each does nothing without its template.
    void SpawnBloodyBits(int32_t kind, int32_t splat);
    void SpawnGibs(int32_t kind);
    // 0 green, 1 blue, 2 red, 3 fire blast; others leave the blast as spawned.
    void SpawnExplosion(float size, int32_t variant);
    // Its halo, once: a creature that arrives again (the host's state of one this machine loaded) keeps it.
    void SpawnHalo();
    // The blast of an exploding kind, else blood and perhaps gibs.
    void SpawnRemains(int32_t kind);
    // The ranged shot from the muzzle at the target (deciding machine).
    void FireProjectile(GameThing* target);
    // The muzzle: the launch offset of the creature's name through its scale, turn and place.
    Vector3 GetMuzzle() const;
    bool IsNoGrowth() const;

private:
    // What every tick reads and writes comes first, beside the actor's drive, in as few cache lines as it fits.
    std::unique_ptr<Brain> mBrain;

public:
    float mRangedCooldown = 0.0f;
    float mMeleeCooldown = 0.0f;
    float mMotionTimer = -1.0f;
    float mDamageOverTimeTimer = 0.0f;
    float mBlastTimer = 0.0f;
    float mQuakeTimer = 0.0f;
    float mTerrifyTimer = 0.0f;
    float mRunFactor = 1.0f;
    float mAttackSpeed = 1.0f;
    SoundCueId mIdleLoopSound = 0;
    SoundCueId mMoveLoopSound = 0;
    bool mbIdleLoopPlaying = true;
    bool mbTraitor = false;
    bool mbTerrified = false;
    int32_t mStuckRetries = 0;
    float mStuckCheckTimer = 0.0f;
    Vector3 mLastGoodPosition{-1964.0f, -8.0f, -16.0f};

    // The copied block; the record's order is the reader's.
    float mRequiredAnima[3] = {};
    int32_t mExperiencePts = 0;
    int32_t mLevel = 0;
    int32_t mMeleeMinDamage[2] = {};
    int32_t mMeleeMaxDamage[2] = {};
    bool mbCanWork = false;
    float mHealRate = 0.0f;
    float mEngageRange = 0.0f;
    float mBuildTime = 0.0f;
    uint32_t mTargetId = 0;
    bool mbRangedAttack = false;
    uint32_t mRecordValue = 0;
    int32_t mRecordLevel = 0;
    bool mbNoGrowth = false;
    float mRangedDamageFactor = 1.0f;

    String mProjectileName;
    SoundCueId mGibSound = 0;
    SoundCueId mHurtSound = 0;
    SoundCueId mDeathSound = 0;
    SoundCueId mAttack1Sound = 0;
    SoundCueId mAttack2Sound = 0;
    SoundCueId mSelectSound = 0;
    SoundCueId mAcknowledgeSound = 0;
    SoundCueId mVictorySound = 0;
    SoundCueId mSavedLoopSounds[2] = {};
    int32_t mStrain = 0;
    float mFightBias = 0.0f;
    float mWoundBias = 0.0f;
    uint32_t mRuneId = 0;
    float mMeleeRate[2] = {100000.0f, 100000.0f};
    float mProjPerSecond = 0.0f;
    bool mbGibOnDeath = false;
    const GameThing* mProjectile = nullptr;
    // This machine's halo around it (a local id); never copied to a clone.
    int32_t mHaloId = 0;

protected:
    bool ReadCreatureRecord(std::istream& in);
    void WriteCreatureState(Buffer& out, bool savedGame) const;
    bool ReadCreatureState(Buffer& in, bool savedGame);
    void AcquireSounds();
    void ReleaseSounds();
    void Place();
    void Die();
    void Tick(float seconds);
    // An idle creature away from its last good spot: records the spot when it may stand there, else
    // gives its brain a walk out toward the ground a path would start from.
    void CheckStuck(float seconds);
    void UpdateEffects(float seconds);
    void UpdateLoopSound();
    void UpdateDamageOverTime(float seconds);
    void UpdateBlast(float seconds);
    void UpdateQuake(float seconds);
    void UpdateTerrify(float seconds);
    // Each enemy creature its brain sees close by, not yet terrified, becomes terrified of it.
    void TerrifyEnemies();
    void RestoreLoops(SoundCueId effectCue);
    void PlayAttack(uint32_t targetId, int32_t motion);
    // The melee rates capped by the attack motions' lengths; the ranged rate follows the second.
    void UpdateAttackRates();
    void UpdateMoveMotion();
    void ChooseMotion();
    void SendRuneMessage() const;
    float CurrentSpeed() const;

private:
    // Takes the brain over and lets it keep the flag of its being idle.
    void InstallBrain(std::unique_ptr<Brain> brain);
    void PostEvent(int32_t code, int32_t id);

    bool mbSoundsAcquired = false;
};

class Strider : public Creature
{
public:
    static constexpr uint32_t kKindBit = 0x20000000;
    Strider();
    Strider(const Strider& other);
    GameThing* Clone() const override;
};

class Floater : public Creature
{
public:
    static constexpr uint32_t kKindBit = 0x4000;
    Floater();
    Floater(const Floater& other);
    GameThing* Clone() const override;
};

class Crawler : public Creature
{
public:
    static constexpr uint32_t kKindBit = 0x800;
    Crawler();
    Crawler(const Crawler& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    // The creature, then its turret on its back.
    void Draw() override;
    // Where the turret stands: the offset on the crawler's back turned with it.
    Vector3 GetTurretPosition() const;

    static const Vector3 kTurretOffset;
    Quat mTurretOrientation;  // carried in the state, not drawn
    String mTurretModelName;
    Model* mTurretModel = nullptr;  // shared, not owned; null when none loaded
};

Creature* AsCreature(GameThing* thing);
