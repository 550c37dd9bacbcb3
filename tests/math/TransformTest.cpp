/*
 * Checks an affine transform kept as twelve floats, four rows of three with the translation in the
 * last row, that multiplies points as row vectors. Most tests work out the expected point or
 * matrix by another route, through quaternions, dot products or hand-computed numbers, and compare
 * within a tolerance. Placement builds the usual scale, rotation and translation for several of
 * them. The look-at test also switches a global handedness setting and has to put it back, since
 * other tests run in the same process.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "MathTestUtil.h"
#include "common/math/MathCore.h"
#include "common/math/Matrix4.h"
#include "common/math/Transform.h"
#include "tests/support/TempDir.h"

namespace
{
constexpr float kPi = 3.1415927f;

::testing::AssertionResult NearTransform(const Transform& a, const Transform& b, float tolerance = 1e-5f)
{
    // The tolerance is absolute for each of the twelve elements, so 0.0f makes any numeric
    // difference fail; the singular, binary and text tests rely on that.
    for (int i = 0; i < 12; ++i)
    {
        if (std::fabs(a.m[i] - b.m[i]) > tolerance)
        {
            return ::testing::AssertionFailure() << TextOf(a) << " differs from " << TextOf(b) << " at " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

// Each call acts after those before it, so the order matters: the scale works along the model's
// own axes and the translation is neither scaled nor turned.
Transform Placement(const Vector3& scale, const Quat& q, const Vector3& t)
{
    Transform result;
    result.Scale(scale);
    result.Rotate(q);
    result.AddTranslation(t);
    return result;
}
}  // namespace

TEST(Transform, ScaleRotateTranslatePlacesModels)
{
    const Vector3 s(2.0f, 3.0f, 0.5f);
    const Quat q(Vector3(1.0f, -1.0f, 2.0f), 0.8f);
    const Vector3 t(10.0f, -5.0f, 7.0f);
    const Transform placement = Placement(s, q, t);
    for (const Vector3& p : {Vector3(1, 0, 0), Vector3(0.5f, -2.0f, 4.0f), Vector3(0, 0, 0)})
    {
        // The same steps by hand: (0.5, -2, 4) is scaled to (1, -6, 2), then turned by q, then
        // moved by t. The origin ends at t itself.
        const Vector3 expected = q.Rotate(Vector3(p.x * s.x, p.y * s.y, p.z * s.z)) + t;
        EXPECT_TRUE(Near(placement.TransformPoint(p), expected, 1e-4f)) << p;
        EXPECT_TRUE(Near(p * placement, expected, 1e-4f)) << p;
        // RotateVector leaves out only the translation; the scale is still in the result.
        EXPECT_TRUE(Near(placement.RotateVector(p), expected - t, 1e-4f)) << p;
    }
    EXPECT_TRUE(Near(placement.GetTranslation(), t));
    // The scale read is that of a scale applied last (the lengths of R's columns).
    Transform scaledLast(q);
    // A scale after the rotation multiplies each column by one factor, and a rotation's columns
    // have length 1, so the lengths read 2, 3 and 0.5. In placement the scale came first and sits
    // on the rows instead.
    scaledLast.Scale(s);
    EXPECT_TRUE(Near(scaledLast.GetScale(), s, 1e-5f));
}

TEST(Transform, ProductAppliesLeftOperandFirst)
{
    const Transform a(Quat(Vector3::UnitZ, kPi / 2.0f));
    const Transform b(Vector3(5.0f, 0.0f, 0.0f));
    const Vector3 p(1.0f, 0.0f, 0.0f);
    // The quarter turn takes (1, 0, 0) to (0, 1, 0), then the shift adds 5 to x. With b first the
    // point moves to (6, 0, 0) and the turn carries it to (0, 6, 0).
    EXPECT_TRUE(Near((a * b).TransformPoint(p), Vector3(5.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(Near((b * a).TransformPoint(p), Vector3(0.0f, 6.0f, 0.0f)));
    Transform c = a;
    c *= b;
    EXPECT_TRUE(NearTransform(c, a * b));
}

TEST(Transform, ConstructionFromRotations)
{
    // The axis has length √2, so the axis-angle constructor must treat an axis that is not unit
    // length just as the quaternion does.
    const Quat q(Vector3(0.0f, 1.0f, 1.0f), 1.1f);
    EXPECT_TRUE(NearTransform(Transform(q.x, q.y, q.z, q.w), Transform(q)));
    EXPECT_TRUE(NearTransform(Transform(Vector3(0.0f, 1.0f, 1.0f), 1.1f), Transform(q)));
    Transform assigned(Vector3(1, 2, 3));
    // Assigning a quaternion replaces the whole transform, so the translation (1, 2, 3) is gone,
    // unlike with SetRotation below.
    assigned = q;
    EXPECT_TRUE(NearTransform(assigned, Transform(q)));

    // SetRotation keeps the translation.
    Transform moved(Vector3(1, 2, 3));
    moved.SetRotation(q);
    EXPECT_TRUE(Near(moved.GetTranslation(), Vector3(1, 2, 3)));
    EXPECT_TRUE(Near(moved.RotateVector(Vector3::UnitX), q.Rotate(Vector3::UnitX)));

    // Euler angles (a, b, c): about x by c, then y by b, then z by a.
    const Vector3 angles(0.3f, -0.7f, 1.2f);
    const Transform euler = Transform::FromEuler(angles);
    const Transform steps = Transform(Quat(Vector3::UnitX, angles.z)) *
                            Transform(Quat(Vector3::UnitY, angles.y)) *
                            Transform(Quat(Vector3::UnitZ, angles.x));
    EXPECT_TRUE(NearTransform(euler, steps));
    // Compared as rotations, because q and -q describe the same turn.
    EXPECT_TRUE(SameRotation(Quat::FromEuler(angles), Quat::FromMatrix(steps)));
    Transform rotated;
    rotated.RotateEuler(angles);
    EXPECT_TRUE(NearTransform(rotated, euler));
    Transform axisAngle;
    axisAngle.RotateAxisAngle(Vector3::UnitY, 0.4f);
    EXPECT_TRUE(NearTransform(axisAngle, Transform(Quat(Vector3::UnitY, 0.4f))));
}

TEST(Transform, InversesRoundTrip)
{
    // The fixed seed repeats the same cases on each run, so a failure can be reproduced.
    std::mt19937 random(9);
    std::uniform_real_distribution<float> any(-2.0f, 2.0f);
    for (int i = 0; i < 50; ++i)
    {
        // Adding 3 keeps the axis's z at 1 or more, so the axis can't come out with zero length.
        const Quat q(Vector3(any(random), any(random), any(random) + 3.0f), any(random));
        const Vector3 t(any(random) * 10, any(random) * 10, any(random) * 10);
        const Transform rigid = Placement(Vector3(1, 1, 1), q, t);
        EXPECT_TRUE(NearTransform(rigid * rigid.Inverse(), Transform(), 1e-4f));
        // The rigid shortcut holds only without scale, hence the factors of 1; ScaledInverse below
        // gets one factor shared by the three axes.
        EXPECT_TRUE(NearTransform(rigid.RigidInverse(), rigid.Inverse(), 1e-4f));

        const Transform uniform = Placement(Vector3(2.5f, 2.5f, 2.5f), q, t);
        EXPECT_TRUE(NearTransform(uniform.ScaledInverse(), uniform.Inverse(), 1e-4f));

        // Three different factors leave only the general inverse. The determinant is 0.5 × 2 × 3 =
        // 3, as rotation and translation don't change it.
        const Transform general = Placement(Vector3(0.5f, 2.0f, 3.0f), q, t);
        EXPECT_TRUE(NearTransform(general.Inverse() * general, Transform(), 1e-4f));
        // The adjugate is the inverse times the determinant.
        EXPECT_TRUE(NearTransform(general.Adjoint() / general.Determinant(), general.Inverse(), 1e-4f));
    }
}

TEST(Transform, SingularInverseIsAllZero)
{
    Transform flat(Vector3(1, 2, 3));
    flat.Scale(Vector3(1.0f, 1.0f, 0.0f));
    EXPECT_EQ(flat.Determinant(), 0.0f);
    // A matrix that can't be inverted gives zeros in all twelve elements, the translation too,
    // rather than infinities or the identity.
    EXPECT_TRUE(NearTransform(flat.Inverse(), Transform(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0.0f));
    // Nearly singular within the tolerance counts too.
    Transform thin;
    // The determinant is 0.00005, not exactly zero; a true inverse would hold 20000 here.
    thin.Scale(Vector3(1.0f, 1.0f, 0.00005f));
    EXPECT_TRUE(NearTransform(thin.Inverse(), Transform(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0.0f));
}

TEST(Transform, RemoveScaleKeepsRotation)
{
    const Quat q(Vector3::UnitZ, 0.5f);
    Transform t(q);
    t.Scale(Vector3(2.0f, 3.0f, 4.0f));
    t.RemoveScale();
    EXPECT_TRUE(NearTransform(t, Transform(q)));
    // A column of length zero can't be scaled back to 1; the result need only stay free of
    // infinities and NaNs.
    Transform collapsed;
    collapsed.Scale(Vector3(0.0f, 1.0f, 1.0f));
    collapsed.RemoveScale();
    for (float v : collapsed.m)
    {
        EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(Transform, LookAtMapsWorldIntoViewAxes)
{
    const Vector3 eye(1.0f, 2.0f, 3.0f);
    const Vector3 target(4.0f, -2.0f, 5.0f);
    Transform view;
    view.LookAt(eye, target, Vector3::UnitZ);
    const Vector3 f = (target - eye).Normalized();
    // Taking away the part of z that lies along f leaves an up vector at right angles to the view.
    const Vector3 u = (Vector3::UnitZ - f * Vector3::UnitZ.Dot(f)).Normalized();
    const Vector3 r = f.Cross(u);
    for (const Vector3& p : {Vector3(0, 0, 0), Vector3(7, 8, -9), target})
    {
        const Vector3 d = p - eye;
        EXPECT_TRUE(Near(view.TransformPoint(p), Vector3(r.Dot(d), u.Dot(d), f.Dot(d)), 1e-4f)) << p;
    }
    // The target lies straight ahead, at its distance on the z axis: the offset (3, -4, 2) gives
    // √29, about 5.39.
    EXPECT_NEAR(view.TransformPoint(target).z, (target - eye).Length(), 1e-5f);

    SetHandedness(false);
    Transform mirrored;
    mirrored.LookAt(eye, target, Vector3::UnitZ);
    // Restored before the checks, so that neither they nor later tests run with the other setting.
    SetHandedness(true);
    // The right column flips; up and forward stay.
    for (int row = 0; row < 4; ++row)
    {
        // Element 3 * row is the first column; the fourth row is the translation, so its x changes
        // sign too.
        EXPECT_NEAR(mirrored.m[3 * row], -view.m[3 * row], 1e-5f);
        EXPECT_NEAR(mirrored.m[3 * row + 1], view.m[3 * row + 1], 1e-5f);
        EXPECT_NEAR(mirrored.m[3 * row + 2], view.m[3 * row + 2], 1e-5f);
    }

    // An up vector along the view leaves the up and right columns zero.
    Transform straightDown;
    straightDown.LookAt(Vector3(0, 0, 10), Vector3(0, 0, 0), Vector3::UnitZ);
    for (int row = 0; row < 3; ++row)
    {
        EXPECT_EQ(straightDown.m[3 * row], 0.0f);
        EXPECT_EQ(straightDown.m[3 * row + 1], 0.0f);
    }
}

TEST(Transform, ColumnAndPlaneProducts)
{
    const Transform t = Placement(Vector3(1, 1, 1), Quat(Vector3::UnitZ, 0.3f), Vector3(0, 0, 5));
    // The plane z = 0 (n = up, d = 0) carried by a lift of 5 becomes z = 5.
    const Vector4 plane = t.TransformPlane(Vector4(0.0f, 0.0f, 1.0f, 0.0f));
    EXPECT_NEAR(plane.x, 0.0f, 1e-6f);
    EXPECT_NEAR(plane.z, 1.0f, 1e-6f);
    // Points of the plane satisfy n · p + w = 0, so z = 5 gives w = -5.
    EXPECT_NEAR(plane.w, -5.0f, 1e-5f);
    const Vector4 point = Vector4(1.0f, 0.0f, 0.0f, 1.0f) * t;
    EXPECT_TRUE(Near(Vector3(point.x, point.y, point.z), t.TransformPoint(Vector3::UnitX)));
    EXPECT_EQ(point.w, 1.0f);
}

TEST(Transform, BinaryAndTextForms)
{
    // Twelve different values, so that a swapped row or column shows.
    const Transform t(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12.5f);
    std::ostringstream out;
    WriteTransform(out, t);
    EXPECT_EQ(out.str(), LittleEndianFloats({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12.5f}));
    std::istringstream in(out.str());
    Transform back;
    ASSERT_TRUE(ReadTransform(in, back));
    EXPECT_TRUE(NearTransform(back, t, 0.0f));

    EXPECT_EQ(TextOf(t), "[<1,2,3>,<4,5,6>,<7,8,9>,<10,11,12.5>]");
    // The vector behind the transform shows that reading stops at the closing bracket.
    std::istringstream text(TextOf(t) + " <1, 2, 3>");
    Transform read;
    Vector3 after;
    text >> read >> after;
    EXPECT_TRUE(NearTransform(read, t, 0.0f));
    EXPECT_TRUE(Near(after, Vector3(1, 2, 3)));
}

TEST(Transform, ShortBinaryReadFails)
{
    testsupport::LogCapture log;
    std::istringstream in(LittleEndianFloats({1, 2, 3, 4, 5}));
    Transform t;
    EXPECT_FALSE(ReadTransform(in, t));
    // Five of twelve floats are there, yet the transform is still the identity: a failed read
    // stores nothing.
    EXPECT_TRUE(NearTransform(t, Transform(), 0.0f));
}
