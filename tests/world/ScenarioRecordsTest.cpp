/*
 * Checks how a world reads the templates and the placed instances of a scenario. Templates are
 * read first and kept in file order; an instance then names its template by index and brings a
 * class name and a record of its own. The tests write both sections with the record writers, feed
 * them through the two read helpers and look at the world's template list, thing table, grid and
 * counter. Damaged sections must fail, yet keep what was read before the damage. The last test
 * follows sprite frames through the same two steps and looks at the log.
 */
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/LimitedLog.h"
#include "tests/renderer/TextureFixture.h"
#include "tests/support/TempDir.h"
#include "tests/world/WorldFixtures.h"
#include "tools/writers/KstWriter.h"
#include "tools/writers/UnitRecordWriters.h"
#include "world/SpriteFrames.h"
#include "world/World.h"

using namespace worldtest;

namespace
{
std::string ThingRecord(int32_t id, float x = 0.0f, float y = 0.0f, float z = 0.0f)
{
    tools::GameThingRecord record;
    record.id = id;
    record.position = {x, y, z};
    // A centre 5 above the thing's own place, which lets a test see that the world centre moves
    // along with the position.
    record.collisionCenter = {0.0f, 0.0f, 5.0f};
    std::string bytes;
    tools::AppendGameThingRecord(bytes, record);
    return bytes;
}

std::vector<tools::KstTemplate> TwoTemplates()
{
    // The second class name is in lower case, so reading it needs a lookup that ignores case while
    // the text is kept as written.
    return {{"Rock", "GameThing", ThingRecord(0, 1.0f, 2.0f, 3.0f)}, {"Tree", "gamething", ThingRecord(0)}};
}

bool ReadTemplates(World& world, const std::string& bytes)
{
    std::istringstream in = BinaryStream(bytes);
    return world.ReadTemplates(in);
}

bool ReadInstances(World& world, const std::string& bytes)
{
    std::istringstream in = BinaryStream(bytes);
    return world.ReadInstances(in, 0.0f, 1.0f);
}

}  // namespace

TEST(ScenarioRecordsTest, TemplatesKeepFileOrderAndNames)
{
    World world;
    ASSERT_TRUE(ReadTemplates(world, tools::KstTemplatesBytes(TwoTemplates())));
    EXPECT_EQ(world.mLoadFlags, 0u);
    ASSERT_EQ(world.GetPrototypeCount(), 2);
    const GameThing* rock = world.GetPrototype(0);
    EXPECT_EQ(rock->mName, String("Rock"));
    EXPECT_EQ(rock->mParentName, String("GameThing"));
    // Instances have their y flipped and their z put on the ground; a template keeps the place its
    // record gives.
    EXPECT_TRUE(SameVector(rock->GetPosition(), Vector3(1.0f, 2.0f, 3.0f))) << "templates are not flipped";
    EXPECT_EQ(world.GetPrototype(1)->mParentName, String("gamething"))
        << "the class name as the file gives it";
    EXPECT_EQ(world.mThingTable.GetCount(), 0) << "templates never enter play";
}

