/*
 * Checks how a DynamicModel ties its lit vertices to the positions and attribute records of the
 * ModelData it was built from. SetModelData fills two tables, mVertexUsers and mAttributeUsers,
 * which list pointers to the lit vertices made from each position and each record. Lighting,
 * moving, gamma and recolouring are then observed through those tables, through the meshes or in
 * the model data itself. Each test starts the renderer before it builds anything, because
 * materials come from it.
 */
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <vector>

#include "common/renderer/Light.h"
#include "tests/models/ModelFixture.h"

using namespace modeltest;

namespace
{
// Holds the model data and the dynamic model built on it. The model keeps a pointer to the data,
// and because mData is declared first it is destroyed last, so the pointer stays valid for the
// model's whole life.
class DynamicModelTest : public ModelFixture
{
protected:
    // A square of one material (records 0-3) and a triangle without one (records 4-6).
    void Build(Material* material)
    {
        // The square brings positions 0 to 3 and the apex becomes position 4. The triangle reuses
        // positions 0 and 1 but gets records of its own, which makes 5 positions and 7 records.
        Builder build(mData);
        build.Square(1.0f, 0.0f, Color::Black, material);
        const int apex = build.Vertex(0, 0, 3);
        build.OwnTriangle(0, 1, apex, Color(200, 100, 50, 255));
        mData.CalculateBounds();
        mModel.SetModelData(&mData);
    }

    // Looks only at the first lit vertex of the record. That is enough for the data from Build,
    // where each record has exactly one.
    Color First(int record) const { return mModel.mAttributeUsers[record][0]->GetColor(); }

