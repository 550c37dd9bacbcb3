/*
 * Provides general and affine arithmetic on sixteen floats stored row by row, with row vectors on
 * the left and the translation in row 3. Constructors start from the identity or fill in column 3
 * themselves, then place a 3×3 rotation block. The general path runs from minors to cofactors to
 * the adjugate and Inverse. The rigid and scaled inverses share one transpose-based helper that is
 * much cheaper but demands a suitable upper block.
 */
#include "common/math/Matrix4.h"

#include <cstring>
#include <utility>

#include "common/math/MathCore.h"
#include "common/math/MathStream.h"
#include "common/math/RotationRows.h"
#include "common/math/Transform.h"

namespace
{
// Determinant of the 3×3 left after removing row `skipRow` and column `skipCol`.
float Minor(const float* m, int skipRow, int skipCol)
{
    float r[9];
    int n = 0;
    for (int row = 0; row < 4; ++row)
    {
        if (row == skipRow)
        {
            continue;
        }
        for (int col = 0; col < 4; ++col)
        {
            if (col != skipCol)
            {
                // Kept elements are packed in row order, so r ends as an ordinary 3×3. Skipping
                // row 0 and column 0 collects elements 5, 6, 7, 9, 10, 11, 13, 14 and 15.
                r[n++] = m[4 * row + col];
            }
        }
    }
    return r[0] * (r[4] * r[8] - r[5] * r[7]) - r[1] * (r[3] * r[8] - r[5] * r[6]) +
           r[2] * (r[3] * r[7] - r[4] * r[6]);
}

float Cofactor(const float* m, int row, int col)
{
    const float minor = Minor(m, row, col);
    // Signs alternate like a chessboard: (0, 0) keeps its sign and (0, 1) is negated.
    return ((row + col) % 2 == 0) ? minor : -minor;
}

// Writes only the upper 3×3 from nine packed floats. Row 3 and column 3 keep their values, so
// callers set the identity beforehand.
void SetRotationBlock(Matrix4& matrix, const float* r)
{
    for (int row = 0; row < 3; ++row)
    {
        for (int col = 0; col < 3; ++col)
        {
            matrix.m[4 * row + col] = r[3 * row + col];
        }
    }
}

// Upper 3×3 replaced by s·Rᵀ, translation by −t·R'.
void InvertWithTranspose(float* m, float s)
{
    // The transpose is built aside, since writing it straight into m would overwrite elements
    // still to be read.
    float r[9];
    for (int row = 0; row < 3; ++row)
    {
        for (int col = 0; col < 3; ++col)
        {
            r[3 * row + col] = s * m[4 * col + row];
        }
    }
    // Each new translation component needs all three old ones, so they are saved before the last
    // loop replaces them.
    const float t[3] = {m[12], m[13], m[14]};
    for (int row = 0; row < 3; ++row)
    {
        for (int col = 0; col < 3; ++col)
        {
            m[4 * row + col] = r[3 * row + col];
        }
    }
    for (int col = 0; col < 3; ++col)
    {
        // The old translation is undone after the linear part. For scale 2 and translation (6, 0,
        // 0), s is 0.25, the diagonal of r is 0.5 and the new translation is (-3, 0, 0).
        m[12 + col] = -(t[0] * r[col] + t[1] * r[3 + col] + t[2] * r[6 + col]);
    }
}
}  // namespace

Matrix4::Matrix4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
                 float m9, float m10, float m11, float m12, float m13, float m14, float m15)
    : m{m0, m1, m2, m3, m4, m5, m6, m7, m8, m9, m10, m11, m12, m13, m14, m15}
{
}

Matrix4::Matrix4(const Transform& t)
{
    for (int row = 0; row < 4; ++row)
    {
        for (int col = 0; col < 3; ++col)
        {
            // The transform holds four rows of three floats, the fourth being the translation, so
            // the source stride is 3 and the target stride 4.
            m[4 * row + col] = t.m[3 * row + col];
        }
        m[4 * row + 3] = row == 3 ? 1.0f : 0.0f;
    }
}

Matrix4::Matrix4(const Quat& q)
{
    SetIdentity();
    float r[9];
    QuatToRows(q, r);
    SetRotationBlock(*this, r);
}

Matrix4::Matrix4(const Vector3& axis, float angle) : Matrix4(Quat(axis, angle)) {}

