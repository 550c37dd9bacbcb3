/*
 * Draws a textured rectangle that turns towards the viewer and shows one frame of a grid of
 * pictures held in a single texture. Load finds the material and size, SetAnimation sets the grid
 * and timing, and Advance or an explicit frame number given to Draw picks the picture. Draw works
 * out the texture corners anew and puts the renderer's world matrix back afterwards. A separate
 * helper builds the file name of an effect texture.
 */
#include "things/AnimatedSprite.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "common/math/Matrix4.h"
#include "common/math/Transform.h"
#include "common/renderer/Material.h"
#include "common/renderer/MaterialManager.h"
#include "common/renderer/Renderer.h"
#include "world/EffectTextures.h"

namespace gfx = platform::gfx;

AnimatedSprite::AnimatedSprite()
{
    for (Direct3DLitVertex& corner : mCorners)
        corner.SetColor(Color::FromWord(0xFFFFFFFFu));
    SetSize(1.0f, 1.0f);
    FrameCorner(0, 0, mCorners[0].u, mCorners[0].v);
}

// The old material is dropped first, so after a failed load Draw does nothing until another load
// succeeds; size and facing keep their former values.
bool AnimatedSprite::Load(const char* textureName, float width, float height, bool makeMaterial, int,
                          bool facing)
{
    mMaterial = nullptr;
    if (!textureName || !*textureName)
        return false;
    Renderer& renderer = TheRenderer();
    if (makeMaterial && renderer.mMaterialManager)
    {
        // The material script has the texture's name with another ending: "fire.tga" gives
        // "fire.cxp". It is read before GetMaterial looks the texture up.
        const char* dot = std::strrchr(textureName, '.');
        std::string script = dot ? std::string(textureName, dot) : std::string(textureName);
        script += ".cxp";
        renderer.mMaterialManager->ReadMaterialFile(String(script.c_str()));
    }
    Material* material = renderer.mMaterialManager ? renderer.GetMaterial(textureName, true) : nullptr;
    if (!material || !material->mTexture)
        return false;
    mMaterial = material;
    SetSize(width, height);
    mbFacing = facing;
    return true;
}

// The rectangle lies in the xz plane around the origin; width 1 reaches from -25 to 25. Bit 0 of a
// corner's index selects the -x side and bit 1 the +z side, the same bits that FrameCorner tests.
void AnimatedSprite::SetSize(float width, float height)
{
    const float w = 25.0f * width;
    const float h = 25.0f * height;
    mCorners[0].SetPosition(w, 0.0f, -h);
    mCorners[1].SetPosition(-w, 0.0f, -h);
    mCorners[2].SetPosition(w, 0.0f, h);
    mCorners[3].SetPosition(-w, 0.0f, h);
}

// Columns and rows are at least 1, which keeps the divisions and the later modulo by mFrameCount
// away from zero. A 4 by 2 grid over one second gives 8 frames of 0.125 seconds.
void AnimatedSprite::SetAnimation(float duration, int32_t columns, int32_t rows)
{
    mColumns = columns < 1 ? 1 : columns;
    mRows = rows < 1 ? 1 : rows;
    mFrameCount = mColumns * mRows;
    mTimePerFrame = mFrameTimer = duration / static_cast<float>(mFrameCount);
    mFrameWidth = 1.0f / static_cast<float>(mColumns);
    mFrameHeight = 1.0f / static_cast<float>(mRows);
    if (mCurrentFrame >= mFrameCount)
        mCurrentFrame = 0;
}

// Moves on by at most one frame per call, however long the step, and the timer restarts in full.
// After the last frame comes frame 0.
void AnimatedSprite::Advance(float seconds)
{
    mFrameTimer -= seconds;
    if (mFrameTimer > 0.0f)
        return;
    mFrameTimer = mTimePerFrame;
    mCurrentFrame = (mCurrentFrame + 1) % mFrameCount;
}

// For a 4 by 2 grid, frame 5 is column 1, row 1: its high edges are u = 0.5 and v = 1, so corner 3
// gets (0.25, 0.5). Negative frames wrap too: -1 becomes 7.
void AnimatedSprite::FrameCorner(int32_t frame, int corner, float& u, float& v) const
{
    // Frames past the grid wrap round it (a particle may live longer than one play).
    const int32_t f = ((frame % mFrameCount) + mFrameCount) % mFrameCount;
    const int32_t c = f % mColumns;
    const int32_t r = f / mColumns;
    const float uHigh = 1.0f - static_cast<float>(mColumns - c - 1) * mFrameWidth;
    const float vHigh = 1.0f - static_cast<float>(mRows - r - 1) * mFrameHeight;
    u = (corner & 1) ? uHigh - mFrameWidth : uHigh;
    v = (corner & 2) ? vHigh - mFrameHeight : vHigh;
}

void AnimatedSprite::Draw(const Vector3& toViewer, const Vector3& position, int32_t frame)
{
    if (!mMaterial)
        return;
    // -1 keeps the frame that Advance reached. Another number is wrapped into the grid and stays
    // the current frame for later draws.
    if (frame != -1)
        mCurrentFrame = ((frame % mFrameCount) + mFrameCount) % mFrameCount;
    Renderer& renderer = TheRenderer();
    const Matrix4 saved = renderer.mWorldMatrix;
    // Points are row vectors: the pitch about the sprite's own x axis first, then the yaw about z.
    Transform world(Vector3(0.0f, 0.0f, 1.0f),
                    std::atan2(toViewer.y, toViewer.x) + std::numbers::pi_v<float> / 2.0f);
    // Without facing the sprite stays upright and turns about z alone; with it, it also tilts by
    // the viewer's elevation. atan2 copes with a viewer straight above, where across is 0.
    if (mbFacing)
    {
        const float across = std::sqrt(toViewer.x * toViewer.x + toViewer.y * toViewer.y);
        world = Transform(Vector3(1.0f, 0.0f, 0.0f), -std::atan2(toViewer.z, across)) * world;
    }
    // Added after the rotations, so that the sprite turns about its own centre and not about the
    // world's origin.
    world.AddTranslation(position);
    renderer.SetWorldMatrix43(world);
    renderer.SetMaterial(mMaterial);
    for (int i = 0; i < 4; ++i)
        FrameCorner(mCurrentFrame, i, mCorners[i].u, mCorners[i].v);
    // A refused draw goes to the renderer's silent trace and is dropped; the frame goes on.
    if (renderer.mDevice &&
        renderer.mDevice->DrawIndexedPrimitive(gfx::PrimitiveType::TriangleList, gfx::VertexType::LitVertex,
                                               mCorners, 4, mIndices, 6, 0) != gfx::DeviceResult::Ok)
        renderer.mTrace.Note("Unable to Draw() the triangle list for AnimatedSprite");
    // Both triangles are counted even if the device refused the draw.
    renderer.mTrianglesThisFrame += 2;
    renderer.SetWorldMatrix(saved);
}

// Returns out, so the call can stand directly as an argument. out must have room for size
// characters; a longer name is cut off and still terminated.
const char* EffectTextureName(const char* base, char* out, int size)
{
    std::snprintf(out, static_cast<std::size_t>(size), "%s%s", base, AlphaEffectsEnabled() ? ".tga" : ".bmp");
    return out;
}
