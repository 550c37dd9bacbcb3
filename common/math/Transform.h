// The 4×3 affine transform every model, bone, camera and thing carries: rows 0-2 the linear part R,
// row 3 the translation t; points are row vectors, p' = p·R + t, and A·B applies A first.
#pragma once

#include <istream>
#include <ostream>

#include "common/math/Quat.h"
#include "common/math/Vector3.h"
#include "common/math/Vector4.h"

class Matrix4;

class Transform
{
public:
    // Element (row r, column c) at 3r + c.
    float m[12];

    Transform() { SetIdentity(); }
    Transform(float m0, float m1, float m2, float m3, float m4, float m5, float m6, float m7, float m8,
              float m9, float m10, float m11);
    // Identity rotation with the given translation.
    explicit Transform(const Vector3& translation);
    explicit Transform(const Quat& q);
    Transform(float qx, float qy, float qz, float qw);
    Transform(const Vector3& axis, float angle);
    explicit Transform(const Matrix4& matrix);
    static Transform FromEuler(const Vector3& angles);

    Transform& operator=(const Quat& q);

    void SetIdentity();
    // Overwrites R with the quaternion's rotation; t is kept.
    void SetRotation(const Quat& q);
    Transform RotationPart() const;

    void AddTranslation(const Vector3& v);
    Vector3 GetTranslation() const { return Vector3(m[9], m[10], m[11]); }
    void ClearTranslation();

    // this = this·b
    Transform& operator*=(const Transform& b);
    void Rotate(const Quat& q);
    void RotateAxisAngle(const Vector3& axis, float angle);
    void RotateEuler(const Vector3& angles);
    // this = this·diag(v)
    void Scale(const Vector3& v);
    // Lengths of the columns of R.
    Vector3 GetScale() const;
    void RemoveScale();

    Vector3 RotateVector(const Vector3& v) const;
    Vector3 TransformPoint(const Vector3& p) const;
    // (R row i · v.xyz for i = 0..2, t·v.xyz + v.w)
    Vector4 TransformColumn(const Vector4& v) const;
    // A plane (n, d) carried through the inverse.
    Vector4 TransformPlane(const Vector4& plane) const;

    float Determinant() const;
    // The adjugate of [R 0; t 1], not divided by the determinant.
    Transform Adjoint() const;
    // All zeros when the determinant IsZero.
    Transform Inverse() const;
    // Exact for a rotation without scale.
    void InvertRigid();
    Transform RigidInverse() const;
    // Exact for a rotation times a uniform scale.
    void InvertScaled();
    Transform ScaledInverse() const;

    // The camera's view transform: columns r, u, f.
    void LookAt(const Vector3& eye, const Vector3& target, const Vector3& up);
};

Transform operator*(const Transform& a, const Transform& b);
Transform operator/(const Transform& t, float f);
// p·R + t
Vector3 operator*(const Vector3& p, const Transform& t);
// (v.xyz·R + v.w·t, v.w)
Vector4 operator*(const Vector4& v, const Transform& t);

void WriteTransform(std::ostream& out, const Transform& t);
bool ReadTransform(std::istream& in, Transform& t);

// Text form "[<a,b,c>,<a,b,c>,<a,b,c>,<a,b,c>]".
std::ostream& operator<<(std::ostream& out, const Transform& t);
std::istream& operator>>(std::istream& in, Transform& t);
