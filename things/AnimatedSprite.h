// A camera-facing textured square whose texture is a grid of animation frames, stepped through in time.
// Effects, projectiles and the sprite fountains own them and draw them where they like.
#pragma once

#include <cstdint>

#include "common/math/Vector3.h"
#include "common/renderer/Direct3DLitVertex.h"

class Material;

class AnimatedSprite
{
public:
    AnimatedSprite();

    // The material of the texture (after reading "<name>.cxp" when `makeMaterial`); false when there is no
    // textured material, and the sprite then draws nothing. Sets the size and the facing flag.
    bool Load(const char* textureName, float width, float height, bool makeMaterial, int unused, bool facing);
    // Corners at ±25 · width across and ±25 · height up: a size of 1 is a square of 50 units.
    void SetSize(float width, float height);
    // `duration` seconds over columns × rows frames.
    void SetAnimation(float duration, int32_t columns, int32_t rows);
    // At most one frame on per call.
    void Advance(float seconds);
    // At `position` facing along `toViewer`; frame -1 keeps the current frame.
    void Draw(const Vector3& toViewer, const Vector3& position, int32_t frame);
    void Restart()
    {
        mCurrentFrame = 0;
        mFrameTimer = mTimePerFrame;
    }
    // A material made elsewhere (the material manager keeps it); null draws nothing.
    void SetMaterial(Material* material) { mMaterial = material; }

    bool HasMaterial() const { return mMaterial != nullptr; }
    int32_t GetFrameCount() const { return mFrameCount; }
    int32_t GetCurrentFrame() const { return mCurrentFrame; }
    float GetTimePerFrame() const { return mTimePerFrame; }
    // Texture co-ordinates of a corner for the frame (corner 0..3), as Draw sets them.
    void FrameCorner(int32_t frame, int corner, float& u, float& v) const;
    const Direct3DLitVertex& Corner(int i) const { return mCorners[i]; }

private:
    uint16_t mIndices[6] = {0, 1, 2, 1, 3, 2};
    Direct3DLitVertex mCorners[4];
    Material* mMaterial = nullptr;
    bool mbFacing = false;
    float mFrameWidth = 1.0f;
    float mFrameHeight = 1.0f;
    int32_t mCurrentFrame = 0;
    int32_t mFrameCount = 1;
    int32_t mColumns = 1;
    int32_t mRows = 1;
    float mTimePerFrame = 0.0f;
    float mFrameTimer = 0.0f;
};

// The texture file of an effect: the base name with ".tga" while alpha effects are on, else ".bmp".
const char* EffectTextureName(const char* base, char* out, int size);
