// The pre-lit vertex every 3D draw hands to the device: position, packed diffuse and specular
// colours and texture co-ordinates, 32 bytes in the device's lit-vertex layout.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "common/math/Vector2.h"
#include "common/renderer/Color.h"

struct Direct3DLitVertex
{
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    uint32_t reserved = 0;  // unused by the device; the terrain keeps the reciprocal w of its vertices here
    uint32_t color = 0xFF000000;
    uint32_t specular = 0xFF000000;
    float u = 0.0f;
    float v = 0.0f;

    // All 32 bytes zero, colours included.
    void Clear() { *this = Direct3DLitVertex{0, 0, 0, 0, 0, 0, 0, 0}; }

    void SetPosition(float px, float py, float pz)
    {
        x = px;
        y = py;
        z = pz;
    }
    void SetW(uint32_t word) { reserved = word; }
    void Set(float px, float py, float pz, float pu, float pv)
    {
        SetPosition(px, py, pz);
        SetUV(pu, pv);
    }
    void SetUV(float pu, float pv)
    {
        u = pu;
        v = pv;
    }
    void SetUV(const Vector2& uv) { SetUV(uv.x, uv.y); }
    void GetUV(Vector2& out) const
    {
        out.x = u;
        out.y = v;
    }
    void SetColor(const Color& c) { color = c.GetWord(); }
    Color GetColor() const { return Color::FromWord(color); }
    void SetSpecular(const Color& c) { specular = c.GetWord(); }

    // Seven little-endian words: x, y, z, colour, specular, u, v (the reserved word is not stored).
    // A short read fails the stream and leaves the vertex as it was.
    void Write(std::ostream& out) const;
    bool Read(std::istream& in);
};
static_assert(sizeof(Direct3DLitVertex) == 32);
