// The 3D devices on offer and the capability records the renderer reads to choose among them.
#pragma once

#include "platform/gfx/raster/RasterTypes.h"

#include <cstdint>
#include <span>

namespace platform::gfx
{
struct Guid
{
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};

    friend bool operator==(const Guid&, const Guid&) = default;
};

// The device kinds the renderer asks for, in its order of preference. Only the hardware and RGB kinds are
// offered; both draw with the same software rasterizer.
extern const Guid kHardwareDeviceGuid;
extern const Guid kMmxDeviceGuid;
extern const Guid kRampDeviceGuid;
extern const Guid kRgbDeviceGuid;

// Bit-depth flags of the render and z-buffer depth fields.
enum DeviceBitDepth : uint32_t
{
    kBitDepth8 = 0x800,
    kBitDepth16 = 0x400,
    kBitDepth24 = 0x200,
    kBitDepth32 = 0x100,
};

enum DeviceCaps : uint32_t
{
    kDevCapsFloatTlVertex = 0x1,
    kDevCapsExecuteSystemMemory = 0x10,
    kDevCapsTextureSystemMemory = 0x100,
    kDevCapsTextureVideoMemory = 0x200,
    kDevCapsDrawPrimTlVertex = 0x400,
    kDevCapsTextureNonLocalVideoMemory = 0x1000,
    kDevCapsDrawPrimitives2 = 0x2000,
};

enum TextureCaps : uint32_t
{
    kTextureCapsPerspective = 0x1,
    kTextureCapsPow2 = 0x2,
    kTextureCapsAlpha = 0x4,
    kTextureCapsTransparency = 0x8,
    kTextureCapsSquareOnly = 0x20,
};

// Compare-function caps: bit (function - 1) for each of the eight functions.
constexpr uint32_t kAllCompareCaps = 0xFF;

enum ShadeCaps : uint32_t
{
    kShadeCapsColorFlatRgb = 0x2,
    kShadeCapsColorGouraudRgb = 0x8,
    kShadeCapsSpecularGouraudRgb = 0x200,
    kShadeCapsAlphaFlatBlend = 0x1000,
    kShadeCapsAlphaGouraudBlend = 0x4000,
    kShadeCapsFogGouraud = 0x80000,
};

enum TextureFilterCaps : uint32_t
{
    kFilterCapsNearest = 0x1,
    kFilterCapsLinear = 0x2,
    kFilterCapsMipNearest = 0x4,
    kFilterCapsMipLinear = 0x8,
    kFilterCapsLinearMipNearest = 0x10,
    kFilterCapsLinearMipLinear = 0x20,
};

// One bit per texture-blend mode: bit (mode - 1).
constexpr uint32_t kAllTextureBlendCaps = 0xFF;
// One bit per blend factor: bit (factor - 1).
constexpr uint32_t kAllBlendFactorCaps = 0x1FFF;

enum TextureAddressCaps : uint32_t
{
    kAddressCapsWrap = 0x1,
};

enum RasterCaps : uint32_t
{
    kRasterCapsSubPixel = 0x20,
    kRasterCapsZTest = 0x10,
    kRasterCapsFogVertex = 0x80,
};

struct PrimitiveCaps
{
    uint32_t miscCaps = 0;
    uint32_t rasterCaps = 0;
    uint32_t zCompareCaps = 0;
    uint32_t sourceBlendCaps = 0;
    uint32_t destBlendCaps = 0;
    uint32_t alphaCompareCaps = 0;
    uint32_t shadeCaps = 0;
    uint32_t textureCaps = 0;
    uint32_t textureFilterCaps = 0;
    uint32_t textureBlendCaps = 0;
    uint32_t textureAddressCaps = 0;
};

// What one description of a device offers. A description that is all zeros means "not this kind".
struct DeviceDesc
{
    uint32_t colorModel = 0;  // non-zero: the device does RGB colour
    uint32_t devCaps = 0;
    PrimitiveCaps lineCaps;
    PrimitiveCaps triCaps;
    uint32_t renderBitDepth = 0;
    uint32_t zBufferBitDepth = 0;
    int minTextureWidth = 0;
    int minTextureHeight = 0;
    int maxTextureWidth = 0;
    int maxTextureHeight = 0;
    uint32_t maxVertexCount = 0;
};

struct DeviceInfo
{
    Guid guid;
    const char* name;
    const char* description;
    DeviceDesc hardware;  // filled for the hardware kind only
    DeviceDesc software;  // filled for the software kind only
};

constexpr uint32_t kColorModelRgb = 2;

// The devices, hardware first.
std::span<const DeviceInfo> EnumerateDevices();
const DeviceInfo* FindDevice(const Guid& guid);

// The texture formats offered, in this order: 8-bit palettised first, then 5-6-5, X-5-5-5, 1-5-5-5, 4-4-4-4.
std::span<const PixelFormat> EnumerateTextureFormats();
}  // namespace platform::gfx
