#include "common/renderer/Viewport.h"

Viewport::Viewport()
{
    for (Vector4& plane : mFrustumPlanes)
    {
        plane = Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    }
}
