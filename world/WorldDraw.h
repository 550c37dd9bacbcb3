// The eye the things are drawn for this frame (set by the frame's 3D pass): sprites face it and the
// level of detail follows its distance.
#pragma once

#include "common/math/Vector3.h"

const Vector3& GetDrawEye();
void SetDrawEye(const Vector3& eye);
