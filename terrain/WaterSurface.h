// One water tile mesh of a size class: a grid at the water level whose inner vertices rise and fall with
// two travelling cosine waves and are shaded by their height. Every tile of that size shares it.
#pragma once

#include <cstdint>
#include <memory>

#include "models/Model.h"
#include "models/ModelData.h"

class Material;

class WaterSurface
{
public:
    static constexpr int kMaxMaterials = 3;

    WaterSurface();
    ~WaterSurface();
    WaterSurface(const WaterSurface&) = delete;
    WaterSurface& operator=(const WaterSurface&) = delete;

    // A grid of w x h vertices spaced (sx, sy) apart at height 0, texture co-ordinates from the texture
    // scale and the offsets, drawn with the first of at most three materials (more are logged and dropped).
    void Build(int w, int h, float sx, float sy, int materialCount, Material* const* materials, float uOffset,
               float vOffset);
    // Moves the inner vertices and shades every vertex for the time that passed; allocates nothing.
    void Animate(float seconds);
    // Draws the mesh with its low corner at the point.
    bool DrawAt(const Vector3& position);

    void SetLayers(const float amplitudes[2], const float frequencies[2], const float phases[2]);
    void SetCopiedValues(float value2, float value3)
    {
        mValue2 = value2;
        mValue3 = value3;
    }
    void SetTextureScale(float scale) { mTextureScale = scale; }
    void SetShades(int lower, int upper)
    {
        mLowerShade = lower;
        mUpperShade = upper;
    }

    float GetTime() const { return mTime; }
    int GetWidth() const { return mWidth; }
    int GetHeight() const { return mHeight; }
    int GetMaterialCount() const { return mMaterialCount; }
    int GetLowerShade() const { return mLowerShade; }
    int GetUpperShade() const { return mUpperShade; }
    float GetTextureScale() const { return mTextureScale; }
    const ModelData* GetModelData() const { return mData.get(); }
    // The first lit vertex of grid vertex k (its drawn position and colour).
    const Direct3DLitVertex* GetVertex(int k) const;

private:
    float mTime = 0.0f;
    std::unique_ptr<DynamicModel> mModel;
    std::unique_ptr<ModelData> mData;
    float mAmplitudes[2] = {1.0f, 1.0f};
    float mFrequencies[2] = {2.9f, 1.5f};
    float mPhases[2] = {0.0f, 0.5f};
    float mValue2 = 0.125f;
    float mValue3 = 0.125f;
    float mTextureScale = 0.5f;
    int mMaterialCount = 0;
    Material* mMaterials[kMaxMaterials] = {};
    int mWidth = 0;
    int mHeight = 0;
    int mLowerShade = 55;
    int mUpperShade = 255;
};
