// Two-component float vector: points of outlines, paths and the 2D geometry tests.
#pragma once

#include <istream>
#include <ostream>

class Vector2
{
public:
    float x, y;

    Vector2() = default;
    constexpr Vector2(float ax, float ay) : x(ax), y(ay) {}

    void Set(float ax, float ay)
    {
        x = ax;
        y = ay;
    }

    Vector2& operator+=(const Vector2& o)
    {
        x += o.x;
        y += o.y;
        return *this;
    }
    Vector2& operator-=(const Vector2& o)
    {
        x -= o.x;
        y -= o.y;
        return *this;
    }
    Vector2& operator*=(float f)
    {
        x *= f;
        y *= f;
        return *this;
    }
    Vector2& operator/=(float f) { return *this *= 1.0f / f; }

    float Dot(const Vector2& o) const { return x * o.x + y * o.y; }
    // this.x·o.y − this.y·o.x
    float Cross(const Vector2& o) const { return x * o.y - y * o.x; }
    // 1, −1 or 0 by the sign of Cross.
    int CrossSign(const Vector2& o) const;
    float LengthSquared() const { return x * x + y * y; }
    float Length() const;
    float DistanceSquared(const Vector2& o) const;
    bool IsUnit() const;
    // Unit-length copy; the zero vector comes back unchanged.
    Vector2 Normalized() const;
    // Angle of other as seen from this point by a viewer facing along heading (radians).
    float BearingTo(const Vector2& other, float heading) const;
};

inline Vector2 operator+(const Vector2& a, const Vector2& b)
{
    return Vector2(a.x + b.x, a.y + b.y);
}
inline Vector2 operator-(const Vector2& a, const Vector2& b)
{
    return Vector2(a.x - b.x, a.y - b.y);
}
inline Vector2 operator*(const Vector2& v, float f)
{
    return Vector2(v.x * f, v.y * f);
}
inline Vector2 operator*(float f, const Vector2& v)
{
    return Vector2(v.x * f, v.y * f);
}
inline Vector2 operator/(const Vector2& v, float f)
{
    return v * (1.0f / f);
}

void WriteVector2(std::ostream& out, const Vector2& v);
bool ReadVector2(std::istream& in, Vector2& v);

// Text form "<x, y>".
std::ostream& operator<<(std::ostream& out, const Vector2& v);
std::istream& operator>>(std::istream& in, Vector2& v);
