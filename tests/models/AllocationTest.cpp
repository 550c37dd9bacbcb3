// Lighting and drawing a model allocate nothing once it is built.
#include <gtest/gtest.h>


#include "common/renderer/Light.h"
#include "tests/models/AnimationFixture.h"
#include "tests/support/allocations/AllocationCounter.h"
#include "tests/models/ModelFixture.h"

namespace
{
using namespace modeltest;

// Adds nothing to ModelFixture but a suite name of its own.
class ModelAllocationTest : public ModelFixture
{
};

TEST_F(ModelAllocationTest, LightingAndDrawingAFrameAllocatesNothing)
{
    Renderer& r = Start();
    Material* glass = r.GetColorMaterial(Color(0, 0, 200, 255));
    // Half-transparent, so that the frame draws a see-through material beside the opaque one.
    glass->mAlpha = 128;
    ModelData data;
    Builder build(data);
    build.Square(1.0f, 0.0f, Color::White, r.GetColorMaterial(Color(100, 0, 0, 255)));
    build.Square(1.0f, 1.0f, Color::White, glass);
    build.Square(1.0f, 2.0f, Color::White);  // faces without a material of their own
    DynamicModel model;
    model.SetModelData(&data);
    DirectionalLight sun(Vector3(0, 0, -1), 255, 255, 255);
    AmbientLight sky(Color(40, 40, 40, 255));

    // One whole frame, from clearing the old light to drawing. It captures by reference, so the
    // first call and the counted ones work on the same model and lights.
    const auto frame = [&]
    {
        model.ClearLighting();
        model.LightWith(&sky, false);
        model.LightWith(&sun, false);
        model.ShareAttributeColors();
        model.UpdateVertices();
        model.DrawAt(Vector3(1, 2, 3), Quat(), Vector3(1, 1, 1), ModelDrawAll);
    };
    frame();  // the render-state stacks grow once
    // Counting starts after the first frame, so only what a repeated frame allocates is seen.
    testsupport::StartCountingAllocations();
    for (int i = 0; i < 5; ++i)
        frame();
    EXPECT_EQ(testsupport::StopCountingAllocations(), 0);
}

TEST(AnimationAllocationTest, SteppingPosingAndSkinningAllocateNothing)
{
    animtest::Chain chain(4);
    const auto walk = animtest::TurningMotion(11, {30, -20, 10, 5}, Vector3(2, 0, 0));
    const auto turn = animtest::TurningMotion(7, {0, 90, 0, 0});
    chain.root->PlayMotion(walk.get(), true, 0, 0.0f);
    chain.bones[2]->PlayMotion(turn.get(), false, 0, 0.0f);
    // The first step at time 0 is left out of the count.
    chain.Animate(0.0f);
    testsupport::StartCountingAllocations();
    for (int i = 1; i <= 40; ++i)
    {
        chain.Animate(static_cast<float>(i) * 0.7f);
        // The root gets a new motion halfway, while the count is running, so queuing and switching
        // motions may not allocate either.
        if (i == 20)
            chain.root->QueueMotion(turn.get(), false, 3, true, 0.0f, true);
    }
    EXPECT_EQ(testsupport::StopCountingAllocations(), 0);
}
}  // namespace
