// What the world asks of two scenario markers that live with the other marker classes: the spawn
// point's taken byte and the observer point's view heading.
#pragma once

#include <cstdint>

class GameThing;

class SpawnPlace
{
public:
    static constexpr uint32_t kKindBit = 0x200000;
    virtual ~SpawnPlace() = default;
    uint8_t mTaken = 0;
};

class ObserverView
{
public:
    static constexpr uint32_t kKindBit = 0x100000;
    virtual ~ObserverView() = default;
    float mViewHeading = 0.0f;
};

// The marker a thing is, or null.
SpawnPlace* AsSpawnPlace(GameThing* thing);
ObserverView* AsObserverView(GameThing* thing);
