/*
 * Checks model data in memory: first values, growth on access, corner look-up, normals, copying
 * and cleaning. Builder appends positions, attribute records and faces to a ModelData, and a face
 * then finds its corners and material through its owner pointer and its indices. Many tests
 * therefore set an index or change a record and watch what the face returns. Only the material
 * test starts the renderer, which has to happen before a material is requested.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/models/ModelFixture.h"

using namespace modeltest;

namespace
{
class ModelDataTest : public ModelFixture
{
};

TEST_F(ModelDataTest, NewRecordsHoldTheirFirstValues)
{
    const Face face;
    EXPECT_EQ(face.mOwner, nullptr);
    EXPECT_EQ(face.mGroup, -1);
    EXPECT_EQ(face.mMaterial, -1);
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ(face.GetVertexIndex(c), -1);
        EXPECT_EQ(face.GetAttributeIndex(c), -1);
    }
    EXPECT_EQ(face.mNormal.z, 1.0f);

    const VertexAttributes record;
    EXPECT_EQ(record.mColor, Color(100, 100, 100, 255));
    EXPECT_EQ(record.mStamp, 0u);

    const Group group;
    EXPECT_STREQ(group.mName.CStr(), "unnamed");
    EXPECT_EQ(group.mActive, 0);
    EXPECT_EQ(group.mValue, 0);

    const ModelData data;
    EXPECT_EQ(data.GetFaceCount() + data.GetVertexCount() + data.GetAttributeCount() + data.GetGroupCount() +
                  data.GetMaterialCount(),
              0);
    EXPECT_TRUE(data.mBounds.IsEmpty());
}

TEST_F(ModelDataTest, AccessByIndexGrowsTheArraysAndAddVertexAppends)
{
    ModelData data;
    // Writing slot 3 of an empty array makes four slots, so the vertex appended next gets index 4.
    data.SetVertex(3, 1.0f, 2.0f, 3.0f);
    EXPECT_EQ(data.GetVertexCount(), 4);
    EXPECT_EQ(data.AddVertex(Vector3(4, 5, 6)), 4);
    Vector3 p;
    data.GetVertexPosition(4, p);
    EXPECT_EQ(p.y, 5.0f);
    data.GetVertexAttributes(2).mStamp = 7;
    EXPECT_EQ(data.GetAttributeCount(), 3);
    data.GetFace(1);
    EXPECT_EQ(data.GetFaceCount(), 2);

    // Slots skipped over by the growth hold nothing yet: give them places before taking the bounds.
    data.SetVertex(0, -2.0f, 0.0f, 0.0f);
    data.SetVertex(1, 0.0f, -3.0f, 0.0f);
    data.SetVertex(2, 0.0f, 0.0f, -1.0f);
    // Of the five positions, (4, 5, 6) gives the whole maximum, while each minimum comes from a
    // different one of the three just set, so the axes are tested separately.
    data.CalculateBounds();
    const Vector3 max = data.mBounds.GetMax();
    const Vector3 min = data.mBounds.GetMin();
    EXPECT_EQ(std::vector<float>({max.x, max.y, max.z}), std::vector<float>({4, 5, 6}));
    EXPECT_EQ(std::vector<float>({min.x, min.y, min.z}), std::vector<float>({-2, -3, -1}));
}

TEST_F(ModelDataTest, MaterialsAreSharedByIndexAndIndicesOutsideTheListGiveNone)
{
    Start();
    Renderer& r = TheRenderer();
    Material* red = r.GetColorMaterial(Color(255, 0, 0, 255));
    Material* blue = r.GetColorMaterial(Color(0, 0, 255, 255));
    ModelData data;
    Builder build(data);
    build.Vertex(0, 0, 0);
    build.Vertex(1, 0, 0);
    build.Vertex(0, 1, 0);
    build.OwnTriangle(0, 1, 2, Color(10, 20, 30, 255), red);
    build.OwnTriangle(0, 1, 2, Color(10, 20, 30, 255), blue);
    build.OwnTriangle(0, 1, 2, Color(10, 20, 30, 255), red);
    Face& third = data.mFaces[2];
    EXPECT_EQ(data.mFaces[0].mMaterial, 0);
    EXPECT_EQ(data.mFaces[1].mMaterial, 1);
    EXPECT_EQ(third.mMaterial, 0);
    EXPECT_EQ(data.GetMaterialCount(), 2);
    EXPECT_EQ(third.GetMaterial(), red);

    EXPECT_EQ(data.GetMaterial(-1), nullptr);
    EXPECT_EQ(data.GetMaterial(2), nullptr);
    // An index past the list gives null, whereas -1 asks for the colour material below.
    third.mMaterial = 5;
    EXPECT_EQ(third.GetMaterial(), nullptr);

    // Without a material of its own a face takes the colour material of its corner-0 colour.
    third.mMaterial = -1;
    EXPECT_EQ(third.GetMaterial(), r.GetColorMaterial(Color(10, 20, 30, 255)));
    // This face has an owner but no attribute records, so the colour falls back to 100, 100, 100,
    // that of a new record.
    Face plain;
    plain.mOwner = &data;
    EXPECT_EQ(plain.GetMaterial(), r.GetColorMaterial(Color(100, 100, 100, 255)));
}

TEST_F(ModelDataTest, FaceNormalsAreUnitAndDegenerateFacesGetZero)
{
    struct Case
    {
        Vector3 p0, p1, p2;
        Vector3 normal;
        float planeD;
    };
    // The plane distance is minus the dot product of the normal and a point of the face: normal
    // (0, 0, 1) with point (0, 0, 2) gives -2, and swapping two corners turns both signs. Three
    // points in a line have a zero cross product, which has no direction to scale to unit length.
    const Case cases[] = {
        {{0, 0, 2}, {3, 0, 2}, {0, 3, 2}, {0, 0, 1}, -2.0f},
        {{0, 0, 2}, {0, 3, 2}, {3, 0, 2}, {0, 0, -1}, 2.0f},
        {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 0, 0}, -1.0f},
        {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {0, 0, 0}, 0.0f},  // in a line
    };
    for (const Case& c : cases)
    {
        ModelData data;
        Builder build(data);
        build.Vertex(c.p0.x, c.p0.y, c.p0.z);
        build.Vertex(c.p1.x, c.p1.y, c.p1.z);
        build.Vertex(c.p2.x, c.p2.y, c.p2.z);
        Face& face = build.OwnTriangle(0, 1, 2, Color::White);
        Vector3 out(9, 9, 9);
        face.CalculateNormal(out);
        EXPECT_NEAR(out.x, c.normal.x, 1e-6f);
        EXPECT_NEAR(out.y, c.normal.y, 1e-6f);
        EXPECT_NEAR(out.z, c.normal.z, 1e-6f);
        EXPECT_EQ(face.mNormal.z, out.z);
        EXPECT_NEAR(face.mPlaneD, c.planeD, 1e-6f);
    }
}

TEST_F(ModelDataTest, CornersThatNameNothingReadAsZeroAndGrowNothing)
{
    ModelData data;
    Builder build(data);
    build.Vertex(1, 1, 1);
    build.Record(Color::White);
    // Corner 0 is valid, corner 1 is unset and corner 2 points past the single vertex and record.
    Face& face = build.Triangle(0, -1, 7, 0, -1, 9);
    Vector3 p;
    EXPECT_TRUE(face.GetVertex(0, p));
    EXPECT_FALSE(face.GetVertex(1, p));
    // p still held (1, 1, 1) from corner 0, so zero shows that the failed call overwrites its
    // output.
    EXPECT_EQ(p.x, 0.0f);
    EXPECT_FALSE(face.GetVertex(2, p));
    EXPECT_NE(face.GetVertexAttributes(0), nullptr);
    EXPECT_EQ(face.GetVertexAttributes(1), nullptr);
    EXPECT_EQ(face.GetVertexAttributes(2), nullptr);
    // Corner 2 names record 9, which must not come into being: unlike
    // ModelData::GetVertexAttributes, access through a face does not grow the array.
    face.SetCornerNormal(2, Vector3(1, 0, 0));
    face.CalculateNormal(p);
    EXPECT_FALSE(face.HasValidCorners());
    EXPECT_EQ(data.GetVertexCount(), 1);
    EXPECT_EQ(data.GetAttributeCount(), 1);
}

TEST_F(ModelDataTest, ACopyOwnsItsFacesAndGroups)
{
    ModelData data;
    Builder build(data);
    build.Vertex(0, 0, 0);
    build.Vertex(1, 0, 0);
    build.Vertex(0, 1, 0);
    build.OwnTriangle(0, 1, 2, Color::Red);
    data.GetFace(0).mGroup = 0;
    data.mGroups.ElementAt(0).Reset("hull", 1);
    data.mGroups[0].mOwner = &data;
    data.mGroups[0].mIndices[0] = 0;
    data.mName = "ship.3ds";
    data.CalculateBounds();

    ModelData copy;
    copy = data;
    const ModelData constructed(data);
    for (const ModelData* c : {static_cast<const ModelData*>(&copy), &constructed})
    {
        // Faces reach their corners through mOwner, so a copy has to point them at itself or they
        // would read the records of the source.
        EXPECT_EQ(c->mFaces[0].mOwner, c);
        EXPECT_EQ(c->mGroups[0].mOwner, c);
        EXPECT_STREQ(c->mGroups[0].mName.CStr(), "hull");
        EXPECT_STREQ(c->mName.CStr(), "ship.3ds");
        EXPECT_EQ(c->mBounds, data.mBounds);
        EXPECT_EQ(c->mAttributes[2].mColor, Color::Red);
    }
    // The copy's corners are its own.
    copy.mAttributes[0].mColor = Color::Blue;
    EXPECT_EQ(data.mFaces[0].GetVertexAttributes(0)->mColor, Color::Red);
}

TEST_F(ModelDataTest, CleanRemovesFacesWithARepeatedCornerAndKeepsTheOrder)
{
    ModelData data;
    Builder build(data);
    // The points lie on the curve y = x * x, where no three are in a line, so each kept face has a
    // real normal.
    for (int i = 0; i < 4; ++i)
        build.Vertex(static_cast<float>(i), static_cast<float>(i * i), 0);
    // The three faces to be dropped cover each pair of equal corners: first and third, first and
    // second, second and third. Kept are (0, 1, 2), (1, 2, 3) and (0, 2, 3).
    const int corners[][3] = {{0, 1, 2}, {0, 1, 0}, {1, 1, 2}, {1, 2, 3}, {3, 2, 2}, {0, 2, 3}};
    for (const auto& c : corners)
        build.OwnTriangle(c[0], c[1], c[2], Color::White);
    data.CalculateBounds();
    data.Clean();
    ASSERT_EQ(data.GetFaceCount(), 3);
    EXPECT_EQ(data.mFaces[0].GetVertexIndex(2), 2);
    EXPECT_EQ(data.mFaces[1].GetVertexIndex(0), 1);
    EXPECT_EQ(data.mFaces[2].GetVertexIndex(0), 0);
    EXPECT_EQ(data.mFaces[2].GetVertexIndex(2), 3);
    // Clean also gives the faces their normals.
    EXPECT_NEAR(std::fabs(data.mFaces[0].mNormal.z), 1.0f, 1e-6f);
}

TEST_F(ModelDataTest, GroupResetNamesSizesAndActivates)
{
    Group group;
    group.mValue = 9;
    group.Reset("turret", 5);
    EXPECT_STREQ(group.mName.CStr(), "turret");
    EXPECT_EQ(group.mIndices.GetCount(), 5);
    EXPECT_EQ(group.mActive, 1);
    EXPECT_EQ(group.mValue, 0);
    group.Reset("none", -3);
    EXPECT_EQ(group.mIndices.GetCount(), 0);

    group.Reset("copy me", 2);
    group.mIndices[0] = 11;
    group.mIndices[1] = 12;
    group.mReaderWords[3] = 44;
    Group other;
    other = group;
    // Changed after the assignment, so 11 in the copy shows that the index array was duplicated
    // and not shared.
    group.mIndices[0] = 0;
    EXPECT_EQ(other.mIndices[0], 11);
    EXPECT_EQ(other.mIndices[1], 12);
    EXPECT_EQ(other.mReaderWords[3], 44u);
}
}  // namespace
