/*
 * Checks the matrix types against Transform, Quat and each other, so that one convention holds
 * throughout: points are row vectors, the left factor of a product acts first, and translation
 * sits in the last row. The special inverses are compared with the general one, or applied to undo
 * a mapping, on input that meets their conditions. Binary and text forms are compared with exact
 * expected output and then read back. A tolerance of 0 marks results that must match exactly.
 */
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "MathTestUtil.h"
#include "common/math/Matrix3.h"
#include "common/math/Matrix4.h"
#include "common/math/Transform.h"

namespace
{
::testing::AssertionResult NearMatrix(const Matrix4& a, const Matrix4& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 16; ++i)
    {
        if (std::fabs(a.m[i] - b.m[i]) > tolerance)
        {
            return ::testing::AssertionFailure() << TextOf(a) << " differs from " << TextOf(b) << " at " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult NearMatrix(const Matrix3& a, const Matrix3& b, float tolerance = 1e-5f)
{
    for (int i = 0; i < 9; ++i)
    {
        if (std::fabs(a.m[i] - b.m[i]) > tolerance)
        {
            return ::testing::AssertionFailure() << TextOf(a) << " differs from " << TextOf(b) << " at " << i;
        }
    }
    return ::testing::AssertionSuccess();
}

// Column 3 is (0.5, 0, 0.25, 1) rather than (0, 0, 0, 1), so this is no affine matrix. Code that
// wrongly assumes an affine one shows up when tested with it.
Matrix4 Sample()
{
    return Matrix4(2, 0, 1, 0.5f, 1, 3, 0, 0, 0, 1, 4, 0.25f, 5, -6, 7, 1);
}
}  // namespace

TEST(Matrix4, FromTransformAgreesWithTransform)
{
    Transform t(Quat(Vector3(1, 2, 3), 0.9f));
    t.Scale(Vector3(2, 1, 0.5f));
    t.AddTranslation(Vector3(4, 5, 6));
    const Matrix4 m(t);
    // A Transform holds 12 floats, three to a row, so the matrix has to supply the fourth column
    // itself.
    EXPECT_EQ(m.m[3], 0.0f);
    EXPECT_EQ(m.m[15], 1.0f);
    const Vector3 p(1.5f, -2.0f, 0.25f);
    EXPECT_TRUE(Near(m.TransformPoint(p), t.TransformPoint(p), 1e-5f));
    EXPECT_TRUE(Near(p * m, t.TransformPoint(p), 1e-5f));
    EXPECT_TRUE(Near(m.RotateVector(p), t.RotateVector(p), 1e-5f));
    // With w = 1 the translation row is added in full, which makes this equal to TransformPoint.
    const Vector4 homogeneous = m.TransformVector4(Vector4(p.x, p.y, p.z, 1.0f));
    EXPECT_TRUE(Near(Vector3(homogeneous.x, homogeneous.y, homogeneous.z), t.TransformPoint(p), 1e-5f));
    // And back again.
    const Transform back(m);
    // Exact equality is right here: the conversion only adds or drops the constant column and does
    // no arithmetic.
    for (int i = 0; i < 12; ++i)
    {
        EXPECT_EQ(back.m[i], t.m[i]);
    }
    EXPECT_TRUE(NearMatrix(Matrix4::RotationOf(t), Matrix4(t.RotationPart())));
}

TEST(Matrix4, ProductsAndRotations)
{
    const Quat q(Vector3::UnitY, 0.6f);
    const Matrix4 rotation(q);
    const Matrix4 move = Matrix4::FromTranslation(Vector3(1, 2, 3));
    const Vector3 p(1, 1, 1);
    // The rotation is the left factor, so p is turned first and then moved.
    EXPECT_TRUE(Near((rotation * move).TransformPoint(p), q.Rotate(p) + Vector3(1, 2, 3)));
    EXPECT_TRUE(NearMatrix(rotation.AffineProduct(move), rotation * move));
    Matrix4 rotated = move;
    // Rotate appends on the right, so the translation already in the matrix is turned as well.
    rotated.Rotate(q);
    EXPECT_TRUE(NearMatrix(rotated, move * rotation));
    Matrix4 byAxis;
    byAxis.RotateAxisAngle(Vector3::UnitY, 0.6f);
    EXPECT_TRUE(NearMatrix(byAxis, rotation));
    Matrix4 byEuler;
    byEuler.RotateEuler(Vector3(0.2f, 0.3f, 0.4f));
    EXPECT_TRUE(NearMatrix(byEuler, Matrix4(Transform::FromEuler(Vector3(0.2f, 0.3f, 0.4f)))));
    Matrix4 scaled = move;
    scaled.Scale(Vector3(2, 3, 4));
    // Scaling is appended after the move: (1 + 1) · 2 = 4, (1 + 2) · 3 = 9 and (1 + 3) · 4 = 16.
    EXPECT_TRUE(Near(scaled.TransformPoint(p), Vector3(4, 9, 16)));

    // The affine product ignores column 3 of both operands.
    Matrix4 projective = Sample();
    const Matrix4 affine = projective.AffineProduct(move);
    // The full product would keep 0.5 here, taken from the first row of the sample.
    EXPECT_EQ(affine.m[3], 0.0f);
    EXPECT_EQ(affine.m[15], 1.0f);
}

TEST(Matrix4, InversesAndDeterminant)
{
    const Matrix4 diagonal(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1);
    EXPECT_FLOAT_EQ(diagonal.Determinant(), 24.0f);
    const Matrix4 m = Sample();
    EXPECT_TRUE(NearMatrix(m * m.Inverse(), Matrix4(), 1e-5f));
    EXPECT_TRUE(NearMatrix(m.Adjugate() / m.Determinant(), m.Inverse()));
    // The first row is all zeros, so the determinant is 0. A singular matrix yields the zero
    // matrix instead of a division by zero.
    EXPECT_TRUE(NearMatrix(Matrix4(0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1).Inverse(),
                           Matrix4::ZeroMatrix(), 0.0f));

    Transform rigid(Quat(Vector3(1, -1, 2), 1.3f));
    rigid.AddTranslation(Vector3(3, -4, 5));
    const Matrix4 r(rigid);
    Matrix4 inverted = r;
    // Works in place and relies on the matrix being only a rotation and a translation;
    // RigidInverse returns the same values and leaves its operand alone.
    inverted.InvertRigid();
    EXPECT_TRUE(NearMatrix(inverted, r.Inverse(), 1e-5f));
    EXPECT_TRUE(NearMatrix(r.RigidInverse(), inverted, 0.0f));
    Matrix4 uniform = r;
    // The scale is the same on all three axes, so the matrix is no longer rigid but its rows stay
    // perpendicular and equally long.
    uniform.Scale(Vector3(3, 3, 3));
    EXPECT_TRUE(NearMatrix(uniform.ScaledInverse(), uniform.Inverse(), 1e-5f));

    // z = 0 lifted by 5 becomes z = 5.
    const Vector4 plane = Matrix4::FromTranslation(Vector3(0, 0, 5)).TransformPlane(Vector4(0, 0, 1, 0));
    // Points on the plane satisfy n·p + w = 0, so the normal (0, 0, 1) and z = 5 give w = −5.
    EXPECT_NEAR(plane.w, -5.0f, 1e-6f);
}

TEST(Matrix4, TransposeSwapsRowsAndColumns)
{
    const Matrix4 m = Sample();
    Matrix4 t = m;
    t.Transpose();
    for (int row = 0; row < 4; ++row)
    {
        for (int col = 0; col < 4; ++col)
        {
            EXPECT_EQ(t.m[4 * row + col], m.m[4 * col + row]);
        }
    }
    // A column product is the row product with the transpose.
    const Vector4 v(1, -2, 3, 0.5f);
    // Each result component is a row of m times v; x is 2 · 1 + 0 · (−2) + 1 · 3 + 0.5 · 0.5 =
    // 5.25.
    const Vector4 a = m.MultiplyColumn(v);
    const Vector4 b = t.TransformVector4(v);
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.w, b.w);
    EXPECT_TRUE(NearMatrix(Matrix4(t).Transpose(), m, 0.0f));
}

TEST(Matrix4, BinaryAndTextForms)
{
    const Matrix4 m = Sample();
    std::ostringstream out;
    WriteMatrix4(out, m);
    // The binary form is the 16 floats row by row, 64 bytes with no header or separator.
    EXPECT_EQ(out.str(), LittleEndianFloats({2, 0, 1, 0.5f, 1, 3, 0, 0, 0, 1, 4, 0.25f, 5, -6, 7, 1}));
    std::istringstream in(out.str());
    Matrix4 back;
    ASSERT_TRUE(ReadMatrix4(in, back));
    EXPECT_TRUE(NearMatrix(back, m, 0.0f));
    EXPECT_EQ(TextOf(m), "[<2,0,1,0.5>,<1,3,0,0>,<0,1,4,0.25>,<5,-6,7,1>]");
    std::istringstream text(TextOf(m));
    // Starts from zeros, so each nonzero element that matches must have come from the text.
    Matrix4 read = Matrix4::ZeroMatrix();
    text >> read;
    EXPECT_TRUE(NearMatrix(read, m, 0.0f));
}

TEST(Matrix3, InverseDeterminantAndProducts)
{
    const Matrix3 m(2, 1, 0, 0, 3, 1, 1, 0, 4);
    // Expands along the first row: 2 · (3 · 4 − 1 · 0) − 1 · (0 · 4 − 1 · 1) = 25.
    EXPECT_FLOAT_EQ(m.Determinant(), 2 * 12 - 1 * (0 - 1) + 0);
    EXPECT_TRUE(NearMatrix(m * m.Inverse(), Matrix3()));
    // The second row is twice the first, so there is no inverse and the result is all zeros.
    EXPECT_TRUE(NearMatrix(Matrix3(1, 2, 3, 2, 4, 6, 0, 0, 1).Inverse(), Matrix3::ZeroMatrix(), 0.0f));
    const Vector3 v(1, 2, 3);
    // InverseTimes solves m·x = v for a column x, so multiplying by m again must return v.
    EXPECT_TRUE(Near(m.MultiplyColumn(m.InverseTimes(v)), v, 1e-5f));

    const Quat q(Vector3(0, 1, 1), 0.5f);
    EXPECT_TRUE(Near(v * Matrix3(q), q.Rotate(v)));
    EXPECT_TRUE(NearMatrix(Matrix3(Transform(q)), Matrix3(q)));
    EXPECT_TRUE(NearMatrix(Matrix3(Matrix4(q)), Matrix3(q)));
    Matrix3 rotated;
    rotated.Rotate(q);
    EXPECT_TRUE(NearMatrix(rotated, Matrix3(q)));
    // The rotating calls build on the current contents, so without this reset the turns would add
    // up.
    rotated.SetIdentity();
    rotated.RotateAxisAngle(Vector3(0, 1, 1), 0.5f);
    EXPECT_TRUE(NearMatrix(rotated, Matrix3(q)));
    rotated.SetIdentity();
    rotated.RotateEuler(Vector3(0.1f, 0.2f, 0.3f));
    EXPECT_TRUE(NearMatrix(rotated, Matrix3::FromEuler(Vector3(0.1f, 0.2f, 0.3f))));
}

TEST(Matrix3, TwoDimensionalAffineInverses)
{
    const float c = std::cos(0.7f), s = std::sin(0.7f);
    // A 2D affine map in row form: the upper left 2×2 block turns, the third row moves by (4, −3)
    // and the third column stays (0, 0, 1).
    const Matrix3 rigid(c, s, 0, -s, c, 0, 4, -3, 1);
    Matrix3 inverse = rigid;
    inverse.InvertRigid2();
    const Vector2 p(1.5f, 2.5f);
    EXPECT_TRUE(Near(inverse.TransformPoint2(rigid.TransformPoint2(p)), p, 1e-5f));
    EXPECT_TRUE(NearMatrix(rigid.AffineProduct2(inverse), Matrix3(), 1e-5f));

    // The block's rows now have length 2, so its inverse is the transpose divided by 2² = 4, and
    // the plain transpose of a rigid inverse would not do.
    const Matrix3 scaled(2 * c, 2 * s, 0, -2 * s, 2 * c, 0, 4, -3, 1);
    Matrix3 scaledInverse = scaled;
    scaledInverse.InvertScaled2();
    EXPECT_TRUE(Near(scaledInverse.TransformPoint2(scaled.TransformPoint2(p)), p, 1e-5f));
}

TEST(Matrix3, BinaryAndTextForms)
{
    const Matrix3 m(1, 2, 3, 4, 5, 6, 7, 8, 9.5f);
    std::ostringstream out;
    WriteMatrix3(out, m);
    EXPECT_EQ(out.str(), LittleEndianFloats({1, 2, 3, 4, 5, 6, 7, 8, 9.5f}));
    std::istringstream in(out.str());
    Matrix3 back;
    ASSERT_TRUE(ReadMatrix3(in, back));
    EXPECT_TRUE(NearMatrix(back, m, 0.0f));
    EXPECT_EQ(TextOf(m), "[<1,2,3>,<4,5,6>,<7,8,9.5>]");
    // Read from a literal rather than from TextOf, so the reader is tested without relying on the
    // writer.
    std::istringstream text("[<1,2,3>,<4,5,6>,<7,8,9.5>]");
    Matrix3 read;
    text >> read;
    EXPECT_TRUE(NearMatrix(read, m, 0.0f));
}
