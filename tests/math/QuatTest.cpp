/*
 * Checks quaternion algebra against other routes to the same answer: matrices, worked constants
 * and inverse operations. Tests with random input each build their own generator from a fixed
 * seed, so the order of tests does not affect them. Near is used where the sign of the quaternion
 * is part of the expected result, and SameRotation where q and −q are equally good. Rotation must
 * not depend on the quaternion's length, and the zero quaternion has to act as the identity.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <sstream>
#include <vector>

#include "MathTestUtil.h"
#include "common/math/Matrix4.h"
#include "common/math/Quat.h"
#include "common/math/Transform.h"
#include "tests/support/TempDir.h"

namespace
{
// The nearest float lies slightly above π, so half turns get a tiny nonzero w, which the tolerance
// absorbs.
constexpr float kPi = 3.1415927f;

// Normalising four normal draws spreads the rotations evenly. C++ does not fix the order in which
// the four arguments are evaluated, so callers must not count on particular components. The
// generator is passed by reference so that successive calls differ.
Quat RandomUnitQuat(std::mt19937& random)
{
    std::normal_distribution<float> normal;
    Quat q(normal(random), normal(random), normal(random), normal(random));
    q.Normalize();
    return q;
}
}  // namespace

TEST(Quat, AxisAngle)
{
    // An axis without length gives the identity, whatever the angle.
    EXPECT_TRUE(Near(Quat(Vector3(0.0f, 0.0f, 0.0f), 1.0f), Quat()));
    // A very short axis counts as zero too. If it were normalised, y would be sin(0.5) ≈ 0.479.
    EXPECT_TRUE(Near(Quat(Vector3(0.0f, 0.00005f, 0.0f), 1.0f), Quat()));
    // The axis need not be unit.
    EXPECT_TRUE(Near(Quat(Vector3(0.0f, 0.0f, 5.0f), kPi / 2.0f),
                     Quat(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f))));
    Quat q;
    q.SetAxisAngle(Vector3::UnitZ, kPi / 2.0f);
    // A positive quarter turn about z carries x to y, which fixes the sense of rotation.
    EXPECT_TRUE(Near(q.Rotate(Vector3::UnitX), Vector3::UnitY));
    EXPECT_TRUE(Near(q.Rotate(Vector3::UnitZ), Vector3::UnitZ));
}

TEST(Quat, FromTwoVectors)
{
    struct Case
    {
        Vector3 a, b;
        Quat expected;
    } cases[] = {
        {Vector3(1, 0, 0), Vector3(1, 0, 0), Quat()},
        {Vector3(2, 0, 0), Vector3(0.5f, 0, 0), Quat()},
        {Vector3(1, 0, 0), Vector3(0, 3, 0), Quat(0, 0, std::sqrt(0.5f), std::sqrt(0.5f))},
        // Opposite directions: π about (0, a.z, −a.y), or about z when a lies along x.
        {Vector3(1, 0, 0), Vector3(-1, 0, 0), Quat(Vector3(0, 0, 1), kPi)},
        {Vector3(0, 1, 0), Vector3(0, -1, 0), Quat(Vector3(0, 0, -1), kPi)},
        {Vector3(0, 0, 1), Vector3(0, 0, -1), Quat(Vector3(0, 1, 0), kPi)},
    };
    for (const Case& c : cases)
    {
        const Quat q = Quat::FromTwoVectors(c.a, c.b);
        // Near also pins the sign of the result; the lengths of the two vectors must not matter,
        // as the second case shows.
        EXPECT_TRUE(Near(q, c.expected)) << c.a << " to " << c.b;
        EXPECT_TRUE(Near(q.Rotate(c.a.Normalized()), c.b.Normalized())) << c.a << " to " << c.b;
    }

    std::mt19937 random(7);
    std::uniform_real_distribution<float> any(-1.0f, 1.0f);
    for (int i = 0; i < 50; ++i)
    {
        const Vector3 a(any(random), any(random), any(random));
        const Vector3 b(any(random), any(random), any(random));
        Quat q;
        q.SetFromTwoVectors(a, b);
        EXPECT_TRUE(Near(q.Rotate(a.Normalized()), b.Normalized(), 2e-4f)) << a << " to " << b;
        // Rotate ignores the quaternion's length, so the check above would not notice a result
        // that is not unit.
        EXPECT_NEAR(q.NormSquared(), 1.0f, 1e-5f);
    }
}

TEST(Quat, MatrixRoundTripsWithinTolerance)
{
    std::mt19937 random(11);
    for (int i = 0; i < 200; ++i)
    {
        const Quat q = RandomUnitQuat(random);
        // A matrix is the same for q and −q, so the sign is lost on the way and either one is a
        // correct answer.
        EXPECT_TRUE(SameRotation(Quat::FromMatrix(Transform(q)), q, 1e-5f)) << q;
        Quat fromMatrix;
        fromMatrix.SetFromMatrix(Matrix4(q));
        EXPECT_TRUE(SameRotation(fromMatrix, q, 1e-5f)) << q;
    }
}

TEST(Quat, MatrixConversionOfSpecialRotations)
{
    // Trace exactly 0, trace −1 with a tie on the diagonal, half turns about each axis.
    const Quat cases[] = {Quat(0.5f, 0.5f, 0.5f, 0.5f), Quat(std::sqrt(0.5f), std::sqrt(0.5f), 0.0f, 0.0f),
                          Quat(1.0f, 0.0f, 0.0f, 0.0f), Quat(0.0f, 1.0f, 0.0f, 0.0f),
                          Quat(0.0f, 0.0f, 1.0f, 0.0f), Quat(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f))};
    // For a unit quaternion the trace is 4w² − 1: w = 0.5 gives 0, w = 0 gives −1, and the last
    // case with w² = 0.5 gives 1.
    for (const Quat& q : cases)
    {
        const Transform t(q);
        const Quat back = Quat::FromMatrix(t);
        EXPECT_TRUE(SameRotation(back, q)) << q << " came back as " << back;
    }
    // The permutation matrix x→y→z→x: trace 0 goes to the diagonal branch.
    const Transform cycle(0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0);
    const Quat q = Quat::FromMatrix(cycle);
    EXPECT_TRUE(Near(q, Quat(0.5f, 0.5f, 0.5f, 0.5f)));
    // The first row of the matrix is the image of x, namely y. The conjugate would send x to z, so
    // this catches a swapped direction.
    EXPECT_TRUE(Near(q.Rotate(Vector3::UnitX), Vector3::UnitY));
}

TEST(Quat, RotateAgreesWithMatrixAndIgnoresScale)
{
    std::mt19937 random(3);
    for (int i = 0; i < 20; ++i)
    {
        const Quat q = RandomUnitQuat(random);
        const Vector3 v(1.0f, -2.0f, 0.5f);
        const Vector3 byMatrix = Transform(q).RotateVector(v);
        EXPECT_TRUE(Near(q.Rotate(v), byMatrix, 1e-5f));
        // The squared length is now 9, so the rotation has to divide it out, both here and in the
        // matrix and the factors.
        const Quat scaled(q.x * 3.0f, q.y * 3.0f, q.z * 3.0f, q.w * 3.0f);
        EXPECT_TRUE(Near(scaled.Rotate(v), byMatrix, 1e-5f));
        EXPECT_TRUE(Near(Transform(scaled).RotateVector(v), byMatrix, 1e-5f));
        RotationFactors factors;
        scaled.GetRotationFactors(factors);
        EXPECT_TRUE(Near(Quat::RotateByFactors(factors, v), byMatrix, 1e-5f));
    }
}

// Kept factors stand in for the quaternion where the result must not change by a bit.
TEST(Quat, RotatingByFactorsGivesRotatesBits)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> scale(0.01f, 40.0f);
    std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f);
    // Compares bit patterns because == would accept +0 and −0 as equal.
    const auto same = [](const Vector3& a, const Vector3& b)
    {
        return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
               std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
               std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
    };
    // The second entry has a squared length of only 1.5e-19, tiny but not zero, and both paths
    // must still agree on it.
    std::vector<Quat> turns = {Quat(), Quat(1e-10f, -2e-10f, 1e-10f, 3e-10f)};
    for (int i = 0; i < 200; ++i)
    {
        const Quat q = RandomUnitQuat(random);
        const float k = scale(random);
        turns.push_back(Quat(q.x * k, q.y * k, q.z * k, q.w * k));
    }
    for (const Quat& q : turns)
    {
        RotationFactors factors;
        q.GetRotationFactors(factors);
        const Vector3 v(coordinate(random), coordinate(random), coordinate(random));
        EXPECT_TRUE(same(Quat::RotateByFactors(factors, v), q.Rotate(v))) << q.x << ' ' << q.y << ' ' << q.z
                                                                          << ' ' << q.w;
    }
}

TEST(Quat, ZeroQuaternionNeverYieldsNaN)
{
    testsupport::LogCapture log;
    const Quat zero(0.0f, 0.0f, 0.0f, 0.0f);
    const Vector3 v(1.0f, 2.0f, 3.0f);
    // Dividing by the squared length would be 0/0 here; the vector has to come back unchanged
    // instead.
    EXPECT_TRUE(Near(zero.Rotate(v), v));
    EXPECT_TRUE(Near(Transform(zero).RotateVector(v), v));
    EXPECT_TRUE(Near(zero.Inverse(), zero));
    Quat normalized = zero;
    normalized.Normalize();
    EXPECT_TRUE(Near(normalized, zero));

    RotationFactors factors;
    zero.GetRotationFactors(factors);
    // The log holds the source text of the failed condition, so renaming anything in that
    // expression means changing this string too.
    EXPECT_TRUE(
        log.Contains("Assertion Failed: rotationFactors.mA + rotationFactors.mB + rotationFactors.mC + "
                     "rotationFactors.mD != 0.0f"));
    // The failed check only logs, and the factors it leaves behind still act as the identity.
    EXPECT_TRUE(Near(Quat::RotateByFactors(factors, v), v));
}

TEST(Quat, ProductsAndInverse)
{
    const Quat i(1, 0, 0, 0), j(0, 1, 0, 0), k(0, 0, 1, 0);
    EXPECT_TRUE(Near(i * j, k));
    EXPECT_TRUE(Near(j * i, Quat(0, 0, -1, 0)));
    EXPECT_TRUE(Near(i * i, Quat(0, 0, 0, -1)));

    std::mt19937 random(5);
    const Quat a = RandomUnitQuat(random);
    const Quat b = RandomUnitQuat(random);
    const Vector3 v(0.3f, -1.0f, 2.0f);
    // a·b turns by b first, then a; as transforms that is Transform(b)·Transform(a).
    EXPECT_TRUE(Near((a * b).Rotate(v), a.Rotate(b.Rotate(v)), 1e-5f));
    EXPECT_TRUE(Near((Transform(b) * Transform(a)).RotateVector(v), (a * b).Rotate(v), 1e-5f));

    const Quat twice(a.x * 2, a.y * 2, a.z * 2, a.w * 2);
    // The squared length is 4, so the inverse is the conjugate divided by 4; the conjugate alone
    // would give a product with w = 4.
    EXPECT_TRUE(Near(twice * twice.Inverse(), Quat(), 1e-6f));
    EXPECT_TRUE(Near((a / b) * b, a, 1e-5f));
    Quat c = a;
    c *= b;
    EXPECT_TRUE(Near(c, a * b));
    // Division multiplies by the inverse on the right, so it undoes the product only because b was
    // the right factor.
    c /= b;
    EXPECT_TRUE(Near(c, a, 1e-5f));
    EXPECT_TRUE(Near(a.Conjugate(), Quat(-a.x, -a.y, -a.z, a.w)));
}

TEST(Quat, SlerpAndLerp)
{
    const Quat a(Vector3::UnitZ, 0.0f);
    const Quat b(Vector3::UnitZ, kPi / 2.0f);
    EXPECT_TRUE(Near(Quat::Slerp(a, b, 0.0f), a));
    EXPECT_TRUE(Near(Quat::Slerp(a, b, 1.0f), b));
    EXPECT_TRUE(Near(Quat::Slerp(a, b, 0.5f), Quat(Vector3::UnitZ, kPi / 4.0f)));

    // b = −a: a is negated, the blend of two equal quaternions is −a for every t.
    const Quat q(Vector3(1, 2, 3), 0.7f);
    const Quat minusQ(-q.x, -q.y, -q.z, -q.w);
    for (float t : {0.0f, 0.3f, 1.0f})
    {
        // After the negation both ends coincide and the angle between them is 0, so dividing by
        // its sine would give NaN.
        EXPECT_TRUE(Near(Quat::Slerp(q, minusQ, t), minusQ)) << t;
    }
    // A negative 4-dot takes the short way round: t = 0 gives −a.
    const Quat far(-b.x, -b.y, -b.z, -b.w);
    EXPECT_TRUE(Near(Quat::Slerp(a, far, 0.0f), Quat(-a.x, -a.y, -a.z, -a.w)));
    // The result is the negative of the 45 degree quaternion, which is the same turn, so the sign
    // is left open.
    EXPECT_TRUE(SameRotation(Quat::Slerp(a, far, 0.5f), Quat(Vector3::UnitZ, kPi / 4.0f)));

    // Lerp is not renormalised.
    const Quat half = Quat::Lerp(a, b, 0.5f);
    // The dot product of a and b is cos 45° ≈ 0.707, so the squared length halfway is (1 + 0.707)
    // / 2 ≈ 0.854.
    EXPECT_LT(half.NormSquared(), 0.99f);
    EXPECT_TRUE(Near(half, Quat(0.0f, 0.0f, b.z / 2.0f, (1.0f + b.w) / 2.0f)));
    EXPECT_TRUE(Near(Quat::Lerp(a, far, 0.0f), Quat(-a.x, -a.y, -a.z, -a.w)));
}

TEST(Quat, ExpLogAndTilt)
{
    const Quat pure(0.1f, -0.2f, 0.3f, 0.0f);
    // The vector part has length √0.14 ≈ 0.374, below π, so the logarithm can return exactly this
    // value and not another with the same exponential.
    EXPECT_TRUE(Near(pure.Exponential().Logarithm(), pure, 1e-6f));
    EXPECT_TRUE(Near(Quat(0, 0, 0, 1).Logarithm(), Quat(0, 0, 0, 0)));
    Quat e(0, 0, 0, 0);
    // The vector part has no direction here, and the result must be the identity rather than 0/0.
    e.Exp();
    EXPECT_TRUE(Near(e, Quat()));

    Vector3 a, b;
    Quat().GetTiltAxes(a, b);
    EXPECT_TRUE(Near(a, Vector3(0, 1, 0)));
    EXPECT_TRUE(Near(b, Vector3(0, 1, 0)));
    Quat(Vector3::UnitX, kPi / 2.0f).GetTiltAxes(a, b);
    EXPECT_TRUE(Near(a, Vector3(0, 1, 0)));
    // This leans by 45 degrees, half the quarter turn; the full turn would carry y to (0, 0, 1).
    EXPECT_TRUE(Near(b, Vector3(0, std::sqrt(0.5f), std::sqrt(0.5f))));
    // A negative w flips a's horizontal part.
    Quat(-0.5f, 0.0f, 0.0f, -0.5f).GetTiltAxes(a, b);
    EXPECT_TRUE(Near(a, Vector3(0, 1, 0)));
}

TEST(Quat, BinaryAndTextForms)
{
    std::ostringstream out;
    WriteQuat(out, Quat(0.0f, 1.0f, -2.0f, 0.5f));
    EXPECT_EQ(out.str(), LittleEndianFloats({0.0f, 1.0f, -2.0f, 0.5f}));
    std::istringstream in(out.str());
    Quat back;
    ASSERT_TRUE(ReadQuat(in, back));
    // The binary form keeps the values as written, x, y, z, w, and does not scale them to unit
    // length.
    EXPECT_EQ(back.z, -2.0f);
    EXPECT_EQ(back.w, 0.5f);

    EXPECT_EQ(TextOf(Quat(0.0f, 1.0f, -2.0f, 0.5f)), "<0, 1, -2, 0.5>");
    // Text input normalises.
    std::istringstream text("<0, 0, 3, 4>");
    Quat q;
    text >> q;
    // The length of (0, 0, 3, 4) is 5, so the parts become 3/5 and 4/5. Text of a quaternion that
    // is not unit therefore does not read back unchanged.
    EXPECT_TRUE(Near(q, Quat(0.0f, 0.0f, 0.6f, 0.8f)));
}
