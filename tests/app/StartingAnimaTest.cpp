/*
 * Pins the three starting amounts per level: level 1 gives 1000, 500 and 250, levels 2 and 3 each
 * shift that row one place left, and levels 0, 4 and -1 give zeros.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "app/StartingAnima.h"

namespace
{
TEST(StartingAnima, AmountsByLevel)
{
    struct Case
    {
        int level;
        std::array<float, 3> amounts;
    };
    for (const Case& c : std::vector<Case>{{0, {0, 0, 0}},
                                           {1, {1000, 500, 250}},
                                           {2, {500, 250, 0}},
                                           {3, {250, 0, 0}},
                                           {4, {0, 0, 0}},
                                           {-1, {0, 0, 0}}})
        EXPECT_EQ(StartingAnima(c.level), c.amounts) << c.level;
}
}  // namespace
