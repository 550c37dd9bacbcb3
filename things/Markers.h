// Invisible things a scenario places for its script, the start of the game and the AI: named points,
// observer points, spawn points, circles, rectangles and paths, and the random ambient sound.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "sound/StandardCues.h"
#include "world/GameThing.h"
#include "world/MarkerPlaces.h"

class Buffer;

class KeyPoint : public GameThing
{
public:
    static constexpr uint32_t kKindBit = 0x80000;
    KeyPoint();
    KeyPoint(const KeyPoint& other);
    GameThing* Clone() const override;
};

class ObserverPoint : public KeyPoint, public ObserverView
{
public:
    ObserverPoint();
    ObserverPoint(const ObserverPoint& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
};

class SpawnPoint : public KeyPoint, public SpawnPlace
{
public:
    SpawnPoint();
    // Copies start untaken.
    SpawnPoint(const SpawnPoint& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
};

class KeyRadius : public KeyPoint, public RadiusPlace
{
public:
    static constexpr uint32_t kKindBit = ThingKind::KeyRadius;
    KeyRadius();
    KeyRadius(const KeyRadius& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
};

class KeyRect : public KeyPoint, public RectPlace
{
public:
    static constexpr uint32_t kKindBit = ThingKind::KeyRect;
    KeyRect();
    KeyRect(const KeyRect& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
};

class KeyPath : public KeyPoint, public PathPlace
{
public:
    static constexpr uint32_t kKindBit = ThingKind::KeyPath;
    KeyPath();
    KeyPath(const KeyPath& other);
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;
};

class RandomSound : public GameThing
{
public:
    static constexpr uint32_t kFlag = 0x40000;  // in the flags word
    RandomSound();
    RandomSound(const RandomSound& other);
    ~RandomSound() override;
    GameThing* Clone() const override;
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override;

    // One try at sounding: the cue plays somewhere within the radius once the random wait has passed
    // since it last fell silent, unless it already sounds nearer the listener.
    void TrySound();

    SoundCueId mCue = 0;
    float mMeanInterval = 0.0f;
    float mCheckTimer = 0.0f;
    uint32_t mLastSilence = 0;  // game milliseconds
    uint8_t mbSounding = 0;
    bool mbAcquired = false;
};

// The map's side in world units, for the markers' stored y.
float MarkerWorldSide();
