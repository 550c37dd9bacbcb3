/*
 * Checks the reader of 3DS files, both with files from the tools' writer and with chunks put
 * together by hand. The helpers at the top nest strings from the inside out: points, faces and
 * groups go into a mesh, the mesh into an object, the object into the editor chunk and that into
 * the main chunk. The reader keeps its own lists of materials and objects, and a conversion turns
 * them into the groups, faces and materials of a ModelData. A refused file must leave a log line
 * and an empty ModelData.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/renderer/Material.h"
#include "core/ByteOrder.h"
#include "models/ModelData.h"
#include "models/Read3ds.h"
#include "tests/models/ModelFileFixture.h"
#include "tools/writers/Model3dsWriter.h"

using namespace modeltest;
namespace c3 = tools::chunk3ds;

namespace
{
// A unit square of two faces in the z = 0 plane, with texture coordinates and one material group.
tools::Object3ds Square(const char* name, const char* material, float x = 0.0f)
{
    // The points run round the square, and each face lists three corners and a fourth word. The
    // group assigns faces 0 and 1 to the material. A different x moves the square, so that two
    // objects can be told apart by their positions.
    tools::Object3ds object;
    object.name = name;
    object.points = {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}};
    object.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    object.faces = {{0, 1, 2, 7}, {0, 2, 3, 7}};
    object.groups = {{material, {0, 1}}};
    return object;
}

tools::Material3ds Plain(const char* name, std::array<uint8_t, 3> diffuse)
{
    // Fields not set here keep the defaults of Material3ds.
    tools::Material3ds m;
    m.name = name;
    m.diffuse = diffuse;
    return m;
}

std::string File(const std::string& editorChunks)
{
    // Chunk3ds works out the length from the body it is given, so both wrappers stay correct even
    // round damaged content, and a test fails at the damage and not at the wrapping.
    return tools::Chunk3ds(c3::kMain, tools::Chunk3ds(c3::kEditor, editorChunks));
}

std::string U16(uint16_t v)
{
    std::string out;
    AppendU16(out, v);
    return out;
}

std::string Floats(std::initializer_list<float> values)
{
    std::string out;
    // The values go in as raw 32-bit floats, so NaN and infinity can be put into a file too.
    for (float f : values)
        AppendF32(out, f);
    return out;
}

// An object chunk around a mesh whose sub-chunks are given.
std::string ObjectWith(const std::string& meshChunks, const std::string& name = "Obj")
{
    // The name comes first, ended by its zero, and the mesh chunk starts right behind it. Without
    // that zero the start of the mesh cannot be found.
    return tools::Chunk3ds(c3::kObject,
                           tools::ZeroTerminated(name) + tools::Chunk3ds(c3::kTriangleMesh, meshChunks));
}

std::string Points(uint16_t count, std::initializer_list<float> xyz)
{
    // The count is written as given, whatever number of values follows, so a test can claim 1000
    // points and supply one.
    return tools::Chunk3ds(c3::kPoints, U16(count) + Floats(xyz));
}

std::string Faces(uint16_t count, std::initializer_list<uint16_t> corners, const std::string& sub = "")
{
    // Each face takes four words, that is 8 bytes. Sub-chunks such as material groups follow in
    // the same chunk after the last face, so a wrong count also shifts the place where they are
    // looked for.
    std::string body = U16(count);
    for (uint16_t c : corners)
        AppendU16(body, c);
    return tools::Chunk3ds(c3::kFaces, body + sub);
}

std::string GroupChunk(const char* material, std::initializer_list<uint16_t> faces, uint16_t count)
{
    // Name, count and then the face indices; here too the count need not match the list.
    std::string body = tools::ZeroTerminated(material) + U16(count);
    for (uint16_t f : faces)
        AppendU16(body, f);
    return tools::Chunk3ds(c3::kMaterialGroup, body);
}

// The points are (0, 0, 0), (1, 0, 0) and (0, 1, 0), so a face may name corners 0 to 2.
const std::string kTriangle = Points(3, {0, 0, 0, 1, 0, 0, 0, 1, 0});
}  // namespace

class Read3dsTest : public ModelFileFixture
{
protected:
    bool ReadScene(const tools::Scene3ds& scene, ModelData& data)
    {
        // Each call overwrites the same file. A failed write is reported but does not stop the
        // test, which goes on to read whatever is there.
        EXPECT_TRUE(tools::WriteModel3ds("model.3ds", scene));
        return mReader.Read("model.3ds", data);
    }

    // One reader serves a whole test, and several tests read many files with it, so nothing left
    // from an earlier file may show in the result of a later one.
    Read3ds mReader;
};

TEST_F(Read3dsTest, ObjectsBecomeGroupsWithTheirOwnPointsAttributesAndMaterials)
{
    tools::Scene3ds scene;
    tools::Material3ds textured = Plain("Brick", {1, 2, 3});
    textured.texture = "bricks.bmp";
    // One material has a texture and one has none, as the two are named and coloured differently
    // after conversion.
    scene.materials = {textured, Plain("Green", {0, 200, 0})};
    scene.objects = {Square("Wall", "Brick"), Square("Lawn", "Green", 5.0f)};
    // Writes the keyframer part as well; the counts below must hold in spite of it.
    scene.keyframer = true;
    ModelData data;
    ASSERT_TRUE(ReadScene(scene, data));

    EXPECT_EQ(mReader.GetFileVersion(), 3u);
    EXPECT_EQ(mReader.GetMeshVersion(), 3u);
    EXPECT_STREQ(Filename(data.mName).GetFileName().CStr(), "model.3ds");
    // Two squares give 2 x 4 points and 2 x 2 faces, and 4 faces with 3 corners each give 12
    // attribute records.
    ASSERT_EQ(data.GetVertexCount(), 8);
    ASSERT_EQ(data.GetFaceCount(), 4);
    // Corners are never shared between faces.
    EXPECT_EQ(data.GetAttributeCount(), 12);
    ASSERT_EQ(data.GetGroupCount(), 2);
    // The newest object is converted first.
    const Group& lawn = data.mGroups[0];
    const Group& wall = data.mGroups[1];
    EXPECT_STREQ(lawn.mName.CStr(), "Lawn");
    EXPECT_STREQ(wall.mName.CStr(), "Wall");
    // For this object the two words equal its 4 points and 2 faces.
    EXPECT_EQ(lawn.mReaderWords[0], 4u);
    EXPECT_EQ(lawn.mReaderWords[1], 2u);
    EXPECT_EQ(lawn.mOwner, &data);
    // Lawn covers x from 5 to 6 and y from 0 to 1, so its middle is (5.5, 0.5, 0).
    EXPECT_TRUE(SamePoint(lawn.mCenter, Vector3(5.5f, 0.5f, 0.0f)));
    ASSERT_EQ(wall.mIndices.GetCount(), 2);
    // Lawn was converted first and took faces 0 and 1, so those of Wall begin at 2.
    EXPECT_EQ(wall.mIndices[0], 2);
    EXPECT_EQ(wall.mIndices[1], 3);
    EXPECT_TRUE(SamePoint(data.mBounds.GetMin(), Vector3(0, 0, 0)));
    EXPECT_TRUE(SamePoint(data.mBounds.GetMax(), Vector3(6, 1, 0)));

    // The second object's faces name its own points, after the first object's.
    for (int f = 2; f < 4; ++f)
    {
        for (int c = 0; c < 3; ++c)
        {
            // Corner indices in the file start at 0 for each object. A value below 4 here would
            // mean that Lawn's four points had not been added to it.
            EXPECT_GE(data.GetFace(f).mVertex[c], 4);
            EXPECT_EQ(data.GetFace(f).mGroup, 1);
        }
    }
    // Without a matrix the object is not mirrored: the file's a, b, c become b, a, c.
    const Face& first = data.GetFace(2);
    EXPECT_TRUE(SamePoint(Position(data, 2, 0), Vector3(1, 0, 0)));
    EXPECT_TRUE(SamePoint(Position(data, 2, 1), Vector3(0, 0, 0)));
    EXPECT_TRUE(SamePoint(Position(data, 2, 2), Vector3(1, 1, 0)));
    // Each corner takes its point's texture coordinates, v negated.
    const VertexAttributes& corner2 = data.GetVertexAttributes(first.mAttribute[2]);
    // Corner 2 is the file's point 2 with texture coordinates (1, 1), which become (1, -1).
    EXPECT_FLOAT_EQ(corner2.mTexCoord.x, 1.0f);
    EXPECT_FLOAT_EQ(corner2.mTexCoord.y, -1.0f);

    Material* brick = data.GetFace(2).GetMaterial();
    ASSERT_NE(brick, nullptr);
    ASSERT_NE(brick->mTexture, nullptr);
    // A textured material goes by the file name of its texture, not by the name Brick from the 3DS
    // file.
    EXPECT_STREQ(brick->mName.CStr(), "bricks.bmp");
    Material* green = data.GetFace(0).GetMaterial();
    ASSERT_NE(green, nullptr);
    EXPECT_EQ(green->mTexture, nullptr);
    Color diffuse;
    green->GetDiffuseColor(diffuse);
    // Without a texture the diffuse colour makes the material, with an alpha of 255 added.
    EXPECT_EQ(diffuse, Color(0, 200, 0, 255));
    EXPECT_EQ(data.GetMaterialCount(), 2);
}

TEST_F(Read3dsTest, AMirroringMatrixKeepsTheFileCornerOrder)
{
    struct Case
    {
        const char* name;
        std::array<float, 12> matrix;
        bool swapped;
    };
    // The determinant tells the cases apart: 1 for the identity, -1 for the mirrored matrix and 0
    // for the flat one, which is handled like a mirrored one.
    const Case cases[] = {
        {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, false},
        {"mirrored in x", {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, true},
        {"flat", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
    };
    for (const Case& c : cases)
    {
        tools::Scene3ds scene;
        scene.materials = {Plain("M", {1, 1, 1})};
        scene.objects = {Square("Sq", "M")};
        scene.objects[0].matrix = c.matrix;
        ModelData data;
        ASSERT_TRUE(ReadScene(scene, data)) << c.name;
        // File face 0 is (0, 1, 2): stored (1, 0, 2), swapped back to (0, 1, 2) when mirrored.
        EXPECT_TRUE(SamePoint(Position(data, 0, 0), c.swapped ? Vector3(0, 0, 0) : Vector3(1, 0, 0)))
            << c.name;
        // The expected positions are the file's own in each case. The matrix settles the order of
        // the corners but does not move the points; otherwise the flat one would put them at the
        // origin.
        EXPECT_TRUE(SamePoint(Position(data, 0, 1), c.swapped ? Vector3(1, 0, 0) : Vector3(0, 0, 0)))
            << c.name;
    }
}

TEST_F(Read3dsTest, ObjectsWithoutMaterialsOrMeshesAddNothing)
{
    tools::Scene3ds scene;
    scene.materials = {Plain("M", {1, 1, 1})};
    tools::Object3ds bare = Square("Bare", "M");
    // The mesh keeps its faces but has no material group. It is left out with a warning, and the
    // rest of the file is still read.
    bare.groups.clear();
    tools::Object3ds light;
    light.name = "Light01";
    // Written as an object without a mesh, as lights are in a 3DS scene.
    light.hasMesh = false;
    scene.objects = {bare, light, Square("Kept", "M")};
    testsupport::LogCapture log;
    ModelData data;
    ASSERT_TRUE(ReadScene(scene, data));
    EXPECT_TRUE(log.Contains("**** WARNING!  Object Bare has no materials!")) << log.Text();
    // The file has three objects, the reader lists two and one becomes a group, so the length of
    // this list does not tell how many groups to expect.
    EXPECT_EQ(mReader.GetObjects().GetCount(), 2);
    ASSERT_EQ(data.GetGroupCount(), 1);
    EXPECT_STREQ(data.mGroups[0].mName.CStr(), "Kept");
    EXPECT_EQ(data.GetFaceCount(), 2);
}

TEST_F(Read3dsTest, AGroupNamingNoMaterialOfTheFileLeavesItsFacesWithout)
{
    tools::Scene3ds scene;
    scene.materials = {Plain("M", {1, 1, 1})};
    scene.objects = {Square("Sq", "Missing")};
    ModelData data;
    ASSERT_TRUE(ReadScene(scene, data));
    ASSERT_EQ(data.GetFaceCount(), 2);
    // The index -1 stands for no material; the faces themselves are kept.
    EXPECT_EQ(data.GetFace(0).mMaterial, -1);
    // M is in the file but no face uses it, so it is not added to the data.
    EXPECT_EQ(data.GetMaterialCount(), 0);
    // Such faces draw with the colour material of their corner colour.
    EXPECT_NE(data.GetFace(0).GetMaterial(), nullptr);
}

TEST_F(Read3dsTest, MaterialsAloneGiveEmptyDataAndTheirPercentages)
{
    tools::Scene3ds scene;
    tools::Material3ds shiny = Plain("Shiny", {9, 8, 7});
    shiny.shininess = 80;
    shiny.transparency = 25;
    shiny.shading = 2;
    tools::Material3ds floaty = Plain("Floaty", {1, 1, 1});
    // Stores the percentage as a float instead of a whole number.
    floaty.floatShininess = true;
    scene.materials = {shiny, floaty};
    ModelData data;
    ASSERT_TRUE(ReadScene(scene, data));
    // A file without objects is no error: reading succeeds and there is nothing to convert.
    EXPECT_EQ(data.GetFaceCount(), 0);
    EXPECT_EQ(data.GetVertexCount(), 0);
    ASSERT_EQ(mReader.GetMaterials().GetCount(), 2);
    // New materials go to the front of the list, so its head is the last one in the file. The list
    // holds pointers, hence the double dereference.
    const Mat3ds& f = **mReader.GetMaterials().GetHead();
    EXPECT_STREQ(f.mName.CStr(), "Floaty");
    EXPECT_EQ(f.mShininess, 30);
    SinglyLinkedList<Mat3ds*>::Iterator it(mReader.GetMaterials());
    it.Next();
    const Mat3ds& s = **it.Value();
    EXPECT_EQ(s.mShininess, 80);
    EXPECT_EQ(s.mTransparency, 25);
    EXPECT_EQ(s.mShading, 2);
    EXPECT_EQ(s.mDiffuse[0], 9);
    EXPECT_EQ(s.mAmbient[0], 50);
}

TEST_F(Read3dsTest, ColoursAndPercentagesReadInEveryStoredKind)
{
    using Kind = tools::Color3dsKind;
    const std::array<uint8_t, 3> diffuse{204, 102, 26};  // 0.8, 0.4 and 0.1 as floats
    // Expected where the file holds the gamma version alone: it is then taken as it stands. Where
    // both versions are stored, the plain colour is the one that counts.
    const std::array<uint8_t, 3> gamma = tools::GammaCorrected3ds(diffuse);
    struct Case
    {
        Kind kind;
        std::array<uint8_t, 3> expected;
    };
    const Case cases[] = {
        {Kind::Bytes, diffuse},          {Kind::Floats, diffuse},         {Kind::BytesAndGamma, diffuse},
        {Kind::FloatsAndGamma, diffuse}, {Kind::GammaBytesOnly, gamma},   {Kind::GammaFloatsOnly, gamma},
    };
    for (const Case& c : cases)
    {
        tools::Scene3ds scene;
        tools::Material3ds material = Plain("M", diffuse);
        material.colorKind = c.kind;
        material.shininess = 70;
        material.transparency = 40;
        // Percentages are floats in the Floats case and whole numbers in the others, and both
        // forms must come back as 70 and 40.
        material.floatShininess = material.floatTransparency = c.kind == Kind::Floats;
        scene.materials = {material};
        ModelData data;
        ASSERT_TRUE(ReadScene(scene, data)) << static_cast<int>(c.kind);
        // Each file holds one material, so the head must be that one and not one left from the
        // case before.
        const Mat3ds& m = **mReader.GetMaterials().GetHead();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(m.mDiffuse[i], c.expected[i]) << static_cast<int>(c.kind) << " channel " << i;
        EXPECT_EQ(m.mShininess, 70) << static_cast<int>(c.kind);
        EXPECT_EQ(m.mTransparency, 40) << static_cast<int>(c.kind);
    }

    // Floats out of 0..1 are clamped; a colour of NaNs is refused.
    const std::string loud = tools::Chunk3ds(c3::kColorFloat, Floats({1.5f, -0.25f, 0.5f}));
    // Built by hand, because the writer takes its colours as bytes and cannot express a value
    // outside 0..1.
    const std::string material = tools::Chunk3ds(c3::kMaterialName, tools::ZeroTerminated("Loud")) +
                                 tools::Chunk3ds(c3::kDiffuse, loud);
    ModelData data;
    ASSERT_TRUE(mReader.ReadBytes(File(tools::Chunk3ds(c3::kMaterial, material)), "loud.3ds", data));
    const Mat3ds& m = **mReader.GetMaterials().GetHead();
    EXPECT_EQ(m.mDiffuse[0], 255);
    EXPECT_EQ(m.mDiffuse[1], 0);
    // 0.5 x 255 is 127.5, which is rounded up to 128; cutting off the fraction would give 127.
    EXPECT_EQ(m.mDiffuse[2], 128);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // One NaN channel is enough to refuse the file. Comparisons with NaN are false, so a clamp may
    // let it through, and converting it to an integer is undefined.
    const std::string broken = tools::Chunk3ds(c3::kMaterialName, tools::ZeroTerminated("Nan")) +
                               tools::Chunk3ds(c3::kDiffuse, tools::Chunk3ds(c3::kColorFloat, Floats({nan, 0, 0})));
    EXPECT_FALSE(mReader.ReadBytes(File(tools::Chunk3ds(c3::kMaterial, broken)), "nan.3ds", data));
}

TEST_F(Read3dsTest, UnknownAndNestedChunksAreSkippedByTheirLength)
{
    // Editor chunks nested deep inside each other are unknown where they stand, so they are skipped, not
    // descended into.
    std::string nested = tools::Chunk3ds(0x1234, "junk");
    // Puts 2000 headers of 6 bytes round a chunk of 10, which makes 12010 bytes. A reader that
    // called itself for each level would go 2000 calls deep.
    for (int i = 0; i < 2000; ++i)
        nested = tools::Chunk3ds(c3::kEditor, nested);
    // Unknown chunks stand between the points and the faces, and inside the faces chunk before the
    // group. The reader has to step over each by its exact length to arrive at the chunk behind
    // it.
    const std::string mesh =
        kTriangle + tools::Chunk3ds(0x4999, std::string(300, 'x')) +
        Faces(1, {0, 1, 2, 0}, tools::Chunk3ds(0x4150, "1234") + GroupChunk("M", {0}, 1));
    // The nested chunks come before the object, so a wrong skip would lose the triangle.
    const std::string editor = tools::MaterialChunk3ds(Plain("M", {1, 2, 3})) + nested + ObjectWith(mesh);
    const std::string bytes = tools::Chunk3ds(
        c3::kMain, tools::Chunk3ds(c3::kEditor, editor) + tools::Chunk3ds(c3::kKeyframer, nested));
    ModelData data;
    ASSERT_TRUE(mReader.ReadBytes(bytes, "hand.3ds", data));
    EXPECT_EQ(data.GetFaceCount(), 1);
    EXPECT_EQ(data.GetVertexCount(), 3);
}

TEST_F(Read3dsTest, AMissingFileIsReported)
{
    testsupport::LogCapture log;
    ModelData data;
    EXPECT_FALSE(mReader.Read("nowhere.3ds", data));
    EXPECT_TRUE(log.Contains("READ3DS: Cannot find file nowhere.3ds")) << log.Text();
}

TEST_F(Read3dsTest, DamagedFilesFailWithALogLineAndLeaveTheDataAlone)
{
    // The material and goodFaces are intact, so a case that uses them fails because of the part it
    // damages.
    const std::string material = tools::MaterialChunk3ds(Plain("M", {1, 2, 3}));
    const std::string goodFaces = Faces(1, {0, 1, 2, 0}, GroupChunk("M", {0}, 1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        const char* why;  // a piece of the log line
        std::string bytes;
    };
    // The first cases damage chunk headers, the later ones the content of a chunk. Lengths include
    // the 6 header bytes, so the main chunk that claims 5000 bytes has 46, and offset 6 is where a
    // main chunk's body starts. Indices count from 0: with three points corner 3 is the first bad
    // one, and with one face it is face 1. A count must fit the bytes that are there: nine faces
    // need 72 bytes where one face supplies 8.
    const Case cases[] = {
        {"empty file", "is not a 3DS file", ""},
        {"not a main chunk", "is not a 3DS file", tools::Chunk3ds(0x1234, "abc")},
        {"a header cut short", "is cut short", "\x4D\x4D\x20"},
        {"main chunk longer than the file", "claims 5000 bytes",
         tools::Chunk3dsWithLength(c3::kMain, 5000, std::string(40, '\0'))},
        {"a chunk longer than its parent", "claims 100 bytes",
         tools::Chunk3ds(c3::kMain, tools::Chunk3dsWithLength(c3::kEditor, 100, std::string(10, '\0')))},
        {"a chunk shorter than its header", "claims 0 bytes",
         tools::Chunk3ds(c3::kMain, tools::Chunk3dsWithLength(0x1234, 0, std::string(10, '\0')))},
        {"a chunk header cut short inside its parent", "header at offset 6 is cut short",
         tools::Chunk3ds(c3::kMain, "\x02\x00\x08")},
        {"a version cut short", "file version is cut short",
         tools::Chunk3ds(c3::kMain, tools::Chunk3ds(c3::kVersion, "\x01"))},
        {"more points than the chunk holds", "fewer points than it counts",
         File(material + ObjectWith(Points(1000, {0, 0, 0}) + goodFaces))},
        {"a point that is not a number", "is not a number",
         File(material + ObjectWith(Points(3, {0, 0, 0, 1, nan, 0, 0, 1, 0}) + goodFaces))},
        {"an infinite point", "is not a number",
         File(material + ObjectWith(Points(3, {0, 0, 0, 1, 0, 0, 0, inf, 0}) + goodFaces))},
        {"more faces than the chunk holds", "fewer faces than it counts",
         File(material + ObjectWith(kTriangle + Faces(9, {0, 1, 2, 0})))},
        {"a corner beyond the points", "names point 3 of 3",
         File(material + ObjectWith(kTriangle + Faces(1, {0, 1, 3, 0}, GroupChunk("M", {0}, 1))))},
        {"a group naming a face beyond the faces", "names face 1 of 1",
         File(material + ObjectWith(kTriangle + Faces(1, {0, 1, 2, 0}, GroupChunk("M", {1}, 1))))},
        {"a group listing more faces than it holds", "material group of Obj is cut short",
         File(material + ObjectWith(kTriangle + Faces(1, {0, 1, 2, 0}, GroupChunk("M", {0}, 50))))},
        {"a group name without its zero", "material group of Obj is cut short",
         File(material +
              ObjectWith(kTriangle + Faces(1, {0, 1, 2, 0}, tools::Chunk3ds(c3::kMaterialGroup, "MMM"))))},
        {"an object name without its zero", "object name has no terminating zero",
         File(tools::Chunk3ds(c3::kObject, "NoEnd"))},
        {"fewer texture coordinates than points", "has 1 texture coordinates for 3 points",
         File(material +
              ObjectWith(kTriangle + goodFaces + tools::Chunk3ds(c3::kTexCoords, U16(1) + Floats({0, 0}))))},
        {"texture coordinates that are not numbers", "texture coordinate of Obj is not a number",
         File(material + ObjectWith(kTriangle + goodFaces +
                                    tools::Chunk3ds(c3::kTexCoords, U16(3) + Floats({0, 0, nan, 0, 0, 0}))))},
        {"a matrix cut short", "matrix of Obj",
         File(material +
              ObjectWith(kTriangle + goodFaces + tools::Chunk3ds(c3::kMeshMatrix, Floats({1, 0}))))},
        {"a mapping record cut short", "mapping record of Obj",
         File(material +
              ObjectWith(kTriangle + goodFaces + tools::Chunk3ds(c3::kMapping, std::string(20, '\0'))))},
        {"a material name without its zero", "material name has no terminating zero",
         File(tools::Chunk3ds(c3::kMaterial, tools::Chunk3ds(c3::kMaterialName, "abc")))},
        {"a colour without its sub-chunk", "colour of material",
         File(tools::Chunk3ds(c3::kMaterial, tools::Chunk3ds(c3::kDiffuse, "")))},
        {"a colour cut short", "colour of material",
         File(tools::Chunk3ds(c3::kMaterial,
                              tools::Chunk3ds(c3::kDiffuse, tools::Chunk3ds(c3::kColor24, "\x01"))))},
        {"a percentage cut short", "percentage of material",
         File(tools::Chunk3ds(c3::kMaterial,
                              tools::Chunk3ds(c3::kShininess, tools::Chunk3ds(c3::kPercentFloat, "\x01"))))},
        {"a texture name without its zero", "texture name has no terminating zero",
         File(tools::Chunk3ds(c3::kMaterial,
                              tools::Chunk3ds(c3::kTextureMap, tools::Chunk3ds(c3::kMapName, "x.bmp"))))},
    };
    for (const Case& c : cases)
    {
        // Each case gets its own capture, so a message from an earlier case cannot satisfy the
        // checks.
        testsupport::LogCapture log;
        ModelData data;
        EXPECT_FALSE(mReader.ReadBytes(c.bytes, "bad.3ds", data)) << c.name;
        EXPECT_TRUE(log.Contains("READ3DS: bad.3ds")) << c.name << ": " << log.Text();
        EXPECT_TRUE(log.Contains(c.why)) << c.name << ": " << log.Text();
        // In some cases intact points and faces come before the damaged chunk, for instance before
        // a matrix cut short. Nothing of them may be left in the data either.
        EXPECT_EQ(data.GetFaceCount(), 0) << c.name;
        EXPECT_EQ(data.GetVertexCount(), 0) << c.name;
        EXPECT_EQ(data.GetGroupCount(), 0) << c.name;
    }
}

TEST_F(Read3dsTest, EveryDamagedByteOfAFileIsReadSafely)
{
    tools::Scene3ds scene;
    tools::Material3ds textured = Plain("Brick", {1, 2, 3});
    textured.texture = "bricks.bmp";
    scene.materials = {textured, Plain("Green", {0, 200, 0})};
    scene.objects = {Square("Wall", "Brick"), Square("Lawn", "Green", 5.0f)};
    // The matrix and the mapping record bring two more kinds of chunk into the bytes that are
    // damaged below.
    scene.objects[0].matrix = std::array<float, 12>{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    scene.objects[0].writeMapping = true;
    const std::string good = tools::Model3dsBytes(scene);
    // A refused read writes a log line, and the loop below makes three reads per byte.
    QuietLog();
    for (std::size_t i = 0; i < good.size(); ++i)
    {
        // 0xFF or 0x7F in the top byte of a length makes it huge, and 0xFF also makes it negative
        // if it is taken as signed. A zero can shrink a length or a count, or end a name early.
        for (const char value : {'\xFF', '\x00', '\x7F'})
        {
            std::string bad = good;
            bad[i] = value;
            ModelData data;
            // A changed byte can still leave a readable file, for instance within a colour, so
            // success is allowed here. After a refusal there must be no faces.
            if (!mReader.ReadBytes(bad, "bad.3ds", data))
            {
                ASSERT_EQ(data.GetFaceCount(), 0) << "byte " << i;
            }
            // Has something to check after a successful read: a damaged corner index must not have
            // got into the data.
            for (int f = 0; f < data.GetFaceCount(); ++f)
            {
                ASSERT_TRUE(data.GetFace(f).HasValidCorners()) << "byte " << i;
            }
        }
    }
    // The main chunk states the length of the whole file, so a shortened copy holds less than it
    // claims. This runs from the empty file up to the one that lacks a single byte.
    for (std::size_t length = 0; length < good.size(); ++length)
    {
        ModelData data;
        ASSERT_FALSE(mReader.ReadBytes(good.substr(0, length), "short.3ds", data)) << length;
    }
}

TEST_F(Read3dsTest, AReaderWithItsOwnConversionIsDeletedWhole)
{
    // A reader whose conversion is its own, held (as the model manager holds its reader) through the base.
    class CountingReader : public Read3ds
    {
    public:
        explicit CountingReader(int& destroyed) : mDestroyed(destroyed) {}
        // The word override compiles only while the destructor of Read3ds is virtual. Without
        // that, deleting the object through a base pointer would be undefined and this count could
        // stay at 0.
        ~CountingReader() override { ++mDestroyed; }
        bool Convert(ModelData&) override { return true; }

    private:
        // Refers to the test's own counter, which is declared before the reader and so outlives
        // it.
        int& mDestroyed;
    };
    int destroyed = 0;
    // The pointer is converted to the base type here, so its deleter knows the object just as a
    // Read3ds.
    std::unique_ptr<Read3ds> reader = std::make_unique<CountingReader>(destroyed);
    reader.reset();
    EXPECT_EQ(destroyed, 1);
}
