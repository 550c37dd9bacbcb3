/*
 * Turns a ModelData into meshes of one material each, and draws, saves, loads and alters them.
 * Build marks unusable faces and calls BuildMeshes for each face not yet placed, which gathers the
 * later faces of the same material and starts another mesh near the vertex limit. The meshes land
 * in an opaque or a translucent list, which own them until Clear. Read fills the same lists from a
 * stream. Both ways set the flags for translucency and colour keys from which Draw chooses its
 * render states, sending opaque meshes before translucent ones.
 */
#include <algorithm>
#include <limits>

#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "common/renderer/Texture.h"
#include "core/BinaryStream.h"
#include "core/Debugger.h"
#include "models/Model.h"
#include "models/ModelData.h"

using namespace binio;

namespace
{
// Indices are 16-bit: no mesh holds more vertices than this.
constexpr uint32_t kMeshVertexLimit = 65535;

// Without a current driver the answer is false, so two-sided faces are then doubled as on a
// software device.
bool OnHardwareDevice()
{
    const DriverInfo* driver = TheRenderer().mCurrentDriverInfo;
    return driver && driver->isHardware;
}

int MaxMeshVertices()
{
    const DriverInfo* driver = TheRenderer().mCurrentDriverInfo;
    uint32_t limit = driver ? driver->desc.maxVertexCount : kMeshVertexLimit;
    // A driver limit of 0 counts as not stated. So 0 and 100000 both give 65535, while 2048 stays
    // 2048.
    if (limit == 0 || limit > kMeshVertexLimit)
        limit = kMeshVertexLimit;
    return static_cast<int>(limit);
}

// Decides which list a mesh goes into: material alpha below 255 or a texture with alpha is enough.
// No material counts as opaque.
bool IsTranslucent(const Material* m)
{
    return m && (m->mAlpha < 255 || (m->mTexture && m->mTexture->mbHasAlpha));
}

bool IsColorKeyed(const Material* m)
{
    return m && m->mTexture && m->mTexture->mbHasColorKey;
}

void FreeMeshes(SinglyLinkedList<Direct3DMesh*>& list)
{
    // Only the mesh is deleted inside the loop. The node has to live until RemoveAll because its
    // mNext is still needed for the next step.
    for (auto* node = list.GetHeadNode(); node; node = node->mNext)
        delete node->mData;
    list.RemoveAll();
}

// A mesh in its binary form; null (with the stream's failure) when it is damaged.
Direct3DMesh* ReadMesh(std::istream& in)
{
    String name;
    uint32_t vertexCount;
    if (!ReadString(in, name) || !ReadU32(in, vertexCount) || vertexCount > kMeshVertexLimit ||
        !CountFits(in, vertexCount, 28, kMeshVertexLimit))
        return nullptr;
    // Held by a unique_ptr, like the mesh below, so each early return on damaged input frees what
    // was read so far.
    auto vertices = std::make_unique<Direct3DLitVertex[]>(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i)
    {
        if (!vertices[i].Read(in))
            return nullptr;
    }
    uint32_t triangleCount;
    if (!ReadU32(in, triangleCount) || !CountFits(in, triangleCount, 6, 1u << 24))
        return nullptr;
    // Created with no vertices of its own, since the array read above is handed over to it after
    // the triangles have been checked.
    auto mesh = std::make_unique<Direct3DMesh>(0, triangleCount);
    for (uint32_t i = 0; i < 3 * triangleCount; ++i)
    {
        // Each index is checked against the vertex count, so drawing never reaches past the array.
        // A mesh with 0 vertices can therefore only pass with 0 triangles.
        if (!ReadU16(in, mesh->mTriangles[i]) || mesh->mTriangles[i] >= vertexCount)
            return nullptr;
    }
    mesh->mVertexCount = vertexCount;
    mesh->mVertices = std::move(vertices);
    mesh->mMaterial = TheRenderer().GetMaterial(name.CStr(), true);
    return mesh.release();
}

// After a failure the meshes read so far stay in the list, and the caller has to free them.
bool ReadMeshList(std::istream& in, SinglyLinkedList<Direct3DMesh*>& list)
{
    uint32_t count;
    if (!ReadU32(in, count) || !CountFits(in, count, 12, 1u << 20))
        return false;
    for (uint32_t i = 0; i < count; ++i)
    {
        Direct3DMesh* mesh = ReadMesh(in);
        if (!mesh)
            return false;
        list.AddTail(mesh);
    }
    return true;
}

// The count goes first because ReadMeshList needs it to know how many meshes follow.
void WriteMeshList(std::ostream& out, const SinglyLinkedList<Direct3DMesh*>& list)
{
    WriteU32(out, static_cast<uint32_t>(list.GetCount()));
    for (auto* node = list.GetHeadNode(); node; node = node->mNext)
        node->mData->Write(out);
}
}  // namespace

