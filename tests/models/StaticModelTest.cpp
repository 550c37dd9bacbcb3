/*
 * Builds small models with a Builder, lets StaticModel turn them into device meshes, and checks
 * the meshes, the draws, the binary form and finally real pixels. StartRecording installs
 * RecordDraw as a draw hook, which copies the renderer's cached states into the list behind Draws
 * while a mesh is being drawn; the tests compare those copies with the cache before and after the
 * draw. The pixel test works through a camera instead: it puts a pose in file-level variables,
 * renders a frame, and DrawModel picks the pose up from there.
 */
#include <gtest/gtest.h>

#include <numbers>
#include <sstream>
#include <vector>

#include "common/renderer/Camera.h"
#include "common/renderer/Texture.h"
#include "common/renderer/Viewport.h"
#include "tests/models/ModelFixture.h"

using namespace modeltest;

namespace
{
// The states the cache held when each mesh went to the device.
struct DrawSeen
{
    int vertexCount;
    RenderStateAlphaBlend alphaBlend;
    RenderStateZBufferWriteEnable depthWrites;
    RenderStateCull cull;
    RenderStateColorKey colorKey;
    RenderStateTextureFilter filter;
};

// The hook is a plain function without a context argument, so the list it fills has to be
// reachable from anywhere. It outlives each test and must be cleared before a new recording.
std::vector<DrawSeen>& Draws()
{
    static std::vector<DrawSeen> draws;
    return draws;
}

void RecordDraw(const Direct3DLitVertex*, int vertexCount)
{
    // The states must be copied at this moment: StaticModel puts back the ones it changed before
    // Draw returns, so a look at the cache afterwards would miss them.
    const RenderStateCache& s = TheRenderer().mRenderStateCache;
    Draws().push_back(
        {vertexCount, s.mAlphaBlend, s.mZBufferWriteEnable, s.mCull, s.mColorKey, s.mTextureFilter});
}

class StaticModelTest : public ModelFixture
{
protected:
    Renderer& StartRecording(uint32_t flags = 0)
    {
        Renderer& r = Start(flags);
        // Drops draws left by an earlier test or by an earlier pass of the same test.
        Draws().clear();
        r.mDrawHooks[0] = &RecordDraw;
        return r;
    }

    // Triangles that went to the device during one Draw.
    static uint32_t TrianglesDrawn(StaticModel& model, uint32_t lists)
    {
        Renderer& r = TheRenderer();
        // The renderer keeps adding to this counter, so it starts from zero to give the figure for
        // one Draw.
        r.mTrianglesThisFrame = 0;
        model.Draw(lists);
        return r.mTrianglesThisFrame;
    }
};

// Corners share a mesh vertex only when both position and attribute record agree. The square's two
// faces share its four, while the third face touches two of the same positions with its own
// records and so adds three: 4 + 3 = 7.
TEST_F(StaticModelTest, OneOpaqueMaterialMakesOneOpaqueMeshSharingVerticesByPositionAndRecord)
{
    Renderer& r = StartRecording();
    Material* stone = r.GetColorMaterial(Color(80, 80, 80, 255));
    ModelData data;
    Builder build(data);
    build.Square(1.0f, 2.0f, Color::Green, stone);
    // A third face on the square's corners 0 and 2 but with records of its own: three more lit vertices.
    build.OwnTriangle(0, 2, build.Vertex(0, 0, 5), Color::Green, stone);
    data.mName = "pad.sob";

    StaticModel model;
    model.SetModelData(&data);
    EXPECT_EQ(model.mBuilt, 1);
    EXPECT_STREQ(model.mName.CStr(), "pad.sob");
    EXPECT_EQ(model.mKind, 0u);
    ASSERT_EQ(model.GetOpaqueMeshCount(), 1);
    EXPECT_EQ(model.GetTranslucentMeshCount(), 0);
    const Direct3DMesh& mesh = *model.mOpaqueMeshes.GetHeadNode()->mData;
    EXPECT_EQ(mesh.mVertexCount, 7u);
    EXPECT_EQ(mesh.mTriangleCount, 3u);
    EXPECT_EQ(mesh.mMaterial, stone);
    EXPECT_EQ(mesh.mVertices[0].GetColor(), Color::Green);
    EXPECT_EQ(mesh.mVertices[2].z, 2.0f);
    // The last three indexes are new vertices 4, 5 and 6, although two of them lie at the same
    // positions as 0 and 2.
    const uint16_t expected[9] = {0, 1, 2, 0, 2, 3, 4, 5, 6};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(mesh.mTriangles[i], expected[i]) << i;
    // The 5 comes from the third face's free corner and the -1 from the square, so the bounds
    // cover both shapes.
    EXPECT_EQ(model.mBounds.GetMax().z, 5.0f);
    EXPECT_EQ(model.mBounds.GetMin().x, -1.0f);

    // With only the translucent lists asked for, an opaque model sends nothing to the device.
    EXPECT_EQ(TrianglesDrawn(model, ModelDrawTranslucent), 0u);
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(TrianglesDrawn(model, ModelDrawAll), 3u);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].vertexCount, 7);
}

