/*
 * Checks the binary cache form of ModelData in both directions: bytes from the tools' writer are
 * read, and what WriteCache produces is read back. Square() supplies one small valid model, and
 * the damage tests change its version, length, indices or counts and expect ReadCache to refuse
 * the result. A refusal has to leave both the model data and the renderer's materials untouched.
 * Materials are looked up in the renderer by colour and shared, so the renderer is started before
 * any read.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "core/ByteOrder.h"
#include "tests/models/ModelFixture.h"
#include "tools/writers/ModelCacheWriter.h"

using namespace modeltest;

namespace
{
// Supplies a valid cache as a structure, which tests can alter before they turn it into bytes, and
// a shortcut that reads such bytes into model data.
class ModelCacheTest : public ModelFixture
{
protected:
    // Two faces of a square, one textured material and one plain, two groups.
    static tools::ModelCache Square()
    {
        tools::ModelCache cache;
        cache.name = "Models\\pad.3ds";
        cache.bounds = {-1, -1, 0, 1, 1, 0};
        tools::CacheMaterial plain;
        plain.name = "color10_20_30";
        plain.diffuse = {10, 20, 30, 255};
        plain.ambient = {1, 2, 3, 4};
        plain.illuminate = 0.5f;
        plain.alpha = 128;
        plain.twoSided = 1;
        cache.materials = {plain};
        cache.vertices = {{-1, -1, 0}, {1, -1, 0}, {1, 1, 0}, {-1, 1, 0}};
        for (int i = 0; i < 4; ++i)
        {
            tools::CacheAttributes a;
            // Gives u = 0, 0.25, 0.5, 0.75 and v = 1, 0.75, 0.5, 0.25. A float holds these
            // exactly, so the tests can compare them without a tolerance.
            a.u = 0.25f * static_cast<float>(i);
            a.v = 1.0f - a.u;
            // A unit vector, but tilted away from the flat square's own normal (0, 0, 1). A reader
            // that recomputed the record normals would therefore be noticed.
            a.normal = {0.0f, 0.6f, 0.8f};
            a.color = {static_cast<uint32_t>(i), 50, 60, 255};
            cache.attributes.push_back(a);
        }
        // Each face lists its positions, its records, a material index and a group index. Material
        // -1 means that the second face has none.
        cache.faces = {{{0, 1, 2}, {0, 1, 2}, 0, 0}, {{0, 2, 3}, {0, 2, 3}, -1, 1}};
        tools::CacheGroup top;
        top.name = "top";
        top.indices = {0, 1};
        top.center = {0, 0, 0};
        top.bounds = {-1, -1, 0, 1, 1, 0};
        top.value = 7;
        tools::CacheGroup empty;
        // The group above leaves this value alone and reads back as 1, so the two groups cover
        // both states.
        empty.active = 0;
        cache.groups = {top, empty};
        return cache;
    }

    static bool Read(ModelData& data, const std::string& bytes)
    {
        std::istringstream in(bytes);
        return data.ReadCache(in);
    }
};

TEST_F(ModelCacheTest, AFileFromTheWriterIsReadWithEveryValue)
{
    Renderer& r = Start();
    ModelData data;
    ASSERT_TRUE(Read(data, tools::ModelCacheBytes(Square())));

    EXPECT_STREQ(data.mName.CStr(), "Models\\pad.3ds");
    EXPECT_EQ(data.mBounds.GetMin().x, -1.0f);
    ASSERT_EQ(data.GetMaterialCount(), 1);
    Material* m = data.GetMaterial(0);
    // Compares pointers: the reader has to use the renderer's shared material for this colour and
    // not an equal one of its own.
    ASSERT_EQ(m, r.GetColorMaterial(Color(10, 20, 30, 255)));
    Color diffuse;
    m->GetDiffuseColor(diffuse);
    EXPECT_EQ(diffuse, Color(10, 20, 30, 255));
    float ambient[4];
    m->GetAmbient(ambient[0], ambient[1], ambient[2], ambient[3]);
    // Ambient comes back as a float from 0 to 1. Adding 0.5 before the cut rounds to the nearest
    // byte, since 4 / 255 * 255 may land just below 4 and would be cut to 3.
    EXPECT_EQ(static_cast<int>(ambient[3] * 255.0f + 0.5f), 4);
    EXPECT_EQ(m->mIlluminate, 0.5f);
    EXPECT_EQ(m->mAlpha, 128u);
    EXPECT_EQ(m->mTwoSided, 1);

    ASSERT_EQ(data.GetFaceCount(), 2);
    EXPECT_EQ(data.mFaces[1].GetVertexIndex(2), 3);
    EXPECT_EQ(data.mFaces[1].mMaterial, -1);
    EXPECT_EQ(data.mFaces[1].mGroup, 1);
    // A pointer cannot come from the file, so the reader has to set the owner to the object it
    // fills.
    EXPECT_EQ(data.mFaces[0].mOwner, &data);
    // Face normals are worked out again; record normals are the file's.
    EXPECT_NEAR(data.mFaces[0].mNormal.z, 1.0f, 1e-6f);
    ASSERT_EQ(data.GetAttributeCount(), 4);
    EXPECT_EQ(data.mAttributes[3].mTexCoord.x, 0.75f);
    EXPECT_EQ(data.mAttributes[3].mNormal.y, 0.6f);
    EXPECT_EQ(data.mAttributes[3].mColor, Color(3, 50, 60, 255));
    ASSERT_EQ(data.GetGroupCount(), 2);
    EXPECT_STREQ(data.mGroups[0].mName.CStr(), "top");
    EXPECT_EQ(data.mGroups[0].mIndices.GetCount(), 2);
    EXPECT_EQ(data.mGroups[0].mIndices[1], 1);
    EXPECT_EQ(data.mGroups[0].mValue, 7);
    EXPECT_EQ(data.mGroups[0].mActive, 1);
    EXPECT_EQ(data.mGroups[1].mActive, 0);
    EXPECT_EQ(data.mGroups[1].mOwner, &data);
}

TEST_F(ModelCacheTest, WhatWriteCacheWritesReadsBackTheSame)
{
    Start();
    ModelData first;
    // The first object is filled from the writer's bytes, and the second from what the first one
    // writes. The comparisons below are between these two objects.
    ASSERT_TRUE(Read(first, tools::ModelCacheBytes(Square())));
    std::ostringstream out;
    ASSERT_TRUE(first.WriteCache(out));

    ModelData second;
    ASSERT_TRUE(Read(second, out.str()));
    ASSERT_EQ(second.GetFaceCount(), first.GetFaceCount());
    for (int f = 0; f < first.GetFaceCount(); ++f)
    {
        for (int c = 0; c < 3; ++c)
        {
            EXPECT_EQ(second.mFaces[f].GetVertexIndex(c), first.mFaces[f].GetVertexIndex(c));
            EXPECT_EQ(second.mFaces[f].GetAttributeIndex(c), first.mFaces[f].GetAttributeIndex(c));
        }
    }
    EXPECT_EQ(second.mMaterials[0], first.mMaterials[0]);
    EXPECT_STREQ(second.mName.CStr(), first.mName.CStr());
    EXPECT_EQ(second.mBounds, first.mBounds);
    ASSERT_EQ(second.GetAttributeCount(), first.GetAttributeCount());
    for (int a = 0; a < first.GetAttributeCount(); ++a)
    {
        EXPECT_EQ(second.mAttributes[a].mColor, first.mAttributes[a].mColor);
        EXPECT_EQ(second.mAttributes[a].mTexCoord.y, first.mAttributes[a].mTexCoord.y);
        EXPECT_EQ(second.mAttributes[a].mNormal.z, first.mAttributes[a].mNormal.z);
    }
    ASSERT_EQ(second.GetGroupCount(), 2);
    EXPECT_STREQ(second.mGroups[0].mName.CStr(), "top");
    EXPECT_EQ(second.mGroups[0].mIndices[1], 1);
    EXPECT_EQ(second.mGroups[0].mValue, 7);
    EXPECT_EQ(second.mGroups[1].mActive, 0);
}

TEST_F(ModelCacheTest, AWrongVersionIsRefusedWithoutReadingFurther)
{
    Start();
    tools::ModelCache cache = Square();
    cache.version = 2.0f;
    ModelData data;
    // Something to lose: the refused read must neither clear this vertex nor add to it.
    data.AddVertex(Vector3(5, 5, 5));
    testsupport::LogCapture log;
    EXPECT_FALSE(Read(data, tools::ModelCacheBytes(cache)));
    EXPECT_TRUE(log.Contains("ModelData::ReadCache"));
    EXPECT_EQ(data.GetVertexCount(), 1);
    EXPECT_EQ(data.GetMaterialCount(), 0);
    // 2.1 is the bytes 66 66 06 40.
    EXPECT_EQ(LoadU32(tools::ModelCacheBytes(Square()), 0), 0x40066666u);
}

TEST_F(ModelCacheTest, AFileCutShortAnywhereIsRefusedAndChangesNothing)
{
    Renderer& r = Start();
    // Fetched before the first read, with alpha 255. The file asks for 128, so a reader that
    // filled in materials before it had seen the whole file would change this one.
    Material* shared = r.GetColorMaterial(Color(10, 20, 30, 255));
    const std::string whole = tools::ModelCacheBytes(Square());
    for (size_t length = 0; length < whole.size(); ++length)
    {
        ModelData data;
        data.mName = "before";
        // A new capture for each length, so a message from an earlier round cannot satisfy the
        // check.
        testsupport::LogCapture log;
        EXPECT_FALSE(Read(data, whole.substr(0, length))) << length;
        EXPECT_TRUE(log.Contains("ModelData::ReadCache")) << length;
        EXPECT_STREQ(data.mName.CStr(), "before");
        EXPECT_EQ(data.GetFaceCount() + data.GetVertexCount() + data.GetMaterialCount(), 0);
        EXPECT_EQ(shared->mAlpha, 255u) << "the shared material took values of a damaged file";
    }
}

TEST_F(ModelCacheTest, DamagedCountsAndIndicesAreRefused)
{
    Start();
    struct Case
    {
        const char* what;
        void (*damage)(tools::ModelCache&);
    };
    // The square has four positions and four records, so indices 0 to 3 are valid and 4 is the
    // first one past the end. 0x7FFFFFFF is the largest 32-bit int, where even adding 1 before the
    // comparison would overflow.
    const Case cases[] = {
        {"a vertex index past the positions", [](tools::ModelCache& c) { c.faces[1].vertices[2] = 4; }},
        {"a negative vertex index", [](tools::ModelCache& c) { c.faces[0].vertices[0] = -1; }},
        {"a huge vertex index", [](tools::ModelCache& c) { c.faces[0].vertices[1] = 0x7FFFFFFF; }},
        {"an attribute index past the records", [](tools::ModelCache& c) { c.faces[0].attributes[1] = 9; }},
        {"a negative attribute index", [](tools::ModelCache& c) { c.faces[1].attributes[0] = -5; }},
    };
    for (const Case& c : cases)
    {
        tools::ModelCache cache = Square();
        c.damage(cache);
        ModelData data;
        testsupport::LogCapture log;
        EXPECT_FALSE(Read(data, tools::ModelCacheBytes(cache))) << c.what;
        // The text is checked as well, so a refusal for some other reason does not pass.
        EXPECT_TRUE(log.Contains("names a vertex or attribute record")) << c.what;
        EXPECT_EQ(data.GetFaceCount(), 0) << c.what;
    }

    // Counts far beyond the file: each list's count word in turn.
    const std::string whole = tools::ModelCacheBytes(Square());
    tools::ModelCache empty;
    empty.name = Square().name;
    empty.bounds = Square().bounds;
    // Without any lists the file ends in five counts of four bytes each, so the first count starts
    // 20 bytes before the end. The name must match the one used below, because its length moves
    // this offset.
    const size_t countAt = tools::ModelCacheBytes(empty).size() - 5 * 4;  // the five counts of an empty file
    for (int list = 0; list < 5; ++list)
    {
        tools::ModelCache shortened;
        shortened.name = empty.name;
        shortened.bounds = empty.bounds;
        std::string bytes = tools::ModelCacheBytes(shortened);
        // The value is 4294967280 unsigned, or -16 if read as a signed int, and neither may pass
        // as a count. The counts before it stay zero, so the reader reaches the damaged word in
        // each round.
        StoreU32(bytes, countAt + 4 * static_cast<size_t>(list), 0xFFFFFFF0u);
        ModelData data;
        testsupport::LogCapture log;
        EXPECT_FALSE(Read(data, bytes)) << list;
        EXPECT_TRUE(log.Contains("do not fit in the file")) << list;
    }
    EXPECT_FALSE(whole.empty());
}

TEST_F(ModelCacheTest, AHugeStringCapacityIsRefused)
{
    Start();
    std::string bytes = tools::ModelCacheBytes(Square());
    // The version fills bytes 0 to 3, so the capacity follows at offset 4. Adding 1 to this value
    // in 32 bits wraps to 0, so it has to be refused before it is used as a size.
    StoreU32(bytes, 4, 0xFFFFFFFFu);  // the name's capacity
    ModelData data;
    EXPECT_FALSE(Read(data, bytes));
    EXPECT_EQ(data.GetFaceCount(), 0);
}
}  // namespace
