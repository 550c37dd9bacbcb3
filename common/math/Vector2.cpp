/*
 * Supplies the measuring, angle and stream operations of the 2D vector that are not inline in its
 * header.
 */
#include "common/math/Vector2.h"

#include <cmath>

#include "common/math/MathCore.h"
#include "common/math/MathStream.h"

// Positive when o lies counter-clockwise of this vector, with x right and y up; the test against
// zero is exact.
int Vector2::CrossSign(const Vector2& o) const
{
    const float c = Cross(o);
    return c > 0.0f ? 1 : (c < 0.0f ? -1 : 0);
}

float Vector2::Length() const
{
    return static_cast<float>(std::sqrt(static_cast<double>(LengthSquared())));
}

float Vector2::DistanceSquared(const Vector2& o) const
{
    return (*this - o).LengthSquared();
}

bool Vector2::IsUnit() const
{
    return IsZero(1.0f - Length());
}

Vector2 Vector2::Normalized() const
{
    // Only an exact zero is caught, so very short vectors are still scaled up.
    const float length = Length();
    return length != 0.0f ? *this / length : *this;
}

float Vector2::BearingTo(const Vector2& other, float heading) const
{
    const Vector2 d = other - *this;
    const double c = std::cos(static_cast<double>(heading));
    const double s = std::sin(static_cast<double>(heading));
    // The difference is turned by -heading before the angle is taken, so 0 means straight ahead
    // and the result stays within -π to π. With heading 0, a point at +y gives π/2.
    return static_cast<float>(std::atan2(-d.x * s + d.y * c, d.x * c + d.y * s));
}

void WriteVector2(std::ostream& out, const Vector2& v)
{
    const float f[2] = {v.x, v.y};
    WriteFloats(out, f, 2);
}

bool ReadVector2(std::istream& in, Vector2& v)
{
    // Read into a temporary so that v keeps its value on failure.
    float f[2];
    if (!ReadFloats(in, f, 2))
    {
        return false;
    }
    v.Set(f[0], f[1]);
    return true;
}

std::ostream& operator<<(std::ostream& out, const Vector2& v)
{
    return out << '<' << v.x << ", " << v.y << '>';
}

std::istream& operator>>(std::istream& in, Vector2& v)
{
    ReadNumberSkippingPunctuation(in, v.x);
    ReadNumberSkippingPunctuation(in, v.y);
    ExpectCloseBracket(in, '>');
    return in;
}
