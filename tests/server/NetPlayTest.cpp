// Network play over the loopback: the deciding server hosting a peer of the test's own that speaks
// the game's messages, and a joining server whose host is the test. Bad messages are refused with a
// log line while the game goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/GameStateMachine.h"
#include "core/LimitedLog.h"
#include "core/StringTable.h"
#include "net/Address.h"
#include "net/Connection.h"
#include "net/Discovery.h"
#include "net/Transport.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Memory.h"
#include "server/FakeServer.h"
#include "server/NetGlue.h"
#include "server/OrderMessages.h"
#include "server/PowerRecord.h"
#include "server/RealServer.h"
#include "server/ServerFacade.h"
#include "server/ThingUpdates.h"
#include "tests/server/ServerFixtures.h"
#include "tests/support/GameMessageBytes.h"
#include "tests/support/NetTestSupport.h"
#include "world/Actor.h"
#include "world/CollisionDetector.h"
#include "world/Fountain.h"
#include "world/Spectre.h"
#include "world/Order.h"
#include "world/ThingMessage.h"
#include "world/VObject.h"
#include "world/World.h"

using namespace nettest;
using namespace servertest;

namespace
{
// Message 39: a thing of that template for the player at the point.
Bytes Create(uint32_t player, const std::string& name, const Vector3& at)
{
    Bytes bytes{39};
    Put<uint32_t>(bytes, player);
    PutText(bytes, name);
    for (float v : {at.x, at.y, at.z})
        Put<float>(bytes, v);
    return bytes;
}

constexpr uint32_t kHiveKind = 0x80;

// An order message (35 append, 36 set) of a move for the ids.
Bytes MoveOrder(OrderKind kind, const std::vector<uint32_t>& ids)
{
    Order move;
    move.code = OrderMove;
    const std::string bytes = EncodeOrderMessage(kind, ids.data(), static_cast<int32_t>(ids.size()), move);
    return Bytes(bytes.begin(), bytes.end());
}

// The program's clock stands still for the test; each Step moves it on by the given step.
struct FixedClock
{
    explicit FixedClock(uint32_t stepMs) { platform::UseFixedClock(stepMs, 10000); }
    ~FixedClock() { platform::UseRealClock(); }
    void Step() { platform::AdvanceFrame(); }
};

// Runes that pay the powers while charges are left, as their hives would, in place of the units' powers.
class PayingRunes
{
public:
    explicit PayingRunes(int charges) : mSaved(GetRunePowerHooks())
    {
        Charges() = charges;
        CastCount() = 0;
        RunePowerHooks hooks;
        hooks.apply = [](World&, const PowerRecord&, bool)
        {
            if (Charges() <= 0)
                return false;
            --Charges();
            ++CastCount();
            return true;
        };
        InstallRunePowerHooks(hooks);
    }
    ~PayingRunes() { InstallRunePowerHooks(mSaved); }
    void Add(int charges) { Charges() += charges; }
    int Cast() const { return CastCount(); }

private:
    static int& Charges()
    {
        static int charges = 0;
        return charges;
    }
    static int& CastCount()
    {
        static int cast = 0;
        return cast;
    }
    RunePowerHooks mSaved;
};

// The deciding server of a world with two armies, hosting on the loopback in its lobby.
class HostingServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ServerContext& game = testsupport::TestServerContext();
        game.mNoAvatar = 1;
        game.mSetup.mArmies = 2;
        std::strcpy(game.mSetup.mScenario, "kestrune.kst");
        mMachine.RegisterStates({});
        game.mStateMachine = &mMachine;
        mMachine.SetState(Lobby, false);
        AddSpectre(mWorld, 10, 1, {0, 0, 0});
        mJoinerSpectre = AddSpectre(mWorld, 20, 2, {0, 0, 0});
        AddThing(mWorld, 11, 1, ThingKind::Creature);
        AddThing(mWorld, 21, 2, ThingKind::Creature);
        mServer = new RealServer(&mWorld, nullptr);
        gServer = mServer;
        ASSERT_TRUE(mServer->Start());
        ASSERT_TRUE(mServer->JoinLocalPlayer(1, "Host"));
        gnet::use_loopback(true);
        ASSERT_TRUE(gnet::startup("Host", "Lakeside"));
        ASSERT_TRUE(gnet::host(0, 0));
    }

    void TearDown() override
    {
        DestroyServer();
        gnet::use_loopback(false);
        testsupport::TestServerContext().mStateMachine = nullptr;
    }

    // A peer connected to the host from 127.0.0.`machine` and, with a name, joined.
    std::unique_ptr<GamePeer> Peer(const std::string& name = "", int machine = 1)
    {
        auto peer = std::make_unique<GamePeer>();
        EXPECT_TRUE(peer->Connect(gnet::host_port(), machine));
        if (!name.empty())
        {
            peer->Send(3002, Join(name));
            EXPECT_TRUE(Until([&] { return !peer->Find(20).empty(); }, *peer));
        }
        return peer;
    }

    // A frame of the host with two joiners.
    void RunBoth(GamePeer& first, GamePeer& second)
    {
        Run(first, 3);
        Run(second, 3);
    }

    // The world has two armies; a second joiner takes a third.
    void OpenThirdArmy()
    {
        mServer->GetRecord(3)->active = 1;
        mServer->GetRecord(3)->openForJoining = 1;
    }

    bool Until(const std::function<bool()>& done, GamePeer& peer)
    {
        return PumpUntil(done,
                         [&]
                         {
                             gnet::update();
                             peer.Take();
                         });
    }

    void Run(GamePeer& peer, int rounds = 30)
    {
        PumpFor(rounds,
                [&]
                {
                    gnet::update();
                    peer.Take();
                });
    }

    // Hosts anew (no one joined) with the game announced on that port.
    void HostOn(uint16_t announcePort)
    {
        DestroyServer();
        mServer = new RealServer(&mWorld, nullptr);
        gServer = mServer;
        ASSERT_TRUE(mServer->Start());
        ASSERT_TRUE(gnet::startup("Host", "Lakeside"));
        ASSERT_TRUE(gnet::host(0, announcePort));
    }

    GameSettingsGuard mGuard;
    GameStateMachine mMachine;
    World mWorld;
    RealServer* mServer = nullptr;
    Spectre* mJoinerSpectre = nullptr;
};
}  // namespace

TEST_F(HostingServer, AJoinIsAnsweredWithThePlayersTheIndexAndTheScenario)
{
    auto peer = Peer();
    peer->Send(3002, {23});
    ASSERT_TRUE(Until([&] { return !peer->Find(23).empty(); }, *peer));
    EXPECT_EQ(peer->Find(23), (Bytes{23, 1, 0, 0, 0}));

    peer->Send(3002, Join("Ann"));
    ASSERT_TRUE(Until([&] { return !peer->Find(20).empty(); }, *peer));
    const Bytes list = peer->Find(7);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list[1], 2);  // the host and Ann
    EXPECT_EQ(Get<uint32_t>(peer->Find(6), 1), 2u);
    const Bytes scenario = peer->Find(20);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(scenario.data() + 1)), "kestrune.kst");
    EXPECT_STREQ(mServer->GetPlayerName(2), "Ann");
    EXPECT_FALSE(mJoinerSpectre->mControlledLocally) << "the joiner steers its own avatar";

    // The same connection joining again keeps its record.
    peer->Send(3002, Join("Ann again, with a name far too long for the record"));
    ASSERT_TRUE(Until([&] { return peer->Count(6) == 2; }, *peer));
    EXPECT_EQ(Get<uint32_t>(peer->mMessages.back().size() ? peer->Find(6) : Bytes{}, 1), 2u);
    EXPECT_EQ(std::strlen(mServer->GetPlayerName(2)), 31u);
    int records = 0;
    for (int p = 0; p < 8; ++p)
        records += mServer->GetRecord(p)->connection != 0 && !mServer->GetRecord(p)->IsLocal() ? 1 : 0;
    EXPECT_EQ(records, 1);
}

// Names are kept as they may be shown: without control characters or the menus' mark-up sign, never
// empty; the list every machine gets carries them so.
TEST_F(HostingServer, PlayerNamesAreKeptAsTheyMayBeShown)
{
    struct Case
    {
        std::string sent;
        const char* kept;
    };
    const Case cases[] = {
        {"\x1b$Bred\x01" "Ann", "BredAnn"}, {"", "Player 2"}, {"$\x1b\x01 ", "Player 2"}, {" Bo b", " Bo b"},
        {"\xc3\xa9l\xc3\xa9" "a", "la"},
    };
    FixedClock clock(RealServer::kRenameIntervalMs);
    auto peer = Peer("Ann");
    for (const Case& c : cases)
    {
        clock.Step();
        const int lists = peer->Count(7);
        peer->Send(3002, Rename(2, c.sent));
        ASSERT_TRUE(Until([&] { return peer->Count(7) > lists; }, *peer)) << c.kept;
        EXPECT_STREQ(mServer->GetPlayerName(2), c.kept);
        const Bytes list = peer->mMessages.back();
        ASSERT_EQ(list[0], 7);
        EXPECT_NE(std::string(list.begin(), list.end()).find(std::string(c.kept) + '\0'), std::string::npos)
            << c.kept;
    }
    // The join's name goes the same way.
    auto second = Peer();
    OpenThirdArmy();
    second->Send(3002, Join("\x1b[2J"));
    ASSERT_TRUE(Until([&] { return !second->Find(20).empty(); }, *second));
    EXPECT_STREQ(mServer->GetPlayerName(3), "[2J");
}

// A joiner renaming itself as fast as it can: one rename a second is taken and sent to all, the latest of
// the rest when its second has passed, and what waits for a player that hardly reads stays small.
TEST_F(HostingServer, RenamesAreLimitedAndTheFloodDoesNotPileUpForASlowReader)
{
    FixedClock clock(RealServer::kRenameIntervalMs / 4);
    OpenThirdArmy();
    auto renamer = Peer("Ann");
    auto slow = Peer("Bob");
    const uint32_t slowConnection = mServer->GetRecord(3)->connection;
    ASSERT_NE(slowConnection, 0u);
    Run(*renamer, 10);
    const int lists = renamer->Count(7);
    uint32_t mostWaiting = 0;
    // Eight seconds of the program's clock, 500 renames in each quarter.
    for (int quarter = 0; quarter < 32; ++quarter)
    {
        for (int i = 0; i < 500; ++i)
            renamer->Send(3002, Rename(2, "Ann" + std::to_string(quarter * 500 + i)));
        Run(*renamer, 3);
        mostWaiting = std::max(mostWaiting, gnet::waiting_bytes(static_cast<int32_t>(slowConnection)));
        clock.Step();
    }
    Run(*renamer, 10);
    EXPECT_FALSE(renamer->mClosed);
    // One a second of the eight, and perhaps one more for the last few taken at the end.
    EXPECT_GE(renamer->Count(7) - lists, 8);
    EXPECT_LE(renamer->Count(7) - lists, 9);
    EXPECT_LT(mostWaiting, 4096u);
    EXPECT_EQ(mServer->GetRecord(3)->connection, slowConnection);
    // The last name sent is the one that stays.
    for (int quarter = 0; quarter < 4; ++quarter)
        clock.Step();
    Run(*renamer, 10);
    EXPECT_STREQ(mServer->GetPlayerName(2), "Ann15999");
}

// A rename sooner than a second after the last is not lost: the latest of those is applied once the second
// has passed, here and for the others. One of a machine that left goes with it.
TEST_F(HostingServer, ARenameTooSoonIsAppliedWhenItsSecondHasPassed)
{
    FixedClock clock(RealServer::kRenameIntervalMs / 4);
    OpenThirdArmy();
    auto ann = Peer("Ann");
    auto bob = Peer("Bob");
    const auto run = [&]
    {
        Run(*ann, 10);
        Run(*bob, 10);
    };
    ann->Send(3002, Rename(2, "Ann1"));
    run();
    EXPECT_STREQ(mServer->GetPlayerName(2), "Ann1");
    ann->Send(3002, Rename(2, "Ann2"));
    ann->Send(3002, Rename(2, "Ann3"));
    for (int quarter = 1; quarter < 4; ++quarter)
    {
        clock.Step();
        run();
        EXPECT_STREQ(mServer->GetPlayerName(2), "Ann1") << quarter;
    }
    const int names = bob->Count(27);
    clock.Step();
    run();
    EXPECT_STREQ(mServer->GetPlayerName(2), "Ann3");
    ASSERT_EQ(bob->Count(27), names + 1) << "one rename, the latest";
    const Bytes told = [&]
    {
        for (auto message = bob->mMessages.rbegin(); message != bob->mMessages.rend(); ++message)
            if ((*message)[0] == 27)
                return *message;
        return Bytes{};
    }();
    EXPECT_EQ(std::string(told.begin() + 3, told.end()), std::string("Ann3", 5));
    const Bytes list = bob->mMessages.back();
    ASSERT_EQ(list[0], 7);
    EXPECT_NE(std::string(list.begin(), list.end()).find(std::string("Ann3", 5)), std::string::npos);

    // Ann leaves with a name waiting; the machine that takes its place keeps its own.
    ann->Send(3002, Rename(2, "Ann4"));
    run();
    ann->Close();
    ASSERT_TRUE(Until([&] { return mServer->GetRecord(2)->connection == 0; }, *bob));
    auto cy = Peer("Cy");
    ASSERT_NE(mServer->GetRecord(2)->connection, 0u);
    for (int quarter = 0; quarter < 8; ++quarter)
    {
        clock.Step();
        Run(*cy, 5);
    }
    EXPECT_STREQ(mServer->GetPlayerName(2), "Cy");
}

