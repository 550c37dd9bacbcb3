// A headless renderer for model tests, and a small builder of model data by hand.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "models/Model.h"
#include "models/ModelData.h"
#include "tests/support/TempDir.h"

namespace modeltest
{
inline bool OnCreate(int, int)
{
    return true;
}

inline bool OnDestroy()
{
    return true;
}

// Builds model data one position, record and face at a time.
class Builder
{
public:
    explicit Builder(ModelData& data) : mData(data) {}

    int Vertex(float x, float y, float z) { return mData.AddVertex(Vector3(x, y, z)); }

    int Record(const Color& color, const Vector3& normal = Vector3(0, 0, 1),
               const Vector2& uv = Vector2(0, 0))
    {
        const int index = mData.GetAttributeCount();
        VertexAttributes& record = mData.GetVertexAttributes(index);
        record.mColor = color;
        record.mNormal = normal;
        record.mTexCoord = uv;
        return index;
    }

    // A face owned by the data, with the material given (null leaves material index -1).
    Face& Triangle(int v0, int v1, int v2, int a0, int a1, int a2, Material* material = nullptr)
    {
        Face& face = mData.GetFace(mData.GetFaceCount());
        face.mOwner = &mData;
        face.SetVertexIndices(v0, v1, v2);
        face.SetAttributeIndices(a0, a1, a2);
        if (material)
            face.SetMaterial(material);
        return face;
    }

    // A face whose corners each have a record of their own.
    Face& OwnTriangle(int v0, int v1, int v2, const Color& color, Material* material = nullptr)
    {
        const int a0 = Record(color);
        const int a1 = Record(color);
        const int a2 = Record(color);
        return Triangle(v0, v1, v2, a0, a1, a2, material);
    }

    // A square of side 2 x size in the x-y plane at height z, facing up: two faces sharing two corners.
    void Square(float size, float z, const Color& color, Material* material = nullptr)
    {
        const int v0 = Vertex(-size, -size, z);
        const int v1 = Vertex(size, -size, z);
        const int v2 = Vertex(size, size, z);
        const int v3 = Vertex(-size, size, z);
        const int a0 = Record(color);
        const int a1 = Record(color);
        const int a2 = Record(color);
        const int a3 = Record(color);
        Triangle(v0, v1, v2, a0, a1, a2, material);
        Triangle(v0, v2, v3, a0, a2, a3, material);
    }

private:
    ModelData& mData;
};

// The renderer up in a 320 x 240 window on the null display, in a folder of its own.
class ModelFixture : public testing::Test
{
protected:
    void SetUp() override { mCwd.emplace(mDir.Path()); }

    void TearDown() override
    {
        Renderer& r = TheRenderer();
        r.SetFrameCallback3D(nullptr);
        for (auto& hook : r.mDrawHooks)
            hook = nullptr;
        r.mTexturing = true;
        r.Shutdown();
        mCwd.reset();
    }

    Renderer& Start(uint32_t flags = 0)
    {
        Renderer& r = TheRenderer();
        EXPECT_TRUE(r.Initialize(flags, platform::gfx::WindowHandle{}, &OnCreate, &OnDestroy));
        EXPECT_TRUE(r.Window(320, 240));
        return r;
    }

    // Every mesh of both lists, opaque first.
    static std::vector<Direct3DMesh*> Meshes(const StaticModel& model)
    {
        std::vector<Direct3DMesh*> meshes;
        for (auto* node = model.mOpaqueMeshes.GetHeadNode(); node; node = node->mNext)
            meshes.push_back(node->mData);
        for (auto* node = model.mTranslucentMeshes.GetHeadNode(); node; node = node->mNext)
            meshes.push_back(node->mData);
        return meshes;
    }

    testsupport::TempDir mDir;
    std::optional<testsupport::ScopedCurrentDir> mCwd;
};
}  // namespace modeltest
