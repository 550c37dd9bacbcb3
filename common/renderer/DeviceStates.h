// The 3D device's render-state and light-state numbers and values, as the render-state cache sends them.
#pragma once

#include <cstdint>

enum class DeviceRenderState : uint32_t
{
    TextureHandle = 1,
    AntiAlias = 2,
    TexturePerspective = 4,
    WrapU = 5,
    WrapV = 6,
    ZEnable = 7,
    FillMode = 8,
    ShadeMode = 9,
    ZWriteEnable = 14,
    TextureMag = 17,
    TextureMin = 18,
    SrcBlend = 19,
    DestBlend = 20,
    TextureMapBlend = 21,
    CullMode = 22,
    ZFunc = 23,
    DitherEnable = 26,
    AlphaBlendEnable = 27,
    FogEnable = 28,
    SpecularEnable = 29,
    FogColor = 34,
    StippleEnable = 39,
    ColorKeyEnable = 41,
};

enum class DeviceLightState : uint32_t
{
    Material = 1,
    FogMode = 4,
    FogStart = 5,
    FogEnd = 6,
};

// Where the render-state cache sends its changes: the renderer's 3D device.
class RenderStateTarget
{
public:
    virtual ~RenderStateTarget() = default;
    virtual void SetRenderState(DeviceRenderState state, uint32_t value) = 0;
    virtual void SetLightState(DeviceLightState state, uint32_t value) = 0;
};
