/*
 * Holds the axis constants and the out-of-line length, comparison, transform and stream operations
 * of the 3D vector.
 */
#include "common/math/Vector3.h"

#include <cmath>

#include "common/math/MathCore.h"
#include "common/math/MathStream.h"
#include "common/math/Transform.h"

// The constexpr constructor makes these constant-initialised, so other static initialisers may use
// them whatever the order of translation units.
const Vector3 Vector3::UnitX(1.0f, 0.0f, 0.0f);
const Vector3 Vector3::UnitY(0.0f, 1.0f, 0.0f);
const Vector3 Vector3::UnitZ(0.0f, 0.0f, 1.0f);
const Vector3 Vector3::Zero(0.0f, 0.0f, 0.0f);

// Adds the translation as well, so it suits points; use Transform::RotateVector for directions.
Vector3& Vector3::operator*=(const Transform& t)
{
    *this = t.TransformPoint(*this);
    return *this;
}

float Vector3::Length() const
{
    return static_cast<float>(std::sqrt(static_cast<double>(LengthSquared())));
}

float Vector3::Distance(const Vector3& o) const
{
    return (*this - o).Length();
}

float Vector3::DistanceSquared(const Vector3& o) const
{
    return (*this - o).LengthSquared();
}

void Vector3::Normalize()
{
    const float length = Length();
    // Avoids dividing by zero. Callers such as Transform::LookAt can therefore get a zero vector
    // back instead of a unit one.
    if (length != 0.0f)
    {
        *this *= 1.0f / length;
    }
}

Vector3 Vector3::Normalized() const
{
    Vector3 v = *this;
    v.Normalize();
    return v;
}

bool Vector3::IsUnit() const
{
    // The leading :: is required: inside the class, plain IsZero names the member, which takes no
    // argument.
    return ::IsZero(1.0f - Length());
}

bool Vector3::IsZero() const
{
    return ::IsZero(x) && ::IsZero(y) && ::IsZero(z);
}

// Compares each component within the tolerance of IsZero, so equality here is not transitive.
bool Vector3::IsEqual(const Vector3& o) const
{
    return ::IsZero(x - o.x) && ::IsZero(y - o.y) && ::IsZero(z - o.z);
}

void WriteVector3(std::ostream& out, const Vector3& v)
{
    const float f[3] = {v.x, v.y, v.z};
    WriteFloats(out, f, 3);
}

bool ReadVector3(std::istream& in, Vector3& v)
{
    // The temporary keeps v intact if the read fails.
    float f[3];
    if (!ReadFloats(in, f, 3))
    {
        return false;
    }
    v.Set(f[0], f[1], f[2]);
    return true;
}

std::ostream& operator<<(std::ostream& out, const Vector3& v)
{
    return out << '<' << v.x << ", " << v.y << ", " << v.z << '>';
}

std::istream& operator>>(std::istream& in, Vector3& v)
{
    // Unlike the binary read, this fills v one component at a time, so a failure can leave it
    // partly changed.
    ReadNumberSkippingPunctuation(in, v.x);
    ReadNumberSkippingPunctuation(in, v.y);
    ReadNumberSkippingPunctuation(in, v.z);
    ExpectCloseBracket(in, '>');
    return in;
}
