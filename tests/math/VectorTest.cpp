/*
 * Pins down the arithmetic, tolerances and stored forms of the two-, three- and four-component
 * vectors. Results are compared with hand-computed values, and products with a transform or matrix
 * treat the vector as a row. The binary form is bare little-endian floats, and a short read has to
 * fail without touching the target. The text form is written in one fixed style but read
 * leniently, which the table of cases spells out.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <sstream>

#include "MathTestUtil.h"
#include "common/math/Matrix4.h"
#include "common/math/Transform.h"
#include "common/math/Vector2.h"
#include "common/math/Vector3.h"
#include "common/math/Vector4.h"
#include "tests/support/TempDir.h"

TEST(Vector3, ArithmeticAndProducts)
{
    const Vector3 a(1.0f, 2.0f, 3.0f);
    const Vector3 b(-4.0f, 0.5f, 2.0f);
    EXPECT_TRUE(Near(a + b, Vector3(-3.0f, 2.5f, 5.0f)));
    EXPECT_TRUE(Near(a - b, Vector3(5.0f, 1.5f, 1.0f)));
    EXPECT_TRUE(Near(2.0f * a, Vector3(2.0f, 4.0f, 6.0f)));
    EXPECT_TRUE(Near(a / 4.0f, Vector3(0.25f, 0.5f, 0.75f)));
    EXPECT_FLOAT_EQ(a.Dot(b), -4.0f + 1.0f + 6.0f);
    // x × y = z, and the free form matches the member.
    EXPECT_TRUE(Near(Vector3::UnitX.Cross(Vector3::UnitY), Vector3::UnitZ));
    // The free form gives (2.5, -14, 8.5); swapped operands would turn each sign over.
    EXPECT_TRUE(Near(CrossProduct(a, b), Vector3(2.0f * 2.0f - 3.0f * 0.5f, 3.0f * -4.0f - 1.0f * 2.0f,
                                                 1.0f * 0.5f - 2.0f * -4.0f)));
    EXPECT_FLOAT_EQ(Vector3(3.0f, 4.0f, 12.0f).Length(), 13.0f);
    // The differences are 5, 1.5 and 1, so the squares add up to 28.25, with no root taken.
    EXPECT_FLOAT_EQ(a.DistanceSquared(b), 25.0f + 2.25f + 1.0f);
}

// Zero has no direction, so it stays as it is instead of turning into NaN by a division by zero.
// The tiny vector guards the other side: 1e-20 squared is 1e-40, below the smallest normal float
// of about 1.2e-38, so a coarse test on the squared length would take it for zero.
TEST(Vector3, NormalizeLeavesZeroUnchanged)
{
    Vector3 zero(0.0f, 0.0f, 0.0f);
    zero.Normalize();
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_EQ(zero.z, 0.0f);
    EXPECT_TRUE(Near(Vector3(0.0f, 0.0f, 0.0f).Normalized(), Vector3::Zero));
    // Tiny but non-zero vectors are still scaled.
    EXPECT_TRUE(Vector3(1e-20f, 0.0f, 0.0f).Normalized().IsUnit());
    EXPECT_TRUE(Near(Vector3(0.0f, -3.0f, 4.0f).Normalized(), Vector3(0.0f, -0.6f, 0.8f)));
}

TEST(Vector3, ToleranceTests)
{
    EXPECT_TRUE(Vector3(1.00005f, 0.0f, 0.0f).IsUnit());
    EXPECT_FALSE(Vector3(1.001f, 0.0f, 0.0f).IsUnit());
    // Components of exactly 0.0001 still count as zero while 0.0002 does not, so the limit itself
    // is inside.
    EXPECT_TRUE(Vector3(0.0001f, -0.0001f, 0.0f).IsZero());
    EXPECT_FALSE(Vector3(0.0f, 0.0f, 0.0002f).IsZero());
    EXPECT_TRUE(Vector3(1.0f, 2.0f, 3.0f).IsEqual(Vector3(1.00005f, 2.0f, 2.99995f)));
    // One component out of tolerance is enough to make the vectors differ.
    EXPECT_FALSE(Vector3(1.0f, 2.0f, 3.0f).IsEqual(Vector3(1.0f, 2.001f, 3.0f)));
}

TEST(Vector3, TimesTransformIsPointTransform)
{
    Transform t(Quat(Vector3::UnitZ, 1.5707964f));
    t.AddTranslation(Vector3(10.0f, 0.0f, 0.0f));
    Vector3 p(1.0f, 0.0f, 0.0f);
    // The quarter turn takes the point to (0, 1, 0) and the translation added after it to (10, 1,
    // 0).
    p *= t;
    EXPECT_TRUE(Near(p, Vector3(10.0f, 1.0f, 0.0f)));
}

TEST(Vector3, BinaryFormIsRawLittleEndianFloats)
{
    std::ostringstream out;
    WriteVector3(out, Vector3(1.0f, -2.0f, 0.5f));
    // The length 12 is given because the literal contains zero bytes, at which a plain C string
    // would end. 1.0f is 0x3F800000, stored lowest byte first.
    EXPECT_EQ(out.str(), std::string("\x00\x00\x80\x3f\x00\x00\x00\xc0\x00\x00\x00\x3f", 12));

    std::istringstream in(out.str());
    // Starts from values the stream does not hold, so a read that stores nothing can't pass.
    Vector3 back(9.0f, 9.0f, 9.0f);
    ASSERT_TRUE(ReadVector3(in, back));
    EXPECT_EQ(back.x, 1.0f);
    EXPECT_EQ(back.y, -2.0f);
    EXPECT_EQ(back.z, 0.5f);
}

TEST(Vector3, ShortBinaryReadFailsAndKeepsValue)
{
    testsupport::LogCapture log;
    // Six bytes are one whole float and half of the next. The first float is readable, yet x must
    // keep its 7: nothing is stored until the three have arrived.
    std::istringstream in(std::string("\x00\x00\x80\x3f\x00\x00", 6));
    Vector3 v(7.0f, 8.0f, 9.0f);
    EXPECT_FALSE(ReadVector3(in, v));
    EXPECT_EQ(v.x, 7.0f);
    EXPECT_EQ(v.z, 9.0f);
    EXPECT_TRUE(log.Contains("ended after 1 of 3"));
}

TEST(Vector3, TextForms)
{
    EXPECT_EQ(TextOf(Vector3(1.0f, 2.0f, 3.0f)), "<1, 2, 3>");
    // Numbers follow the default stream format, so 1e10 comes out as 1e+10 and 0 without decimals.
    EXPECT_EQ(TextOf(Vector3(-0.5f, 1e10f, 0.0f)), "<-0.5, 1e+10, 0>");

    struct Case
    {
        const char* text;
        Vector3 expected;
    } cases[] = {
        {"<1, 2, 3>", Vector3(1.0f, 2.0f, 3.0f)},
        {"<1,2,3>", Vector3(1.0f, 2.0f, 3.0f)},
        {"  <-1.5,\t2e2 ,  .25>", Vector3(-1.5f, 200.0f, 0.25f)},
        // The '>' is skipped like any other character: the next number becomes z.
        {"<1, 2> 5", Vector3(1.0f, 2.0f, 5.0f)},
        // The end of the text leaves the remaining components unchanged.
        {"<4, 5", Vector3(4.0f, 5.0f, 99.0f)},
        {"", Vector3(99.0f, 99.0f, 99.0f)},
    };
    for (const Case& c : cases)
    {
        std::istringstream in(c.text);
        // 99 marks the components the reader has not set, which tells a value left alone from one
        // read as 0.
        Vector3 v(99.0f, 99.0f, 99.0f);
        in >> v;
        EXPECT_TRUE(Near(v, c.expected)) << c.text;
    }
}

TEST(Vector3, TextReadConsumesItsBracketOnly)
{
    std::istringstream in("<1, 2, 3>  <4, 5, 6>");
    Vector3 a, b;
    in >> a >> b;
    // If the first read took more than its own bracket, the second vector would lose its leading
    // 4.
    EXPECT_TRUE(Near(a, Vector3(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(Near(b, Vector3(4.0f, 5.0f, 6.0f)));
}

TEST(Vector2, OperationsAndForms)
{
    const Vector2 a(3.0f, 4.0f);
    EXPECT_FLOAT_EQ(a.Length(), 5.0f);
    EXPECT_TRUE(Near(a.Normalized(), Vector2(0.6f, 0.8f)));
    EXPECT_TRUE(Near(Vector2(0.0f, 0.0f).Normalized(), Vector2(0.0f, 0.0f)));
    EXPECT_TRUE(Vector2(0.0f, 1.00005f).IsUnit());
    EXPECT_FLOAT_EQ(a.DistanceSquared(Vector2(0.0f, 0.0f)), 25.0f);
    // Only the sign of x1 * y2 - y1 * x2 is returned: 1 for a turn from +x to +y, -1 the other way
    // round, 0 for parallel vectors.
    EXPECT_EQ(Vector2(1.0f, 0.0f).CrossSign(Vector2(0.0f, 1.0f)), 1);
    EXPECT_EQ(Vector2(0.0f, 1.0f).CrossSign(Vector2(1.0f, 0.0f)), -1);
    EXPECT_EQ(Vector2(2.0f, 2.0f).CrossSign(Vector2(1.0f, 1.0f)), 0);
    // Facing +y, a point straight ahead is at bearing 0 and one on the +x side at −π/2.
    EXPECT_NEAR(Vector2(0.0f, 0.0f).BearingTo(Vector2(0.0f, 5.0f), 1.5707964f), 0.0f, 1e-6f);
    // The bearing is the direction to the point less the facing angle: 0 - π/2.
    EXPECT_NEAR(Vector2(0.0f, 0.0f).BearingTo(Vector2(5.0f, 0.0f), 1.5707964f), -1.5707964f, 1e-6f);

    EXPECT_EQ(TextOf(Vector2(1.5f, -2.0f)), "<1.5, -2>");
    std::istringstream text("<7,8>");
    Vector2 v;
    text >> v;
    EXPECT_TRUE(Near(v, Vector2(7.0f, 8.0f)));

    std::ostringstream out;
    WriteVector2(out, Vector2(1.0f, 0.5f));
    EXPECT_EQ(out.str(), LittleEndianFloats({1.0f, 0.5f}));
    std::istringstream in(out.str());
    Vector2 back;
    ASSERT_TRUE(ReadVector2(in, back));
    EXPECT_TRUE(Near(back, Vector2(1.0f, 0.5f)));
}

TEST(Vector4, FromVector3AndMatrixProduct)
{
    const Vector4 v(Vector3(1.0f, 2.0f, 3.0f));
    // A vector made from three components gets w = 0 and so counts as a direction, not a point.
    EXPECT_EQ(v.w, 0.0f);

    Matrix4 m = Matrix4::FromTranslation(Vector3(10.0f, 20.0f, 30.0f));
    Vector4 point(1.0f, 2.0f, 3.0f, 1.0f);
    // w scales the translation: x is 1 + 1 * 10 = 11, and w itself stays 1.
    point *= m;
    EXPECT_FLOAT_EQ(point.x, 11.0f);
    EXPECT_FLOAT_EQ(point.y, 22.0f);
    EXPECT_FLOAT_EQ(point.z, 33.0f);
    EXPECT_FLOAT_EQ(point.w, 1.0f);
    // A direction (w = 0) ignores the translation.
    Vector4 direction = v;
    direction *= m;
    EXPECT_FLOAT_EQ(direction.x, 1.0f);

    EXPECT_EQ(TextOf(Vector4(1.0f, 2.0f, 3.0f, 4.0f)), "<1, 2, 3, 4>");
    std::ostringstream out;
    WriteVector4(out, Vector4(1.0f, 2.0f, 3.0f, 4.0f));
    EXPECT_EQ(out.str(), LittleEndianFloats({1.0f, 2.0f, 3.0f, 4.0f}));
    std::istringstream in(out.str());
    Vector4 back;
    ASSERT_TRUE(ReadVector4(in, back));
    EXPECT_EQ(back.w, 4.0f);
    std::istringstream text("<5, 6, 7, 8>");
    // Reads over the values of the binary read, so x and w have to change to pass.
    text >> back;
    EXPECT_EQ(back.x, 5.0f);
    EXPECT_EQ(back.w, 8.0f);
}
