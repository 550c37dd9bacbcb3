/*
 * Writes SOB models to byte strings in memory, reads them back and compares the result with what
 * went in. The tests start from the same two-triangle model and change fields, counts or raw bytes
 * of it, so a different outcome comes from that change. Read takes one cursor through the header
 * and then the body, after which the tests look at the filled ModelData, the reader's material
 * list and the captured log. The last test overwrites a good file at each byte position and cuts
 * it at each length.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "common/renderer/Material.h"
#include "common/renderer/MaterialManager.h"
#include "core/ByteOrder.h"
#include "models/ByteCursor.h"
#include "models/ModelData.h"
#include "models/ReadSOB.h"
#include "tests/models/ModelFileFixture.h"
#include "tools/writers/Model3dsWriter.h"
#include "tools/writers/SobWriter.h"

using namespace modeltest;

namespace
{
// Two triangles over four vertices, each corner its own attribute record; a textured and a plain material.
tools::SobModel TwoTriangles(uint32_t version)
{
    tools::SobModel model;
    model.version = version;
    model.meshName = "Hut";
    tools::SobMaterial brick;
    brick.texture = "bricks.bmp";
    brick.opacity = 0.5f;
    brick.power = 12.0f;
    brick.flag = 1;
    tools::SobMaterial plain;
    plain.diffuse = {10, 20, 30};
    // Two channels are outside 0 to 255 on purpose: the ambient colour is expected back as 1.0 for
    // the 300 and 0.0 for the -5.
    plain.ambient = {300, -5, 7};
    model.materials = {brick, plain};
    model.vertices = {{0, 0, 0}, {2, 0, 0}, {2, 3, 0}, {0, 3, -1}};
    // Six records serve four vertices: face a takes records 0 to 2 and face b takes 3 to 5, so
    // vertex 0 goes with record 0 in one face and record 3 in the other. Mixing up the two kinds
    // of index would show in face b.
    model.attributes = {{0.0f, 0.0f, {300, -5, 128}}, {1.0f, 0.0f, {1, 2, 3}}, {1.0f, 1.0f, {4, 5, 6}},
                        {0.0f, 0.0f, {7, 8, 9}},      {1.0f, 1.0f, {0, 0, 0}}, {0.0f, 1.0f, {0, 0, 0}}};
    tools::SobFace a;
    a.vertex = {0, 1, 2};
    a.attribute = {0, 1, 2};
    a.group = 0;
    a.material = 0;
    tools::SobFace b;
    b.vertex = {0, 2, 3};
    b.attribute = {3, 4, 5};
    b.normal = {0.0f, 0.0f, -1.0f};
    b.group = 1;
    b.material = 1;
    model.faces = {a, b};
    // The back group names its faces as 1 then 0 and stores -3 in an unsigned word, so a test can
    // see that the order is kept and the value comes back signed. Its first list is empty where
    // front's has two entries, so the reader cannot assume groups of a fixed size.
    model.groups = {{"front", {11, 12}, {0}, 5}, {"back", {}, {1, 0}, static_cast<uint32_t>(-3)}};
    return model;
}
}  // namespace

class ReadSOBTest : public ModelFileFixture
{
protected:
    // The whole read as the model manager drives it.
    bool Read(const std::string& bytes, ModelData& data)
    {
        // The name goes in before the header is read because even an empty file, which fails at
        // once, must log it.
        mReader.SetFileName("test.sob");
        ByteCursor in(bytes);
        // The body continues from where the header left the same cursor, and is not tried when the
        // header fails.
        return mReader.ReadHeader(in) && mReader.ReadBody(in, data);
    }

    ReadSOB mReader;
};

TEST_F(ReadSOBTest, BothMeshLayoutsReadTheWholeModel)
{
    // All three versions must give the same ModelData, whichever layout the mesh was written in.
    for (uint32_t version : {0u, 1u, 2u})
    {
        SCOPED_TRACE(version);
        // The count belongs to the shared material manager and carries over between passes, so the
        // checks below compare with its value before this read instead of with a fixed number.
        const uint32_t serial = Materials().mMaterialCount;
        ModelData data;
        ASSERT_TRUE(Read(tools::SobBytes(TwoTriangles(version)), data));
        EXPECT_STREQ(data.mName.CStr(), "Hut");
        ASSERT_EQ(data.GetVertexCount(), 4);
        ASSERT_EQ(data.GetAttributeCount(), 6);
        ASSERT_EQ(data.GetFaceCount(), 2);
        ASSERT_EQ(data.GetGroupCount(), 2);
        // The minimum z of -1 comes from the fourth vertex alone, so this also shows that the
        // bounds take in the last vertex.
        EXPECT_TRUE(SamePoint(data.mBounds.GetMin(), Vector3(0, 0, -1)));
        EXPECT_TRUE(SamePoint(data.mBounds.GetMax(), Vector3(2, 3, 0)));

        // Attribute colours are held to a byte per channel.
        EXPECT_EQ(data.GetVertexAttributes(0).mColor, Color(255, 0, 128, 255));
        EXPECT_FLOAT_EQ(data.GetVertexAttributes(2).mTexCoord.x, 1.0f);
        EXPECT_FLOAT_EQ(data.GetVertexAttributes(2).mTexCoord.y, 1.0f);

        const Face& b = data.GetFace(1);
        EXPECT_EQ(b.mOwner, &data);
        EXPECT_EQ(b.mVertex[2], 3);
        EXPECT_EQ(b.mAttribute[0], 3);
        EXPECT_EQ(b.mGroup, 1);
        EXPECT_TRUE(SamePoint(b.mNormal, Vector3(0, 0, -1)));

        const Group& front = data.mGroups[0];
        const Group& back = data.mGroups[1];
        EXPECT_STREQ(front.mName.CStr(), "front");
        ASSERT_EQ(back.mIndices.GetCount(), 2);
        EXPECT_EQ(back.mIndices[0], 1);
        EXPECT_EQ(back.mIndices[1], 0);
        EXPECT_EQ(front.mValue, 5);
        EXPECT_EQ(back.mValue, -3);
        EXPECT_EQ(back.mOwner, &data);
        EXPECT_EQ(back.mActive, 1);

        Material* brick = data.GetFace(0).GetMaterial();
        ASSERT_NE(brick, nullptr);
        ASSERT_NE(brick->mTexture, nullptr);
        EXPECT_STREQ(brick->mName.CStr(), "bricks.bmp");
        // An opacity of 0.5 gives 127.5 on a scale of 255, and the fraction is dropped, not
        // rounded up.
        EXPECT_EQ(brick->mAlpha, 127u);
        EXPECT_EQ(brick->mTwoSided, 1);
        EXPECT_FLOAT_EQ(brick->mDesc.power, 12.0f);
        EXPECT_EQ(brick->mSerial, serial);
        // The file has two materials, yet the count rises by one: only the textured material adds
        // to it.
        EXPECT_EQ(Materials().mMaterialCount, serial + 1);

        Material* plain = data.GetFace(1).GetMaterial();
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->mTexture, nullptr);
        Color diffuse;
        plain->GetDiffuseColor(diffuse);
        EXPECT_EQ(diffuse, Color(10, 20, 30, 255));
        float r, g, bl, a;
        plain->GetAmbient(r, g, bl, a);
        EXPECT_FLOAT_EQ(r, 1.0f);
        EXPECT_FLOAT_EQ(g, 0.0f);
        EXPECT_EQ(data.GetMaterialCount(), 2);
    }
}

// The written count is an upper limit. Reading materials stops at the first tag that is not a
// material, and the mesh after it must still be read, which the face count of 2 confirms.
TEST_F(ReadSOBTest, TheMaterialListEndsAtATagOfAnotherKind)
{
    struct Case
    {
        const char* name;
        tools::SobModel model;
        int materialsRead;
    };
    tools::SobModel overCounted = TwoTriangles(0);
    // Replaces the count in the file without adding materials: the file says 5 and holds 2.
    overCounted.materialCount = 5;
    // Faces of the second material then have none.
    tools::SobModel oneShort = TwoTriangles(0);
    oneShort.materials.pop_back();
    oneShort.materialCount = 2;
    const Case cases[] = {
        {"a count larger than the list", overCounted, 2},
        {"a list one short", oneShort, 1},
    };
    for (const Case& c : cases)
    {
        ModelData data;
        ASSERT_TRUE(Read(tools::SobBytes(c.model), data)) << c.name;
        // Both cases go through the same reader. The second expects 1 and not 3, so the list must
        // start afresh with each read.
        EXPECT_EQ(mReader.GetMaterials().GetCount(), c.materialsRead) << c.name;
        EXPECT_EQ(data.GetFaceCount(), 2) << c.name;
    }
}

TEST_F(ReadSOBTest, FacesOfMaterialsTheListLacksHaveNone)
{
    tools::SobModel model = TwoTriangles(0);
    // The list holds materials 0 and 1, so 2 is the first index past its end; 0xFFFFFFFF on the
    // next face is the extreme, -1 when taken as signed. Both must come back as -1 without failing
    // the read.
    model.faces[0].material = 2;
    model.faces[1].material = 0xFFFFFFFF;
    model.faces[1].group = 9;
    testsupport::LogCapture log;
    ModelData data;
    ASSERT_TRUE(Read(tools::SobBytes(model), data));
    EXPECT_EQ(data.GetFace(0).mMaterial, -1);
    EXPECT_EQ(data.GetFace(1).mMaterial, -1);
    // The file still lists two materials, but no face uses one, and the model's count is then 0.
    EXPECT_EQ(data.GetMaterialCount(), 0);
    // A group the mesh lacks is no group.
    EXPECT_EQ(data.GetFace(1).mGroup, -1);
    EXPECT_TRUE(log.Contains("1 faces name a group the mesh does not have")) << log.Text();
}

TEST_F(ReadSOBTest, DamagedFilesFailWithALogLine)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each call changes a fresh copy of the model, so no damage carries over from one case to the
    // next.
    const auto with = [](auto change)
    {
        tools::SobModel model = TwoTriangles(0);
        change(model);
        return tools::SobBytes(model);
    };
    // The model's bytes up to the mesh, then a mesh of hand-made counts.
    const auto meshFrom = [](const std::string& mesh)
    {
        tools::SobModel empty = TwoTriangles(0);
        // With every list empty, the version 0 mesh is just its four 32-bit counts, 16 bytes at
        // the end of the file. Cutting those off leaves the point where a hand-made mesh can
        // begin.
        empty.vertices.clear();
        empty.attributes.clear();
        empty.faces.clear();
        empty.groups.clear();
        const std::string whole = tools::SobBytes(empty);
        return whole.substr(0, whole.size() - 16) + mesh;
    };
    const auto u32s = [](std::initializer_list<uint32_t> values)
    {
        std::string out;
        for (uint32_t v : values)
            AppendU32(out, v);
        return out;
    };
    struct Case
    {
        const char* name;
        const char* why;
        std::string bytes;
    };
    // The large counts also try the size arithmetic: 0x40000000 times any record size that is a
    // multiple of four bytes wraps to 0 in 32 bits, so a check done in 32 bits would let it pass.
    const Case cases[] = {
        {"an empty file", "no \"BeginModel\"", ""},
        {"a signature in another case", "no \"BeginModel\"",
         with([](auto& m) { m.signature = "beginmodel"; })},
        {"a signature without its NUL", "no \"BeginModel\"", u32s({10}) + "BeginModel" + u32s({1, 8})},
        {"a string longer than the file", "no \"BeginModel\"", u32s({0xFFFFFFF0u}) + "BeginModel"},
        {"a model tag of another kind", "no model tag", with([](auto& m) { m.modelTag.kind = 7; })},
        {"a model tag of value 0", "no model tag", with([](auto& m) { m.modelTag.value = 0; })},
        {"a mesh tag of another kind", "no mesh tag", with([](auto& m) { m.meshTag.kind = 8; })},
        {"a mesh tag of value 0", "no mesh tag", with([](auto& m) { m.meshTag.value = 0; })},
        {"a material cut short", "a material is cut short", tools::SobBytes(TwoTriangles(0)).substr(0, 80)},
        {"a vertex count past the end", "vertex count", meshFrom(u32s({0x40000000u, 0, 0, 0}))},
        {"an attribute count past the end", "attribute count", meshFrom(u32s({0, 0x7FFFFFFFu, 0, 0}))},
        {"a face count past the end", "face count", meshFrom(u32s({0, 0, 0xFFFFFFFFu, 0}))},
        {"a group count past the end", "group count", meshFrom(u32s({0, 0, 0, 1000}))},
        {"a vertex that is not a number", "vertex is not a number",
         with([nan](auto& m) { m.vertices[2][1] = nan; })},
        {"a texture coordinate that is not a number", "texture coordinate",
         with([nan](auto& m) { m.attributes[1].u = nan; })},
        {"a face normal that is not a number", "normal is not a number",
         with([nan](auto& m) { m.faces[0].normal[0] = nan; })},
        {"a face naming a vertex past the list", "does not have",
         with([](auto& m) { m.faces[1].vertex[2] = 4; })},
        {"a face naming an attribute past the list", "does not have",
         with([](auto& m) { m.faces[0].attribute[0] = 0x80000000u; })},
        {"a group naming a face past the list", "names a face",
         with(
             [](auto& m) {
                 // Face 0 exists and 2 is the first index past the two faces, so the check has to
                 // go beyond the first entry.
                 m.groups[0].faces = {0, 2};
             })},
        {"a group's value list past the end", "value list",
         meshFrom(u32s({0, 0, 0, 1, 0, 0, 0x10000000u, 0, 0, 0, 0, 0}))},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case keeps an earlier case's line from satisfying this one.
        testsupport::LogCapture log;
        ModelData data;
        EXPECT_FALSE(Read(c.bytes, data)) << c.name;
        EXPECT_TRUE(log.Contains("test.sob")) << c.name << ": " << log.Text();
        EXPECT_TRUE(log.Contains(c.why)) << c.name << ": " << log.Text();
    }
}

// A changed byte may still leave a well-formed file, for instance another letter in a name, so
// success is allowed there. What must hold after a successful read is that every corner and every
// group entry names something the model has.
TEST_F(ReadSOBTest, EveryDamagedByteOrCutOfAFileIsReadSafely)
{
    const std::string good = tools::SobBytes(TwoTriangles(0));
    QuietLog();
    for (std::size_t i = 0; i < good.size(); ++i)
    {
        for (const char value : {'\xFF', '\x00', '\x41'})
        {
            std::string bad = good;
            bad[i] = value;
            ModelData data;
            if (Read(bad, data))
            {
                for (int f = 0; f < data.GetFaceCount(); ++f)
                    ASSERT_TRUE(data.GetFace(f).HasValidCorners()) << "byte " << i;
                for (const Group& g : data.mGroups)
                    for (uint16_t face : g.mIndices)
                        ASSERT_LT(face, data.GetFaceCount()) << "byte " << i;
            }
        }
    }
    // Every proper prefix must fail, even one lacking just the last byte, since the format has no
    // optional ending.
    for (std::size_t length = 0; length < good.size(); ++length)
    {
        ModelData data;
        ASSERT_FALSE(Read(good.substr(0, length), data)) << length;
    }
}
