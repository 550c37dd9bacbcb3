// What the world and the server ask of scenario markers that live with the other marker classes: the
// spawn point's taken byte, the observer point's view heading and the areas of rectangles and circles.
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

// A rectangle from the thing's position to its far corner.
class RectPlace
{
public:
    virtual ~RectPlace() = default;
    float mFarX = 0.0f;
    float mFarY = 0.0f;
};

// A circle of the radius around the thing's position.
class RadiusPlace
{
public:
    virtual ~RadiusPlace() = default;
    float mRadius = 0.0f;
};

// The marker a thing is, or null.
SpawnPlace* AsSpawnPlace(GameThing* thing);
ObserverView* AsObserverView(GameThing* thing);
RectPlace* AsRectPlace(GameThing* thing);
RadiusPlace* AsRadiusPlace(GameThing* thing);
