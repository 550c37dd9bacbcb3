/*
 * Draws a material on a quad that stands on its base and is turned about z towards a given
 * direction. Load finds the material and sizes the quad; Draw then builds a world matrix from the
 * direction and position and submits the same four vertices as two triangles. Until a material is
 * set, Draw returns without touching any render state.
 */
#include "common/renderer/WorldSprite.h"

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "common/math/Transform.h"
#include "common/renderer/Material.h"
#include "common/renderer/MaterialManager.h"
#include "common/renderer/Renderer.h"

namespace gfx = platform::gfx;

WorldSprite::WorldSprite()
{
    // Paired by index with the corners in SetSize: v = 1 lies on the base and v = 0 along the top
    // edge.
    const float uv[4][2] = {{1.0f, 1.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    for (int i = 0; i < 4; ++i)
    {
        mVertices[i].SetColor(Color::FromWord(0xFFFFFFFFu));
        mVertices[i].SetUV(uv[i][0], uv[i][1]);
    }
}

bool WorldSprite::Load(const Filename& name, const Vector2& size, bool readScript, int, bool tilt)
{
    Renderer& renderer = TheRenderer();
    if (readScript && renderer.mMaterialManager)
    {
        const char* text = name.CStr();
        const char* dot = std::strrchr(text, '.');
        // Cuts at the last dot, so "tree.bmp" gives "tree.cxp"; a name without a dot just gains
        // the extension.
        String script = dot ? String(std::string(text, dot).c_str()) : String(text);
        script += ".cxp";
        renderer.mMaterialManager->ReadMaterialFile(script);
    }
    mMaterial = renderer.GetMaterial(name.CStr(), true);
    if (!mMaterial || !mMaterial->mTexture)
    {
        return false;
    }
    SetSize(size);
    mbTilt = tilt;
    return true;
}

void WorldSprite::SetSize(const Vector2& size)
{
    const float half = size.x * 0.5f;
    mVertices[0].SetPosition(half, 0.0f, 0.0f);
    mVertices[1].SetPosition(-half, 0.0f, 0.0f);
    mVertices[2].SetPosition(half, 0.0f, size.y);
    mVertices[3].SetPosition(-half, 0.0f, size.y);
}

void WorldSprite::Draw(const Vector3& facing, const Vector3& position)
{
    Renderer& renderer = TheRenderer();
    if (!mMaterial)
    {
        return;
    }
    RenderStateCache& states = renderer.mRenderStateCache;
    // Saved so that the caller's colour key mode can be put back after the draw.
    const RenderStateColorKey colorKey = states.mColorKey;
    states.SetColorKey(RenderStateColorKeyOn);

    // Points are row vectors: the tilt about the quad's own x axis comes first, then the turn about z.
    Transform world(Vector3(0.0f, 0.0f, 1.0f),
                    std::atan2(facing.y, facing.x) + std::numbers::pi_v<float> / 2.0f);
    if (mbTilt)
    {
        // The horizontal length of the direction gives the tilt its base: facing (3, 4, 5) has
        // across = 5 and tilts by 45 degrees, while a level direction does not tilt at all.
        const float across = std::sqrt(facing.x * facing.x + facing.y * facing.y);
        world = Transform(Vector3(1.0f, 0.0f, 0.0f), -std::atan2(facing.z, across)) * world;
    }
    // The quad's origin is the middle of its base, so that point lands on the position.
    world.AddTranslation(position);
    renderer.SetWorldMatrix43(world);
    renderer.SetMaterial(mMaterial);
    if (renderer.mDevice)
    {
        renderer.mDevice->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, gfx::VertexType::LitVertex,
                                               mVertices, 4, mIndices, 6, 0);
    }
    states.SetColorKey(colorKey);
    renderer.mTrianglesThisFrame += 2;
}