    ModelData mData;
    DynamicModel mModel;
};

TEST_F(DynamicModelTest, EveryPositionAndRecordKnowsTheLitVerticesBuiltFromIt)
{
    Start();
    Build(nullptr);
    EXPECT_EQ(mModel.mKind, 1u);
    EXPECT_EQ(mModel.mModelData, &mData);
    ASSERT_EQ(mModel.GetVertexUserCount(), 5);
    ASSERT_EQ(mModel.GetAttributeUserCount(), 7);
    // Position 0 is used by the square and by the triangle, with different records.
    EXPECT_EQ(mModel.mVertexUsers[0].GetCount(), 2);
    // Position 4 is the apex, which belongs to the triangle alone.
    EXPECT_EQ(mModel.mVertexUsers[4].GetCount(), 1);
    std::set<const Direct3DLitVertex*> seen;
    for (int a = 0; a < 7; ++a)
    {
        ASSERT_EQ(mModel.mAttributeUsers[a].GetCount(), 1) << a;
        const Direct3DLitVertex* lit = mModel.mAttributeUsers[a][0];
        seen.insert(lit);
        EXPECT_EQ(lit->GetColor(), mData.mAttributes[a].mColor);
    }
    // Seven different pointers: no two records share a lit vertex, even where they share a
    // position.
    EXPECT_EQ(seen.size(), 7u);

    // Building again clears the old lists first.
    mModel.SetModelData(&mData);
    // If the old lists were kept, this count would be 4, two users from each build.
    EXPECT_EQ(mModel.mVertexUsers[0].GetCount(), 2);
    mModel.Clear();
    EXPECT_EQ(mModel.GetAttributeUserCount(), 0);
    EXPECT_EQ(mModel.GetOpaqueMeshCount(), 0);
}

TEST_F(DynamicModelTest, LightsColourEachRecordOncePerPass)
{
    Renderer& r = Start();
    Material* stone = r.GetColorMaterial(Color(200, 100, 50, 255));
    Build(stone);
    DirectionalLight sun(Vector3(0, 0, -1), 255, 255, 255);
    AmbientLight sky(Color(128, 128, 128, 255));

    // The square's records face up (into the sun); the triangle's records face up too but it has no
    // material of its own: it is lit with the colour of its corner 0.
    mModel.LightWith(&sun, false);
    // Record 0 starts black, so it shows the light's share alone, one below the material's 200,
    // 100 and 50 in each channel. Light is added to the colour already present and capped: in
    // record 4 red would be 200 + 199 = 399 and stops at 255.
    EXPECT_EQ(First(0), Color(199, 99, 49, 255));
    EXPECT_EQ(First(4), Color(255, 199, 99, 255));  // 200,100,50 plus 199,99,49
    EXPECT_EQ(mData.mAttributes[0].mColor, Color::Black) << "without store the records keep their colour";

    // Light accumulates from call to call, so the lit colours go back to black here. Otherwise the
    // sky's share would land on top of the sun's.
    mModel.ClearLighting();
    EXPECT_EQ(First(0), Color::Black);
    EXPECT_EQ(First(4), Color(0, 0, 0, 255));

    mModel.LightWith(&sky, true);
    // The sky's 128 of 255 is about half, so 200, 100, 50 becomes 100, 50, 25. With store set to
    // true the same colour also has to reach the record in the model data.
    EXPECT_EQ(First(0), Color(100, 50, 25, 255));
    EXPECT_EQ(mData.mAttributes[0].mColor, Color(100, 50, 25, 255));

    // A light facing away adds nothing; Light (not LightWith) takes an ambient light's share away.
    DirectionalLight under(Vector3(0, 0, 1), 255, 255, 255);
    mModel.LightWith(&under, false);
    EXPECT_EQ(First(0), Color(100, 50, 25, 255));
    mModel.Light(&sky);
    EXPECT_EQ(First(0), Color(0, 0, 0, 255));
}

TEST_F(DynamicModelTest, SelfIlluminatedMaterialsTakeTheirGreyLevel)
{
    Renderer& r = Start();
    Material* lamp = r.GetColorMaterial(Color(10, 10, 10, 255));
    Build(lamp);
    struct Case
    {
        float illuminate;
        int grey;
    };
    // The grey level is illuminate times 255, cut to a whole number and capped at 255. 0.5 gives
    // 127.5 and so 127, 3.0 gives 765 and so 255, and 0.002 gives 0.51 and so 0, where rounding
    // would give 1.
    const Case cases[] = {{0.5f, 127}, {1.0f, 255}, {3.0f, 255}, {0.002f, 0}};
    DirectionalLight sun(Vector3(0, 0, -1), 255, 255, 255);
    for (const Case& c : cases)
    {
        // The material changes after the model was built, so its value has to be read at lighting
        // time. Nothing clears the colours between cases, and the last one expects 0 right after
        // 255: the grey level replaces the old colour and is not added to it.
        lamp->mIlluminate = c.illuminate;
        mModel.LightWith(&sun, false);
        EXPECT_EQ(First(1), Color(c.grey, c.grey, c.grey, 255)) << c.illuminate;
    }
    // The material belongs to the renderer and not to this test, so its value is put back.
    lamp->mIlluminate = 0.0f;
}

TEST_F(DynamicModelTest, SharedRecordsSpreadTheirColourAndPositions)
{
    Start();
    ModelData data;
    Builder build(data);
    build.Square(1.0f, 0.0f, Color::White, TheRenderer().GetColorMaterial(Color(1, 1, 1, 255)));
    // Record 0 again, on a face of another material: a second lit vertex for it.
    build.Triangle(0, 2, build.Vertex(0, 0, 4), 0, 2, build.Record(Color::White),
                   TheRenderer().GetColorMaterial(Color(2, 2, 2, 255)));
    DynamicModel model;
    model.SetModelData(&data);
    ASSERT_EQ(model.mAttributeUsers[0].GetCount(), 2);
    Direct3DLitVertex* first = model.mAttributeUsers[0][0];
    Direct3DLitVertex* second = model.mAttributeUsers[0][1];

    first->SetColor(Color::Cyan);
    // Only the record's first lit vertex was recoloured. This call has to copy that colour to the
    // record's other users.
    model.ShareAttributeColors();
    EXPECT_EQ(second->GetColor(), Color::Cyan);

    first->SetUV(0.5f, 0.25f);
    first->SetColor(Color::Yellow);
    // Only the first lit vertex of position 0 is moved. UpdateVertices has to carry the new place
    // to the position's other users, and the texture coordinates and colour to the other users of
    // record 0.
    Direct3DLitVertex* moved = model.mVertexUsers[0][0];
    moved->SetPosition(7, 8, 9);
    model.UpdateVertices();
    EXPECT_EQ(second->u, 0.5f);
    EXPECT_EQ(second->GetColor(), Color::Yellow);
    for (int k = 0; k < model.mVertexUsers[0].GetCount(); ++k)
        EXPECT_EQ(model.mVertexUsers[0][k]->z, 9.0f);
    // The added vertex reaches only z = 4, so a maximum of 9 can come only from the moved corner.
    model.UpdateBounds();
    EXPECT_EQ(model.mBounds.GetMax().x, 7.0f);
    EXPECT_EQ(model.mBounds.GetMax().z, 9.0f);
}

TEST_F(DynamicModelTest, MovingAPositionMovesEveryLitVertexBuiltFromItAndNoOther)
{
    Start();
    Build(nullptr);
    // Built twice: the second build's users replace the first's.
    mModel.SetModelData(&mData);
    const auto positionOf = [](const Direct3DLitVertex* v) { return Vector3(v->x, v->y, v->z); };
    for (int vertex = 0; vertex < mModel.GetVertexUserCount(); ++vertex)
    {
        // Taken afresh in each round, because earlier moves stay in effect. The list runs by
        // position and then by user, and the checking loop below must walk in the same order for
        // its index to match.
        std::vector<Vector3> before;
        for (int other = 0; other < mModel.GetVertexUserCount(); ++other)
            for (int k = 0; k < mModel.mVertexUsers[other].GetCount(); ++k)
                before.push_back(positionOf(mModel.mVertexUsers[other][k]));
        // Each position gets its own target, position 3 for example (13, 20, 30), so a vertex that
        // follows the wrong position shows up.
        const Vector3 target(10.0f + vertex, 20.0f, 30.0f);
        mModel.MoveVertex(vertex, target.x, target.y, target.z);
        size_t at = 0;
        for (int other = 0; other < mModel.GetVertexUserCount(); ++other)
            for (int k = 0; k < mModel.mVertexUsers[other].GetCount(); ++k, ++at)
            {
                const Vector3 now = positionOf(mModel.mVertexUsers[other][k]);
                const Vector3 expected = other == vertex ? target : before[at];
                EXPECT_EQ(now.x, expected.x) << "moved " << vertex << ", user " << k << " of " << other;
                EXPECT_EQ(now.y, expected.y) << "moved " << vertex << ", user " << k << " of " << other;
                EXPECT_EQ(now.z, expected.z) << "moved " << vertex << ", user " << k << " of " << other;
            }
    }
}

TEST_F(DynamicModelTest, GammaGoesThroughTheRenderersTable)
{
    Renderer& r = Start();
    Build(nullptr);
    // Only the lit vertex is changed here and not the record, so the last check on the model data
    // shows that the correction is written back to it.
    mModel.mAttributeUsers[4][0]->SetColor(Color(64, 128, 255, 77));
    mModel.GammaCorrectColors();
    EXPECT_EQ(First(4), Color(64, 128, 255, 77)) << "gamma 1 changes nothing";

    r.SetGamma(2.0f);
    // Each colour channel is looked up by its own value while alpha stays at 77. The pass with
    // gamma 1 left the vertex unchanged, so the lookup starts from 64, 128 and 255.
    const Color expected(r.mGammaTable[64], r.mGammaTable[128], r.mGammaTable[255], 77);
    EXPECT_GT(expected.GetRed(), 64);
    mModel.GammaCorrectColors();
    EXPECT_EQ(First(4), expected);
    EXPECT_EQ(mData.mAttributes[4].mColor, expected);
    r.SetGamma(1.0f);
}

TEST_F(DynamicModelTest, ColourAndMaterialAlsoGoIntoTheModelData)
{
    Renderer& r = Start();
    Build(nullptr);
    Material* paint = r.GetColorMaterial(Color(5, 6, 7, 255));
    // Both setters run after the build, so they have to reach the records and faces as well as the
    // meshes that already exist.
    mModel.SetColor(Color::Blue);
    mModel.SetMaterial(paint);
    for (const VertexAttributes& record : mData.mAttributes)
        EXPECT_EQ(record.mColor, Color::Blue);
    for (const Face& face : mData.mFaces)
        EXPECT_EQ(face.GetMaterial(), paint);
    for (const Direct3DMesh* mesh : Meshes(mModel))
    {
        EXPECT_EQ(mesh->mMaterial, paint);
        EXPECT_EQ(mesh->mVertices[0].GetColor(), Color::Blue);
    }
    // The binary form of a dynamic model is empty.
    std::ostringstream out;
    EXPECT_TRUE(mModel.Write(out));
    EXPECT_TRUE(out.str().empty());
}

TEST_F(DynamicModelTest, NormalsAreShownOnceForEachRecordOrForTheChosenFace)
{
    for (int run = 0; run < 2; ++run)
    {
        // Twice, with the renderer shut down and started again in between: the shared box is rebuilt on
        // the new renderer's materials.
        Renderer& r = Start();
        ModelData data;
        Builder build(data);
        build.Square(1.0f, 0.0f, Color::White);
        DynamicModel model;
        model.SetModelData(&data);

        struct Case
        {
            int face;
            uint32_t boxes;
        };
        // With -1 each of the four records gets a box. Face 0 or 1 is one of the square's two
        // triangles and gets three, one for each corner. Face 2 does not exist, and all four
        // records are shown again.
        const Case cases[] = {{-1, 4}, {0, 3}, {1, 3}, {2, 4}};
        for (const Case& c : cases)
        {
            DynamicModel::sNormalFace = c.face;
            // The counter is zeroed so that it holds this call's triangles alone. A box has 12, so
            // three boxes make 36 and four make 48.
            r.mTrianglesThisFrame = 0;
            model.DrawNormals(Vector3(0, 0, 0), Quat());
            EXPECT_EQ(r.mTrianglesThisFrame, 12 * c.boxes) << c.face;
        }
        // The chosen face is static and shared by all dynamic models, so it must not stay set for
        // later tests.
        DynamicModel::sNormalFace = -1;
        r.Shutdown();
    }
}
}  // namespace