// A joiner's chat, for the host alone (16) or for every machine (33 around 16): a few lines at once and
// then four a second are shown and passed on; the rest are dropped, never kept for later.
TEST_F(HostingServer, ChatIsTakenNoFasterThanAnyoneTypes)
{
    FixedClock clock(ChatAllowance::kLineIntervalMs);
    OpenThirdArmy();
    auto ann = Peer("Ann");
    auto bob = Peer("Bob");
    int sent = 0;
    std::vector<std::string> passedOn;
    const auto flood = [&](int lines, bool forAll)
    {
        for (int i = 0; i < lines; ++i, ++sent)
        {
            const Bytes line = Chat(2, "line " + std::to_string(sent));
            ann->Send(3002, forAll ? ForAll(line) : line);
        }
        Run(*ann, 10);
        Run(*bob, 10);
        passedOn.clear();
        for (const Bytes& message : bob->mMessages)
            if (message[0] == 16)
                passedOn.emplace_back(reinterpret_cast<const char*>(message.data() + 3));
    };
    const std::vector<std::string> burst = {"line 0", "line 1", "line 2", "line 3",
                                            "line 4", "line 5", "line 6", "line 7"};
    flood(100, true);
    EXPECT_EQ(passedOn, burst);
    // A second later: four more, the first ones sent then.
    for (int step = 0; step < 4; ++step)
        clock.Step();
    flood(100, true);
    std::vector<std::string> expected = burst;
    for (const char* line : {"line 100", "line 101", "line 102", "line 103"})
        expected.emplace_back(line);
    EXPECT_EQ(passedOn, expected);
    // Nothing waits: with no new line nothing more comes, however long.
    for (int step = 0; step < 40; ++step)
        clock.Step();
    flood(0, true);
    EXPECT_EQ(passedOn, expected);
    // The lines for the host alone take from the same allowance: after the burst nothing is passed on.
    flood(ChatAllowance::kBurstLines, false);
    flood(10, true);
    EXPECT_EQ(passedOn, expected);
    EXPECT_FALSE(ann->mClosed);
    EXPECT_FALSE(bob->mClosed);
}

// A chat line goes on as the host read it: its player and text, never bytes that followed them, and a text
// longer than anyone can show only as far as it is shown.
TEST_F(HostingServer, AChatLineIsPassedOnAsTheHostReadItWithNothingBehindIt)
{
    FixedClock clock(ChatAllowance::kLineIntervalMs);
    OpenThirdArmy();
    auto ann = Peer("Ann");
    auto bob = Peer("Bob");
    const std::string longest(RealServer::kChatTextLength, 'x');
    struct Case
    {
        const char* what;
        Bytes message;
        Bytes passedOn;
    };
    Bytes padded = Chat(2, "hello");
    padded.resize(padded.size() + 1000, 0x5A);
    const Case cases[] = {
        {"a plain line", Chat(2, "hello"), Chat(2, "hello")},
        {"junk after the line", padded, Chat(2, "hello")},
        {"a line longer than is shown", Chat(2, longest + "yz"), Chat(2, longest)},
    };
    for (const Case& c : cases)
    {
        for (int step = 0; step < 4; ++step)
            clock.Step();
        bob->mMessages.clear();
        ann->Send(3002, ForAll(c.message));
        ASSERT_TRUE(Until([&] { return bob->Count(16) > 0; }, *bob)) << c.what;
        RunBoth(*ann, *bob);
        std::vector<Bytes> lines;
        for (const Bytes& message : bob->mMessages)
            if (message[0] == 16)
                lines.push_back(message);
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0], c.passedOn) << c.what;
    }
    EXPECT_FALSE(ann->mClosed);
    EXPECT_FALSE(bob->mClosed);
}

// A joiner's request for the world's state is served in pieces as it reads, however big the world, and
// the joiner stays; the same request again at once is refused. Message 24 follows the last thing.
TEST_F(HostingServer, TheWorldsStateGoesOutAsTheJoinerReadsAndRequestsAreLimited)
{
    constexpr int kThings = 3000;
    for (int i = 0; i < kThings; ++i)
        AddThing(mWorld, 1000 + i, 1, ThingKind::Creature);
    // This machine's own effects (negative ids) stay here: the joiner makes its own.
    for (int i = 1; i <= 12; ++i)
        AddThing(mWorld, -i, 0);
    auto peer = Peer("Ann");
    LogCapture log;
    // Twenty requests back to back.
    for (int i = 0; i < 20; ++i)
        peer->Send(3002, {3});
    ASSERT_TRUE(Until([&] { return peer->Count(24) > 0 || peer->mClosed; }, *peer));
    Run(*peer, 20);
    EXPECT_FALSE(peer->mClosed);
    EXPECT_EQ(peer->Count(24), 1);
    EXPECT_GE(peer->Count(1), kThings);
    EXPECT_EQ(mServer->GetRecord(2)->connection, 1u);
    EXPECT_TRUE(log.Contains("refused a request for the world's state from player 2"));
    EXPECT_FALSE(log.Contains("does not read"));
    // The last message 1 comes before message 24.
    size_t lastState = 0, started = 0;
    for (size_t i = 0; i < peer->mMessages.size(); ++i)
    {
        if (peer->mMessages[i][0] == 1)
            lastState = i;
        if (peer->mMessages[i][0] == 24)
            started = i;
    }
    EXPECT_LT(lastState, started);
    for (const Bytes& message : peer->mMessages)
    {
        if (message[0] == 1)
        {
            EXPECT_GE(Get<int32_t>(message, 1), 0);
        }
    }
}

TEST_F(HostingServer, JoinsAfterTheStartOrBeyondTheArmiesAreRefused)
{
    auto first = Peer("Ann");
    auto second = Peer();
    second->Send(3002, Join("Bob"));
    ASSERT_TRUE(Until([&] { return !second->Find(21).empty(); }, *second));
    EXPECT_EQ(Get<uint16_t>(second->Find(21), 1), 1) << "no free place";

    mMachine.SetState(PlayMultiplayer, false);
    auto late = Peer();
    late->Send(3002, Join("Cy"));
    ASSERT_TRUE(Until([&] { return !late->Find(21).empty(); }, *late));
    EXPECT_EQ(Get<uint16_t>(late->Find(21), 1), 0) << "already started";
}

TEST_F(HostingServer, AJoinerMaySpeakOnlyForItselfAndItsOwnThings)
{
    auto peer = Peer("Ann");
    Bytes ownThingDamage{77};
    Put<uint32_t>(ownThingDamage, 21);
    Put<uint32_t>(ownThingDamage, ThingMsgWriteState);  // a pointer payload
    Put<uint32_t>(ownThingDamage, 0x1000);
    Put<uint32_t>(ownThingDamage, 0);
    Bytes hostThing{77};
    Put<uint32_t>(hostThing, 11);
    Put<uint32_t>(hostThing, ThingMsgDamage);
    Put<uint32_t>(hostThing, 100 << 8);
    Put<uint32_t>(hostThing, 0);
    Bytes otherText{16};
    Put<int16_t>(otherText, 3);
    PutText(otherText, "I am player 3");
    Bytes otherName{26};
    Put<int16_t>(otherName, 1);
    PutText(otherName, "Mallory");
    Bytes otherSpawn{39};
    Put<uint32_t>(otherSpawn, 1);
    PutText(otherSpawn, "Thing");
    for (int i = 0; i < 3; ++i)
        Put<float>(otherSpawn, 0.0f);
    Bytes command{41};
    Put<uint32_t>(command, 11);
    command.push_back(1);
    Bytes nested{33, 33, 77};
    nested.insert(nested.end(), hostThing.begin() + 1, hostThing.end());
    Bytes wrappedSpawn{33};
    wrappedSpawn.insert(wrappedSpawn.end(), otherSpawn.begin(), otherSpawn.end());
    Bytes wrappedForeign{33};
    wrappedForeign.insert(wrappedForeign.end(), hostThing.begin(), hostThing.end());
    const Bytes order = MoveOrder(OrderKind::Set, {11});
    Bytes shortOrder{36, 200};

    struct Case
    {
        Bytes message;
        const char* logged;
    };
    const Case cases[] = {
        {ownThingDamage, "refused thing message 1"},
        {hostThing, "refused message 77 from player 2 about thing 11"},
        {otherText, "refused text of player 3"},
        {otherName, "refused the name of player 1"},
        {otherSpawn, "refused a thing for player 1"},
        {command, "refused message 41 from player 2 about thing 11"},
        {nested, "refused inner message 33"},
        {wrappedSpawn, "refused inner message 39"},
        {wrappedForeign, "refused message 77 from player 2 about thing 11"},
        {order, "refused an order of player 2 for thing 11"},
        {shortOrder, "refused a malformed order"},
    };
    const std::string hostName = mServer->GetPlayerName(1);
    // A minute between the cases: each refusal is among the first few lines of its minute.
    FixedClock clock(LimitedLog::kPeriodMs);
    for (const Case& c : cases)
    {
        clock.Step();
        LogCapture log;
        peer->Send(3002, c.message);
        Run(*peer);
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
    }
    EXPECT_EQ(mServer->GetPlayerName(1), hostName);
    EXPECT_EQ(mWorld.FindThing(11)->IsActive(), true);
    EXPECT_EQ(mServer->GetPlayerObjectCount(1), 1u);

    // A peer that never joined is not listened to.
    auto stranger = Peer();
    LogCapture log;
    stranger->Send(3002, hostThing);
    Run(*stranger);
    EXPECT_TRUE(log.Contains("which holds no player"));
    // A server envelope from a client is refused by the host node.
    peer->Send(3001, otherText);
    Run(*peer);
    EXPECT_TRUE(log.Contains("refused an envelope of id 3001"));
}

// A joining machine has made on the host only what its command bar asks for: its hive, while it has none
// and the game is played, of an enabled template, at a finite point on the map where a hive may stand.
TEST_F(HostingServer, AJoinerGetsOnlyTheHiveItsCommandBarAsksFor)
{
    GameThing* hive = AddTemplate(mWorld, "HiveBld1", ThingKind::Building | kHiveKind);
    hive->s.mCollisionRadius = 40.0f;
    hive->s.mCollisionCenter = Vector3(0.0f, 0.0f, 10.0f);
    AddTemplate(mWorld, "Crawler", ThingKind::Creature)->s.mbPreload = 1;
    mWorld.SetWorldSide(3072.0f);
    GameThing* rock = AddThing(mWorld, 30, 0, ThingKind::Scenery, {2000.0f, 2000.0f, 0.0f});
    rock->s.mCollisionType = CollisionType::Cylinder | CollisionType::Collidable;
    rock->s.mCollisionRadius = 50.0f;
    rock->s.mCollisionCenter = Vector3(0.0f, 0.0f, 10.0f);
    rock->UpdateCollisionCenter();
    mWorld.GetCollisionDetector()->ClearBuilt();
    auto peer = Peer("Ann");
    const uint32_t objects = mServer->GetPlayerObjectCount(2);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* what;
        const char* name;
        Vector3 at;
        bool enabled;
        GameState state;
    };
    const Case refused[] = {
        {"in the lobby", "HiveBld1", {500, 500, 0}, true, Lobby},
        {"a creature", "Crawler", {500, 500, 0}, true, PlayMultiplayer},
        {"a template not enabled", "HiveBld1", {500, 500, 0}, false, PlayMultiplayer},
        {"another spelling", "hivebld1", {500, 500, 0}, true, PlayMultiplayer},
        {"before the map", "HiveBld1", {-1, 500, 0}, true, PlayMultiplayer},
        {"past the map's side", "HiveBld1", {500, 3072, 0}, true, PlayMultiplayer},
        {"x not a number", "HiveBld1", {nan, 500, 0}, true, PlayMultiplayer},
        {"an infinite height", "HiveBld1", {500, 500, inf}, true, PlayMultiplayer},
        {"on a rock", "HiveBld1", {2060, 2000, 0}, true, PlayMultiplayer},
    };
    FixedClock clock(LimitedLog::kPeriodMs);
    for (const Case& c : refused)
    {
        clock.Step();
        hive->s.mbPreload = c.enabled;
        mMachine.SetState(c.state, false);
        LogCapture log;
        peer->Send(3002, Create(2, c.name, c.at));
        Run(*peer);
        EXPECT_TRUE(log.Contains("refused a thing of player 2 that its command bar does not ask for")) << c.what;
        EXPECT_EQ(mServer->GetPlayerObjectCount(2), objects) << c.what;
    }
    EXPECT_EQ(peer->Count(17), 0);

    // The hive the bar asks for is made for the player and announced; it stands where asked.
    hive->s.mbPreload = 1;
    mMachine.SetState(PlayMultiplayer, false);
    peer->Send(3002, Create(2, "HiveBld1", {2100, 2000, 0}));
    ASSERT_TRUE(Until([&] { return !peer->Find(17).empty(); }, *peer));
    const GameThing* made = mServer->GetPlayerHive(2);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mName, String("HiveBld1"));
    EXPECT_EQ(made->GetPosition().x, 2100.0f);
    // A player with a hive is offered its next stages, not another hive.
    clock.Step();
    LogCapture log;
    peer->Send(3002, Create(2, "HiveBld1", {800, 800, 0}));
    Run(*peer);
    EXPECT_TRUE(log.Contains("refused a thing of player 2 that its command bar does not ask for"));
    EXPECT_EQ(peer->Count(17), 1);
    EXPECT_EQ(mServer->GetPlayerObjectCount(2), objects + 1);
}

