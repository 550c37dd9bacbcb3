// Kinds of scenery: plants that go up in smoke when removed, relics with a sound, anima crystals to pick
// up, and the enemy's mother ship that flees when badly hurt.
#pragma once

#include <cstdint>

#include "core/String.h"
#include "world/Scenery.h"

class Foliage : public Scenery
{
public:
    static constexpr uint32_t kKindBit = 0x2000000;
    Foliage();
    Foliage(const Foliage& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void SpawnDeathEffect() override;
};

class MarkerRelic : public Scenery
{
public:
    static constexpr uint32_t kKindBit = ThingKind::MarkerRelic;
    MarkerRelic();
    MarkerRelic(const MarkerRelic& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    String mSoundFile;
};

class AnimaCrystal : public Scenery
{
public:
    static constexpr uint32_t kKindBit = 0x4000000;
    AnimaCrystal();
    AnimaCrystal(const AnimaCrystal& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    void SetAnimaValue(int32_t amount) override;
    int16_t mAmount = 0;
    int16_t mColour = 0;
};

class MotherShip : public Scenery
{
public:
    static constexpr uint32_t kViewBit = 0x4;
    static constexpr int32_t kCampaignWonState = 39;
    MotherShip();
    MotherShip(const MotherShip& other);
    ~MotherShip() override;
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
    // Starts the flight: false (and nothing changes) when the departure motion cannot start.
    bool Depart();

    float mDepartureDelay = 0.0f;
    float mHurtThreshold = 0.0f;
    SoundCueId mFleeCue = 0;
    SoundCueId mDepartCue = 0;
    SoundCueId mTriggerCue = 0;
    uint8_t mbDeparting = 0;
    float mDepartureTimer = 0.0f;
    bool mbCountingDown = false;

private:
    bool mbCuesAcquired = false;
};
