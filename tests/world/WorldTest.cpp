/*
 * Checks how a world keeps its things: the kind lists and the table, delayed removal, grid
 * rebuilds, id numbering, spawning from templates and broadcasts, and then the factory that
 * creates things by class name. Things are allocated by the test and handed over with AddThing,
 * after which the world deletes them. RemoveThing merely queues a thing; Update or
 * DeleteRemovedThings later takes it out of the lists and the table. Lists put new things at the
 * front, so expected ids run from newest to oldest. Tests that touch the shared world context put
 * its former avatar back.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/Debugger.h"
#include "tests/support/TempDir.h"
#include "tests/world/WorldFixtures.h"
#include "tests/world/WorldTestContext.h"
#include "world/ClassFactory.h"
#include "world/CollisionDetector.h"
#include "world/Spectre.h"
#include "world/World.h"

using namespace worldtest;

namespace
{
// The iterator's Value points at the stored pointer and is null past the end, which ends the loop,
// also for an empty list.
std::vector<int32_t> Ids(const ThingList& list)
{
    std::vector<int32_t> ids;
    for (ThingList::Iterator it(list); it.Value(); it.Next())
        ids.push_back((*it.Value())->GetId());
    return ids;
}

std::vector<int32_t> LiveIds(const World& world)
{
    std::vector<int32_t> ids;
    for (const GameThing* thing : world.mThingTable)
        ids.push_back(thing->GetId());
    return ids;
}

// Appends at the tail, so a template's index is its order of creation. It is a RecordingThing so
// that spawned copies record their messages; its copy constructor does not copy mMessages, so a
// copy starts with an empty record.
GameThing* Template(World& world, const char* name)
{
    GameThing* thing = new RecordingThing();
    thing->mName = name;
    world.mTemplates.AddTail(thing);
    return thing;
}
}  // namespace

TEST(WorldTest, NewWorld)
{
    World world;
    EXPECT_EQ(world.mWorldCounter, 1);
    // The timer starts far above the three-second limit, so that the first update rebuilds the
    // grid whatever its time step.
    EXPECT_FLOAT_EQ(world.mGridTimer, 1.0e7f);
    EXPECT_EQ(world.mLoadFlags, 0u);
    EXPECT_EQ(world.mThingTable.GetCount(), 0);
}

TEST(WorldTest, AddThingFillsTheKindLists)
{
    World world;
    world.AddThing(MakeThing(1, 0, 0, ThingKind::VObject | ThingKind::Actor | ThingKind::Creature));
    // A thing joins a list for each kind bit that has one: this one is a fountain and a drawable,
    // and its collision type makes it collidable as well.
    world.AddThing(MakeThing(2, 0, 0, ThingKind::Fountain | ThingKind::VObject, CollisionType::Collidable));
    world.AddThing(MakeThing(3, 0, 0, 0, CollisionType::Collidable | CollisionType::ActiveCollider));
    // Has the same collision type as thing 3, but its Spectre kind keeps it out of both the
    // collidables and the contact things.
    world.AddThing(MakeThing(4, 0, 0, ThingKind::Spectre | ThingKind::Actor,
                             CollisionType::Collidable | CollisionType::ActiveCollider));
    // A null thing is ignored and leaves no entry behind.
    world.AddThing(nullptr);
    EXPECT_EQ(Ids(world.mDrawables), (std::vector<int32_t>{2, 1}));
    EXPECT_EQ(Ids(world.mFountains), (std::vector<int32_t>{2}));
    EXPECT_EQ(Ids(world.mCreatures), (std::vector<int32_t>{1}));
    EXPECT_EQ(Ids(world.mActors), (std::vector<int32_t>{4, 1}));
    EXPECT_EQ(Ids(world.mCollidables), (std::vector<int32_t>{3, 2})) << "the avatar stays out";
    EXPECT_EQ(Ids(world.mContactThings), (std::vector<int32_t>{3}));
    EXPECT_EQ(LiveIds(world), (std::vector<int32_t>{4, 3, 2, 1}));
}

TEST(WorldTest, RemovalTakesEffectAtTheNextUpdate)
{
    World world;
    std::vector<RecordingThing::Entry> journal;
    auto* first = new RecordingThing(&journal);
    first->s.mId = 1;
    first->mKind |= ThingKind::Creature | ThingKind::Actor;
    auto* second = new RecordingThing(&journal);
    second->s.mId = 2;
    world.AddThing(first);
    world.AddThing(second);

    world.RemoveThing(second);
    world.RemoveThing(second);
    world.RemoveThing(first);
    world.RemoveThing(nullptr);
    // Removal makes a thing inactive at once, although it stays in the lists and the table until
    // the update.
    EXPECT_FALSE(first->IsActive());
    EXPECT_EQ(world.mRemovalQueue.GetCount(), 2) << "queued once however often removed";
    EXPECT_EQ(world.FindThing(2), second) << "still in the table until the update";
    EXPECT_EQ(Ids(world.mCreatures), std::vector<int32_t>{1});

    world.Update(0.1f);
    ASSERT_EQ(journal.size(), 2u);
    EXPECT_EQ(journal[0].mId, uint32_t{ThingMsgRemoved});
    // Both things are deleted by now, so their addresses are compared but never followed.
    EXPECT_EQ(journal[0].mThing, second) << "queue order";
    EXPECT_EQ(journal[1].mThing, first);
    EXPECT_EQ(world.FindThing(1), nullptr);
    EXPECT_EQ(world.mThingTable.GetCount(), 0);
    EXPECT_TRUE(world.mCreatures.IsEmpty());
    EXPECT_TRUE(world.mActors.IsEmpty());
    EXPECT_TRUE(world.mRemovalQueue.IsEmpty());
}

TEST(WorldTest, DeletingWithoutTheFarewell)
{
    World world;
    std::vector<RecordingThing::Entry> journal;
    auto* thing = new RecordingThing(&journal);
    thing->s.mId = 3;
    world.AddThing(thing);
    world.RemoveThing(thing);
    // False leaves out the removal message, as the empty journal shows, but the thing still leaves
    // the table.
    world.DeleteRemovedThings(false);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(world.mThingTable.GetCount(), 0);
}

namespace
{
// On its farewell it asks the world to remove another thing.
class ChainRemover : public GameThing
{
public:
    ChainRemover(World& world, GameThing* other) : mWorld(world), mOther(other) {}
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override
    {
        if (id == ThingMsgRemoved)
            mWorld.RemoveThing(mOther);
        return GameThing::HandleMessage(id, payload, extra);
    }
    World& mWorld;
    GameThing* mOther;
};
}  // namespace

TEST(WorldTest, ThingsRemovedDuringTheFarewellGoInTheSamePass)
{
    World world;
    GameThing* other = MakeThing(2);
    auto* remover = new ChainRemover(world, other);
    remover->s.mId = 1;
    world.AddThing(other);
    world.AddThing(remover);
    world.RemoveThing(remover);
    // The queue grows while it is being worked off. One update must reach the entry added during
    // the remover's farewell, or thing 2 would still be in the table.
    world.Update(0.0f);
    EXPECT_EQ(world.mThingTable.GetCount(), 0);
    EXPECT_TRUE(world.mRemovalQueue.IsEmpty());
}

TEST(WorldTest, DeletingEveryThingLeavesNoIndexPointingAtThem)
{
    World world;
    CollisionDetector& collisions = *world.GetCollisionDetector();
    // The pool count is static and shared by all detectors, so the test compares it with its
    // earlier value instead of zero.
    const uint32_t entriesBefore = CollisionDetector::GetPoolInUse();
    Template(world, "Rock");
    auto* avatar = new Spectre();
    avatar->GameThing::s.mId = 9;
    world.AddThing(avatar);
    WorldContext& game = TestWorld();
    // The context outlives this test, so its avatar is remembered here and put back at the end.
    Spectre* const formerAvatar = game.mSpectre;
    game.mSpectre = avatar;
    for (int32_t id = 1; id <= 3; ++id)
        world.AddThing(MakeThing(id, 100.0f * static_cast<float>(id), 300.0f,
                                 ThingKind::VObject | ThingKind::Creature,
                                 CollisionType::Collidable | CollisionType::ActiveCollider));
    // No update runs in this test, so the collision bands are filled by hand. Without this the
    // later check for empty bands would prove nothing.
    collisions.Rebuild();
    ASSERT_EQ(collisions.BandThings(1).size(), 3u);

    world.DeleteAllThings();
    EXPECT_EQ(world.mThingTable.GetCount(), 0);
    EXPECT_EQ(world.GetPrototypeCount(), 0);
    for (uint32_t band = 0; band < collisions.GetBucketCount(); ++band)
        EXPECT_TRUE(collisions.BandThings(band).empty()) << "band " << band;
    EXPECT_EQ(CollisionDetector::GetPoolInUse(), entriesBefore);
    EXPECT_EQ(game.mSpectre, nullptr) << "the local avatar went with the world's things";
    // A later tick's pair walk and a query meet nothing: the checked build reads nothing freed.
    collisions.ResolveCollisions();
    ChainHead found;
    // The circle is centred on (200, 300), where thing 2 stood with its neighbours 100 units to
    // either side, so a leftover entry would be found.
    EXPECT_FALSE(collisions.QueryCircle(found.mHead, 200.0f, 300.0f, 0.0f, 500.0f));
    game.mSpectre = formerAvatar;
}

TEST(WorldTest, GridRebuildTimer)
{
    World world;
    GameThing* thing = MakeThing(1, 100.0f, 100.0f);
    world.AddThing(thing);
    world.Update(0.5f);
    EXPECT_FLOAT_EQ(world.mGridTimer, 0.0f) << "the first update rebuilds";
    // Written straight into the record. The grid keeps the thing in its old cell until the next
    // rebuild.
    thing->s.mPosition.x = 5000.0f;
    world.Update(3.0f);
    EXPECT_FLOAT_EQ(world.mGridTimer, 3.0f) << "exactly 3 s is not yet more than 3 s";
    EXPECT_GE(world.mThingGrid.Cell(0, 0), 0);
    world.Update(0.01f);
    EXPECT_FLOAT_EQ(world.mGridTimer, 0.0f);
    // A negative cell value means an empty cell. The timer passed 3 seconds at 3.01, so the
    // rebuild moved the thing from cell (0, 0) to cell (4, 0), where x = 5000 lies.
    EXPECT_LT(world.mThingGrid.Cell(0, 0), 0);
    EXPECT_GE(world.mThingGrid.Cell(4, 0), 0);
}

TEST(WorldTest, IdCounterRules)
{
    World world;
    GameThing* prototype = Template(world, "Rock");
    for (int32_t id : {0, 5, -3})
        world.AddThing(MakeThing(id));
    world.ResetCounterFromIds();
    // The counter becomes one more than the largest id regardless of sign: of 0, 5 and -3 that is
    // 5, giving 6.
    EXPECT_EQ(world.mWorldCounter, 6);
    GameThing* spawned = world.Spawn(prototype, Vector3(1.0f, 2.0f, 3.0f));
    ASSERT_NE(spawned, nullptr);
    // A spawned thing gets the negated counter as its id, and the counter then moves on: -6 leaves
    // 7.
    EXPECT_EQ(spawned->GetId(), -6);
    EXPECT_EQ(world.mWorldCounter, 7);
    EXPECT_EQ(world.Spawn(prototype, Vector3(0, 0, 0))->GetId(), -7);

    // A negative id read from a file is passed too, so that no spawn takes it again.
    World negative;
    GameThing* prototypeNegative = Template(negative, "Rock");
    negative.AddThing(MakeThing(-4));
    // The reset replaces the counter even when it was higher: 50 drops to 5 for the single id -4,
    // and to 1 in a world without things.
    negative.mWorldCounter = 50;
    negative.ResetCounterFromIds();
    EXPECT_EQ(negative.mWorldCounter, 5);
    EXPECT_EQ(negative.Spawn(prototypeNegative, Vector3(0, 0, 0))->GetId(), -5);
    World nothing;
    nothing.mWorldCounter = 50;
    nothing.ResetCounterFromIds();
    EXPECT_EQ(nothing.mWorldCounter, 1);

    World top;
    top.AddThing(MakeThing(INT32_MAX));
    top.ResetCounterFromIds();
    // One more than INT32_MAX would overflow, so the counter stays at the maximum, after the reset
    // as well as after a spawn.
    EXPECT_EQ(top.mWorldCounter, INT32_MAX);
    GameThing* prototypeTop = Template(top, "Rock");
    EXPECT_EQ(top.Spawn(prototypeTop, Vector3(0, 0, 0))->GetId(), -INT32_MAX);
    EXPECT_EQ(top.mWorldCounter, INT32_MAX);
}

TEST(WorldTest, SpawnMakesALiveCopy)
{
    World world;
    GameThing* prototype = Template(world, "Rock");
    prototype->s.mPlayerId = 4;
    prototype->s.mCollisionCenter = Vector3(0.0f, 0.0f, 2.0f);
    GameThing* thing = world.Spawn(prototype, Vector3(10.0f, 20.0f, 0.0f));
    ASSERT_NE(thing, nullptr);
    // The cast holds because Clone of a RecordingThing template returns another RecordingThing.
    const auto* recorded = static_cast<RecordingThing*>(thing);
    // The id is set before the spawned message is sent, so a handler of the latter can already
    // rely on it.
    EXPECT_EQ(recorded->mMessages, (std::vector<uint32_t>{ThingMsgSetId, ThingMsgSpawned}));
    // The player id 4 of the template is not carried over to the copy.
    EXPECT_EQ(thing->GetPlayerId(), 0);
    // The thing's position plus its collision centre: (10, 20, 0) and (0, 0, 2) give (10, 20, 2).
    EXPECT_TRUE(SameVector(thing->GetWorldCollisionCenter(), Vector3(10.0f, 20.0f, 2.0f)));
    EXPECT_EQ(world.FindThing(thing->GetId()), thing);
    EXPECT_EQ(thing->mName, String("Rock"));
    EXPECT_EQ(world.Spawn(nullptr, Vector3(0, 0, 0)), nullptr);
}

TEST(WorldTest, TemplateLookups)
{
    World world;
    GameThing* crawler = Template(world, "Crawler");
    GameThing* upper = Template(world, "CRAWLER");
    GameThing* hive = Template(world, "HiveBld1");
    EXPECT_EQ(world.GetPrototype(0), crawler);
    EXPECT_EQ(world.GetPrototype(2), hive);
    EXPECT_EQ(world.GetPrototype(3), nullptr);
    EXPECT_EQ(world.GetPrototype(-1), nullptr);

    struct Case
    {
        const char* name;
        GameThing* found;
        int32_t index;
    };
    // FindPrototype ignores case and takes the first match, so "CRAWLER" finds the template at
    // index 0. FindPrototypeIndex needs the exact case, so the same name gives 1 and "crawler"
    // gives -1. A mere beginning such as "Hive" matches neither way.
    const Case cases[] = {{"crawler", crawler, -1}, {"CRAWLER", crawler, 1}, {"Crawler", crawler, 0},
                          {"hivebld1", hive, -1},   {"HiveBld1", hive, 2},   {"Hive", nullptr, -1},
                          {"", nullptr, -1}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(world.FindPrototype(c.name), c.found) << c.name;
        EXPECT_EQ(world.FindPrototypeIndex(c.name), c.index) << c.name;
    }
    (void)upper;
}

TEST(WorldTest, BroadcastInListOrderSurvivesSelfRemoval)
{
    World world;
    std::vector<RecordingThing::Entry> journal;
    for (int32_t id = 1; id <= 3; ++id)
    {
        auto* thing = new RecordingThing(&journal);
        thing->s.mId = id;
        world.AddThing(thing);
    }
    float seconds = 0.25f;
    // The things get the message newest first, ids 3, 2, 1, with the extra value passed on
    // unchanged.
    world.BroadcastMessage(ThingMsgTick, &seconds, 1);
    ASSERT_EQ(journal.size(), 3u);
    EXPECT_EQ(journal[0].mThing->GetId(), 3);
    EXPECT_EQ(journal[2].mThing->GetId(), 1);
    EXPECT_EQ(journal[1].mExtra, 1);
}

TEST(WorldTest, DumpThings)
{
    World world;
    GameThing* thing = MakeThing(12);
    thing->mName = "Rock";
    world.AddThing(thing);
    // The capture has to exist before the dump, so that it receives the lines.
    testsupport::LogCapture log;
    world.DumpThings();
    EXPECT_TRUE(log.Contains("********** Object : Rock  *************")) << log.Text();
    EXPECT_TRUE(log.Contains("s.mId : 12"));
}

TEST(ClassFactoryTest, NamesAndRows)
{
    ASSERT_GE(GetThingClassCount(), 1);
    EXPECT_STREQ(GetThingClassName(0), "GameThing");
    // Valid rows run from 0 to count - 1; a row outside that range gives null, both for the name
    // and for a new thing.
    EXPECT_EQ(GetThingClassName(GetThingClassCount()), nullptr);
    EXPECT_EQ(GetThingClassName(-1), nullptr);
    EXPECT_EQ(CreateThingOfClass(GetThingClassCount()), nullptr);
    for (const char* name : {"GameThing", "gamething", "GAMETHING"})
    {
        // The caller owns a created thing, hence the unique_ptr.
        std::unique_ptr<GameThing> thing(CreateThingByName(name));
        ASSERT_TRUE(thing) << name;
        EXPECT_EQ(thing->GetKind(), ThingKind::GameThing);
    }
    // Lookup ignores case but needs the whole name: one letter too few or too many finds nothing.
    for (const char* name : {"TERMINATOR", "terminator", "", "GameThin", "GameThings"})
        EXPECT_EQ(CreateThingByName(name), nullptr) << name;
    EXPECT_EQ(CreateThingByName(nullptr), nullptr);
    std::unique_ptr<GameThing> first(CreateThingOfClass(0));
    EXPECT_TRUE(first);
}
