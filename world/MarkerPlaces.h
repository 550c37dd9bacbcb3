// What the world and the server ask of scenario markers that live with the other marker classes: the
// spawn point's taken byte, the observer point's view heading, the areas of rectangles and circles and
// the points of paths.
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

// A path of points (x, y) from the thing's position; a negative x ends it early.
class PathPlace
{
public:
    static constexpr int kMaxPoints = 5;
    virtual ~PathPlace() = default;
    float mPoints[kMaxPoints][2] = {};
    int32_t mPointCount = 0;
};

// The marker a thing is, or null.
SpawnPlace* AsSpawnPlace(GameThing* thing);
ObserverView* AsObserverView(GameThing* thing);
RectPlace* AsRectPlace(GameThing* thing);
RadiusPlace* AsRadiusPlace(GameThing* thing);
const RectPlace* AsRectPlace(const GameThing* thing);
const PathPlace* AsPathPlace(const GameThing* thing);
