// The 4097 unit normals that the quadrant file's 16-bit normal codes stand for: code 0 straight up, code
// 1 + 32a + e the direction of azimuth a and elevation e, in steps of pi / 64.
#pragma once

#include <cstdint>

#include "common/math/Vector3.h"

inline constexpr int kUnitNormalCount = 4097;

// The entry for a code; a code outside 0..4096 (a damaged file) reads as straight up.
const Vector3& GetUnitNormal(int code);
