// A visible thing's collision centre: its position plus the collision offset turned by its orientation,
// the turn kept while the orientation and the offset stay.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>

#include "world/VObject.h"

namespace
{
// Stricter than ==: 0 and -0 differ here, and a NaN matches itself when its bits are the same. A
// kept result has to be exactly what a new calculation gives, not just close to it.
bool SameBitsAs(const Vector3& a, const Vector3& b)
{
    return std::bit_cast<uint32_t>(a.x) == std::bit_cast<uint32_t>(b.x) &&
           std::bit_cast<uint32_t>(a.y) == std::bit_cast<uint32_t>(b.y) &&
           std::bit_cast<uint32_t>(a.z) == std::bit_cast<uint32_t>(b.z);
}

// Works the centre out from the present fields with nothing kept, as the reference for the thing's
// own value.
Vector3 FreshCentre(const VObject& thing)
{
    return thing.GetPosition() + thing.VObject::s.mOrientation.Rotate(thing.GameThing::s.mCollisionCenter);
}
}  // namespace

TEST(CollisionCentreTest, EachChangeOfItsInputsIsFollowed)
{
    VObject thing;
    thing.GameThing::s.mCollisionCenter = Vector3(3.0f, -2.0f, 30.0f);
    thing.VObject::s.mOrientation = Quat(Vector3(0.0f, 0.0f, 1.0f), 0.7f);
    thing.SetPosition(Vector3(100.0f, 200.0f, 5.0f));
    // No UpdateCollisionCenter call comes first, so the centre must already be right after
    // SetPosition.
    ASSERT_TRUE(SameBitsAs(thing.GetWorldCollisionCenter(), FreshCentre(thing)));

    struct Step
    {
        const char* what;
        std::function<void(VObject&)> change;
    };
    // The changes add up on one thing: "tilted" turns what "turned" left, and the doubled
    // quaternion is the tilted one. Going back to the first turn comes after the offset is zero,
    // so a turned offset kept from earlier must not reappear.
    const Step steps[] = {
        {"moved", [](VObject& t) { t.SetPosition(Vector3(130.0f, 190.0f, 6.0f)); }},
        {"turned", [](VObject& t) { t.VObject::s.mOrientation = Quat(Vector3(0.0f, 0.0f, 1.0f), -1.2f); }},
        {"tilted", [](VObject& t)
         { t.VObject::s.mOrientation = Quat(Vector3(1.0f, 0.0f, 0.0f), 0.3f) * t.VObject::s.mOrientation; }},
        {"a larger offset", [](VObject& t) { t.GameThing::s.mCollisionCenter = Vector3(3.0f, -2.0f, 45.0f); }},
        {"a quaternion of another length, the same turn",
         [](VObject& t)
         {
             const Quat q = t.VObject::s.mOrientation;
             t.VObject::s.mOrientation = Quat(2.0f * q.x, 2.0f * q.y, 2.0f * q.z, 2.0f * q.w);
         }},
        {"no orientation at all", [](VObject& t) { t.VObject::s.mOrientation = Quat(0.0f, 0.0f, 0.0f, 0.0f); }},
        {"no offset", [](VObject& t) { t.GameThing::s.mCollisionCenter = Vector3(0.0f, 0.0f, 0.0f); }},
        {"the first turn again", [](VObject& t) { t.VObject::s.mOrientation = Quat(Vector3(0.0f, 0.0f, 1.0f), 0.7f); }},
        {"nothing changed", [](VObject&) {}},
    };
    for (const Step& step : steps)
    {
        step.change(thing);
        // Most steps write the fields directly, which tells the thing nothing, so the update has
        // to be asked for.
        thing.UpdateCollisionCenter();
        EXPECT_TRUE(SameBitsAs(thing.GetWorldCollisionCenter(), FreshCentre(thing))) << step.what;
    }
}

TEST(CollisionCentreTest, ACopyTurnsItsOwnOffset)
{
    VObject thing;
    thing.GameThing::s.mCollisionCenter = Vector3(0.0f, 5.0f, 20.0f);
    thing.VObject::s.mOrientation = Quat(Vector3(0.0f, 0.0f, 1.0f), 1.1f);
    thing.SetPosition(Vector3(10.0f, 10.0f, 0.0f));
    // The clone is made after the original has worked out its centre, so anything kept for that
    // turn may come along with the copy. The copy must still follow its own orientation once that
    // changes.
    std::unique_ptr<GameThing> copy(thing.Clone());
    ASSERT_NE(copy, nullptr);
    auto& visible = static_cast<VObject&>(*copy);
    visible.VObject::s.mOrientation = Quat(Vector3(0.0f, 1.0f, 0.0f), 0.4f);
    visible.SetPosition(Vector3(50.0f, 60.0f, 7.0f));
    EXPECT_TRUE(SameBitsAs(visible.GetWorldCollisionCenter(), FreshCentre(visible)));
    // Updating the original last shows that the copy's new turn hasn't reached it.
    thing.UpdateCollisionCenter();
    EXPECT_TRUE(SameBitsAs(thing.GetWorldCollisionCenter(), FreshCentre(thing)));
}