// A joiner asking for things as fast as it can, a second joiner hardly reading: nothing is made or sent
// out, what the host holds stays as it was and the refusals take a few lines of the log.
TEST_F(HostingServer, AFloodOfCreatesMakesNothingAndTheHostHoldsNoMore)
{
    FixedClock clock(1000);
    AddTemplate(mWorld, "HiveBld1", ThingKind::Building | kHiveKind)->s.mbPreload = 1;
    AddTemplate(mWorld, "Crawler", ThingKind::Creature)->s.mbPreload = 1;
    mWorld.SetWorldSide(3072.0f);
    mServer->GetRecord(3)->active = 1;
    mServer->GetRecord(3)->openForJoining = 1;
    auto flooder = Peer("Ann");
    auto slow = Peer("Bob");
    const uint32_t slowConnection = mServer->GetRecord(3)->connection;
    mMachine.SetState(PlayMultiplayer, false);
    // Ann's hive stands already.
    ASSERT_NE(mServer->CreateObject(2, String("HiveBld1"), Vector3{100, 100, 0}, 0), nullptr);
    Run(*flooder, 10);
    const int things = mWorld.GetThingTable().GetCount();
    LogCapture log;
    const uint64_t before = platform::HeapBytesInUse();
    uint64_t most = before;
    uint32_t mostWaiting = 0;
    // Forty seconds of the program's clock, 500 requests in each.
    for (int second = 0; second < 40; ++second)
    {
        for (int i = 0; i < 500; ++i)
            flooder->Send(3002, Create(2, i % 2 ? "Crawler" : "HiveBld1",
                                       {200.0f + static_cast<float>(i) * 5.0f, 300.0f + second * 50.0f, 0.0f}));
        Run(*flooder, 3);
        most = std::max(most, platform::HeapBytesInUse());
        mostWaiting = std::max(mostWaiting, gnet::waiting_bytes(static_cast<int32_t>(slowConnection)));
        clock.Step();
    }
    Run(*flooder, 10);
    EXPECT_FALSE(flooder->mClosed);
    EXPECT_EQ(mWorld.GetThingTable().GetCount(), things);
    EXPECT_LT(most - before, size_t{512} * 1024);
    EXPECT_LT(mostWaiting, 4096u);
    EXPECT_EQ(mServer->GetRecord(3)->connection, slowConnection);
    EXPECT_LE(log.Lines().size(), LimitedLog::kLinesPerPeriod);
}

// A joiner sending refused messages of every kind for five minutes: each minute takes the first few lines
// in full and one line with the count of the rest.
TEST_F(HostingServer, AFloodOfRefusedMessagesTakesAFewLinesOfTheLogAMinute)
{
    FixedClock clock(15000);
    auto peer = Peer("Ann");
    Bytes hostThing{77};
    for (uint32_t word : {11u, static_cast<uint32_t>(ThingMsgDamage), 100u << 8, 0u})
        Put<uint32_t>(hostThing, word);
    Bytes wrapped{33};
    wrapped.insert(wrapped.end(), hostThing.begin(), hostThing.end());
    Bytes command{41};
    Put<uint32_t>(command, 11);
    command.push_back(1);
    const auto power = [](uint32_t rune, uint32_t player)
    {
        Bytes bytes{38};
        for (uint32_t word : {4u, 0u, 0u, 0u, 0u, rune, player})
            Put<uint32_t>(bytes, word);
        return bytes;
    };
    const Bytes refused[] = {
        hostThing, wrapped, command, power(0, 1), power(999, 2), MoveOrder(OrderKind::Append, {11, 11, 10}),
        Bytes{36, 200}, Bytes{33, 39}, Create(1, "HiveBld1", {}), Create(2, "Anything", {}), Bytes{3}, Bytes{3},
        Chat(1, "not mine"), ForAll(Chat(1, "not mine")), Rename(1, "Not mine"),
    };
    LogCapture log;
    // Twenty steps of fifteen seconds, 450 refused messages in each.
    for (int step = 0; step < 20; ++step)
    {
        for (int i = 0; i < 30; ++i)
            for (const Bytes& message : refused)
                peer->Send(3002, message);
        Run(*peer, 5);
        clock.Step();
    }
    size_t bytes = 0;
    int counts = 0;
    for (const std::string& line : log.Lines())
    {
        bytes += line.size();
        counts += line.find("dropped") != std::string::npos && line.find("more log lines about") != std::string::npos;
    }
    EXPECT_FALSE(peer->mClosed);
    EXPECT_EQ(peer->Count(90), 0) << "a power paid by no rune goes to nobody";
    EXPECT_GE(counts, 4);
    EXPECT_LE(log.Lines().size(), 5u * (LimitedLog::kLinesPerPeriod + 1) + 2);
    EXPECT_LT(bytes, size_t{8} * 1024);
    // The count goes out when the machine leaves too.
    peer->Close();
    PumpUntil([&] { return log.Contains("SNI::UserDisconnected"); }, [] { gnet::update(); });
    EXPECT_TRUE(log.Contains("RealServer: dropped "));
}

// A game that ends while a machine is still joined writes the count of that machine's lines held back.
TEST_F(HostingServer, TheLinesHeldBackForAMachineStillJoinedAreCountedWhenTheGameEnds)
{
    auto peer = Peer("Ann");
    LogCapture log;
    for (int i = 0; i < 3 * static_cast<int>(LimitedLog::kLinesPerPeriod); ++i)
        peer->Send(3002, Chat(1, "not mine"));
    Run(*peer, 5);
    ASSERT_FALSE(log.Contains("RealServer: dropped "));
    DestroyServer();
    EXPECT_TRUE(log.Contains("RealServer: dropped "));
}

// A machine that keeps joining the lobby, saying what it may not and leaving: its connection keeps the lines
// of the minute it has used, and its comings and goings share the host's log of them, so the log grows by a
// few lines a minute however often it comes.
TEST_F(HostingServer, AMachineJoiningAgainAndAgainDoesNotFloodTheLog)
{
    LogCapture log;
    for (int visit = 0; visit < 30; ++visit)
    {
        auto peer = Peer("Ann");
        for (int i = 0; i < 20; ++i)
            peer->Send(3002, Chat(1, "not mine"));
        Run(*peer, 5);
        peer->Close();
        ASSERT_TRUE(PumpUntil([&] { return mServer->GetRecord(2)->connection == 0; }, [] { gnet::update(); }));
    }
    EXPECT_TRUE(log.Contains("refused text of player 1 from player 2"));
    EXPECT_TRUE(log.Contains("PlayerDropped Ann"));
    EXPECT_LE(log.Lines().size(), 2 * (LimitedLog::kLinesPerPeriod + 1));
}

// One machine joining again and again while another plays: each machine's comings and goings go through a log of
// its own, so the other's leaving is written.
TEST_F(HostingServer, AnotherMachinesLeavingIsWrittenWhileOneJoinsAgainAndAgain)
{
    OpenThirdArmy();
    LogCapture log;
    auto other = Peer("Bea", 2);
    ASSERT_NE(mServer->GetRecord(2)->connection, 0u);
    for (int visit = 0; visit < 20; ++visit)
    {
        auto peer = Peer("Ann");
        ASSERT_NE(mServer->GetRecord(3)->connection, 0u);
        peer->Close();
        ASSERT_TRUE(PumpUntil([&] { return mServer->GetRecord(3)->connection == 0; }, [] { gnet::update(); }));
    }
    ASSERT_TRUE(log.Contains("PlayerDropped Ann"));
    other->Close();
    ASSERT_TRUE(PumpUntil([&] { return mServer->GetRecord(2)->connection == 0; }, [] { gnet::update(); }));
    EXPECT_TRUE(log.Contains("PlayerDropped Bea"));
    EXPECT_LE(log.Lines().size(), 2 * (LimitedLog::kLinesPerPeriod + 1));
}

// A game message longer than an envelope holds is not sent, with a log line, and the connection carries
// the next message as before.
TEST_F(HostingServer, AGameMessageTooLongForAnEnvelopeIsNotSent)
{
    auto peer = Peer("Ann");
    const auto connection = static_cast<int32_t>(mServer->GetRecord(2)->connection);
    LogCapture log;
    Buffer tooLong(5000);
    tooLong.WriteU8(16);
    for (int i = 1; i < 5000; ++i)
        tooLong.WriteU8('x');
    EXPECT_FALSE(gnet::send_to_client(&tooLong, connection));
    EXPECT_TRUE(log.Contains("gnet: a game message of 5000 bytes is too long to send"));
    Buffer text(4);
    for (uint8_t byte : {16, 1, 0, 0})
        text.WriteU8(byte);
    EXPECT_TRUE(gnet::send_to_client(&text, connection));
    ASSERT_TRUE(Until([&] { return !peer->Find(16).empty(); }, *peer));
    EXPECT_EQ(peer->Find(16).size(), 4u) << "the short message, not the long one";
}

TEST_F(HostingServer, TheJoinersMoveUpdatesMoveItsAvatarOnTheHost)
{
    auto peer = Peer("Ann");
    Bytes move{33, 80};
    Put<uint32_t>(move, 20);
    for (float v : {500.0f, 600.0f, 70.0f, 10.0f, 0.0f, 0.0f})
        Put<float>(move, v);
    peer->Send(3002, move);
    Run(*peer);
    EXPECT_EQ(mJoinerSpectre->mRefPosition.x, 500.0f);
    float dt = 1.0f;
    const float before = mJoinerSpectre->GetPosition().x;
    mJoinerSpectre->HandleMessage(ThingMsgTick, &dt, 0);
    EXPECT_GT(mJoinerSpectre->GetPosition().x, before) << "the host moves it toward where the joiner has it";

    // Short or non-finite updates change nothing.
    const Vector3 reference = mJoinerSpectre->mRefPosition;
    Bytes cut{33, 80};
    Put<uint32_t>(cut, 20);
    Put<float>(cut, 1.0f);
    Bytes notANumber{33, 80};
    Put<uint32_t>(notANumber, 20);
    for (int i = 0; i < 6; ++i)
        Put<uint32_t>(notANumber, 0x7FC00000u);
    peer->Send(3002, cut);
    peer->Send(3002, notANumber);
    Run(*peer);
    EXPECT_EQ(mJoinerSpectre->mRefPosition.x, reference.x);
}

// The host passes on what it understood of an update, never the bytes it came in: one longer or shorter than
// its kind's fields is refused, here and for the others, and each copy passed on has its kind's size.
TEST_F(HostingServer, AnUpdateLongerOrShorterThanItsFieldsIsRefusedAndEachCopyPassedOnHasItsKindsSize)
{
    OpenThirdArmy();
    auto ann = Peer("Ann");
    auto bob = Peer("Bob");
    const auto padded = [](Bytes message, size_t junk)
    {
        message.resize(message.size() + junk, 0x5A);
        return message;
    };
    const auto cut = [](Bytes message)
    {
        message.pop_back();
        return message;
    };
    const Bytes move = MoveUpdate(20, 500.0f, 600.0f, 70.0f, 10.0f);
    const Bytes heading = ThingMessageBytes(20, ThingMsgSetHeading, 1234);
    const Bytes event = ThingMessageBytes(21, ThingMsgExperience, 3);
    Bytes command{41};
    Put<uint32_t>(command, 21);
    command.push_back(0);

    struct Case
    {
        const char* what;
        Bytes message;
        const char* logged;
    };
    const Case cases[] = {
        {"padded move", ForAll(padded(move, 1000)), "refused message 80 from player 2: 1029 bytes where its fields take 29"},
        {"move a byte long", ForAll(padded(move, 1)), "refused message 80 from player 2: 30 bytes"},
        {"short move", ForAll(cut(move)), "refused message 80 from player 2: 28 bytes"},
        {"padded heading", ForAll(padded(heading, 1000)), "refused message 77 from player 2: 1017 bytes where its fields take 17"},
        {"short heading", ForAll(cut(heading)), "refused message 77 from player 2: 16 bytes"},
        {"padded event", ForAll(padded(event, 1000)), "refused message 77 from player 2: 1017 bytes"},
        {"padded command", padded(command, 1000), "refused message 41 from player 2: 1006 bytes where its fields take 6"},
        {"short command", cut(command), "refused message 41 from player 2: 5 bytes"},
    };
    // A minute between the cases: each refusal is among the first few lines of its minute.
    FixedClock clock(LimitedLog::kPeriodMs);
    const Vector3 reference = mJoinerSpectre->mRefPosition;
    for (const Case& c : cases)
    {
        clock.Step();
        LogCapture log;
        ann->Send(3002, c.message);
        ann->Send(3002, {23});
        const int answered = ann->Count(23);
        ASSERT_TRUE(Until([&] { return ann->Count(23) > answered; }, *ann)) << c.what;
        EXPECT_TRUE(log.Contains(c.logged)) << c.what;
    }
    EXPECT_EQ(mJoinerSpectre->mRefPosition.x, reference.x) << "no refused movement was applied";

    // The fair forms behind them: Bob hears only these, each as long as its kind.
    for (const Bytes& message : {ForAll(move), ForAll(heading), ForAll(event), command})
        ann->Send(3002, message);
    ASSERT_TRUE(Until([&] { return bob->Count(80) + bob->Count(77) >= 4; }, *bob));
    RunBoth(*ann, *bob);
    Run(*bob, 10);
    std::vector<Bytes> updates;
    for (const Bytes& message : bob->mMessages)
        if (message[0] == 80 || message[0] == 77)
            updates.push_back(message);
    ASSERT_EQ(updates.size(), 4u);
    EXPECT_EQ(updates[0], move);
    EXPECT_EQ(updates[1], heading);
    EXPECT_EQ(updates[2], event);
    EXPECT_EQ(updates[3].size(), size_t{GServer::kThingMessageBytes});
    EXPECT_EQ(Get<uint32_t>(updates[3], 5), uint32_t{ThingMsgRemoveSelf}) << "the command, as every machine hears it";
    EXPECT_EQ(mJoinerSpectre->mRefPosition.x, 500.0f);
    EXPECT_FALSE(ann->mClosed);
    EXPECT_FALSE(bob->mClosed);
}

