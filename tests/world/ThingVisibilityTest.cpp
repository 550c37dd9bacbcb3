// A thing is in view when the centre of its ground square or one of the square's corners is, as the
// ground answers for each point.
#include <gtest/gtest.h>

#include <vector>

#include "tests/world/ThingFixtures.h"
#include "tests/world/WorldTestContext.h"
#include "world/GameThing.h"
#include "world/World.h"

namespace
{
// A ground that sees only the points it is given, and notes every point it is asked about.
class SpotGround : public thingtest::PlaneGround
{
public:
    bool IsPointVisible(const Vector3& point) const override
    {
        asked.push_back(point);
        for (const Vector3& spot : spots)
            if (spot.x == point.x && spot.y == point.y)
                return true;
        return false;
    }
    std::vector<Vector3> spots;
    mutable std::vector<Vector3> asked;
};

TEST(ThingVisibilityTest, TheCentreOrAnyCornerOfTheThingsSquareIsEnough)
{
    World world;
    SpotGround ground;
    thingtest::ScopedGround scopedGround(&ground);
    GameThing thing;
    thing.SetPosition(Vector3(100.0f, 200.0f, 5.0f));
    thing.s.mCollisionRadius = 8.0f;
    struct Case
    {
        const char* name;
        std::vector<Vector3> spots;
        bool seen;
        size_t asked;  // points asked before the answer
    };
    const Case cases[] = {
        {"nothing in view", {}, false, 5},
        {"the centre", {{100, 200, 0}}, true, 1},
        {"the corner up and right", {{108, 208, 0}}, true, 2},
        {"the corner up and left", {{92, 208, 0}}, true, 3},
        {"the corner down and left", {{92, 192, 0}}, true, 4},
        {"the corner down and right", {{108, 192, 0}}, true, 5},
        {"the middle of an edge only", {{108, 200, 0}, {100, 192, 0}}, false, 5},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ground.spots = c.spots;
        ground.asked.clear();
        EXPECT_EQ(world.IsThingVisible(&thing), c.seen);
        EXPECT_EQ(ground.asked.size(), c.asked);
        for (const Vector3& point : ground.asked)
            EXPECT_EQ(point.z, 5.0f) << "at the thing's height";
    }
}
}  // namespace
