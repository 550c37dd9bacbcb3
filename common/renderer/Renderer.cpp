#include "common/renderer/Renderer.h"

Renderer& TheRenderer()
{
    static Renderer renderer;
    return renderer;
}

Renderer::Renderer()
{
    for (Vector4& plane : mFrustumPlanes)
    {
        plane = Vector4(0.0f, 0.0f, 1.0f, 0.0f);
    }
    SetGamma(1.0f);
}

Renderer::~Renderer() = default;

HRESULT Renderer::SendTransform(TransformType, const Matrix4&)
{
    return 0;
}