TEST_F(StaticModelTest, ATranslucentMaterialDrawsBlendedWithoutDepthWritesAndSetsItsAlphaOnTheRecords)
{
    Renderer& r = StartRecording();
    Material* glass = r.GetColorMaterial(Color(0, 0, 200, 255));
    // An alpha below 255 is what makes the material translucent. It has to be set before
    // SetModelData, which sorts the meshes into the two lists.
    glass->mAlpha = 128;
    Material* wall = r.GetColorMaterial(Color(200, 0, 0, 255));
    ModelData data;
    Builder build(data);
    build.Square(1.0f, 0.0f, Color::White, wall);
    build.Square(1.0f, 1.0f, Color::White, glass);

    StaticModel model;
    model.SetModelData(&data);
    EXPECT_EQ(model.mTranslucent, 1);
    ASSERT_EQ(model.GetOpaqueMeshCount(), 1);
    ASSERT_EQ(model.GetTranslucentMeshCount(), 1);
    EXPECT_EQ(model.mTranslucentMeshes.GetHeadNode()->mData->mMaterial, glass);
    // Building writes the material's alpha into the source records themselves, not just into the
    // mesh. Records 0 to 3 belong to the opaque wall and stay at 255; 4 to 7 belong to the glass
    // and become 128.
    EXPECT_EQ(data.mAttributes[0].mColor.GetAlpha(), 255);
    for (int a = 4; a < 8; ++a)
        EXPECT_EQ(data.mAttributes[a].mColor, Color(255, 255, 255, 128)) << a;
    EXPECT_EQ(model.mTranslucentMeshes.GetHeadNode()->mData->mVertices[0].GetColor().GetAlpha(), 128);

    RenderStateCache& s = r.mRenderStateCache;
    const RenderStateAlphaBlend blendBefore = s.mAlphaBlend;
    const RenderStateZBufferWriteEnable writesBefore = s.mZBufferWriteEnable;
    const RenderStateAlphaBlendSourceMode sourceBefore = s.mAlphaBlendSourceMode;
    model.Draw(ModelDrawAll);
    // The opaque mesh goes first with depth writes as they were, and the glass follows, blended
    // over it. Afterwards the three states read above must be back at their old values.
    ASSERT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Draws()[0].depthWrites, writesBefore);
    EXPECT_EQ(Draws()[1].alphaBlend, RenderStateAlphaBlendOn);
    EXPECT_EQ(Draws()[1].depthWrites, RenderStateZBufferWriteOff);
    EXPECT_EQ(s.mAlphaBlend, blendBefore);
    EXPECT_EQ(s.mZBufferWriteEnable, writesBefore);
    EXPECT_EQ(s.mAlphaBlendSourceMode, sourceBefore);
}

