/*
 * Keeps a description of colours, power and texture handle on the program's side and copies it to
 * a device material. Setters change the description alone; Update sends it. Handles are tied to
 * the device serial they were made under, so ReleaseDeviceMaterial and RestoreDeviceMaterial can
 * carry a material across a change of device.
 */
#include "common/renderer/Material.h"

#include <cmath>

#include "common/renderer/Renderer.h"
#include "common/renderer/Texture.h"

namespace gfx = platform::gfx;

namespace
{
// About 1/255, so that 255 becomes 1.0.
constexpr float kByteToFloat = 0.003921569f;

gfx::ColorValue ColorOf(int red, int green, int blue, int alpha)
{
    // The mask wraps and does not clamp: 256 becomes 0 and -1 becomes 255.
    return {static_cast<float>(red & 0xFF) * kByteToFloat, static_cast<float>(green & 0xFF) * kByteToFloat,
            static_cast<float>(blue & 0xFF) * kByteToFloat, static_cast<float>(alpha & 0xFF) * kByteToFloat};
}

int ToByte(float value)
{
    // Rounds to the nearest step and then clamps: 0.5 gives 127.5 and so 128, while 1.2 gives 306
    // and so 255.
    const long rounded = std::lround(value * 255.0f);
    return rounded < 0 ? 0 : (rounded > 255 ? 255 : static_cast<int>(rounded));
}

gfx::MaterialRecord RecordOf(const MaterialDesc& desc)
{
    gfx::MaterialRecord record;
    record.diffuse = desc.diffuse;
    record.ambient = desc.ambient;
    record.specular = desc.specular;
    record.emissive = desc.emissive;
    record.power = desc.power;
    record.textureHandle = desc.textureHandle;
    return record;
}
}  // namespace

Material::Material()
{
    SetAmbient(0, 0, 0, 255);
    SetDiffuse(255, 255, 255, 255);
}

gfx::Device3D* Material::Device() const
{
    const Renderer& renderer = TheRenderer();
    // A handle made on an earlier device means nothing to the present one, so a serial that
    // differs counts as having no device material.
    return mHandle != 0 && mDeviceSerial == renderer.mDeviceSerial ? renderer.mDevice.get() : nullptr;
}

Material::~Material()
{
    Release();
}

bool Material::Create()
{
    // The old device material goes first, because CreateMaterial below overwrites mHandle.
    ReleaseDeviceMaterial();
    // This also wipes the colours set by the constructor, so callers set colours after Create and
    // then call Update.
    mDesc = MaterialDesc{};
    mDesc.rampSize = 1;
    gfx::Device3D* device = TheRenderer().mDevice.get();
    if (!device || device->CreateMaterial(mHandle) != gfx::DeviceResult::Ok)
    {
        mHandle = 0;
        return false;
    }
    mDeviceSerial = TheRenderer().mDeviceSerial;
    return true;
}

void Material::ReleaseDeviceMaterial()
{
    // A device that has been replaced took its materials with it.
    if (gfx::Device3D* device = Device())
    {
        device->DeleteMaterial(mHandle);
    }
    mDeviceSerial = 0;
    mHandle = 0;
}

void Material::Release()
{
    ReleaseDeviceMaterial();
    mDesc = MaterialDesc{};
    // A fresh MaterialDesc starts with size 80; clearing it leaves the released description
    // without a valid size.
    mDesc.size = 0;
}

bool Material::Update()
{
    gfx::Device3D* device = Device();
    return device && device->SetMaterial(mHandle, RecordOf(mDesc)) == gfx::DeviceResult::Ok;
}

bool Material::RestoreDeviceMaterial()
{
    ReleaseDeviceMaterial();
    gfx::Device3D* device = TheRenderer().mDevice.get();
    if (!device || device->CreateMaterial(mHandle) != gfx::DeviceResult::Ok)
    {
        mHandle = 0;
        return false;
    }
    mDeviceSerial = TheRenderer().mDeviceSerial;
    // The handle is copied as it stands now, so the texture must have its new handle before its
    // material is restored.
    if (mTexture)
    {
        mDesc.textureHandle = mTexture->mHandle;
    }
    return Update();
}

void Material::SetDiffuse(int red, int green, int blue, int alpha)
{
    mDesc.diffuse = ColorOf(red, green, blue, alpha);
}

void Material::SetAmbient(int red, int green, int blue, int alpha)
{
    mDesc.ambient = ColorOf(red, green, blue, alpha);
}

void Material::SetSpecular(int red, int green, int blue, int alpha)
{
    mDesc.specular = ColorOf(red, green, blue, alpha);
}

void Material::GetDiffuse(float& red, float& green, float& blue, float& alpha) const
{
    red = mDesc.diffuse.r;
    green = mDesc.diffuse.g;
    blue = mDesc.diffuse.b;
    alpha = mDesc.diffuse.a;
}

void Material::GetAmbient(float& red, float& green, float& blue, float& alpha) const
{
    red = mDesc.ambient.r;
    green = mDesc.ambient.g;
    blue = mDesc.ambient.b;
    alpha = mDesc.ambient.a;
}

void Material::GetDiffuseColor(Color& out) const
{
    out = Color(ToByte(mDesc.diffuse.r), ToByte(mDesc.diffuse.g), ToByte(mDesc.diffuse.b),
                ToByte(mDesc.diffuse.a));
}
