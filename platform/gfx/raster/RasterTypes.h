// Plain views of the memory the rasterizer draws into and samples from, and its render states.
#pragma once

#include "platform/gfx/PixelFormat.h"

#include <cstdint>

namespace platform::gfx::raster
{
// A 16-bit colour buffer. Pitch is in bytes.
struct RenderTargetView
{
    uint16_t* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::Rgb565;
};

// A 16-bit depth buffer: 0 is the near plane, 0xFFFF the far plane. Pitch is in bytes.
struct DepthBufferView
{
    uint16_t* depth = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
};

// A thread drawing part of a split frame marks the rows it draws one byte per 1 << kBandRowShift rows.
constexpr int kBandRowShift = 0;

constexpr int kMaxMipLevels = 13;
constexpr int kMaxTextureSize = 4096;

// One mip level of a texture. Pitch is in bytes.
struct TextureLevelView
{
    const void* pixels = nullptr;
    int pitch = 0;
    int width = 0;
    int height = 0;
};

// A texture as stored: its format, palette (0x00RRGGBB entries) and levels, largest first.
struct TextureView
{
    PixelFormat format = PixelFormat::Rgb565;
    const uint32_t* palette = nullptr;
    int paletteSize = 0;
    int levelCount = 0;
    TextureLevelView levels[kMaxMipLevels];
    bool hasColorKey = false;
    uint32_t colorKey = 0;  // a raw texel value (a palette index for palettised formats)
};

enum class CompareFunction : uint8_t
{
    Never = 1,
    Less,
    Equal,
    LessEqual,
    Greater,
    NotEqual,
    GreaterEqual,
    Always,
};

enum class ShadeMode : uint8_t
{
    Flat = 1,
    Gouraud,
    Phong,  // drawn as Gouraud
};

enum class TextureFilter : uint8_t
{
    Nearest = 1,
    Linear,
    MipNearest,
    MipLinear,
    LinearMipNearest,
    LinearMipLinear,
};

enum class TextureBlend : uint8_t
{
    Decal = 1,
    Modulate,
    DecalAlpha,
    ModulateAlpha,
    DecalMask,
    ModulateMask,
    Copy,
    Add,
};

enum class BlendFactor : uint8_t
{
    Zero = 1,
    One,
    SrcColor,
    InvSrcColor,
    SrcAlpha,
    InvSrcAlpha,
    DestAlpha,
    InvDestAlpha,
    DestColor,
    InvDestColor,
    SrcAlphaSat,
    BothSrcAlpha,
    BothInvSrcAlpha,
};

enum class FillMode : uint8_t
{
    Point = 1,
    Wireframe,
    Solid,
};

enum class CullMode : uint8_t
{
    None = 1,
    Clockwise,
    CounterClockwise,
};

// The states the pixel stages read. Culling and fill mode are applied before rasterization.
struct RasterState
{
    bool zEnable = true;
    bool zWriteEnable = true;
    CompareFunction zFunc = CompareFunction::LessEqual;
    ShadeMode shadeMode = ShadeMode::Gouraud;
    TextureFilter textureFilter = TextureFilter::Nearest;
    TextureBlend textureBlend = TextureBlend::Modulate;
    bool specularEnable = false;
    bool fogEnable = false;
    uint32_t fogColor = 0;  // 0xAARRGGBB
    bool alphaBlendEnable = false;
    BlendFactor srcBlend = BlendFactor::One;
    BlendFactor destBlend = BlendFactor::Zero;
    bool colorKeyEnable = false;
    FillMode fillMode = FillMode::Solid;
    CullMode cullMode = CullMode::CounterClockwise;

    bool operator==(const RasterState&) const = default;
};

// A vertex in screen space, ready for rasterization. Colours are 0xAARRGGBB; fog is 1 for none, 0 for
// full fog colour; u and v are in texture units (1 = one width of the texture).
struct RasterVertex
{
    float x = 0;
    float y = 0;
    float z = 0;
    float rhw = 1;
    uint32_t diffuse = 0xFFFFFFFF;
    uint32_t specular = 0;
    float u = 0;
    float v = 0;
    float fog = 1;
};
}  // namespace platform::gfx::raster
