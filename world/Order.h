// An order given to a unit or building: what to do, where, to what, and the patrol route.
#pragma once

#include <cstdint>
#include <vector>

#include "common/math/Vector3.h"

namespace ai
{
class RecordReader;
class RecordWriter;
}  // namespace ai

enum OrderCode : int32_t
{
    OrderStop = 0,
    OrderAttack = 1,
    OrderGetRune = 2,
    OrderBuild = 3,
    OrderCollect = 4,
    OrderNone = 5,
    OrderGuardPosition = 6,
    OrderGuardObject = 7,
    OrderHeal = 8,
    OrderMove = 9,
    OrderPatrol = 10,
    OrderScatter = 11,
    OrderAbortTask = 12,
    OrderFrozen = 13,
    OrderDistracted = 14,
    OrderTraitor = 15,
    OrderTerrify = 16,
    OrderTerrified = 17,
    OrderHoldPosition = 18,
    OrderCodeCount = 19,
};

struct Order
{
    // A patrol route longer than this is refused by the readers.
    static constexpr uint16_t kMaxWaypoints = 256;
    // Record bytes without waypoints; each waypoint adds 12.
    static constexpr int kRecordBytes = 23;

    int32_t code = OrderStop;
    Vector3 position{0.0f, 0.0f, 0.0f};
    int32_t target = 0;
    std::vector<Vector3> waypoints;
    uint8_t flag = 0;

    void Save(ai::RecordWriter& out) const;
    // False on a short record or too many waypoints.
    bool Load(ai::RecordReader& in);
};
