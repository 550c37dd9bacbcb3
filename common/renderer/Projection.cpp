/*
 * Turns one set of projection parameters into a perspective matrix, the near-plane corners of a
 * clip rectangle, the side planes through them and a pick direction. The matrix, corner and pick
 * functions each work out t, the tangent of half the field of view. The plane builder takes only
 * the corners, and their order decides which way its normals point.
 */
#include "common/renderer/Projection.h"

#include <cmath>

Matrix4 BuildProjection(const ProjectionParameters& p)
{
    const float t = std::tan(p.mFieldOfView * 0.5f);
    const float n = p.mNearClip;
    const float f = p.mFarClip;
    const float tn = t * n;  // rounded to single precision on purpose
    const float tnf = tn * f;
    Matrix4 m = Matrix4::ZeroMatrix();
    m.m[0] = p.mScaleX;
    m.m[5] = -(p.mAspectRatio * p.mScaleY);
    m.m[8] = p.mOffsetX * t;
    m.m[9] = p.mOffsetY * t;
    // With m[14] this maps the near clip to depth 0 and the far clip to t * f, which is 1 after
    // the divide by w.
    m.m[10] = t * f / (f - n);
    m.m[11] = t;
    m.m[14] = -tnf / (f - n);
    return m;
}

void ComputeNearCorners(const ProjectionParameters& p, const ClipRectangle& clip, Vector3 corners[4])
{
    const float t = std::tan(p.mFieldOfView * 0.5f);
    const float h = t * p.mNearClip;
    const float ySpan = p.mScaleY * p.mAspectRatio;
    const float left = (clip.mX - p.mOffsetX) * h / p.mScaleX;
    const float right = (clip.mX + clip.mWidth - p.mOffsetX) * h / p.mScaleX;
    const float top = (clip.mY - p.mOffsetY) * h / ySpan;
    const float bottom = (clip.mY - clip.mHeight - p.mOffsetY) * h / ySpan;
    corners[0] = Vector3(left, top, p.mNearClip);
    corners[1] = Vector3(right, top, p.mNearClip);
    corners[2] = Vector3(right, bottom, p.mNearClip);
    corners[3] = Vector3(left, bottom, p.mNearClip);
}

void ComputeSidePlanes(const Vector3 corners[4], Vector4 planes[4])
{
    for (int i = 0; i < 4; ++i)
    {
        const Vector3& a = corners[(i + 1) % 4];
        const Vector3& b = corners[i];
        Vector3 normal(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
        // With a near clip of 0 the corners coincide and the plane stays zero.
        if (normal.LengthSquared() != 0.0f)
        {
            normal.Normalize();
        }
        planes[i] = Vector4(normal.x, normal.y, normal.z, 0.0f);
    }
}

Vector3 PickDirection(const ProjectionParameters& p, float x, float y, float w, float h, float px, float py)
{
    const float t = std::tan(p.mFieldOfView * 0.5f);
    // Half a pixel reaches the centre: a width of 2 at x 0 gives -0.5 and 0.5 before the offset.
    const float nx = 2.0f * (px - x + 0.5f) / w - 1.0f - p.mOffsetX;
    const float ny = 2.0f * (py - y + 0.5f) / h - 1.0f;
    return Vector3(nx * t / p.mScaleX, (ny - p.mOffsetY) * t / (p.mAspectRatio * p.mScaleY), 1.0f);
}
