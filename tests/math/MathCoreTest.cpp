/*
 * Runs the scalar helpers over tables of edge values and checks how a failed MATH_CHECK reports
 * itself. The tolerance, the floating-point rounding mode and the throw switch outlive the call
 * that sets them, so a test that changes one puts it back before it ends. The last two tests open
 * a log capture before their first check, because they compare what the check wrote.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <limits>

#include "common/math/MathCore.h"
#include "tests/support/TempDir.h"

TEST(MathCore, IsZeroBoundIsInclusiveAndComparedInDouble)
{
    // As a double, 0.0001f is about 0.0000999999975, so it falls within a bound of 0.0001, while
    // 0.00011f does not. NaN fails the comparison and so is not zero.
    struct Case
    {
        float value;
        bool zero;
    } cases[] = {{0.0f, true},       {0.0001f, true}, {-0.0001f, true},  {0.00011f, false},
                 {-0.00011f, false}, {1e-30f, true},  {INFINITY, false}, {NAN, false}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(IsZero(c.value), c.zero) << c.value;
    }
}

TEST(MathCore, ToleranceCanBeChanged)
{
    // Other tests read the same tolerance, so the old value is restored. The last check proves it:
    // 0.4 counts as zero only under 0.5.
    const double old = GetTolerance();
    SetTolerance(0.5);
    EXPECT_TRUE(IsZero(0.4f));
    SetTolerance(old);
    EXPECT_FALSE(IsZero(0.4f));
}

TEST(MathCore, RoundFloatToIntRoundsHalfToEvenAndSaturates)
{
    // Ties go to the even neighbour, so 1.5 and 2.5 both give 2. 2.4999998f is the float just
    // below a tie. Out-of-range values must be clamped first, since C++ leaves their conversion to
    // int undefined.
    struct Case
    {
        float value;
        int32_t expected;
    } cases[] = {{0.5f, 0},
                 {1.5f, 2},
                 {2.5f, 2},
                 {-0.5f, 0},
                 {-1.5f, -2},
                 {-2.5f, -2},
                 {2.4999998f, 2},
                 {-7.6f, -8},
                 {123456.7f, 123457},
                 {3e9f, std::numeric_limits<int32_t>::max()},
                 {-3e9f, std::numeric_limits<int32_t>::min()},
                 {INFINITY, std::numeric_limits<int32_t>::max()},
                 {-INFINITY, std::numeric_limits<int32_t>::min()},
                 {NAN, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(RoundFloatToInt(c.value), c.expected) << c.value;
    }
}

TEST(MathCore, TruncateFloatToIntCutsTowardZeroAndSaturates)
{
    // 2147483520 is the largest float below 2^31 and must pass unclamped; −2^31 is itself a valid
    // int32_t.
    struct Case
    {
        float value;
        int32_t expected;
    } cases[] = {{0.9f, 0},
                 {-0.9f, 0},
                 {2.7f, 2},
                 {-2.7f, -2},
                 {123456.7f, 123456},
                 {2147483520.0f, 2147483520},
                 {-2147483648.0f, std::numeric_limits<int32_t>::min()},
                 {-2.76e9f, std::numeric_limits<int32_t>::min()},
                 {3e9f, std::numeric_limits<int32_t>::max()},
                 {INFINITY, std::numeric_limits<int32_t>::max()},
                 {-INFINITY, std::numeric_limits<int32_t>::min()},
                 {NAN, 0}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(TruncateFloatToInt(c.value), c.expected) << c.value;
    }
}

TEST(MathCore, RoundFloatToIntFollowsTheCurrentRoundingMode)
{
    const int old = std::fegetround();
    std::fesetround(FE_DOWNWARD);
    EXPECT_EQ(RoundFloatToInt(2.7f), 2);
    EXPECT_EQ(RoundFloatToInt(-2.2f), -3);
    // The half-to-even table above holds only in the default mode, so a leftover FE_DOWNWARD would
    // break it.
    std::fesetround(old);
}

TEST(MathCore, BetweenAndSignHelpers)
{
    // The value comes first; the bounds are inclusive and may come in either order.
    EXPECT_TRUE(IsBetween(1.0f, 1.0f, 2.0f));
    EXPECT_TRUE(IsBetween(1.5f, 2.0f, 1.0f));
    EXPECT_FALSE(IsBetween(2.5f, 2.0f, 1.0f));
    EXPECT_EQ(SignOfDifference(3.0f, 1.0f), 1);
    EXPECT_EQ(SignOfDifference(1.0f, 3.0f), -1);
    EXPECT_EQ(SignOfDifference(2.0f, 2.0f), 0);
    EXPECT_EQ(MinOf(1.0f, 1.0f), 1.0f);
    EXPECT_EQ(MinOf(2.0f, 1.0f), 1.0f);
}

TEST(MathCore, FailedCheckLogsOneLineAndGoesOn)
{
    testsupport::LogCapture log;
    const int value = 3;
    const bool passed = MATH_CHECK(value == 4);
    // Must stay directly below the MATH_CHECK line, as the −1 yields that line's number.
    const int line = __LINE__ - 1;
    EXPECT_FALSE(passed);
    const std::string expected = std::string("File: ") + __FILE__ + "\tLine#: " + std::to_string(line) +
                                 " : Assertion Failed: value == 4";
    EXPECT_TRUE(log.Contains(expected)) << log.Text();

    log.Reset();
    EXPECT_TRUE(MATH_CHECK(value == 3));
    EXPECT_EQ(log.Text(), "");
}

TEST(MathCore, ThrowSwitchRaisesAssertException)
{
    testsupport::LogCapture log;
    SetAssertThrows(true);
    try
    {
        MATH_CHECK(1 + 1 == 3);
        ADD_FAILURE() << "no exception";
    }
    catch (const AssertException& e)
    {
        EXPECT_STREQ(e.mExpression, "1 + 1 == 3");
        EXPECT_STREQ(e.mFile, __FILE__);
        EXPECT_GT(e.mLine, 0);
    }
    // Placed after the catch block so that it runs whether or not the exception came.
    SetAssertThrows(false);
    EXPECT_TRUE(log.Contains("Assertion Failed: 1 + 1 == 3"));
    EXPECT_FALSE(MATH_CHECK(1 + 1 == 3));
}
