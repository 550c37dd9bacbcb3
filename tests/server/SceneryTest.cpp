/*
 * Checks how Scenery keeps its heading, carries its state through messages and takes its spray
 * along when removed, and how the class factory finds classes. State goes out through one message
 * into a Buffer, which is rewound and read into a second object. The removal check needs a live
 * server and a world holding the spray.
 */
#include <gtest/gtest.h>

#include "core/Buffer.h"
#include "tests/support/LiveServer.h"
#include "world/ClassFactory.h"
#include "world/Scenery.h"
#include "world/World.h"

TEST(SceneryTest, HeadingsWrapByWholeTurnsAndKeepAFullTurnAndTheThingStandsUpright)
{
    struct Case
    {
        float heading;
        float stored;
    };
    // 7 loses one turn and -0.5 gains one, but exactly one full turn is kept and does not become
    // 0.
    const Case cases[] = {
        {7.0f, 7.0f - 6.2831855f}, {-0.5f, 5.7831855f}, {6.2831855f, 6.2831855f}, {1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        Scenery scenery;
        scenery.SetHeading(c.heading);
        EXPECT_FLOAT_EQ(scenery.s.mHeading, c.stored) << c.heading;
        const Vector3 up = scenery.s.mOrientation.Rotate(Vector3(0.0f, 0.0f, 1.0f));
        EXPECT_NEAR(up.z, 1.0f, 1e-5f);
    }
}

TEST(SceneryTest, StateRoundTripsAndItsRemovalAsksForItsSprayOnly)
{
    World world;
    testsupport::LiveServer server(world);
    Scenery scenery;
    scenery.mSprayParameter = 3;
    scenery.mDeathEffect = 2;
    scenery.mReserved = 9;
    scenery.mSprayId = 41;
    for (uint32_t write : {ThingMsgWriteState, ThingMsgSave})
    {
        Buffer state(4096);
        scenery.HandleMessage(write, &state, 0);
        const uint16_t length = state.GetLength();
        state.Rewind();
        Scenery copy;
        // Each write message is followed by its read message, so adding 1 gives the matching one.
        copy.HandleMessage(write + 1, &state, 0);
        EXPECT_EQ(state.GetLength(), length);
        EXPECT_EQ(copy.mSprayParameter, 3);
        EXPECT_EQ(copy.mDeathEffect, 2);
        EXPECT_EQ(copy.mReserved, 9u);
        // Only a saved game carries the spray id; the plain state leaves it at 0.
        EXPECT_EQ(copy.mSprayId, write == ThingMsgSave ? 41 : 0);
    }

    // The spray id goes; a spray id of 0 asks for nothing.
    auto* spray = new Scenery();
    spray->GameThing::s.mId = 41;
    world.AddThing(spray);
    // Scenery knows its spray only by the id 41, so it must be found through the world.
    scenery.HandleMessage(ThingMsgRemoved, nullptr, 0);
    EXPECT_FALSE(spray->IsActive());
    Scenery plain;
    plain.HandleMessage(ThingMsgRemoved, nullptr, 0);
}

TEST(SceneryTest, TheFactoryKnowsEveryRowAndMakesTheClassesThatExist)
{
    EXPECT_EQ(GetThingClassCount(), 60);
    EXPECT_STREQ(GetThingClassName(59), "Halo");
    EXPECT_EQ(CreateThingByName("TERMINATOR"), nullptr);
    std::unique_ptr<GameThing> scenery(CreateThingByName("scenery"));
    ASSERT_NE(scenery, nullptr);
    EXPECT_TRUE(scenery->IsKind(Scenery::kKindBit));
    std::unique_ptr<GameThing> fountain(CreateThingOfClass(1));
    ASSERT_NE(fountain, nullptr);
    EXPECT_TRUE(fountain->IsKind(0x8000));
    EXPECT_FALSE(RegisterThingClass("NoSuchClass", nullptr));
}