StaticModel::StaticModel() = default;

StaticModel::~StaticModel()
{
    StaticModel::Clear();
}

// Both lists are empty afterwards, so a repeated call, such as the destructor's after an explicit
// one, frees nothing twice.
void StaticModel::Clear()
{
    FreeMeshes(mOpaqueMeshes);
    FreeMeshes(mTranslucentMeshes);
}

// Builds without user lists, so nothing records which mesh vertices came from which model vertex.
void StaticModel::SetModelData(ModelData* data)
{
    Build(data, nullptr, nullptr);
}

// The two user lists are optional arrays, indexed by vertex number and by attribute number; when
// given, they need one entry for each record of data. They receive pointers into the new meshes,
// which are good only until those meshes are freed. Null data leaves a model without meshes.
void StaticModel::Build(ModelData* data, VertexUserList* vertexUsers, VertexUserList* attributeUsers)
{
    // The qualified name runs this class's Clear even when a derived class has its own.
    StaticModel::Clear();
    mBounds.Reset();
    if (!data)
        return;

    const int faceCount = data->GetFaceCount();
    // One mark per face: 0 is still to be placed, 2 is placed or left out.
    std::vector<uint8_t> marks(static_cast<size_t>(faceCount), 0);
    // Each face's material is looked up once here, because BuildMeshes compares it again on every
    // pass over the faces.
    mFaceMaterials.assign(static_cast<size_t>(faceCount), nullptr);
    int skipped = 0;
    for (int i = 0; i < faceCount; ++i)
    {
        Face& face = data->mFaces[i];
        if (!face.HasValidCorners())
        {
            marks[i] = 2;
            ++skipped;
            continue;
        }
        mFaceMaterials[i] = face.GetMaterial();
    }
    if (skipped > 0)
        LogLine("StaticModel::SetModelData: ", skipped, " faces of ", data->mName,
                " name vertices or attributes that do not exist and are left out");

    for (int i = 0; i < faceCount; ++i)
    {
        // An earlier round may have placed this face already. With materials A, B, A the first
        // round places faces 0 and 2, the second places face 1, and the third has nothing to do.
        if (marks[i] != 0)
            continue;
        Material* m = mFaceMaterials[i];
        if (m)
        {
            if (IsColorKeyed(m))
                mColorKeyed = 1;
            if (IsTranslucent(m))
                mTranslucent = 1;
        }
        BuildMeshes(*data, m, i, marks.data(), vertexUsers, attributeUsers);
    }
    mFaceMaterials.clear();
    mFaceMaterials.shrink_to_fit();
    mBuilt = 1;
    mName = data->mName;
}