// A joiner's updates of its own things are passed on as fast as a fair machine makes them: a movement and
// a heading of each of its things every frame. Beyond its allowance, in messages or in the bytes they cost
// the others, they are dropped, here and for the others: what the host applied last is what the others
// heard last.
TEST_F(HostingServer, AJoinersUpdatesArePassedOnAsFastAsAFairMachineMakesThemAndNoFaster)
{
    constexpr uint32_t kFrameMs = 16;
    FixedClock clock(kFrameMs);
    OpenThirdArmy();
    auto ann = Peer("Ann");
    auto bob = Peer("Bob");
    // Ann's creature and its avatar.
    const uint32_t things = mServer->GetPlayerObjectCount(2) + 1;
    ASSERT_EQ(things, 2u);
    // Four seconds of frames: each frame the avatar's movement and heading and the creature's heading.
    int sent = 0;
    constexpr int kFairFrames = 4000 / kFrameMs;
    for (int frame = 0; frame < kFairFrames; ++frame, sent += 3)
    {
        ann->Send(3002, ForAll(MoveUpdate(20, static_cast<float>(frame), 0.0f, 0.0f)));
        ann->Send(3002, ForAll(ThingMessageBytes(20, ThingMsgSetHeading, static_cast<uint32_t>(frame))));
        ann->Send(3002, ForAll(ThingMessageBytes(21, ThingMsgSetHeading, static_cast<uint32_t>(frame))));
        RunBoth(*ann, *bob);
        clock.Step();
    }
    ASSERT_TRUE(Until([&] { return bob->Count(80) + bob->Count(77) >= sent; }, *bob));
    EXPECT_EQ(bob->Count(80) + bob->Count(77), sent) << "every update of a fair machine";

    // Ann sends as fast as it can, movements and then headings: two seconds' worth at once, then the
    // allowance a second, of messages or of bytes as they are passed on, whichever is the less.
    const double perSecond = things * RealServer::kUpdatesPerThingPerSecond;
    const double bytesPerSecond = things * RealServer::kUpdateBytesPerThingPerSecond;
    constexpr int kFloodFrames = 25;
    constexpr double kBurst = RealServer::kUpdateBurstSeconds;
    constexpr double kFloodSeconds = kFloodFrames * kFrameMs / 1000.0;
    struct Flood
    {
        const char* what;
        uint8_t type;
        double bytes;
        std::function<Bytes(int)> message;
    };
    const Flood floods[] = {
        {"movements", 80, Actor::kMoveUpdateBytes,
         [](int i) { return MoveUpdate(20, 10000.0f + static_cast<float>(i), 0.0f, 0.0f); }},
        {"headings", 77, GServer::kThingMessageBytes,
         [](int i) { return ThingMessageBytes(21, ThingMsgSetHeading, static_cast<uint32_t>(i)); }},
    };
    for (const Flood& flood : floods)
    {
        // The allowance fills again.
        for (uint32_t ms = 0; ms < RealServer::kUpdateBurstSeconds * 1000; ms += kFrameMs)
            clock.Step();
        const int before = bob->Count(flood.type);
        for (int frame = 0; frame < kFloodFrames; ++frame)
        {
            for (int i = 0; i < 200; ++i)
                ann->Send(3002, ForAll(flood.message(frame * 200 + i)));
            RunBoth(*ann, *bob);
            clock.Step();
        }
        const int answered = ann->Count(23);
        ann->Send(3002, {23});
        ASSERT_TRUE(Until([&] { return ann->Count(23) > answered; }, *ann));
        Run(*bob, 20);
        const int passedOn = bob->Count(flood.type) - before;
        const double most = std::min(perSecond, bytesPerSecond / flood.bytes);
        EXPECT_GE(passedOn, static_cast<int>(most * kBurst) - 1) << flood.what;
        EXPECT_LE(passedOn, static_cast<int>(most * (kBurst + kFloodSeconds)) + 1) << flood.what;
    }
    Bytes lastToBob;
    for (const Bytes& message : bob->mMessages)
        if (message[0] == 80)
            lastToBob = message;
    EXPECT_EQ(mJoinerSpectre->mRefPosition.x, Get<float>(lastToBob, 5));
    EXPECT_FALSE(ann->mClosed);
    EXPECT_FALSE(bob->mClosed);
}

// The thing messages that no later one replaces wait in full for a machine that is behind, so a joiner
// passes on only as many of them as its own things raise: a fair machine's all get through, a flood of them
// is held to far less than a slow reader takes, and the movements keep their own allowance.
TEST_F(HostingServer, AJoinersOtherThingMessagesArePassedOnNoFasterThanItsThingsRaiseThem)
{
    constexpr uint32_t kFrameMs = 16;
    FixedClock clock(kFrameMs);
    OpenThirdArmy();
    auto ann = Peer("Ann");
    auto bob = Peer("Bob");
    const uint32_t things = mServer->GetPlayerObjectCount(2) + 1;
    const auto experienceToBob = [&]
    {
        int count = 0;
        for (const Bytes& message : bob->mMessages)
            count += message[0] == 77 && Get<uint32_t>(message, 5) == ThingMsgExperience;
        return count;
    };
    // Four seconds of one a second, well within what its things may raise: all pass.
    int fair = 0;
    for (int frame = 0; frame < 4000 / static_cast<int>(kFrameMs); ++frame)
    {
        if (frame % 62 == 0)
        {
            ann->Send(3002, ForAll(ThingMessageBytes(21, ThingMsgExperience, 1)));
            ++fair;
        }
        RunBoth(*ann, *bob);
        clock.Step();
    }
    ASSERT_TRUE(Until([&] { return experienceToBob() >= fair; }, *bob));
    EXPECT_EQ(experienceToBob(), fair);

    // A flood of them, beside a frame's movement of the avatar each frame.
    const int before = experienceToBob();
    const int movesBefore = bob->Count(80);
    constexpr int kFloodFrames = 50;
    for (int frame = 0; frame < kFloodFrames; ++frame)
    {
        for (int i = 0; i < 200; ++i)
            ann->Send(3002, ForAll(ThingMessageBytes(21, ThingMsgExperience, 1)));
        ann->Send(3002, ForAll(MoveUpdate(20, static_cast<float>(frame), 0.0f, 0.0f)));
        RunBoth(*ann, *bob);
        clock.Step();
    }
    ann->Send(3002, {23});
    ASSERT_TRUE(Until([&] { return ann->Count(23) > 0; }, *ann));
    Run(*bob, 20);
    // The 0.8 s of the flood: a few a second for each thing, and two seconds of them at once.
    const int passedOn = experienceToBob() - before;
    EXPECT_GT(passedOn, 0);
    EXPECT_LE(passedOn, 30 * static_cast<int>(things));
    EXPECT_EQ(bob->Count(80) - movesBefore, kFloodFrames) << "the movements are not crowded out";
    EXPECT_FALSE(ann->mClosed);
    EXPECT_FALSE(bob->mClosed);
}

// However large a joiner's army, what its things raise that no later one replaces (thing messages and object
// commands) costs each other machine no more than a whole machine's allowance of bytes a second: a fair
// fight's all get through, and a flood from every one of 200 things is held to that.
TEST_F(HostingServer, ALargeArmysOtherUpdatesCostAnotherMachineNoMoreThanAWholeMachinesAllowance)
{
    constexpr uint32_t kFrameMs = 16;
    FixedClock clock(kFrameMs);
    OpenThirdArmy();
    auto ann = Peer("Ann");
    auto bob = Peer("Bob");
    constexpr uint32_t kArmy = 200;
    PlayerRecord& annRecord = *mServer->GetRecord(2);
    for (uint32_t i = 1; i < kArmy; ++i)
        annRecord.objects.push_back(AddThing(mWorld, static_cast<int32_t>(1000 + i), 2, ThingKind::Creature));
    ASSERT_EQ(mServer->GetPlayerObjectCount(2), kArmy);
    const auto soldier = [](int n) { return static_cast<uint32_t>(1001 + n % (kArmy - 1)); };
    const auto eventsToBob = [&](int* bytes)
    {
        int count = 0;
        *bytes = 0;
        for (const Bytes& message : bob->mMessages)
            if (message[0] == 77 && Get<uint32_t>(message, 5) != ThingMsgSetHeading)
            {
                ++count;
                *bytes += static_cast<int>(message.size());
            }
        return count;
    };
    int bytes = 0;
    // Two seconds of a fair fight: one of its things or another raises one every frame.
    int fair = 0;
    for (int frame = 0; frame < 2000 / static_cast<int>(kFrameMs); ++frame, ++fair)
    {
        ann->Send(3002, ForAll(ThingMessageBytes(soldier(frame), ThingMsgExperience, 1)));
        RunBoth(*ann, *bob);
        clock.Step();
    }
    ASSERT_TRUE(Until([&] { return eventsToBob(&bytes) >= fair; }, *bob));
    EXPECT_EQ(eventsToBob(&bytes), fair) << "every one of a fair fight";

    // Every thing floods events and object commands, beside a movement of the avatar each frame.
    eventsToBob(&bytes);
    const int bytesBefore = bytes;
    const int movesBefore = bob->Count(80);
    constexpr int kFloodFrames = 25;
    for (int frame = 0; frame < kFloodFrames; ++frame)
    {
        for (int i = 0; i < 200; ++i)
        {
            if (i % 2 == 0)
            {
                ann->Send(3002, ForAll(ThingMessageBytes(soldier(frame * 200 + i), ThingMsgExperience, 1)));
                continue;
            }
            Bytes command{41};
            Put<uint32_t>(command, soldier(frame * 200 + i));
            command.push_back(0);
            ann->Send(3002, command);
        }
        ann->Send(3002, ForAll(MoveUpdate(20, static_cast<float>(frame), 0.0f, 0.0f)));
        RunBoth(*ann, *bob);
        clock.Step();
    }
    ann->Send(3002, {23});
    ASSERT_TRUE(Until([&] { return ann->Count(23) > 0; }, *ann));
    Run(*bob, 20);
    eventsToBob(&bytes);
    // Two seconds of the allowance at once, then the 0.4 s of the flood.
    constexpr double kAllowance = RealServer::kEventBytesPerSecond;
    const int passedOn = bytes - bytesBefore;
    EXPECT_GE(passedOn, kAllowance * RealServer::kUpdateBurstSeconds - GServer::kThingMessageBytes);
    EXPECT_LE(passedOn, kAllowance * (RealServer::kUpdateBurstSeconds + kFloodFrames * kFrameMs / 1000.0) +
                            GServer::kThingMessageBytes);
    EXPECT_EQ(bob->Count(80) - movesBefore, kFloodFrames) << "the movements are not crowded out";
    EXPECT_FALSE(ann->mClosed);
    EXPECT_FALSE(bob->mClosed);
}

