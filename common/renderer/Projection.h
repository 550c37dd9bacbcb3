// The perspective the renderer draws with: its parameters, the matrix built from them, the corners of
// the view rectangle on the near plane, the side planes of the view pyramid and the pick direction.
#pragma once

#include "common/math/Matrix4.h"
#include "common/math/Vector3.h"
#include "common/math/Vector4.h"

struct ProjectionParameters
{
    float mNearClip = 1.0f;
    float mFarClip = 500.0f;
    float mFieldOfView = 0.5f * 3.14159265358979f;
    float mAspectRatio = 1.0f;
    float mScaleX = 1.0f;
    float mScaleY = -1.0f;
    float mOffsetX = 0.0f;
    float mOffsetY = 0.0f;
};

// The part of the clip square a viewport shows: left x, top y, width and height (the whole square is
// -1, 1, 2, 2).
struct ClipRectangle
{
    float mX = -1.0f;
    float mY = 1.0f;
    float mWidth = 2.0f;
    float mHeight = 2.0f;
};

// The usual perspective multiplied through by t = tan(fov / 2), so that w = t x z.
Matrix4 BuildProjection(const ProjectionParameters& p);

// Corners c0..c3 (left top, right top, right bottom, left bottom) of the clip rectangle on the near plane.
void ComputeNearCorners(const ProjectionParameters& p, const ClipRectangle& clip, Vector3 corners[4]);

// Planes through the eye, (normal, 0), normals c1 x c0, c2 x c1, c3 x c2, c0 x c3 normalised: a point
// inside the pyramid has a negative dot product with each.
void ComputeSidePlanes(const Vector3 corners[4], Vector4 planes[4]);

// View-space direction through the centre of pixel (px, py) of a viewport at (x, y) of size w x h.
Vector3 PickDirection(const ProjectionParameters& p, float x, float y, float w, float h, float px, float py);
