// The small upside-down three-sided pyramid hung over a point of the world: its tip touches the point,
// its flat base faces up ten units above. Marks where selected units are going.
#pragma once

#include <cstdint>

#include "common/math/Vector3.h"
#include "common/renderer/Direct3DLitVertex.h"

class Pyramid
{
public:
    static constexpr int kColours = 9;
    static constexpr int kNoColour = 9;

    Pyramid();

    // Every vertex takes that colour of the table (0..8).
    void SetColor(int index);
    // Drawn with its tip at the point, in the colour given, without culling so every face shows.
    void DrawAt(const Vector3& point, int colour);

    const Direct3DLitVertex& GetVertex(int i) const { return mVertices[i]; }
    const uint16_t* GetIndices() const { return mIndices; }
    int GetCurrentColour() const { return mCurrentColour; }
    static uint32_t ColourWord(int index);

private:
    uint16_t mIndices[12];
    Direct3DLitVertex mVertices[4];
    int mCurrentColour = kNoColour;
};
