// Test machinery for the thing classes: a ground given by a plane and a water level, class records
// read through message 78, and the saved and network states through a message buffer.
#pragma once

#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "common/math/Vector3.h"
#include "core/Buffer.h"
#include "tools/writers/KstWriter.h"
#include "world/GameThing.h"
#include "world/GroundQuery.h"
#include "world/ThingMessage.h"

namespace thingtest
{
// z = mHeight + mSlopeX * x + mSlopeY * y, with its unit normal; water at mWaterLevel.
class PlaneGround : public GroundQuery
{
public:
    float GetHeight(float x, float y) const override { return mHeight + mSlopeX * x + mSlopeY * y; }
    float GetFileHeight(float x, float y) const override { return GetHeight(x, y); }
    Vector3 GetFileNormal(float, float) const override
    {
        return Vector3(-mSlopeX, -mSlopeY, 1.0f).Normalized();
    }
    float GetWaterLevel() const override { return mWaterLevel; }

    float mHeight = 0.0f;
    float mSlopeX = 0.0f;
    float mSlopeY = 0.0f;
    float mWaterLevel = -1000.0f;
};

// Installs a ground for the life of the object.
class ScopedGround
{
public:
    explicit ScopedGround(GroundQuery* ground) : mPrevious(GetGroundQuery()) { SetGroundQuery(ground); }
    ~ScopedGround() { SetGroundQuery(mPrevious); }
    ScopedGround(const ScopedGround&) = delete;
    ScopedGround& operator=(const ScopedGround&) = delete;

private:
    GroundQuery* mPrevious;
};

// GameThing's part of a class record: id 7, player 2, at (100, 200, 30), collidable, radius 12,
// centre (0, 0, 5), model "box" of the given resource type.
inline std::string GameThingPart(int32_t rsrcType = 3)
{
    tools::GameThingRecord record;
    record.id = 7;
    record.playerId = 2;
    record.position = {100.0f, 200.0f, 30.0f};
    record.collisionType = CollisionType::Collidable | CollisionType::Sphere;
    record.collisionRadius = 12.0f;
    record.collisionCenter = {0.0f, 0.0f, 5.0f};
    record.rsrcType = rsrcType;
    record.rsrcName = "box";
    record.targetable = 1;
    std::string out;
    tools::AppendGameThingRecord(out, record);
    return out;
}

// Message 78 over the bytes; its result.
inline int32_t ReadRecord(GameThing& thing, const std::string& bytes)
{
    std::istringstream in(bytes, std::ios::binary);
    return thing.HandleMessage(ThingMsgReadRecord, &in, 0);
}

// What a thing writes for a state message (1 or 86).
inline std::string WriteState(GameThing& thing, uint32_t message)
{
    Buffer buffer(4096);
    thing.HandleMessage(message, &buffer, 0);
    return std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetLength());
}

// Reads a state message (2 or 87) from the bytes; the result, and in `used` how far the cursor went.
inline int32_t ReadState(GameThing& thing, uint32_t message, const std::string& bytes, size_t* used = nullptr)
{
    Buffer buffer(static_cast<uint16_t>(bytes.size()));
    buffer.Write(static_cast<uint16_t>(bytes.size()), bytes.data());
    buffer.Rewind();
    const int32_t result = thing.HandleMessage(message, &buffer, 0);
    if (used)
        *used = buffer.GetLength();
    return result;
}

inline float Angle(const Vector3& a, const Vector3& b)
{
    const float c = a.Normalized().Dot(b.Normalized());
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, c)));
}
}  // namespace thingtest
