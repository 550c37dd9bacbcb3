#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "server/PlayerRecord.h"
#include "tests/things/ThingsFixture.h"
#include "things/Building.h"
#include "tools/writers/UnitRecordWriters.h"
#include "world/ClassFactory.h"

using namespace thingstest;

namespace
{
std::vector<uint8_t> StateOf(GameThing& thing, uint32_t message)
{
    Buffer out(4096);
    thing.HandleMessage(message, &out, 0);
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetLength());
}

class ThingClassesTest : public ThingsTest
{
};
}  // namespace

TEST_F(ThingClassesTest, EveryClassIsMadeFromItsTemplateAndItsStatesRoundTrip)
{
    for (const tools::DemoUnitTemplate& unit : tools::DemoUnitTemplates())
    {
        const std::string& name = unit.kst.name;
        SCOPED_TRACE(name);
        const GameThing* prototype = mWorld.FindPrototype(name.c_str());
        ASSERT_NE(prototype, nullptr);
        EXPECT_TRUE(NamesEqualIgnoringCase(prototype->mParentName.CStr(), unit.kst.className.c_str()));

        GameThing* live = Spawn(name.c_str(), unit.owned ? 1 : 0, {300.0f, 400.0f, 0.0f});
        ASSERT_NE(live, nullptr);
        EXPECT_EQ(live->GetKind(), prototype->GetKind()) << "the copy keeps its class";
        // The same class through the factory.
        std::unique_ptr<GameThing> made(CreateThingByName(unit.kst.className.c_str()));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetKind(), live->GetKind());

        for (uint32_t write : {ThingMsgWriteState, ThingMsgSave})
        {
            const std::vector<uint8_t> bytes = StateOf(*live, write);
            ASSERT_GT(bytes.size(), 60u);
            std::unique_ptr<GameThing> copy(CreateThingByName(unit.kst.className.c_str()));
            Buffer in(4096);
            in.Write(static_cast<uint16_t>(bytes.size()), bytes.data());
            in.Rewind();
            copy->HandleMessage(write + 1, &in, 0);
            EXPECT_EQ(in.GetLength(), bytes.size()) << "message " << write << " read whole";
            EXPECT_EQ(StateOf(*copy, write), bytes) << "message " << write;
        }
    }
}

TEST_F(ThingClassesTest, ARadarIsABuildingOfItsOwnKindFromItsRecordToItsCopies)
{
    constexpr int32_t kRadarRow = 39;
    ASSERT_STREQ(GetThingClassName(kRadarRow), "RadarBuilding");
    std::unique_ptr<GameThing> radar(CreateThingByName("radarbuilding"));
    ASSERT_NE(radar, nullptr) << "the factory makes the class";
    tools::GameThingRecord at;
    at.id = 77;
    at.playerId = 2;
    at.position = {300.0f, 400.0f, 0.0f};
    std::istringstream in(tools::DemoRadarRecord(at), std::ios::binary);
    ASSERT_EQ(radar->HandleMessage(ThingMsgReadRecord, &in, 0), 1);
    EXPECT_TRUE(radar->IsKind(ThingKind::RadarBuilding));
    EXPECT_TRUE(radar->IsKind(ThingKind::Building));
    EXPECT_EQ(FindThingClassRow(*radar), kRadarRow);
    const auto* building = dynamic_cast<const Building*>(radar.get());
    ASSERT_NE(building, nullptr);
    EXPECT_EQ(building->mRange, tools::kDemoRadarSight) << "its sight comes from its record";

    std::unique_ptr<GameThing> copy(radar->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetKind(), radar->GetKind());
    EXPECT_EQ(FindThingClassRow(*copy), kRadarRow);
    // No other class carries its bit.
    for (int32_t row = 0; row < GetThingClassCount(); ++row)
    {
        if (const std::unique_ptr<GameThing> made{CreateThingOfClass(row)})
        {
            EXPECT_EQ(made->IsKind(ThingKind::RadarBuilding), row == kRadarRow) << GetThingClassName(row);
        }
    }
}

TEST_F(ThingClassesTest, ACutStateIsRefusedWithoutTouchingTheThing)
{
    for (const char* name :
         {"AAA", "HiveBld1", "GreenFountain", "BattleRune", "KeyPath", "Mine", "GunTower1"})
    {
        SCOPED_TRACE(name);
        GameThing* live = Spawn(name);
        const std::vector<uint8_t> bytes = StateOf(*live, ThingMsgSave);
        live->SetPosition(Vector3(5.0f, 6.0f, 7.0f));
        std::unique_ptr<GameThing> fresh(CreateThingByName(live->mParentName.CStr()));
        for (size_t cut : {size_t{3}, bytes.size() / 3})
        {
            Buffer in(static_cast<uint16_t>(cut));
            in.Write(static_cast<uint16_t>(cut), bytes.data());
            in.Rewind();
            fresh->HandleMessage(ThingMsgLoad, &in, 0);
        }
        // A cut stops the read before the base parts: the thing keeps its place and id.
        EXPECT_EQ(fresh->GetPosition().x, 0.0f);
        EXPECT_EQ(fresh->GetId(), 0);
    }
}

