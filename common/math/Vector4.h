// Four-component float vector: homogeneous points and planes for the view and projection maths.
#pragma once

#include <istream>
#include <ostream>

#include "common/math/Vector3.h"

class Matrix4;

class Vector4
{
public:
    float x, y, z, w;

    Vector4() = default;
    constexpr Vector4(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    // w = 0
    constexpr explicit Vector4(const Vector3& v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}

    // Row vector times the full 4×4.
    Vector4& operator*=(const Matrix4& m);
};

void WriteVector4(std::ostream& out, const Vector4& v);
bool ReadVector4(std::istream& in, Vector4& v);

// Text form "<x, y, z, w>".
std::ostream& operator<<(std::ostream& out, const Vector4& v);
std::istream& operator>>(std::istream& in, Vector4& v);
