// One block of a material script (".cxp"): how the texture of that name is loaded (format, mip levels,
// colour key, animation frames) and lit; and the list of blocks read, by lower-case base name.
#pragma once

#include <cstdint>

#include "core/DynamicArray.h"
#include "core/Mapping.h"
#include "core/String.h"

struct MaterialProperties
{
    uint8_t mLight[3] = {255, 255, 255};
    uint8_t mColorKeyOn = 0;
    uint8_t mColorKey[3] = {255, 255, 255};
    uint8_t mFlip = 1;
    uint8_t mBlow = 1;
    uint8_t mTransparent = 0;
    uint8_t mTransparency = 55;
    float mIlluminate = 0.0f;
    int32_t mTextureFormat = -1;
    int32_t mMipmap = 0;
    uint8_t mScrollOn = 0;
    int32_t mScrollMode = 0;
    float mScrollU = 0.0f;
    float mScrollV = 0.0f;
    uint8_t mAnimatedOn = 0;
    float mAnimInterval = 0.5f;
    int32_t mAnimMode = 0;
    DynamicArray<String> mFrames{1};
};

// Blocks by key, in the order read; a key read again stays behind the first and is never found.
class MaterialPropertiesManager : public Mapping<String, MaterialProperties>
{
public:
    ~MaterialPropertiesManager() override = default;

    // The first block whose key equals `name` (case-sensitive), copied into `out`; false leaves `out` alone.
    bool Find(const String& name, MaterialProperties& out) const;
};