Matrix4 Matrix4::FromTranslation(const Vector3& t)
{
    Matrix4 r;
    r.AddTranslation(t);
    return r;
}

Matrix4 Matrix4::FromEuler(const Vector3& angles)
{
    Matrix4 matrix;
    float r[9];
    EulerToRows(angles, r);
    SetRotationBlock(matrix, r);
    return matrix;
}

Matrix4 Matrix4::RotationOf(const Transform& t)
{
    Matrix4 matrix;
    SetRotationBlock(matrix, t.m);
    return matrix;
}

Matrix4 Matrix4::ZeroMatrix()
{
    Matrix4 r;
    // The default constructor yields the identity, which has to be cleared.
    std::memset(r.m, 0, sizeof r.m);
    return r;
}

void Matrix4::SetIdentity()
{
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(m, kIdentity, sizeof m);
}

Matrix4& Matrix4::operator*=(const Matrix4& b)
{
    // Each new element needs a whole old row, so the result is collected before m changes. That
    // also makes m *= m work.
    float r[16];
    for (int row = 0; row < 4; ++row)
    {
        for (int col = 0; col < 4; ++col)
        {
            r[4 * row + col] = m[4 * row] * b.m[col] + m[4 * row + 1] * b.m[4 + col] +
                               m[4 * row + 2] * b.m[8 + col] + m[4 * row + 3] * b.m[12 + col];
        }
    }
    std::memcpy(m, r, sizeof m);
    return *this;
}

Matrix4 operator*(const Matrix4& a, const Matrix4& b)
{
    Matrix4 r = a;
    r *= b;
    return r;
}

void Matrix4::MultiplyAffine(const Matrix4& b)
{
    float r[16];
    // Fills only the upper 3×3 of r, which starts uninitialised; the seven remaining elements must
    // be set below before the copy.
    MultiplyRows(m, 4, b.m, 4, r, 4);
    // This matrix acts first, so its translation passes through b as a point. m is still unchanged
    // here, even if b is *this.
    const Vector3 t = b.TransformPoint(GetTranslation());
    r[12] = t.x;
    r[13] = t.y;
    r[14] = t.z;
    r[3] = r[7] = r[11] = 0.0f;
    r[15] = 1.0f;
    std::memcpy(m, r, sizeof m);
}

Matrix4 Matrix4::AffineProduct(const Matrix4& b) const
{
    Matrix4 r = *this;
    r.MultiplyAffine(b);
    return r;
}

void Matrix4::Rotate(const Quat& q)
{
    *this *= Matrix4(q);
}

void Matrix4::RotateAxisAngle(const Vector3& axis, float angle)
{
    *this *= Matrix4(axis, angle);
}

void Matrix4::RotateEuler(const Vector3& angles)
{
    *this *= FromEuler(angles);
}

void Matrix4::Scale(const Vector3& v)
{
    // All four rows are scaled, translation included, because the scale acts after the existing
    // transform: translation (1, 2, 3) scaled by 2 becomes (2, 4, 6).
    for (int row = 0; row < 4; ++row)
    {
        m[4 * row] *= v.x;
        m[4 * row + 1] *= v.y;
        m[4 * row + 2] *= v.z;
    }
}

Vector4 Matrix4::TransformVector4(const Vector4& v) const
{
    float r[4];
    for (int col = 0; col < 4; ++col)
    {
        // v.w weights the translation row, so w = 0 leaves it out. The result is not divided by
        // its w.
        r[col] = v.x * m[col] + v.y * m[4 + col] + v.z * m[8 + col] + v.w * m[12 + col];
    }
    return Vector4(r[0], r[1], r[2], r[3]);
}

Vector4 Matrix4::MultiplyColumn(const Vector4& v) const
{
    float r[4];
    for (int row = 0; row < 4; ++row)
    {
        r[row] = m[4 * row] * v.x + m[4 * row + 1] * v.y + m[4 * row + 2] * v.z + m[4 * row + 3] * v.w;
    }
    return Vector4(r[0], r[1], r[2], r[3]);
}

Vector4 operator*(const Vector4& v, const Matrix4& m)
{
    return m.TransformVector4(v);
}

// For directions: the translation is left out. Any scale in the upper 3×3 still changes the
// length.
Vector3 Matrix4::RotateVector(const Vector3& v) const
{
    return Vector3(v.x * m[0] + v.y * m[4] + v.z * m[8], v.x * m[1] + v.y * m[5] + v.z * m[9],
                   v.x * m[2] + v.y * m[6] + v.z * m[10]);
}

