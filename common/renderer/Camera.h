// A point of view the renderer draws each frame: position and orientation (or a look-at target), its
// own viewport and in-scene callback. The renderer's camera mapping owns it; clear mbActive to have the
// next frame delete it.
#pragma once

#include "common/math/Quat.h"
#include "common/math/Vector3.h"
#include "common/math/Vector4.h"
#include "core/String.h"

class Viewport;

class Camera
{
public:
    using FrameCallback = void (*)(Camera* camera);

    Camera();
    // Deletes the viewport through the renderer.
    virtual ~Camera();
    Camera(const Camera&) = delete;
    Camera& operator=(const Camera&) = delete;

    // Called every frame before Render; nothing here.
    virtual void Update();
    // Takes the viewport (owned from now on) and the name.
    virtual void SetViewport(Viewport* viewport, const String& name);
    // Makes the viewport current, installs the in-scene callback and renders through the renderer.
    virtual void Render();

    Vector4 mFrustumPlanes[6];
    Vector3 mPosition{0, 0, 0};
    Quat mOrientation;
    bool mbActive = true;
    String mName;
    Viewport* mViewport = nullptr;
    FrameCallback mFrameCallback = nullptr;
    bool mbUseOrientation = true;
    Vector3 mTarget{1, 0, 0};
    Vector3 mUp{0, 0, 1};
    float mFieldOfView = 0.49751243f * 3.14159265358979f;
    float mNearClip = 1.0f;
    float mAspectRatio = 1.0f;
    float mFarClip = 5000.0f;
};
