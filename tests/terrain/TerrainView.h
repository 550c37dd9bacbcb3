// The eye frames of the game's views and the device's view of them, for drawing the terrain as the game does.
#pragma once

#include <cmath>

#include "common/math/Matrix4.h"
#include "common/math/Transform.h"
#include "common/math/Vector3.h"

namespace terraintest
{
// The eye frame the game hands the terrain (Spectre::GetViewFrame): world to eye, its columns the forward,
// left and up axes of an eye at `eye` looking along heading (radians from +x) and pitch (radians, negative
// down).
inline Matrix4 ViewFrame(const Vector3& eye, float heading, float pitch)
{
    const Vector3 forward(std::cos(heading) * std::cos(pitch), std::sin(heading) * std::cos(pitch), std::sin(pitch));
    const Vector3 left = Vector3(-forward.y, forward.x, 0.0f).Normalized();
    const Vector3 up = forward.Cross(left);
    const Vector3 axes[3] = {forward, left, up};
    Matrix4 m;
    for (int column = 0; column < 3; ++column)
    {
        m.m[column] = axes[column].x;
        m.m[4 + column] = axes[column].y;
        m.m[8 + column] = axes[column].z;
        m.m[12 + column] = -eye.Dot(axes[column]);
    }
    return m;
}

// The device's view of an eye frame, as the game's 3D frame sets it: x to the right, y up, looking along +z.
inline Transform RendererView(const Matrix4& frame)
{
    Transform view;
    for (int row = 0; row < 4; ++row)
    {
        const float* in = frame.m + 4 * row;
        float* out = view.m + 3 * row;
        out[0] = -in[1];
        out[1] = in[2];
        out[2] = in[0];
    }
    return view;
}
}  // namespace terraintest