TEST(ScenarioRecordsTest, DamagedTemplates)
{
    std::vector<tools::KstTemplate> unknown = TwoTemplates();
    unknown[1].className = "Dragon";
    std::vector<tools::KstTemplate> badRecord = TwoTemplates();
    // Too short for a thing's record, though the names before it are whole.
    badRecord[1].record.resize(40);
    const std::string whole = tools::KstTemplatesBytes(TwoTemplates());
    struct Case
    {
        const char* what;
        std::string bytes;
        int read;
        const char* line;
    };
    // The log calls the template's name the class name, and its class the parent name. A cut at 4
    // + 10 leaves the count and ten bytes of the first name; one at 4 + 40 ends inside the first
    // class name. Where the second template is the bad one, the first stays, so one is read.
    const Case cases[] = {
        {"no count", "", 0, ""},
        {"template name cut", whole.substr(0, 4 + 10), 0, "Error reading class name"},
        {"class name cut", whole.substr(0, 4 + 40), 0, "Error reading parent name"},
        {"unknown class", tools::KstTemplatesBytes(unknown), 1,
         "Template class name : Dragon not recognized!"},
        {"record cut", tools::KstTemplatesBytes(badRecord), 1,
         "Class template failed to find parent class: gamething. Class: Tree"},
        {"count above the templates", whole.substr(0, whole.size() - 1), 1, "Class template failed"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        World world;
        testsupport::LogCapture log;
        EXPECT_FALSE(ReadTemplates(world, c.bytes));
        EXPECT_EQ(world.GetPrototypeCount(), c.read);
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();
        EXPECT_EQ(world.mLoadFlags, 0u);
    }
}

TEST(ScenarioRecordsTest, TemplatesGetAfterLoadOnceAllAreRead)
{
    // The recording class is not in the factory: give the world recording templates by hand and
    // send the after-load message the way the reader does.
    World world;
    std::vector<RecordingThing::Entry> journal;
    // Both templates write to one journal, so its entries show the order in which the message
    // reached them.
    for (int i = 0; i < 2; ++i)
        world.mTemplates.AddTail(new RecordingThing(&journal));
    world.SendAfterLoad(ThingMsgAfterLoad, nullptr, 0);
    ASSERT_EQ(journal.size(), 2u);
    // The message goes through the list from its head.
    EXPECT_EQ(journal[0].mThing, *world.mTemplates.GetHead());
}

TEST(ScenarioRecordsTest, InstancesAreFlippedAndCounted)
{
    World world;
    ASSERT_TRUE(ReadTemplates(world, tools::KstTemplatesBytes(TwoTemplates())));
    // The side has to be known before the instances are read, because y is flipped against it.
    world.SetWorldSide(16.0f * 1024.0f);
    // Each entry is a template index, a class name and a record, so the first is a "Tree" and the
    // others are "Rock".
    const std::vector<tools::KstInstance> instances = {{1, "GAMETHING", ThingRecord(3, 50.0f, 100.0f, 77.0f)},
                                                       {0, "GameThing", ThingRecord(8, 1.0f, 16384.0f)},
                                                       {0, "GameThing", ThingRecord(-2)}};
    ASSERT_TRUE(ReadInstances(world, tools::KstInstancesBytes(instances)));
    ASSERT_EQ(world.mThingTable.GetCount(), 3);
    const GameThing* tree = world.FindThing(3);
    ASSERT_NE(tree, nullptr);
    // The flip gives 16384 - 100 = 16284. The 77 of the record is replaced by the ground height,
    // which is 0 here.
    EXPECT_TRUE(SameVector(tree->GetPosition(), Vector3(50.0f, 16284.0f, 0.0f)))
        << "y flipped, z on the ground";
    EXPECT_TRUE(SameVector(tree->GetWorldCollisionCenter(), Vector3(50.0f, 16284.0f, 5.0f)));
    EXPECT_EQ(tree->mName, String("Tree")) << "the template's name";
    // The class name comes from the instance, not from its template, and keeps its capitals.
    EXPECT_EQ(tree->mParentName, String("GAMETHING"));
    EXPECT_FLOAT_EQ(world.FindThing(8)->GetPosition().y, 0.0f);
    // One above the largest id, 8. The thing with id -2 is in the table but does not count here.
    EXPECT_EQ(world.mWorldCounter, 9);
    // The flipped y of 16284 is close to the far edge, so the tree belongs to row 15. Its file
    // place, y 100, would put it in row 0.
    EXPECT_GE(world.mThingGrid.Cell(0, 15), 0) << "instances enter the grid at their flipped place";
}

TEST(ScenarioRecordsTest, DamagedInstances)
{
    const std::vector<tools::KstInstance> good = {{0, "GameThing", ThingRecord(1)},
                                                  {1, "GameThing", ThingRecord(2)}};
    std::vector<tools::KstInstance> badIndex = good;
    // There are two templates, so 2 is the first index past the end.
    badIndex[1].templateIndex = 2;
    std::vector<tools::KstInstance> negativeIndex = good;
    negativeIndex[1].templateIndex = -1;
    std::vector<tools::KstInstance> unknown = good;
    unknown[1].className = "Nothing";
    std::vector<tools::KstInstance> shortRecord = good;
    shortRecord[1].record.resize(91);
    const std::string whole = tools::KstInstancesBytes(good);
    struct Case
    {
        const char* what;
        std::string bytes;
        int added;
        bool line;
    };
    // An instance takes 128 bytes here, index included. So 4 + 128 + 4 + 20 ends inside the second
    // class name, and 4 + 128 + 2 in the middle of the second index. A missing count fails without
    // the log line; damage to an instance writes it.
    const Case cases[] = {
        {"no count", "", 0, false},
        {"template index past the end", tools::KstInstancesBytes(badIndex), 1, true},
        {"negative template index", tools::KstInstancesBytes(negativeIndex), 1, true},
        {"unknown class", tools::KstInstancesBytes(unknown), 1, true},
        {"record cut", tools::KstInstancesBytes(shortRecord), 1, true},
        {"class name cut", whole.substr(0, 4 + 128 + 4 + 20), 1, true},
        {"index cut", whole.substr(0, 4 + 128 + 2), 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        World world;
        ASSERT_TRUE(ReadTemplates(world, tools::KstTemplatesBytes(TwoTemplates())));
        // A value that no id here would lead to: a failed read must leave the counter alone, where
        // a complete one would set it to 3.
        world.mWorldCounter = 77;
        testsupport::LogCapture log;
        EXPECT_FALSE(ReadInstances(world, c.bytes));
        EXPECT_EQ(world.mThingTable.GetCount(), c.added) << "things read before the damage stay";
        EXPECT_EQ(log.Contains("Error reading instance information. Aborting with load incomplete! "),
                  c.line);
        EXPECT_EQ(world.mWorldCounter, 77);
    }
}

TEST(ScenarioRecordsTest, EmptyLayerAddsNothing)
{
    World world;
    ASSERT_TRUE(ReadTemplates(world, tools::KstTemplatesBytes(TwoTemplates())));
    world.mWorldCounter = 40;
    ASSERT_TRUE(ReadInstances(world, tools::KstInstancesBytes({})));
    EXPECT_EQ(world.mThingTable.GetCount(), 0);
    // An empty layer is still a complete read, so the counter is set again and the 40 is gone.
    EXPECT_EQ(world.mWorldCounter, 1);
}

// A scenario's sprite thing loads its frames as it is read, after its template has: the line of its missing
// frames names it by its template and counts every frame, the one whose stand-in the template made too.
class ScenarioSpriteFramesTest : public rendertest::TextureFixture
{
};

TEST_F(ScenarioSpriteFramesTest, TheMissingFramesLineNamesTheThingByItsTemplateAndCountsEveryFrame)
{
    StartWindowed(0);
    tools::GameThingRecord thing;
    thing.rsrcType = 1;
    thing.rsrcName = "ghost";
    thing.collisionRadius = 10.0f;
    tools::VObjectRecord visual;
    visual.numRsrc = 3;
    World world;
    // The log of missing frames is shared, so it is emptied before the capture starts; lines held
    // from earlier would otherwise end up in the captured text.
    MissingSpriteFramesLog().Flush();
    testsupport::LogCapture log;
    ASSERT_TRUE(ReadTemplates(
        world,
        tools::KstTemplatesBytes({{"Ghost", "Scenery", tools::SceneryClassRecordBytes(thing, visual, {})}})));
    // The same record serves twice: first for the template, now with an id for the placed thing.
    thing.id = 7;
    ASSERT_TRUE(ReadInstances(
        world,
        tools::KstInstancesBytes({{0, "Scenery", tools::SceneryClassRecordBytes(thing, visual, {})}})));
    ASSERT_NE(world.FindThing(7), nullptr);
    const std::string line = "Sprite frames of Ghost: 3 of 3 are missing (ghost0000.bmp the first)";
    const std::string& text = log.Text();
    const std::size_t first = text.find(line);
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_NE(text.find(line, first + 1), std::string::npos) << "the template's line, then the thing's\n"
                                                             << text;
    // The line would lack its name if the thing loaded its frames before it took over the name of
    // its template.
    EXPECT_EQ(text.find("Sprite frames of :"), std::string::npos) << text;
}
