// A rectangle of the screen that a camera draws into: the device viewport, its pixel and clip
// rectangles and the side planes of its view pyramid. Made and deleted through the renderer.
#pragma once

#include <cstdint>

#include "common/math/Vector4.h"
#include "common/renderer/Projection.h"

class Material;
class Renderer;

// What the device is told about a viewport: pixels, clip rectangle and depth range.
struct ViewportData
{
    int mX = 0;
    int mY = 0;
    int mWidth = 0;
    int mHeight = 0;
    ClipRectangle mClip;
    float mMinZ = 0.0f;
    float mMaxZ = 1.0f;
};

struct ScreenRect
{
    int mLeft = 0;
    int mTop = 0;
    int mRight = 0;
    int mBottom = 0;
};

class Viewport
{
public:
    Viewport();

    // Creates the device viewport and adds it to the device; false (nothing left behind) on failure.
    bool Initialize(Renderer& renderer);
    // Sends the stored data to the device and recomputes the side planes.
    bool Update(Renderer& renderer);
    bool SetBackgroundMaterial(Renderer& renderer, const Material* material);
    // Keeps the pixel rectangle inside the screen rectangle.
    void ClampToScreen();

    uint32_t mViewport = 0;  // device viewport id, 0 for none
    ViewportData mData;
    ScreenRect mScreen;                                                    // 0, 0, width - 1, height - 1
    ScreenRect mExtent{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};  // kept, unused
    Vector4 mFrustumPlanes[4];
};
