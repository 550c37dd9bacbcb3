/*
 * Checks how model data smooths its corner normals and merges its vertex records, using small
 * meshes whose results can be worked out by hand. A builder fills in positions, records and faces,
 * then the bounds are calculated, and then comes the step under test. Smoothing goes by position
 * and by the angle between faces, whereas merging also looks at material and texture coordinates.
 * Optimize renumbers the records, so indices taken from the builder may be out of date after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tests/models/ModelFixture.h"

using namespace modeltest;

namespace
{
class NormalsAndMergingTest : public ModelFixture
{
};

float Degrees(float radians)
{
    return radians * 180.0f / std::numbers::pi_v<float>;
}

// Two faces hinged on the edge from vertex 0 to vertex 1, their normals `angle` degrees apart, each
// corner with a record of its own.
void Hinge(ModelData& data, float angle)
{
    const float t = angle * std::numbers::pi_v<float> / 180.0f;
    Builder build(data);
    build.Vertex(0, 0, 0);
    build.Vertex(1, 0, 0);
    build.Vertex(0, 1, 0);
    // Vertex 3 turns about the x axis: at angle 0 it lies at (0, -1, 0), flat with face 0, and at
    // 90 degrees at (0, 0, 1). The normal of face 1 is (0, sin t, cos t) against (0, 0, 1) for
    // face 0, so t is the angle between them.
    build.Vertex(0, -std::cos(t), std::sin(t));
    build.OwnTriangle(0, 1, 2, Color::White);
    // Runs along the shared edge from 1 to 0, against its direction in face 0. In the same
    // direction the normal would be reversed and the angle would be 180 minus the one asked for.
    build.OwnTriangle(1, 0, 3, Color::White);
    data.CalculateBounds();
    data.CalculateFaceNormals();
}

TEST_F(NormalsAndMergingTest, FacesMeetingAtSixtyDegreesOrLessAreSmoothedWhereTheyShareAPosition)
{
    struct Case
    {
        float angle;
        float expected;  // angle of face 0's smoothed corner normal from its face normal
    };
    // Two unit normals of equal weight add up to their bisector, so a smoothed corner leans by
    // half the hinge angle: 50 gives 25 and 59 gives 29.5. At 70 and 120 the faces are too far
    // apart and the corner keeps its face normal, hence 0.
    const Case cases[] = {{0.0f, 0.0f}, {50.0f, 25.0f}, {59.0f, 29.5f}, {70.0f, 0.0f}, {120.0f, 0.0f}};
    for (const Case& c : cases)
    {
        ModelData data;
        Hinge(data, c.angle);
        data.CalculateVertexNormals();
        const Face& first = data.mFaces[0];
        for (int corner : {0, 1})
        {
            Vector3 n;
            first.GetCornerNormal(corner, n);
            EXPECT_NEAR(n.Length(), 1.0f, 1e-5f);
            // Rounding can push the dot product just above 1, where acos gives NaN; fmin caps it.
            EXPECT_NEAR(Degrees(std::acos(std::fmin(1.0f, n.Dot(first.mNormal)))), c.expected, 0.05f)
                << c.angle << " degrees, corner " << corner;
        }
        // The corner that only one face uses keeps that face's normal.
        Vector3 lone;
        first.GetCornerNormal(2, lone);
        EXPECT_NEAR(lone.z, 1.0f, 1e-6f);
    }
}

TEST_F(NormalsAndMergingTest, FaceMasksKeepFarFacesApart)
{
    ModelData data;
    Builder build(data);
    build.Vertex(0, 0, 0);
    build.Vertex(1, 0, 0);
    build.Vertex(0, 1, 0);
    build.Vertex(31, 31, 31);
    build.Vertex(32, 31, 31);
    build.Vertex(32, 32, 32);
    build.OwnTriangle(0, 1, 2, Color::White);
    build.OwnTriangle(3, 4, 5, Color::White);
    data.CalculateBounds();
    DynamicArray<uint32_t> x(1), y(1), z(1);
    data.CalculateFaceMasks(x, y, z);
    ASSERT_EQ(x.GetCount(), 2);
    EXPECT_EQ(x[0], 0x3u);  // 0..1 of a 32-wide box: slabs 0 and 1
    // Face 1 spans 31 to 32. The upper end would fall in slab 32, which a 32-bit mask does not
    // have, so it counts as slab 31, the top bit.
    EXPECT_EQ(x[1], 0x80000000u);
    EXPECT_EQ(z[0], 0x1u);
    // Equal positions fall in the same slab, so faces without a common bit on one axis cannot
    // share a position.
    EXPECT_EQ(x[0] & x[1], 0u);

    // A box that was never computed (or misses the faces) still gives sound masks.
    data.mBounds.Reset();
    data.CalculateFaceMasks(x, y, z);
    EXPECT_EQ(x[0], 0x1u);
    // The slabs are now 1/32 wide and both faces lie outside the box: face 0 is below it and lands
    // in slab 0, face 1 is above it and lands in slab 31. An unclamped slab number would shift a
    // 32-bit value by an illegal count.
    data.mBounds.Set(Vector3(10, 10, 10), Vector3(11, 11, 11));
    data.CalculateFaceMasks(x, y, z);
    EXPECT_EQ(x[0], 0x1u);
    EXPECT_EQ(x[1], 0x80000000u);
}

TEST_F(NormalsAndMergingTest, ModelsWithoutFacesStillReportTheirTimings)
{
    testsupport::LogCapture log;
    ModelData data;
    data.Clean();
    data.Optimize();
    EXPECT_TRUE(log.Contains("CalculateVertexNormals(): setting vertex normals"));
    EXPECT_TRUE(log.Contains("ModelData::Optimize()"));
    EXPECT_EQ(data.GetAttributeCount(), 0);
}

TEST_F(NormalsAndMergingTest, NearEqualRecordsOfOneMaterialAtOnePositionMergeToTheLowerIndex)
{
    // Start comes first, as the materials are made by the renderer it returns.
    Renderer& r = Start();
    Material* grey = r.GetColorMaterial(Color(90, 90, 90, 255));
    Material* gold = r.GetColorMaterial(Color(200, 160, 0, 255));
    struct Case
    {
        float offset;  // added to u of the second face's records
        bool sameMaterial;
        bool merged;
    };
    // A difference of 0.00005 is within the tolerance and 0.0002 is beyond it. Equal records stay
    // apart when their materials differ.
    const Case cases[] = {
        {0.00005f, true, true},
        {0.0f, true, true},
        {0.0002f, true, false},
        {0.0f, false, false},
    };
    for (const Case& c : cases)
    {
        ModelData data;
        Builder build(data);
        build.Vertex(0, 0, 0);
        build.Vertex(1, 0, 0);
        build.Vertex(1, 1, 0);
        build.Vertex(0, 1, 0);
        // Face 0 uses records 0 to 2 at positions 0, 1 and 2; face 1 uses records 3 to 5 at
        // positions 0, 2 and 3. So 3 can merge into 0 and 4 into 2, whereas 5 is alone at its
        // position. Red against blue does not keep records apart.
        const int a0 = build.Record(Color::Red, Vector3(0, 0, 1), Vector2(0.5f, 0.5f));
        const int a1 = build.Record(Color::Red);
        const int a2 = build.Record(Color::Red, Vector3(0, 0, 1), Vector2(0.25f, 0.5f));
        const int a3 = build.Record(Color::Blue, Vector3(0, 0, 1), Vector2(0.5f + c.offset, 0.5f));
        const int a4 = build.Record(Color::Blue, Vector3(0, 0, 1), Vector2(0.25f + c.offset, 0.5f));
        const int a5 = build.Record(Color::Blue, Vector3(0, 0, 1), Vector2(0.9f, 0.9f));
        build.Triangle(0, 1, 2, a0, a1, a2, grey);
        build.Triangle(0, 2, 3, a3, a4, a5, c.sameMaterial ? grey : gold);
        data.CalculateBounds();
        data.Optimize();

        const Face& second = data.mFaces[1];
        if (c.merged)
        {
            // Six records less the two merged ones leave four, and record 5 moves down to index 3.
            ASSERT_EQ(data.GetAttributeCount(), 4);
            EXPECT_EQ(second.GetAttributeIndex(0), 0);
            EXPECT_EQ(second.GetAttributeIndex(1), 2);
            EXPECT_EQ(second.GetAttributeIndex(2), 3);
            EXPECT_EQ(second.GetVertexAttributes(0)->mColor,
                      Color::Red);  // the higher record's colour is lost
            EXPECT_FLOAT_EQ(second.GetVertexAttributes(2)->mTexCoord.x, 0.9f);
        }
        else
        {
            EXPECT_EQ(data.GetAttributeCount(), 6);
            EXPECT_EQ(second.GetAttributeIndex(0), 3);
        }
        // Positions are never merged.
        EXPECT_EQ(data.GetVertexCount(), 4);
    }
}

TEST_F(NormalsAndMergingTest, MergingFollowsChainsAndCompactsTheRecords)
{
    Material* grey = Start().GetColorMaterial(Color(90, 90, 90, 255));
    // Three faces round one position, each with its own equal record there: all three become one.
    ModelData data;
    Builder build(data);
    build.Vertex(0, 0, 0);
    for (int i = 0; i < 4; ++i)
        build.Vertex(std::cos(i * 1.5f), std::sin(i * 1.5f), 0);
    for (int f = 0; f < 3; ++f)
    {
        const int centre = build.Record(Color(f * 10, 0, 0, 255));
        // Neighbouring faces meet at the rim with different u, such as 0.7 from face 0 and 0.3
        // from face 1 at position 2, so the rim records do not merge.
        const int b = build.Record(Color::White, Vector3(0, 0, 1), Vector2(0.1f * f + 0.2f, 0));
        const int c = build.Record(Color::White, Vector3(0, 0, 1), Vector2(0.1f * f + 0.7f, 0));
        build.Triangle(0, f + 1, f + 2, centre, b, c, grey);
    }
    data.CalculateBounds();
    data.Optimize();
    // The centres are records 0, 3 and 6. Of nine records 3 and 6 disappear and the rest close up,
    // so face 2 ends with records 0, 5 and 6.
    EXPECT_EQ(data.GetAttributeCount(), 7);
    for (int f = 0; f < 3; ++f)
    {
        EXPECT_EQ(data.mFaces[f].GetAttributeIndex(0), 0) << f;
        EXPECT_TRUE(data.mFaces[f].HasValidCorners());
    }
}
}  // namespace