// A joiner with a window's worth waiting for it gets the movement and the heading of each thing, the host's
// and the other joiner's, only as the latest of each, after everything else; other thing messages keep
// every copy.
TEST_F(HostingServer, AJoinerThatIsBehindGetsOnlyTheLatestMovementAndHeadingOfEachThing)
{
    OpenThirdArmy();
    auto ann = Peer("Ann");
    auto bob = Peer("Bob");
    const auto bobConnection = static_cast<int32_t>(mServer->GetRecord(3)->connection);
    // Bob reads nothing while text for him fills a window.
    Buffer text(1024);
    for (uint8_t byte : Chat(1, std::string(1000, 'x')))
        text.WriteU8(byte);
    constexpr uint32_t kBehind = RealServer::kLatestUpdateWindowBytes + 16 * 1024;
    int texts = 0;
    while (gnet::waiting_bytes(bobConnection) < kBehind && texts < 20000)
    {
        mServer->SendToPlayer(3, &text);
        ++texts;
        gnet::update();
    }
    const uint32_t behind = gnet::waiting_bytes(bobConnection);
    ASSERT_GE(behind, kBehind);
    for (int i = 0; i < 50; ++i)
    {
        ann->Send(3002, ForAll(MoveUpdate(20, static_cast<float>(i), 0.0f, 0.0f)));
        ann->Send(3002, ForAll(ThingMessageBytes(20, ThingMsgSetHeading, static_cast<uint32_t>(i))));
        Buffer hostMove(32);
        for (uint8_t byte : MoveUpdate(11, static_cast<float>(i), 0.0f, 0.0f))
            hostMove.WriteU8(byte);
        mServer->SendToPlayer(3, &hostMove);
    }
    for (int i = 0; i < 3; ++i)
        ann->Send(3002, ForAll(ThingMessageBytes(21, ThingMsgExperience, static_cast<uint32_t>(i))));
    ann->Send(3002, {23});
    ASSERT_TRUE(Until([&] { return ann->Count(23) > 0; }, *ann));
    EXPECT_LE(gnet::waiting_bytes(bobConnection), behind + 1024) << "what waits grew by three messages";

    ASSERT_TRUE(Until([&] { return bob->Count(16) == texts && bob->Count(80) == 2 && bob->Count(77) >= 4; }, *bob));
    Run(*bob, 50);
    ASSERT_EQ(bob->Count(80), 2);
    ASSERT_EQ(bob->Count(77), 4) << "one heading and every experience";
    size_t lastText = 0;
    for (size_t i = 0; i < bob->mMessages.size(); ++i)
        if (bob->mMessages[i][0] == 16)
            lastText = i;
    std::map<uint32_t, Bytes> moves;
    Bytes heading;
    int experience = 0;
    for (size_t i = 0; i < bob->mMessages.size(); ++i)
    {
        const Bytes& message = bob->mMessages[i];
        if (message[0] == 80)
            moves[Get<uint32_t>(message, 1)] = message;
        if (message[0] == 77 && Get<uint32_t>(message, 5) == ThingMsgSetHeading)
            heading = message;
        experience += message[0] == 77 && Get<uint32_t>(message, 5) == ThingMsgExperience;
        if (message[0] == 80 || message[0] == 77)
            EXPECT_GT(i, lastText) << "the updates came after what waited before them";
    }
    EXPECT_EQ(Get<float>(moves[20], 5), 49.0f);
    EXPECT_EQ(Get<float>(moves[11], 5), 49.0f);
    EXPECT_EQ(Get<uint32_t>(heading, 9), 49u);
    EXPECT_EQ(experience, 3);
    EXPECT_FALSE(bob->mClosed);
}

// A joiner behind a line of 16 KB a second, with little held on its side of it, while the host's things move
// every frame, far more than the line carries, and a line of chat goes to it each second. What the host's
// socket still holds counts as waiting, so the joiner is behind once a window's worth waits wherever it is:
// from then on it gets the latest of each thing as the line takes it, and neither the newest movement it
// reads nor any chat line is older than the window takes to cross. It stays, past the time a peer that
// takes nothing is given.
TEST_F(HostingServer, AJoinerBehindASlowLineReadsMovementsOnlyAFewSecondsOld)
{
    constexpr int kFrameMs = 16;
    constexpr size_t kLineBytesPerSecond = 16 * 1024;
    constexpr size_t kLineBytesPerFrame = kLineBytesPerSecond * kFrameMs / 1000;
    constexpr int kThings = 100;
    constexpr int kFrames = static_cast<int>(net::Connection::kStalledSeconds + 2) * 1000 / kFrameMs;
    // The network library's seconds pass with the line's frames.
    static int64_t lineMs = 0;
    lineMs = 0;
    net::SetSecondsClock([] { return lineMs / 1000; });
    struct ClockBack
    {
        ~ClockBack() { net::SetSecondsClock(nullptr); }
    } clockBack;
    GamePeer bob;
    ASSERT_TRUE(bob.Connect(gnet::host_port(), 1, 4096));
    bob.Send(3002, Join("Bob"));
    ASSERT_TRUE(Until([&] { return !bob.Find(20).empty(); }, bob));
    const auto bobConnection = static_cast<int32_t>(mServer->GetRecord(2)->connection);

    // Each frame every thing moves and the joiner reads a frame's share of the line.
    size_t seen = bob.mMessages.size();
    int newest = -1;
    int oldestMove = 0;
    std::vector<int> chatSentAt;
    size_t chatsRead = 0;
    int oldestChat = 0;
    uint32_t mostWaiting = 0;
    for (int frame = 0; frame < kFrames && !bob.mClosed; ++frame, lineMs += kFrameMs)
    {
        for (int thing = 0; thing < kThings; ++thing)
        {
            Buffer move(32);
            for (uint8_t byte :
                 MoveUpdate(static_cast<uint32_t>(1000 + thing), static_cast<float>(frame), 0.0f, 0.0f))
                move.WriteU8(byte);
            mServer->SendToPlayer(2, &move);
        }
        if (frame % (1000 / kFrameMs) == 0)
        {
            Buffer text(64);
            for (uint8_t byte : Chat(1, "a line"))
                text.WriteU8(byte);
            mServer->SendToPlayer(2, &text);
            chatSentAt.push_back(frame);
        }
        gnet::update();
        bob.Take(kLineBytesPerFrame);
        for (; seen < bob.mMessages.size(); ++seen)
        {
            const Bytes& message = bob.mMessages[seen];
            if (message[0] == 80)
                newest = std::max(newest, static_cast<int>(Get<float>(message, 5)));
            if (message[0] == 16 && chatsRead < chatSentAt.size())
                oldestChat = std::max(oldestChat, frame - chatSentAt[chatsRead++]);
        }
        if (newest >= 0)
            oldestMove = std::max(oldestMove, frame - newest);
        mostWaiting = std::max(mostWaiting, gnet::waiting_bytes(bobConnection));
    }
    EXPECT_FALSE(bob.mClosed);
    EXPECT_EQ(mServer->GetRecord(2)->connection, static_cast<uint32_t>(bobConnection));
    EXPECT_GT(newest, kFrames / 2) << "it reads the movements of the last seconds";
    EXPECT_GT(chatsRead, chatSentAt.size() / 2);
    const size_t windowMs = RealServer::kLatestUpdateWindowBytes * 1000 / kLineBytesPerSecond;
    EXPECT_LE(static_cast<size_t>(oldestMove * kFrameMs), windowMs + 1000);
    EXPECT_LE(static_cast<size_t>(oldestChat * kFrameMs), windowMs + 1000);
    EXPECT_LE(mostWaiting, RealServer::kLatestUpdateWindowBytes + 8 * 1024);
}

// A machine that sends its join again and again is answered alone; its name goes to the others no more
// often than a rename's.
TEST_F(HostingServer, AJoinSentAgainAndAgainIsAnsweredToItsMachineAlone)
{
    FixedClock clock(RealServer::kRenameIntervalMs);
    OpenThirdArmy();
    auto ann = Peer("Ann");
    auto bob = Peer("Bob");
    Run(*bob, 10);
    const int lists = bob->Count(7);
    const int setups = ann->Count(20);
    for (int i = 0; i < 200; ++i)
        ann->Send(3002, Join("Ann" + std::to_string(i)));
    ASSERT_TRUE(Until([&] { return ann->Count(20) == setups + 200; }, *ann));
    Run(*bob, 10);
    EXPECT_LE(bob->Count(7) - lists, 1);
    EXPECT_EQ(mServer->GetRecord(2)->connection, 1u);
    clock.Step();
    Run(*ann, 10);
    Run(*bob, 10);
    EXPECT_STREQ(mServer->GetPlayerName(2), "Ann199") << "the latest name, once its second has passed";
    EXPECT_LE(bob->Count(7) - lists, 2);
}

TEST_F(HostingServer, ADroppedJoinerFreesItsPlaceAndTheHostGoesOn)
{
    auto peer = Peer("Ann");
    LogCapture log;
    peer->Close();
    PumpUntil([&] { return log.Contains("SNI::UserDisconnected 1"); }, [] { gnet::update(); });
    EXPECT_TRUE(log.Contains("PlayerDropped Ann"));
    EXPECT_EQ(mServer->GetRecord(2)->connection, 0u);
    EXPECT_TRUE(mServer->GetRecord(2)->openForJoining);
    EXPECT_TRUE(mJoinerSpectre->mControlledLocally);

    auto again = Peer("Bob");
    EXPECT_EQ(Get<uint32_t>(again->Find(6), 1), 2u);
}

TEST_F(HostingServer, ThingsSpawnedOnTheHostAreAnnouncedWithTheirIds)
{
    auto peer = Peer("Ann");
    GameThing* prototype = AddTemplate(mWorld, "Marker");
    GameThing* spawned = mServer->SpawnObject(2, prototype, Vector3{5.0f, 6.0f, 7.0f}, 0);
    ASSERT_NE(spawned, nullptr);
    ASSERT_TRUE(Until([&] { return !peer->Find(17).empty(); }, *peer));
    const Bytes message = peer->Find(17);
    EXPECT_EQ(Get<int32_t>(message, 1), spawned->GetId());
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(message.data() + 5)), "Marker");
    EXPECT_EQ(Get<float>(message, 5 + 7 + 4), 5.0f);
}

// A joiner's power is cast on the host and sent to every joiner while its rune pays; one its rune cannot
// pay is cast nowhere and sent to nobody, the host's own as well.
TEST_F(HostingServer, APowerIsCastAndSentToTheJoinersOnlyWhenItsRunePays)
{
    PayingRunes runes(1);
    auto peer = Peer("Ann");
    AddThing(mWorld, 42, 2, ThingKind::Rune);  // the rune that pays
    Bytes power{38};
    for (uint32_t word : {4u, 0x42C80000u, 0u, 0u, 21u, 42u, 2u})
        Put<uint32_t>(power, word);
    // A version request after each: its answer tells that the host has handled what came before.
    const auto sendAndWait = [&](const Bytes& message)
    {
        const int answers = peer->Count(23);
        peer->Send(3002, message);
        peer->Send(3002, {23});
        return Until([&] { return peer->Count(23) > answers; }, *peer);
    };
    ASSERT_TRUE(sendAndWait(power));
    ASSERT_EQ(peer->Count(90), 1);
    const Bytes relayed = peer->Find(90);
    EXPECT_EQ(Bytes(relayed.begin() + 1, relayed.end()), Bytes(power.begin() + 1, power.end()));

    // The rune is spent: the same power again, and the host's own, change nothing and go nowhere.
    LogCapture log;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(sendAndWait(power));
    PowerRecord own;
    own.kind = 9;
    own.runeId = 42;
    own.player = 1;
    UseSpectrePower(own);
    ASSERT_TRUE(sendAndWait({23}));
    EXPECT_EQ(peer->Count(90), 1);
    EXPECT_EQ(runes.Cast(), 1);
    EXPECT_TRUE(log.Contains("refused power 4 of player 2, which rune 42 does not pay"));

    // With a charge again the host's own power goes out the same way.
    runes.Add(1);
    UseSpectrePower(own);
    ASSERT_TRUE(Until([&] { return peer->Count(90) == 2; }, *peer));
}

TEST_F(HostingServer, ThingsLeavingTheHostsWorldAreAnnouncedAsRemovals)
{
    auto peer = Peer("Ann");
    GameThing* prototype = AddTemplate(mWorld, "Marker");
    GameThing* shared = mServer->SpawnObject(2, prototype, Vector3{5.0f, 6.0f, 7.0f}, 0);
    ASSERT_NE(shared, nullptr);
    const int32_t id = shared->GetId();
    // A thing of this machine alone (no shared id) is never announced.
    GameThing* local = mWorld.Spawn(prototype, Vector3{1.0f, 2.0f, 3.0f});
    ASSERT_NE(local, nullptr);
    ASSERT_LE(local->GetId(), 0);
    mWorld.RemoveThing(local);
    mWorld.RemoveThing(shared);
    mWorld.Update(0.0f);
    ASSERT_TRUE(Until([&] { return !peer->Find(22).empty(); }, *peer));
    Run(*peer);
    Bytes removal{22};
    Put<int32_t>(removal, id);
    removal.push_back(0);
    EXPECT_EQ(peer->Find(22), removal);
    EXPECT_EQ(peer->Count(22), 1);
}

TEST_F(HostingServer, TheHostedGameIsFoundOnTheLoopback)
{
    // A second host on an announce port of its own, found by the browser of this machine.
    const uint16_t announcePort = FreeUdpPort();
    HostOn(announcePort);
    ASSERT_TRUE(gnet::find_games(0, announcePort));
    PumpUntil(
        [] {
            gnet::poll_found_games();
            return gnet::found_game_count() == 1;
        },
        [] { gnet::update(); });
    ASSERT_EQ(gnet::found_game_count(), 1u);
    String name;
    EXPECT_TRUE(gnet::found_game_name(0, name));
    EXPECT_STREQ(name.CStr(), "Lakeside");
    EXPECT_FALSE(gnet::found_game_name(1, name));
    String host;
    int32_t port = 0;
    EXPECT_TRUE(gnet::found_game_address(0, host, port));
    EXPECT_STREQ(host.CStr(), "127.0.0.1");
    EXPECT_EQ(port, gnet::host_port());
    EXPECT_FALSE(gnet::found_game_address(1, host, port));
    EXPECT_FALSE(gnet::join_found_game(1));
    EXPECT_TRUE(gnet::is_host()) << "a failed join leaves the node alone";
}

