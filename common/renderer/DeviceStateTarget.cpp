/*
 * Passes render-state and light-state changes on to the 3D device, translating the cache's state
 * names into the device's own types. Both setters drop a change when no device is set, and count a
 * change just before handing it over. Nothing is queued, so a change dropped this way does not
 * reach a device that is set later.
 */
#include "common/renderer/DeviceStateTarget.h"

#include <bit>

namespace gfx = platform::gfx;

namespace
{
// The cache's state numbers to the device's. Values already use the device's numbering.
bool ToDeviceState(DeviceRenderState state, gfx::RenderStateType& out)
{
    // Each state is matched by name, so the two enumerations need not share numbers. A state added
    // to DeviceRenderState needs a case here too, or its changes are dropped without a message.
    switch (state)
    {
    case DeviceRenderState::TextureHandle: out = gfx::RenderStateType::TextureHandle; return true;
    case DeviceRenderState::AntiAlias: out = gfx::RenderStateType::AntiAlias; return true;
    case DeviceRenderState::TexturePerspective: out = gfx::RenderStateType::TexturePerspective; return true;
    case DeviceRenderState::WrapU: out = gfx::RenderStateType::WrapU; return true;
    case DeviceRenderState::WrapV: out = gfx::RenderStateType::WrapV; return true;
    case DeviceRenderState::ZEnable: out = gfx::RenderStateType::ZEnable; return true;
    case DeviceRenderState::FillMode: out = gfx::RenderStateType::FillMode; return true;
    case DeviceRenderState::ShadeMode: out = gfx::RenderStateType::ShadeMode; return true;
    case DeviceRenderState::ZWriteEnable: out = gfx::RenderStateType::ZWriteEnable; return true;
    case DeviceRenderState::TextureMag: out = gfx::RenderStateType::TextureMag; return true;
    case DeviceRenderState::TextureMin: out = gfx::RenderStateType::TextureMin; return true;
    case DeviceRenderState::SrcBlend: out = gfx::RenderStateType::SrcBlend; return true;
    case DeviceRenderState::DestBlend: out = gfx::RenderStateType::DestBlend; return true;
    case DeviceRenderState::TextureMapBlend: out = gfx::RenderStateType::TextureMapBlend; return true;
    case DeviceRenderState::CullMode: out = gfx::RenderStateType::CullMode; return true;
    case DeviceRenderState::ZFunc: out = gfx::RenderStateType::ZFunc; return true;
    case DeviceRenderState::DitherEnable: out = gfx::RenderStateType::DitherEnable; return true;
    case DeviceRenderState::AlphaBlendEnable: out = gfx::RenderStateType::AlphaBlendEnable; return true;
    case DeviceRenderState::FogEnable: out = gfx::RenderStateType::FogEnable; return true;
    case DeviceRenderState::SpecularEnable: out = gfx::RenderStateType::SpecularEnable; return true;
    case DeviceRenderState::FogColor: out = gfx::RenderStateType::FogColor; return true;
    case DeviceRenderState::StippleEnable: out = gfx::RenderStateType::StippleEnable; return true;
    case DeviceRenderState::ColorKeyEnable: out = gfx::RenderStateType::ColorKeyEnable; return true;
    }
    // Reached for a number with no case, which the enumeration's fixed uint32_t type can hold. The
    // out parameter is then left unassigned, so the caller must not read it.
    return false;
}
}  // namespace

void DeviceStateTarget::SetRenderState(DeviceRenderState state, uint32_t value)
{
    gfx::RenderStateType type;
    // The order matters: with no device the translation is skipped, and type is read only after
    // ToDeviceState has returned true.
    if (!mDevice || !ToDeviceState(state, type))
    {
        return;
    }
    // Counted after the checks, so dropped changes are left out of ChangesSent. The class never
    // resets the counter, so a per-frame figure has to come from the difference of two readings.
    ++mChangesSent;
    mDevice->SetRenderState(type, value);
}

void DeviceStateTarget::SetLightState(DeviceLightState state, uint32_t value)
{
    if (!mDevice)
    {
        return;
    }
    ++mChangesSent;
    switch (state)
    {
    case DeviceLightState::Material: mDevice->SetLightState(gfx::LightStateType::Material, value); break;
    case DeviceLightState::FogMode: mDevice->SetLightState(gfx::LightStateType::FogMode, value); break;
    case DeviceLightState::FogStart:
        // The fog distances travel as the bit pattern of a float inside the 32-bit value.
        // 0x3F800000 must arrive as 1.0; an ordinary numeric conversion would give 1065353216.0
        // instead.
        mDevice->SetLightState(gfx::LightStateType::FogStart, std::bit_cast<float>(value));
        break;
    case DeviceLightState::FogEnd:
        mDevice->SetLightState(gfx::LightStateType::FogEnd, std::bit_cast<float>(value));
        break;
    }
}
