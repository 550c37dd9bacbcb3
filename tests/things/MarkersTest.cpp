/*
 * Checks map markers and the things that act with them: areas, paths, spawn and observer points,
 * script handlers, runes, crystals and the mother ship. Marker shapes are tested from the bytes
 * up: a base record and the class's own fields are joined in one stream and handed to a newly made
 * thing as a message. The other tests spawn things, set their fields directly, then ask the world
 * or tick the thing and look at what changed. Most share the fixture's world; the script test
 * builds its own world and server.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "server/ScenarioScript.h"
#include "tests/things/ThingsFixture.h"
#include "tests/world/ThingFixtures.h"
#include "things/BuildingKinds.h"
#include "things/Creature.h"
#include "things/Markers.h"
#include "things/Rune.h"
#include "things/SceneryKinds.h"
#include "tools/writers/ScriptSectionWriter.h"
#include "tools/writers/UnitRecordWriters.h"
#include "world/ClassFactory.h"

using namespace thingstest;

namespace
{
class MarkersTest : public ThingsTest
{
protected:
    // A marker of the class read from `own` after the base record placed at (x, y).
    std::unique_ptr<GameThing> Read(const char* className, float x, float y, const std::string& own)
    {
        // The base record comes first in the stream, so `own` must hold just the fields that
        // follow it, in their reading order.
        tools::GameThingRecord at;
        at.position = {x, y, 0.0f};
        std::string record;
        tools::AppendGameThingRecord(record, at);
        record += own;
        std::unique_ptr<GameThing> thing(CreateThingByName(className));
        std::istringstream in(record, std::ios::binary);
        // ASSERT cannot be used in a function that returns a value, so a refused record is
        // reported with its class name and the thing is still returned.
        EXPECT_EQ(thing->HandleMessage(ThingMsgReadRecord, &in, 0), 1) << className;
        return thing;
    }
};

// Packs the values back to back in the order given, with no count in front. Whole-number constants
// such as 10 are allowed in the list because they convert to float exactly.
std::string Floats(std::initializer_list<float> values)
{
    std::string out;
    for (float value : values)
        tools::AppendF32(out, value);
    return out;
}
}  // namespace

TEST_F(MarkersTest, AreasAndPathsTakeTheirShapeFromTheRecord)
{
    // Set before any record is read: the expected y values below are mirrored against this side,
    // so 100 in a record becomes 8192 - 100 = 8092.
    mWorld.SetWorldSide(8192.0f);
    // The record holds a point on the circle, not a radius: (130, 140) lies 30 and 40 from the
    // centre, and the root of 900 + 1600 is 50.
    auto radius = Read("KeyRadius", 100.0f, 100.0f, Floats({130.0f, 140.0f}));
    EXPECT_FLOAT_EQ(static_cast<KeyRadius*>(radius.get())->mRadius, 50.0f);
    // A negative x here gives radius 0, though the y beside it is the same as before.
    auto none = Read("KeyRadius", 100.0f, 100.0f, Floats({-1.0f, 140.0f}));
    EXPECT_EQ(static_cast<KeyRadius*>(none.get())->mRadius, 0.0f);

    auto rect = Read("KeyRect", 0.0f, 0.0f, Floats({500.0f, 100.0f}));
    EXPECT_EQ(static_cast<KeyRect*>(rect.get())->mFarX, 500.0f);
    EXPECT_EQ(static_cast<KeyRect*>(rect.get())->mFarY, 8092.0f);

    // The record carries five x, y pairs and then the count, here 3. The third pair (3, 30) is
    // read as (3, 8162), with y mirrored and x kept.
    std::string path = Floats({1, 10, 2, 20, 3, 30, 4, 40, 5, 50});
    tools::AppendI32(path, 3);
    auto keyPath = Read("KeyPath", 0.0f, 0.0f, path);
    const auto* read = static_cast<KeyPath*>(keyPath.get());
    EXPECT_EQ(read->mPointCount, 3);
    EXPECT_EQ(read->mPoints[2][0], 3.0f);
    EXPECT_EQ(read->mPoints[2][1], 8192.0f - 30.0f);
    for (const char* kind : {"KeyRadius", "KeyRect", "KeyPath"})
        EXPECT_TRUE(std::unique_ptr<GameThing>(CreateThingByName(kind))->IsKind(KeyPoint::kKindBit)) << kind;
}

TEST_F(MarkersTest, SpawnPointsAreTakenByFountainsAndCopiesStartFree)
{
    auto* point = Spawn<SpawnPoint>("SpawnPoint", 2, {700.0f, 700.0f, 0.0f});
    point->mTaken = 1;
    // The original is marked taken before cloning, so a 0 in the copy shows that the mark is not
    // carried over.
    std::unique_ptr<GameThing> copy(point->Clone());
    EXPECT_EQ(dynamic_cast<SpawnPoint*>(copy.get())->mTaken, 0);

    int32_t id = 0;
    // The only spawn point is still taken here, so the request fails; it is freed on the next
    // line.
    EXPECT_FALSE(mWorld.PlaceAtSpawnPoint(id, -1));
    point->mTaken = 0;
    ASSERT_TRUE(mWorld.PlaceAtSpawnPoint(id, 2));
    EXPECT_EQ(id, point->GetId());
    // A player without a spawn point of their own takes a neutral one, or one made at their avatar.
    ASSERT_TRUE(mWorld.PlaceAtSpawnPoint(id, 1));
    // Player 2's point is free, yet player 1 must not be given it.
    EXPECT_NE(id, point->GetId());
    EXPECT_NE(dynamic_cast<SpawnPoint*>(mWorld.FindThing(id)), nullptr);
}

// Without a free spawn point a player gets a new one at a clear place: near its avatar first, then near
// its hives, then near its working creatures; with every place refused, at the avatar itself.
TEST_F(MarkersTest, APlayerWithoutSpawnPointsGetsOneNearItsAvatarHivesOrWorkers)
{
    // The hive and the workers stand about 2828 apart, far more than the 500 wide search band, so
    // a point near one cannot pass for a point near the other.
    const Vector3 hiveAt(3000.0f, 3000.0f, 0.0f);
    const Vector3 workerAt(5000.0f, 1000.0f, 0.0f);
    auto* hive = Spawn("HiveBld1", 3, hiveAt);
    auto* worker = Spawn<Creature>("AAA", 4, workerAt);
    // Shares the worker's position and class, so that the work flag and the owner are what set the
    // two apart.
    auto* idler = Spawn<Creature>("AAA", 5, workerAt);
    ASSERT_TRUE(hive && worker && idler);
    worker->mbCanWork = true;
    idler->mbCanWork = false;
    const Vector3 avatarAt = mWorld.FindThing(901)->GetPosition();

    // The new point must lie between `least` and `most` from `near`. For hives and creatures the
    // band starts at their collision radius, which keeps the point outside the body.
    struct Case
    {
        const char* what;
        int32_t player;
        Vector3 near;
        float least;
        float most;
    };
    const Case cases[] = {
        {"the avatar", 1, avatarAt, 20.0f, 520.0f},
        {"a hive", 3, hiveAt, hive->GetCollisionRadius(), hive->GetCollisionRadius() + 500.0f},
        {"a working creature", 4, workerAt, worker->GetCollisionRadius(), worker->GetCollisionRadius() + 500.0f},
    };
    for (const Case& c : cases)
    {
        int32_t id = 0;
        ASSERT_TRUE(mWorld.PlaceAtSpawnPoint(id, c.player)) << c.what;
        GameThing* point = mWorld.FindThing(id);
        ASSERT_NE(dynamic_cast<SpawnPoint*>(point), nullptr) << c.what;
        EXPECT_EQ(point->GetPlayerId(), c.player) << c.what;
        Vector3 d = point->GetPosition() - c.near;
        // The bounds are distances along the ground, so the height difference is dropped.
        d.z = 0.0f;
        EXPECT_GE(d.Length(), c.least - 0.01f) << c.what;
        EXPECT_LE(d.Length(), c.most + 0.01f) << c.what;
        // The new point is the player's own free one from now on.
        int32_t again = 0;
        // Getting the same id again shows that the first call neither marked the point taken nor
        // makes a second one.
        ASSERT_TRUE(mWorld.PlaceAtSpawnPoint(again, c.player));
        EXPECT_EQ(again, id) << c.what;
    }
    // A creature that does not work, and nobody at all, give no place.
    int32_t id = 0;
    EXPECT_FALSE(mWorld.PlaceAtSpawnPoint(id, 5));
    EXPECT_FALSE(mWorld.PlaceAtSpawnPoint(id, 6));

    // Without the fountain template no place is clear: player 2 gets a point at its avatar.
    mWorld.FindPrototype("GreenFountain")->mName = String("Renamed");
    // Player 2 has had no point made in this test; players 1, 3 and 4 would just get back the ones
    // they own.
    ASSERT_TRUE(mWorld.PlaceAtSpawnPoint(id, 2));
    EXPECT_EQ((mWorld.FindThing(id)->GetPosition() - mWorld.FindThing(902)->GetPosition()).LengthSquared(), 0.0f);
}

TEST_F(MarkersTest, APlayersObserverPointGivesTheirFirstView)
{
    auto* observer = Spawn<ObserverPoint>("ObserverPoint", 2, {300.0f, 200.0f, 0.0f});
    observer->mViewHeading = 1.25f;
    Vector3 at;
    float heading = 0.0f;
    // Another player's observer point is no substitute: player 1 gets none.
    EXPECT_FALSE(mWorld.FindObserverPoint(1, at, heading));
    ASSERT_TRUE(mWorld.FindObserverPoint(2, at, heading));
    EXPECT_EQ(at.x, 300.0f);
    EXPECT_EQ(heading, 1.25f);
}

TEST(ScenarioEventsTest, ThingsHandTheirDamageAndDeathToTheirScriptHandlers)
{
    using tools::ScriptOp;
    // Group 1's damaged handler adds 1 to global 0, its destroyed handler 100.
    tools::ScriptSectionSpec section;
    section.globalTypes = {ScriptValue::kInt};
    // Builds a handler as a small stack program: push global 0, push the amount, add, store the
    // sum back in global 0.
    const auto adder = [](uint32_t kind, int32_t amount)
    {
        return tools::ScriptFunctionSpec{kind,
                                         {ScriptValue::kInt, ScriptValue::kInt},
                                         {ScriptOp(kOpPushGlobal, 0), ScriptOp(kOpPushInt, amount),
                                          ScriptOp(kOpAdd), ScriptOp(kOpStoreGlobal, 0)}};
    };
    // Group 0 stays empty, so the handlers sit at index 1, which the prototype's script index
    // names.
    section.groups = {{}, {adder(kScriptEventDamaged, 1), adder(kScriptEventDestroyed, 100)}};
    auto* script = new ScenarioScript();
    std::istringstream in(tools::ScriptSectionBytes(section), std::ios::binary);
    ASSERT_TRUE(script->ReadFromKst(in, 0));

    World world;
    RegisterThingClasses();
    std::vector<tools::KstTemplate> templates;
    for (const tools::DemoUnitTemplate& unit : tools::DemoUnitTemplates())
        templates.push_back(unit.kst);
    std::istringstream records(tools::KstTemplatesBytes(templates), std::ios::binary);
    ASSERT_TRUE(world.ReadTemplates(records));
    GameThing* prototype = world.FindPrototype("Rock");
    // Set before the rock is spawned from this prototype, so that the rock answers to group 1.
    prototype->mScriptIndex = 1;
    // Declared after the world, so it is destroyed before the world it refers to.
    testsupport::LiveServer server(world, script);
    Vector3 at(0.0f, 0.0f, 0.0f);
    auto* rock = static_cast<VObject*>(SpawnObject(0, prototype, &at, 0));
    ASSERT_NE(rock, nullptr);
    rock->s.mTotalHitPoints = rock->s.mCurHitPoints = 100;
    // Damage is sent scaled by 256. Taken unscaled, 50 << 8 = 12800 would kill a rock of 100 hit
    // points at once and the destroyed handler would run too.
    rock->HandleMessage(ThingMsgDamage, ThingPayload(50 << 8), 0);
    server->GetScript()->Run(0.0f);
    EXPECT_EQ(server->GetScript()->GetGlobal(0).intValue, 1);
    rock->HandleMessage(ThingMsgDamage, ThingPayload(500 << 8), 0);
    server->GetScript()->Run(0.0f);
    // The killing blow runs both handlers: 1 + 1 + 100 = 102.
    EXPECT_EQ(server->GetScript()->GetGlobal(0).intValue, 102);
    EXPECT_FALSE(rock->IsActive());
}

TEST_F(MarkersTest, ARuneOrbitsItsHiveAndAFreeOneSinksToItsRestingHeight)
{
    auto* hive = Spawn<HiveBld>("HiveBld1", 1, {1000.0f, 1000.0f, 0.0f});
    Rune* runes[3];
    for (Rune*& rune : runes)
        rune = Spawn<Rune>("BattleRune", 0);
    hive->AddRune(runes[0]);
    // A tick of no time is enough, as the place on the circle follows from the runes held.
    Tick(*runes[0], 0.0f);
    EXPECT_EQ(runes[0]->GetPosition().x, 1000.0f) << "alone at the centre";
    hive->AddRune(runes[1]);
    hive->AddRune(runes[2]);
    for (Rune* rune : runes)
        Tick(*rune, 0.0f);
    for (int i = 0; i < 3; ++i)
    {
        // 2.0943951 is a third of a full turn. The angle is measured from the +y axis, hence sine
        // for x and cosine for y: rune 1 stands near (1017.3, 990).
        const float angle = static_cast<float>(i) * 2.0943951f;
        EXPECT_NEAR(runes[i]->GetPosition().x, 1000.0f + 20.0f * std::sin(angle), 1e-3f) << i;
        EXPECT_NEAR(runes[i]->GetPosition().y, 1000.0f + 20.0f * std::cos(angle), 1e-3f) << i;
    }
    // Slots 0 and 2 held: the two sit opposite.
    hive->RemoveRune(runes[1]);
    // The angle goes by the order among held runes, not by slot number: rune 2 is now second of
    // two, half a turn round, at y = 980.
    Tick(*runes[2], 0.0f);
    EXPECT_NEAR(runes[2]->GetPosition().y, 1000.0f - 20.0f, 1e-3f);

    thingtest::PlaneGround ground;
    thingtest::ScopedGround scoped(&ground);
    auto* free = Spawn<Rune>("BattleRune", 0);
    free->s.mHeightOffset = 30.0f;
    EXPECT_FALSE(free->SpendCharges(1));
    float last = 30.0f;
    // Twenty ticks make 2 seconds, enough to sink from 30 to 5. Each step may not rise above the
    // one before or pass below 5, and the end must be exactly 5.
    for (int i = 0; i < 20; ++i)
    {
        Tick(*free, 0.1f);
        EXPECT_LE(free->s.mHeightOffset, last);
        EXPECT_GE(free->s.mHeightOffset, 5.0f);
        last = free->s.mHeightOffset;
    }
    EXPECT_EQ(free->s.mHeightOffset, 5.0f);
}

TEST_F(MarkersTest, SceneryKindsCrystalsDrownAndTheMotherShipCountsDownOnce)
{
    thingtest::PlaneGround ground;
    ground.mWaterLevel = 10.0f;
    thingtest::ScopedGround scoped(&ground);
    auto* crystal = Spawn<AnimaCrystal>("GreenCrystal", 0, {0.0f, 0.0f, 0.0f});
    // This is 30 below the water level of 10.
    crystal->SetPosition(Vector3(0.0f, 0.0f, -20.0f));
    crystal->s.mPlacementFlags &= ~VObject::kPlaceAboveWater;
    Tick(*crystal, 0.1f);
    EXPECT_FALSE(crystal->IsActive());

    auto* ship = Spawn<MotherShip>("MotherShip", 0, {0.0f, 0.0f, 100.0f});
    ship->mDepartureDelay = 5.0f;
    ship->mHurtThreshold = 0.5f;
    // A third of the hit points is under the threshold of one half, which starts the departure
    // countdown.
    ship->s.mCurHitPoints = ship->s.mTotalHitPoints / 3;
    Tick(*ship, 1.0f);
    // The tick that starts the countdown sets the full delay and takes nothing off; the next one
    // subtracts its 1 second, though the ship is still hurt.
    EXPECT_EQ(ship->mDepartureTimer, 5.0f);
    Tick(*ship, 1.0f);
    EXPECT_EQ(ship->mDepartureTimer, 4.0f) << "the countdown is not restarted";

    // Destroyed, it leaves the world (and asks for the won-campaign state where a state machine runs).
    ship->HandleMessage(ThingMsgDamage, ThingPayload(100000 << 8), 0);
    EXPECT_FALSE(ship->IsActive());
}
