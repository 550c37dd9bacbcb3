// One level of the terrain's culling images: a square of one-byte cells over the ground, marked where
// the view can see. Made empty with the terrain; the culling pass fills them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/Filename.h"

struct CullingImage
{
    explicit CullingImage(int side) : mSide(side), mCells(static_cast<std::size_t>(side) * side, 0) {}

    float mOriginX = 0.0f;
    float mOriginY = 0.0f;
    float mScale = 0.0f;
    int mSide = 0;
    std::vector<uint8_t> mCells;
};

// Writes one level as an 8-bit grey bitmap (palette entry i is grey i), rows bottom-up from row 0 and
// padded to four bytes; the file is written whole or not at all.
bool WriteCullingImageBmp(const Filename& name, const uint8_t* pixels, int side);
