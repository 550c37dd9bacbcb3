// 3×3 float matrix (row vectors): rotation blocks, and 2D affine transforms (linear part at 0, 1,
// 3, 4; translation at 6, 7).
#pragma once

#include <istream>
#include <ostream>

#include "common/math/Quat.h"
#include "common/math/Vector2.h"
#include "common/math/Vector3.h"

class Matrix4;
class Transform;

class Matrix3
{
public:
    // Element (r, c) at 3r + c.
    float m[9];

    Matrix3() { SetIdentity(); }
    Matrix3(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8);
    explicit Matrix3(const Matrix4& matrix);
    explicit Matrix3(const Transform& t);
    explicit Matrix3(const Quat& q);
    static Matrix3 FromEuler(const Vector3& angles);
    static Matrix3 ZeroMatrix();

    void SetIdentity();

    float Determinant() const;
    Matrix3 Adjugate() const;
    // All zeros when the determinant IsZero.
    Matrix3 Inverse() const;

    Matrix3& operator*=(const Matrix3& b);
    void Rotate(const Quat& q);
    void RotateAxisAngle(const Vector3& axis, float angle);
    void RotateEuler(const Vector3& angles);

    // M·v: row i · v.
    Vector3 MultiplyColumn(const Vector3& v) const;
    // Inverse()·v as a column.
    Vector3 InverseTimes(const Vector3& v) const;

    // 2D affine use.
    Vector2 TransformPoint2(const Vector2& p) const;
    Matrix3 AffineProduct2(const Matrix3& b) const;
    void InvertRigid2();
    void InvertScaled2();
};

Matrix3 operator*(const Matrix3& a, const Matrix3& b);
Matrix3 operator/(const Matrix3& a, float f);
// v·M (row vector)
Vector3 operator*(const Vector3& v, const Matrix3& m);

void WriteMatrix3(std::ostream& out, const Matrix3& m);
bool ReadMatrix3(std::istream& in, Matrix3& m);
std::ostream& operator<<(std::ostream& out, const Matrix3& m);
std::istream& operator>>(std::istream& in, Matrix3& m);