Vector3 Matrix4::TransformPoint(const Vector3& p) const
{
    // Takes w as 1 and ignores column 3, so a projection needs TransformVector4 instead.
    return RotateVector(p) + GetTranslation();
}

Vector3 operator*(const Vector3& p, const Matrix4& m)
{
    return m.TransformPoint(p);
}

void Matrix4::AddTranslation(const Vector3& v)
{
    m[12] += v.x;
    m[13] += v.y;
    m[14] += v.z;
}

float Matrix4::Determinant() const
{
    float det = 0.0f;
    for (int col = 0; col < 4; ++col)
    {
        // Expansion along row 0, which makes the result valid for matrices that are not affine
        // too.
        det += m[col] * Cofactor(m, 0, col);
    }
    return det;
}

Matrix4 Matrix4::Adjugate() const
{
    Matrix4 a;
    for (int row = 0; row < 4; ++row)
    {
        for (int col = 0; col < 4; ++col)
        {
            // Storing at the swapped position does the transposing, so a * Adjugate(a) is the
            // determinant times the identity.
            a.m[4 * col + row] = Cofactor(m, row, col);
        }
    }
    return a;
}

Matrix4 Matrix4::Inverse() const
{
    const float det = Determinant();
    // Callers that may hold a singular matrix must recognise the all-zero result, as there is no
    // other signal.
    return IsZero(det) ? ZeroMatrix() : Adjugate() / det;
}

void Matrix4::InvertRigid()
{
    // Correct as an inverse only if the upper 3×3 is orthonormal and column 3 is (0, 0, 0, 1).
    InvertWithTranspose(m, 1.0f);
}

Matrix4 Matrix4::RigidInverse() const
{
    Matrix4 r = *this;
    r.InvertRigid();
    return r;
}

void Matrix4::InvertScaled()
{
    // The squared length of column 0 stands for the scale of all three axes, so the scale must be
    // uniform and not zero.
    InvertWithTranspose(m, 1.0f / (m[0] * m[0] + m[4] * m[4] + m[8] * m[8]));
}

Matrix4 Matrix4::ScaledInverse() const
{
    Matrix4 r = *this;
    r.InvertScaled();
    return r;
}

Vector4 Matrix4::TransformPlane(const Vector4& plane) const
{
    // Points are rows and planes are columns, so p·M times M⁻¹·plane equals p times plane, and
    // points on the plane stay on it. Moving by 5 along z turns (0, 0, 1, -2) into (0, 0, 1, -7),
    // that is z = 2 into z = 7. The normal is not rescaled to unit length.
    return Inverse().MultiplyColumn(plane);
}

Matrix4& Matrix4::Transpose()
{
    for (int row = 0; row < 4; ++row)
    {
        // Starting right of the diagonal swaps each pair once; a full loop would swap them back.
        for (int col = row + 1; col < 4; ++col)
        {
            std::swap(m[4 * row + col], m[4 * col + row]);
        }
    }
    return *this;
}

Matrix4 operator/(const Matrix4& a, float f)
{
    const float k = 1.0f / f;
    Matrix4 r = a;
    for (float& v : r.m)
    {
        v *= k;
    }
    return r;
}

void WriteMatrix4(std::ostream& out, const Matrix4& m)
{
    WriteFloats(out, m.m, 16);
}

bool ReadMatrix4(std::istream& in, Matrix4& m)
{
    return ReadFloats(in, m.m, 16);
}

std::ostream& operator<<(std::ostream& out, const Matrix4& m)
{
    out << '[';
    for (int row = 0; row < 4; ++row)
    {
        out << '<' << m.m[4 * row] << ',' << m.m[4 * row + 1] << ',' << m.m[4 * row + 2] << ','
            << m.m[4 * row + 3] << (row < 3 ? ">," : ">]");
    }
    return out;
}

std::istream& operator>>(std::istream& in, Matrix4& m)
{
    for (float& v : m.m)
    {
        ReadNumberSkippingPunctuation(in, v);
    }
    // Only the final row's bracket and the outer one are left after sixteen numbers.
    ExpectCloseBracket(in, '>');
    ExpectCloseBracket(in, ']');
    return in;
}
