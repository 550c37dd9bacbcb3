#include <gtest/gtest.h>

#include <cmath>

#include "common/renderer/Light.h"
#include "common/renderer/Renderer.h"

namespace
{
// Lights scale by the renderer's gamma; each test sets it and puts it back.
class LightTest : public testing::Test
{
protected:
    void TearDown() override { TheRenderer().SetGamma(1.0f); }
    const Vector3 kNowhere{0, 0, 0};
};
}  // namespace

TEST_F(LightTest, DirectionalLightAddsModulatedMaterialWhenFacingTheLight)
{
    struct Case
    {
        Vector3 normal;
        float gamma;
        Color start;
        Color material;
        int add;
        Color want;
    };
    const Case cases[] = {
        // Facing the light straight on: white on white gains 254 and clamps at 255.
        {{0, 0, 1}, 1.0f, Color(0, 0, 0, 77), Color::White, 1, Color(254, 254, 254, 77)},
        {{0, 0, 1}, 1.0f, Color(10, 20, 30, 255), Color::White, 1, Color(255, 255, 255, 255)},
        // Half-on at 60 degrees.
        {{0, std::sqrt(3.0f) / 2, 0.5f},
         1.0f,
         Color(0, 0, 0, 255),
         Color(200, 100, 0, 255),
         1,
         Color(99, 49, 0, 255)},
        // Facing away or side-on: nothing.
        {{0, 0, -1}, 1.0f, Color(5, 6, 7, 8), Color::White, 1, Color(5, 6, 7, 8)},
        {{1, 0, 0}, 1.0f, Color(5, 6, 7, 8), Color::White, 1, Color(5, 6, 7, 8)},
        // Without the add flag a directional light changes nothing.
        {{0, 0, 1}, 1.0f, Color(5, 6, 7, 8), Color::White, 0, Color(5, 6, 7, 8)},
        // Gamma 2 saturates the scaled material before modulation.
        {{0, 0, 1}, 2.0f, Color(0, 0, 0, 255), Color(100, 200, 0, 255), 1, Color(199, 254, 0, 255)},
    };
    DirectionalLight light(Vector3(0, 0, -5), 255, 255, 255);
    EXPECT_FLOAT_EQ(light.mDirection.z, -1.0f);
    for (const Case& c : cases)
    {
        TheRenderer().SetGamma(c.gamma);
        Color vertex = c.start;
        light.Illuminate(kNowhere, c.normal, vertex, c.material, c.add);
        EXPECT_EQ(vertex, c.want) << std::hex << vertex.GetWord();
    }
}

TEST_F(LightTest, ZeroDirectionStaysUnnormalisedAndLightsNothing)
{
    DirectionalLight light(Vector3(0, 0, 0), 255, 255, 255);
    Color vertex(1, 2, 3, 4);
    light.Illuminate(kNowhere, Vector3(0, 0, 1), vertex, Color::White, 1);
    EXPECT_EQ(vertex, Color(1, 2, 3, 4));
    EXPECT_EQ(light.mColor, Color::White);
    EXPECT_TRUE(light.mbEnabled);
}

TEST_F(LightTest, TransformExpressesTheDirectionInTheObjectFrameUntilRestored)
{
    DirectionalLight light(Vector3(1, 0, 0), 255, 255, 255);
    // The object is turned 90 degrees about z: in its frame the light comes along -y.
    const Quat turn(Vector3(0, 0, 1), 1.5707963f);
    light.Transform(Vector3(9, 9, 9), turn, Vector3(1, 1, 1));
    EXPECT_NEAR(light.mDirection.x, 0.0f, 1e-5f);
    EXPECT_NEAR(light.mDirection.y, -1.0f, 1e-5f);
    light.RestoreTransform();
    EXPECT_FLOAT_EQ(light.mDirection.x, 1.0f);
    EXPECT_FLOAT_EQ(light.mDirection.y, 0.0f);
}

TEST_F(LightTest, AmbientLightAddsOrTakesAwayWithinRange)
{
    AmbientLight light(Color(128, 128, 128, 255));
    Color vertex(200, 10, 0, 99);
    light.Illuminate(kNowhere, Vector3(0, 0, 1), vertex, Color::White, 1);
    EXPECT_EQ(vertex, Color(255, 137, 127, 99));

    Color darker(100, 10, 0, 99);
    light.Illuminate(kNowhere, Vector3(0, 0, 1), darker, Color::White, 0);
    EXPECT_EQ(darker, Color(0, 0, 0, 99));
    EXPECT_EQ(light.mKind, 4);
}
