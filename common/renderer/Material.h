// What a triangle is drawn with: a device material (colours, power and a texture handle), the texture it
// shows, and the two values that software vertex lighting reads. Shared by name through MaterialManager.
#pragma once

#include <cstdint>

#include "common/renderer/Color.h"
#include "core/Filename.h"
#include "platform/gfx/Device3D.h"

class Texture;

// The device's material record: colours as four floats each, power, texture handle and ramp size.
struct MaterialDesc
{
    static constexpr uint32_t kSize = 80;

    uint32_t size = kSize;
    platform::gfx::ColorValue diffuse;
    platform::gfx::ColorValue ambient;
    platform::gfx::ColorValue specular;
    platform::gfx::ColorValue emissive;
    float power = 0.0f;
    uint32_t textureHandle = 0;
    uint32_t rampSize = 0;
};

class Material
{
public:
    Material();
    ~Material();
    Material(const Material&) = delete;
    Material& operator=(const Material&) = delete;

    // Makes the device material on the renderer's device; the description starts again from zero
    // (size 80, ramp size 1). False when there is no device or it refuses.
    bool Create();
    // Drops the device material and zeroes the description.
    void Release();
    // Hands the description to the device material; false when there is none or the device refuses.
    bool Update();

    // The device is about to go: the device material is dropped, the description kept.
    void ReleaseDeviceMaterial();
    // On the renderer's new device: the device material again, with the kept description and the texture's
    // new handle.
    bool RestoreDeviceMaterial();

    // Colours take 0..255 per channel (masked to 8 bits).
    void SetColor(int red, int green, int blue, int alpha) { SetDiffuse(red, green, blue, alpha); }
    void SetDiffuse(int red, int green, int blue, int alpha);
    void SetAmbient(int red, int green, int blue, int alpha);
    void SetSpecular(int red, int green, int blue, int alpha);
    void SetPower(float power) { mDesc.power = power; }
    void SetRampSize(uint32_t rampSize) { mDesc.rampSize = rampSize; }
    void SetTextureHandle(uint32_t handle) { mDesc.textureHandle = handle; }
    void GetDiffuse(float& red, float& green, float& blue, float& alpha) const;
    void GetAmbient(float& red, float& green, float& blue, float& alpha) const;
    // The diffuse colour rounded to 0..255 per channel.
    void GetDiffuseColor(Color& out) const;

    Texture* mTexture = nullptr;  // not owned
    Filename mName;               // lower case
    uint32_t mHandle = 0;         // device material handle; 0 while there is none
    uint32_t mDeviceSerial = 0;   // the renderer's device the handle belongs to
    MaterialDesc mDesc;
    Color mLightColor{0, 0, 0, 255};
    float mIlluminate = 0.0f;
    uint32_t mAlpha = 255;   // below 255 the models draw this material's faces blended, with this alpha
    uint8_t mTwoSided = 0;   // the models draw its faces from both sides
    bool mbEnabled = false;
    uint32_t mSerial = 0;
    float mTextureValue = 0.0f;
    uint8_t mMipmapped = 0;

private:
    // The renderer's device while it is the one that holds the device material, else null.
    platform::gfx::Device3D* Device() const;
};
