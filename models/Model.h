// Something the renderer can draw at a position: lists of lit-vertex meshes, one material each, built
// from a ModelData. StaticModel is the shared unlit model of a model file; DynamicModel keeps its
// ModelData and which lit vertices came from each position and attribute record, so that it can be
// lit, recoloured and moved after building.
#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <unordered_map>
#include <vector>

#include "common/math/Boundbox.h"
#include "common/math/Quat.h"
#include "common/math/Vector3.h"
#include "common/renderer/Color.h"
#include "common/renderer/Direct3DLitVertex.h"
#include "core/DynamicArray.h"
#include "core/Filename.h"
#include "core/SinglyLinkedList.h"

class Face;
class Light;
class Material;
class ModelData;

// Bits of the lists argument of Model::Draw and Model::DrawAt.
enum ModelDrawLists : uint32_t
{
    ModelDrawTranslucent = 1,
    ModelDrawOpaque = 2,
    ModelDrawAll = 0xFFFFFFFFu,
};

// One mesh: lit vertices and triangles (three u16 indices each) drawn with one material.
struct Direct3DMesh
{
    Direct3DMesh() = default;
    Direct3DMesh(uint32_t vertexCount, uint32_t triangleCount);

    // Material name, vertex count, vertices, triangle count, triangles.
    void Write(std::ostream& out) const;

    uint32_t mVertexCount = 0;
    std::unique_ptr<Direct3DLitVertex[]> mVertices;
    std::unique_ptr<uint16_t[]> mTriangles;  // 3 x mTriangleCount
    uint32_t mTriangleCount = 0;
    Material* mMaterial = nullptr;  // not owned; null draws nothing
};

using VertexUserList = DynamicArray<Direct3DLitVertex*>;

// The (position, attribute record) pairs of one mesh in the order they were met; a pair's index is its
// vertex number in the mesh.
class VertexMappings
{
public:
    // The pair's index, or -1.
    int Find(int vertex, int attribute) const;
    // The pair's index, appending it when absent.
    int FindOrAdd(int vertex, int attribute);
    int GetCount() const { return mVertex.GetCount(); }
    int GetVertex(int k) const { return mVertex[k]; }
    int GetAttribute(int k) const { return mAttribute[k]; }

private:
    DynamicArray<int> mVertex{100};
    DynamicArray<int> mAttribute{100};
    std::unordered_map<uint64_t, int> mIndex;
};

class Model
{
public:
    Model();
    virtual ~Model();
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    virtual void Clear() {}
    // Builds the meshes (clearing any built before).
    virtual void SetModelData(ModelData* data) = 0;
    // Draws the lists chosen by the ModelDrawLists bits.
    virtual bool Draw(uint32_t lists) = 0;
    // Debug display of the vertex normals of a model drawn at position and rotation.
    virtual void DrawNormals(const Vector3& position, const Quat& rotation);
    // mBounds, then mName.
    virtual bool Read(std::istream& in);
    virtual bool Write(std::ostream& out) const;
    virtual void VisitMeshes() {}
    // Swaps the first and third index of every triangle.
    virtual void FlipWinding() {}
    virtual void LightWith(::Light* light, bool store) = 0;
    virtual void Light(::Light* light) = 0;
    virtual void ClearLighting() {}
    virtual void ShareAttributeColors() {}
    virtual void SetMaterial(Material* material) = 0;

    // Scale, then rotation, then translation into the world matrix; then Draw (lists).
    bool DrawAt(const Vector3& position, const Quat& rotation, const Vector3& scale, uint32_t lists);

    uint32_t mFlags = 0;  // for the model's users
    Boundbox mBounds;     // of the built vertex positions
    Filename mName;
    uint8_t mTextured = 1;  // the renderer's texturing flag while this model draws
    uint8_t mBuilt = 0;
    uint32_t mKind = 0;               // 0 static, 1 dynamic
    ModelData* mModelData = nullptr;  // kept by DynamicModel only; not owned
    uint8_t mTranslucent = 0;         // a mesh uses a translucent material
    uint8_t mColorKeyed = 0;          // a mesh uses a colour-keyed texture
};

class StaticModel : public Model
{
public:
    StaticModel();
    ~StaticModel() override;

    // Frees every mesh of both lists.
    void Clear() override;
    void SetModelData(ModelData* data) override;
    bool Draw(uint32_t lists) override;
    // The opaque meshes, the translucent meshes, then mBounds; bounded against damaged input.
    bool Read(std::istream& in) override;
    bool Write(std::ostream& out) const override;
    void VisitMeshes() override;
    void FlipWinding() override;
    void LightWith(::Light*, bool) override {}
    void Light(::Light*) override {}
    void SetMaterial(Material* material) override;

