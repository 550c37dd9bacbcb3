/*
 * Builds a fixed table of two device records and hands out views of it, along with the list of
 * texture formats. One pair of helpers fills both capability descriptions, so the hardware and
 * software ones differ only in their alpha compare caps. The table is made on the first call and
 * then stays in place, so the spans and pointers returned here remain valid while the program
 * runs.
 */
#include "platform/gfx/Device3DCaps.h"

#include <array>

namespace platform::gfx
{
// The four values differ only in their last byte. The MMX and ramp ones have no record in the
// table, so FindDevice gives null for them.
const Guid kHardwareDeviceGuid{0x51AC0001, 0x7E2B, 0x4C1D, {0x9A, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
const Guid kMmxDeviceGuid{0x51AC0001, 0x7E2B, 0x4C1D, {0x9A, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}};
const Guid kRampDeviceGuid{0x51AC0001, 0x7E2B, 0x4C1D, {0x9A, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}};
const Guid kRgbDeviceGuid{0x51AC0001, 0x7E2B, 0x4C1D, {0x9A, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}};

namespace
{
PrimitiveCaps PrimitiveCapsFor(bool hardware)
{
    PrimitiveCaps caps;
    caps.rasterCaps = kRasterCapsSubPixel | kRasterCapsZTest | kRasterCapsFogVertex;
    caps.zCompareCaps = kAllCompareCaps;
    caps.sourceBlendCaps = kAllBlendFactorCaps;
    caps.destBlendCaps = kAllBlendFactorCaps;
    caps.alphaCompareCaps = hardware ? kAllCompareCaps : 0;
    caps.shadeCaps = kShadeCapsColorFlatRgb | kShadeCapsColorGouraudRgb | kShadeCapsSpecularGouraudRgb |
                     kShadeCapsAlphaFlatBlend | kShadeCapsAlphaGouraudBlend | kShadeCapsFogGouraud;
    caps.textureCaps =
        kTextureCapsPerspective | kTextureCapsPow2 | kTextureCapsAlpha | kTextureCapsTransparency;
    caps.textureFilterCaps = kFilterCapsNearest | kFilterCapsLinear | kFilterCapsMipNearest |
                             kFilterCapsMipLinear | kFilterCapsLinearMipNearest | kFilterCapsLinearMipLinear;
    caps.textureBlendCaps = kAllTextureBlendCaps;
    caps.textureAddressCaps = kAddressCapsWrap;
    return caps;
}

DeviceDesc DescFor(bool hardware)
{
    DeviceDesc desc;
    // Must stay non-zero: Device3D::IsHardware tests this field of the hardware description to
    // pick which of the two descriptions to use.
    desc.colorModel = kColorModelRgb;
    desc.devCaps = kDevCapsFloatTlVertex | kDevCapsExecuteSystemMemory | kDevCapsTextureSystemMemory |
                   kDevCapsTextureVideoMemory | kDevCapsDrawPrimTlVertex;
    desc.lineCaps = PrimitiveCapsFor(hardware);
    desc.triCaps = PrimitiveCapsFor(hardware);
    desc.renderBitDepth = kBitDepth16;
    desc.zBufferBitDepth = kBitDepth16;
    desc.minTextureWidth = 1;
    desc.minTextureHeight = 1;
    desc.maxTextureWidth = 1024;
    desc.maxTextureHeight = 1024;
    desc.maxVertexCount = 65535;
    return desc;
}

const std::array<DeviceInfo, 2>& Devices()
{
    // The empty braces take the place of the description a device lacks: software for the first
    // record, hardware for the second. Swapping them would turn one kind into the other.
    static const std::array<DeviceInfo, 2> devices = {
        DeviceInfo{
            kHardwareDeviceGuid, "Hardware", "Rasterizer with the hardware feature set", DescFor(true), {}},
        DeviceInfo{kRgbDeviceGuid, "RGB Emulation", "Software rasterizer, RGB colour", {}, DescFor(false)},
    };
    return devices;
}

constexpr PixelFormat kTextureFormats[] = {PixelFormat::Palette8, PixelFormat::Rgb565, PixelFormat::Xrgb1555,
                                           PixelFormat::Argb1555, PixelFormat::Argb4444};
}  // namespace

std::span<const DeviceInfo> EnumerateDevices()
{
    return Devices();
}

const DeviceInfo* FindDevice(const Guid& guid)
{
    // Returns the address of the table's own record, not a copy, so callers may keep the pointer.
    for (const DeviceInfo& info : Devices())
        if (info.guid == guid) return &info;
    return nullptr;
}

std::span<const PixelFormat> EnumerateTextureFormats()
{
    return kTextureFormats;
}
}  // namespace platform::gfx
