// A surface the 3D device can draw with: its device texture, the handle that materials and draw calls
// use, and a material made for it. AnimatedTexture replaces its picture frame by frame with the pictures
// of other surfaces. Both are made, loaded and owned by the TextureManager.
#pragma once

#include <cstdint>
#include <memory>

#include "common/renderer/Surface.h"
#include "core/DynamicArray.h"
#include "platform/gfx/Texture3D.h"

class Material;

// Where texture errors say they happened.
inline constexpr const char* kTextureSourceFile = "common/renderer/texture";

class Texture : public Surface
{
public:
    Texture();
    ~Texture() override;

    // Drops the device texture (handle 0) and the surface; the colour key flags and the material stay.
    void Free();
    // The handle of the texture on the renderer's device. Failure logs, sets the handle to 0 and throws.
    void DetermineHandle();
    // Copies the source's picture into this texture; false when the source does not fit, throws on any
    // other failure.
    bool Load(platform::gfx::Texture3D& source);
    // The device texture of this surface, made on first use; null without a surface.
    platform::gfx::Texture3D* GetD3DTexture();
    // The device is going: the device texture goes with it (handle 0); the picture stays.
    void ReleaseDeviceTexture();

    // Steps the picture on; nothing for a plain texture.
    virtual void Update(float elapsedSeconds);

    std::unique_ptr<platform::gfx::Texture3D> mD3DTexture;
    uint32_t mHandle = 0;
    // The divisor the picture was loaded with (a lost picture is loaded again at the same size).
    int mLoadDivisor = 1;
    // The material of the texture: the one made by the texture manager, or the one the material manager
    // made for it (not owned then).
    Material* mMaterial = nullptr;
    // The material the texture manager made for it.
    std::unique_ptr<Material> mOwnMaterial;
};

class AnimatedTexture : public Texture
{
public:
    static constexpr uint32_t kModeLoop = 0;
    static constexpr uint32_t kModeBackAndForth = 1;

    AnimatedTexture();
    ~AnimatedTexture() override;

    // Appends the device texture of a surface as the next frame; frames after the first keep their surface.
    // A surface without a picture is ignored.
    void AddFrame(std::unique_ptr<Surface> surface);
    void Update(float elapsedSeconds) override;
    int GetFrameCount() const { return mFrames.GetCount(); }

    DynamicArray<platform::gfx::Texture3D*> mFrames{1};
    DynamicArray<Surface*> mFrameSurfaces{1};
    uint32_t mMode = kModeLoop;
    int mCurrentFrame = 0;
    float mTime = 0.0f;
    float mInterval = 0.5f;
    bool mbForward = true;

    // Forgets every frame (before the frames are gathered again) and starts from frame 0.
    void ReleaseFrames();

private:
    void Step();
};
