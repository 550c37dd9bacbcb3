// Particle fountains and animated sprites on their own: emission counts, pools made anew, the start
// rules, the integration step, and the frames and corners of a sprite.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/renderer/Material.h"
#include "common/renderer/Renderer.h"
#include "core/Debugger.h"
#include "platform/gfx/Device3D.h"
#include "platform/gfx/Device3DCaps.h"
#include "tests/support/TempDir.h"
#include "tests/support/allocations/AllocationCounter.h"
#include "things/AnimatedSprite.h"
#include "things/EffectsCommon.h"
#include "things/ParticleFountain.h"

namespace
{
constexpr float kPi = std::numbers::pi_v<float>;
const Vector3 kOrigin(0.0f, 0.0f, 0.0f);

TEST(ParticleFountain, AContinuousFountainEmitsCeilOfRateTimesTheStepWhileAnyIsFree)
{
    struct Case
    {
        int32_t count, rate;
        float dt;
        int32_t expected;  // live after one update
    };
    const Case cases[] = {
        {100, 30, 0.05f, 32},  // ceil(30 × 0.05) = 2 more
        {31, 30, 0.05f, 31},   // one free: ceil(1 × 0.05) = 1
        {30, 30, 0.05f, 30},   // none free
        {100, 30, 1.0f, 60},   // a whole second: the rate
    };
    for (const Case& c : cases)
    {
        effects::SeedRandom(3);
        SpriteFountain fountain;
        fountain.SetShape(1, c.count, c.rate, nullptr, kOrigin, 5.0f);
        fountain.SetLifeTime(10.0f);
        fountain.EmitAll();
        EXPECT_EQ(fountain.GetLiveCount(), c.rate);
        fountain.Update(c.dt);
        EXPECT_EQ(fountain.GetLiveCount(), c.expected) << c.count << " " << c.rate << " " << c.dt;
    }
}

TEST(ParticleFountain, ASingleBurstEmitsOnceAndGoesQuietWhenItsLastParticleDies)
{
    SpriteFountain fountain;
    fountain.SetShape(0, 10, 10, nullptr, kOrigin, 5.0f);
    fountain.SetLifeTime(1.0f);
    fountain.EmitAll();
    EXPECT_EQ(fountain.GetLiveCount(), 10);
    fountain.Update(0.5f);
    EXPECT_EQ(fountain.GetLiveCount(), 10) << "none emitted after the burst";
    EXPECT_TRUE(fountain.IsActive());
    fountain.Update(0.6f);
    EXPECT_EQ(fountain.GetLiveCount(), 0);
    EXPECT_FALSE(fountain.IsActive());
}

// A second shape (a halo growing, zots set up again) replaces the pool: no old particle keeps living in a
// pool that grew behind it, and the live count never runs below zero.
TEST(ParticleFountain, ASecondShapeReplacesThePoolAndTheCountsStayTrue)
{
    ConicalSpriteFountain fountain;
    fountain.SetShape(0, 10, 10, nullptr, kOrigin, Vector3(0.0f, 0.0f, 1.0f), 30.0f);
    fountain.SetLifeTime(1.0f);
    fountain.EmitAll();
    fountain.Update(0.2f);
    fountain.SetShape(0, 20, 5, nullptr, kOrigin, Vector3(0.0f, 0.0f, 1.0f), 30.0f);
    EXPECT_EQ(fountain.GetCount(), 20);
    EXPECT_EQ(fountain.GetLiveCount(), 0);
    fountain.EmitAll();
    EXPECT_EQ(fountain.GetLiveCount(), 5);
    // Emitting again over live particles restarts them without counting them twice.
    fountain.EmitAll();
    EXPECT_EQ(fountain.GetLiveCount(), 5);
    fountain.Update(1.1f);
    EXPECT_EQ(fountain.GetLiveCount(), 0);
    EXPECT_FALSE(fountain.IsActive()) << "a burst fountain ends once its particles are out";
}

TEST(ParticleFountain, ARateAboveTheCountIsHeldToThePool)
{
    SpriteStream stream;
    const Vector3 points[2] = {kOrigin, Vector3(100.0f, 0.0f, 0.0f)};
    stream.SetShape(1, 2, 165, nullptr, 2, points, 150.0f);
    EXPECT_EQ(stream.GetRate(), 2);
    stream.EmitAll();
    EXPECT_EQ(stream.GetLiveCount(), 2);
    SpriteFountain none;
    none.SetShape(1, 0, 10, nullptr, kOrigin, 1.0f);
    none.EmitAll();
    none.Update(0.1f);
    EXPECT_EQ(none.GetLiveCount(), 0);
    SpriteFountain huge;
    huge.SetShape(1, 5000, 10, nullptr, kOrigin, 1.0f);
    EXPECT_EQ(huge.GetCount(), ParticleFountain::kMaxParticles);
}

TEST(Particle, TheStepAgesMovesAndDiesWithoutMovingAtTheEnd)
{
    Particle p;
    p.Set(kOrigin, Vector3(10.0f, 0.0f, 0.0f), 2.0f);
    p.Step(0.1f, Vector3(0.0f, 0.0f, -100.0f));
    // velocity += a × ½dt², then position += velocity × dt.
    EXPECT_NEAR(p.mVelocity.z, -0.5f, 1e-5f);
    EXPECT_NEAR(p.mPosition.x, 1.0f, 1e-5f);
    EXPECT_NEAR(p.mPosition.z, -0.05f, 1e-5f);
    EXPECT_NEAR(p.mRemainingLife, 1.9f, 1e-5f);

    Particle last;
    last.Set(Vector3(1.0f, 2.0f, 3.0f), Vector3(10.0f, 0.0f, 0.0f), 0.5f);
    last.Step(0.5f, Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(last.mRemainingLife, 0.0f);
    EXPECT_EQ(last.mPosition.x, 1.0f) << "dead in that very step, unmoved";
}

TEST(ParticleFountain, TheStartRulesPlaceAndAimTheirParticles)
{
    effects::SeedRandom(11);
    const Vector3 centre(10.0f, 20.0f, 30.0f);
    // A sphere of radius 0 starts every particle at the centre (radius 0.001).
    SpriteFountain point;
    point.SetShape(0, 20, 20, nullptr, centre, 0.0f);
    point.EmitAll();
    for (int i = 0; i < 20; ++i)
        EXPECT_LE(point.GetParticle(i).mPosition.Distance(centre), 0.0011f);

    // A flat ring: on the circle of the radius, in the centre's plane, leaving outward plus the base
    // velocity.
    RadialSpriteFountain ring;
    ring.SetRadialShape(1, 30, 30, nullptr, centre, 10.0f, Vector3(0.0f, 0.0f, 1.0f),
                        Vector3(0.0f, 0.0f, -30.0f));
    ring.SetSpeed(20.0f, 5.0f);
    ring.SetLifeTime(0.5f);
    ring.EmitAll();
    for (int i = 0; i < 30; ++i)
    {
        const Particle& p = ring.GetParticle(i);
        EXPECT_NEAR(p.mPosition.z, centre.z, 1e-4f);
        EXPECT_NEAR((p.mPosition - centre).Length(), 10.0f, 1e-3f);
        EXPECT_FLOAT_EQ(p.mVelocity.z, -30.0f);
        const float outward = Vector3(p.mVelocity.x, p.mVelocity.y, 0.0f).Length();
        EXPECT_GE(outward, 15.0f - 1e-3f);
        EXPECT_LE(outward, 25.0f + 1e-3f);
    }

    // A cone of 30 degrees about the x axis, from the apex.
    ConicalSpriteFountain cone;
    cone.SetShape(1, 40, 40, nullptr, centre, Vector3(1.0f, 0.0f, 0.0f), 30.0f);
    cone.SetSpeed(10.0f, 0.0f);
    cone.EmitAll();
    for (int i = 0; i < 40; ++i)
    {
        const Particle& p = cone.GetParticle(i);
        EXPECT_EQ(p.mPosition.x, centre.x);
        const float angle =
            std::acos(std::clamp(p.mVelocity.Normalized().Dot(Vector3(1.0f, 0.0f, 0.0f)), -1.0f, 1.0f));
        EXPECT_LE(angle, 30.0f * kPi / 180.0f + 1e-3f);
        EXPECT_NEAR(p.mVelocity.Length(), 10.0f, 1e-3f);
    }

    // The sphere's sparks sit still on its flanks as seen from the facing point.
    SpriteSphere sparks;
    sparks.SetShape(1, 20, 20, nullptr, centre, centre + Vector3(-100.0f, 0.0f, 0.0f), 5.0f);
    sparks.EmitAll();
    for (int i = 0; i < 20; ++i)
    {
        const Particle& p = sparks.GetParticle(i);
        EXPECT_NEAR(p.mPosition.Distance(centre), 5.0f, 1e-3f);
        EXPECT_EQ(p.mVelocity.LengthSquared(), 0.0f);
        EXPECT_GE(p.mPosition.z, centre.z - 1e-4f) << "the upper half";
    }
}

TEST(ParticleFountain, AStreamParticlePastTheLastSegmentStartsAgainAtTheFirstPoint)
{
    effects::SeedRandom(5);
    SpriteStream stream;
    const Vector3 points[3] = {kOrigin, Vector3(10.0f, 0.0f, 0.0f), Vector3(10.0f, 10.0f, 0.0f)};
    stream.SetShape(1, 4, 4, nullptr, 3, points, 100.0f);
    stream.SetLifeTime(10.0f);
    stream.EmitAll();
    stream.Update(0.05f);  // 4.5 .. 5.5 along the first segment
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(stream.GetParticle(i).mPosition.y, 0.0f, 1e-4f);
        EXPECT_GT(stream.GetParticle(i).mPosition.x, 4.0f);
    }
    stream.Update(0.1f);  // 13.5 .. 16.5: on the second segment
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(stream.GetParticle(i).mPosition.x, 10.0f, 1e-3f);
        EXPECT_GT(stream.GetParticle(i).mPosition.y, 3.0f);
    }
    stream.Update(0.1f);  // 22.5 .. 27.5: past the path's 20, back at the start
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(stream.GetParticle(i).mPosition.LengthSquared(), 0.0f) << i;
}

