/*
 * Answers flat questions about rays, boxes and bytes for the terrain, with no state of its own.
 * The ray test first uses the sign of the direction to pick the sides ahead, then checks that the
 * ray's line passes between the two ends of such a side.
 */
#include "terrain/TerrainGeometry.h"

namespace
{
// Which side of the ray's line a corner lies on.
float SideOf(const Vector3& p, const Vector3& d, const Vector3& c)
{
    return d.x * (c.y - p.y) - d.y * (c.x - p.x);
}

bool Opposite(const Vector3& p, const Vector3& d, const Vector3& a, const Vector3& b)
{
    // The product is negative only when the corners lie strictly on opposite sides; a line through
    // a corner gives 0 and does not count.
    return SideOf(p, d, a) * SideOf(p, d, b) < 0.0f;
}
}  // namespace

int GetCellExitEdge(const Vector3& p, const Vector3& d, const Vector3 corners[4], float& t)
{
    int side = -1;
    // The distance is in multiples of d. From (4, 4) along (1, 0) in a cell from 0 to 16, side 1
    // is left at (16 - 4) / 1 = 12.
    float distance = t;
    if (d.y < 0.0f && Opposite(p, d, corners[0], corners[1]))
    {
        side = 0;
        distance = (corners[0].y - p.y) / d.y;
    }
    else if (d.y > 0.0001f && Opposite(p, d, corners[3], corners[2]))
    {
        side = 2;
        distance = (corners[2].y - p.y) / d.y;
    }
    // An exit through the x sides wins over one through the y sides.
    if (d.x < 0.0f && Opposite(p, d, corners[3], corners[0]))
    {
        side = 3;
        distance = (corners[0].x - p.x) / d.x;
    }
    else if (d.x > 0.0001f && Opposite(p, d, corners[2], corners[1]))
    {
        side = 1;
        distance = (corners[2].x - p.x) / d.x;
    }
    if (side >= 0)
        t = distance;
    return side;
}

bool IsPointInBox(const Vector2& low, const Vector2& high, const Vector2& p)
{
    return low.x <= p.x && p.x <= high.x && low.y <= p.y && p.y <= high.y;
}

bool BoxesOverlap(const Vector2& lowA, const Vector2& highA, const Vector2& lowB, const Vector2& highB)
{
    return lowA.x <= highB.x && lowB.x <= highA.x && lowA.y <= highB.y && lowB.y <= highA.y;
}

uint32_t PackBytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(b) << 16) |
           (static_cast<uint32_t>(c) << 8) | static_cast<uint32_t>(d);
}
