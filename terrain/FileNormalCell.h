// The square of the quadrant file a normal was last asked in, with its two triangles' normals: kept by
// whoever asks again and again near one place (a mover's frame), it answers while the file is the one it
// was taken from (its epoch) and the point lies in the square.
#pragma once

#include <cstdint>

#include "common/math/Vector3.h"

struct FileNormalCell
{
    uint32_t epoch = 0;  // 0 holds nothing
    float lowX = 0.0f;
    float lowY = 0.0f;
    float highX = 0.0f;
    float highY = 0.0f;
    Vector3 lower{0.0f, 0.0f, 1.0f};  // below the diagonal, the diagonal included
    Vector3 upper{0.0f, 0.0f, 1.0f};

    // Half-open like the file's squares.
    bool Holds(float x, float y) const { return lowX <= x && x < highX && lowY <= y && y < highY; }
    const Vector3& Normal(float x, float y) const { return (x - lowX) >= (y - lowY) ? lower : upper; }
};
