// Models wholly outside the view send no vertices to the device, and leave the renderer as a drawn model
// leaves it: the frame's counts, the draw hooks and the states that drawing sets.
#include <gtest/gtest.h>

#include <vector>

#include "common/math/Transform.h"
#include "tests/models/ModelFixture.h"

using namespace modeltest;

namespace
{
int gHookCalls = 0;

void CountHook(const Direct3DLitVertex*, int)
{
    ++gHookCalls;
}

class OutsideViewTest : public ModelFixture
{
protected:
    // A square of side 2 at height 0 in a mipmapped material, whose drawing leaves the linear filter.
    Renderer& StartWithSquare(StaticModel& model)
    {
        Renderer& r = Start();
        r.mDrawHooks[0] = &CountHook;
        mLeaves = r.GetColorMaterial(Color(0, 120, 0, 255));
        mLeaves->mMipmapped = 1;
        Builder build(mData);
        build.Square(1.0f, 0.0f, Color::White, mLeaves);
        mData.CalculateBounds();
        model.SetModelData(&mData);
        return r;
    }

    // Draws the model spread by `width` along x and moved to a place (the view looks along +z from the
    // origin, its near plane at 1 and its far plane at 500); whether its triangles reached the device, with
    // the renderer's counts checked.
    bool DrawnAt(StaticModel& model, const Vector3& place, float width = 1.0f)
    {
        Renderer& r = TheRenderer();
        r.SetWorldMatrix43(Transform(width, 0, 0, 0, 1, 0, 0, 0, 1, place.x, place.y, place.z));
        r.mRenderStateCache.SetTextureFilter(RenderStateFilterNearest);
        r.mTrianglesThisFrame = 0;
        r.mVerticesThisFrame = 0;
        gHookCalls = 0;
        const uint32_t before = r.mDevice->TrianglesDrawn();
        model.Draw(ModelDrawAll);
        // Counted, shown to the hooks and leaving the filter as drawing does, whether sent or not.
        EXPECT_EQ(r.mTrianglesThisFrame, 2u);
        EXPECT_EQ(r.mVerticesThisFrame, 4u);
        EXPECT_EQ(gHookCalls, 1);
        EXPECT_EQ(r.mRenderStateCache.mTextureFilter, RenderStateFilterLinear);
        return r.mDevice->TrianglesDrawn() != before;
    }

    ModelData mData;
    Material* mLeaves = nullptr;
};

TEST_F(OutsideViewTest, OnlyModelsWhollyBeyondOneSideOfTheViewAreLeftUnsent)
{
    StaticModel model;
    StartWithSquare(model);
    struct Case
    {
        Vector3 place;
        float width;
        bool sent;
        const char* why;
    };
    const Case cases[] = {
        {Vector3(0, 0, 20), 1, true, "ahead"},
        {Vector3(0, 0, -20), 1, false, "behind the eye"},
        {Vector3(0, 0, 0.5f), 1, false, "nearer than the near plane"},
        {Vector3(0, 0, 600), 1, false, "beyond the far plane"},
        {Vector3(1000, 0, 20), 1, false, "right of the view"},
        {Vector3(-1000, 0, 20), 1, false, "left of the view"},
        {Vector3(0, 1000, 20), 1, false, "above the view"},
        {Vector3(0, -1000, 20), 1, false, "below the view"},
        {Vector3(1000, 0, -20), 1, false, "behind and to the right"},
        {Vector3(0, 0, 20), 1000, true, "across both sides"},
        {Vector3(1000, 0, 20), 1000, true, "from beyond the right side into the view"},
        {Vector3(0, 0, -20), 1000, false, "across both sides behind the eye"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DrawnAt(model, c.place, c.width), c.sent) << c.why;
}

TEST_F(OutsideViewTest, ADynamicModelIsJudgedByItsVerticesAsTheyStandNotItsBounds)
{
    DynamicModel model;
    StartWithSquare(model);
    EXPECT_FALSE(DrawnAt(model, Vector3(0, 0, -20)));
    // Posed forward into the view: the built bounds still lie behind the eye, the vertices do not.
    for (int v = 0; v < model.GetVertexUserCount(); ++v)
    {
        const Direct3DLitVertex& lit = *model.mVertexUsers[v][0];
        model.MoveVertex(v, lit.x, lit.y, lit.z + 40.0f);
    }
    EXPECT_TRUE(DrawnAt(model, Vector3(0, 0, -20)));
    // One corner posed back into the view is enough.
    for (int v = 0; v < model.GetVertexUserCount(); ++v)
    {
        const Direct3DLitVertex& lit = *model.mVertexUsers[v][0];
        model.MoveVertex(v, lit.x, lit.y, v == 0 ? lit.z : lit.z - 40.0f);
    }
    EXPECT_TRUE(DrawnAt(model, Vector3(0, 0, -20)));
}
}  // namespace
