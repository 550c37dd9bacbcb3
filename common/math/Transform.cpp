/*
 * Builds, combines, inverts and streams the 4×3 affine transform. Products go through operator*=,
 * which the Rotate methods share, so a new operation applies after what is already stored.
 * Inversion comes in three strengths: Inverse works for any non-singular matrix by way of Adjoint
 * and Determinant, while the rigid and scaled forms share a cheaper transpose helper that is right
 * only for restricted inputs. The fourth column (0, 0, 0, 1) is implied and not stored, and
 * several formulas below depend on it.
 */
#include "common/math/Transform.h"

#include <cstring>

#include "common/math/MathCore.h"
#include "common/math/MathStream.h"
#include "common/math/Matrix4.h"
#include "common/math/RotationRows.h"

namespace
{
// Determinant of a row-major 3×3.
float Determinant3(const float* r)
{
    return r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
           r[2] * (r[3] * r[7] - r[4] * r[6]);
}

// Rows 0-2 replaced by s·Rᵀ, translation by −t·R'.
void InvertWithTranspose(float* m, float s)
{
    // The transpose is built in a scratch array because writing into m directly would overwrite
    // elements still to be read.
    float r[9];
    for (int row = 0; row < 3; ++row)
    {
        for (int col = 0; col < 3; ++col)
        {
            r[3 * row + col] = s * m[3 * col + row];
        }
    }
    // The old translation is saved because the last loop writes m[9] to m[11] while every column
    // still needs all three old values.
    const float t[3] = {m[9], m[10], m[11]};
    std::memcpy(m, r, sizeof r);
    for (int col = 0; col < 3; ++col)
    {
        m[9 + col] = -(t[0] * r[col] + t[1] * r[3 + col] + t[2] * r[6 + col]);
    }
}
}  // namespace

// The arguments are in storage order, three per row, with the translation last.
Transform::Transform(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                     float m9, float m10, float m11)
    : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11}
{
}

Transform::Transform(const Vector3& translation)
{
    SetIdentity();
    AddTranslation(translation);
}

Transform::Transform(const Quat& q)
{
    *this = q;
}

Transform::Transform(float qx, float qy, float qz, float qw)
{
    *this = Quat(qx, qy, qz, qw);
}

Transform::Transform(const Vector3& axis, float angle)
{
    *this = Quat(axis, angle);
}

Transform::Transform(const Matrix4& matrix)
{
    // The fourth column is dropped, so a projective matrix loses its w terms. Row 3, column 1
    // moves from index 13 to index 10.
    for (int row = 0; row < 4; ++row)
    {
        for (int col = 0; col < 3; ++col)
        {
            m[3 * row + col] = matrix.m[4 * row + col];
        }
    }
}

Transform Transform::FromEuler(const Vector3& angles)
{
    // The default constructor has already zeroed the translation, so only the rotation rows need
    // filling.
    Transform t;
    EulerToRows(angles, t.m);
    return t;
}

Transform& Transform::operator=(const Quat& q)
{
    QuatToRows(q, m);
    // The quaternion constructors arrive here with m uninitialised, so the translation must be
    // cleared as well.
    ClearTranslation();
    return *this;
}

void Transform::SetIdentity()
{
    static const float kIdentity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    std::memcpy(m, kIdentity, sizeof m);
}

void Transform::SetRotation(const Quat& q)
{
    QuatToRows(q, m);
}

Transform Transform::RotationPart() const
{
    Transform t = *this;
    t.ClearTranslation();
    return t;
}

// Equals multiplying by a pure translation on the right: the offset is not turned by R.
void Transform::AddTranslation(const Vector3& v)
{
    m[9] += v.x;
    m[10] += v.y;
    m[11] += v.z;
}

void Transform::ClearTranslation()
{
    m[9] = m[10] = m[11] = 0.0f;
}

// The new translation is t·R(b) + t(b), which is this translation taken as a point through b.
// Everything is gathered in r before m is written, so b may be this same object.
Transform& Transform::operator*=(const Transform& b)
{
    float r[12];
    MultiplyRows(m, 3, b.m, 3, r, 3);
    const Vector3 t = b.TransformPoint(GetTranslation());
    r[9] = t.x;
    r[10] = t.y;
    r[11] = t.z;
    std::memcpy(m, r, sizeof m);
    return *this;
}

