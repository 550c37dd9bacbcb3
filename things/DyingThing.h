// Short-lived things: the body a creature leaves (DyingThing: its death motion, its anima crystal, a
// flattening end, perhaps a burst of fire and blood), and the scenario's one-shot spawners, the
// ObjectLauncher that throws things into the air and the RandomThing that rolls for one of three.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/String.h"
#include "sound/StandardCues.h"
#include "world/VObject.h"

class DyingThing : public VObject
{
public:
    static constexpr uint32_t kKindBit = 0x2000;
    DyingThing();
    DyingThing(const DyingThing& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void Draw() override;

    // Takes the dead thing's place and look; null: the body removes itself.
    void SpawnFor(GameThing* dead);
    void ShrinkStep();
    void LeaveCrystal();
    void EndDeath();

    String mCrystalName;
    float mStartLife = 0.0f;
    Vector3 mStartScale{1.0f, 1.0f, 1.0f};
    uint8_t mbDyingMotion = 0;
    int32_t mCreatureId = 0;
    uint8_t mbHidden = 0;
    uint8_t mbShrinks = 1;
    uint8_t mbBursts = 0;
    uint8_t mbCrystalLeft = 0;
    int16_t mAnima = 0;
};

// A scenario thing that acts once, on its first tick where the game is decided (the other machines receive
// what it made), and then leaves; its record ends with the cue it may sound.
class OneShotThing : public GameThing
{
public:
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;

    SoundCueId mCue = 0;
    String mCueName;

protected:
    explicit OneShotThing(uint32_t flag);
    OneShotThing(const OneShotThing& other) = default;
    virtual void Act() = 0;
    bool ReadCue(std::istream& in);
};

class ObjectLauncher : public OneShotThing
{
public:
    ObjectLauncher();
    ObjectLauncher(const ObjectLauncher& other) = default;
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    // Throws the things (deciding machine only), sounds the cue one time in three; then leaves.
    void Launch();

    String mNames[2];
    int32_t mCounts[2] = {};
    int32_t mMade = 0;
    bool mbCueSounded = false;

protected:
    void Act() override { Launch(); }
};

class RandomThing : public OneShotThing
{
public:
    RandomThing();
    RandomThing(const RandomThing& other) = default;
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    // The roll u picks template 1, 2 or 3 by the cumulative chances, or none; -1 for none.
    int32_t Pick(float u) const;
    void Roll(float u);

    String mNames[3];
    float mChances[3] = {};
    GameThing* mMade = nullptr;

protected:
    void Act() override;
};
