/*
 * Writes an order as 23 fixed bytes plus 12 per waypoint and reads it back in the same field
 * order, so both methods must change together.
 */
#include "world/Order.h"

#include <algorithm>

#include "world/Record.h"

void Order::Save(ai::RecordWriter& out) const
{
    const size_t count = std::min<size_t>(waypoints.size(), kMaxWaypoints);
    out.PutI32(code);
    out.PutVector(position);
    out.PutI32(target);
    out.PutU8(flag);
    out.PutU16(static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i)
        out.PutVector(waypoints[i]);
}

bool Order::Load(ai::RecordReader& in)
{
    uint16_t count = 0;
    if (!in.GetI32(code) || !in.GetVector(position) || !in.GetI32(target) || !in.GetU8(flag) ||
        !in.GetU16(count))
        return false;
    // Checked before the resize: 3 waypoints need 36 bytes left.
    if (count > kMaxWaypoints || in.Remaining() < count * 12u)
        return in.Fail();
    waypoints.resize(count);
    for (Vector3& point : waypoints)
        in.GetVector(point);
    return in.Ok();
}
