/*
 * Holds the shape of one coloured pyramid and draws it at any point asked for. The constructor
 * lays out vertices and indices once around the origin; DrawAt shifts them with the world matrix
 * and has SetColor rewrite the vertex colours before each draw, so one object can serve many
 * points in turn.
 */
#include "interface/Pyramid.h"

#include "common/math/Matrix4.h"
#include "common/renderer/Color.h"
#include "common/renderer/Renderer.h"

namespace
{
// (red, green, blue), alpha 255.
constexpr uint8_t kColourTable[Pyramid::kColours][3] = {
    {0, 0, 0},   {255, 210, 0}, {0, 100, 255}, {255, 100, 0},   {255, 0, 255},
    {126, 126, 126}, {255, 210, 0}, {255, 0, 0}, {255, 255, 255},
};
constexpr float kHalfSide = 10.0f / 3.0f;
// tan(60 degrees) x 10 / 9: the base's centroid sits over the tip.
constexpr float kS = 1.9245009f;
constexpr float kHeight = 10.0f;
}  // namespace

uint32_t Pyramid::ColourWord(int index)
{
    // kNoColour, being 9, ends here too.
    if (index < 0 || index >= kColours)
        return 0xFF000000;
    return Color(kColourTable[index][0], kColourTable[index][1], kColourTable[index][2], 255).GetWord();
}

Pyramid::Pyramid() : mIndices{0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}
{
    mVertices[0].Set(0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    mVertices[1].Set(kHalfSide, -kS, kHeight, 1.0f, 0.0f);
    // The base's y values, -kS, -kS and 2 x kS, add up to 0, which centres it over the tip.
    mVertices[2].Set(-kHalfSide, -kS, kHeight, 0.0f, 0.0f);
    mVertices[3].Set(0.0f, 2.0f * kS, kHeight, 0.0f, 1.0f);
}

void Pyramid::SetColor(int index)
{
    const uint32_t word = ColourWord(index);
    for (Direct3DLitVertex& vertex : mVertices)
        vertex.color = word;
    mCurrentColour = index;
}

void Pyramid::DrawAt(const Vector3& point, int colour)
{
    Renderer& renderer = TheRenderer();
    // Looked up at each draw: the renderer may have made its materials anew since the last.
    Material* material = renderer.GetColorMaterial(Color(255, 255, 255, 255));
    if (!material)
        return;
    renderer.SetWorldMatrix(Matrix4::FromTranslation(point));
    renderer.SetMaterial(material);
    SetColor(colour);
    RenderStateCache& states = renderer.mRenderStateCache;
    // Kept so that the cull mode found here can be put back after the draw.
    const RenderStateCull cull = states.mCull;
    states.SetCull(RenderStateCullNone);
    renderer.DrawIndexedPrimitive(mVertices, 4, mIndices, 12, 0);
    states.SetCull(cull);
    renderer.SetWorldMatrix(Matrix4());
}
