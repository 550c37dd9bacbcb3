// The 3×3 rotation blocks shared by Transform, Matrix3 and Matrix4 (row-major, row vectors).
#pragma once

#include "common/math/Quat.h"
#include "common/math/Vector3.h"

// r[3*row + col]; a zero quaternion gives the identity.
void QuatToRows(const Quat& q, float r[9]);
// Rx(c)·Ry(b)·Rz(a) for (a, b, c) = angles.
void EulerToRows(const Vector3& angles, float r[9]);
// The quaternion of a rotation block whose element (r, c) is m[r*stride + c].
Quat RowsToQuat(const float* m, int stride);
// a·b for 3×3 blocks with the given strides; out may not alias.
void MultiplyRows(const float* a, int strideA, const float* b, int strideB, float* out, int strideOut);