// A host that ends (from its menu, or leaving its lobby) says goodbye to the browsers that asked: two
// browsers of this machine, each bound as the game binds its own (a port of the system's choosing, asking at
// the announce port), no longer list the game as soon as it arrives, not half a minute later.
TEST_F(HostingServer, TheGoodbyeOfAHostThatEndsReachesTheBrowsersThatAsked)
{
    const uint16_t announcePort = FreeUdpPort();
    HostOn(announcePort);
    std::vector<std::unique_ptr<net::GameBrowser>> browsers;
    for (int i = 0; i < 2; ++i)
    {
        browsers.push_back(std::make_unique<net::GameBrowser>(
            gnet::kGameByte, net::Address(net::Address::Udp, "127.0.0.1", announcePort),
            net::Address(net::Address::Udp, "0.0.0.0", 0), net::LocalHost(true, "127.0.0.1")));
        ASSERT_TRUE(browsers.back()->IsValid());
    }
    const auto listed = [&](size_t count)
    {
        return std::all_of(browsers.begin(), browsers.end(),
                           [&](const auto& browser) { return browser->Directory().size() == count; });
    };
    const auto browse = [&]
    {
        for (auto& browser : browsers)
            browser->Update();
    };
    ASSERT_TRUE(PumpUntil([&] { return listed(1); },
                          [&]
                          {
                              gnet::update();
                              browse();
                          }));
    DestroyServer();
    EXPECT_TRUE(PumpUntil([&] { return listed(0); }, browse)) << "the goodbye reached every browser";
}

namespace
{
// Between this machine's browser and several games' announcers: hands each query on to every announcer and
// each answer back to the browser, each game's through an address of the loopback of its own (127.0.0.10 on),
// so that each answers from an address of its own as the machines of a network do, and the browser is, to
// each game, that address. What a game sends to that address (its answers, its goodbye to those that asked)
// reaches the browser; what it sends elsewhere (to its announce target) does not. It loses the queries to a
// game and the answers of a game by their number (1 the first) and the rest as the game's loss says: none,
// each with probability 1/2 (at random, from the seed), or all; and sends each answer it keeps that many
// times.
class LossyRelay
{
public:
    enum class Rest
    {
        Kept,
        HalfLost,
        Lost,
    };
    struct Loss
    {
        std::set<int> mQueries;
        std::set<int> mAnswers;
        Rest mRest = Rest::Kept;
    };

    // Game i answers from 127.0.0.(10 + i), or from the last byte that `machines` gives it (games of one
    // machine, each from a port of its own).
    LossyRelay(const std::vector<uint16_t>& announcerPorts, const std::vector<Loss>& losses, int copies,
               uint32_t seed = 1, const std::vector<int>& machines = {})
        : mCopies(copies), mRandom(seed)
    {
        for (size_t i = 0; i < announcerPorts.size(); ++i)
            mGames.push_back(
                {std::make_unique<RawUdp>(i < machines.size() ? machines[i] : 10 + static_cast<int>(i)),
                 {Loopback(), announcerPorts[i]},
                 i < losses.size() ? losses[i] : Loss{}});
    }
    uint16_t Port() const { return mSocket.Local().mPort; }
    void SetAnnouncerPort(size_t game, uint16_t port) { mGames[game].mAnnouncer.mPort = port; }
    void SetLoss(size_t game, const Loss& loss) { mGames[game].mLoss = loss; }
    // The answers of the game handed on so far.
    int Passed(size_t game) const { return mGames[game].mPassed; }

    void Pass()
    {
        for (const RawUdp::Datagram& datagram : mSocket.Receive())
        {
            mBrowser = datagram.mFrom;
            ++mQueries;
            for (Game& game : mGames)
                if (!Lost(game, game.mLoss.mQueries, ++game.mQueries))
                    game.mSocket->SendTo(game.mAnnouncer, datagram.mBytes);
        }
        for (Game& game : mGames)
            for (const RawUdp::Datagram& datagram : game.mSocket->Receive())
                if (datagram.mFrom.mPort == game.mAnnouncer.mPort && mBrowser.mPort != 0 &&
                    !Lost(game, game.mLoss.mAnswers, ++game.mAnswers))
                {
                    ++game.mPassed;
                    for (int copy = 0; copy < mCopies; ++copy)
                        game.mSocket->SendTo(mBrowser, datagram.mBytes);
                }
    }

    int mQueries = 0;

private:
    struct Game
    {
        std::unique_ptr<RawUdp> mSocket;
        sock::Endpoint mAnnouncer;
        Loss mLoss;
        int mQueries = 0;
        int mAnswers = 0;
        int mPassed = 0;
    };

    bool Lost(const Game& game, const std::set<int>& numbered, int number)
    {
        if (numbered.count(number))
            return true;
        switch (game.mLoss.mRest)
        {
        case Rest::Kept:
            return false;
        case Rest::HalfLost:
            return (mRandom() & 1) != 0;
        case Rest::Lost:
            return true;
        }
        return false;
    }

    RawUdp mSocket;
    sock::Endpoint mBrowser;
    std::vector<Game> mGames;
    int mCopies;
    std::mt19937 mRandom;
};

// A game announced on a UDP port of the loopback of its own, sending what it sends unasked to the target.
std::unique_ptr<net::GameAnnouncer> Announcer(const char* name, const net::Address& target)
{
    const net::Address served(net::Address::Tcp, "127.0.0.1", 4100);
    const net::Address addresses[3] = {net::Address(), served, served};
    return std::make_unique<net::GameAnnouncer>(gnet::kGameByte, name, addresses, target,
                                                net::Address(net::Address::Udp, "127.0.0.1", 0),
                                                net::LocalHost(true, "127.0.0.1"));
}

std::unique_ptr<net::GameAnnouncer> Announcer(const char* name, const RawUdp& nobody)
{
    return Announcer(name, net::Address(net::Address::Udp, "127.0.0.1", nobody.Local().mPort));
}

// A frame of the find-games page on the fixed clock: the browser may ask again, the network runs.
void FindGamesFrame(FixedClock& clock)
{
    clock.Step();
    gnet::keep_finding_games();
    gnet::update();
}

// A frame of the page with games behind the relay: the queries pass, the games answer, the answers pass
// and are listed. A game whose host has gone is left out.
void BrowsedFrame(FixedClock& clock, LossyRelay& relay, std::vector<std::unique_ptr<net::GameAnnouncer>>& games)
{
    FindGamesFrame(clock);
    relay.Pass();
    for (auto& game : games)
        if (game)
            game->Update();
    relay.Pass();
    gnet::update();
    gnet::poll_found_games();
}

// The names of the games found, in the list's order.
std::vector<std::string> FoundNames()
{
    std::vector<std::string> names;
    for (uint32_t i = 0; i < gnet::found_game_count(); ++i)
    {
        String name;
        if (gnet::found_game_name(i, name))
            names.emplace_back(name.CStr());
    }
    return names;
}

bool IsListed(const char* wanted)
{
    const std::vector<std::string> names = FoundNames();
    return std::find(names.begin(), names.end(), wanted) != names.end();
}

// That many numbers from the first on, a step apart: the datagrams of those periods.
std::set<int> Periods(int first, int count, int step = 1)
{
    std::set<int> numbers;
    for (int i = 0; i < count; ++i)
        numbers.insert(first + i * step);
    return numbers;
}

// How often a game left the list, from its looks at it (L listed, - not).
int Leaves(const std::string& looks)
{
    int leaves = 0;
    for (size_t at = looks.find("L-"); at != std::string::npos; at = looks.find("L-", at + 1))
        ++leaves;
    return leaves;
}
}  // namespace

// Nothing answers: the browser asks again each time its period has passed, never sooner; a period of 0
// asks once.
TEST_F(HostingServer, TheBrowserAsksAgainEachPeriodWhileNothingAnswers)
{
    const struct
    {
        int32_t periodMs;
        int frames;  // of 250 ms
        int queries;
    } cases[] = {{1000, 3, 1}, {1000, 4, 2}, {1000, 12, 4}, {600, 12, 5}, {0, 12, 1}, {-5, 12, 1}};
    for (const auto& c : cases)
    {
        FixedClock clock(250);
        RawUdp silent;
        ASSERT_TRUE(gnet::find_games(c.periodMs, silent.Local().mPort));
        gnet::update();
        for (int frame = 0; frame < c.frames; ++frame)
            FindGamesFrame(clock);
        EXPECT_EQ(static_cast<int>(silent.ReadAll().size()), c.queries)
            << c.periodMs << " ms, " << c.frames << " frames";
        gnet::stop_finding_games();
    }
}

// Three games behind a relay that loses queries and answers: the browser asks every period whatever is listed
// already, so each game is listed once an answer of its arrives, and once only however often it answers.
TEST_F(HostingServer, TheBrowserListsEveryGameThroughLoss)
{
    using Loss = LossyRelay::Loss;
    const struct
    {
        const char* what;
        std::vector<Loss> losses;  // of each game
        int copies;
        int queries;  // until every game is listed
    } cases[] = {
        {"nothing lost", {}, 1, 1},
        {"the first query to one game lost", {{}, {{1}, {}}}, 1, 2},
        {"the first answer of one game lost", {{}, {}, {{}, {1}}}, 1, 2},
        {"half the datagrams lost", {{{2, 4}, {2}}, {{1, 3, 5}, {1}}, {{1, 2}, {1, 2}}}, 1, 5},
        {"answers arriving twice", {}, 2, 1},
    };
    RawUdp nobody;
    std::vector<std::unique_ptr<net::GameAnnouncer>> games;
    std::vector<uint16_t> ports;
    for (const char* name : {"Lakeside", "Hilltop", "Marsh"})
    {
        games.push_back(Announcer(name, nobody));
        ASSERT_TRUE(games.back()->IsValid());
        ports.push_back(games.back()->LocalAddress().GetPort());
    }
    const auto listed = []
    {
        const std::vector<std::string> names = FoundNames();
        return std::multiset<std::string>(names.begin(), names.end());
    };
    const std::multiset<std::string> all{"Hilltop", "Lakeside", "Marsh"};
    for (const auto& c : cases)
    {
        FixedClock clock(250);
        LossyRelay relay(ports, c.losses, c.copies);
        ASSERT_TRUE(gnet::find_games(1000, relay.Port()));
        const auto frame = [&] { BrowsedFrame(clock, relay, games); };
        for (int frames = 0; frames < 40 && listed() != all; ++frames)
            frame();
        EXPECT_EQ(listed(), all) << c.what;
        EXPECT_EQ(relay.mQueries, c.queries) << c.what;
        for (int frames = 0; frames < 12; ++frames)
            frame();
        EXPECT_EQ(relay.mQueries, c.queries + 3) << c.what << ": a query each period, all listed or not";
        EXPECT_EQ(listed(), all) << c.what << ": each game once";
        gnet::stop_finding_games();
    }
}

// Two games behind a relay, the second losing queries or answers: a game that answered none of the queries of
// thirty periods is no longer listed as the next query goes, and is listed again when it answers; one that
// misses fewer stays listed throughout. The other game stays listed whatever the second does.
TEST_F(HostingServer, TheBrowserDropsAGameThatNoLongerAnswersAndListsItWhenItAnswersAgain)
{
    using Loss = LossyRelay::Loss;
    const std::string listedAll(36, 'L');
    const struct
    {
        const char* what;
        Loss loss;
        std::string listed;  // the second game, in the middle of each period: L listed, - not
    } cases[] = {
        {"nothing lost", {}, listedAll},
        {"one answer in two lost", {{}, Periods(2, 18, 2)}, listedAll},
        {"one query in two lost", {Periods(2, 18, 2), {}}, listedAll},
        {"silent for 29 periods", {Periods(3, 29), {}}, listedAll},
        // Dropped as the 33rd query goes, listed again by its answer before the look.
        {"silent for 30 periods", {Periods(3, 30), {}}, listedAll},
        {"silent for 31 periods", {Periods(3, 31), {}}, std::string(32, 'L') + "-LLL"},
        {"silent for 32 periods", {Periods(3, 32), {}}, std::string(32, 'L') + "--LL"},
        {"its answers lost for 32 periods", {{}, Periods(3, 32)}, std::string(32, 'L') + "--LL"},
        {"silent from the third period on", {Periods(3, 34), {}}, std::string(32, 'L') + "----"},
    };
    RawUdp nobody;
    std::vector<std::unique_ptr<net::GameAnnouncer>> games;
    std::vector<uint16_t> ports;
    for (const char* name : {"Lakeside", "Hilltop"})
    {
        games.push_back(Announcer(name, nobody));
        ASSERT_TRUE(games.back()->IsValid());
        ports.push_back(games.back()->LocalAddress().GetPort());
    }
    for (const auto& c : cases)
    {
        FixedClock clock(250);
        LossyRelay relay(ports, {{}, c.loss}, 1);
        ASSERT_TRUE(gnet::find_games(1000, relay.Port()));
        const auto frame = [&] { BrowsedFrame(clock, relay, games); };
        std::string listed;
        std::string first;
        // Four frames a period; the query of a period goes at its first frame, the look is two frames on.
        for (size_t period = 0; period < c.listed.size(); ++period)
        {
            for (int frames = 0; frames < (period == 0 ? 2 : 4); ++frames)
                frame();
            listed += IsListed("Hilltop") ? 'L' : '-';
            first += IsListed("Lakeside") ? 'L' : '-';
        }
        EXPECT_EQ(listed, c.listed) << c.what;
        EXPECT_EQ(first, std::string(c.listed.size(), 'L')) << c.what;
        EXPECT_EQ(relay.mQueries, static_cast<int>(c.listed.size())) << c.what;
        gnet::stop_finding_games();
    }
}

