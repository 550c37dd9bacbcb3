/*
 * Creates, composes, interpolates and applies rotations held as four floats. Conversions from
 * matrices and Euler angles go through the shared 3×3 row routines, so they agree with the matrix
 * classes. Rotate and RotateByFactors divide by the squared length and accept quaternions that are
 * not unit, but Slerp reads a dot product as a cosine and needs unit inputs. In a product the
 * right factor acts first, the reverse of the row-vector matrices.
 */
#include "common/math/Quat.h"

#include <cmath>

#include "common/math/MathCore.h"
#include "common/math/MathStream.h"
#include "common/math/Matrix4.h"
#include "common/math/RotationRows.h"
#include "common/math/Transform.h"

namespace
{
constexpr float kPi = 3.1415927f;
}

Quat::Quat(const Vector3& axis, float angle)
{
    SetAxisAngle(axis, angle);
}

void Quat::Set(float ax, float ay, float az, float aw)
{
    x = ax;
    y = ay;
    z = az;
    w = aw;
}

void Quat::SetAxisAngle(const Vector3& axis, float angle)
{
    const float length = axis.Length();
    // Tested before the division below; an axis this short gives no usable direction.
    if (IsZero(length))
    {
        Set(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    const double half = static_cast<double>(angle) / 2.0;
    const float s = static_cast<float>(std::sin(half));
    const Vector3 unit = axis / length;
    // Half the angle is used because a quaternion acts on a vector from both sides. Axis (0, 0, 2)
    // with a quarter turn gives about (0, 0, 0.707, 0.707).
    Set(unit.x * s, unit.y * s, unit.z * s, static_cast<float>(std::cos(half)));
}

Quat Quat::FromTwoVectors(const Vector3& a, const Vector3& b)
{
    const Vector3 from = a.Normalized();
    const Vector3 to = b.Normalized();
    Vector3 axis = from.Cross(to);
    float s = axis.Length();
    // Rounding can push the length of the cross product just above 1, where asin would return NaN.
    if (s > 1.0f)
    {
        s = 1.0f;
    }
    float angle = static_cast<float>(std::asin(static_cast<double>(s)));
    // asin only yields 0 to π/2, so the sine alone cannot tell an angle from its supplement; the
    // sign of the dot product decides. Vectors 120° apart give asin 60° and a negative dot
    // product, so angle becomes 120° and other 60°.
    float other = kPi - angle;
    if (from.Dot(to) < 0.0f)
    {
        angle = other;
        other = kPi - angle;
    }
    if (IsZero(angle))
    {
        return Quat();
    }
    // The cross product is nearly zero here and gives no axis. (0, z, -y) is perpendicular to
    // from, but it vanishes when from lies along x, hence the z axis in that case.
    if (IsZero(other))
    {
        // Opposite directions: any axis perpendicular to a will do.
        axis = IsZero(from.y * from.y + from.z * from.z) ? Vector3(0.0f, 0.0f, 1.0f)
                                                         : Vector3(0.0f, from.z, -from.y);
    }
    axis.Normalize();
    Quat q(axis, angle);
    q.Normalize();
    return q;
}

void Quat::SetFromTwoVectors(const Vector3& a, const Vector3& b)
{
    *this = FromTwoVectors(a, b);
}

Quat Quat::FromMatrix(const Transform& t)
{
    // The stride is 3 for a Transform and 4 for a Matrix4. The block is expected to be a pure
    // rotation, without scale.
    return RowsToQuat(t.m, 3);
}

void Quat::SetFromMatrix(const Transform& t)
{
    *this = RowsToQuat(t.m, 3);
}

void Quat::SetFromMatrix(const Matrix4& m)
{
    *this = RowsToQuat(m.m, 4);
}

Quat Quat::FromEuler(const Vector3& angles)
{
    // Going through the rows keeps one definition of the angle order for quaternions and matrices
    // alike.
    float r[9];
    EulerToRows(angles, r);
    return RowsToQuat(r, 3);
}

Vector3 Quat::Rotate(const Vector3& v) const
{
    const float norm = NormSquared();
    if (norm == 0.0f)
    {
        return v;
    }
    const float k = 1.0f / norm;
    const float xx = x * x, yy = y * y, zz = z * z, ww = w * w;
    const float xy2 = 2.0f * x * y, xz2 = 2.0f * x * z, yz2 = 2.0f * y * z;
    const float zw2 = 2.0f * z * w, yw2 = 2.0f * y * w, xw2 = 2.0f * x * w;
    // The product q·(v, 0)·q⁻¹ written out. It gives the same vector as v times the Matrix3 built
    // from this quaternion.
    return Vector3(((xx + ww - zz - yy) * v.x + (xy2 - zw2) * v.y + (yw2 + xz2) * v.z) * k,
                   ((xy2 + zw2) * v.x + (ww + yy - xx - zz) * v.y + (yz2 - xw2) * v.z) * k,
                   ((xz2 - yw2) * v.x + (yz2 + xw2) * v.y + (ww + zz - yy - xx) * v.z) * k);
}

// The factors are a snapshot: after the quaternion changes they must be computed again before
// RotateByFactors uses them.
void Quat::GetRotationFactors(RotationFactors& rotationFactors) const
{
    rotationFactors.mA = x * x;
    rotationFactors.mB = y * y;
    rotationFactors.mC = z * z;
    rotationFactors.mD = w * w;
    rotationFactors.mXY2 = 2.0f * x * y;
    rotationFactors.mXZ2 = 2.0f * x * z;
    rotationFactors.mYZ2 = 2.0f * y * z;
    rotationFactors.mZW2 = 2.0f * z * w;
    rotationFactors.mYW2 = 2.0f * y * w;
    rotationFactors.mXW2 = 2.0f * x * w;
    if (MATH_CHECK(rotationFactors.mA + rotationFactors.mB + rotationFactors.mC + rotationFactors.mD != 0.0f))
    {
        rotationFactors.mInverseNorm =
            1.0f / (rotationFactors.mA + rotationFactors.mB + rotationFactors.mC + rotationFactors.mD);
    }
    else
    {
        // A zero quaternion rotates like the identity, as in Rotate.
        rotationFactors.mInverseNorm = 0.0f;
    }
}

Vector3 Quat::RotateByFactors(const RotationFactors& f, const Vector3& v)
{
    // Zero serves as the mark of a zero quaternion, since the reciprocal of an ordinary sum is not
    // zero.
    if (f.mInverseNorm == 0.0f)
    {
        return v;
    }
    const float k = f.mInverseNorm;
    return Vector3(
        ((f.mA + f.mD - f.mC - f.mB) * v.x + (f.mXY2 - f.mZW2) * v.y + (f.mYW2 + f.mXZ2) * v.z) * k,
        ((f.mXY2 + f.mZW2) * v.x + (f.mD + f.mB - f.mA - f.mC) * v.y + (f.mYZ2 - f.mXW2) * v.z) * k,
        ((f.mXZ2 - f.mYW2) * v.x + (f.mYZ2 + f.mXW2) * v.y + (f.mD + f.mC - f.mB - f.mA) * v.z) * k);
}

// (a * b).Rotate(v) equals a.Rotate(b.Rotate(v)), so the matrix of a * b is the matrix of b times
// the matrix of a.
Quat operator*(const Quat& a, const Quat& b)
{
    return Quat(
        b.w * a.x + a.w * b.x + (a.y * b.z - a.z * b.y), b.w * a.y + a.w * b.y + (a.z * b.x - a.x * b.z),
        b.w * a.z + a.w * b.z + (a.x * b.y - a.y * b.x), a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

Quat operator/(const Quat& a, const Quat& b)
{
    return a * b.Inverse();
}

Quat& Quat::operator*=(const Quat& o)
{
    *this = *this * o;
    return *this;
}

Quat& Quat::operator/=(const Quat& o)
{
    *this = *this / o;
    return *this;
}

Quat Quat::Inverse() const
{
    const float norm = NormSquared();
    // A zero quaternion has no inverse and yields zero, so dividing by one also gives zero.
    if (norm == 0.0f)
    {
        return Quat(0.0f, 0.0f, 0.0f, 0.0f);
    }
    const float k = 1.0f / norm;
    // The conjugate over the squared length; for a unit quaternion that is just the conjugate. (0,
    // 0, 0, 2) gives w = 2 / 4 = 0.5.
    return Quat(-x * k, -y * k, -z * k, w * k);
}

// The result stands for the same rotation, which lets Slerp and Lerp pick the nearer of the two
// signs.
void Quat::Negate()
{
    Set(-x, -y, -z, -w);
}

void Quat::Normalize()
{
    const double length = std::sqrt(static_cast<double>(NormSquared()));
    if (length == 0.0)
    {
        return;
    }
    const float l = static_cast<float>(length);
    Set(x / l, y / l, z / l, w / l);
}

Quat Quat::Slerp(const Quat& a, const Quat& b, float t)
{
    Quat from = a;
    float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // A negative dot product means the path would take the long way round. The start is flipped
    // rather than the end, so t = 0 may return -a while t = 1 returns b.
    if (c < 0.0f)
    {
        c = -c;
        from.Negate();
    }
    float s0, s1;
    // Nearly equal inputs make sin(omega) vanish, so plain linear weights replace the division by
    // it.
    if (IsZero(1.0f - c))
    {
        s0 = 1.0f - t;
        s1 = t;
    }
    else
    {
        const double omega = std::acos(static_cast<double>(c));
        const double sinOmega = std::sin(omega);
        // For omega = 90° and t = 0.5 both weights are sin 45° / sin 90°, about 0.707, which keeps
        // the result at unit length.
        s0 = static_cast<float>(std::sin((1.0 - t) * omega) / sinOmega);
        s1 = static_cast<float>(std::sin(t * omega) / sinOmega);
    }
    return Quat(s0 * from.x + s1 * b.x, s0 * from.y + s1 * b.y, s0 * from.z + s1 * b.z,
                s0 * from.w + s1 * b.w);
}

Quat Quat::Lerp(const Quat& a, const Quat& b, float t)
{
    Quat from = a;
    if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0.0f)
    {
        from.Negate();
    }
    // The result is not normalised: halfway between perpendicular quaternions its length is about
    // 0.707.
    return Quat(from.x + (b.x - from.x) * t, from.y + (b.y - from.y) * t, from.z + (b.z - from.z) * t,
                from.w + (b.w - from.w) * t);
}

Quat Quat::Exponential() const
{
    const float theta = Vector3(x, y, z).Length();
    // sin(theta) / theta tends to 1, which stands in when theta is too small to divide by. The w
    // component is not read.
    const float f = IsZero(theta) ? 1.0f : static_cast<float>(std::sin(static_cast<double>(theta)) / theta);
    return Quat(x * f, y * f, z * f, static_cast<float>(std::cos(static_cast<double>(theta))));
}

void Quat::Exp()
{
    *this = Exponential();
}

Quat Quat::Logarithm() const
{
    const float theta = Vector3(x, y, z).Length();
    // atan2 depends only on the ratio of theta to w, so the length of the quaternion drops out.
    // The result is the axis times half the rotation angle: a quarter turn about z gives about (0,
    // 0, 0.785, 0).
    const float a = static_cast<float>(std::atan2(static_cast<double>(theta), static_cast<double>(w)));
    const float f = theta > 0.0f ? a / theta : 0.0f;
    return Quat(x * f, y * f, z * f, 0.0f);
}

void Quat::Log()
{
    *this = Logarithm();
}

void Quat::GetTiltAxes(Vector3& a, Vector3& b) const
{
    const float length = static_cast<float>(std::sqrt(static_cast<double>(x * x + y * y)));
    // a is a unit vector in the xy plane perpendicular to (x, y). Without tilt that direction is
    // undefined, and the y axis is used.
    a = IsZero(length) ? Vector3(0.0f, 1.0f, 0.0f) : Vector3(-y / length, x / length, 0.0f);
    // b is the vector part of this quaternion times (a, 0); the scalar part is zero because a is
    // perpendicular to (x, y).
    b = Vector3(w * a.x - z * a.y, z * a.x + w * a.y, x * a.y - y * a.x);
    // Must follow the computation of b, which needs the unflipped a. The dot product of a and b is
    // w, so flipping a makes it positive.
    if (w < 0.0f)
    {
        a.x = -a.x;
        a.y = -a.y;
    }
}

void WriteQuat(std::ostream& out, const Quat& q)
{
    const float f[4] = {q.x, q.y, q.z, q.w};
    WriteFloats(out, f, 4);
}

bool ReadQuat(std::istream& in, Quat& q)
{
    // Read into a temporary so that a failed read leaves q unchanged. Unlike operator>>, nothing
    // is normalised.
    float f[4];
    if (!ReadFloats(in, f, 4))
    {
        return false;
    }
    q.Set(f[0], f[1], f[2], f[3]);
    return true;
}

std::ostream& operator<<(std::ostream& out, const Quat& q)
{
    return out << '<' << q.x << ", " << q.y << ", " << q.z << ", " << q.w << '>';
}

std::istream& operator>>(std::istream& in, Quat& q)
{
    ReadNumberSkippingPunctuation(in, q.x);
    ReadNumberSkippingPunctuation(in, q.y);
    ReadNumberSkippingPunctuation(in, q.z);
    ReadNumberSkippingPunctuation(in, q.w);
    ExpectCloseBracket(in, '>');
    // Printed decimals are rounded, so unit length has to be restored.
    q.Normalize();
    return in;
}
