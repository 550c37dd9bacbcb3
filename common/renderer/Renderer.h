// The one drawing object of the game: owns the display, the 3D device, the buffers, the display-mode
// and driver tables, the cameras and viewports, the transforms and the render-state cache. Other
// subsystems read and call its members directly through TheRenderer().
#pragma once

#include <cstdint>

#include "common/math/Matrix4.h"
#include "common/math/Transform.h"
#include "common/math/Vector3.h"
#include "common/math/Vector4.h"
#include "common/renderer/Color.h"
#include "common/renderer/Projection.h"
#include "common/renderer/RenderStateCache.h"
#include "common/renderer/RendererError.h"
#include "core/Filename.h"

class Viewport;

// Device transform slots.
enum TransformType : int
{
    TransformWorld = 1,
    TransformView = 2,
    TransformProjection = 3,
};

class Renderer
{
public:
    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    // Transforms and projection.
    bool SetNearClip(float value);
    bool SetFarClip(float value);
    bool SetAspectRatio(float value);
    bool SetFieldOfView(float value);
    bool SetProjectionMatrix();
    void BuildProjectionMatrix(Matrix4& out) const;
    void SetMatrix(const Transform& t, TransformType type);
    void SetMatrix4(const Matrix4& m, TransformType type);
    bool SetViewMatrix(const Transform& t);
    bool SetWorldMatrix(const Matrix4& m);
    bool SetWorldMatrix43(const Transform& t);
    bool SetViewFromOrientation(const Vector3& position, const Quat& orientation);
    bool SetViewLookAt(const Vector3& eye, const Vector3& target, const Vector3& up);
    void ResetTransforms();
    Vector3& GetPickRay(Vector3& out, const Viewport& viewport, int px, int py) const;
    void SetGamma(float gamma);

    // Projection parameters (near 1, far 500, field of view pi / 2, aspect 1, scale x 1, scale y -1).
    ProjectionParameters mProjection;
    Matrix4 mProjectionMatrix;
    Matrix4 mWorldMatrix;
    Matrix4 mViewMatrix;
    Transform mViewAdjust;
    Vector3 mNearCorners[4];
    Vector4 mFrustumPlanes[4];

    float mGamma = 1.0f;
    uint8_t mGammaTable[256] = {};

    RenderStateCache mRenderStateCache;

private:
    // Hands a transform to the device; without a device the value is only kept (ResetTransforms sends
    // it when a device is made).
    HRESULT SendTransform(TransformType type, const Matrix4& m);
};

// The game's renderer, built on first use.
Renderer& TheRenderer();
