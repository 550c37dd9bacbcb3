// The interface's sprites in the world: which icon a queued order shows, where icons and the marks over
// a unit stand, and which of them are drawn for what is selected.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "ai/AI.h"
#include "ai/Patrol.h"
#include "common/renderer/Renderer.h"
#include "interface/GameInterface.h"
#include "server/ServerFacade.h"
#include "tests/interface/InterfaceFixture.h"
#include "tests/interface/InterfaceTestContext.h"
#include "tests/support/StubServer.h"
#include "things/Creature.h"
#include "tools/writers/ImageWriter.h"
#include "world/GroundQuery.h"
#include "world/Order.h"
#include "world/World.h"
#include "world/WorldDraw.h"

namespace
{
using interfacetest::InterfaceFixture;

TEST(WorldIcons, QueuedOrdersShowTheIconOfTheirTask)
{
    struct Case
    {
        int32_t code;
        int task;
    };
    // Attack, get rune, build, collect, guard a place, guard a thing, heal, move, patrol, scatter, hold;
    // stop, none, abort and the rune orders show nothing.
    const Case cases[] = {{1, 4},   {2, 3},   {3, 10},  {4, 14},  {6, 15},  {7, 11}, {8, 2},
                          {9, 17},  {10, 18}, {11, 17}, {18, 24}, {0, -1},  {5, -1}, {12, -1},
                          {13, -1}, {14, -1}, {15, -1}, {16, -1}, {17, -1}, {19, -1}, {-1, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(GameInterface::QueuedOrderTask(c.code), c.task) << c.code;
}

// Ground rising 1 unit in 2 along x.
class SlopedGround : public GroundQuery
{
public:
    float GetHeight(float x, float) const override { return x * 0.5f; }
    float GetFileHeight(float x, float y) const override { return GetHeight(x, y); }
    Vector3 GetFileNormal(float, float) const override { return Vector3(0.0f, 0.0f, 1.0f); }
    float GetWaterLevel() const override { return -100.0f; }
};

TEST(WorldIcons, AnIconStandsTowardTheEyeAboveTheGround)
{
    const SlopedGround ground;
    struct Case
    {
        Vector3 point;
        Vector3 eye;
        Vector3 expected;
    };
    const Case cases[] = {
        // Five units along the level line to the eye, five above the ground there.
        {{100.0f, 100.0f, 50.0f}, {100.0f, 300.0f, 50.0f}, {100.0f, 105.0f, 55.0f}},
        {{100.0f, 100.0f, 50.0f}, {-100.0f, 100.0f, 50.0f}, {95.0f, 100.0f, 52.5f}},
        // From above, the step toward the eye is mostly upward; the height is the ground's again.
        {{100.0f, 100.0f, 50.0f}, {100.0f, 103.0f, 54.0f}, {100.0f, 103.0f, 55.0f}},
        // The eye on the point: it stays where it is, lifted off the ground.
        {{40.0f, 10.0f, 0.0f}, {40.0f, 10.0f, 0.0f}, {40.0f, 10.0f, 25.0f}},
    };
    for (const Case& c : cases)
    {
        const Vector3 at = GameInterface::WorldIconPoint(c.point, c.eye, &ground);
        EXPECT_NEAR(at.Distance(c.expected), 0.0f, 1e-3f) << at.x << " " << at.y << " " << at.z;
    }
    // Without ground the height is the step's own.
    const Vector3 at = GameInterface::WorldIconPoint({0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 10.0f}, nullptr);
    EXPECT_NEAR(at.z, 5.0f, 1e-4f);
}

TEST(WorldIcons, MarksOverAUnitStandInARowAcrossTheView)
{
    VObject unit;
    unit.SetPosition(Vector3(200.0f, 300.0f, 10.0f));
    unit.mModelBounds.Set(Vector3(-3.0f, -3.0f, 0.0f), Vector3(3.0f, 3.0f, 12.0f));
    // Seen from the south (looking along +y) and from the east (looking along -x).
    struct Case
    {
        Vector3 eye;
        Vector3 leftOfView;
    };
    const Case cases[] = {{{200.0f, 100.0f, 80.0f}, {-1.0f, 0.0f, 0.0f}}, {{500.0f, 300.0f, 80.0f}, {0.0f, -1.0f, 0.0f}}};
    for (const Case& c : cases)
    {
        Vector3 army;
        Vector3 health;
        Vector3 digit;
        GameInterface::OverUnitPoints(unit, c.eye, army, health, digit);
        // The bar four units over the top of the box; the army colour on the eye's left, the number right.
        EXPECT_NEAR(health.Distance(Vector3(200.0f, 300.0f, 26.0f)), 0.0f, 1e-4f);
        EXPECT_NEAR(army.Distance(health + c.leftOfView * 5.0f), 0.0f, 1e-4f);
        EXPECT_NEAR(digit.Distance(health - c.leftOfView * 5.0f), 0.0f, 1e-4f);
    }
}

class LocalPlayerServer : public StubServer
{
public:
    explicit LocalPlayerServer(World* world) : StubServer(world) {}
    int32_t GetLocalPlayerIndex() override { return 1; }
};

// Sprites drawn in the 3D pass, counted by their triangles (two a sprite).
class WorldSpritesTest : public InterfaceFixture
{
protected:
    void SetUp() override
    {
        InterfaceFixture::SetUp();
        char name[32];
        const auto write = [](const char* file)
        {
            tools::ImagePixels pixels;
            pixels.width = 4;
            pixels.height = 4;
            pixels.bytes.assign(16, 1);
            ASSERT_TRUE(tools::WriteBmp8(file, pixels, {0x000000, 0x40C040}));
        };
        for (int army = 0; army < 5; ++army)
        {
            std::snprintf(name, sizeof(name), "army%d8.bmp", army);
            write(name);
        }
        for (int step = 0; step < 15; ++step)
        {
            std::snprintf(name, sizeof(name), "hb0%02d8.bmp", step);
            write(name);
        }
        for (int digit = 0; digit < 10; ++digit)
        {
            std::snprintf(name, sizeof(name), "hbnum0%d8.bmp", digit);
            write(name);
        }
        for (const char* icon : {"kMoveTo8.bmp", "kAttack8.bmp", "kGuard8.bmp", "kPatrol8.bmp"})
            write(icon);
        interfacetest::TestInterface().mWorld = &mWorld;
        mServer = std::make_unique<LocalPlayerServer>(&mWorld);
        InstallServerFacade();
        InstallAIBrains();
        gServer = mServer.get();
        MakeInterface();
        SetDrawEye(Vector3(0.0f, -200.0f, 100.0f));
    }

    void TearDown() override
    {
        gServer = nullptr;
        mServer.reset();
        InterfaceFixture::TearDown();
        interfacetest::TestInterface().mWorld = nullptr;
    }

    Creature* AddCreature(int32_t player, int hitPoints)
    {
        auto* creature = new Creature();
        creature->GameThing::s.mId = mNextId++;
        creature->GameThing::s.mPlayerId = player;
        creature->VObject::s.mPlacementFlags = VObject::kPlaceRecordFlag;
        creature->VObject::s.mTotalHitPoints = hitPoints;
        creature->VObject::s.mCurHitPoints = hitPoints / 2;
        mWorld.AddThing(creature);
        return creature;
    }

    template <typename Draw>
    uint32_t TrianglesOf(Draw draw)
    {
        Renderer& renderer = TheRenderer();
        const uint32_t before = renderer.mTrianglesThisFrame;
        draw();
        return renderer.mTrianglesThisFrame - before;
    }

    World mWorld;
    std::unique_ptr<LocalPlayerServer> mServer;
    int32_t mNextId = 10;
};

TEST_F(WorldSpritesTest, SelectedUnitsShowTheirArmyHealthAndGroup)
{
    auto* grouped = AddCreature(1, 100);
    grouped->mGroup = 3;
    auto* plain = AddCreature(2, 100);
    auto* unhurt = AddCreature(1, 0);
    const auto id = [](const GameThing* thing) { return static_cast<uint32_t>(thing->GetId()); };
    struct Case
    {
        std::vector<const GameThing*> selected;
        uint32_t sprites;
    };
    // Army, bar and number for a grouped unit; no number outside a group; no bar without hit points.
    const Case cases[] = {
        {{}, 0}, {{grouped}, 3}, {{plain}, 2}, {{unhurt}, 1}, {{grouped, plain, unhurt}, 6},
    };
    for (const Case& c : cases)
    {
        mInterface->CancelOrClearSelection();
        for (const GameThing* thing : c.selected)
            mInterface->ToggleSelection(id(thing));
        EXPECT_EQ(TrianglesOf([&] { mInterface->DrawUnitSprites(); }), 2 * c.sprites) << c.selected.size();
    }
}

TEST_F(WorldSpritesTest, QueuedOrdersAndTasksShowTheirIcons)
{
    auto* creature = AddCreature(1, 100);
    creature->MakeBrain();
    AI* brain = AsAI(creature->GetBrain());
    ASSERT_NE(brain, nullptr);
    for (int32_t code : {OrderMove, OrderAttack, OrderNone, OrderPatrol})
    {
        auto order = std::make_unique<Order>();
        order->code = code;
        order->position = Vector3(50.0f, 60.0f, 0.0f);
        brain->QueueOrder(std::move(order));
    }
    // Move, attack and patrol have icons; the order of no kind has none.
    const uint32_t queued = TrianglesOf([&] { mInterface->DrawQueueIcons(*creature); });
    EXPECT_EQ(queued, 2u * 3u);
    // A patrol under way shows an icon at each of its waypoints.
    brain->AddTask(std::make_unique<Patrol>(
        brain, creature->GetId(),
        std::vector<Vector3>{Vector3(10.0f, 10.0f, 0.0f), Vector3(90.0f, 10.0f, 0.0f), Vector3(90.0f, 90.0f, 0.0f)},
        true));
    EXPECT_EQ(TrianglesOf([&] { mInterface->DrawQueueIcons(*creature); }), 2u * (3u + 3u));
    // A unit burning under damage over time shows none.
    creature->StartDamageOverTime();
    EXPECT_EQ(TrianglesOf([&] { mInterface->DrawQueueIcons(*creature); }), 0u);
}
}  // namespace
