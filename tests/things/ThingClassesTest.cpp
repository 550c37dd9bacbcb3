/*
 * Checks how game things are created, copied, read from binary records and restored from saved
 * states, and that bad or short input is refused. Records are byte strings built by the tool
 * writers and passed through HandleMessage, which returns 1 for an accepted record and 0 for a
 * refused one. States go the other way: a live thing writes itself into a Buffer, the bytes are
 * rewound and handed to a second thing, and that one is written out again for comparison. Refusals
 * are confirmed by the return value, by captured log lines or by fields that must not have moved.
 * The last test watches the server's class counts instead, driving the shared server clock and
 * setting it back at the end.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "server/PlayerRecord.h"
#include "tests/support/TempDir.h"
#include "tests/things/ThingsFixture.h"
#include "things/Building.h"
#include "things/BuildingKinds.h"
#include "things/Creature.h"
#include "things/Rune.h"
#include "tools/writers/UnitRecordWriters.h"
#include "world/ThingLimits.h"
#include "world/ClassFactory.h"

using namespace thingstest;

namespace
{
// The caller picks which writing message to send, so the same helper serves both the network state
// and the saved one. Comparing two results compares all that the message writes, without naming a
// field.
std::vector<uint8_t> StateOf(GameThing& thing, uint32_t message)
{
    // The state has to fit in these 4096 bytes; a class whose state outgrows them needs a larger
    // buffer here and in the round trip below.
    Buffer out(4096);
    thing.HandleMessage(message, &out, 0);
    // Copies the written part alone, as the rest of the buffer would make equal states compare
    // unequal or hide a difference in length.
    return std::vector<uint8_t>(out.GetData(), out.GetData() + out.GetLength());
}

class ThingClassesTest : public ThingsTest
{
};
}  // namespace

// Takes each demo template through three ways of making a thing: the loaded prototype, a live
// spawn from it and a bare one from the class factory. All must agree on the kind before the
// states are compared.
TEST_F(ThingClassesTest, EveryClassIsMadeFromItsTemplateAndItsStatesRoundTrip)
{
    for (const tools::DemoUnitTemplate& unit : tools::DemoUnitTemplates())
    {
        const std::string& name = unit.kst.name;
        SCOPED_TRACE(name);
        const GameThing* prototype = mWorld.FindPrototype(name.c_str());
        ASSERT_NE(prototype, nullptr);
        // The prototype's parent is its class, not another template. The comparison ignores case
        // because the record and the class table may spell the name differently.
        EXPECT_TRUE(NamesEqualIgnoringCase(prototype->mParentName.CStr(), unit.kst.className.c_str()));

        // Templates marked as owned are spawned for player 1, the others for player 0.
        GameThing* live = Spawn(name.c_str(), unit.owned ? 1 : 0, {300.0f, 400.0f, 0.0f});
        ASSERT_NE(live, nullptr);
        EXPECT_EQ(live->GetKind(), prototype->GetKind()) << "the copy keeps its class";
        // The same class through the factory.
        std::unique_ptr<GameThing> made(CreateThingByName(unit.kst.className.c_str()));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetKind(), live->GetKind());

        // Both forms of the state are tried, since a field may be handled rightly in one and
        // forgotten in the other.
        for (uint32_t write : {ThingMsgWriteState, ThingMsgSave})
        {
            const std::vector<uint8_t> bytes = StateOf(*live, write);
            // A state that was empty or nearly so would make the comparisons below pass without
            // proving anything.
            ASSERT_GT(bytes.size(), 60u);
            // The copy starts from the class alone, not from the template, so values that match
            // the live thing afterwards must have come through the bytes.
            std::unique_ptr<GameThing> copy(CreateThingByName(unit.kst.className.c_str()));
            Buffer in(4096);
            in.Write(static_cast<uint16_t>(bytes.size()), bytes.data());
            in.Rewind();
            // Relies on each reading message being numbered one above its writing message; putting
            // another message between such a pair would break this test.
            copy->HandleMessage(write + 1, &in, 0);
            EXPECT_EQ(in.GetLength(), bytes.size()) << "message " << write << " read whole";
            // Writing the copy out again catches a field that was read in the wrong order or
            // skipped, even if the number of bytes read was right.
            EXPECT_EQ(StateOf(*copy, write), bytes) << "message " << write;
        }
    }
}

TEST_F(ThingClassesTest, ARadarIsABuildingOfItsOwnKindFromItsRecordToItsCopies)
{
    // The row is a fixed position in the class table. The name check that follows fails first if
    // the table is reordered, which explains the later row failures.
    constexpr int32_t kRadarRow = 39;
    ASSERT_STREQ(GetThingClassName(kRadarRow), "RadarBuilding");
    // The name is given in lower case on purpose: the factory has to find RadarBuilding whatever
    // the case.
    std::unique_ptr<GameThing> radar(CreateThingByName("radarbuilding"));
    ASSERT_NE(radar, nullptr) << "the factory makes the class";
    tools::GameThingRecord at;
    at.id = 77;
    at.playerId = 2;
    at.position = {300.0f, 400.0f, 0.0f};
    // The record carries a placed thing's id, player and position as well as the class data, so
    // the whole chain of base parts is read before the radar's own values are checked.
    std::istringstream in(tools::DemoRadarRecord(at), std::ios::binary);
    ASSERT_EQ(radar->HandleMessage(ThingMsgReadRecord, &in, 0), 1);
    EXPECT_TRUE(radar->IsKind(ThingKind::RadarBuilding));
    // A radar answers to its own kind and to its base's, so code that asks for any building still
    // finds it.
    EXPECT_TRUE(radar->IsKind(ThingKind::Building));
    EXPECT_EQ(FindThingClassRow(*radar), kRadarRow);
    const auto* building = dynamic_cast<const Building*>(radar.get());
    ASSERT_NE(building, nullptr);
    EXPECT_EQ(building->mRange, tools::kDemoRadarSight) << "its sight comes from its record";

    // Clone is checked apart from the factory because a class that inherits its base's Clone would
    // come back as a plain building.
    std::unique_ptr<GameThing> copy(radar->Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetKind(), radar->GetKind());
    EXPECT_EQ(FindThingClassRow(*copy), kRadarRow);
    // No other class carries its bit.
    for (int32_t row = 0; row < GetThingClassCount(); ++row)
    {
        // Rows for which the factory returns null are passed over; for the others the radar's kind
        // must be set exactly when the row is 39.
        if (const std::unique_ptr<GameThing> made{CreateThingOfClass(row)})
        {
            EXPECT_EQ(made->IsKind(ThingKind::RadarBuilding), row == kRadarRow) << GetThingClassName(row);
        }
    }
}

// Covers creatures, buildings, scenery, runes and a mine, so that a cut is met by different class
// parts.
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
        // The first cut ends inside the first four bytes, the second a third of the way in: a
        // state of 300 bytes is cut to 3 and to 100. The buffer is made just as long as the cut,
        // so the reader meets its end there. Both loads go to the same thing, which must still be
        // unchanged after the second.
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

// Each bad record is whole except for one wrong value, or is too short; the good demo records at
// the end show that the readers do not simply refuse everything.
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
    // A valid building part goes before the mine's own, so the reader gets past the base and the
    // refusal comes from the mine's value.
    const std::string building = tools::BuildingRecordBytes(tools::BuildingRecord{});
    cases.push_back(
        {"Mine", tools::SceneryClassRecordBytes({}, {}, {}, building + tools::MineRecordBytes(badType))});
    cases.push_back(
        {"Mine", tools::SceneryClassRecordBytes({}, {}, {}, building + tools::MineRecordBytes(badDamage))});
    cases.push_back(
        {"Building", tools::SceneryClassRecordBytes({}, {}, {}, tools::BuildingRecordBytes(flat))});
    // The two crystal records differ in which word is bad: the first has an outsized first number,
    // the second an unsuitable second one.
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
        // Unread bytes would leave the position short of the size, and a read past the end would
        // fail the stream and make tellg return -1, so equality rules out both.
        EXPECT_EQ(in.tellg(), static_cast<std::streamoff>(unit.kst.record.size()))
            << unit.kst.name << " read whole";
    }
}

// Numbers that strikes, levels, costs and builds cannot compute with fail the record with a log line
// naming them; the demo's records (above) lie far inside.
TEST_F(ThingClassesTest, RecordNumbersOutOfRangeAreRefusedWithALogLine)
{
    // Comparisons with NaN are false, so a check such as "below the least or above the greatest"
    // lets it through. That is why NaN is tried as well as infinity and plain numbers out of
    // range.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    // Starts from a default record and lets the case change it, so the changed number is what is
    // wrong with the result.
    const auto creature = [](const std::function<void(tools::CreatureRecord&)>& change)
    {
        tools::CreatureRecord record;
        change(record);
        return tools::CreatureClassRecordBytes({}, record);
    };
    // The bytes in `own` follow the building part, for classes that add data of their own after
    // it.
    const auto building =
        [](const std::function<void(tools::BuildingRecord&)>& change, const std::string& own = {})
    {
        tools::BuildingRecord record;
        change(record);
        return tools::SceneryClassRecordBytes({}, {}, {}, tools::BuildingRecordBytes(record) + own);
    };
    const auto rune = [](const std::function<void(tools::RuneRecord&)>& change)
    {
        tools::RuneRecord record;
        change(record);
        return tools::SceneryClassRecordBytes({}, {}, {}, tools::RuneRecordBytes(record));
    };
    // The building part is left at its defaults by an empty change, and the mine's changed record
    // is appended to it.
    const auto mine = [&](const std::function<void(tools::MineRecord&)>& change)
    {
        tools::MineRecord record;
        change(record);
        return building([](tools::BuildingRecord&) {}, tools::MineRecordBytes(record));
    };
    struct Case
    {
        const char* className;
        std::string record;
        const char* logged;
    };
    // Where a least and a greatest value belong together, the cases keep the two faults apart:
    // setting both to 2000000000 leaves them in order and trips the limit, while a least of 30
    // alone is within the limit but exceeds the default greatest.
    const Case cases[] = {
        {"Creature", creature([](auto& r) { r.meleeMin[0] = -1845493748; }), "least melee damage"},
        {"Crawler", creature([](auto& r) { r.meleeMin[1] = r.meleeMax[1] = 2000000000; }), "melee damage"},
        {"Creature", creature([](auto& r) { r.meleeMin[0] = 30; }), "above the greatest"},
        {"Strider", creature([](auto& r) { r.requiredAnima[2] = nan; }), "required anima"},
        {"Floater", creature([](auto& r) { r.requiredAnima[0] = -5.0f; }), "required anima"},
        {"Creature", creature([](auto& r) { r.experience = -1; }), "experience"},
        {"Creature", creature([](auto& r) { r.rangedDamageFactor = inf; }), "ranged damage factor"},
        {"Creature", creature([](auto& r) { r.healRate = 1.0e30f; }), "heal rate"},
        {"Creature", creature([](auto& r) { r.engageRange = nan; }), "engage range"},
        {"Creature", creature([](auto& r) { r.buildTime = -10.0f; }), "build time"},
        {"Creature", creature([](auto& r) { r.meleeRate[1] = -2.0f; }), "melee rate"},
        {"Creature", creature([](auto& r) { r.fightBias = -inf; }), "fight bias"},
        {"Creature", creature([](auto& r) { r.runFactor = nan; }), "run factor"},
        {"Creature", creature([](auto& r) { r.level = -1; }), "level"},
        {"Building", building([](auto& r) { r.requiredAnima[1] = inf; }), "required anima"},
        {"HiveBld", building([](auto& r) { r.animaCapacity[0] = 1.0e9f; }), "anima capacity"},
        {"Building", building([](auto& r) { r.buildTime = nan; }), "build time"},
        {"GunTower", building([](auto& r) { r.range = -1.0f; }), "range"},
        {"Building", building([](auto& r) { r.nightFactor = inf; }), "night factor"},
        {"Building", building([](auto& r) { r.level = 2000000000; }), "level"},
        {"Building", building([](auto& r) { r.buildMotionStart = nan; }), "build motion start"},
        {"Building", building([](auto& r) { r.startSize = inf; }), "start size"},
        {"Rune", rune([](auto& r) { r.charges = -3; }), "charges"},
        {"Rune", rune([](auto& r) { r.requiredAnima[0] = nan; }), "required anima"},
        {"Rune", rune([](auto& r) { r.buildTime = 1.0e30f; }), "build time"},
        {"Mine", mine([](auto& r) { r.damage = 2000000000; }), "damage"},
        {"Mine", mine([](auto& r) { r.blastRadius = nan; }), "blast radius"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.className) + ": " + c.logged);
        std::unique_ptr<GameThing> thing(CreateThingByName(c.className));
        std::istringstream in(c.record, std::ios::binary);
        // A fresh capture for each case keeps an earlier case's log line from satisfying this one.
        testsupport::LogCapture log;
        EXPECT_EQ(thing->HandleMessage(ThingMsgReadRecord, &in, 0), 0);
        EXPECT_TRUE(log.Contains("Bad class record")) << log.Text();
        // A return of 0 would also come from a record that is too short, so the logged name is
        // what ties the refusal to the changed number.
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
    }
}

// A stored state whose numbers the game cannot compute with is refused whole, the thing keeping its own;
// the same things' states read back as they were written.
TEST_F(ThingClassesTest, StoredNumbersOutOfRangeAreRefusedWithoutTouchingTheThing)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        // Applied to the live thing before it is saved, so the bad value reaches the reader inside
        // an otherwise genuine state.
        std::function<void(GameThing&)> change;
        const char* logged;  // null: read
    };
    // The return type has to be spelled out: without it the lambda would return a copy and the
    // change would be lost. The pointer is not checked, so the case must name a creature.
    const auto asCreature = [](GameThing& t) -> Creature& { return *AsCreature(&t); };
    const Case cases[] = {
        {"AAA", [](GameThing&) {}, nullptr},
        {"AAA",
         [&](GameThing& t)
         {
             // A record's greatest numbers after nine levels and a few enlargements.
             Creature& grown = asCreature(t);
             // Stored values may exceed the limits for records, because play raises them: twice
             // the damage limit and three times the hit point limit must still load. Least and
             // greatest are set together to keep them in order.
             grown.mMeleeMinDamage[0] = grown.mMeleeMaxDamage[0] = 2 * thinglimit::kDamage;
             grown.VObject::s.mTotalHitPoints = grown.VObject::s.mCurHitPoints = 3 * thinglimit::kHitPoints;
         },
         nullptr},
        {"Crawler1", [&](GameThing& t) { asCreature(t).mMeleeMinDamage[0] = -1845493748; },
         "least melee damage"},
        {"AAA", [&](GameThing& t) { asCreature(t).mMeleeMaxDamage[1] = 1 << 30; }, "greatest melee damage"},
        {"AAA", [&](GameThing& t) { asCreature(t).mHealRate = inf; }, "heal rate"},
        {"AAA", [&](GameThing& t) { asCreature(t).mEngageRange = -1.0f; }, "engage range"},
        {"AAA", [&](GameThing& t) { asCreature(t).mMeleeCooldown = nan; }, "melee cool-down"},
        {"AAA", [&](GameThing& t) { asCreature(t).mMotionTimer = 1.0e30f; }, "motion timer"},
        {"AAA", [&](GameThing& t) { asCreature(t).mAttackSpeed = inf; }, "attack speed"},
        {"AAA", [&](GameThing& t) { asCreature(t).mProjPerSecond = -1.0f; }, "shots a second"},
        {"AAA", [&](GameThing& t) { asCreature(t).mStrain = 2147483000; }, "strain"},
        {"AAA", [&](GameThing& t) { asCreature(t).mRecordLevel = 1 << 30; }, "level"},
        {"Strider1", [&](GameThing& t) { asCreature(t).mBlastTimer = nan; }, "blast timer"},
        {"AAA", [&](GameThing& t) { asCreature(t).mTerrifyTimer = inf; }, "terrify timer"},
        {"AAA", [&](GameThing& t) { asCreature(t).mDamageOverTimeTimer = 1.0e30f; },
         "damage-over-time timer"},
        {"Barracks", [](GameThing&) {}, nullptr},
        {"Barracks", [](GameThing& t) { AsBuilding(&t)->mRequiredAnima[0] = 1.0e30f; }, "required anima"},
        {"Barracks", [&](GameThing& t) { AsBuilding(&t)->mAnimaStored[2] = nan; }, "stored anima"},
        {"Barracks", [](GameThing& t) { AsBuilding(&t)->mBuildProgress = -1.0e30f; }, "build progress"},
        {"HiveBld1", [&](GameThing& t) { AsBuilding(&t)->mCreatureCostFactor = inf; },
         "creature cost factor"},
        {"Barracks", [&](GameThing& t) { AsBuilding(&t)->mCostFactor = nan; }, "cost factor"},
        {"Barracks", [](GameThing& t) { AsBuilding(&t)->mLevel = -5; }, "level"},
        {"Barracks", [&](GameThing& t) { AsBuilding(&t)->mBuildMotionStart = nan; }, "build motion start"},
        {"Mine", [](GameThing& t) { dynamic_cast<Mine&>(t).mDamage = -2000000000; }, "damage"},
        {"BattleRune", [](GameThing&) {}, nullptr},
        {"BattleRune", [](GameThing& t) { AsRune(&t)->mCharges = 2147483647; }, "charges"},
        {"BattleRune", [&](GameThing& t) { AsRune(&t)->mTemplateTimer = nan; }, "template timer"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + ": " + (c.logged ? c.logged : "as written"));
        GameThing* live = Spawn(c.name);
        ASSERT_NE(live, nullptr);
        c.change(*live);
        const std::vector<uint8_t> bytes = StateOf(*live, ThingMsgSave);
        // Cloned from the prototype rather than made by the factory, so that after a refusal it
        // can be compared with an untouched clone of the same template.
        std::unique_ptr<GameThing> fresh(mWorld.FindPrototype(c.name)->Clone());
        Buffer in(static_cast<uint16_t>(bytes.size()));
        in.Write(static_cast<uint16_t>(bytes.size()), bytes.data());
        in.Rewind();
        // The capture begins after the spawn and the save, so it holds what the load logs and
        // nothing from the preparation.
        testsupport::LogCapture log;
        fresh->HandleMessage(ThingMsgLoad, &in, 0);
        // Works in both directions: a good state must log no refusal, and a bad one must.
        EXPECT_EQ(log.Contains("Bad stored state"), c.logged != nullptr) << log.Text();
        if (!c.logged)
        {
            EXPECT_EQ(StateOf(*fresh, ThingMsgSave), bytes);
            continue;
        }
        EXPECT_TRUE(log.Contains(c.logged)) << log.Text();
        // The refused part stops the read: the thing keeps the template's state, place and id.
        std::unique_ptr<GameThing> untouched(mWorld.FindPrototype(c.name)->Clone());
        // Comparing whole saved states shows that no part of the refused one was applied,
        // including fields that come before the bad number.
        EXPECT_EQ(StateOf(*fresh, ThingMsgSave), StateOf(*untouched, ThingMsgSave));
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
        // For a record of 400 bytes the cuts are 0, 8, 200 and 399. The last one loses a single
        // byte, which catches a class that does not check its final read.
        for (size_t cut : {size_t{0}, size_t{8}, record.size() / 2, record.size() - 1})
        {
            // A new thing for each cut, so values from an earlier partial read cannot influence
            // the next.
            std::unique_ptr<GameThing> fresh(CreateThingByName(unit.kst.className.c_str()));
            std::istringstream in(record.substr(0, cut), std::ios::binary);
            EXPECT_EQ(fresh->HandleMessage(ThingMsgReadRecord, &in, 0), 0) << "cut to " << cut << " bytes";
        }
    }
}

// Counting depends on the server's elapsed time and on whether the player's setup has been sent;
// the test steps through before play, during play and after sending, in that order.
TEST_F(ThingClassesTest, TheServerCountsWhatEachSideMakesByClassDuringPlay)
{
    const auto count = [](int32_t player, const GameThing* thing)
    {
        const uint8_t* setup = GetPlayerSetup(player);
        const int32_t row = FindThingClassRow(*thing);
        EXPECT_GE(row, 0);
        // Counts are two bytes each, low byte first, indexed by class row. Row 39 is at 78 and 79
        // bytes past kClassCounts, and bytes 2 and 0 there give 2. Without a setup the result is
        // -1, which matches none of the expected counts.
        const int offset = PlayerSetup::kClassCounts + 2 * row;
        return setup ? static_cast<int16_t>(setup[offset] | (setup[offset + 1] << 8)) : int16_t{-1};
    };
    // The server context is shared with other tests, so its clock is kept here and put back on the
    // last line. The checks between are all EXPECTs, which do not leave the test early.
    const uint32_t elapsed = testsupport::TestServerContext().GetElapsedMs();
    // Before play begins things are placed, not made.
    testsupport::TestServerContext().mClock.SetElapsedMs(0);
    // Spawned at time zero, so it leaves the count at 0, and the two spawned later give 2 rather
    // than 3.
    const GameThing* placed = Spawn("AAA", 2);
    EXPECT_EQ(count(2, placed), 0);

    testsupport::TestServerContext().mClock.SetElapsedMs(1000);
    const GameThing* creature = Spawn("AAA", 2);
    Spawn("AAA", 2);
    const GameThing* building = Spawn("Barracks", 2);
    EXPECT_EQ(count(2, creature), 2);
    EXPECT_EQ(count(2, building), 1);
    // Player 1 made nothing, so a count here would mean that the server credits the wrong side.
    EXPECT_EQ(count(1, creature), 0);
    EXPECT_EQ(count(1, building), 0);
    EXPECT_NE(FindThingClassRow(*creature), FindThingClassRow(*building));

    // Once the statistics have gone out they stay as they were.
    mServer->GetRecord(2)->setupSent = 1;
    // This spawn would have made the count 3; it stays at 2 because player 2's setup is marked as
    // sent.
    Spawn("AAA", 2);
    EXPECT_EQ(count(2, creature), 2);
    testsupport::TestServerContext().mClock.SetElapsedMs(elapsed);
}
