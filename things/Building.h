// The base of every structure a player raises: it grows from a placed site while its owner pays its
// anima cost over its build time, then builds one creature or rune at a time, decays when told to and
// leaves the world when destroyed.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "common/math/Vector3.h"
#include "core/String.h"
#include "world/Brain.h"
#include "world/Scenery.h"

class Buffer;

class Building : public Scenery
{
public:
    static constexpr uint32_t kKindBit = ThingKind::Building;
    static constexpr uint32_t kHiveKind = 0x80;
    static constexpr uint32_t kCreatureKind = ThingKind::Creature;
    static constexpr uint32_t kRuneKind = 0x800000;
    static constexpr float kFinished = 0.999f;
    static constexpr float kDone = 1.1f;
    static constexpr int kStateBytes = 92;
    static constexpr int kRecordBytes = 328;
    static constexpr int kBuildUpdateBytes = 23;

    Building();
    Building(const Building& other);
    ~Building() override;

    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void AdvanceMotionClock(float seconds) override;
    int32_t GetLevel() const override { return mLevel; }
    float GetRequiredAnima(int32_t colour) const override;
    float GetAnimaYield() const override;
    float* GetAnimaStore() override { return IsStore() ? mAnimaStored : nullptr; }
    const float* GetAnimaStoreCapacity() const override { return IsStore() ? mAnimaCapacity : nullptr; }

    bool IsFinished() const { return mBuildProgress >= kFinished; }
    // Finished and in play: holds its part of the owner's anima.
    bool IsStore() const { return IsFinished() && IsActive(); }
    // Starts building the template of that index (a creature or a rune); nothing without one.
    void BuildCreature(int32_t prototypeIndex);
    void CancelBuild();
    // Paid share of the creature or rune being built; 0 when idle.
    float GetCreatureBuildProgress() const;
    void SetFreeBuild(bool free) { mbFreeBuild = free; }
    // The building's brain; null until it is placed or spawned.
    Brain* GetBrain() const override { return mBrain.get(); }
    void MakeBrain();

    // One step of construction, of the creature build, and of decay.
    void ConstructionStep(float seconds);
    void CreatureBuildStep(float seconds);
    void UpdateDecay(float seconds);
    // When no motion plays: the work motion while a creature is built, else an idle one.
    void ChooseMotion();
    // Scales a named bone of the animated model to (scale, scale, scale); nothing without the model.
    void ScaleBone(const String& bone, float scale);
    // One log line for a bone the record names that the model does not have.
    void WarnMissingBone(const String& bone);

    // The dust of building work and the sparks of a creature being built (things/BuildingEffects.cpp).
    virtual void StartDebris();
    virtual void StopDebris();
    virtual void SpawnZots();
    virtual void RemoveLinkedThing();
    // A finished creature or rune leaves the building.
    virtual void ReleaseCreature(GameThing* creature);
    virtual void DeliverRune(GameThing* rune);

    // The building's part of the copied state, in its stored order.
    float mAnimaCapacity[3] = {};
    float mAnimaStored[3] = {};
    float mRequiredAnima[3] = {};
    float mBuildProgress = 1.0f;
    Vector3 mFullScale{1.0f, 1.0f, 1.0f};
    float mStartSize = 1.0f;
    float mBuildMotionStart = 0.0f;
    float mGrowThreshold = 1.0f;
    float mBuildTime = 1.0f;
    int32_t mLevel = 0;
    float mCostFactor = 1.0f;
    float mCreatureCostFactor = 1.0f;
    float mRange = 0.0f;
    float mNightFactor = 1.0f;
    bool mbFreeBuild = false;

    String mDisplayName;
    const VObject* mBuildPrototype = nullptr;
    int32_t mBuildPrototypeIndex = -1;
    bool mbConstructing = false;
    float mHitPointFraction = 0.0f;
    float mDecayTimer = -1.0f;
    float mAnimaPaid[3] = {};
    SoundCueId mHitSound = 0;
    SoundCueId mPlacedSound = 0;
    SoundCueId mCompleteSound = 0;
    SoundCueId mDeathSound = 0;
    SoundCueId mSelectSound = 0;
    SoundCueId mBuildLoopSound = 0;
    SoundCueId mBuiltSound = 0;
    int32_t mDustId = 0;
    int32_t mZotsKind = 0;
    int32_t mZotsId = 0;

protected:
    bool ReadBuildingRecord(std::istream& in);
    void WriteBuildingState(Buffer& out) const;
    bool ReadBuildingState(Buffer& in);
    void AcquireCues();
    void ReleaseCues();
    void Tick(float seconds);
    void ClientTick(float seconds);
    // Tells the owner's machine how far the creature build is.
    void SendBuildUpdate() const;
    // On the deciding machine: messages 93/94 mirror the constructing flag to the joining machines (94
    // with 1 once the building is finished).
    void NoteConstructing(bool before);
    // Full hit points, the finished mark, the dust gone.
    void FinishConstruction();
    // The size the build progress gives.
    void ScaleToProgress();

private:
    bool mbCuesAcquired = false;
    bool mbBoneWarned = false;
    std::unique_ptr<Brain> mBrain;
};

// The building a thing is, or null.
Building* AsBuilding(GameThing* thing);
