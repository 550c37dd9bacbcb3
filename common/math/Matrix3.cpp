/*
 * Builds, combines and inverts nine-float matrices stored row by row. Vectors multiply from the
 * left, so in a product the left factor acts first. Rotations from a quaternion or Euler angles
 * are filled in by the shared row routines, and the Rotate methods append them through operator*=.
 * The methods ending in 2 treat the same floats as a planar transform. Inverse is general, whereas
 * InvertRigid2 and InvertScaled2 rely on the shape of the linear part.
 */
#include "common/math/Matrix3.h"

#include <cstring>

#include "common/math/MathCore.h"
#include "common/math/MathStream.h"
#include "common/math/Matrix4.h"
#include "common/math/RotationRows.h"
#include "common/math/Transform.h"

Matrix3::Matrix3(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8)
    : m{m0, m1, m2, m3, m4, m5, m6, m7, m8}
{
}

Matrix3::Matrix3(const Matrix4& matrix)
{
    for (int row = 0; row < 3; ++row)
    {
        for (int col = 0; col < 3; ++col)
        {
            m[3 * row + col] = matrix.m[4 * row + col];
        }
    }
}

Matrix3::Matrix3(const Transform& t)
{
    // A Transform stores rows of three floats, so its first nine are exactly the rotation block
    // and no stride conversion is needed.
    std::memcpy(m, t.m, sizeof m);
}

Matrix3::Matrix3(const Quat& q)
{
    QuatToRows(q, m);
}

Matrix3 Matrix3::FromEuler(const Vector3& angles)
{
    Matrix3 r;
    EulerToRows(angles, r.m);
    return r;
}

Matrix3 Matrix3::ZeroMatrix()
{
    return Matrix3(0, 0, 0, 0, 0, 0, 0, 0, 0);
}

void Matrix3::SetIdentity()
{
    *this = Matrix3(1, 0, 0, 0, 1, 0, 0, 0, 1);
}

float Matrix3::Determinant() const
{
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

Matrix3 Matrix3::Adjugate() const
{
    // Cofactors already in transposed order, so that M times this equals the determinant times the
    // identity.
    return Matrix3(m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                   m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                   m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]);
}

Matrix3 Matrix3::Inverse() const
{
    const float det = Determinant();
    // A singular matrix is reported only by the all-zero result; the test also keeps operator/
    // from dividing by zero.
    return IsZero(det) ? ZeroMatrix() : Adjugate() / det;
}

Matrix3& Matrix3::operator*=(const Matrix3& b)
{
    // The product goes to a temporary because MultiplyRows may not write over its inputs; this
    // also lets b be *this.
    float r[9];
    MultiplyRows(m, 3, b.m, 3, r, 3);
    std::memcpy(m, r, sizeof m);
    return *this;
}

Matrix3 operator*(const Matrix3& a, const Matrix3& b)
{
    Matrix3 r = a;
    r *= b;
    return r;
}

Matrix3 operator/(const Matrix3& a, float f)
{
    const float k = 1.0f / f;
    Matrix3 r = a;
    for (float& v : r.m)
    {
        v *= k;
    }
    return r;
}

void Matrix3::Rotate(const Quat& q)
{
    *this *= Matrix3(q);
}

void Matrix3::RotateAxisAngle(const Vector3& axis, float angle)
{
    *this *= Matrix3(Quat(axis, angle));
}

void Matrix3::RotateEuler(const Vector3& angles)
{
    *this *= FromEuler(angles);
}

Vector3 operator*(const Vector3& v, const Matrix3& a)
{
    const float* m = a.m;
    // Each result component is v dotted with a column, so v * (a * b) equals (v * a) * b.
    return Vector3(v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
                   v.x * m[2] + v.y * m[5] + v.z * m[8]);
}

Vector3 Matrix3::MultiplyColumn(const Vector3& v) const
{
    return Vector3(m[0] * v.x + m[1] * v.y + m[2] * v.z, m[3] * v.x + m[4] * v.y + m[5] * v.z,
                   m[6] * v.x + m[7] * v.y + m[8] * v.z);
}

Vector3 Matrix3::InverseTimes(const Vector3& v) const
{
    return Inverse().MultiplyColumn(v);
}

Vector2 Matrix3::TransformPoint2(const Vector2& p) const
{
    // Treats p as (x, y, 1) and ignores column 2. With translation (5, 0) and an identity linear
    // part, (1, 2) becomes (6, 2).
    return Vector2(p.x * m[0] + p.y * m[3] + m[6], p.x * m[1] + p.y * m[4] + m[7]);
}

Matrix3 Matrix3::AffineProduct2(const Matrix3& b) const
{
    // This matrix acts first, so its translation is carried through b as a point.
    const Vector2 t = b.TransformPoint2(Vector2(m[6], m[7]));
    return Matrix3(m[0] * b.m[0] + m[1] * b.m[3], m[0] * b.m[1] + m[1] * b.m[4], 0.0f,
                   m[3] * b.m[0] + m[4] * b.m[3], m[3] * b.m[1] + m[4] * b.m[4], 0.0f, t.x, t.y, 1.0f);
}

void Matrix3::InvertRigid2()
{
    // Valid only when the 2×2 part is orthonormal, so that its transpose is its inverse. The
    // values are copied first because the assignment overwrites them.
    const float l0 = m[0], l1 = m[3], l3 = m[1], l4 = m[4];
    const float tx = m[6], ty = m[7];
    *this = Matrix3(l0, l1, 0.0f, l3, l4, 0.0f, -(tx * l0 + ty * l3), -(tx * l1 + ty * l4), 1.0f);
}

void Matrix3::InvertScaled2()
{
    // For a rotation scaled uniformly by k, column 0 has squared length k², and the transpose
    // divided by k² is the inverse. With k = 2 a diagonal 2 becomes 2 / 4 = 0.5, and a translation
    // of 6 becomes -3. Column 0 must not be zero.
    const float s = 1.0f / (m[0] * m[0] + m[3] * m[3]);
    const float l0 = s * m[0], l1 = s * m[3], l3 = s * m[1], l4 = s * m[4];
    const float tx = m[6], ty = m[7];
    *this = Matrix3(l0, l1, 0.0f, l3, l4, 0.0f, -(tx * l0 + ty * l3), -(tx * l1 + ty * l4), 1.0f);
}

void WriteMatrix3(std::ostream& out, const Matrix3& m)
{
    WriteFloats(out, m.m, 9);
}

bool ReadMatrix3(std::istream& in, Matrix3& m)
{
    return ReadFloats(in, m.m, 9);
}

std::ostream& operator<<(std::ostream& out, const Matrix3& m)
{
    out << '[';
    for (int row = 0; row < 3; ++row)
    {
        out << '<' << m.m[3 * row] << ',' << m.m[3 * row + 1] << ',' << m.m[3 * row + 2]
            << (row < 2 ? ">," : ">]");
    }
    return out;
}

std::istream& operator>>(std::istream& in, Matrix3& m)
{
    for (float& v : m.m)
    {
        ReadNumberSkippingPunctuation(in, v);
    }
    // The last row's bracket and the outer one follow the ninth number, so they are consumed here,
    // in that order.
    ExpectCloseBracket(in, '>');
    ExpectCloseBracket(in, ']');
    return in;
}
