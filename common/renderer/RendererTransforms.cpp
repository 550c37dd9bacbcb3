// World, view and projection transforms, the pick ray and the gamma table.
#include <cmath>

#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"

namespace gfx = platform::gfx;

// Copies the flat array into the device's matrix and casts the type straight across, so the two
// TransformType enums must keep equal values. Without a device it returns 0, which the callers
// read as success, so transforms can be set before a device exists.
HRESULT Renderer::SendTransform(TransformType type, const Matrix4& m)
{
    if (!mDevice)
    {
        return 0;
    }
    gfx::Matrix4 matrix;
    for (int r = 0; r < 4; ++r)
    {
        for (int c = 0; c < 4; ++c)
        {
            // The source is stored row by row: row 3, column 1 is element 13.
            matrix.m[r][c] = m.m[r * 4 + c];
        }
    }
    return static_cast<HRESULT>(mDevice->SetTransform(static_cast<gfx::TransformType>(type), matrix));
}

// Like the three setters below, stores the value and rebuilds everything derived from mProjection.
// SetProjectionMatrix may replace an unusable value, so mNearClip need not equal what was passed.
bool Renderer::SetNearClip(float value)
{
    mProjection.mNearClip = value;
    return SetProjectionMatrix();
}

bool Renderer::SetFarClip(float value)
{
    mProjection.mFarClip = value;
    return SetProjectionMatrix();
}

bool Renderer::SetAspectRatio(float value)
{
    mProjection.mAspectRatio = value;
    return SetProjectionMatrix();
}

bool Renderer::SetFieldOfView(float value)
{
    mProjection.mFieldOfView = value;
    return SetProjectionMatrix();
}

void Renderer::BuildProjectionMatrix(Matrix4& out) const
{
    out = BuildProjection(mProjection);
}

// Rebuilds the matrix, the near corners and the side planes, then sends the matrix. The planes are
// computed from the corners, so that order must hold. When the device refuses, the members keep
// their new values and the result is false.
bool Renderer::SetProjectionMatrix()
{
    try
    {
        // Written as a negated test so that NaN is caught along with 0 and negative values.
        if (!(mProjection.mNearClip > 0.0f))
        {
            mProjection.mNearClip = 1.0f;
        }
        // Tested after the near clip is settled, because it depends on it: near 5 with far 3 gives
        // far 6.
        if (!(mProjection.mFarClip > mProjection.mNearClip))
        {
            mProjection.mFarClip = mProjection.mNearClip + 1.0f;
        }
        BuildProjectionMatrix(mProjectionMatrix);
        ComputeNearCorners(mProjection, ClipRectangle{}, mNearCorners);
        ComputeSidePlanes(mNearCorners, mFrustumPlanes);
        SetMatrix4(mProjectionMatrix, TransformProjection);
        return true;
    }
    catch (const RendererError& error)
    {
        LogRendererError("Renderer::SetProjectionMatrix() failed during ", error);
        return false;
    }
}

// Throws when the device refuses. The public setters catch that, log it and return false.
void Renderer::SetMatrix(const Transform& t, TransformType type)
{
    const HRESULT result = SendTransform(type, Matrix4(t));
    if (result != 0)
    {
        ThrowRendererError(__LINE__, kRendererSourceFile, "Renderer::SetMatrix", result);
    }
}

void Renderer::SetMatrix4(const Matrix4& m, TransformType type)
{
    const HRESULT result = SendTransform(type, m);
    if (result != 0)
    {
        ThrowRendererError(__LINE__, kRendererSourceFile, "Renderer::SetMatrix4", result);
    }
}

// mViewMatrix is stored before sending, so GetPickRay works with the new view even if the device
// turned it down.
bool Renderer::SetViewMatrix(const Transform& t)
{
    try
    {
        mViewMatrix = Matrix4(t);
        SetMatrix(t, TransformView);
        return true;
    }
    catch (const RendererError& error)
    {
        LogRendererError("Renderer::SetViewMatrix() failed during ", error);
        return false;
    }
}

bool Renderer::SetWorldMatrix(const Matrix4& m)
{
    try
    {
        mWorldMatrix = m;
        SetMatrix4(m, TransformWorld);
        return true;
    }
    catch (const RendererError& error)
    {
        LogRendererError("Renderer::SetWorldMatrix() failed during ", error);
        return false;
    }
}

bool Renderer::SetWorldMatrix43(const Transform& t)
{
    return SetWorldMatrix(Matrix4(t));
}

// The view transform is the inverse of the camera's placement, found as the adjoint divided by the
// determinant. mViewAdjust is multiplied in after the inversion.
bool Renderer::SetViewFromOrientation(const Vector3& position, const Quat& orientation)
{
    Transform t(orientation);
    t.AddTranslation(position);
    const float determinant = t.Determinant();
    if (determinant != 0.0f)
    {
        t = t.Adjoint() / determinant;
    }
    else
    {
        // A placement that cannot be inverted gives an all-zero view instead of a division by
        // zero.
        t = Transform(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    }
    return SetViewMatrix(t * mViewAdjust);
}

bool Renderer::SetViewLookAt(const Vector3& eye, const Vector3& target, const Vector3& up)
{
    Transform t;
    t.LookAt(eye, target, up);
    return SetViewMatrix(t);
}

// The projection is rebuilt from the current mProjection settings, which are not reset; world and
// view get default matrices.
void Renderer::ResetTransforms()
{
    SetProjectionMatrix();
    SetWorldMatrix(Matrix4());
    mViewMatrix = Matrix4();
    try
    {
        SetMatrix4(mViewMatrix, TransformView);
    }
    catch (const RendererError& error)
    {
        LogRendererError("Renderer::SetViewMatrix() failed during ", error);
    }
}

Vector3& Renderer::GetPickRay(Vector3& out, const Viewport& viewport, int px, int py) const
{
    const ViewportData& d = viewport.mData;
    const Vector3 dir = PickDirection(mProjection, static_cast<float>(d.mX), static_cast<float>(d.mY),
                                      static_cast<float>(d.mWidth), static_cast<float>(d.mHeight),
                                      static_cast<float>(px), static_cast<float>(py));
    // The transpose of the view's rotation turns a view direction back into the world.
    const float* v = mViewMatrix.m;
    // Just the 3 by 3 part is used, since a direction is not moved by the view's translation.
    out = Vector3(dir.x * v[0] + dir.y * v[1] + dir.z * v[2], dir.x * v[4] + dir.y * v[5] + dir.z * v[6],
                  dir.x * v[8] + dir.y * v[9] + dir.z * v[10]);
    // A zero vector has no direction to normalise and is returned as it is.
    if (out.LengthSquared() != 0.0f)
    {
        out.Normalize();
    }
    return out;
}

void Renderer::SetGamma(float gamma)
{
    mGamma = gamma;
    const float inverse = 1.0f / gamma;
    const float step = 1.0f / 255.0f;
    for (int i = 0; i < 256; ++i)
    {
        const float level = 255.0f * std::pow(static_cast<float>(i) * step, inverse);
        // The bounds are tested before the cast, since converting a float outside the range of
        // uint8_t is undefined. NaN fails both tests and becomes 0.
        mGammaTable[i] = level >= 255.0f ? 255 : (level > 0.0f ? static_cast<uint8_t>(level) : 0);
    }
}
