/*
 * Holds a view's state and, on Render, gives the renderer its viewport and callback before asking
 * it to draw.
 */
#include "common/renderer/Camera.h"

#include "common/renderer/Renderer.h"

Camera::Camera()
{
    for (Vector4& plane : mFrustumPlanes)
    {
        plane = Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    }
}

Camera::~Camera()
{
    TheRenderer().DeleteViewport(mViewport);
}

void Camera::Update() {}

void Camera::SetViewport(Viewport* viewport, const String& name)
{
    // Setting the same viewport again, say with a new name, must not delete it while it stays in
    // use.
    if (mViewport != viewport)
    {
        TheRenderer().DeleteViewport(mViewport);
    }
    mViewport = viewport;
    mName = name;
}

void Camera::Render()
{
    Renderer& renderer = TheRenderer();
    renderer.SetCurrentViewport(mViewport);
    renderer.SetFrameCallback3D(mFrameCallback);
    renderer.RenderCamera(this);
}
