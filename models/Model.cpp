/*
 * Implements the mesh container, the numbering of a mesh's vertices and the common base of
 * drawable models. While meshes are built, each pair of position and attribute record gets a
 * vertex number through a hash map, and two parallel arrays turn that number back into the pair.
 * Model adds the stored form of its box and name, and sets the world matrix before handing over to
 * the subclass's Draw.
 */
#include "models/Model.h"

#include "common/math/Transform.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "core/BinaryStream.h"
#include "core/Debugger.h"

Direct3DMesh::Direct3DMesh(uint32_t vertexCount, uint32_t triangleCount)
    : mVertexCount(vertexCount),
      mVertices(new Direct3DLitVertex[vertexCount]),
      mTriangles(new uint16_t[3 * static_cast<size_t>(triangleCount)]()),
      mTriangleCount(triangleCount)
{
}

void Direct3DMesh::Write(std::ostream& out) const
{
    // A mesh without a material still writes a name, an empty one, so the fields after it keep
    // their places.
    WriteString(out, mMaterial ? static_cast<const String&>(mMaterial->mName) : String());
    binio::WriteU32(out, mVertexCount);
    for (uint32_t i = 0; i < mVertexCount; ++i)
        mVertices[i].Write(out);
    binio::WriteU32(out, mTriangleCount);
    for (uint32_t i = 0; i < 3 * mTriangleCount; ++i)
        binio::WriteU16(out, mTriangles[i]);
}

int VertexMappings::Find(int vertex, int attribute) const
{
    // Going through uint32_t stops a negative attribute from spreading its sign into the upper
    // half. Vertex 2 with attribute 5 gives 0x0000000200000005.
    const auto found = mIndex.find((static_cast<uint64_t>(static_cast<uint32_t>(vertex)) << 32) |
                                   static_cast<uint32_t>(attribute));
    return found == mIndex.end() ? -1 : found->second;
}

int VertexMappings::FindOrAdd(int vertex, int attribute)
{
    const uint64_t key =
        (static_cast<uint64_t>(static_cast<uint32_t>(vertex)) << 32) | static_cast<uint32_t>(attribute);
    // The current count is the number a new pair would get; an existing pair keeps its own, so one
    // lookup serves both cases.
    const auto [where, added] = mIndex.try_emplace(key, mVertex.GetCount());
    if (added)
    {
        mVertex.Add(vertex);
        mAttribute.Add(attribute);
    }
    return where->second;
}

Model::Model() = default;

Model::~Model() = default;

void Model::DrawNormals(const Vector3&, const Quat&) {}

bool Model::Read(std::istream& in)
{
    Boundbox bounds;
    String name;
    if (!ReadBoundbox(in, bounds) || !ReadString(in, name))
    {
        LogLine("Model::Read: the stream ends inside the model's box or name");
        return false;
    }
    mBounds = bounds;
    mName = name;
    return true;
}

bool Model::Write(std::ostream& out) const
{
    WriteBoundbox(out, mBounds);
    WriteString(out, mName);
    return static_cast<bool>(out);
}

bool Model::DrawAt(const Vector3& position, const Quat& rotation, const Vector3& scale, uint32_t lists)
{
    // The scale goes on the diagonal before the rotation, so it acts along the model's own axes.
    Transform world(scale.x, 0.0f, 0.0f, 0.0f, scale.y, 0.0f, 0.0f, 0.0f, scale.z, 0.0f, 0.0f, 0.0f);
    world.Rotate(rotation);
    world.AddTranslation(position);
    TheRenderer().SetWorldMatrix43(world);
    return Draw(lists);
}