Transform operator*(const Transform& a, const Transform& b)
{
    Transform r = a;
    r *= b;
    return r;
}

// Multiplies on the right, so the translation turns too: (1, 0, 0) after a half turn about z
// becomes (-1, 0, 0). Use SetRotation to change R alone.
void Transform::Rotate(const Quat& q)
{
    *this *= Transform(q);
}

void Transform::RotateAxisAngle(const Vector3& axis, float angle)
{
    *this *= Transform(Quat(axis, angle));
}

void Transform::RotateEuler(const Vector3& angles)
{
    *this *= FromEuler(angles);
}

void Transform::Scale(const Vector3& v)
{
    // The loop covers row 3 too, because multiplying by diag(v) scales the translation as well: t
    // = (1, 2, 3) with v = (2, 2, 2) becomes (2, 4, 6).
    for (int row = 0; row < 4; ++row)
    {
        m[3 * row] *= v.x;
        m[3 * row + 1] *= v.y;
        m[3 * row + 2] *= v.z;
    }
}

// Lengths carry no sign, so a mirrored axis reports a positive scale.
Vector3 Transform::GetScale() const
{
    return Vector3(Vector3(m[0], m[3], m[6]).Length(), Vector3(m[1], m[4], m[7]).Length(),
                   Vector3(m[2], m[5], m[8]).Length());
}

void Transform::RemoveScale()
{
    // Scale also divides the translation by these lengths: with a uniform scale of 2, a t.x of 4
    // becomes 2.
    const Vector3 s = GetScale();
    // A collapsed axis stays collapsed rather than turning into infinities.
    auto inverse = [](float f) { return f != 0.0f ? 1.0f / f : 1.0f; };
    Scale(Vector3(inverse(s.x), inverse(s.y), inverse(s.z)));
}

// Applies all of R, scale included, and leaves out the translation; the result has unit length
// only if R preserves length.
Vector3 Transform::RotateVector(const Vector3& v) const
{
    return Vector3(v.x * m[0] + v.y * m[3] + v.z * m[6], v.x * m[1] + v.y * m[4] + v.z * m[7],
                   v.x * m[2] + v.y * m[5] + v.z * m[8]);
}

Vector3 Transform::TransformPoint(const Vector3& p) const
{
    return RotateVector(p) + GetTranslation();
}

Vector3 operator*(const Vector3& p, const Transform& t)
{
    return t.TransformPoint(p);
}

Vector4 operator*(const Vector4& v, const Transform& t)
{
    // The translation is weighted by w, so w = 1 moves a point and w = 0 leaves a direction
    // unmoved.
    const Vector3 r = t.RotateVector(Vector3(v.x, v.y, v.z)) + v.w * t.GetTranslation();
    return Vector4(r.x, r.y, r.z, v.w);
}

// Multiplies the matrix by v as a column, the opposite side from TransformPoint; the implied
// fourth column is what adds v.w to the last component.
Vector4 Transform::TransformColumn(const Vector4& v) const
{
    const Vector3 xyz(v.x, v.y, v.z);
    return Vector4(Vector3(m[0], m[1], m[2]).Dot(xyz), Vector3(m[3], m[4], m[5]).Dot(xyz),
                   Vector3(m[6], m[7], m[8]).Dot(xyz), GetTranslation().Dot(xyz) + v.w);
}

// A plane must go through the inverse so that p'·n' + d' equals p·n + d. Under a uniform scale of
// 2 the plane (1, 0, 0, -1) becomes (0.5, 0, 0, -1), which holds at x = 2. The normal is not
// renormalised.
Vector4 Transform::TransformPlane(const Vector4& plane) const
{
    return Inverse().TransformColumn(plane);
}

// With the implied last column this is also the determinant of the full 4×4; a negative value
// means R mirrors.
float Transform::Determinant() const
{
    return Determinant3(m);
}

