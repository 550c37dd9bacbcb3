// The vertex records the device draws, matrices and the viewport mapping.
#pragma once

#include <cstdint>

namespace platform::gfx::raster
{
// An untransformed, pre-lit vertex: position in model space, colours as 0xAARRGGBB.
struct LitVertex
{
    float x = 0;
    float y = 0;
    float z = 0;
    uint32_t reserved = 0;
    uint32_t diffuse = 0xFFFFFFFF;
    uint32_t specular = 0;
    float u = 0;
    float v = 0;
};
static_assert(sizeof(LitVertex) == 32);

// A vertex already in screen space with its reciprocal w; the specular alpha is its fog factor.
struct TransformedVertex
{
    float sx = 0;
    float sy = 0;
    float sz = 0;
    float rhw = 1;
    uint32_t diffuse = 0xFFFFFFFF;
    uint32_t specular = 0xFF000000;
    float u = 0;
    float v = 0;
};
static_assert(sizeof(TransformedVertex) == 32);

enum class PrimitiveType : uint8_t
{
    PointList = 1,
    LineList,
    LineStrip,
    TriangleList,
    TriangleStrip,
    TriangleFan,
};

// Row-major 4x4; points are row vectors, so p' = p x M.
struct Matrix4
{
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    static Matrix4 Identity() { return Matrix4{}; }
    Matrix4 operator*(const Matrix4& other) const
    {
        Matrix4 out;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                out.m[r][c] = m[r][0] * other.m[0][c] + m[r][1] * other.m[1][c] + m[r][2] * other.m[2][c] +
                              m[r][3] * other.m[3][c];
        return out;
    }
};

// A pixel rectangle and the clip-space window mapped onto it (by default x and y from -1 to 1).
struct Viewport
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    float clipX = -1;
    float clipY = 1;
    float clipWidth = 2;
    float clipHeight = 2;
    float minZ = 0;
    float maxZ = 1;
};
}  // namespace platform::gfx::raster