// One machine answers each query from forty ports of its own, well formed and first, beside three games
// behind the relay, of three machines or with two of one: it holds its share of the list and no more, every
// game is listed from its first answer, and the top of the list has a game of each machine before any
// machine's second. A game whose host ends and hosts again meanwhile is gone at its goodbye and listed at its
// next answer.
TEST_F(HostingServer, OneMachineAnsweringFromManyPortsCrowdsNoGameOffTheList)
{
    constexpr size_t kCrowd = 40;
    constexpr size_t kShare = net::GameBrowser::kMaxGamesPerMachine;
    const char* const names[] = {"Lakeside", "Hilltop", "Marsh"};
    const struct
    {
        const char* what;
        std::vector<int> machines;  // of the three games
        size_t firstRound;          // the machines, the crowd's among them
    } cases[] = {
        {"three machines", {10, 11, 12}, 4},
        {"two games of one machine", {10, 11, 11}, 3},
    };
    for (const auto& c : cases)
    {
        RawUdp nobody;
        std::vector<std::unique_ptr<net::GameAnnouncer>> games;
        std::vector<uint16_t> ports;
        std::vector<int> machines;
        for (size_t i = 0; i < kCrowd + 3; ++i)
        {
            games.push_back(Announcer(i < kCrowd ? "Crowd" : names[i - kCrowd], nobody));
            ASSERT_TRUE(games.back()->IsValid());
            ports.push_back(games.back()->LocalAddress().GetPort());
            machines.push_back(i < kCrowd ? 9 : c.machines[i - kCrowd]);
        }
        FixedClock clock(1000);
        LossyRelay relay(ports, {}, 1, 1, machines);
        ASSERT_TRUE(gnet::find_games(1000, relay.Port()));
        const auto expectFairList = [&](const char* when)
        {
            const std::vector<std::string> list = FoundNames();
            ASSERT_EQ(list.size(), kShare + 3) << c.what << when;
            EXPECT_EQ(std::count(list.begin(), list.end(), "Crowd"), static_cast<long>(kShare))
                << c.what << when;
            const std::multiset<std::string> top(list.begin(),
                                                 list.begin() + static_cast<long>(c.firstRound));
            EXPECT_EQ(top.count("Crowd"), 1u) << c.what << when;
            EXPECT_EQ(top.count("Lakeside"), 1u) << c.what << when;
            EXPECT_EQ(top.count("Hilltop") + top.count("Marsh"), c.firstRound - 2) << c.what << when;
        };
        for (int period = 0; period < 3; ++period)
            BrowsedFrame(clock, relay, games);
        expectFairList("");
        games[kCrowd]->Stop();
        relay.Pass();
        gnet::update();
        gnet::poll_found_games();
        EXPECT_FALSE(IsListed("Lakeside")) << c.what << ": gone at its goodbye";
        games[kCrowd] = Announcer("Lakeside", nobody);
        relay.SetAnnouncerPort(kCrowd, games[kCrowd]->LocalAddress().GetPort());
        for (int period = 0; period < 3 && !IsListed("Lakeside"); ++period)
            BrowsedFrame(clock, relay, games);
        expectFairList(": hosted again");
        gnet::stop_finding_games();
    }
}

// Three games behind a relay that loses each query and each answer with probability 1/2, at random, so that
// one query in four is answered, for some hundreds of periods: a live game stays listed from its first answer
// on. The host of the second game then ends: its game leaves the list at once when its goodbye arrives, and
// otherwise as the query goes that follows thirty periods without an answer; hosted again, it is listed at
// its next answer. The others stay listed throughout.
TEST_F(HostingServer, TheBrowserKeepsLiveGamesThroughRandomLossAndDropsEndedOnes)
{
    using Loss = LossyRelay::Loss;
    using Rest = LossyRelay::Rest;
    enum class End
    {
        None,
        GoodbyeArrives,
        GoodbyeLost,
        NoGoodbye,  // the announcer closed without a word, as when its program dies
    };
    const struct
    {
        const char* what;
        End end;
    } cases[] = {
        {"all live", End::None},
        {"ended, its goodbye arriving", End::GoodbyeArrives},
        {"ended, its goodbye lost", End::GoodbyeLost},
        {"ended without a goodbye", End::NoGoodbye},
    };
    constexpr int kLivePeriods = 400;
    constexpr int kAgainPeriods = 100;
    const char* const names[] = {"Lakeside", "Hilltop", "Marsh"};
    const Loss halfLost{{}, {}, Rest::HalfLost};
    for (size_t k = 0; k < std::size(cases); ++k)
    {
        const auto& c = cases[k];
        // A frame a period: its query goes, passes or not, is answered and the answer passes or not.
        FixedClock clock(1000);
        LossyRelay relay(std::vector<uint16_t>(3, 0), {}, 1, static_cast<uint32_t>(2030 + k));
        std::vector<std::unique_ptr<net::GameAnnouncer>> games(3);
        RawUdp nobody;
        const auto host = [&](size_t game)
        {
            games[game] = Announcer(names[game], nobody);
            relay.SetAnnouncerPort(game, games[game]->LocalAddress().GetPort());
            relay.SetLoss(game, halfLost);
            return games[game]->IsValid();
        };
        for (size_t game = 0; game < 3; ++game)
            ASSERT_TRUE(host(game));
        ASSERT_TRUE(gnet::find_games(1000, relay.Port()));
        std::string looks[3];  // at each frame's end: L listed, - not
        int lastAnswer = -1;   // the frame at which an answer of the second game last passed
        const auto frame = [&]
        {
            const int passed = relay.Passed(1);
            BrowsedFrame(clock, relay, games);
            if (relay.Passed(1) != passed)
                lastAnswer = static_cast<int>(looks[1].size());
            for (size_t game = 0; game < 3; ++game)
                looks[game] += IsListed(names[game]) ? 'L' : '-';
        };
        for (int period = 0; period < kLivePeriods; ++period)
            frame();
        const size_t ended = looks[1].size();
        if (c.end != End::None)
        {
            // Nothing of the second game passes from now on but its goodbye, where it arrives.
            relay.SetLoss(1, c.end == End::GoodbyeArrives ? Loss{} : Loss{{}, {}, Rest::Lost});
            if (c.end == End::NoGoodbye)
                games[1].reset();
            else
                games[1]->Stop();
            relay.Pass();
            gnet::update();
            gnet::poll_found_games();
            EXPECT_EQ(IsListed("Hilltop"), c.end != End::GoodbyeArrives)
                << c.what << ": before the next query";
            const int answered = lastAnswer;
            for (int period = 0; period < 40; ++period)
                frame();
            const std::string after = looks[1].substr(ended);
            const size_t gone = after.find('-');
            EXPECT_EQ(after.find('L', gone), std::string::npos) << c.what << ": " << after;
            if (c.end == End::GoodbyeArrives)
                EXPECT_EQ(gone, 0u) << c.what << ": " << after;
            else
            {
                EXPECT_EQ(static_cast<int>(ended + gone) - answered, 31)
                    << c.what << ": listed until its last answer is 30 periods old";
                EXPECT_LE(gone, 31u) << c.what << ": gone within half a minute (a frame a second) of its end";
            }
            // Hosted again: listed at the first answer that passes, not before.
            ASSERT_TRUE(host(1));
            const int passed = relay.Passed(1);
            const size_t again = looks[1].size();
            for (int period = 0; period < 40 && relay.Passed(1) == passed; ++period)
                frame();
            ASSERT_NE(relay.Passed(1), passed) << c.what;
            EXPECT_EQ(looks[1].substr(again), std::string(looks[1].size() - again - 1, '-') + "L") << c.what;
            for (int period = 0; period < kAgainPeriods; ++period)
                frame();
        }
        for (size_t game = 0; game < 3; ++game)
        {
            // The second game's looks while its host is up: before it ended, and from its return on.
            std::string live = looks[game];
            if (game == 1 && c.end != End::None)
                live = looks[game].substr(0, ended) + looks[game].substr(looks[game].size() - kAgainPeriods);
            const size_t listed = live.find('L');
            ASSERT_NE(listed, std::string::npos) << c.what << ": " << names[game];
            const std::string since = live.substr(listed);
            EXPECT_EQ(Leaves(since), 0)
                << c.what << ": " << names[game] << " left the list while live, off at "
                << std::count(since.begin(), since.end(), '-') << " of its " << since.size()
                << " looks since first listed";
        }
        gnet::stop_finding_games();
    }
}

namespace
{
// A joining server whose host is the test.
class JoiningServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mMachine.RegisterStates({});
        testsupport::TestServerContext().mStateMachine = &mMachine;
        mMachine.SetState(ClientLoading, false);
        AddTemplate(mWorld, "Marker");
        ASSERT_TRUE(CreateClientServer(&mWorld, String("127.0.0.1"), String("Ann"), mListener.Port(), 0));
        mHost = GamePeer(mListener.Accept([] { gnet::update(); }));
        ASSERT_TRUE(PumpUntil([&] { return !mHost.Find(23).empty(); }, [&] { Step(); }));
        mHost.Send(3002, {23, 1, 0, 0, 0});
        ASSERT_TRUE(PumpUntil([&] { return !mHost.Find(18).empty(); }, [&] { Step(); }));
        Bytes index{6};
        Put<uint32_t>(index, 2);
        mHost.Send(3002, index);
    }
    void TearDown() override
    {
        DestroyServer();
        testsupport::TestServerContext().mStateMachine = nullptr;
    }
    void Step()
    {
        gnet::update();
        mHost.Take();
    }
    void Run(int rounds = 30) { PumpFor(rounds, [&] { Step(); }); }
    FakeServer& Server() { return *static_cast<FakeServer*>(gServer); }

    GameSettingsGuard mGuard;
    GameStateMachine mMachine;
    World mWorld;
    RawListener mListener;
    GamePeer mHost;
};
}  // namespace

TEST_F(JoiningServer, TheHelloNamesThePlayerAndTheScenarioStartsTheLoad)
{
    EXPECT_EQ(mHost.Find(18), (Bytes{18, 'A', 'n', 'n', 0}));
    Bytes setup{20};
    PutText(setup, "kestrune.kst");
    setup.insert(setup.end(), {2, 0, 1, 0});
    mHost.Send(3002, setup);
    Run();
    EXPECT_EQ(mMachine.GetState(), ServerScenarioLoad);
    EXPECT_STREQ(testsupport::TestServerContext().mSetup.mScenario, "kestrune.kst");
    EXPECT_EQ(Server().GetLocalPlayerIndex(), 2);
}

TEST_F(JoiningServer, ScenarioNamesThatLeaveTheScenarioFolderAreRefused)
{
    for (const char* name : {"../../etc/passwd.kst", "/tmp/x.kst", "sub\\x.kst", "notes.txt"})
    {
        LogCapture log;
        Bytes setup{20};
        PutText(setup, name);
        setup.insert(setup.end(), {2, 0, 1, 0});
        mHost.Send(3002, setup);
        Run();
        EXPECT_TRUE(log.Contains("refused the scenario name")) << name;
        EXPECT_EQ(mMachine.GetState(), ClientLoading) << name;
    }
}

TEST_F(JoiningServer, ThingsTheHostSpawnsAppearWithTheHostsIds)
{
    Bytes spawn{17};
    Put<int32_t>(spawn, -7);
    PutText(spawn, "Marker");
    Put<uint32_t>(spawn, 0);
    for (float v : {1.0f, 2.0f, 3.0f})
        Put<float>(spawn, v);
    Bytes unknown = spawn;
    unknown[5] = 'X';  // no such template
    Bytes cut(spawn.begin(), spawn.begin() + 12);
    mHost.Send(3002, unknown);
    mHost.Send(3002, cut);
    mHost.Send(3002, spawn);
    Run();
    GameThing* thing = mWorld.FindThing(-7);
    ASSERT_NE(thing, nullptr);
    EXPECT_EQ(thing->GetPosition().y, 2.0f);
    EXPECT_EQ(mWorld.GetThingTable().GetCount(), 1);
}

// A thing this machine has let go of stays gone until its frame deletes it: the host's state for it, sent
// meanwhile, does not bring it back, and the host's removal after that deletes it once.
TEST_F(JoiningServer, AThingLetGoOfHereTakesNoStateFromTheHost)
{
    Run();
    AddThing(mWorld, 41, 0, 0, {5.0f, 6.0f, 0.0f});
    Server().RemoveObject(0, 41);
    KindThing live(0);
    live.s.mId = 41;
    live.SetPosition(Vector3{50.0f, 60.0f, 0.0f});
    Buffer written(256);
    live.HandleMessage(ThingMsgWriteState, &written, 0);
    Bytes state{1};
    Put<uint32_t>(state, 41);
    PutText(state, "Marker");
    Put<uint32_t>(state, 0);
    state.insert(state.end(), written.GetData(), written.GetData() + written.GetLength());
    mHost.Send(3002, state);
    mHost.Send(3002, Bytes{22, 41, 0, 0, 0, 0});
    Run();
    const GameThing* thing = mWorld.FindThing(41);
    ASSERT_NE(thing, nullptr) << "deleted at the next frame";
    EXPECT_FALSE(thing->IsActive());
    EXPECT_EQ(thing->GetPosition().x, 5.0f);
    Server().Update(0.05f);
    EXPECT_EQ(mWorld.FindThing(41), nullptr);
}

