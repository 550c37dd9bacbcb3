// Formation layouts: hand-computed places for each formation, turning by the avatar's heading, squares
// of many units, and the filtering of ids to the world's creatures.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "interface/FormationLayout.h"
#include "tests/interface/InterfaceTestContext.h"
#include "world/GameThing.h"
#include "world/World.h"

namespace
{
// Held as a float, so its sine and cosine leave a tiny residue where exact values are expected;
// the checks below round or allow a tolerance for that reason.
constexpr float kHalfPi = 1.57079632679f;
// No coordinate is zero, so places that ignored the target or lost its height would not match.
const Vector3 kTarget(100.0f, 200.0f, 7.0f);

// Offsets from the target, with heading h = -pi/2 so that the line formations (turned by h + pi/2)
// lie along x unturned.
std::vector<std::pair<float, float>> Offsets(int formation, const std::vector<float>& radii, float heading)
{
    std::vector<std::pair<float, float>> offsets;
    for (const Vector3& p : FormationPositions(formation, radii, heading, kTarget))
    {
        // The target's height is expected for each place, which is why the returned pairs can drop
        // z.
        EXPECT_FLOAT_EQ(p.z, kTarget.z);
        offsets.emplace_back(std::round((p.x - kTarget.x) * 100.0f) / 100.0f,
                             std::round((p.y - kTarget.y) * 100.0f) / 100.0f);
    }
    return offsets;
}

using Offs = std::vector<std::pair<float, float>>;

// Neighbours in a line stand their two radii plus 3 apart, going right and left of the first in
// turn. Radii 5, 2, 4 put the second at 5 + 2 + 3 = 10 and the third at -(5 + 4 + 3) = -12. The
// column runs back from its leader: 10 + 5 + 3 = 18, then 18 + 5 + 5 + 3 = 31. The circle's case
// has heading 1 and still expects places on the axes, so the heading does not turn it.
TEST(FormationLayoutTest, PlacesOfEachFormation)
{
    const struct
    {
        const char* name;
        int formation;
        std::vector<float> radii;
        float heading;
        // One offset per unit, in the order of the radii; an empty list means that no places may
        // come back.
        Offs expected;
    } cases[] = {
        {"line of radius 10", kFormationLine, {10, 10, 10, 10, 10}, -kHalfPi,
         {{0, 0}, {23, 0}, {-23, 0}, {46, 0}, {-46, 0}}},
        {"line of mixed radii", kFormationLine, {5, 2, 4}, -kHalfPi, {{0, 0}, {10, 0}, {-12, 0}}},
        {"line turned a quarter", kFormationLine, {10, 10, 10}, 0.0f, {{0, 0}, {0, 23}, {0, -23}}},
        {"column", kFormationColumn, {10, 5, 5}, 0.0f, {{0, 0}, {-18, 0}, {-31, 0}}},
        {"wedge", kFormationWedge, {10, 10, 10, 10}, -kHalfPi, {{0, 0}, {23, 13}, {-23, 36}, {46, 36}}},
        // S = 7 + 3, g = 24: a 2 x 2 square.
        {"square of four", kFormationSquare, {7, 2, 2, 2}, -kHalfPi, {{0, 0}, {48, 0}, {0, 24}, {48, 24}}},
        {"square of five", kFormationSquare, {7, 2, 2, 2, 2}, -kHalfPi,
         {{0, 0}, {48, 0}, {-48, 0}, {0, 24}, {48, 24}}},
        {"circle of four", kFormationCircle, {7, 2, 2, 2}, 1.0f, {{40, 0}, {0, 40}, {-40, 0}, {0, -40}}},
        {"one unit in a line", kFormationLine, {4}, 0.3f, {{0, 0}}},
        {"unknown formation", 5, {4, 4}, 0.0f, {}},
        {"negative formation", -1, {4, 4}, 0.0f, {}},
        {"nobody", kFormationSquare, {}, 0.0f, {}},
    };
    for (const auto& c : cases)
    {
        const Offs got = Offsets(c.formation, c.radii, c.heading);
        // Fatal because the loop below indexes both lists by the size of got; for the cases that
        // expect nothing it is the whole check.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_NEAR(got[i].first, c.expected[i].first, 0.02f) << c.name << " unit " << i;
            EXPECT_NEAR(got[i].second, c.expected[i].second, 0.02f) << c.name << " unit " << i;
        }
    }
}

// The row length is the square root of the count, rounded up: five units stand as three and two in
// the table above, 225 as 15 x 15, and 226 need 16 across, for which 15 rows are enough (16 x 15 =
// 240).
TEST(FormationLayoutTest, SquaresHaveDistinctPlacesAtEverySize)
{
    // 225 units fill a 15 x 15 square; one more starts a sixteenth row rather than losing the order.
    for (int n : {225, 226})
    {
        const std::vector<float> radii(static_cast<size_t>(n), 1.0f);
        const std::vector<Vector3> places = FormationPositions(kFormationSquare, radii, -kHalfPi, kTarget);
        ASSERT_EQ(places.size(), radii.size()) << n;
        std::set<std::pair<int, int>> distinct;
        std::set<int> rows, columns;
        for (const Vector3& p : places)
        {
            // Compared as whole numbers, since float residue from the turn would otherwise split
            // one column into several entries of the set.
            const int x = static_cast<int>(std::lround(p.x - kTarget.x));
            const int y = static_cast<int>(std::lround(p.y - kTarget.y));
            distinct.insert({x, y});
            columns.insert(x);
            rows.insert(y);
        }
        EXPECT_EQ(distinct.size(), places.size()) << n;
        EXPECT_EQ(columns.size(), n == 225 ? 15u : 16u) << n;
        EXPECT_EQ(rows.size(), 15u) << n;
    }
}

TEST(FormationLayoutTest, OnlyCreaturesOfTheWorldAreLaidOut)
{
    World world;
    // The layout finds its creatures through this shared pointer, here aimed at a local world.
    interfacetest::TestInterface().mWorld = &world;
    const auto add = [&](int32_t id, uint32_t kind, float radius)
    {
        GameThing* thing = new GameThing();
        thing->s.mId = id;
        thing->mKind |= kind;
        thing->s.mCollisionRadius = radius;
        world.AddThing(thing);
    };
    add(1, ThingKind::Creature, 10.0f);
    // Its radius of 50 differs from the creatures' 10, so counting it would change the spacing as
    // well as the order.
    add(2, ThingKind::Building, 50.0f);
    add(3, ThingKind::Creature, 10.0f);
    const uint32_t ids[] = {1, 2, 99, 3};
    const std::vector<FormationPlace> places = LayOutFormation(kFormationLine, ids, 4, kTarget, -kHalfPi);
    // Cleared before the first fatal check, which could otherwise leave the test early with the
    // pointer aimed at a destroyed world.
    interfacetest::TestInterface().mWorld = nullptr;
    ASSERT_EQ(places.size(), 2u);
    EXPECT_EQ(places[0].id, 1u);
    EXPECT_EQ(places[1].id, 3u);
    // The building and the vanished id take no turn: creature 3 is the first to go right.
    EXPECT_NEAR(places[1].position.x - kTarget.x, 23.0f, 0.01f);
    // The same ids now give nothing, as there is no world to look them up in.
    EXPECT_TRUE(LayOutFormation(kFormationLine, ids, 4, kTarget, 0.0f).empty());
}
}  // namespace