TEST(AnimatedSprite, FramesTimesAndCorners)
{
    AnimatedSprite sprite;
    sprite.SetAnimation(0.35f, 3, 3);
    EXPECT_EQ(sprite.GetFrameCount(), 9);
    EXPECT_NEAR(sprite.GetTimePerFrame(), 0.038889f, 1e-5f);
    sprite.Advance(0.1f);
    EXPECT_EQ(sprite.GetCurrentFrame(), 1) << "one frame a call at most";
    sprite.Advance(0.01f);
    EXPECT_EQ(sprite.GetCurrentFrame(), 1);
    for (int i = 0; i < 8; ++i)
        sprite.Advance(0.1f);
    EXPECT_EQ(sprite.GetCurrentFrame(), 0) << "nine frames wrap";

    // Frame 4 of 3 × 3 is the middle cell; corner 0 takes its high u and v.
    float u = 0.0f, v = 0.0f;
    sprite.FrameCorner(4, 0, u, v);
    EXPECT_NEAR(u, 2.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(v, 2.0f / 3.0f, 1e-6f);
    sprite.FrameCorner(4, 3, u, v);
    EXPECT_NEAR(u, 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(v, 1.0f / 3.0f, 1e-6f);
    // Frames past the grid wrap round it.
    sprite.FrameCorner(13, 0, u, v);
    EXPECT_NEAR(u, 2.0f / 3.0f, 1e-6f);

    sprite.SetSize(1.0f, 1.0f);
    EXPECT_EQ(sprite.Corner(0).x, 25.0f);
    EXPECT_EQ(sprite.Corner(0).z, -25.0f);
    EXPECT_EQ(sprite.Corner(3).x, -25.0f);
    EXPECT_EQ(sprite.Corner(3).z, 25.0f);

    // Without a material there is nothing to draw, and nothing fails.
    EXPECT_FALSE(sprite.Load("", 1.0f, 1.0f, false, 0, true));
    EXPECT_FALSE(sprite.HasMaterial());
    const uint32_t before = TheRenderer().mTrianglesThisFrame;
    sprite.Draw(Vector3(0.0f, 1.0f, 0.0f), kOrigin, -1);
    EXPECT_EQ(TheRenderer().mTrianglesThisFrame, before);
}
}  // namespace

namespace
{
// Particles are reused by index: a running fountain allocates nothing from frame to frame.
TEST(ParticleFountain, RunningFountainsAllocateNothing)
{
    AnimatedSprite sprite;
    SpriteFountain ball;
    ball.SetSprite(&sprite);
    ball.SetShape(1, 500, 50, nullptr, kOrigin, 10.0f);
    ball.SetLifeTime(0.3f);
    ball.EmitAll();
    SpriteStream stream;
    const Vector3 points[3] = {kOrigin, Vector3(50.0f, 0.0f, 0.0f), Vector3(50.0f, 50.0f, 0.0f)};
    stream.SetShape(1, 150, 10, nullptr, 3, points, 150.0f);
    stream.SetLifeTime(1.0f);
    stream.EmitAll();
    ConicalSpriteFountain cone;
    cone.SetShape(1, 200, 20, nullptr, kOrigin, Vector3(0.0f, 0.0f, 1.0f), 40.0f);
    cone.SetLifeTime(0.5f);
    cone.EmitAll();
    testsupport::StartCountingAllocations();
    for (int frame = 0; frame < 100; ++frame)
    {
        ball.Update(0.033f);
        stream.Update(0.033f);
        cone.Update(0.033f);
        ball.RenderSprites();
    }
    EXPECT_EQ(testsupport::StopCountingAllocations(), 0);
    EXPECT_GT(ball.GetLiveCount(), 0);
}
}  // namespace

namespace
{
// A draw the device refuses (here: a device with nothing to draw into) goes to the renderer's silent
// trace, not to the log, and the sprite goes on.
TEST(AnimatedSprite, ARefusedDrawIsTracedSilently)
{
    Renderer& renderer = TheRenderer();
    std::unique_ptr<platform::gfx::Device3D> previous = std::move(renderer.mDevice);
    renderer.mDevice = platform::gfx::Device3D::Create(platform::gfx::kRgbDeviceGuid);
    ASSERT_NE(renderer.mDevice, nullptr);
    renderer.mTrace.Clear();
    Material material;
    AnimatedSprite sprite;
    sprite.SetMaterial(&material);
    testsupport::LogCapture log;
    sprite.Draw(Vector3(1.0f, 0.0f, 0.0f), kOrigin, 0);
    sprite.Draw(Vector3(1.0f, 0.0f, 0.0f), kOrigin, 0);
    EXPECT_EQ(renderer.mTrace.GetCount(), 2u);
    EXPECT_STREQ(renderer.mTrace.GetLast(), "Unable to Draw() the triangle list for AnimatedSprite");
    EXPECT_EQ(log.Text().find("AnimatedSprite"), std::string::npos) << log.Text();
    renderer.mDevice = std::move(previous);
    renderer.mTrace.Clear();
}
}  // namespace