TEST_F(StaticModelTest, TwoSidedMaterialsAreDoubledInSoftwareAndDrawnUnculledInHardware)
{
    for (const bool hardware : {false, true})
    {
        // The flag decides which kind of driver is started; the asserts below make sure the pass
        // runs on the kind it is meant for.
        Renderer& r = StartRecording(hardware ? 0u : static_cast<uint32_t>(RendererSoftware));
        ASSERT_NE(r.mCurrentDriverInfo, nullptr);
        ASSERT_EQ(r.mCurrentDriverInfo->isHardware, hardware);
        Material* cloth = r.GetColorMaterial(Color(0, 90, 0, 255));
        cloth->mTwoSided = 1;
        ModelData data;
        Builder build(data);
        build.Square(1.0f, 0.0f, Color::White, cloth);
        StaticModel model;
        model.SetModelData(&data);
        const Direct3DMesh& mesh = *model.mOpaqueMeshes.GetHeadNode()->mData;
        if (hardware)
        {
            ASSERT_EQ(mesh.mTriangleCount, 2u);
        }
        else
        {
            ASSERT_EQ(mesh.mTriangleCount, 4u);
            // Each triangle is followed by its reverse: 0, 1, 2 and then 0, 2, 1. That gives 2 x 2
            // = 4 triangles on the same four vertices.
            const uint16_t expected[12] = {0, 1, 2, 0, 2, 1, 0, 2, 3, 0, 3, 2};
            for (int i = 0; i < 12; ++i)
                EXPECT_EQ(mesh.mTriangles[i], expected[i]) << i;
        }
        const RenderStateCull cullBefore = r.mRenderStateCache.mCull;
        model.Draw(ModelDrawAll);
        ASSERT_EQ(Draws().size(), 1u);
        // Culling is expected off during the draw on both kinds of driver, and the earlier setting
        // must return afterwards.
        EXPECT_EQ(Draws()[0].cull, RenderStateCullNone);
        EXPECT_EQ(r.mRenderStateCache.mCull, cullBefore);
        // The next pass starts the renderer again with other flags, so this one has to be closed
        // first.
        r.Shutdown();
    }
}

TEST_F(StaticModelTest, MipmappedAndColourKeyedMaterialsSetTheirStatesAroundTheDraw)
{
    Renderer& r = StartRecording();
    Material* leaves = r.GetColorMaterial(Color(0, 120, 0, 255));
    leaves->mMipmapped = 1;
    Texture keyed;
    keyed.mbHasColorKey = true;
    leaves->mTexture = &keyed;
    ModelData data;
    Builder build(data);
    build.Square(1.0f, 0.0f, Color::White, leaves);
    StaticModel model;
    model.SetModelData(&data);
    // A colour key does not make a model translucent, so the mesh is drawn with the opaque ones.
    EXPECT_EQ(model.mColorKeyed, 1);
    EXPECT_EQ(model.mTranslucent, 0);
    // Starting from off shows that the draw itself turned the key on and then put the old value
    // back.
    r.mRenderStateCache.SetColorKey(RenderStateColorKeyOff);
    model.Draw(ModelDrawOpaque);
    // The texture is a local of this test while the material belongs to the renderer. Both the
    // material and the renderer's current texture must let go of it before it is destroyed.
    leaves->mTexture = nullptr;
    r.SetTexture(nullptr);
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Draws()[0].filter, RenderStateFilterMipLinear);
    EXPECT_EQ(Draws()[0].colorKey, RenderStateColorKeyOn);
    EXPECT_EQ(r.mRenderStateCache.mTextureFilter, RenderStateFilterLinear);
    EXPECT_EQ(r.mRenderStateCache.mColorKey, RenderStateColorKeyOff);
}

