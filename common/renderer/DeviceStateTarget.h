// Sends the render-state cache's changes to the 3D device and counts them.
#pragma once

#include <cstdint>

#include "common/renderer/DeviceStates.h"
#include "platform/gfx/Device3D.h"

class DeviceStateTarget : public RenderStateTarget
{
public:
    void SetDevice(platform::gfx::Device3D* device) { mDevice = device; }

    void SetRenderState(DeviceRenderState state, uint32_t value) override;
    void SetLightState(DeviceLightState state, uint32_t value) override;

    uint32_t ChangesSent() const { return mChangesSent; }

private:
    platform::gfx::Device3D* mDevice = nullptr;
    uint32_t mChangesSent = 0;
};
