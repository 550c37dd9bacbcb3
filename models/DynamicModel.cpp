/*
 * Keeps lit vertices built from a ModelData that can be moved and relit afterwards. For each data
 * vertex and each attribute record there is a list of the lit vertices that use it, and the first
 * entry stands for the whole list. Lighting, clearing and gamma passes change only that entry;
 * ShareAttributeColors or UpdateVertices then copies it to the others, so one of them has to
 * follow the passes. Passes that may meet a record more than once mark it with a stamp. Bounds are
 * read from the mesh vertices, so they are taken after the copying.
 */
#include "common/renderer/Light.h"
#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "models/BoxModelData.h"
#include "models/Model.h"
#include "models/ModelData.h"

// One counter serves all models because the marks lie in the ModelData, which models can share:
// with a counter per model, two could reach the same number and the second would skip records
// marked by the first.
uint32_t DynamicModel::sFrameStamp = 1;
int DynamicModel::sNormalFace = -1;

namespace
{
// A face without a material is lit as grey.
constexpr Color kNoMaterialColor{128, 128, 128, 255};

// A count of 0 still gives a non-null array, so a null list pointer means that no model data is
// set.
std::unique_ptr<VertexUserList[]> MakeUserLists(int count)
{
    auto lists = std::make_unique<VertexUserList[]>(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        lists[i] = VertexUserList(5);
    return lists;
}
}  // namespace

DynamicModel::DynamicModel() : mPositionUserStart(1, 0)
{
    mKind = 1;
}

DynamicModel::~DynamicModel() = default;

// The lists point at lit vertices of the built meshes, so they are dropped along with what the
// base clears. The start table returns to its single 0, the form it has for no vertices.
void DynamicModel::Clear()
{
    StaticModel::Clear();
    mVertexUsers.reset();
    mAttributeUsers.reset();
    mVertexUserCount = 0;
    mAttributeUserCount = 0;
    mPositionUsers.clear();
    mPositionUserStart.assign(1, 0);
}

// Keeps the address of the data, not a copy, so the data has to outlive its use here. With null
// the counts stay 0 and the lists null, which turns the passes below into no-ops.
void DynamicModel::SetModelData(ModelData* data)
{
    DynamicModel::Clear();
    mModelData = data;
    if (!data)
    {
        Build(nullptr, nullptr, nullptr);
        return;
    }
    mVertexUserCount = data->GetVertexCount();
    mAttributeUserCount = data->GetAttributeCount();
    mVertexUsers = MakeUserLists(mVertexUserCount);
    mAttributeUsers = MakeUserLists(mAttributeUserCount);
    Build(data, mVertexUsers.get(), mAttributeUsers.get());
    mPositionUserStart.resize(static_cast<size_t>(mVertexUserCount) + 1);
    // Flattens the lists: the users of vertex v are mPositionUsers from start[v] up to, not
    // including, start[v + 1]. User counts 2, 0, 3 give starts 0, 2, 2, 5.
    for (int v = 0; v < mVertexUserCount; ++v)
    {
        const VertexUserList& users = mVertexUsers[v];
        for (int k = 0; k < users.GetCount(); ++k)
            mPositionUsers.push_back(users[k]);
        mPositionUserStart[static_cast<size_t>(v) + 1] = static_cast<uint32_t>(mPositionUsers.size());
    }
}

void DynamicModel::SetMaterial(Material* material)
{
    StaticModel::SetMaterial(material);
    if (!mModelData)
        return;
    // The faces belong to the ModelData, so another model over the same data is lit with this
    // material too.
    for (Face& face : mModelData->mFaces)
        face.SetMaterial(material);
}

void DynamicModel::SetColor(const Color& color)
{
    if (mModelData)
    {
        for (VertexAttributes& record : mModelData->mAttributes)
            record.mColor = color;
    }
    StaticModel::SetColor(color);
}

// Lights each used record once per pass, with the material and position of the first face corner
// that reaches it. The result starts from the colour already in the lit vertex, and a null light
// leaves that colour unless the material illuminates itself.
void DynamicModel::LightVertices(::Light* light, bool store, uint32_t passOn)
{
    const uint32_t stamp = ++sFrameStamp;
    if (!mModelData || !mAttributeUsers)
        return;
    ModelData& data = *mModelData;
    // The data may have gained or lost records since the lists were built; the smaller count keeps
    // an index valid in both.
    const int recordCount =
        data.GetAttributeCount() < mAttributeUserCount ? data.GetAttributeCount() : mAttributeUserCount;
    for (const Face& face : data.mFaces)
    {
        // A face without its own material is drawn with the colour material of its corner-0 colour,
        // whose diffuse colour is that colour, opaque, and which never illuminates itself; it is taken
        // from the record here, without asking the material manager each pass.
        Color materialColor = kNoMaterialColor;
        float illuminate = 0.0f;
        // Grey remains when corner 0 has no record or the face's material index yields no
        // material.
        if (face.mMaterial == -1)
        {
            if (const VertexAttributes* corner0 = face.GetVertexAttributes(0))
            {
                materialColor = corner0->mColor;
                materialColor.SetAlpha(255);
            }
        }
        else if (const Material* m = face.GetMaterial())
        {
            m->GetDiffuseColor(materialColor);
            illuminate = m->mIlluminate;
        }

        for (int c = 0; c < 3; ++c)
        {
            const int a = face.mAttribute[c];
            // A record without users has no first lit vertex to read.
            if (a < 0 || a >= recordCount || mAttributeUsers[a].GetCount() == 0)
                continue;
            VertexAttributes& record = data.mAttributes[a];
            if (record.mStamp == stamp)
                continue;
            record.mStamp = stamp;
            Direct3DLitVertex* lit = mAttributeUsers[a][0];
            Color color = lit->GetColor();
            if (illuminate > 0.0f)
            {
                const float level = illuminate * 255.0f;
                // Clamped before the conversion: 0.5 gives 127.5 and so 127, while 2.0 gives 510
                // and so 255.
                const int grey = level >= 255.0f ? 255 : static_cast<int>(level);
                color.Set(grey, grey, grey, color.GetAlpha());
            }
            else if (light)
            {
                Vector3 position;
                face.GetVertex(c, position);
                light->Illuminate(position, record.mNormal, color, materialColor, static_cast<int>(passOn));
            }
            lit->SetColor(color);
            // A stored colour becomes the material colour that later passes read for faces without
            // their own material.
            if (store)
                record.mColor = color;
        }
    }
}

// Blackens the first users but keeps their alpha; the colours in the records stay as they are.
void DynamicModel::ClearLighting()
{
    const uint32_t stamp = ++sFrameStamp;
    if (!mModelData || !mAttributeUsers)
        return;
    const int count = mModelData->GetAttributeCount() < mAttributeUserCount ? mModelData->GetAttributeCount()
                                                                            : mAttributeUserCount;
    for (int a = 0; a < count; ++a)
    {
        VertexAttributes& record = mModelData->mAttributes[a];
        if (record.mStamp == stamp || mAttributeUsers[a].GetCount() == 0)
            continue;
        record.mStamp = stamp;
        Direct3DLitVertex* lit = mAttributeUsers[a][0];
        lit->SetColor(Color(0, 0, 0, lit->GetColor().GetAlpha()));
    }
}

// Starts at entry 1, so lists with no user or a single one are left alone.
void DynamicModel::ShareAttributeColors()
{
    for (int a = 0; a < mAttributeUserCount; ++a)
    {
        VertexUserList& users = mAttributeUsers[a];
        for (int k = 1; k < users.GetCount(); ++k)
            users[k]->color = users[0]->color;
    }
}

// Looks up the present colour and writes the result back, so a second call without relighting
// corrects twice. Alpha does not go through the table.
void DynamicModel::GammaCorrectColors()
{
    const Renderer& renderer = TheRenderer();
    if (renderer.mGamma == 1.0f || !mModelData)
        return;
    const int count = mModelData->GetAttributeCount() < mAttributeUserCount ? mModelData->GetAttributeCount()
                                                                            : mAttributeUserCount;
    for (int a = 0; a < count; ++a)
    {
        if (mAttributeUsers[a].GetCount() == 0)
            continue;
        Direct3DLitVertex* lit = mAttributeUsers[a][0];
        const Color old = lit->GetColor();
        const Color corrected(renderer.mGammaTable[old.GetRed()], renderer.mGammaTable[old.GetGreen()],
                              renderer.mGammaTable[old.GetBlue()], old.GetAlpha());
        lit->SetColor(corrected);
        mModelData->mAttributes[a].mColor = corrected;
    }
}

// Texture coordinates and colour follow the attribute record, position follows the vertex, hence
// two separate list sets. Values written to any entry but the first are overwritten here.
void DynamicModel::UpdateVertices()
{
    for (int a = 0; a < mAttributeUserCount; ++a)
    {
        VertexUserList& users = mAttributeUsers[a];
        for (int k = 1; k < users.GetCount(); ++k)
        {
            users[k]->u = users[0]->u;
            users[k]->v = users[0]->v;
            users[k]->color = users[0]->color;
        }
    }
    for (int v = 0; v < mVertexUserCount; ++v)
    {
        VertexUserList& users = mVertexUsers[v];
        for (int k = 1; k < users.GetCount(); ++k)
            users[k]->SetPosition(users[0]->x, users[0]->y, users[0]->z);
    }
}

// Every mesh vertex counts, so a position not yet copied from its first user would stretch the box
// to where the model was before.
void DynamicModel::UpdateBounds()
{
    mBounds.Reset();
    for (const auto* list : {&mOpaqueMeshes, &mTranslucentMeshes})
    {
        for (auto* node = list->GetHeadNode(); node; node = node->mNext)
        {
            const Direct3DMesh* mesh = node->mData;
            for (uint32_t i = 0; i < mesh->mVertexCount; ++i)
                mBounds.Extend(Vector3(mesh->mVertices[i].x, mesh->mVertices[i].y, mesh->mVertices[i].z));
        }
    }
}

void DynamicModel::DrawNormals(const Vector3& position, const Quat& rotation)
{
    // One box shared by every model, built again on each new device (its materials belong to the
    // material manager of the renderer that made them).
    static std::unique_ptr<ModelData> boxData;
    // Declared after boxData so that it is destroyed first, as it points into that data; the
    // rebuild below resets it first for the same reason.
    static std::unique_ptr<DynamicModel> box;
    static uint32_t boxDevice = 0;
    Renderer& renderer = TheRenderer();
    if (!box || boxDevice != renderer.mDeviceSerial)
    {
        box.reset();
        boxData = std::make_unique<ModelData>();
        CreateBoxModelData(1.0f, 1.0f, 1.0f, *boxData);
        // Of the 6 records, 0 to 2 (+z, -z, +y) become yellow and 3 to 5 red.
        const int half = boxData->GetAttributeCount() / 2;
        for (int a = 0; a < boxData->GetAttributeCount(); ++a)
            boxData->mAttributes[a].mColor = a < half ? Color(255, 255, 0, 255) : Color(255, 0, 0, 255);
        box = std::make_unique<DynamicModel>();
        box->SetModelData(boxData.get());
        boxDevice = renderer.mDeviceSerial;
    }

    const uint32_t stamp = ++sFrameStamp;
    if (!mModelData)
        return;
    ModelData& data = *mModelData;
    const int faceCount = data.GetFaceCount();
    // A face number outside the data, such as the initial -1, selects all faces.
    const bool one = sNormalFace >= 0 && sNormalFace < faceCount;
    const int first = one ? sNormalFace : 0;
    const int last = one ? sNormalFace + 1 : faceCount;
    for (int f = first; f < last; ++f)
    {
        const Face& face = data.mFaces[f];
        for (int c = 0; c < 3; ++c)
        {
            VertexAttributes* record = face.GetVertexAttributes(c);
            // Corners that share a record get one box, placed at the first of them met.
            if (!record || record->mStamp == stamp)
                continue;
            record->mStamp = stamp;
            Vector3 corner;
            face.GetVertex(c, corner);
            // The unit box is scaled to 30 along z, so its centre is moved 15, half that length,
            // along the normal.
            const Vector3 at = position + corner + record->mNormal * 15.0f;
            const Quat turn = rotation * Quat::FromTwoVectors(Vector3(0.0f, 0.0f, 1.0f), record->mNormal);
            box->DrawAt(at, turn, Vector3(2.0f, 2.0f, 30.0f), ModelDrawAll);
        }
    }
}