// Each round of the outer loop makes one mesh in two walks over the same faces. The first counts
// triangles and collects the distinct vertices, so the mesh can be allocated at its exact size;
// the second writes the indices. Faces before firstFace are not looked at, since Build has dealt
// with them.
void StaticModel::BuildMeshes(ModelData& data, Material* m, int firstFace, uint8_t* marks,
                              VertexUserList* vertexUsers, VertexUserList* attributeUsers)
{
    const bool translucent = IsTranslucent(m);
    // This test must agree with the one in AddFaceToMesh: it decides how many triangles are
    // reserved, and that one decides how many are written.
    const bool doubled = m && m->mTwoSided && !OnHardwareDevice();
    const int maxVertices = MaxMeshVertices();
    const int faceCount = data.GetFaceCount();
    const auto takesPart = [&](int f)
    {
        // Falls back to asking the face when the table of materials is not filled, as after Build
        // has emptied it.
        const Material* own =
            static_cast<size_t>(f) < mFaceMaterials.size() ? mFaceMaterials[f] : data.mFaces[f].GetMaterial();
        return marks[f] == 0 && own == m;
    };

    int start = firstFace;
    while (start < faceCount)
    {
        // A new table for each mesh, so vertex numbers start again at 0. One entry stands for one
        // pair of vertex and attribute: a corner shared by two faces is stored once, but twice if
        // its attributes differ.
        VertexMappings mappings;
        uint32_t triangles = 0;
        bool split = false;
        int end = faceCount;
        for (int f = start; f < faceCount; ++f)
        {
            if (!takesPart(f))
                continue;
            const Face& face = data.mFaces[f];
            triangles += doubled ? 2 : 1;
            for (int c = 0; c < 3; ++c)
            {
                mappings.FindOrAdd(face.mVertex[c], face.mAttribute[c]);
                // The alpha is written into the model data's own attribute records, from which the
                // vertex loop below copies the colour. Building a translucent material therefore
                // changes data.
                if (translucent)
                    data.mAttributes[face.mAttribute[c]].mColor.SetAlpha(
                        static_cast<int>(m->mAlpha > 255 ? 255 : m->mAlpha));
            }
            // A face adds at most 3 entries, so stopping this early keeps the mesh under the
            // limit. With a limit of 1000 the cut comes at 997 or more; before the last face there
            // were at most 996, so the mesh ends with at most 999.
            if (mappings.GetCount() + 3 >= maxVertices)
            {
                split = true;
                // One past the current face, which still belongs to this mesh; the next mesh
                // starts there.
                end = f + 1;
                break;
            }
        }

        // A split can leave no face of this material after it: no empty mesh is made for that.
        if (triangles == 0)
            break;
        auto* mesh = new Direct3DMesh(static_cast<uint32_t>(mappings.GetCount()), triangles);
        // Entry k of the table becomes vertex k of the mesh. AddFaceToMesh depends on this when it
        // uses the table's positions as indices.
        for (int k = 0; k < mappings.GetCount(); ++k)
        {
            const int v = mappings.GetVertex(k);
            const int a = mappings.GetAttribute(k);
            Direct3DLitVertex& lit = mesh->mVertices[k];
            const Vector3& p = data.mVertices[v];
            const VertexAttributes& record = data.mAttributes[a];
            lit.SetPosition(p.x, p.y, p.z);
            lit.SetUV(record.mTexCoord);
            lit.SetColor(record.mColor);
            // The address of the mesh's own vertex is handed out, so the vertex array must not be
            // reallocated after this.
            if (vertexUsers)
                vertexUsers[v].Add(&lit);
            if (attributeUsers)
                attributeUsers[a].Add(&lit);
            mBounds.Extend(p);
        }
        uint32_t cursor = 0;
        for (int f = start; f < end; ++f)
        {
            if (!takesPart(f))
                continue;
            AddFaceToMesh(*mesh, data.mFaces[f], mappings, cursor);
            // Marked only now: during the counting walk the mark has to stay 0, or takesPart would
            // reject the face here.
            marks[f] = 2;
        }
        mesh->mMaterial = m;
        if (translucent)
            mTranslucentMeshes.AddTail(mesh);
        else
            mOpaqueMeshes.AddTail(mesh);

        // Without a split the walk has reached the last face, and nothing of this material is
        // left.
        if (!split)
            break;
        start = end;
    }
}

// Needs a table that already holds all three corner pairs of the face. The cursor counts
// triangles, not indices, and is shared by all the calls for one mesh.
void StaticModel::AddFaceToMesh(Direct3DMesh& mesh, const Face& face, const VertexMappings& mappings,
                                uint32_t& cursor)
{
    uint16_t index[3];
    for (int c = 0; c < 3; ++c)
        index[c] = static_cast<uint16_t>(mappings.Find(face.mVertex[c], face.mAttribute[c]));
    const auto write = [&](uint16_t i0, uint16_t i1, uint16_t i2)
    {
        // Keeps the writes inside the triangle array, whatever number was reserved.
        if (cursor >= mesh.mTriangleCount)
            return;
        uint16_t* triangle = &mesh.mTriangles[3 * static_cast<size_t>(cursor)];
        triangle[0] = i0;
        triangle[1] = i1;
        triangle[2] = i2;
        ++cursor;
    };
    write(index[0], index[1], index[2]);
    if (!OnHardwareDevice())
    {
        const Material* m = face.GetMaterial();
        // The back side is the same triangle in reverse order, for example 4, 7, 9 and then 4, 9,
        // 7, so one of the two survives culling from either side.
        if (m && m->mTwoSided)
            write(index[0], index[2], index[1]);
    }
}

