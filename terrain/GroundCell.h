// The plane of a ground triangle as the height queries use it, and the square of the drawn ground a
// height was last found in, with its two triangles' planes: kept by whoever asks again and again near one
// place (a mover under its feet), it answers while the mesh is the one it was taken from (its epoch) and
// the point lies in the square.
#pragma once

#include <cstdint>

#include "common/math/Vector3.h"

struct GroundPlane
{
    Vector3 normal{0.0f, 0.0f, 1.0f};  // unit
    float offset = 0.0f;               // the normal's dot with a point of the plane
};

GroundPlane PlaneOfTriangle(const Vector3& a, const Vector3& b, const Vector3& c);
// Height at (px, py) on the plane; 0 for a near-vertical plane.
float HeightOnPlane(const GroundPlane& plane, float px, float py);

struct GroundCell
{
    uint32_t epoch = 0;  // 0 holds nothing
    float lowX = 0.0f;
    float lowY = 0.0f;
    float highX = 0.0f;
    float highY = 0.0f;
    GroundPlane lower;  // the triangle (corner 0, corner 1, corner 2)
    GroundPlane upper;  // the triangle (corner 0, corner 2, corner 3)

    // Half-open like the squares of the mesh.
    bool Holds(float x, float y) const { return lowX <= x && x < highX && lowY <= y && y < highY; }
    // A point on the diagonal lies on the upper triangle, as in the mesh's own search.
    float Height(float x, float y) const { return HeightOnPlane((y - lowY) < (x - lowX) ? lower : upper, x, y); }
};