// Every triangle has records of its own and so needs three vertices. Under a limit of 10, three
// triangles make 9 vertices and a fourth would make 12, so a mesh takes three at most.
TEST_F(StaticModelTest, MeshesAreSplitBelowTheDevicesVertexLimit)
{
    Renderer& r = StartRecording();
    const uint32_t limit = r.mCurrentDriverInfo->desc.maxVertexCount;
    r.mCurrentDriverInfo->desc.maxVertexCount = 10;
    Material* a = r.GetColorMaterial(Color(10, 0, 0, 255));
    Material* b = r.GetColorMaterial(Color(0, 10, 0, 255));
    ModelData data;
    Builder build(data);
    // Alternating y between 0 and 1 keeps each run of three neighbouring vertices from lying on
    // one line. Twenty triangles need 22 vertices, as the last one uses 19, 20 and 21.
    for (int i = 0; i < 22; ++i)
        build.Vertex(static_cast<float>(i), static_cast<float>(i % 2), 0.0f);
    for (int f = 0; f < 20; ++f)
        build.OwnTriangle(f, f + 1, f + 2, Color::White, f % 3 == 2 ? b : a);

    StaticModel model;
    model.SetModelData(&data);
    // The splitting is done inside SetModelData, so the driver's real limit can return before the
    // model is drawn.
    r.mCurrentDriverInfo->desc.maxVertexCount = limit;
    uint32_t triangles = 0;
    for (const Direct3DMesh* mesh : Meshes(model))
    {
        EXPECT_LT(mesh->mVertexCount, 10u);
        triangles += mesh->mTriangleCount;
        // Indexes count from the start of their own mesh, so each must be below that mesh's vertex
        // count after the split.
        for (uint32_t i = 0; i < 3 * mesh->mTriangleCount; ++i)
            EXPECT_LT(mesh->mTriangles[i], mesh->mVertexCount);
    }
    EXPECT_EQ(triangles, 20u);
    // 14 faces of a: three per mesh; 6 of b: three per mesh.
    EXPECT_EQ(model.GetOpaqueMeshCount(), 5 + 2);
    EXPECT_EQ(TrianglesDrawn(model, ModelDrawAll), 20u);
}

TEST_F(StaticModelTest, FacesThatNameNothingAreLeftOutWithALogLine)
{
    Start();
    ModelData data;
    Builder build(data);
    build.Square(1.0f, 0.0f, Color::White);
    // Vertex 9 does not exist among the square's four, and the next face has -1 as a record. One
    // bad corner of either kind drops the whole face, while the square's two faces remain.
    build.Triangle(0, 1, 9, 0, 1, 2);
    build.Triangle(0, 1, 2, 0, 1, -1);
    data.mName = "broken.sob";
    testsupport::LogCapture log;
    StaticModel model;
    model.SetModelData(&data);
    EXPECT_TRUE(log.Contains("2 faces of broken.sob"));
    uint32_t triangles = 0;
    for (const Direct3DMesh* mesh : Meshes(model))
        triangles += mesh->mTriangleCount;
    EXPECT_EQ(triangles, 2u);
}

TEST_F(StaticModelTest, FlippingTwiceGivesBackTheWinding)
{
    Start();
    ModelData data;
    Builder build(data);
    build.Square(1.0f, 0.0f, Color::White);
    StaticModel model;
    model.SetModelData(&data);
    const Direct3DMesh& mesh = *Meshes(model).front();
    // A copy is needed because flipping rewrites the mesh's indexes in place, swapping the first
    // and third of each triangle.
    const std::vector<uint16_t> before(mesh.mTriangles.get(), mesh.mTriangles.get() + 6);
    model.FlipWinding();
    EXPECT_EQ(mesh.mTriangles[0], before[2]);
    EXPECT_EQ(mesh.mTriangles[1], before[1]);
    EXPECT_EQ(mesh.mTriangles[2], before[0]);
    model.FlipWinding();
    EXPECT_EQ(std::vector<uint16_t>(mesh.mTriangles.get(), mesh.mTriangles.get() + 6), before);
}

TEST_F(StaticModelTest, SetMaterialAndSetColorReachEveryMesh)
{
    Renderer& r = Start();
    Material* glass = r.GetColorMaterial(Color(1, 2, 3, 255));
    glass->mAlpha = 100;
    Material* paint = r.GetColorMaterial(Color(4, 5, 6, 255));
    ModelData data;
    Builder build(data);
    build.Square(1.0f, 0.0f, Color::White, glass);
    // Without a material this square cannot join the glass mesh, so there is one mesh in each list
    // for the two setters to reach.
    build.Square(1.0f, 1.0f, Color::White);
    StaticModel model;
    model.SetModelData(&data);
    ASSERT_EQ(Meshes(model).size(), 2u);
    model.SetMaterial(paint);
    model.SetColor(Color::Magenta);
    EXPECT_EQ(model.GetTranslucentMeshCount(), 1);  // the meshes stay in their lists
    for (const Direct3DMesh* mesh : Meshes(model))
    {
        EXPECT_EQ(mesh->mMaterial, paint);
        for (uint32_t i = 0; i < mesh->mVertexCount; ++i)
            EXPECT_EQ(mesh->mVertices[i].GetColor(), Color::Magenta);
    }
}

