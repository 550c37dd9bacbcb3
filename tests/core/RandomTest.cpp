/*
 * Checks the random helpers against a generator whose sequence is known from its seed. All of them
 * draw from one shared state, so each test seeds first and the order of calls decides the values.
 * SeedGiving works backwards from a wanted draw, which lets the extreme results be tested exactly
 * instead of waited for.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>

#include "core/Random.h"

namespace
{
// The seed whose next Rand() is `value` (the generator's step run backwards).
uint32_t SeedGiving(int value)
{
    uint32_t inverse = 214013u;  // Newton's iteration for the inverse modulo 2^32
    // An odd number is its own inverse modulo 8, so the start has 3 correct bits. Each round
    // doubles them to 6, 12, 24 and 48, which passes 32 with a round to spare.
    for (int i = 0; i < 5; ++i)
        inverse *= 2u - 214013u * inverse;
    // The draw is taken from the bits above the low sixteen, so those may be anything and are left
    // zero.
    const uint32_t next = static_cast<uint32_t>(value) << 16;
    return (next - 2531011u) * inverse;
}

TEST(Random, SeedOneGivesTheClassicSequence)
{
    SeedRand(1);
    for (int expected : {41, 18467, 6334, 26500, 19169})
        EXPECT_EQ(Rand(), expected);

    Random::Seed(1);
    EXPECT_EQ(Random::GetSeed(), 1u);
    EXPECT_EQ(RandomRaw(), 41);
    EXPECT_EQ(RandomRaw(), 18467);
}

TEST(Random, EveryHelperDrawsFromTheOneSequence)
{
    Random::Seed(1);
    EXPECT_EQ(Rand(), 41);
    EXPECT_EQ(RandomBool(), 18467 & 1);
    // Each helper uses up exactly one draw; a second one here would shift the 26500 expected next.
    EXPECT_EQ(RandomInt(0, 9), 6334 % 10);
    EXPECT_EQ(Rand(), 26500);
}

TEST(Random, UnitFloatSpansZeroToOneExactly)
{
    SeedRand(SeedGiving(32767));
    EXPECT_EQ(Random::UnitFloat(), 1.0f);
    SeedRand(SeedGiving(0));
    EXPECT_EQ(Random::UnitFloat(), 0.0f);

    SeedRand(SeedGiving(32767));
    EXPECT_EQ(Random::Spread(10.0f, 2.0f), 12.0f);
    SeedRand(SeedGiving(0));
    EXPECT_EQ(Random::Spread(10.0f, 2.0f), 8.0f);
    SeedRand(SeedGiving(32767));
    // The highest draw gives the larger bound even when the bounds come in reverse.
    EXPECT_EQ(Random::Range(3.0f, -1.0f), 3.0f);
}

TEST(Random, HelpersStayInTheirRanges)
{
    Random::Seed(12345);
    std::set<int> ints;
    std::set<int> bools;
    for (int i = 0; i < 2000; ++i)
    {
        const int n = RandomInt(5, 2);
        ASSERT_GE(n, 2);
        ASSERT_LE(n, 5);
        ints.insert(n);
        const float r = Random::Range(1.0f, 0.0f);
        ASSERT_GE(r, 0.0f);
        ASSERT_LE(r, 1.0f);
        const float s = Random::Spread(-4.0f, 0.5f);
        ASSERT_GE(s, -4.5f);
        ASSERT_LE(s, -3.5f);
        bools.insert(RandomBool());
        const int raw = RandomRaw();
        ASSERT_GE(raw, 0);
        ASSERT_LE(raw, 32767);
    }
    // 2000 draws are enough to meet all four values, both bounds included.
    EXPECT_EQ(ints, (std::set<int>{2, 3, 4, 5}));
    EXPECT_EQ(bools, (std::set<int>{0, 1}));
    EXPECT_EQ(RandomInt(7, 7), 7);
}

TEST(Random, WholeIntRangeDoesNotDivideByZero)
{
    Random::Seed(1);
    // The range holds 2^32 values, a count that wraps to 0 in 32 bits. The raw draw, 41 and then
    // 18467, is added to the lower bound instead.
    EXPECT_EQ(RandomInt(INT_MIN, INT_MAX), INT_MIN + 41);
    EXPECT_EQ(RandomInt(INT_MAX, INT_MIN), INT_MIN + 18467);
}
}  // namespace
