/*
 * Builds a flat grid mesh and animates it by writing heights and grey shades straight into the
 * model's lit vertices. Build must come first: until then Animate just advances the clock and
 * draws random numbers, and DrawAt returns false. The texture scale is read during Build, so
 * changing it needs a rebuild, while layers and shades take effect at the next Animate.
 */
#include "terrain/WaterSurface.h"

#include <cmath>

#include "common/math/MathCore.h"
#include "common/math/Quat.h"
#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "core/Random.h"

WaterSurface::WaterSurface() = default;

// Members are destroyed in reverse order of declaration, which would free the data before the
// model, so both are released by hand here.
WaterSurface::~WaterSurface()
{
    // The model points into the data.
    mModel.reset();
    mData.reset();
}

void WaterSurface::SetLayers(const float amplitudes[2], const float frequencies[2], const float phases[2])
{
    for (int k = 0; k < 2; ++k)
    {
        mAmplitudes[k] = amplitudes[k];
        mFrequencies[k] = frequencies[k];
        mPhases[k] = phases[k];
    }
}

void WaterSurface::Build(int w, int h, float sx, float sy, int materialCount, Material* const* materials,
                         float uOffset, float vOffset)
{
    mModel.reset();
    mData = std::make_unique<ModelData>();
    // Two vertices per side is the least that gives a cell, so the loops below make at least two
    // triangles.
    mWidth = w < 2 ? 2 : w;
    mHeight = h < 2 ? 2 : h;
    mTime = 0.0f;
    for (int j = 0; j < mHeight; ++j)
    {
        for (int i = 0; i < mWidth; ++i)
        {
            // Vertices are numbered row by row; the faces, Animate and GetVertex rely on this
            // numbering.
            const int k = j * mWidth + i;
            mData->SetVertex(k, static_cast<float>(i) * sx, static_cast<float>(j) * sy, 0.0f);
            VertexAttributes& record = mData->GetVertexAttributes(k);
            record.mNormal = Vector3(0.0f, 0.0f, 1.0f);
            record.mColor = Color(255, 255, 255, 255);
            record.mTexCoord = Vector2(static_cast<float>(i) * mTextureScale + uOffset,
                                       static_cast<float>(j) * mTextureScale + vOffset);
        }
    }

    if (materialCount > kMaxMaterials)
    {
        LogLine("hey! i can only handle ", kMaxMaterials, " water materials...");
        materialCount = kMaxMaterials;
    }
    mMaterialCount = materialCount < 0 ? 0 : materialCount;
    for (int m = 0; m < kMaxMaterials; ++m)
    {
        mMaterials[m] = (materials && m < mMaterialCount) ? materials[m] : nullptr;
        if (m < mMaterialCount)
            mData->AddMaterial(mMaterials[m]);
    }

    int face = 0;
    for (int j = 0; j + 1 < mHeight; ++j)
    {
        for (int i = 0; i + 1 < mWidth; ++i)
        {
            // With a width of 4 the first cell has v = 1 and gives triangles (1, 0, 4) and (5, 1,
            // 4). They share the diagonal 1-4 and wind the same way.
            const int v = j * mWidth + i + 1;
            const int triangles[2][3] = {{v, v - 1, v + mWidth - 1}, {v + mWidth, v, v + mWidth - 1}};
            for (const auto& t : triangles)
            {
                Face& f = mData->GetFace(face++);
                f.mOwner = mData.get();
                f.SetVertexIndices(t[0], t[1], t[2]);
                f.SetAttributeIndices(t[0], t[1], t[2]);
                f.SetMaterial(mMaterials[0]);
            }
        }
    }
    mModel = std::make_unique<DynamicModel>();
    mModel->SetModelData(mData.get());
}

const Direct3DLitVertex* WaterSurface::GetVertex(int k) const
{
    if (!mModel || k < 0 || k >= mModel->mVertexUserCount || mModel->mVertexUsers[k].GetCount() < 1)
        return nullptr;
    return mModel->mVertexUsers[k][0];
}

void WaterSurface::Animate(float seconds)
{
    Random::Range(0.9f, 1.0f);
    // Each amplitude is scaled by a fresh factor between 0.9 and 1.0 on every call, so the wave
    // height flickers slightly from frame to frame.
    const float a1 = Random::Range(0.9f, 1.0f) * mAmplitudes[0];
    const float a2 = Random::Range(0.9f, 1.0f) * mAmplitudes[1];
    mTime += seconds;
    if (!mModel || !mData)
        return;
    const float total = a1 + a2;
    const float range = static_cast<float>(mUpperShade - mLowerShade);
    const uint8_t* colors = TheRenderer().mGammaTable;
    const int count = mWidth * mHeight;
    for (int k = 0; k < count && k < mModel->mVertexUserCount; ++k)
    {
        VertexUserList& users = mModel->mVertexUsers[k];
        if (users.GetCount() < 1)
            continue;
        Direct3DLitVertex* vertex = users[0];
        const int column = k % mWidth;
        // Border vertices are shaded but not moved, so tiles laid side by side meet without gaps.
        const bool border = column == 0 || column == mWidth - 1 || k <= mWidth - 1 || k >= (mHeight - 1) * mWidth;
        if (!border)
        {
            // The wave position comes from the vertex number, not its coordinates: vertices 3, 13
            // and 23 rise together. Rows line up when the width is a multiple of 10; otherwise the
            // pattern shifts from row to row.
            const float m = static_cast<float>(k % 10);
            vertex->z = a1 * std::cos((m + mTime) * mFrequencies[0] + mPhases[0]) +
                        a2 * std::cos((m + mTime) * mFrequencies[1] + mPhases[1]);
        }
        // A calm surface (no amplitude) takes the middle shade.
        const float share = std::fabs(total) > 1e-6f ? (total + vertex->z) / (2.0f * total) : 0.5f;
        // With amplitudes that total 2 and shades 55 to 255, a height of 1 gives share 0.75 and
        // shade 205, and a height of 0 gives 155. The setter accepts any shades, so the clamp
        // keeps the table index within 0 to 255.
        int shade = RoundFloatToInt(share * range) + mLowerShade;
        shade = shade < 0 ? 0 : (shade > 255 ? 255 : shade);
        const uint32_t s = colors[shade];
        const uint32_t color = 0xFF000000u | (s << 16) | (s << 8) | s;
        vertex->color = color;
        // Faces use the same indices for positions and attributes, so k names the same grid point
        // in both lists.
        if (k < mModel->mAttributeUserCount && mModel->mAttributeUsers[k].GetCount() > 0)
            mModel->mAttributeUsers[k][0]->color = color;
    }
    mModel->UpdateVertices();
}

bool WaterSurface::DrawAt(const Vector3& position)
{
    if (!mModel)
        return false;
    return mModel->DrawAt(position, Quat(), Vector3(1.0f, 1.0f, 1.0f), ModelDrawAll);
}