bool StaticModel::IsOutsideView() const
{
    // A static model's vertices stand where they were built, inside its bounds.
    if (mKind == 0)
    {
        const Vector3& low = mBounds.GetMin();
        const Vector3& high = mBounds.GetMax();
        // A box whose low corner lies above its high corner on some axis has nothing to test and
        // counts as not outside.
        return low.x <= high.x && low.y <= high.y && low.z <= high.z && TheRenderer().IsBoxOutsideView(low, high);
    }
    // The box of the vertices as they stand: a dynamic model's move as it is posed.
    float low[3] = {0, 0, 0};
    float high[3] = {0, 0, 0};
    bool any = false;
    for (const auto* list : {&mOpaqueMeshes, &mTranslucentMeshes})
        for (const auto* node = list->GetHeadNode(); node; node = node->mNext)
        {
            const Direct3DMesh& mesh = *node->mData;
            const Direct3DLitVertex* vertices = mesh.mVertices.get();
            if (!vertices || mesh.mVertexCount == 0)
                continue;
            // The box starts at the first vertex found, not at the zeros above. Vertices at x = 5
            // and x = 8 give 5 to 8; starting from zero would stretch the box to the origin.
            if (!any)
            {
                low[0] = high[0] = vertices[0].x;
                low[1] = high[1] = vertices[0].y;
                low[2] = high[2] = vertices[0].z;
                any = true;
            }
            for (uint32_t i = 0; i < mesh.mVertexCount; ++i)
            {
                const Direct3DLitVertex& v = vertices[i];
                low[0] = std::min(low[0], v.x), high[0] = std::max(high[0], v.x);
                low[1] = std::min(low[1], v.y), high[1] = std::max(high[1], v.y);
                low[2] = std::min(low[2], v.z), high[2] = std::max(high[2], v.z);
            }
        }
    // Without a single vertex the answer is false, and Draw takes its normal path.
    return any && TheRenderer().IsBoxOutsideView(Vector3(low[0], low[1], low[2]),
                                                 Vector3(high[0], high[1], high[2]));
}

// The argument is a set of bits, so either list can be drawn in a pass of its own. Failures of
// single meshes are not passed on: the result is always true.
bool StaticModel::Draw(uint32_t lists)
{
    Renderer& renderer = TheRenderer();
    RenderStateCache& states = renderer.mRenderStateCache;
    renderer.mTexturing = mTextured != 0;
    // A model wholly outside the view sends no vertices to the device, setting the states as drawing does.
    const bool outside = IsOutsideView();
    const auto drawList = [this, outside](Direct3DMesh* mesh)
    { outside ? SendTriangleList(mesh, mesh->mMaterial, false) : DrawTriangleList(mesh, mesh->mMaterial); };

    if ((lists & ModelDrawOpaque) && !mOpaqueMeshes.IsEmpty())
    {
        if (mColorKeyed)
        {
            states.Push(RenderStateMaskColorKey);
            states.SetColorKey(RenderStateColorKeyOn);
        }
        for (auto* node = mOpaqueMeshes.GetHeadNode(); node; node = node->mNext)
            drawList(node->mData);
        if (mColorKeyed)
            states.Pop();
    }

    if ((lists & ModelDrawTranslucent) && !mTranslucentMeshes.IsEmpty())
    {
        // Worked out once, so that the Pop at the end matches the Push even though each state
        // below is set under its own condition.
        const bool push = mTranslucent || mColorKeyed;
        if (push)
        {
            // The mask names exactly the states changed below, which are then the ones to be put
            // back by Pop.
            unsigned long mask = 0;
            if (mColorKeyed)
                mask |= RenderStateMaskColorKey;
            if (mTranslucent)
                mask |= RenderStateMaskAlphaBlend | RenderStateMaskAlphaBlendSourceMode |
                        RenderStateMaskAlphaBlendDestinationMode | RenderStateMaskZBufferWriteEnable;
            states.Push(mask);
        }
        if (mTranslucent)
        {
            states.SetAlphaBlend(RenderStateAlphaBlendOn);
            states.SetAlphaBlendSourceMode(RenderStateSourceSrcAlpha);
            states.SetAlphaBlendDestinationMode(RenderStateDestinationInvSrcAlpha);
            // Translucent meshes leave the depth buffer alone, so one drawn early does not hide
            // another behind it that is drawn later. Opaque meshes, drawn before, still cover
            // them.
            states.SetZBufferWriteEnable(RenderStateZBufferWriteOff);
        }
        if (mColorKeyed)
            states.SetColorKey(RenderStateColorKeyOn);
        for (auto* node = mTranslucentMeshes.GetHeadNode(); node; node = node->mNext)
            drawList(node->mData);
        if (push)
            states.Pop();
    }
    return true;
}

bool StaticModel::DrawTriangleList(Direct3DMesh* mesh, Material* material)
{
    return SendTriangleList(mesh, material, true);
}