TEST_F(ThingClassesTest, RecordsWithBadValuesAreRefused)
{
    struct Case
    {
        const char* className;
        std::string record;
    };
    std::vector<Case> cases;
    tools::MineRecord badType;
    badType.mineType = 4;
    tools::MineRecord badDamage;
    badDamage.damageType = 11;
    tools::BuildingRecord flat;
    flat.growThreshold = 0.005f;
    const std::string building = tools::BuildingRecordBytes(tools::BuildingRecord{});
    cases.push_back(
        {"Mine", tools::SceneryClassRecordBytes({}, {}, {}, building + tools::MineRecordBytes(badType))});
    cases.push_back(
        {"Mine", tools::SceneryClassRecordBytes({}, {}, {}, building + tools::MineRecordBytes(badDamage))});
    cases.push_back(
        {"Building", tools::SceneryClassRecordBytes({}, {}, {}, tools::BuildingRecordBytes(flat))});
    std::string crystal;
    tools::AppendI32(crystal, 40000);
    tools::AppendI32(crystal, 0);
    cases.push_back({"AnimaCrystal", tools::SceneryClassRecordBytes({}, {}, {}, crystal)});
    std::string colour;
    tools::AppendI32(colour, 10);
    tools::AppendI32(colour, 3);
    cases.push_back({"AnimaCrystal", tools::SceneryClassRecordBytes({}, {}, {}, colour)});
    // Short: the creature part stops half way.
    cases.push_back({"Creature", tools::ActorClassRecordBytes({}) + std::string(200, '\0')});
    for (const Case& c : cases)
    {
        std::unique_ptr<GameThing> thing(CreateThingByName(c.className));
        std::istringstream in(c.record, std::ios::binary);
        EXPECT_EQ(thing->HandleMessage(ThingMsgReadRecord, &in, 0), 0) << c.className;
    }
    // And a good one of each kind reads.
    for (const tools::DemoUnitTemplate& unit : tools::DemoUnitTemplates())
    {
        std::unique_ptr<GameThing> thing(CreateThingByName(unit.kst.className.c_str()));
        std::istringstream in(unit.kst.record, std::ios::binary);
        EXPECT_EQ(thing->HandleMessage(ThingMsgReadRecord, &in, 0), 1) << unit.kst.name;
        EXPECT_EQ(in.tellg(), static_cast<std::streamoff>(unit.kst.record.size()))
            << unit.kst.name << " read whole";
    }
}

TEST_F(ThingClassesTest, NoClassReadsARecordWithoutAFileOrCutShort)
{
    // Each class reads its own part only after its bases read theirs: a missing file or a record
    // that ends early, in a base part or in the class's own, is refused by every class.
    for (const tools::DemoUnitTemplate& unit : tools::DemoUnitTemplates())
    {
        SCOPED_TRACE(unit.kst.name);
        const std::string& record = unit.kst.record;
        std::unique_ptr<GameThing> thing(CreateThingByName(unit.kst.className.c_str()));
        ASSERT_NE(thing, nullptr);
        EXPECT_EQ(thing->HandleMessage(ThingMsgReadRecord, nullptr, 0), 0) << "no file";
        for (size_t cut : {size_t{0}, size_t{8}, record.size() / 2, record.size() - 1})
        {
            std::unique_ptr<GameThing> fresh(CreateThingByName(unit.kst.className.c_str()));
            std::istringstream in(record.substr(0, cut), std::ios::binary);
            EXPECT_EQ(fresh->HandleMessage(ThingMsgReadRecord, &in, 0), 0) << "cut to " << cut << " bytes";
        }
    }
}

TEST_F(ThingClassesTest, TheServerCountsWhatEachSideMakesByClassDuringPlay)
{
    const auto count = [](int32_t player, const GameThing* thing)
    {
        const uint8_t* setup = GetPlayerSetup(player);
        const int32_t row = FindThingClassRow(*thing);
        EXPECT_GE(row, 0);
        const int offset = PlayerSetup::kClassCounts + 2 * row;
        return setup ? static_cast<int16_t>(setup[offset] | (setup[offset + 1] << 8)) : int16_t{-1};
    };
    const uint32_t elapsed = testsupport::TestServerContext().GetElapsedMs();
    // Before play begins things are placed, not made.
    testsupport::TestServerContext().mClock.SetElapsedMs(0);
    const GameThing* placed = Spawn("AAA", 2);
    EXPECT_EQ(count(2, placed), 0);

    testsupport::TestServerContext().mClock.SetElapsedMs(1000);
    const GameThing* creature = Spawn("AAA", 2);
    Spawn("AAA", 2);
    const GameThing* building = Spawn("Barracks", 2);
    EXPECT_EQ(count(2, creature), 2);
    EXPECT_EQ(count(2, building), 1);
    EXPECT_EQ(count(1, creature), 0);
    EXPECT_EQ(count(1, building), 0);
    EXPECT_NE(FindThingClassRow(*creature), FindThingClassRow(*building));

    // Once the statistics have gone out they stay as they were.
    mServer->GetRecord(2)->setupSent = 1;
    Spawn("AAA", 2);
    EXPECT_EQ(count(2, creature), 2);
    testsupport::TestServerContext().mClock.SetElapsedMs(elapsed);
}
