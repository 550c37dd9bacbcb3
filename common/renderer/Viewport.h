// A rectangle of the screen that a camera draws into, with its device viewport, its clip rectangle
// and the side planes of its view pyramid.
#pragma once

#include "common/math/Vector4.h"
#include "common/renderer/Projection.h"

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

    ViewportData mData;
    ScreenRect mScreen;                                    // 0, 0, back-buffer width - 1, height - 1
    ScreenRect mExtent{0x7FFFFFFF, 0x7FFFFFFF, -0x7FFFFFFF, -0x7FFFFFFF};  // kept, unused
    Vector4 mFrustumPlanes[4];
};
