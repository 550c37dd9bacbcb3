// Quaternion (x, y, z, w; w the scalar part): orientations of models, bones, cameras and things.
#pragma once

#include <istream>
#include <ostream>

#include "common/math/Vector3.h"

class Transform;
class Matrix4;

// Products of a quaternion precomputed for rotating many vectors.
struct RotationFactors
{
    float mA, mB, mC, mD;                      // x², y², z², w²
    float mXY2, mXZ2, mYZ2, mZW2, mYW2, mXW2;  // doubled products
    float mInverseNorm;                        // 1 / (mA + mB + mC + mD)
};

class Quat
{
public:
    float x, y, z, w;

    // The identity.
    constexpr Quat() : x(0.0f), y(0.0f), z(0.0f), w(1.0f) {}
    constexpr Quat(float ax, float ay, float az, float aw) : x(ax), y(ay), z(az), w(aw) {}
    // The pure quaternion (v, 0).
    constexpr explicit Quat(const Vector3& v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}
    // Rotation by angle (radians) about axis; the identity for an axis of (nearly) zero length.
    Quat(const Vector3& axis, float angle);

    void Set(float ax, float ay, float az, float aw);
    void SetAxisAngle(const Vector3& axis, float angle);

    // The rotation that turns direction a onto direction b.
    static Quat FromTwoVectors(const Vector3& a, const Vector3& b);
    void SetFromTwoVectors(const Vector3& a, const Vector3& b);

    // From the rotation part of a transform or the upper 3×3 of a matrix.
    static Quat FromMatrix(const Transform& t);
    void SetFromMatrix(const Transform& t);
    void SetFromMatrix(const Matrix4& m);
    // Euler angles as in Transform's Euler constructor.
    static Quat FromEuler(const Vector3& angles);

    // The rotated vector; the quaternion need not be unit (a zero one leaves v unchanged).
    Vector3 Rotate(const Vector3& v) const;
    void GetRotationFactors(RotationFactors& factors) const;
    static Vector3 RotateByFactors(const RotationFactors& factors, const Vector3& v);

    Quat& operator*=(const Quat& o);
    Quat& operator/=(const Quat& o);

    Quat Inverse() const;
    Quat Conjugate() const { return Quat(-x, -y, -z, w); }
    void Negate();
    // Scales to unit length; a zero quaternion is left unchanged.
    void Normalize();
    float NormSquared() const { return x * x + y * y + z * z + w * w; }

    static Quat Slerp(const Quat& a, const Quat& b, float t);
    static Quat Lerp(const Quat& a, const Quat& b, float t);

    void Exp();
    Quat Exponential() const;
    void Log();
    Quat Logarithm() const;

    // Two axes describing the tilt of the rotated up direction.
    void GetTiltAxes(Vector3& a, Vector3& b) const;
};

// Hamilton product: a·b.
Quat operator*(const Quat& a, const Quat& b);
// a · Inverse(b).
Quat operator/(const Quat& a, const Quat& b);

void WriteQuat(std::ostream& out, const Quat& q);
bool ReadQuat(std::istream& in, Quat& q);

// Text form "<x, y, z, w>"; input normalises the quaternion read.
std::ostream& operator<<(std::ostream& out, const Quat& q);
std::istream& operator>>(std::istream& in, Quat& q);