bool StaticModel::SendTriangleList(Direct3DMesh* mesh, Material* material, bool draw)
{
    // Nothing to draw is not an error. This also covers meshes whose material is null.
    if (!material || !mesh)
        return true;
    Renderer& renderer = TheRenderer();
    RenderStateCache& states = renderer.mRenderStateCache;
    // Kept so that a two-sided material can switch culling off for this mesh alone. The texture
    // filter is not saved: after a mipmapped material it is set to plain linear.
    const RenderStateCull cull = states.mCull;
    if (material->mTwoSided)
        states.SetCull(RenderStateCullNone);
    if (material->mMipmapped)
        states.SetTextureFilter(RenderStateFilterMipLinear);

    renderer.SetMaterial(material);
    // Stays 0 when the vertices are only passed along, so that path reports success.
    HRESULT result = 0;
    if (draw)
        result = renderer.DrawIndexedPrimitive(mesh->mVertices.get(), static_cast<int>(mesh->mVertexCount),
                                               mesh->mTriangles.get(),
                                               static_cast<int>(3 * mesh->mTriangleCount), 0);
    else
        renderer.PassIndexedPrimitive(mesh->mVertices.get(), static_cast<int>(mesh->mVertexCount),
                                      static_cast<int>(3 * mesh->mTriangleCount));

    if (material->mTwoSided)
        states.SetCull(cull);
    if (material->mMipmapped)
        states.SetTextureFilter(RenderStateFilterLinear);
    return result == 0;
}

// Everything is read into local lists first, and the model's own meshes are given up only after
// the whole input has proved readable. A failed read leaves the model as it was and frees the
// partial lists.
bool StaticModel::Read(std::istream& in)
{
    SinglyLinkedList<Direct3DMesh*> opaque;
    SinglyLinkedList<Direct3DMesh*> translucent;
    Boundbox bounds;
    if (!ReadMeshList(in, opaque) || !ReadMeshList(in, translucent) || !ReadBoundbox(in, bounds))
    {
        LogLine("StaticModel::Read: the model's meshes are damaged or cut short");
        FreeMeshes(opaque);
        FreeMeshes(translucent);
        return false;
    }
    StaticModel::Clear();
    // The meshes now belong to the model, so from here on the local lists must not go through
    // FreeMeshes.
    mOpaqueMeshes = opaque;
    mTranslucentMeshes = translucent;
    mBounds = bounds;
    // The flags are not part of the stream. They are worked out from the materials that were found
    // by name, over both lists.
    mTranslucent = 0;
    mColorKeyed = 0;
    for (const auto* list : {&mOpaqueMeshes, &mTranslucentMeshes})
    {
        for (auto* node = list->GetHeadNode(); node; node = node->mNext)
        {
            mTranslucent |= IsTranslucent(node->mData->mMaterial) ? 1 : 0;
            mColorKeyed |= IsColorKeyed(node->mData->mMaterial) ? 1 : 0;
        }
    }
    mBuilt = 1;
    return true;
}

// The order of opaque meshes, translucent meshes and bounds is the one Read expects. One check at
// the end is enough because a stream stays failed after its first error.
bool StaticModel::Write(std::ostream& out) const
{
    WriteMeshList(out, mOpaqueMeshes);
    WriteMeshList(out, mTranslucentMeshes);
    WriteBoundbox(out, mBounds);
    return static_cast<bool>(out);
}

void StaticModel::VisitMeshes()
{
    // A walk over both lists that does nothing with the meshes.
}

// Swapping the first and third corner reverses the direction of each triangle: 4, 7, 9 becomes 9,
// 7, 4. A second call restores it.
void StaticModel::FlipWinding()
{
    for (const auto* list : {&mOpaqueMeshes, &mTranslucentMeshes})
    {
        for (auto* node = list->GetHeadNode(); node; node = node->mNext)
        {
            Direct3DMesh* mesh = node->mData;
            for (uint32_t t = 0; t < mesh->mTriangleCount; ++t)
                std::swap(mesh->mTriangles[3 * t], mesh->mTriangles[3 * t + 2]);
        }
    }
}

// Only the pointers change: each mesh stays in its present list and its vertex colours are kept.
// With null, SendTriangleList skips the meshes.
void StaticModel::SetMaterial(Material* material)
{
    for (const auto* list : {&mOpaqueMeshes, &mTranslucentMeshes})
    {
        for (auto* node = list->GetHeadNode(); node; node = node->mNext)
            node->mData->mMaterial = material;
    }
}

// Overwrites the colours in the meshes only. The attribute records of the ModelData are untouched,
// so building again brings their colours back.
void StaticModel::SetColor(const Color& color)
{
    for (const auto* list : {&mOpaqueMeshes, &mTranslucentMeshes})
    {
        for (auto* node = list->GetHeadNode(); node; node = node->mNext)
        {
            Direct3DMesh* mesh = node->mData;
            for (uint32_t i = 0; i < mesh->mVertexCount; ++i)
                mesh->mVertices[i].SetColor(color);
        }
    }
}
