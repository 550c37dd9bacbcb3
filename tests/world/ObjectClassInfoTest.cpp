/*
 * Checks the table of offsets kept by class name and how a projectile's target is turned into a
 * position. The table is shared, so a row added by a test is found by later lookups. A target
 * holds either a fixed point or a thing's id, and the id is looked up in the World passed with
 * each call.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "tests/world/WorldFixtures.h"
#include "world/ObjectClassInfo.h"
#include "world/ProjectileTarget.h"
#include "world/World.h"

using namespace worldtest;

TEST(ObjectClassInfoTest, GameRowsAndLookups)
{
    struct Case
    {
        const char* name;
        Vector3 offset;
    };
    const Case cases[] = {{"AAA", {0.97f, 0.0f, 2.28f}},       {"AAB", {6.99f, 0.0f, 3.2f}},
                          {"CCC", {0.0f, 0.0f, 35.0f}},        {"Floater1", {1.51f, 0.0f, 38.05f}},
                          {"Strider1", {53.0f, 0.0f, 101.0f}}, {"GunTower1", {24.0f, 0.0f, 18.0f}}};
    for (const Case& c : cases)
        EXPECT_TRUE(SameVector(*GetObjectClassInfo(c.name), c.offset)) << c.name;
    // Names must match whole and in case: "floater1" and "Floater" are refused although "Floater1"
    // exists. A miss throws, so the line after the lookup is reached only when a name was wrongly
    // found.
    for (const char* missing : {"ABA", "floater1", "Floater", ""})
    {
        try
        {
            GetObjectClassInfo(missing);
            ADD_FAILURE() << missing << " found";
        }
        catch (const std::runtime_error& error)
        {
            EXPECT_STREQ(error.what(), "ObjectClassInfo not found.");
        }
    }
}

TEST(ObjectClassInfoTest, AddingANameTwiceThrows)
{
    ObjectClassInfo* added = AddObjectClassInfo("TestModelOnce", 1, 2, 3, Vector3(4.0f, 5.0f, 6.0f));
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->mThird, 3);
    // The lookup returns the address of the offset inside the added row, not of a copy.
    EXPECT_EQ(GetObjectClassInfo("TestModelOnce"), &added->mOffset);
    try
    {
        AddObjectClassInfo("TestModelOnce", 0, 0, 0, Vector3(0.0f, 0.0f, 0.0f));
        ADD_FAILURE() << "added twice";
    }
    catch (const std::runtime_error& error)
    {
        EXPECT_STREQ(error.what(), "AddObjectClassInfo - Failed to add object class info to map.");
    }
    // The refused second add must not have replaced the first offset with zeros.
    EXPECT_TRUE(SameVector(*GetObjectClassInfo("TestModelOnce"), Vector3(4.0f, 5.0f, 6.0f)));
    EXPECT_THROW(AddObjectClassInfo("CCC", 0, 0, 0, Vector3(0.0f, 0.0f, 0.0f)), std::runtime_error);
}

TEST(ProjectileTargetTest, PointsAndThings)
{
    World world;
    GameThing* thing = MakeThing(12, 100.0f, 200.0f);
    thing->s.mCollisionCenter = Vector3(0.0f, 0.0f, 8.0f);
    thing->UpdateCollisionCenter();
    world.AddThing(thing);

    ProjectileTarget point;
    point.SetPoint(Vector3(-1.5f, 2.0f, 3.0f));
    Vector3 at(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(point.GetPosition(at, nullptr));
    EXPECT_TRUE(SameVector(at, Vector3(-1.5f, 2.0f, 3.0f)));

    ProjectileTarget target;
    target.SetThing(12);
    ASSERT_TRUE(target.GetPosition(at, &world));
    // The target is the collision centre, 8 above the thing's position, not the position itself.
    EXPECT_TRUE(SameVector(at, Vector3(100.0f, 200.0f, 8.0f)));
    EXPECT_FALSE(target.GetPosition(at, nullptr));

    world.RemoveThing(thing);
    world.Update(0.0f);
    // Marker values, to show that a failed lookup leaves the caller's vector untouched.
    at = Vector3(7.0f, 7.0f, 7.0f);
    EXPECT_FALSE(target.GetPosition(at, &world)) << "the thing is gone";
    EXPECT_TRUE(SameVector(at, Vector3(7.0f, 7.0f, 7.0f)));
}
