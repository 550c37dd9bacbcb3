// The main camera's viewport: the full 3D view or the view scaled about its centre.
#include <algorithm>
#include <cmath>

#include "app/Game.h"
#include "app/GameServices.h"
#include "common/renderer/Camera.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"
#include "core/Settings.h"

namespace
{
constexpr float kMinViewScale = 0.25f;
constexpr float kMaxViewScale = 1.0f;
constexpr float kViewScaleStep = 0.01f;
}  // namespace

void Game::UpdateViewport(bool full)
{
    // Leaving here without a camera also protects SetCameraShape, which uses mCamera unchecked.
    Viewport* viewport = mCamera ? mCamera->mViewport : nullptr;
    if (!viewport)
        return;
    ViewportData& data = viewport->mData;
    float aspect = 1.0f;
    if (full)
    {
        // The menus' view: the world behind them fills the whole screen, the panel's rows too.
        data.mX = 0;
        data.mY = 0;
        data.mWidth = GetScreenWidth();
        data.mHeight = GetScreenHeight();
        viewport->ClampToScreen();
        mViewScaled = 0;
        // Taken from the size after ClampToScreen, so the aspect matches the area really drawn.
        aspect = static_cast<float>(data.mWidth) / static_cast<float>(data.mHeight);
    }
    else
    {
        // While the big map shows, the view is centred in the space left of it; -1 means the whole
        // screen width.
        const int bigMapLeft = gGameServices.mShownBigMapLeft ? gGameServices.mShownBigMapLeft() : -1;
        const float width = static_cast<float>(bigMapLeft >= 0 ? bigMapLeft : GetScreenWidth());
        const float height = static_cast<float>(GetDefaultViewHeight());
        const float scale = mViewScale;
        // With width 640 and scale 0.5, mX is 320 - 160 = 160 and mWidth 320, leaving 160 pixels
        // on each side.
        data.mX = static_cast<int>(width * 0.5f - width * scale * 0.5f);
        data.mY = static_cast<int>(height * 0.5f - height * scale * 0.5f);
        data.mWidth = static_cast<int>(width * scale);
        data.mHeight = static_cast<int>(height * scale);
        viewport->ClampToScreen();
        mViewScaled = 1;
        // The scale shrinks both sides alike and cancels out, so the unscaled sizes serve.
        aspect = width / height;
    }

    SetCameraShape(aspect);
    viewport->Update(TheRenderer());
}

void Game::SetCameraShape(float aspect)
{
    // The far plane comes nearer as the view widens: at 90 degrees it is 0.707 * 1024, about 724.
    const float farClip = std::cos(mCamera->mFieldOfView * 0.5f) * 1024.0f;
    // Refusing keeps the camera's and renderer's previous shape, for instance when a zero height
    // made the aspect infinite.
    if (farClip < 1.1f || farClip > 2048.0f || !std::isfinite(aspect) || aspect <= 0.0f)
        return;
    Renderer& renderer = TheRenderer();
    renderer.BeginScene();
    mCamera->mAspectRatio = aspect;
    mCamera->mFarClip = farClip;
    renderer.SetAspectRatio(aspect);
    renderer.SetFarClip(farClip);
    renderer.EndScene();
}

void Game::SetViewScale(float scale)
{
    // A NaN would pass through the clamp and the step test below and be stored.
    if (!std::isfinite(scale))
        return;
    scale = std::clamp(scale, kMinViewScale, kMaxViewScale);
    // Compared after clamping, so asking for 1.2 when already at 1.0 changes nothing.
    if (std::fabs(scale - mViewScale) <= kViewScaleStep)
        return;
    mViewScale = scale;
    UpdateViewport(false);
}

void Game::UseScreenSizeSetting()
{
    if (!mSettings)
        return;
    // A ScreenSize of 0 gives 0.5 and 10 gives 1.0; larger settings are clamped to 1.0.
    const float scale = static_cast<float>(mSettings->ScreenSize) * 0.05f + 0.5f;
    // The menus keep their view of the whole screen; play takes the scale when it sets its view.
    if (!mViewScaled && std::isfinite(scale))
        mViewScale = std::clamp(scale, kMinViewScale, kMaxViewScale);
    else
        SetViewScale(scale);
}