// Write and Read must agree on lists, bounds, vertices and indexes. Read must also refuse
// truncated data and indexes out of range.
TEST_F(StaticModelTest, TheBinaryFormReadsBackAndDamageIsRefused)
{
    Renderer& r = Start();
    Material* glass = r.GetColorMaterial(Color(0, 0, 90, 255));
    glass->mAlpha = 64;
    ModelData data;
    Builder build(data);
    build.Square(1.0f, 0.0f, Color::Red, r.GetColorMaterial(Color(90, 0, 0, 255)));
    build.Square(2.0f, 3.0f, Color::Blue, glass);
    StaticModel model;
    model.SetModelData(&data);
    std::ostringstream out;
    ASSERT_TRUE(model.Write(out));
    const std::string bytes = out.str();

    StaticModel copy;
    std::istringstream in(bytes);
    ASSERT_TRUE(copy.Read(in));
    EXPECT_EQ(copy.GetOpaqueMeshCount(), 1);
    EXPECT_EQ(copy.GetTranslucentMeshCount(), 1);
    EXPECT_EQ(copy.mTranslucent, 1);
    EXPECT_EQ(copy.mBounds, model.mBounds);
    const std::vector<Direct3DMesh*> a = Meshes(model);
    const std::vector<Direct3DMesh*> b = Meshes(copy);
    for (size_t m = 0; m < a.size(); ++m)
    {
        // The same pointer is expected, not an equal copy: reading ends up with the material that
        // already exists in the renderer.
        EXPECT_EQ(b[m]->mMaterial, a[m]->mMaterial);
        ASSERT_EQ(b[m]->mVertexCount, a[m]->mVertexCount);
        ASSERT_EQ(b[m]->mTriangleCount, a[m]->mTriangleCount);
        for (uint32_t i = 0; i < a[m]->mVertexCount; ++i)
        {
            EXPECT_EQ(b[m]->mVertices[i].x, a[m]->mVertices[i].x);
            EXPECT_EQ(b[m]->mVertices[i].color, a[m]->mVertices[i].color);
        }
        for (uint32_t i = 0; i < 3 * a[m]->mTriangleCount; ++i)
            EXPECT_EQ(b[m]->mTriangles[i], a[m]->mTriangles[i]);
    }

    for (size_t length = 0; length < bytes.size(); length += 3)
    {
        std::istringstream cut(bytes.substr(0, length));
        EXPECT_FALSE(copy.Read(cut)) << length;
        // The copy still holds the model from the successful read, so a failed read must not touch
        // it before all of the data has proved good.
        EXPECT_EQ(copy.GetOpaqueMeshCount(), 1) << "a failed read keeps the model as it was";
    }

    // A triangle naming a vertex the mesh does not have.
    std::string bad = bytes;
    // Offset of the first mesh's first index: two 4-byte fields, the name stored at its full
    // capacity, another 4 bytes, four vertices of 28 bytes, and 4 more. Apart from the name that
    // is 128 bytes, and it must follow any change to the written layout.
    const size_t firstIndex =
        4 + 4 + static_cast<size_t>(a[0]->mMaterial->mName.GetCapacity()) + 4 + 28 * 4 + 4;
    // Puts 9 in the low byte of a 16-bit index that was 0, while the mesh has vertices 0 to 3.
    bad[firstIndex] = 9;
    std::istringstream damaged(bad);
    EXPECT_FALSE(copy.Read(damaged));
}

