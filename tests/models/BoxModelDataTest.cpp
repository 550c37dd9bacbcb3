/*
 * Pins down the geometry that CreateBoxModelData generates for a 2 by 4 by 6 box. Corner positions
 * and side records are compared first, because the face table that follows refers to both by
 * index.
 */
#include <gtest/gtest.h>

#include "models/BoxModelData.h"
#include "tests/models/ModelFixture.h"

using namespace modeltest;

namespace
{
TEST(BoxModelDataTest, TheBoxHasItsCornersSidesAndFaces)
{
    ModelData box;
    CreateBoxModelData(2.0f, 4.0f, 6.0f, box);

    // Each coordinate is half the matching size, so 2, 4, 6 gives 1, 2, 3. The sign of x changes
    // slowest and that of z fastest: corner 5 is (-1, 2, -3).
    const float corners[8][3] = {{1, 2, 3},  {1, 2, -3},  {1, -2, 3},  {1, -2, -3},
                                 {-1, 2, 3}, {-1, 2, -3}, {-1, -2, 3}, {-1, -2, -3}};
    ASSERT_EQ(box.GetVertexCount(), 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(box.mVertices[i].x, corners[i][0]) << i;
        EXPECT_EQ(box.mVertices[i].y, corners[i][1]) << i;
        EXPECT_EQ(box.mVertices[i].z, corners[i][2]) << i;
    }

    const float normals[6][3] = {{0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}, {1, 0, 0}, {-1, 0, 0}};
    ASSERT_EQ(box.GetAttributeCount(), 6);
    for (int i = 0; i < 6; ++i)
    {
        const VertexAttributes& a = box.mAttributes[i];
        EXPECT_EQ(a.mNormal.x, normals[i][0]) << i;
        EXPECT_EQ(a.mNormal.y, normals[i][1]) << i;
        EXPECT_EQ(a.mNormal.z, normals[i][2]) << i;
        EXPECT_EQ(a.mTexCoord.x, 0.0f);
        EXPECT_EQ(a.mTexCoord.y, 0.0f);
        EXPECT_EQ(a.mColor, Color(100, 100, 100, 255));
    }

    // Each row holds three corner indices and then the one record shared by all three corners. Row
    // 0 joins corners 0, 2 and 1, which all have x = 1, so it uses record 4 with the normal (1, 0,
    // 0).
    const int faces[12][4] = {{0, 2, 1, 4}, {3, 1, 2, 4}, {1, 3, 7, 1}, {7, 5, 1, 1},
                              {7, 6, 5, 5}, {4, 5, 6, 5}, {0, 4, 2, 0}, {6, 2, 4, 0},
                              {0, 1, 4, 2}, {1, 5, 4, 2}, {6, 3, 2, 3}, {6, 7, 3, 3}};
    ASSERT_EQ(box.GetFaceCount(), 12);
    box.CalculateFaceNormals();
    for (int i = 0; i < 12; ++i)
    {
        const Face& face = box.mFaces[i];
        EXPECT_EQ(face.mOwner, &box);
        EXPECT_EQ(face.mMaterial, -1);
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(face.GetVertexIndex(c), faces[i][c]) << i;
            EXPECT_EQ(face.GetAttributeIndex(c), faces[i][3]) << i;
        }
        // Every face looks out of the box along its side's normal.
        const Vector3& side = box.mAttributes[faces[i][3]].mNormal;
        EXPECT_NEAR(face.mNormal.Dot(side), 1.0f, 1e-6f) << i;
    }
}
}  // namespace
