// A textured upright quad in the world that turns to face a direction (and optionally tilts towards
// it), drawn with its material and colour keying on.
#pragma once

#include <cstdint>

#include "common/math/Vector2.h"
#include "common/math/Vector3.h"
#include "common/renderer/Direct3DLitVertex.h"
#include "core/Filename.h"

class Material;

class WorldSprite
{
public:
    WorldSprite();

    // The material of a texture (its ".cxp" script read first when `readScript`); false when there is no
    // textured material.
    bool Load(const Filename& name, const Vector2& size, bool readScript, int unused, bool tilt);
    // The quad in the x-z plane, base on z = 0, w wide and h high.
    void SetSize(const Vector2& size);
    // Turns the quad towards `facing` (for a sprite facing the camera: from the sprite to the camera).
    void Draw(const Vector3& facing, const Vector3& position);

    uint16_t mIndices[6] = {0, 1, 2, 1, 3, 2};
    Direct3DLitVertex mVertices[4];
    Material* mMaterial = nullptr;
    bool mbTilt = false;
};
