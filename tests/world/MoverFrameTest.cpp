// A mover walking on the ground keeps the frame, tilt and rotation factors worked out from where it stood:
// through every change of what they come from, its step is the one a mover without them takes.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>

#include "tests/world/ThingFixtures.h"
#include "world/Mover.h"
#include "world/ThingMessage.h"

namespace
{
using thingtest::PlaneGround;
using thingtest::ScopedGround;

// Stricter than comparing floats with ==: 0.0 and -0.0 count as different, and so does a result
// that is off by one rounding step.
bool SameBitsAs(const Vector3& a, const Vector3& b)
{
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

void Tick(Mover& mover, float seconds)
{
    mover.HandleMessage(ThingMsgTick, &seconds, 0);
}
}  // namespace

// Two movers take each step from the same state, one holding what earlier ticks left behind and
// one newly cloned; any difference means something kept was used after its inputs had changed.
TEST(MoverFrameTest, AKeptFrameStepsAsAFreshOne)
{
    PlaneGround sloped;
    sloped.mSlopeX = 0.3f;
    sloped.mSlopeY = -0.1f;
    PlaneGround other;
    other.mSlopeY = 0.2f;
    ScopedGround scoped(&sloped);

    Mover mover;
    mover.VObject::s.mPlacementFlags = VObject::kPlaceOnGround;
    mover.mAcceleration = 400.0f;
    mover.s.mMaxSpeed = 80.0f;
    mover.s.mCurSpeed = 60.0f;
    mover.VObject::s.mHeading = 0.4f;
    mover.SetPosition(Vector3(100.0f, 100.0f, 0.0f));

    struct Step
    {
        const char* what;
        std::function<void(Mover&)> change;
    };
    // The steps build on each other, so their order matters. Going away and back, as the heading
    // does from 0.4 to -1.3 to 0.4, catches values kept from the first visit that no longer fit
    // the new position. The first ground returns with the steeper slope of 0.6.
    const Step steps[] = {
        {"walking on", [](Mover&) {}},
        {"walking on again", [](Mover&) {}},
        {"turned", [](Mover& m) { m.VObject::s.mHeading = -1.3f; }},
        {"turned back", [](Mover& m) { m.VObject::s.mHeading = 0.4f; }},
        {"the ground steeper", [&](Mover&) { sloped.mSlopeX = 0.6f; }},
        {"another ground", [&](Mover&) { SetGroundQuery(&other); }},
        {"the first ground again", [&](Mover&) { SetGroundQuery(&sloped); }},
        {"quicker to speed up", [](Mover& m) { m.mAcceleration = 900.0f; }},
        {"stopping", [](Mover& m) { m.s.mCurSpeed = 0.0f; }},
        {"standing", [](Mover&) {}},
        {"set down elsewhere", [](Mover& m) { m.SetPosition(Vector3(-40.0f, 300.0f, 0.0f)); }},
    };
    for (const Step& step : steps)
    {
        // The change comes before the clone, so both movers start the tick with the same inputs.
        step.change(mover);
        // A copy starts without anything kept.
        std::unique_ptr<GameThing> copy(mover.Clone());
        ASSERT_NE(copy, nullptr);
        // Clone hands back a GameThing pointer; the cast relies on a Mover cloning itself as a
        // Mover.
        auto& fresh = static_cast<Mover&>(*copy);
        Tick(mover, 0.05f);
        Tick(fresh, 0.05f);
        EXPECT_TRUE(SameBitsAs(mover.GetVelocity(), fresh.GetVelocity())) << step.what;
        EXPECT_TRUE(SameBitsAs(mover.GetPosition(), fresh.GetPosition())) << step.what;
    }
}