Transform Transform::Adjoint() const
{
    // Each element is a cofactor of R, already transposed.
    Transform a;
    a.m[0] = m[4] * m[8] - m[5] * m[7];
    a.m[1] = m[2] * m[7] - m[1] * m[8];
    a.m[2] = m[1] * m[5] - m[2] * m[4];
    a.m[3] = m[5] * m[6] - m[3] * m[8];
    a.m[4] = m[0] * m[8] - m[2] * m[6];
    a.m[5] = m[2] * m[3] - m[0] * m[5];
    a.m[6] = m[3] * m[7] - m[4] * m[6];
    a.m[7] = m[1] * m[6] - m[0] * m[7];
    a.m[8] = m[0] * m[4] - m[1] * m[3];
    for (int col = 0; col < 3; ++col)
    {
        // Uses the undivided cofactors, so the translation carries the same factor of the
        // determinant as the rows and one division corrects both.
        a.m[9 + col] = -(m[9] * a.m[col] + m[10] * a.m[3 + col] + m[11] * a.m[6 + col]);
    }
    return a;
}

Transform Transform::Inverse() const
{
    const float det = Determinant();
    if (IsZero(det))
    {
        return Transform(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    // For R = diag(2, 2, 2) the adjoint has 4 on its diagonal and the determinant is 8, giving
    // 0.5.
    return Adjoint() / det;
}

void Transform::InvertRigid()
{
    InvertWithTranspose(m, 1.0f);
}

Transform Transform::RigidInverse() const
{
    Transform t = *this;
    t.InvertRigid();
    return t;
}

void Transform::InvertScaled()
{
    // For a rotation times k, the first column has squared length k², and Rᵀ / k² is the inverse:
    // with k = 2, an element 2 becomes 2 · 0.25 = 0.5. The column must not be zero.
    InvertWithTranspose(m, 1.0f / (m[0] * m[0] + m[3] * m[3] + m[6] * m[6]));
}

Transform Transform::ScaledInverse() const
{
    Transform t = *this;
    t.InvertScaled();
    return t;
}

Transform operator/(const Transform& t, float f)
{
    const float k = 1.0f / f;
    Transform r = t;
    // Covers the translation too, which Inverse relies on; f must not be zero.
    for (float& v : r.m)
    {
        v *= k;
    }
    return r;
}

// The eye must differ from the target and up must not be parallel to the view direction, otherwise
// an axis collapses to zero. The translation -axis·eye carries the eye to the origin.
void Transform::LookAt(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    Vector3 f = target - eye;
    f.Normalize();
    // Removes the part of up that lies along f, leaving a perpendicular: f = (0, 1, 0) with up =
    // (0, 1, 1) gives (0, 0, 1).
    Vector3 u = up - f * up.Dot(f);
    u.Normalize();
    // The two orders give opposite vectors, so the handedness setting flips the sign of the first
    // view coordinate.
    const Vector3 r = GetHandedness() ? f.Cross(u) : u.Cross(f);
    *this = Transform(r.x, u.x, f.x, r.y, u.y, f.y, r.z, u.z, f.z, -r.Dot(eye), -u.Dot(eye), -f.Dot(eye));
}

void WriteTransform(std::ostream& out, const Transform& t)
{
    WriteFloats(out, t.m, 12);
}

bool ReadTransform(std::istream& in, Transform& t)
{
    return ReadFloats(in, t.m, 12);
}

std::ostream& operator<<(std::ostream& out, const Transform& t)
{
    out << '[';
    for (int row = 0; row < 4; ++row)
    {
        out << '<' << t.m[3 * row] << ',' << t.m[3 * row + 1] << ',' << t.m[3 * row + 2]
            << (row < 3 ? ">," : ">]");
    }
    return out;
}

std::istream& operator>>(std::istream& in, Transform& t)
{
    // Numbers go straight into t, so those read before a failure stay there; callers must test the
    // stream.
    for (float& v : t.m)
    {
        ReadNumberSkippingPunctuation(in, v);
    }
    // Skipping punctuation only clears what stands before a number, so the brackets after the last
    // one are consumed here.
    ExpectCloseBracket(in, '>');
    ExpectCloseBracket(in, ']');
    return in;
}
