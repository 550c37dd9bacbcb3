/*
 * Runs a RealServer against a small World and checks what it keeps for its eight players: records,
 * relations, anima, owned objects, levels, outcomes and messages. A typical test puts things into
 * the world first and then calls Start, because Start is the step that collects them into the
 * players' records; things added afterwards would have to come through the server's own calls.
 * Results are read back both through the server's getters and straight from the records, so that
 * the two views are held to each other. The settings Start reads are shared between tests, so the
 * fixture sets them before each one. Where outgoing traffic matters, a RecordingRealServer stands
 * in and its mSent list is compared.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "server/PlayerRecord.h"
#include "world/MarkerPlaces.h"
#include "tests/server/ServerFixtures.h"
#include "world/ThingMessage.h"
#include "world/VObject.h"

namespace
{
using namespace servertest;

// Gives each test a fresh world and known settings. The members are constructed before the
// constructor's body runs, so mGuard already exists when the shared settings are changed, and it
// is destroyed after mWorld; keep it declared first.
class RealServerTest : public ::testing::Test
{
protected:
    RealServerTest()
    {
        // Four armies make players 1 to 4 active after Start, which the player numbers in the
        // tests rely on. A test that needs another number changes it before calling Start.
        testsupport::TestServerContext().mSetup.mArmies = 4;
        // With this set Start makes no avatars, so a player has one only if the test added it. The
        // two tests about avatars made by Start put it back to 0.
        testsupport::TestServerContext().mNoAvatar = 1;
    }

    GameSettingsGuard mGuard;
    World mWorld;
};

TEST_F(RealServerTest, IndexesOutsideTheRecordsGiveNothingAndChangeNothing)
{
    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());
    // Valid players are 0 to 7, so -1 and 8 are the nearest wrong values on either side; INT32_MIN
    // catches a check that negates the index or tests only the upper end.
    for (int32_t player : {-1, 8, 1000, INT32_MIN})
    {
        SCOPED_TRACE(player);
        EXPECT_EQ(server.GetRecord(player), nullptr);
        EXPECT_FALSE(server.IsPlayerInUse(player));
        EXPECT_EQ(server.GetPlayerName(player), nullptr);
        EXPECT_EQ(server.GetPlayerSetup(player), nullptr);
        EXPECT_EQ(server.GetPlayerSpectre(player), nullptr);
        EXPECT_EQ(server.GetPlayerObjectCount(player), 0u);
        EXPECT_EQ(server.GetPlayerObjectsBegin(player), server.GetPlayerObjectsEnd(player));
        EXPECT_EQ(server.GetNextPlayerObject(player, 0), nullptr);
        EXPECT_EQ(server.GetPlayerInfo(player, nullptr, nullptr, nullptr), 0);
        EXPECT_EQ(server.GetPlayerLevel(player), 0);
        // A mask with each bit set would match any relation word but zero, so a false answer here
        // comes from the bad index and not from the mask.
        EXPECT_FALSE(server.ArePlayersAllied(player, 1, ~0u));
        EXPECT_FALSE(server.ArePlayersAllied(1, player, ~0u));
        EXPECT_FALSE(server.TestPlayerRelation(1, player, ~0u));
        // Spending nothing is affordable even with no anima, so the refusal has to come from the
        // index.
        EXPECT_FALSE(server.SpendPlayerAnima(player, 0, 0, 0));
        EXPECT_FALSE(server.JoinLocalPlayer(player, "x"));
        // The -5 is a marker: the getter must leave the caller's variable alone for a bad player,
        // not write a zero into it. The other two pointers are null, which it must accept.
        float a = -5.0f;
        server.GetPlayerAnima(player, &a, nullptr, nullptr);
        EXPECT_EQ(a, -5.0f);
        server.SetPlayerAlliance(player, 1, 0);
        server.SetPlayerAlliance(1, player, 0);
        server.IncreasePlayerAnima(player, 10.0f, 0);
        const uint8_t block[GServer::kSetupBytes] = {9};
        server.SetPlayerSetup(player, block);
        EXPECT_EQ(server.CreateObject(player, String("Anything"), Vector3{0, 0, 0}, 1), nullptr);
    }
    // The relation writes above passed 0 with one valid player each time. A half-done write would
    // show as a 0 in row 1, or as damage in a neighbouring row if the index were used unchecked.
    for (int32_t p = 0; p < GServer::kPlayerCount; ++p)
        EXPECT_EQ(server.GetRecord(p)->relation, (std::array<uint32_t, 8>{1, 1, 1, 1, 1, 1, 1, 1})) << p;
}

TEST_F(RealServerTest, TheLocalPlayerIsTheRecordWithTheLocalConnection)
{
    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());
    // Start alone makes nobody local: until JoinLocalPlayer succeeds the index is -1 and there is
    // no local avatar.
    EXPECT_EQ(server.GetLocalPlayerIndex(), -1);
    EXPECT_EQ(server.GetLocalSpectre(), nullptr);
    ASSERT_TRUE(server.JoinLocalPlayer(1, "Ann"));
    EXPECT_EQ(server.GetLocalPlayerIndex(), 1);
    EXPECT_STREQ(server.GetPlayerName(1), "Ann");
    // Player 1 takes over an army that was already counted, so the count stays at four and does
    // not rise to five.
    EXPECT_EQ(server.GetActivePlayerCount(), 4u);  // the armies 1-4
    EXPECT_FALSE(server.IsPlayerInUse(5));
}

TEST_F(RealServerTest, BroadcastSkipsPlayersZeroAndOneAndFreesTheMessage)
{
    RecordingRealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());
    // Players 0 and 1 have connections here and must still be passed over. Of the others only 3
    // and 6 have a connection that is not zero, which gives the two sends expected below.
    const uint32_t connections[GServer::kPlayerCount] = {5, 6, 0, 7, 0, 0, 8, 0};
    for (int32_t p = 0; p < GServer::kPlayerCount; ++p)
        server.GetRecord(p)->connection = connections[p];
    // Broadcast takes ownership of the buffer, so it must come from new and must not be touched or
    // deleted after the call.
    auto* message = new Buffer(2);
    message->WriteU8(92);
    server.Broadcast(message);
    ASSERT_EQ(server.mSent.size(), 2u);
    EXPECT_EQ(server.mSent[0].first, 3);
    EXPECT_EQ(server.mSent[1].first, 6);
    EXPECT_EQ(server.mSent[0].second, std::vector<uint8_t>{92});

    // Nobody to send to: still freed (the leak check would see it otherwise).
    for (int32_t p = 0; p < GServer::kPlayerCount; ++p)
        server.GetRecord(p)->connection = 0;
    server.mSent.clear();
    server.Broadcast(new Buffer(4));
    EXPECT_TRUE(server.mSent.empty());
}

TEST_F(RealServerTest, RelationWordsAreWrittenBothWaysAndAskedByActivityAndUse)
{
    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());
    EXPECT_TRUE(server.ArePlayersAllied(2, 2, PlayerRelation::Hostile));  // its own word, 1 from the start
    // 14: the word of the scripts' closest alliance.
    server.SetPlayerAlliance(2, 3, 14);
    // One call fills both words, 2's for 3 and 3's for 2, so the two sides cannot disagree.
    EXPECT_EQ(server.GetRecord(2)->relation[3], 14u);
    EXPECT_EQ(server.GetRecord(3)->relation[2], 14u);
    server.SetPlayerAlliance(2, 4, 6);

    // The same question is put to both functions. TestPlayerRelation looks at the word alone,
    // while ArePlayersAllied also wants the first player active and the second in use; the last
    // two rows are where the answers part.
    struct Case
    {
        int32_t a, b;
        uint32_t mask;
        bool allied;
        bool related;
    };
    // As bits, 14 is 8+4+2 and 6 is 4+2. The only bit 6 lacks is 8, so that bit decides why Allied
    // holds between 2 and 3 but not between 2 and 4, while ShareMap holds for both. The starting
    // word 1 matches Hostile only, and setting 14 or 6 replaces it.
    const Case cases[] = {
        {2, 3, PlayerRelation::Allied, true, true},
        {3, 2, PlayerRelation::ShareMap, true, true},
        {3, 2, PlayerRelation::NonAggression, true, true},
        {2, 3, PlayerRelation::Hostile, false, false},
        {2, 4, PlayerRelation::ShareMap, true, true},  // 6: the map shared, no command
        {2, 4, PlayerRelation::Allied, false, false},
        {4, 3, PlayerRelation::Hostile, true, true},  // as at the start
        {4, 3, PlayerRelation::NonAggression, false, false},
        {2, 6, PlayerRelation::Hostile, false, true},  // 6 is not in use
        {6, 2, PlayerRelation::Hostile, false, true},  // 6 is not active
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(server.ArePlayersAllied(c.a, c.b, c.mask), c.allied)
            << c.a << "->" << c.b << " mask " << c.mask;
        EXPECT_EQ(server.TestPlayerRelation(c.a, c.b, c.mask), c.related)
            << c.a << "->" << c.b << " mask " << c.mask;
    }
}

TEST_F(RealServerTest, StartCollectsAvatarsObjectsCountsAndHives)
{
    Spectre* avatar = AddSpectre(mWorld, 10, 2, {100, 100, 100});
    // Set before Start, which copies the avatar's amounts into the owner's record; the last
    // argument of AddSpectre comes back as the record's capacity.
    avatar->mAnimaAmounts = {5, 6, 7};
    // The 0x80 bit on top of Building is what makes Start take this thing as the player's hive.
    GameThing* hive = AddThing(mWorld, 11, 2, ThingKind::Building | 0x80);
    AddThing(mWorld, 12, 2, ThingKind::Creature);
    AddThing(mWorld, 13, 2, ThingKind::Creature);
    // Scenery is counted as an object for player 5, in contrast to the same kind under player 3
    // below.
    AddThing(mWorld, 14, 5, ThingKind::Scenery);
    AddThing(mWorld, 15, 3, ThingKind::Scenery);  // scenery of another player is no object
    AddThing(mWorld, 16, 9);                      // no such player

    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());
    const PlayerRecord& two = *server.GetRecord(2);
    EXPECT_EQ(server.GetPlayerSpectre(2), avatar);
    EXPECT_EQ(server.GetPlayerHive(2), hive);
    // The hive and the two creatures make three. The avatar is held apart and is not among the
    // objects, and the hive is also the one building counted below.
    EXPECT_EQ(two.objects.size(), 3u);
    EXPECT_EQ(two.GetSetupU32(PlayerSetup::kCreatureCount), 2u);
    EXPECT_EQ(two.GetSetupU32(PlayerSetup::kBuildingCount), 1u);
    EXPECT_EQ(two.anima, (std::array<float, 3>{5, 6, 7}));
    EXPECT_EQ(two.animaCapacity, (std::array<float, 3>{100, 100, 100}));
    EXPECT_EQ(server.GetPlayerObjectCount(5), 1u);
    EXPECT_EQ(server.GetPlayerObjectCount(3), 0u);
}

TEST_F(RealServerTest, StartGivesEachActiveArmyAnAvatarUnlessSwitchedOff)
{
    testsupport::TestServerContext().mNoAvatar = 0;
    testsupport::TestServerContext().mSetup.mArmies = 5;
    // Player 2 already has an avatar, so Start must adopt it and not make a second one; the id 10
    // checked at the end tells them apart.
    AddSpectre(mWorld, 10, 2, {0, 0, 0});
    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());
    for (int32_t p = 1; p <= 5; ++p)
    {
        // Player 5 never gets one; player 2 keeps its own.
        EXPECT_EQ(server.GetPlayerSpectre(p) != nullptr, p != 5) << p;
    }
    EXPECT_EQ(server.GetPlayerSpectre(2)->GetId(), 10);
    EXPECT_EQ(server.GetPlayerSpectre(6), nullptr);
}

// A scenario marker that gives a player's first view.
class ObserverMark : public GameThing, public ObserverView
{
public:
    // Adds the bit to the kind the base class set, so the thing's kind agrees with its second
    // base, ObserverView.
    ObserverMark() { mKind |= ObserverView::kKindBit; }
};

// An avatar the start makes stands at its player's "ObserverPoint" (no lower than the avatar's flying
// height, 80 here) looking along the point's heading; a player without one gets the avatar 200 above the
// ground.
TEST_F(RealServerTest, StartPutsANewAvatarAtItsPlayersObserverPoint)
{
    testsupport::TestServerContext().mNoAvatar = 0;
    // The template for the avatars Start makes. Its height offset of 80 is the lowest height at
    // which such an avatar may be placed at a mark.
    auto* prototype = new Spectre();
    prototype->mName = "Spectre";
    prototype->VObject::s.mHeightOffset = 80.0f;
    mWorld.mTemplates.AddTail(prototype);
    // Id, owner, name, heading and place are filled in before AddThing, so the world never holds a
    // half-made mark. The world keeps the raw pointer, and the test does not delete it.
    const auto mark = [this](int32_t id, int32_t player, const char* name, Vector3 at, float heading)
    {
        auto* point = new ObserverMark();
        point->s.mId = id;
        point->s.mPlayerId = player;
        point->mName = name;
        point->mViewHeading = heading;
        point->SetPosition(at);
        mWorld.AddThing(point);
    };
    mark(20, 2, "ObserverPoint", {300.0f, 200.0f, 120.0f}, 1.0f);
    mark(21, 4, "ObserverPoint", {900.0f, 800.0f, 40.0f}, 4.0f);
    mark(22, 3, "KeyPoint", {500.0f, 500.0f, 50.0f}, 2.0f);  // not an observer point by name
    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());
    struct Expected
    {
        int32_t player;
        Vector3 at;
        float heading;
    };
    // Player 2's mark at height 120 is already above 80 and is used as it is. Player 4's mark at
    // 40 is raised to 80, with x, y and heading kept.
    for (const Expected& e : {Expected{2, {300.0f, 200.0f, 120.0f}, 1.0f}, Expected{4, {900.0f, 800.0f, 80.0f}, 4.0f}})
    {
        SCOPED_TRACE(e.player);
        const Spectre* avatar = server.GetPlayerSpectre(e.player);
        ASSERT_NE(avatar, nullptr);
        EXPECT_NEAR(avatar->GetPosition().Distance(e.at), 0.0f, 1e-3f);
        EXPECT_NEAR(avatar->VObject::s.mHeading, e.heading, 1e-4f);
    }
    const Spectre* plain = server.GetPlayerSpectre(3);
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(plain->GetPosition().z, 200.0f) << "no observer point: above the ground";
}

TEST_F(RealServerTest, AnimaGoesWhereThereIsRoomAndSpendsAllOrNothing)
{
    // The capacities are 100, 50 and 10 for kinds 0, 1 and 2, and the avatar starts empty. Three
    // different limits show a mix-up of kinds at once.
    Spectre* avatar = AddSpectre(mWorld, 10, 1, {100, 50, 10});
    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());

    struct Increase
    {
        float amount;
        int32_t kind;
        std::array<float, 3> after;
    };
    // The rows build on each other, so their order matters. A negative amount and the kinds 3 and
    // -1 change nothing. Adding 80 to the 30 held stops at the capacity of 100, 80 into an empty
    // 50 gives 50, and one more on a full 10 is lost.
    const Increase increases[] = {
        {30, 0, {30, 0, 0}},  {-5, 0, {30, 0, 0}},   {10, 3, {30, 0, 0}},    {10, -1, {30, 0, 0}},
        {80, 0, {100, 0, 0}}, {80, 1, {100, 50, 0}}, {25, 2, {100, 50, 10}}, {1, 2, {100, 50, 10}},
    };
    for (const Increase& step : increases)
    {
        server.IncreasePlayerAnima(1, step.amount, step.kind);
        std::array<float, 3> held{};
        server.GetPlayerAnima(1, &held[0], &held[1], &held[2]);
        EXPECT_EQ(held, step.after) << step.amount << " of " << step.kind;
        // The record and the avatar each hold the amounts, and a change through the server has to
        // reach both.
        EXPECT_EQ(avatar->mAnimaAmounts.x, step.after[0]);
    }

    struct Spend
    {
        std::array<float, 3> amounts;
        bool spent;
        std::array<float, 3> after;
    };
    // These rows also follow on from each other. In the first, 10 of kind 0 could be paid but 60
    // of kind 1 exceeds the 50 held, so neither is taken. A negative amount is refused, as it
    // would otherwise add anima. Spending exactly what is held is allowed and leaves zero.
    const Spend spends[] = {
        {{10, 60, 0}, false, {100, 50, 10}},  // one amount above what is held
        {{-1, 0, 0}, false, {100, 50, 10}},
        {{10, 20, 10}, true, {90, 30, 0}},
        {{90, 30, 0}, true, {0, 0, 0}},
    };
    for (const Spend& step : spends)
    {
        EXPECT_EQ(server.SpendPlayerAnima(1, step.amounts[0], step.amounts[1], step.amounts[2]), step.spent);
        std::array<float, 3> held{};
        server.GetPlayerAnima(1, &held[0], &held[1], &held[2]);
        EXPECT_EQ(held, step.after);
        EXPECT_EQ(
            (std::array<float, 3>{avatar->mAnimaAmounts.x, avatar->mAnimaAmounts.y, avatar->mAnimaAmounts.z}),
            step.after);
    }
    const PlayerRecord& record = *server.GetRecord(1);
    // Only successful spending counts: 10 + 90 for kind 0 and 20 + 30 for kind 1. The offset is in
    // bytes, so 4 moves on by one float.
    EXPECT_EQ(record.GetSetupF32(PlayerSetup::kSpent), 100.0f);
    EXPECT_EQ(record.GetSetupF32(PlayerSetup::kSpent + 4), 50.0f);
    // Game time has not begun: nothing counts as gathered.
    EXPECT_EQ(record.GetSetupF32(PlayerSetup::kGathered), 0.0f);
}

TEST_F(RealServerTest, PlayerTablesRoundTripAndAShortReadChangesNothing)
{
    RealServer saved(&mWorld, nullptr);
    ASSERT_TRUE(saved.Start());
    // The value needs two bytes, so the byte order shows in the written data.
    saved.SetPlayerAlliance(1, 2, 0x112);
    saved.SetPlayerAlliance(3, 7, 0);
    uint8_t block[GServer::kSetupBytes];
    // The product wraps at 256, and as 7 is odd the pattern repeats only after 256 bytes, so a
    // block shifted by a few bytes would not compare equal.
    for (size_t i = 0; i < sizeof(block); ++i)
        block[i] = static_cast<uint8_t>(i * 7);
    saved.SetPlayerSetup(4, block);

    std::ostringstream out;
    ASSERT_TRUE(saved.WritePlayerTables(out));
    const std::string bytes = out.str();
    // Eight records, each with eight four-byte relation words followed by the setup block, with no
    // header or padding.
    ASSERT_EQ(bytes.size(), 8u * (8 * 4 + GServer::kSetupBytes));
    const size_t recordBytes = 8 * 4 + GServer::kSetupBytes;
    // Player 1's record starts after one whole record, and the word for player 2 is the third in
    // it, at offset 2 * 4 = 8. The bytes 12 01 00 00 are 0x112 with the low byte first.
    EXPECT_EQ(bytes.substr(recordBytes + 8, 4), std::string("\x12\x01\0\0", 4));  // player 1's word for 2

    // The cuts are an empty stream, one byte less than the first 32-byte relation row, the middle,
    // and one byte short of the end.
    for (size_t cut : {size_t{0}, size_t{31}, bytes.size() / 2, bytes.size() - 1})
    {
        RealServer loaded(&mWorld, nullptr);
        std::istringstream in(bytes.substr(0, cut));
        EXPECT_FALSE(loaded.ReadPlayerTables(in)) << cut;
        // In the two longer cuts player 1's word 0x112 was there to be read, yet the record still
        // has its 1. The tables may therefore be taken over only after the last byte has arrived.
        EXPECT_EQ(loaded.GetRecord(1)->relation[2], 1u) << cut;
    }
    // This server is not started: reading the tables does not depend on Start.
    RealServer loaded(&mWorld, nullptr);
    std::istringstream in(bytes);
    ASSERT_TRUE(loaded.ReadPlayerTables(in));
    EXPECT_EQ(loaded.GetRecord(2)->relation[1], 0x112u);
    EXPECT_EQ(loaded.GetRecord(7)->relation[3], 0u);
    EXPECT_EQ(std::memcmp(loaded.GetRecord(4)->setup.data(), block, sizeof(block)), 0);
    // Writing again compares the whole content, including the words and blocks not looked at one
    // by one above.
    std::ostringstream again;
    ASSERT_TRUE(loaded.WritePlayerTables(again));
    EXPECT_EQ(again.str(), bytes);
}

TEST_F(RealServerTest, SpawningFollowsTheRecordsState)
{
    GameThing* creature = AddTemplate(mWorld, "Crawler", ThingKind::Creature);
    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());
    server.GetRecord(3)->active = 0;  // in use, out of the game

    struct Case
    {
        int32_t player;
        bool spawned;
    };
    std::set<int32_t> ids;
    // Player 2 is in play. Player 3 is in use but inactive and gets nothing, while 6 was not in
    // use at all and is brought into play by the spawn. Players 9 and -2 do not exist.
    for (const Case& c : {Case{2, true}, Case{3, false}, Case{6, true}, Case{9, false}, Case{-2, false}})
    {
        GameThing* thing = server.SpawnObject(c.player, creature, Vector3{10, 20, 0}, 1);
        EXPECT_EQ(thing != nullptr, c.spawned) << c.player;
        if (!thing)
            continue;
        EXPECT_EQ(thing->GetPlayerId(), c.player);
        // Shared ids: kept by saved games and the same on every machine.
        EXPECT_GT(thing->GetId(), 0);
        // The insert reports false for an id seen before, so no two spawned things may share one.
        EXPECT_TRUE(ids.insert(thing->GetId()).second);
        EXPECT_EQ(server.GetPlayerObjectCount(c.player), 1u);
        EXPECT_EQ(mWorld.FindThing(thing->GetId()), thing);
    }
    EXPECT_TRUE(server.IsPlayerInUse(6));  // reset for play by the spawn
    // Template names are matched without regard to case; a name with no template gives null and no
    // thing.
    EXPECT_EQ(server.CreateObject(2, String("crawler"), Vector3{0, 0, 0}, 1)->GetPlayerId(), 2);
    EXPECT_EQ(server.CreateObject(2, String("Strider"), Vector3{0, 0, 0}, 1), nullptr);
}

TEST_F(RealServerTest, ThingsTheServerMakesSurviveASaveAndResume)
{
    AddTemplate(mWorld, "Crawler", ThingKind::Creature);
    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());
    GameThing* made = server.CreateObject(2, String("Crawler"), Vector3{10, 20, 0}, 1);
    ASSERT_NE(made, nullptr);
    const int32_t id = made->GetId();
    GameThing* local = mWorld.Spawn(mWorld.FindPrototype("Crawler"), Vector3{5, 5, 0});
    // The sign of the id tells the two sorts apart: things the server makes have positive ids,
    // things spawned directly in the world negative ones. Saving goes by this difference.
    ASSERT_LT(local->GetId(), 0);
    std::ostringstream out(std::ios::binary);
    ASSERT_TRUE(mWorld.SaveThings(out));

    World resumed;
    // Templates belong to a world, so the new one needs its own before CreateObject can find the
    // name there.
    AddTemplate(resumed, "Crawler", ThingKind::Creature);
    std::istringstream in(out.str(), std::ios::binary);
    ASSERT_TRUE(resumed.LoadThings(in));
    GameThing* back = resumed.FindThing(id);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetPlayerId(), 2);
    EXPECT_EQ(resumed.mThingTable.GetCount(), 1) << "locally spawned things stay out of saved games";
    // Later things get ids of their own, not the loaded one's.
    RealServer next(&resumed, nullptr);
    ASSERT_TRUE(next.Start());
    GameThing* later = next.CreateObject(2, String("Crawler"), Vector3{0, 0, 0}, 1);
    ASSERT_NE(later, nullptr);
    EXPECT_GT(later->GetId(), id);
}

TEST_F(RealServerTest, ObjectsAreWalkedBothWaysWithWrapping)
{
    AddThing(mWorld, 21, 2, ThingKind::Creature);
    AddThing(mWorld, 22, 2, ThingKind::Creature);
    AddThing(mWorld, 23, 2, ThingKind::Creature);
    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());
    // The world's walking order is newest first.
    struct Case
    {
        uint32_t from;
        int32_t next;
        int32_t previous;
    };
    // The order is 23, 22, 21. Starting from 0 gives the first going forward and the last going
    // back, and the ends join: after 21 comes 23. An id the player does not own, such as 99, is
    // treated like 0.
    for (const Case& c :
         {Case{0, 23, 21}, Case{23, 22, 21}, Case{22, 21, 23}, Case{21, 23, 22}, Case{99, 23, 21}})
    {
        EXPECT_EQ(server.GetNextPlayerObject(2, c.from)->GetId(), c.next) << c.from;
        EXPECT_EQ(server.GetPreviousPlayerObject(2, c.from)->GetId(), c.previous) << c.from;
    }
    // Player 2 still owns three things, but an inactive player's objects are not walked. Player 3
    // below is active and gets null for having none.
    server.GetRecord(2)->active = 0;
    EXPECT_EQ(server.GetNextPlayerObject(2, 0), nullptr);
    EXPECT_EQ(server.GetNextPlayerObject(3, 0), nullptr);
}

TEST_F(RealServerTest, RemovingAndGivingAwayKeepTheOwnersListsRight)
{
    AddThing(mWorld, 31, 2, ThingKind::Building | 0x80);
    AddThing(mWorld, 32, 2, ThingKind::Creature);
    // Added without a kind, so it belongs to player 2 but is not one of the player's objects.
    GameThing* marker = AddThing(mWorld, 33, 2);
    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());

    // Ownership moves in both lists in one call: 2 is left with the hive alone and 4 gains the
    // creature.
    server.SetObjectOwner(32, 4);
    EXPECT_EQ(server.GetPlayerObjectCount(2), 1u);
    EXPECT_EQ(server.GetPlayerObjectCount(4), 1u);
    server.SetObjectOwner(33, 4);  // not an object: only the owner changes
    EXPECT_EQ(marker->GetPlayerId(), 4);
    EXPECT_EQ(server.GetPlayerObjectCount(4), 1u);

    server.RemoveObject(0, 31);
    // Checked before the world is updated: the owner's list and hive id must be right as soon as
    // RemoveObject returns. The lookup in the world waits until after Update.
    EXPECT_EQ(server.GetPlayerObjectCount(2), 0u);
    EXPECT_EQ(server.GetRecord(2)->hiveId, 0u);
    EXPECT_EQ(server.GetPlayerHive(2), nullptr);
    mWorld.Update(0.0f);
    EXPECT_EQ(mWorld.FindThing(31), nullptr);
    server.RemoveObject(0, 31);  // gone already: nothing
    // Id 0 names no thing and must be passed over like an id already gone.
    server.RemoveObject(0, 0);
}

TEST_F(RealServerTest, DeletingTheThingsOfItsWorldLeavesTheServerNoObjectsToReach)
{
    AddThing(mWorld, 71, 2, ThingKind::Building | 0x80, {100.0f, 300.0f, 0.0f});
    AddThing(mWorld, 72, 2, ThingKind::Creature, {200.0f, 300.0f, 0.0f});
    AddThing(mWorld, 73, 3, ThingKind::Creature);
    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());
    gServer = &server;
    ASSERT_EQ(server.GetPlayerObjectCount(2), 2u);

    // Another world's things are none of this server's.
    World other;
    other.DeleteAllThings();
    EXPECT_EQ(server.GetPlayerObjectCount(2), 2u);

    mWorld.DeleteAllThings();
    for (int32_t player = 0; player < GServer::kPlayerCount; ++player)
        EXPECT_EQ(server.GetPlayerObjectCount(player), 0u) << "player " << player;
    // Next the server walks its lists and the world's tables; the checked build reads no freed thing.
    server.Update(0.05f);
    server.RefreshPlayerObjects(2);
    server.RecomputeLevel(2);
    EXPECT_EQ(server.GetPlayerHive(2), nullptr);
    EXPECT_EQ(server.GetNextPlayerObject(2, 0), nullptr);
    // The server is a local of this test, so the global must let go of it before the scope ends,
    // or later code would follow a dangling pointer.
    gServer = nullptr;
}

// A drawn thing of the given kind bits and level.
class LevelledThing : public VObject
{
public:
    LevelledThing(uint32_t kind, int32_t level) : mLevel(level) { mKind |= kind; }
    int32_t GetLevel() const override { return mLevel; }

private:
    int32_t mLevel;
};

TEST_F(RealServerTest, APlayersLevelIsTheSumOfItsObjectsLevels)
{
    // Levels 3 and 4 give the expected 7. The level of 20 is deliberately large, so counting the
    // thing without a kind could not go unnoticed.
    for (auto [id, kind, level] : {std::tuple<int32_t, uint32_t, int32_t>{61, ThingKind::Building, 3},
                                   {62, ThingKind::Creature, 4},
                                   {63, 0u, 20}})  // not a player's object
    {
        auto* thing = new LevelledThing(kind, level);
        // VObject has an s of its own that hides the one in GameThing. Id and owner live in
        // GameThing's, which is reached through a reference to that base.
        GameThing& base = *thing;
        base.s.mId = id;
        base.s.mPlayerId = 2;
        mWorld.AddThing(thing);
    }
    AddThing(mWorld, 64, 2, ThingKind::Creature);  // not drawn: no level
    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());
    EXPECT_EQ(server.GetPlayerLevel(2), 7);
    server.RemoveObject(0, 61);
    // 7 less the building's 3. The test asks for no recount, so removal itself must keep the level
    // current.
    EXPECT_EQ(server.GetPlayerLevel(2), 4);
}

// A creature that keeps the commands to leave the game it is given, and stays.
class CommandedThing : public KindThing
{
public:
    CommandedThing() : KindThing(ThingKind::Creature) {}
    // Notes the value sent with a remove command and does not pass it to the base class. The thing
    // stays in place, so a command sent twice shows up as two entries. Other messages are handled
    // as usual.
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override
    {
        if (id != ThingMsgRemoveSelf)
            return KindThing::HandleMessage(id, payload, extra);
        mCommands.push_back(ThingPayloadValue(payload));
        return 0;
    }
    std::vector<int32_t> mCommands;
};

// However a player leaves the game, each of its objects is told once to die; the others' are not.
TEST_F(RealServerTest, APlayerLeavingTheGameTellsEachOfItsObjectsToDie)
{
    const struct
    {
        const char* way;
        void (*leave)(RealServer&);
    } cases[] = {
        {"eliminated", [](RealServer& server) { server.EliminatePlayer(3); }},
        {"open place taken away",
         [](RealServer& server)
         {
             server.GetRecord(3)->openForJoining = 1;
             server.RemoveOpenPlayerSlots();
         }},
        {"machine dropped",
         [](RealServer& server)
         {
             // The place is closed and tied to connection 77, as for a player who joined from
             // another machine; the drop is reported by connection, and the server has to find the
             // record from it.
             server.GetRecord(3)->openForJoining = 0;
             server.GetRecord(3)->connection = 77;
             server.OnPlayerDropped(77);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.way);
        // A world for each case, since these things ignore the command to go and would otherwise
        // be collected again by the next server.
        World world;
        std::vector<CommandedThing*> things;
        for (auto [id, player] : {std::pair{71, 3}, {72, 3}, {73, 2}})
        {
            things.push_back(new CommandedThing());
            things.back()->s.mId = id;
            things.back()->s.mPlayerId = player;
            world.AddThing(things.back());
        }
        RealServer server(&world, nullptr);
        ASSERT_TRUE(server.Start());
        // Closes the places before the case runs, so that taking away open places hits player 3
        // alone, whose flag that case sets again itself.
        for (int32_t p = 1; p <= 4; ++p)
            server.GetRecord(p)->openForJoining = 0;
        c.leave(server);
        // Exactly one entry, with the value 1. A second command would make the vector longer and
        // fail the comparison.
        EXPECT_EQ(things[0]->mCommands, std::vector<int32_t>{1});
        EXPECT_EQ(things[1]->mCommands, std::vector<int32_t>{1});
        EXPECT_TRUE(things[2]->mCommands.empty());
        EXPECT_FALSE(server.GetRecord(3)->active);
    }
}

TEST_F(RealServerTest, EliminationEndsTheLocalPlayersGame)
{
    AddThing(mWorld, 41, 1, ThingKind::Creature);
    AddThing(mWorld, 42, 3, ThingKind::Creature);
    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());
    ASSERT_TRUE(server.JoinLocalPlayer(1, "Ann"));

    server.EliminatePlayer(3);
    // Losing another player does not end the game for the local one, so the outcome stays 0 until
    // player 1 is eliminated, which gives 2.
    EXPECT_EQ(server.GetOutcome(), 0u);
    EXPECT_FALSE(server.GetRecord(3)->active);
    server.EliminatePlayer(1);
    EXPECT_EQ(server.GetOutcome(), 2u);
    EXPECT_FALSE(server.GetRecord(1)->active);
    // There is no player 12, and the call must simply return.
    server.EliminatePlayer(12);
}

// Player 0 wins when the time runs out: nobody has won, and the host sees the game timed out as its
// joiners do.
TEST_F(RealServerTest, TheOutcomeFollowsTheWinner)
{
    // Seen from local player 1: winning gives 1, another player winning gives 2, and winner 0
    // gives 3.
    const struct
    {
        int32_t winner;
        uint32_t outcome;
    } cases[] = {{1, 1}, {3, 2}, {0, 3}};
    for (const auto& c : cases)
    {
        // A new server for each case, so that an outcome already set cannot carry over.
        RealServer server(&mWorld, nullptr);
        ASSERT_TRUE(server.Start());
        ASSERT_TRUE(server.JoinLocalPlayer(1, "Ann"));
        server.DeclareWinner(c.winner);
        EXPECT_EQ(server.GetOutcome(), c.outcome) << c.winner;
    }
}

// At the end of the game, and when the host leaves a network game, the machines are sent every
// player's setup block (message 9): the player's number, then the block.
TEST_F(RealServerTest, TheSetupBlocksGoOutWhenTheGameEnds)
{
    // The two ways reach different players: a win sends to 1 to 4, while leaving sends to 2 to 7.
    // That makes 4 * 4 = 16 and 4 * 6 = 24 messages.
    const struct
    {
        const char* when;
        void (*end)(RealServer&);
        std::vector<int32_t> to;
    } cases[] = {
        {"won", [](RealServer& server) { server.DeclareWinner(1); }, {1, 2, 3, 4}},
        {"left", [](RealServer& server) { server.LeaveNetworkGame(); }, {2, 3, 4, 5, 6, 7}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.when);
        RecordingRealServer server(&mWorld, nullptr);
        ASSERT_TRUE(server.Start());
        // Gives each block a value of its own, 101 to 104, so that blocks sent under the wrong
        // player's number are noticed.
        for (int32_t p = 1; p <= 4; ++p)
            server.GetRecord(p)->SetSetupU32(PlayerSetup::kCounter1, static_cast<uint32_t>(100 + p));
        c.end(server);
        std::vector<std::pair<int32_t, std::vector<uint8_t>>> expected;
        // The order is part of what is compared: one player's block goes to each receiver before
        // the next player's block is sent.
        for (int32_t p = 1; p <= 4; ++p)
            for (int32_t to : c.to)
            {
                std::vector<uint8_t> message{9, static_cast<uint8_t>(p), 0};
                // The block is read after the game has ended, so changes made to it on the way out
                // are expected in the messages too.
                const std::array<uint8_t, GServer::kSetupBytes>& block = server.GetRecord(p)->setup;
                message.insert(message.end(), block.begin(), block.end());
                expected.emplace_back(to, message);
            }
        std::vector<std::pair<int32_t, std::vector<uint8_t>>> sent;
        // Other messages may go out as well; only those whose first byte is 9 are compared.
        for (const auto& each : server.mSent)
            if (!each.second.empty() && each.second[0] == 9)
                sent.push_back(each);
        EXPECT_EQ(sent, expected);
        // Sending must not clear the record.
        EXPECT_EQ(server.GetRecord(2)->GetSetupU32(PlayerSetup::kCounter1), 102u);
    }
}

TEST_F(RealServerTest, CountersStopOnceTheSetupIsSent)
{
    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());
    server.IncrementPlayerCounter1(2);
    server.IncrementPlayerCounter1(2);
    server.IncrementPlayerCounter2(2);
    // From here on the block counts as sent and must stay as the others saw it: the third
    // increment of the first counter is dropped and it remains 2.
    server.GetRecord(2)->setupSent = 1;
    server.IncrementPlayerCounter1(2);
    EXPECT_EQ(server.GetRecord(2)->GetSetupU32(PlayerSetup::kCounter1), 2u);
    EXPECT_EQ(server.GetRecord(2)->GetSetupU32(PlayerSetup::kCounter2), 1u);
    server.IncrementPlayerCounter1(-1);
}

TEST_F(RealServerTest, MessagesFromUnknownConnectionsAndPointerMessagesAreIgnored)
{
    GameThing* thing = AddThing(mWorld, 51, 2);
    RealServer server(&mWorld, nullptr);
    ASSERT_TRUE(server.Start());
    server.GetRecord(2)->connection = 77;

    // Builds a thing message of 17 bytes: one byte of type, then four words with the thing's id,
    // the message, its payload and 0. The type byte 77 and the connection 77 are equal by chance
    // and have nothing to do with each other.
    auto send = [&](uint32_t connection, uint32_t thingMessage, uint32_t payload)
    {
        Buffer buffer(17);
        buffer.WriteU8(77);
        for (uint32_t word : {51u, thingMessage, payload, 0u})
            buffer.Write(4, &word);
        server.ReceiveMessage(&buffer, connection);
    };
    // No record has connection 12, so the message is dropped even though thing 51 exists.
    send(12, ThingMsgSetHeading, 5);  // never joined
    send(77, ThingMsgTick, 0x1234);   // a pointer payload from the wire
    send(77, ThingMsgSetId, 0x1234);
    // The id would have changed had the last message been passed on. Treating 0x1234 as an address
    // would most likely have crashed before this line.
    EXPECT_EQ(thing->GetId(), 51);

    // Short and empty messages.
    Buffer empty(1);
    server.ReceiveMessage(&empty, 77);
    // Holds the type byte but none of the four words after it, so the server must check the length
    // before reading on.
    Buffer shortOne(3);
    shortOne.WriteU8(77);
    server.ReceiveMessage(&shortOne, 77);
    server.ReceiveMessage(nullptr, 77);
}
}  // namespace
