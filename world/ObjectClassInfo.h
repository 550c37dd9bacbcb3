// Per-model records that unit and building construction look up by model name: three integers and the
// offset of the model's launch or build point.
#pragma once

#include <cstdint>
#include <string>

#include "common/math/Vector3.h"

class ObjectClassInfo
{
public:
    ObjectClassInfo() = default;
    ObjectClassInfo(int32_t first, int32_t second, int32_t third, const Vector3& offset)
        : mFirst(first), mSecond(second), mThird(third), mOffset(offset)
    {
    }
    ObjectClassInfo(const ObjectClassInfo&) = default;
    ObjectClassInfo& operator=(const ObjectClassInfo&) = default;
    virtual ~ObjectClassInfo() = default;

    int32_t mFirst = -1;
    int32_t mSecond = -1;
    int32_t mThird = -1;
    Vector3 mOffset{0.0f, 0.0f, 0.0f};
};

// Stores the record under the name; a name already present throws std::runtime_error("AddObjectClassInfo -
// Failed to add object class info to map."). Answers the stored record.
ObjectClassInfo* AddObjectClassInfo(const std::string& name, int32_t first, int32_t second, int32_t third,
                                    const Vector3& offset);
// The offset stored under the name (the game's own rows are there from the first use); a missing name throws
// std::runtime_error("ObjectClassInfo not found.").
Vector3* GetObjectClassInfo(const std::string& name);