    // Draws one mesh with a material (a null material draws nothing); false when the device refuses.
    virtual bool DrawTriangleList(Direct3DMesh* mesh, Material* material);
    virtual bool IsLit() const { return false; }
    // Builds the meshes of one material from face firstFace on; marks[f] becomes 2 for every face
    // placed. The user arrays (null for a static model) collect the lit vertices of each position and
    // attribute record.
    virtual void BuildMeshes(ModelData& data, Material* material, int firstFace, uint8_t* marks,
                             VertexUserList* vertexUsers, VertexUserList* attributeUsers);
    // Writes the face's triangle (two on a software device for a two-sided material) at the cursor.
    virtual void AddFaceToMesh(Direct3DMesh& mesh, const Face& face, const VertexMappings& mappings,
                               uint32_t& cursor);
    // Every lit vertex of both lists gets the colour.
    virtual void SetColor(const Color& color);

    int GetOpaqueMeshCount() const { return mOpaqueMeshes.GetCount(); }
    int GetTranslucentMeshCount() const { return mTranslucentMeshes.GetCount(); }

    SinglyLinkedList<Direct3DMesh*> mOpaqueMeshes;
    SinglyLinkedList<Direct3DMesh*> mTranslucentMeshes;

protected:
    // Builds from data, collecting lit vertices into the user arrays when given.
    void Build(ModelData* data, VertexUserList* vertexUsers, VertexUserList* attributeUsers);

private:
    // Whether every vertex lies outside the view under the current world matrix.
    bool IsOutsideView() const;
    // DrawTriangleList, or with `draw` false the same without sending the vertices to the device.
    bool SendTriangleList(Direct3DMesh* mesh, Material* material, bool draw);

    // Each face's material while the meshes are built.
    std::vector<Material*> mFaceMaterials;
};

class DynamicModel : public StaticModel
{
public:
    DynamicModel();
    ~DynamicModel() override;

    // Also frees the user arrays.
    void Clear() override;
    // Keeps the data (not owned; it must outlive the model) and builds with the user arrays.
    void SetModelData(ModelData* data) override;
    void DrawNormals(const Vector3& position, const Quat& rotation) override;
    // A dynamic model has no binary form: both succeed without reading or writing.
    bool Read(std::istream&) override { return true; }
    bool Write(std::ostream&) const override { return true; }
    void LightWith(::Light* light, bool store) override { LightVertices(light, store, 1); }
    void Light(::Light* light) override { LightVertices(light, false, 0); }
    void ClearLighting() override;
    void ShareAttributeColors() override;
    // Also sets it on every face of the data.
    void SetMaterial(Material* material) override;
    // Also stores it as the colour of every attribute record.
    void SetColor(const Color& color) override;

    // Puts the lit colours through the renderer's gamma table (nothing at gamma 1).
    virtual void GammaCorrectColors();
    // Colours the first lit vertex of each attribute record once per pass; store also keeps the colour in
    // the record.
    virtual void LightVertices(::Light* light, bool store, uint32_t passOn);

    // Gives every lit vertex of a record (texture co-ordinates, colour) and of a position (position) the
    // values of the first one.
    void UpdateVertices();
    // mBounds from the lit-vertex positions.
    void UpdateBounds();

    int GetVertexUserCount() const { return mVertexUserCount; }
    int GetAttributeUserCount() const { return mAttributeUserCount; }

    // Moves every lit vertex built from the position; the position must be below GetVertexUserCount().
    void MoveVertex(int vertex, float x, float y, float z) const
    {
        const uint32_t end = mPositionUserStart[static_cast<size_t>(vertex) + 1];
        for (uint32_t k = mPositionUserStart[static_cast<size_t>(vertex)]; k < end; ++k)
            mPositionUsers[k]->SetPosition(x, y, z);
    }

    // One list per position / attribute record of the data: the lit vertices built from it.
    std::unique_ptr<VertexUserList[]> mVertexUsers;
    std::unique_ptr<VertexUserList[]> mAttributeUsers;
    int mVertexUserCount = 0;
    int mAttributeUserCount = 0;

private:
    // The position users again, in one array, so that moving the vertices walks it in order: those of
    // position v from mPositionUserStart[v] up to mPositionUserStart[v + 1].
    std::vector<Direct3DLitVertex*> mPositionUsers;
    std::vector<uint32_t> mPositionUserStart;

public:

    // The stamp of the current lighting pass, shared by every model.
    static uint32_t sFrameStamp;
    // The face whose normals DrawNormals shows; any other value shows them all.
    static int sNormalFace;
};
