// 4×4 float matrix (row vectors): the renderer's view and projection set-up and the terrain's
// transforms. An affine one has column 3 = (0, 0, 0, 1) and its translation in row 3.
#pragma once

#include <istream>
#include <ostream>

#include "common/math/Quat.h"
#include "common/math/Vector3.h"
#include "common/math/Vector4.h"

class Transform;

class Matrix4
{
public:
    // Element (r, c) at 4r + c.
    float m[16];

    Matrix4() { SetIdentity(); }
    Matrix4(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
            float m9, float m10, float m11, float m12, float m13, float m14, float m15);
    // Rows 0-3 of the transform, column 3 = (0, 0, 0, 1).
    explicit Matrix4(const Transform& t);
    explicit Matrix4(const Quat& q);
    Matrix4(const Vector3& axis, float angle);
    static Matrix4 FromTranslation(const Vector3& t);
    static Matrix4 FromEuler(const Vector3& angles);
    // R of the transform only; row 3 = (0, 0, 0, 1).
    static Matrix4 RotationOf(const Transform& t);
    static Matrix4 ZeroMatrix();

    void SetIdentity();

    // Full 4×4 products.
    Matrix4& operator*=(const Matrix4& b);
    // Both operands taken as affine (column 3 ignored); the result's column 3 is (0, 0, 0, 1).
    void MultiplyAffine(const Matrix4& b);
    Matrix4 AffineProduct(const Matrix4& b) const;

    void Rotate(const Quat& q);
    void RotateAxisAngle(const Vector3& axis, float angle);
    void RotateEuler(const Vector3& angles);
    // this = this·diag(v.x, v.y, v.z, 1)
    void Scale(const Vector3& v);

    // Row vector times the full matrix.
    Vector4 TransformVector4(const Vector4& v) const;
    // Matrix times a column vector.
    Vector4 MultiplyColumn(const Vector4& v) const;
    // v times the upper 3×3.
    Vector3 RotateVector(const Vector3& v) const;
    // p times the upper 3×3 plus row 3.
    Vector3 TransformPoint(const Vector3& p) const;

    void AddTranslation(const Vector3& v);
    Vector3 GetTranslation() const { return Vector3(m[12], m[13], m[14]); }

    float Determinant() const;
    // The 16 cofactors, transposed, not divided.
    Matrix4 Adjugate() const;
    // All zeros when the determinant IsZero.
    Matrix4 Inverse() const;
    // Upper 3×3 becomes Rᵀ and the translation −t·Rᵀ; column 3 unchanged.
    void InvertRigid();
    Matrix4 RigidInverse() const;
    void InvertScaled();
    Matrix4 ScaledInverse() const;
    // A plane (n, d) carried through the inverse.
    Vector4 TransformPlane(const Vector4& plane) const;

    // Swaps rows and columns in place.
    Matrix4& Transpose();
};

Matrix4 operator*(const Matrix4& a, const Matrix4& b);
Matrix4 operator/(const Matrix4& a, float f);
Vector4 operator*(const Vector4& v, const Matrix4& m);
// A point: p times the upper 3×3 plus row 3.
Vector3 operator*(const Vector3& p, const Matrix4& m);

void WriteMatrix4(std::ostream& out, const Matrix4& m);
bool ReadMatrix4(std::istream& in, Matrix4& m);
std::ostream& operator<<(std::ostream& out, const Matrix4& m);
std::istream& operator>>(std::istream& in, Matrix4& m);