// A camera 10 units above the origin looking down, +x to the right, +y up the screen.
Camera* AddTopCamera(Camera::FrameCallback callback)
{
    Renderer& r = TheRenderer();
    Camera* camera = new Camera;
    camera->SetViewport(r.CreateViewport(0, 0, 320, 240), "top");
    camera->mbUseOrientation = false;
    camera->mPosition = Vector3(0, 0, 10);
    camera->mTarget = Vector3(0, 0, 0);
    camera->mUp = Vector3(0, 1, 0);
    camera->mFrameCallback = callback;
    r.AddCamera("top", camera);
    return camera;
}

// The frame callback receives nothing but the camera, so model and pose reach it through these.
// They must be set before RenderFrame is called.
StaticModel* gModel = nullptr;
Vector3 gPosition;
Quat gRotation;
Vector3 gScale;

void DrawModel(Camera*)
{
    Renderer& r = TheRenderer();
    // Each case renders into the same view, and a bar left from the case before would spoil the
    // pixels checked next.
    r.ClearViewport();
    // With culling off the bar shows whichever way its triangles wind.
    r.mRenderStateCache.SetCull(RenderStateCullNone);
    gModel->DrawAt(gPosition, gRotation, gScale, ModelDrawAll);
}

uint16_t BackPixel(int x, int y)
{
    const platform::gfx::PixelView view = TheRenderer().mBackBuffer->View();
    return reinterpret_cast<const uint16_t*>(view.Row(y))[x];
}

TEST_F(StaticModelTest, DrawAtScalesTurnsAndMovesTheModel)
{
    Renderer& r = Start();
    ModelData data;
    Builder build(data);
    // A 2 x 1 bar along x, red.
    const int v0 = build.Vertex(-2, -1, 0);
    const int v1 = build.Vertex(2, -1, 0);
    const int v2 = build.Vertex(2, 1, 0);
    const int v3 = build.Vertex(-2, 1, 0);
    // All six corners share one record, so the whole bar has a single colour.
    const int a = build.Record(Color::Red);
    build.Triangle(v0, v1, v2, a, a, a);
    build.Triangle(v0, v2, v3, a, a, a);
    StaticModel model;
    model.SetModelData(&data);
    gModel = &model;
    AddTopCamera(&DrawModel);
    // Leaves the plain vertex colour, which can be compared exactly, and gives the last check a
    // value to find in the renderer.
    model.mTextured = 0;

    constexpr uint16_t kRed = 0xF800;
    struct Case
    {
        Vector3 position;
        Quat rotation;
        Vector3 scale;
        int x, y;  // a pixel
        bool red;
        const char* why;
    };
    // The axis points along the camera's line of sight, so the bar turns within the picture. Its
    // reach of 2 along x and 1 along y swaps, which is why pixel 185 loses it and pixel 135 down
    // the middle has it.
    const Quat quarter(Vector3(0, 0, 1), std::numbers::pi_v<float> / 2.0f);
    const Case cases[] = {
        {{0, 0, 0}, Quat(), {1, 1, 1}, 160, 120, true, "the centre"},
        {{0, 0, 0}, Quat(), {1, 1, 1}, 185, 120, true, "along the bar"},
        {{0, 0, 0}, Quat(), {1, 1, 1}, 160, 150, false, "beside the bar"},
        {{0, 0, 0}, Quat(), {0.25f, 1, 1}, 185, 120, false, "the bar scaled short"},
        {{0, 0, 0}, quarter, {1, 1, 1}, 185, 120, false, "the bar turned upright"},
        {{0, 0, 0}, quarter, {1, 1, 1}, 160, 135, true, "the bar turned upright"},
        {{6, 0, 0}, Quat(), {1, 1, 1}, 160, 120, false, "the bar moved right"},
        {{6, 0, 0}, Quat(), {1, 1, 1}, 256, 120, true, "the bar moved right"},
    };
    for (const Case& c : cases)
    {
        gPosition = c.position;
        gRotation = c.rotation;
        gScale = c.scale;
        r.RenderFrame();
        EXPECT_EQ(BackPixel(c.x, c.y) == kRed, c.red) << c.why << " at " << c.x << ", " << c.y;
    }
    EXPECT_FALSE(r.mTexturing) << "the model's texturing flag goes to the renderer";
}
}  // namespace
