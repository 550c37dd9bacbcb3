// The editable geometry of one model file: faces, vertex positions, per-corner vertex attributes
// (texture co-ordinates, normal, colour), named groups and the materials the faces use. The readers
// fill it, Clean and Optimize tidy it, the models build their meshes from it, and the model cache file
// ("CMF") is its binary copy.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

#include "common/math/Boundbox.h"
#include "common/math/Vector2.h"
#include "common/math/Vector3.h"
#include "common/renderer/Color.h"
#include "core/DynamicArray.h"
#include "core/Filename.h"
#include "core/String.h"

class Material;
class ModelData;

// Texture co-ordinates, normal and colour of one face corner; several corners may share a record.
class VertexAttributes
{
public:
    VertexAttributes() = default;

    // u, v and the normal are equal within the math tolerance (0.0001); colour and stamp are not compared.
    static bool ApproxEqual(const VertexAttributes& a, const VertexAttributes& b);

    // u, v, normal x, y, z as five floats, then the colour in its binary form.
    void Write(std::ostream& out) const;
    // False on a short stream (the record is then left as it was).
    bool Read(std::istream& in);

    Vector2 mTexCoord{0.0f, 0.0f};
    Vector3 mNormal{0.0f, 0.0f, 0.0f};
    Color mColor{100, 100, 100, 255};
    uint32_t mStamp = 0;  // the last frame stamp at which lighting or the normal display saw this record
};

// One triangle: three corners, each a vertex position and an attribute record of the owner.
class Face
{
public:
    Face() = default;
    Face(const Face& other) = default;
    Face& operator=(const Face& other) = default;

    void SetVertexIndices(int i0, int i1, int i2);
    void SetAttributeIndices(int a0, int a1, int a2);
    void SetAttributeIndex(int corner, int a);
    int GetVertexIndex(int corner) const { return mVertex[corner]; }
    int GetAttributeIndex(int corner) const { return mAttribute[corner]; }

    // The owner's position of a corner; false (out left zero) when the corner names no position.
    bool GetVertex(int corner, Vector3& out) const;
    // The owner's attribute record of a corner, or null when it names none.
    VertexAttributes* GetVertexAttributes(int corner) const;
    void GetCornerNormal(int corner, Vector3& out) const;
    void SetCornerNormal(int corner, const Vector3& normal);

    // The owner's material of this face; for material index -1 the renderer's colour material of the
    // corner-0 colour. Null for an index that names no material.
    Material* GetMaterial() const;
    // Stores the index of the material among the owner's materials (appending it when absent).
    int SetMaterial(Material* material);

    // Unit normal of corners 0, 1, 2 (zero for a degenerate face) into mNormal, mPlaneD and out.
    void CalculateNormal(Vector3& out);

    // True when every corner names an existing position and attribute record of the owner.
    bool HasValidCorners() const;

    // Eight little-endian i32: the three vertex indices, the three attribute indices, material, group.
    void Write(std::ostream& out) const;
    bool Read(std::istream& in);

    ModelData* mOwner = nullptr;
    int32_t mGroup = -1;
    int32_t mVertex[3] = {-1, -1, -1};
    int32_t mAttribute[3] = {-1, -1, -1};
    int32_t mMaterial = -1;
    Vector3 mNormal{0.0f, 0.0f, 1.0f};
    float mPlaneD = 0.0f;  // -(corner 0 . mNormal)
};

// One named part of a model (filled by the 3DS reader): its face indices, centre and box.
class Group
{
public:
    Group();
    ~Group();
    Group(const Group& other);
    Group& operator=(const Group& other);

    // Names the group, sizes mIndices to count (none for count <= 0), clears mValue and activates it.
    void Reset(const char* name, int count);

    // Index count and indices (u16), mActive, mName, mCenter, mBounds, mValue.
    void Write(std::ostream& out) const;
    bool Read(std::istream& in);

    DynamicArray<uint16_t> mIndices{1};
    uint8_t mActive = 0;
    String mName{"unnamed"};
    Vector3 mCenter{0.0f, 0.0f, 0.0f};
    Boundbox mBounds;
    uint32_t mReaderWords[4] = {0, 0, 0, 0};  // for the reader's own use; copied with the group
    ModelData* mOwner = nullptr;
    int32_t mValue = 0;
};

class ModelData
{
public:
    // The version word at the head of a model cache file.
    static constexpr float kCacheVersion = 2.1f;

    ModelData();
    virtual ~ModelData();
    ModelData(const ModelData& other);
    // Copies faces, positions, attributes, groups, materials, name and box; the faces and groups then
    // belong to this object.
    ModelData& operator=(const ModelData& other);

    // Position i (the array grows to hold it).
    Vector3& SetVertex(int i, const Vector3& p);
    Vector3& SetVertex(int i, float x, float y, float z);
    Vector3& GetVertex(int i);
    void GetVertexPosition(int i, Vector3& out);
    // Appends a position; returns its index.
    int AddVertex(const Vector3& p);
    VertexAttributes& GetVertexAttributes(int i);
    Face& GetFace(int i);

    int GetFaceCount() const { return mFaces.GetCount(); }
    int GetVertexCount() const { return mVertices.GetCount(); }
    int GetAttributeCount() const { return mAttributes.GetCount(); }
    int GetGroupCount() const { return mGroups.GetCount(); }
    int GetMaterialCount() const { return mMaterials.GetCount(); }

    // Null for an index outside the materials.
    Material* GetMaterial(int i) const;
    // Index of the first entry that is the material, appending it when absent.
    int FindOrAddMaterial(Material* material);
    int AddMaterial(Material* material);

    void CalculateBounds();
    virtual void CalculateFaceNormals();
    // Smooths attribute normals across faces that share a position and meet at 60 degrees or less.
    virtual void CalculateVertexNormals();
    // Merges near-equal attribute records used at the same position by faces of the same material.
    void Optimize();
    // Removes faces with two equal vertex indices, keeping the order of the others.
    void RemoveDegenerateFaces();
    // RemoveDegenerateFaces, CalculateFaceNormals, CalculateVertexNormals.
    void Clean();

    // One u32 per face for each axis: bit k set when the face reaches slab k of 32 along that axis.
    void CalculateFaceMasks(DynamicArray<uint32_t>& x, DynamicArray<uint32_t>& y,
                            DynamicArray<uint32_t>& z) const;

    // The model cache file. Writing fails only when the stream does; reading fails (with a log line,
    // the object and the materials unchanged) on a wrong version, a short or damaged file, or indices
    // that name nothing.
    bool WriteCache(std::ostream& out) const;
    bool ReadCache(std::istream& in);

    DynamicArray<Face> mFaces{1};
    DynamicArray<Vector3> mVertices{1};
    DynamicArray<VertexAttributes> mAttributes{1};
    DynamicArray<Group> mGroups{1};
    DynamicArray<Material*> mMaterials{1};  // the material manager's; not freed here
    Filename mName;
    Boundbox mBounds;
};
