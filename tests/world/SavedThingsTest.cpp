/*
 * Checks how a world writes its live things to a byte stream and reads them back. A section is a
 * counter and a count, then records that each hold a length, an id, a template name ended by a
 * zero, and the thing's state. The helpers build such bytes by hand or cut saved ones apart, so
 * the tests can compare records, reorder them and damage them. A loading world needs its templates
 * first, because a record names its template and the thing is made from it. After a successful
 * load the counter is set anew, while a failed load keeps the things read before the damage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "core/BinaryStream.h"
#include "core/Buffer.h"
#include "tests/support/TempDir.h"
#include "tests/world/WorldFixtures.h"
#include "tools/writers/KstWriter.h"
#include "world/Actor.h"
#include "world/Mover.h"
#include "world/VObject.h"
#include "world/World.h"

using namespace worldtest;

namespace
{
// A world with the scenario's templates "Rock" and "Tree".
void AddTemplates(World& world)
{
    for (const char* name : {"Rock", "Tree"})
    {
        GameThing* prototype = new GameThing();
        prototype->mName = name;
        prototype->mParentName = "GameThing";
        prototype->mRsrcName = "model";
        world.mTemplates.AddTail(prototype);
    }
}

// Clones the template and gives the copy its id and place before the world takes it. With y at
// twice x, swapped coordinates would show in a comparison.
GameThing* Live(World& world, const char* templateName, int32_t id, float x)
{
    GameThing* thing = world.FindPrototype(templateName)->Clone();
    thing->s.mId = id;
    thing->SetPosition(Vector3(x, 2.0f * x, 0.0f));
    world.AddThing(thing);
    return thing;
}

std::string Save(World& world)
{
    std::ostringstream out(std::ios::binary);
    EXPECT_TRUE(world.SaveThings(out));
    return out.str();
}

// The length counts the body only, not its own four bytes: id 5, "Rock" and 70 bytes of state give
// 4 + 5 + 70 = 79.
std::string Record(int32_t id, const std::string& templateName, const std::string& state)
{
    std::string body;
    AppendI32(body, id);
    body += templateName;
    body.push_back('\0');
    body += state;
    std::string record;
    AppendI32(record, static_cast<int32_t>(body.size()));
    return record + body;
}

std::string Section(int32_t counter, int32_t count, const std::string& records)
{
    std::string bytes;
    AppendI32(bytes, counter);
    AppendI32(bytes, count);
    return bytes + records;
}

// The records of a section, each with its length.
std::vector<std::string> Records(const std::string& section)
{
    std::vector<std::string> records;
    // Skips the counter and the count, four bytes each.
    std::size_t at = 8;
    while (at + 4 <= section.size())
    {
        // The two low bytes of the length are enough, as a record holds at most 4096 bytes.
        const uint32_t length =
            static_cast<uint8_t>(section[at]) | (static_cast<uint8_t>(section[at + 1]) << 8);
        records.push_back(section.substr(at, 4 + length));
        at += 4 + length;
    }
    return records;
}

bool Load(World& world, const std::string& bytes)
{
    std::istringstream in = BinaryStream(bytes);
    return world.LoadThings(in);
}
}  // namespace

TEST(SavedThingsTest, RoundTripGivesTheSameRecords)
{
    World world;
    AddTemplates(world);
    Live(world, "Rock", 4, 10.0f);
    Live(world, "Tree", 0, 20.0f)->InitScriptSlots();
    Live(world, "Rock", 9, 30.0f)->s.mDuration = 5.0f;
    // Spawned rather than given an id of its own, this thing must be missing from the saved
    // section.
    world.Spawn(world.FindPrototype("Tree"), Vector3(1.0f, 1.0f, 0.0f));
    const std::string saved = Save(world);

    World restored;
    // Without the templates the load would drop the records, since it looks each one up by name.
    AddTemplates(restored);
    ASSERT_TRUE(Load(restored, saved));
    EXPECT_EQ(restored.mThingTable.GetCount(), 3) << "the spawned thing is not saved";
    // One above the largest loaded id, 9, so a new id does not meet a loaded one.
    EXPECT_EQ(restored.mWorldCounter, 10);
    GameThing* rock = restored.FindThing(9);
    ASSERT_NE(rock, nullptr);
    EXPECT_FLOAT_EQ(rock->s.mDuration, 5.0f);
    EXPECT_TRUE(SameVector(rock->GetPosition(), Vector3(30.0f, 60.0f, 0.0f)));
    EXPECT_EQ(rock->mName, String("Rock"));
    // The loaded things stand close to the origin, so a filled cell (0, 0) shows that loading
    // enters them in the grid as well as in the table.
    EXPECT_GE(restored.mThingGrid.Cell(0, 0), 0);

    // Loading puts each record at the front, so the list comes back reversed: the same records in
    // the other order, and a second round trip gives the first bytes again.
    std::vector<std::string> first = Records(saved);
    std::vector<std::string> second = Records(Save(restored));
    std::reverse(second.begin(), second.end());
    EXPECT_EQ(second, first);

    World again;
    AddTemplates(again);
    ASSERT_TRUE(Load(again, Save(restored)));
    // The first four bytes are the counter, which loading sets from the ids, so it can differ from
    // that of the world built by hand. The count and all the records must be equal.
    EXPECT_EQ(Save(again).substr(4), saved.substr(4));
}

// A thing made from its template, and the same thing loaded from a save, are of the template's own
// class (its kind), not a plain thing with the class's state misread.
TEST(SavedThingsTest, ThingsAreMadeAndLoadedAsTheirTemplatesClass)
{
    const char* names[] = {"Plain", "Shown", "Moving", "House"};
    // Each call makes new prototypes, so the two worlds share none. The entries of made follow the
    // order of names, which ties each class to its template name.
    const auto addTemplates = [&names](World& world)
    {
        GameThing* made[] = {new GameThing(), new VObject(), new Mover(), new Actor()};
        for (int i = 0; i < 4; ++i)
        {
            made[i]->mName = names[i];
            made[i]->mParentName = "GameThing";
            made[i]->mRsrcName = "model";
            world.mTemplates.AddTail(made[i]);
        }
    };
    World world;
    addTemplates(world);
    for (int i = 0; i < 4; ++i)
        Live(world, names[i], i + 1, 10.0f * (i + 1));
    World restored;
    addTemplates(restored);
    ASSERT_TRUE(Load(restored, Save(world)));
    for (int i = 0; i < 4; ++i)
    {
        // The template's kind is the measure for both ways of making a thing: the clone in the
        // first world and the one the load makes in the second.
        const uint32_t kind = world.FindPrototype(names[i])->GetKind();
        const GameThing* made = world.FindThing(i + 1);
        const GameThing* loaded = restored.FindThing(i + 1);
        ASSERT_NE(loaded, nullptr) << names[i];
        EXPECT_EQ(made->GetKind(), kind) << names[i];
        EXPECT_EQ(loaded->GetKind(), kind) << names[i];
        EXPECT_EQ(loaded->mName, String(names[i]));
        EXPECT_TRUE(SameVector(loaded->GetPosition(), made->GetPosition())) << names[i];
    }
}

TEST(SavedThingsTest, RecordsFollowTheListOrder)
{
    World world;
    AddTemplates(world);
    Live(world, "Rock", 1, 0.0f);
    Live(world, "Tree", 2, 0.0f);
    const std::string saved = Save(world);
    std::istringstream in = BinaryStream(saved);
    int32_t counter = 0, count = 0, length = 0, id = 0;
    ASSERT_TRUE(binio::ReadI32(in, counter) && binio::ReadI32(in, count) && binio::ReadI32(in, length) &&
                binio::ReadI32(in, id));
    // Adding things with ids 1 and 2 by hand leaves the counter of a new world at 1; it is a load
    // that moves it.
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(id, 2) << "newest first";
    // The sum is 94. The id takes 4 bytes and "Tree" with its end byte 5; within the state, 10, 5
    // and 6 are the lengths of "GameThing", "Tree" and "model" with their end bytes.
    EXPECT_EQ(length, 4 + 5 + 60 + 10 + 5 + 6 + 4);
}

TEST(SavedThingsTest, OnlyNegativeIds)
{
    World world;
    AddTemplates(world);
    world.Spawn(world.FindPrototype("Rock"), Vector3(0, 0, 0));
    const std::string saved = Save(world);
    // Only the counter and the count are left, with no record after them.
    EXPECT_EQ(saved.size(), 8u);

    World empty;
    AddTemplates(empty);
    // A value other than 1, so the check below shows that a load without things sets the counter
    // again instead of keeping it.
    empty.mWorldCounter = 30;
    ASSERT_TRUE(Load(empty, saved));
    EXPECT_EQ(empty.mThingTable.GetCount(), 0);
    EXPECT_EQ(empty.mWorldCounter, 1);
}

TEST(SavedThingsTest, UnknownTemplatesAreDropped)
{
    World world;
    AddTemplates(world);
    Live(world, "Tree", 1, 0.0f);
    Live(world, "Rock", 2, 0.0f);
    Live(world, "Tree", 3, 0.0f);
    const std::string saved = Save(world);

    World noTrees;
    GameThing* rock = new GameThing();
    // The only template, and in other letters than the saved "Rock". Both "Tree" records have
    // nothing to be made from, yet the load goes on past them and succeeds.
    rock->mName = "ROCK";
    noTrees.mTemplates.AddTail(rock);
    testsupport::LogCapture log;
    ASSERT_TRUE(Load(noTrees, saved));
    EXPECT_EQ(noTrees.mThingTable.GetCount(), 1);
    ASSERT_NE(noTrees.FindThing(2), nullptr) << "template names match whatever their case";
    std::size_t lines = 0;
    // Counts the log lines one by one, stepping a character past each find. There must be one for
    // each dropped tree, ids 1 and 3.
    for (std::size_t at = log.Text().find("Unknown parent name!"); at != std::string::npos;
         at = log.Text().find("Unknown parent name!", at + 1))
        ++lines;
    EXPECT_EQ(lines, 2u);
}

TEST(SavedThingsTest, AThingSavedTwiceIsLoadedOnce)
{
    World world;
    AddTemplates(world);
    Live(world, "Tree", 1, 10.0f);
    Live(world, "Rock", 2, 20.0f);
    const std::vector<std::string> records = Records(Save(world));
    ASSERT_EQ(records.size(), 2u);
    World loaded;
    AddTemplates(loaded);
    testsupport::LogCapture log;
    // The newest thing is saved first, so records[0] is the rock with id 2. Its second copy is
    // skipped with a log line and does not fail the load.
    ASSERT_TRUE(Load(loaded, Section(3, 3, records[0] + records[1] + records[0])));
    EXPECT_TRUE(log.Contains("saved object id 2 is used twice")) << log.Text();
    EXPECT_EQ(loaded.mThingTable.GetCount(), 2);
}

TEST(SavedThingsTest, DamagedSections)
{
    const std::string good = Record(5, "Rock", std::string(70, '\0'));
    std::string longRecord;
    // One byte above the limit, and all 4097 bytes follow, so the length itself is what gets
    // refused.
    AppendI32(longRecord, 4097);
    longRecord += std::string(4097, 'x');
    std::string negative;
    AppendI32(negative, -1);
    std::string noName;
    AppendI32(noName, 6);
    // The explicit size keeps the zero bytes of the id. The two letters after it have no end byte,
    // so the record holds no complete name.
    noName += std::string("\x05\0\0\0ab", 6);

    struct Case
    {
        const char* what;
        std::string bytes;
        bool ok;
        int things;
        int32_t counter;
        const char* line;
    };
    // A bad length or missing bytes end the load with false: the things already read stay and the
    // counter is the 40 of the head, or still 1 where the head itself is cut. A record that is
    // whole but has no usable name is passed over and the load succeeds. In "body cut" the second
    // record claims 79 bytes and brings 16. The huge count gives one thing and then stops at the
    // missing next length.
    const Case cases[] = {
        {"empty", "", false, 0, 1, "head is cut short"},
        {"head cut", std::string(6, '\0'), false, 0, 1, "head is cut short"},
        {"length missing", Section(40, 2, good + "\x01\x00"), false, 1, 40, "is missing"},
        {"body cut", Section(40, 2, good + good.substr(0, 20)), false, 1, 40, "is cut short"},
        {"length above 4096", Section(40, 1, longRecord), false, 0, 40, "4097 bytes"},
        {"negative length", Section(40, 1, negative), false, 0, 40, "-1 bytes"},
        {"name without its end", Section(40, 1, noName), true, 0, 1, "without its template name"},
        {"huge count, short file", Section(40, 0x7FFFFFFF, good), false, 1, 40, "is missing"},
        {"negative count", Section(40, -5, good), true, 0, 1, ""},
        {"state cut inside", Section(40, 1, Record(5, "Rock", std::string(10, '\0'))), true, 1, 1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        World world;
        AddTemplates(world);
        testsupport::LogCapture log;
        EXPECT_EQ(Load(world, c.bytes), c.ok);
        EXPECT_EQ(world.mThingTable.GetCount(), c.things);
        EXPECT_EQ(world.mWorldCounter, c.counter);
        EXPECT_TRUE(log.Contains(c.line)) << log.Text();

        // Walked aside, with no world to take the things, the section is refused where the load refuses it.
        std::istringstream aside = BinaryStream(c.bytes);
        EXPECT_EQ(World::ReadThingsAside(aside), c.ok);
    }
}

TEST(SavedThingsTest, RecordLengthIsBoundedByTheBuffer)
{
    // A thing whose state would not fit in a record gives a record of at most 4096 bytes.
    World world;
    GameThing* prototype = new GameThing();
    prototype->mName = "Rock";
    world.mTemplates.AddTail(prototype);
    GameThing* thing = prototype->Clone();
    thing->s.mId = 1;
    // This name alone is longer than the 4096 bytes a record may have.
    thing->mRsrcName = String(std::string(5000, 'r').c_str());
    world.AddThing(thing);
    testsupport::LogCapture log;
    const std::string saved = Save(world);
    std::istringstream in = BinaryStream(saved);
    int32_t counter = 0, count = 0, length = 0;
    ASSERT_TRUE(binio::ReadI32(in, counter) && binio::ReadI32(in, count) && binio::ReadI32(in, length));
    EXPECT_LE(length, 4096);
    // Twelve bytes are the counter, the count and the length. The rest must match the length
    // exactly, or a reader would look for the next record in the wrong place.
    EXPECT_EQ(saved.size(), 12u + static_cast<std::size_t>(length));
}
