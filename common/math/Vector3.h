// Three-component float vector: points, directions and velocities of the world (z is up).
#pragma once

#include <istream>
#include <ostream>

class Transform;

class Vector3
{
public:
    float x, y, z;

    // Leaves the components unset; construct from three zeros where zero is needed.
    Vector3() = default;
    constexpr Vector3(float ax, float ay, float az) : x(ax), y(ay), z(az) {}

    static const Vector3 UnitX;
    static const Vector3 UnitY;
    static const Vector3 UnitZ;
    static const Vector3 Zero;

    void Set(float ax, float ay, float az)
    {
        x = ax;
        y = ay;
        z = az;
    }

    Vector3& operator+=(const Vector3& o)
    {
        x += o.x;
        y += o.y;
        z += o.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& o)
    {
        x -= o.x;
        y -= o.y;
        z -= o.z;
        return *this;
    }
    Vector3& operator*=(float f)
    {
        x *= f;
        y *= f;
        z *= f;
        return *this;
    }
    Vector3& operator/=(float f) { return *this *= 1.0f / f; }
    // In place p·R + t.
    Vector3& operator*=(const Transform& t);

    Vector3 operator-() const { return Vector3(-x, -y, -z); }

    float Dot(const Vector3& o) const { return x * o.x + y * o.y + z * o.z; }
    Vector3 Cross(const Vector3& o) const
    {
        return Vector3(y * o.z - z * o.y, z * o.x - x * o.z, x * o.y - y * o.x);
    }
    float LengthSquared() const { return x * x + y * y + z * z; }
    float Length() const;
    float Distance(const Vector3& o) const;
    float DistanceSquared(const Vector3& o) const;

    // Scales to unit length; a vector of length exactly 0 is left unchanged.
    void Normalize();
    Vector3 Normalized() const;

    bool IsUnit() const;
    bool IsZero() const;
    bool IsEqual(const Vector3& o) const;
};

inline Vector3 operator+(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x + b.x, a.y + b.y, a.z + b.z);
}
inline Vector3 operator-(const Vector3& a, const Vector3& b)
{
    return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}
inline Vector3 operator*(float f, const Vector3& v)
{
    return Vector3(f * v.x, f * v.y, f * v.z);
}
inline Vector3 operator*(const Vector3& v, float f)
{
    return Vector3(v.x * f, v.y * f, v.z * f);
}
inline Vector3 operator/(const Vector3& v, float f)
{
    return v * (1.0f / f);
}
inline Vector3 CrossProduct(const Vector3& a, const Vector3& b)
{
    return a.Cross(b);
}

// Binary form: x, y, z as raw little-endian floats.
void WriteVector3(std::ostream& out, const Vector3& v);
bool ReadVector3(std::istream& in, Vector3& v);

// Text form "<x, y, z>"; input skips anything that is not a number.
std::ostream& operator<<(std::ostream& out, const Vector3& v);
std::istream& operator>>(std::istream& in, Vector3& v);
