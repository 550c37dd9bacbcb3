/*
 * Checks the matrices, frustum planes, pick rays and gamma table that a renderer computes without
 * being started or given a window. The tests set projection or view values, call the setter that
 * derives the matrices from them, and then push known points through the result. Vectors are rows
 * multiplied from the left, so translation sits in elements 12 to 14. Changes to the projection
 * fields count only once SetProjectionMatrix has run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "common/renderer/Renderer.h"
#include "common/renderer/Viewport.h"

namespace
{
constexpr float kPi = 3.14159265358979f;

// A renderer of its own per test, so projection changes stay local.
class RendererTransformTest : public testing::Test
{
protected:
    Renderer renderer;
};

// Where the device puts a view-space point on the screen of a viewport.
void ProjectToScreen(const Matrix4& projection, const Vector3& p, const ViewportData& vp, float& sx,
                     float& sy)
{
    // The division by w maps -1 to 1 onto the viewport, with y turned over because screen rows
    // count downwards. With mX 32 and mWidth 640, a centred point lands at 32 + 320 = 352. The
    // point must not have a w of 0, as one at the eye would.
    const Vector4 clip = Vector4(p.x, p.y, p.z, 1.0f) * projection;
    sx = static_cast<float>(vp.mX) + (clip.x / clip.w + 1.0f) * static_cast<float>(vp.mWidth) * 0.5f;
    sy = static_cast<float>(vp.mY) + (1.0f - clip.y / clip.w) * static_cast<float>(vp.mHeight) * 0.5f;
}
}  // namespace

TEST_F(RendererTransformTest, ProjectionElementsFromTheParameters)
{
    renderer.mProjection.mFieldOfView = kPi / 3.0f;
    renderer.mProjection.mNearClip = 2.0f;
    renderer.mProjection.mFarClip = 102.0f;
    renderer.mProjection.mAspectRatio = 1.25f;
    renderer.mProjection.mOffsetX = 0.5f;
    renderer.mProjection.mOffsetY = -0.25f;
    ASSERT_TRUE(renderer.SetProjectionMatrix());
    const float t = std::tan(kPi / 6.0f);
    const float* m = renderer.mProjectionMatrix.m;
    // The whole matrix is scaled by t, the tangent of half the field of view, so element 0 is 1
    // and w comes out as z * t. The offsets carry the same t, which the division by w cancels:
    // they shift the picture by 0.5 and -0.25 at any depth.
    const float want[16] = {1,
                            0,
                            0,
                            0,
                            0,
                            1.25f,
                            0,
                            0,
                            0.5f * t,
                            -0.25f * t,
                            t * 102.0f / 100.0f,
                            t,
                            0,
                            0,
                            -t * 2.0f * 102.0f / 100.0f,
                            0};
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(m[i], want[i], 1e-5f) << "element " << i;
    }
    // The far plane maps to depth 1, the near plane to 0.
    const Vector4 nearPoint = Vector4(0, 0, 2, 1) * renderer.mProjectionMatrix;
    const Vector4 farPoint = Vector4(0, 0, 102, 1) * renderer.mProjectionMatrix;
    // At z = 2 the depth sum is t * (2 * 1.02 - 2.04) = 0. At z = 102 it is t * (104.04 - 2.04) =
    // 102 * t, which equals w and gives 1.
    EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, 1e-5f);
    EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, 1e-5f);
}

TEST_F(RendererTransformTest, BadClipDistancesAreMended)
{
    EXPECT_TRUE(renderer.SetNearClip(0.0f));
    EXPECT_EQ(renderer.mProjection.mNearClip, 1.0f);
    // A far distance of 1 would equal the near one and make the divisor far - near zero in the
    // depth terms, so it is pushed out to 2.
    EXPECT_TRUE(renderer.SetFarClip(1.0f));
    EXPECT_EQ(renderer.mProjection.mFarClip, 2.0f);
    EXPECT_TRUE(renderer.SetNearClip(-3.0f));
    EXPECT_EQ(renderer.mProjection.mNearClip, 1.0f);
}

TEST_F(RendererTransformTest, NearRectangleAndSidePlanesOfTheStartValues)
{
    // This loop runs before the first SetProjectionMatrix, so it sees the planes as the
    // constructor left them.
    for (const Vector4& plane : renderer.mFrustumPlanes)
    {
        EXPECT_EQ(plane.z, 1.0f);
    }
    ASSERT_TRUE(renderer.SetProjectionMatrix());
    // Corners at 1 to each side at distance 1 mean a 90 degree field and a square aspect. The
    // order runs from bottom left to bottom right, top right and top left.
    const Vector3 want[4] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(renderer.mNearCorners[i].x, want[i].x, 1e-6f) << i;
        EXPECT_NEAR(renderer.mNearCorners[i].y, want[i].y, 1e-6f) << i;
        EXPECT_NEAR(renderer.mNearCorners[i].z, want[i].z, 1e-6f) << i;
    }
    // Inside the pyramid every plane gives a negative dot product; outside one of them is positive.
    const Vector3 inside[] = {{0, 0, 5}, {0.9f, 0.9f, 1}, {-40, 30, 50}};
    // These lie too far right, too far down (60 against a half height of 50 at that depth) and
    // behind the eye.
    const Vector3 outside[] = {{2, 0, 1}, {0, -60, 50}, {0, 0, -1}};
    auto worst = [&](const Vector3& p)
    {
        // Keeping the largest result is enough for both checks: it is negative only when each
        // plane has the point on its inner side. The start value lies below any result these
        // points can give.
        float most = -1e30f;
        for (const Vector4& plane : renderer.mFrustumPlanes)
        {
            most = std::max(most, plane.x * p.x + plane.y * p.y + plane.z * p.z + plane.w);
        }
        return most;
    };
    for (const Vector3& p : inside)
    {
        EXPECT_LT(worst(p), 0.0f) << p.x << "," << p.y << "," << p.z;
    }
    for (const Vector3& p : outside)
    {
        EXPECT_GT(worst(p), 0.0f) << p.x << "," << p.y << "," << p.z;
    }
}

TEST_F(RendererTransformTest, PickRayThroughAPixelProjectsBackOntoThatPixel)
{
    renderer.mProjection.mAspectRatio = 640.0f / 480.0f;
    renderer.mProjection.mFieldOfView = kPi / 3.0f;
    ASSERT_TRUE(renderer.SetProjectionMatrix());
    Viewport viewport;
    viewport.mData.mX = 32;
    viewport.mData.mY = 16;
    viewport.mData.mWidth = 640;
    viewport.mData.mHeight = 480;

    // Identity view: the centre pixel looks down +z.
    Vector3 ray;
    renderer.GetPickRay(ray, viewport, 32 + 320, 16 + 240);
    // The ray goes through the middle of the pixel, half a pixel off the axis. That is about 0.5 /
    // 320 * tan 30 degrees = 0.0009, well within the tolerance.
    EXPECT_NEAR(ray.x, 0.0f, 0.01f);
    EXPECT_NEAR(ray.y, 0.0f, 0.01f);
    EXPECT_NEAR(ray.z, 1.0f, 1e-4f);

    // A turned and moved camera: a point along each pixel's ray lands back on that pixel.
    renderer.SetViewFromOrientation(Vector3(5, -3, 2), Quat(Vector3(0.3f, 1, 0.2f), 0.7f));
    // The first and third are the viewport's corner pixels: 32 + 640 - 1 = 671 and 16 + 480 - 1 =
    // 495.
    const int pixels[][2] = {{32, 16}, {100, 400}, {671, 495}, {500, 20}};
    for (const auto& px : pixels)
    {
        renderer.GetPickRay(ray, viewport, px[0], px[1]);
        EXPECT_NEAR(ray.Length(), 1.0f, 1e-5f);
        // The eye is the origin of view space, so taking it through the inverse view gives the
        // camera's place in the world.
        const Vector3 eye = Vector3(0, 0, 0) * renderer.mViewMatrix.RigidInverse();
        // The distance along the ray has no effect on the pixel, since the division by w cancels
        // it; it only has to be positive.
        const Vector3 world = eye + ray * 37.0f;
        const Vector3 view = world * renderer.mViewMatrix;
        float sx, sy;
        ProjectToScreen(renderer.mProjectionMatrix, view, viewport.mData, sx, sy);
        EXPECT_NEAR(sx, px[0] + 0.5f, 1e-2f);
        EXPECT_NEAR(sy, px[1] + 0.5f, 1e-2f);
    }
}

TEST_F(RendererTransformTest, ViewFromOrientationIsTheInverseOfTheCameraPlacement)
{
    const Vector3 position(10, 20, 30);
    const Quat orientation(Vector3(0, 0, 1), kPi / 2);
    ASSERT_TRUE(renderer.SetViewFromOrientation(position, orientation));
    // The camera's own position maps to the view origin, a point one unit along its local x to (1,0,0).
    const Vector3 origin = position * renderer.mViewMatrix;
    EXPECT_NEAR(origin.Length(), 0.0f, 1e-4f);
    // With a quarter turn, a view that applied the rotation again instead of undoing it would end
    // at (-1, 0, 0), so the sign of x tells the two apart.
    const Vector3 ahead = (position + orientation.Rotate(Vector3(1, 0, 0))) * renderer.mViewMatrix;
    EXPECT_NEAR(ahead.x, 1.0f, 1e-4f);
    EXPECT_NEAR(ahead.y, 0.0f, 1e-4f);
}

TEST_F(RendererTransformTest, ViewAdjustIsAppliedAfterTheOrientation)
{
    // The adjustment has to be set first, as SetViewFromOrientation works it into the view matrix.
    // The camera is unturned at the origin, so the half turn about z shows alone: x and y change
    // sign, z stays.
    renderer.mViewAdjust = Transform(Vector3(0, 0, 1), kPi);
    ASSERT_TRUE(renderer.SetViewFromOrientation(Vector3(0, 0, 0), Quat()));
    const Vector3 p = Vector3(1, 2, 3) * renderer.mViewMatrix;
    EXPECT_NEAR(p.x, -1.0f, 1e-5f);
    EXPECT_NEAR(p.y, -2.0f, 1e-5f);
    EXPECT_NEAR(p.z, 3.0f, 1e-5f);
}

TEST_F(RendererTransformTest, WorldMatrix43KeepsTheTranslationRow)
{
    Transform t(Vector3(0, 0, 1), kPi / 2);
    t.AddTranslation(Vector3(4, 5, 6));
    ASSERT_TRUE(renderer.SetWorldMatrix43(t));
    const float* m = renderer.mWorldMatrix.m;
    EXPECT_FLOAT_EQ(m[12], 4.0f);
    EXPECT_FLOAT_EQ(m[13], 5.0f);
    EXPECT_FLOAT_EQ(m[14], 6.0f);
    // The fourth column must be filled in as 0, 0, 0, 1, so that points keep a w of 1.
    EXPECT_EQ(m[3], 0.0f);
    EXPECT_EQ(m[7], 0.0f);
    EXPECT_EQ(m[11], 0.0f);
    EXPECT_EQ(m[15], 1.0f);
}

TEST_F(RendererTransformTest, GammaTable)
{
    renderer.SetGamma(1.0f);
    for (int i = 0; i < 256; ++i)
    {
        ASSERT_EQ(renderer.mGammaTable[i], i);
    }
    renderer.SetGamma(2.0f);
    EXPECT_EQ(renderer.mGamma, 2.0f);
    EXPECT_EQ(renderer.mGammaTable[0], 0);
    // Entries follow 255 * (i / 255) ^ (1 / gamma), cut off rather than rounded: the root of 64 /
    // 255 is about 0.501, which gives 127.7 and so 127.
    EXPECT_EQ(renderer.mGammaTable[64], 127);
    EXPECT_EQ(renderer.mGammaTable[255], 255);
    // Nonsense gammas stay inside the table's range.
    renderer.SetGamma(0.0f);
    // As 1 / gamma grows without bound, any fraction below 1 falls to 0, even 254 / 255, while 255
    // / 255 stays 1.
    EXPECT_EQ(renderer.mGammaTable[254], 0);
    EXPECT_EQ(renderer.mGammaTable[255], 255);
    renderer.SetGamma(-1.0f);
    // A negative exponent sends entry 0 to infinity, which must be held to 255.
    EXPECT_EQ(renderer.mGammaTable[0], 255);
}
