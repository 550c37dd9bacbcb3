/*
 * Converts quaternions and Euler angles to 3×3 rotation rows, recovers a quaternion from such
 * rows, and multiplies blocks. Row i is the image of axis i, to suit row vectors. Strides let the
 * last two work on blocks inside wider matrices.
 */
#include "common/math/RotationRows.h"

#include <cmath>

void QuatToRows(const Quat& q, float r[9])
{
    const float norm = q.NormSquared();
    // Dividing by the squared length removes any scale of q; with s = 0 only the ones on the
    // diagonal remain.
    const float s = norm != 0.0f ? 2.0f / norm : 0.0f;
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r[0] = 1.0f - s * (yy + zz);
    // A quarter turn about z has zz = wz = 0.5 and s = 2, so r[0] = 0, r[1] = 1 and r[3] = -1: x
    // turns to y.
    r[1] = s * (xy + wz);
    r[2] = s * (xz - wy);
    r[3] = s * (xy - wz);
    r[4] = 1.0f - s * (xx + zz);
    r[5] = s * (yz + wx);
    r[6] = s * (xz + wy);
    r[7] = s * (yz - wx);
    r[8] = 1.0f - s * (xx + yy);
}

void EulerToRows(const Vector3& angles, float r[9])
{
    // angles.x turns about z, angles.y about y and angles.z about x; the turn about x acts first.
    const float ca = static_cast<float>(std::cos(static_cast<double>(angles.x)));
    const float sa = static_cast<float>(std::sin(static_cast<double>(angles.x)));
    const float cb = static_cast<float>(std::cos(static_cast<double>(angles.y)));
    const float sb = static_cast<float>(std::sin(static_cast<double>(angles.y)));
    const float cc = static_cast<float>(std::cos(static_cast<double>(angles.z)));
    const float sc = static_cast<float>(std::sin(static_cast<double>(angles.z)));
    r[0] = ca * cb;
    r[1] = sa * cb;
    r[2] = -sb;
    r[3] = ca * sb * sc - sa * cc;
    r[4] = sa * sb * sc + ca * cc;
    r[5] = cb * sc;
    r[6] = sa * sc + ca * sb * cc;
    r[7] = sa * sb * cc - ca * sc;
    r[8] = cb * cc;
}

Quat RowsToQuat(const float* m, int stride)
{
    auto at = [m, stride](int row, int col) { return m[row * stride + col]; };
    const float trace = at(0, 0) + at(1, 1) + at(2, 2);
    if (trace > 0.0f)
    {
        // For a rotation trace + 1 is 4w², so r is 2w and f is 1 / (4w). The identity has trace 3,
        // giving r = 2 and w = 1.
        const float r = static_cast<float>(std::sqrt(static_cast<double>(trace + 1.0f)));
        const float f = 0.5f / r;
        return Quat((at(1, 2) - at(2, 1)) * f, (at(2, 0) - at(0, 2)) * f, (at(0, 1) - at(1, 0)) * f,
                    r / 2.0f);
    }
    // With w small, dividing by it would lose precision. The largest diagonal element marks the
    // largest of x, y and z, which keeps r at about 1 or more.
    int i = 0;
    if (at(1, 1) > at(0, 0))
    {
        i = 1;
    }
    if (at(2, 2) > at(i, i))
    {
        i = 2;
    }
    // The cyclic order of i, j and k keeps the sign of w right.
    const int j = (i + 1) % 3;
    const int k = (j + 1) % 3;
    const float r =
        static_cast<float>(std::sqrt(static_cast<double>(at(i, i) - (at(j, j) + at(k, k)) + 1.0f)));
    float q[3];
    // A half turn about z has diagonal (-1, -1, 1), so i = 2, r = 2, z = 1 and w = 0.
    q[i] = r / 2.0f;
    const float f = 0.5f / r;
    const float w = (at(j, k) - at(k, j)) * f;
    q[j] = (at(i, j) + at(j, i)) * f;
    q[k] = (at(i, k) + at(k, i)) * f;
    return Quat(q[0], q[1], q[2], w);
}

void MultiplyRows(const float* a, int strideA, const float* b, int strideB, float* out, int strideOut)
{
    for (int row = 0; row < 3; ++row)
    {
        for (int col = 0; col < 3; ++col)
        {
            // Results are stored while inputs are still being read, so callers pass a separate
            // buffer. With a stride of 4 the fourth column of out is left alone.
            out[row * strideOut + col] = a[row * strideA] * b[col] + a[row * strideA + 1] * b[strideB + col] +
                                         a[row * strideA + 2] * b[2 * strideB + col];
        }
    }
}