TEST_F(JoiningServer, PowersAndHiveUpgradesAreAskedOfTheHost)
{
    PowerRecord power;
    power.kind = 16;
    power.runeId = 5;
    power.player = 2;
    UseSpectrePower(power);
    GameThing* hive = AddThing(mWorld, 31, 2, 0x80);
    UpgradeHive(hive);
    ASSERT_TRUE(PumpUntil([&] { return !mHost.Find(38).empty() && !mHost.Find(40).empty(); }, [&] { Step(); }));
    const Bytes asked = mHost.Find(38);
    ASSERT_EQ(asked.size(), 1u + PowerRecord::kBytes);
    EXPECT_EQ(Get<uint32_t>(asked, 1), 16u);
    EXPECT_EQ(Get<uint32_t>(asked, 21), 5u);
    EXPECT_EQ(Get<uint32_t>(mHost.Find(40), 1), 31u);
    EXPECT_EQ(mWorld.FindThing(31), hive) << "nothing changes before the host answers";
}

TEST_F(JoiningServer, EachPlayersHiveIsItsOwn)
{
    Run();
    GameThing* mine = AddThing(mWorld, 31, 2, 0x80);
    GameThing* theirs = AddThing(mWorld, 32, 3, 0x80);
    Server().GetRecord(2)->hiveId = 31;
    Server().GetRecord(3)->hiveId = 32;
    EXPECT_EQ(GetPlayerHive(2), mine);
    EXPECT_EQ(GetPlayerHive(3), theirs);
    EXPECT_EQ(GetPlayerHive(4), nullptr);
    EXPECT_EQ(GetPlayerHive(9), nullptr);
}

namespace
{
// A thing that counts the messages it is sent.
class CountingThing : public GameThing
{
public:
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override
    {
        ++mCounts[id];
        if (id == ThingMsgClientTick && payload)
            mTicks.push_back(*static_cast<const float*>(payload));
        if (id == ThingMsgDamage)
            mDamage.push_back({reinterpret_cast<intptr_t>(payload), extra});
        return GameThing::HandleMessage(id, payload, extra);
    }
    std::map<uint32_t, int> mCounts;
    std::vector<float> mTicks;
    std::vector<std::pair<intptr_t, intptr_t>> mDamage;
};

// Message 77: the thing message for the thing of that id.
Bytes ThingMessageBytes(uint32_t id, uint32_t message, int32_t payload, int32_t extra)
{
    Bytes bytes{77};
    Put<uint32_t>(bytes, id);
    Put<uint32_t>(bytes, message);
    Put<int32_t>(bytes, payload);
    Put<int32_t>(bytes, extra);
    return bytes;
}
}  // namespace

// Only the messages that mean the same on every machine come from the host; the events each machine
// raises for itself (arrival, contacts, motions, what a hit took, tasks) are refused.
TEST_F(JoiningServer, OnlyTheSharedThingMessagesComeFromTheHost)
{
    Run();
    auto* thing = new CountingThing();
    thing->s.mId = 40;
    mWorld.AddThing(thing);
    // (103, the removal on the owner's behalf, is shared too; it would take the thing away here.)
    const std::vector<uint32_t> shared = {ThingMsgDie,        ThingMsgDamage,      ThingMsgSetHeading,
                                          ThingMsgKilledOne,  ThingMsgAttack,      ThingMsgExperience,
                                          ThingMsgBuildingOn, ThingMsgBuildingOff, ThingMsgPlantState};
    const std::vector<uint32_t> local = {
        ThingMsgArrived,      ThingMsgCollision,      ThingMsgWaypointReached,
        ThingMsgRefreshModel, ThingMsgMotionFinished, ThingMsgMotionTrigger,
        ThingMsgDamageDone,   ThingMsgSelected,       ThingMsgTaskEnded};
    LogCapture log;
    for (uint32_t id : shared)
        mHost.Send(3002, ThingMessageBytes(40, id, 7, 0));
    // A minute apart: each refusal is among the first few lines of its minute.
    FixedClock clock(LimitedLog::kPeriodMs);
    for (uint32_t id : local)
    {
        clock.Step();
        mHost.Send(3002, ThingMessageBytes(40, id, 7, 0));
        Run();
    }
    for (uint32_t id : shared)
        EXPECT_EQ(thing->mCounts[id], 1) << id;
    for (uint32_t id : local)
    {
        EXPECT_EQ(thing->mCounts[id], 0) << id;
        EXPECT_TRUE(log.Contains("refused thing message " + std::to_string(id) + " from the network")) << id;
    }
    // A host sending nothing else takes a few lines of the log.
    clock.Step();
    const size_t lines = log.Lines().size();
    for (int i = 0; i < 1000; ++i)
        mHost.Send(3002, ThingMessageBytes(40, ThingMsgSelected, 7, 0));
    Run();
    EXPECT_LE(log.Lines().size(), lines + LimitedLog::kLinesPerPeriod + 1);
}

// The payload and extra travel as 32-bit words and arrive as the host's signed values.
TEST_F(JoiningServer, TheHostsThingMessagesArriveWithTheirSignedValues)
{
    Run();
    auto* thing = new CountingThing();
    thing->s.mId = 40;
    mWorld.AddThing(thing);
    const std::vector<std::pair<intptr_t, intptr_t>> values = {
        {(300 << 8) | 9, 7}, {-2, -1}, {INT32_MIN, INT32_MAX}};
    for (const auto& [payload, extra] : values)
        mHost.Send(3002, ThingMessageBytes(40, ThingMsgDamage, static_cast<int32_t>(payload),
                                           static_cast<int32_t>(extra)));
    const Bytes whole = ThingMessageBytes(40, ThingMsgDamage, 5, 0);
    mHost.Send(3002, Bytes(whole.begin(), whole.end() - 4));
    Run();
    EXPECT_EQ(thing->mDamage, values) << "nothing of the cut message";
}

// What the host gives away changes owner here; a player's object (a building or creature) moves to the
// new owner's objects, anything else only changes owner.
TEST_F(JoiningServer, ThingsTheHostGivesAwayMoveToTheNewOwnersObjects)
{
    Run();
    GameThing* creature = AddThing(mWorld, 40, 2, ThingKind::Creature);
    GameThing* marker = AddThing(mWorld, 41, 2);
    Server().GetRecord(2)->objects.push_back(creature);
    for (auto [id, owner] : {std::pair<uint32_t, uint32_t>{40, 3}, {41, 3}, {40, 8}, {99, 4}})
    {
        Bytes message{101};
        Put<uint32_t>(message, id);
        Put<uint32_t>(message, owner);
        mHost.Send(3002, message);
    }
    Run();
    EXPECT_EQ(creature->GetPlayerId(), 3) << "no player 8";
    EXPECT_EQ(marker->GetPlayerId(), 3);
    EXPECT_EQ(Server().GetPlayerObjectCount(2), 0u);
    ASSERT_EQ(Server().GetPlayerObjectCount(3), 1u);
    EXPECT_EQ(*Server().GetPlayerObjectsBegin(3), creature);
}

// Back from a long stop (a debugger, a suspended system), the joining machine takes a frame's step, not
// the whole stop at once: the host went on meanwhile and its updates place the things.
TEST_F(JoiningServer, AStepAfterALongStopIsCutToAFrame)
{
    Run();
    auto* thing = new CountingThing();
    thing->s.mId = 40;
    mWorld.AddThing(thing);
    for (float seconds : {0.05f, 45.0f, FakeServer::kLongestStepSeconds})
        Server().Update(seconds);
    EXPECT_EQ(thing->mTicks,
              (std::vector<float>{0.05f, FakeServer::kLongestStepSeconds, FakeServer::kLongestStepSeconds}));
}

TEST_F(JoiningServer, TheLocalAvatarTellsTheHostWhereItIs)
{
    Spectre* avatar = AddSpectre(mWorld, 30, 2, {0, 0, 0});
    Run();
    Server().GetRecord(2)->spectreId = 30;
    avatar->SetPosition(Vector3{100.0f, 0.0f, 50.0f});
    float dt = 0.1f;
    avatar->HandleMessage(ThingMsgTick, &dt, 0);
    ASSERT_TRUE(PumpUntil([&] { return !mHost.Find(33).empty(); }, [&] { Step(); }));
    const Bytes wrapped = mHost.Find(33);
    ASSERT_EQ(wrapped.size(), 30u);
    EXPECT_EQ(wrapped[1], 80);
    EXPECT_EQ(Get<uint32_t>(wrapped, 2), 30u);
    EXPECT_EQ(Get<float>(wrapped, 6), 100.0f);
}

TEST_F(JoiningServer, ALostHostShowsTheErrorScreenAndLaterMessagesAreDropped)
{
    LogCapture log;
    mMachine.SetState(PlayMultiplayer, false);
    mHost.Close();
    ASSERT_TRUE(PumpUntil([&] { return mMachine.GetState() == ErrorScreen; }, [&] { gnet::update(); }));
    EXPECT_STREQ(testsupport::TestServerContext().mErrorText.CStr(),
                 GetLocalizedString("ServerDisconnected"));
    EXPECT_TRUE(log.Contains("SNI:: We have disconnected to server"));
    gnet::update();
    EXPECT_FALSE(IsNetworkGame()) << "the network is shut down by the next update";
    Buffer late(reinterpret_cast<const uint8_t*>("\x10\x00\x00x\x00"), 5);
    gServer->ReceiveMessage(&late, static_cast<uint32_t>(-1));
    EXPECT_TRUE(log.Contains("RECEIVED MESSAGE WHILE IN ERROR STATE!"));
    // However many follow, the log takes a few lines of them.
    const size_t lines = log.Lines().size();
    for (int i = 0; i < 10000; ++i)
        gServer->ReceiveMessage(&late, static_cast<uint32_t>(-1));
    EXPECT_LE(log.Lines().size(), lines + LimitedLog::kLinesPerPeriod);
}

namespace
{
uint8_t gInstalledUpdateType = 0;
void NoteInstalledUpdate(World&, Buffer& message)
{
    message.Read(1, &gInstalledUpdateType);
}
}  // namespace

TEST_F(JoiningServer, TheHostsUpdatesReachTheThingsTheyName)
{
    auto* shown = new VObject();
    GameThing& base = *shown;
    base.s.mId = 40;
    shown->s.mCurHitPoints = 100;
    mWorld.AddThing(shown);
    auto* fountain = new Fountain();
    static_cast<GameThing&>(*fountain).s.mId = 41;
    mWorld.AddThing(fountain);

    Bytes hits{109};
    Put<uint32_t>(hits, 40);
    Put<int32_t>(hits, 60);
    Bytes fountainState{68};
    Put<uint32_t>(fountainState, 41);
    fountainState.push_back(0);
    for (float v : {0.5f, 10.0f, 20.0f, 30.0f, 77.0f})
        Put<float>(fountainState, v);
    Bytes cutFountain(fountainState.begin(), fountainState.begin() + 9);
    Bytes installed{120, 9};
    mHost.Send(3002, cutFountain);
    mHost.Send(3002, hits);
    mHost.Send(3002, fountainState);
    mHost.Send(3002, installed);
    Run();
    EXPECT_EQ(shown->s.mCurHitPoints, 60);
    EXPECT_EQ(fountain->GetPosition().y, 20.0f);
    EXPECT_EQ(fountain->mAnima, 77.0f);
    EXPECT_EQ(gInstalledUpdateType, 0) << "no handler installed yet";

    ASSERT_TRUE(InstallThingUpdate(120, NoteInstalledUpdate));
    EXPECT_FALSE(InstallThingUpdate(20, NoteInstalledUpdate)) << "only updates";
    mHost.Send(3002, installed);
    Run();
    EXPECT_EQ(gInstalledUpdateType, 9);
    InstallThingUpdate(120, nullptr);
}

namespace
{
struct EndCase
{
    uint32_t winner;
    int state;
    uint32_t outcome;
};

// The host names the winner; this machine (player 2 of players 1 and 2, hostile to each other) answers
// and shows the end of its own outcome.
class JoiningServerAtTheEnd : public JoiningServer, public ::testing::WithParamInterface<EndCase>
{
};
}  // namespace

TEST_P(JoiningServerAtTheEnd, ShowsTheOutcomeTheWinnerGivesIt)
{
    Bytes players{7, 2};
    for (uint32_t player : {1u, 2u})
    {
        Put<uint32_t>(players, player);
        players.push_back(0);
        PutText(players, player == 1 ? "Host" : "Ann");
    }
    mHost.Send(3002, players);
    Bytes winner{81};
    Put<uint32_t>(winner, GetParam().winner);
    mHost.Send(3002, winner);
    Run();
    EXPECT_EQ(mMachine.GetState(), GetParam().state);
    EXPECT_EQ(Server().GetOutcome(), GetParam().outcome);
    EXPECT_FALSE(mHost.Find(28).empty()) << "the host waits for the answer";
}

// Player 0 wins when the time runs out: nobody won, as the host sees it too.
INSTANTIATE_TEST_SUITE_P(Winners, JoiningServerAtTheEnd,
                         ::testing::Values(EndCase{2, MissionEndA, 1}, EndCase{1, MissionEndB, 2},
                                           EndCase{0, MissionEndB, 3}));
