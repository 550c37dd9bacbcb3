/*
 * Turns three corners into a unit normal and offset, then solves that plane for z.
 */
#include "terrain/GroundCell.h"

GroundPlane PlaneOfTriangle(const Vector3& a, const Vector3& b, const Vector3& c)
{
    GroundPlane plane;
    plane.normal = (b - a).Cross(c - a);
    plane.normal.Normalize();
    const Vector3& n = plane.normal;
    plane.offset = n.z * a.z + n.y * a.y + n.x * a.x;
    return plane;
}

float HeightOnPlane(const GroundPlane& plane, float px, float py)
{
    const Vector3& n = plane.normal;
    // Squared, so downward normals pass too; |n.z| up to about 0.032 gives 0 instead of a huge
    // quotient.
    if (n.z * n.z <= 0.001f)
        return 0.0f;
    return (plane.offset - n.x * px - n.y * py) / n.z;
}
