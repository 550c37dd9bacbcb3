// The game's first frame and the pruning of armies, over a small world and a stand-in server.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/Game.h"
#include "platform/sys/Clock.h"
#include "server/ServerFacade.h"
#include "terrain/DayNightCycle.h"
#include "terrain/Terrain.h"
#include "tests/support/StubServer.h"
#include "tests/support/TempDir.h"
#include "world/GameThing.h"
#include "world/Spectre.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace
{
// The bit that the pruning rows put on things 2, 4 and 5. With default objects off, a thing of a
// kept army stays only if it carries this bit.
constexpr uint32_t kKeptEverywhere = 0x80;

// A thing that remembers the messages it got.
class NotedThing : public GameThing
{
public:
    GameThing* Clone() const override { return new NotedThing(*this); }
    int32_t HandleMessage(uint32_t id, void* payload, intptr_t extra) override
    {
        // Noted before the base class handles it, so the list holds each message in order of
        // arrival, whatever the base then does with it.
        mMessages.push_back(id);
        return GameThing::HandleMessage(id, payload, extra);
    }
    std::vector<uint32_t> mMessages;
};

// A server whose local avatar the test chooses.
class AvatarServer : public StubServer
{
public:
    explicit AvatarServer(World* world) : StubServer(world) {}
    Spectre* GetLocalSpectre() override { return mSpectre; }
    Spectre* mSpectre = nullptr;
};

class GamePlayStartTest : public testing::Test
{
protected:
    GamePlayStartTest() : mCurrent(mDir.Path())
    {
        platform::UseFixedClock(33, 1000);
        mGame.mStateMachine = new GameStateMachine(&mGame);
        mGame.mStateMachine->RegisterStates({});
        mGame.mWorld = new World();
        mServer = new AvatarServer(mGame.mWorld);
        gServer = mServer;
    }
    ~GamePlayStartTest() override
    {
        // Cleared before the delete so that the global never points at a freed server. The
        // members, mGame among them, are destroyed after this body and so find no server.
        gServer = nullptr;
        delete mServer;
        platform::UseRealClock();
    }

    NotedThing* Add(int32_t id, int32_t player, uint32_t flags = 0)
    {
        auto* thing = new NotedThing();
        thing->s.mId = id;
        thing->s.mPlayerId = player;
        // Added to the bits the thing was built with, so its default flags stay as they are.
        thing->s.SetFlagsWord(thing->s.GetFlagsWord() | flags);
        mGame.mWorld->AddThing(thing);
        return thing;
    }

    // Player 1's avatar, which the server gives this machine.
    Spectre* AddLocalSpectre()
    {
        auto* spectre = new Spectre();
        // Qualified so that the s of GameThing is the one written, the same one Add fills.
        spectre->GameThing::s.mId = 2;
        spectre->GameThing::s.mPlayerId = 1;
        mGame.mWorld->AddThing(spectre);
        mServer->mSpectre = spectre;
        return spectre;
    }

    // Sorted so that the result can be compared with an ascending list, whatever order the table
    // keeps.
    std::vector<int32_t> Ids() const
    {
        std::vector<int32_t> ids;
        for (GameThing* thing : mGame.mWorld->GetThingTable())
            ids.push_back(thing->GetId());
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Must stand before mCurrent, which is built from its path; in the reverse order of
    // destruction the folder also outlives it.
    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent;
    Game mGame;
    AvatarServer* mServer = nullptr;
};

// A count of -1 prunes nothing, even with default objects off. In the row {2, 0}, things 1 and 3
// belong to kept armies but lack the flag and go, 2 and 4 have it and stay, 5 has it but belongs
// to army 3 and goes, and 7 stays because its player is 0.
TEST_F(GamePlayStartTest, PruningKeepsTheChosenArmiesAndWithoutDefaultObjectsOnlyWhatEveryGameKeeps)
{
    struct Case
    {
        int armies;
        uint8_t defaultObjects;
        std::vector<int32_t> kept;
    } cases[] = {
        {-1, 0, {1, 2, 3, 4, 5, 6, 7}},
        {2, 1, {1, 2, 3, 4, 7}},
        {2, 0, {2, 4, 7}},
        {4, 1, {1, 2, 3, 4, 5, 6, 7}},
        {0, 1, {7}},
    };
    for (const Case& c : cases)
    {
        // Each row needs the full set again, since the row before has removed some of it.
        mGame.mWorld->DeleteAllThings();
        Add(1, 1);
        Add(2, 1, kKeptEverywhere);
        Add(3, 2);
        Add(4, 2, kKeptEverywhere);
        Add(5, 3, kKeptEverywhere);
        Add(6, 4);
        Add(7, 0);  // nobody's: scenery stays
        mGame.mSetup.mbDefaultObjects = c.defaultObjects;
        mGame.PruneArmies(c.armies);
        EXPECT_EQ(Ids(), c.kept) << "armies " << c.armies << ", default objects " << int(c.defaultObjects);
    }
}

TEST_F(GamePlayStartTest, TheFirstFrameTellsTheThingsResetsTheClockAndTakesTheAvatar)
{
    NotedThing* rock = Add(1, 0);
    Spectre* spectre = AddLocalSpectre();
    mGame.mFlags |= kFlagGameLoaded;
    mGame.mStateMachine->SetState(PlaySingle, false);
    // Gives the game some elapsed time first; without it the later check for 0 would prove nothing
    // about a reset.
    for (int frame = 0; frame < 3; ++frame)
    {
        platform::AdvanceFrame();
        mGame.StepClock();
    }
    ASSERT_GT(mGame.GetElapsedMs(), 0u);

    mGame.BeginPlay();
    EXPECT_EQ(rock->mMessages, std::vector<uint32_t>{ThingMsgBeginPlay});
    EXPECT_EQ(mGame.GetElapsedMs(), 0u);
    EXPECT_EQ(mGame.mSpectre, spectre);
    EXPECT_EQ(spectre->mAutoPilot, 0) << "the player takes the avatar over";
    EXPECT_EQ(mGame.mStateMachine->GetState(), PlaySingle);
}

// mbResume works once: BeginPlay leaves the clock at 123456 because of it and then clears it, so a
// later start would not count as resumed.
TEST_F(GamePlayStartTest, AResumedGameKeepsItsTimeAndTheMenuGameKeepsItsAutoPilot)
{
    Spectre* spectre = AddLocalSpectre();
    mGame.mFlags |= kFlagGameLoaded;
    mGame.mStateMachine->SetState(MainMenu, false);
    mGame.mClock.SetElapsedMs(123456);
    mGame.mSetup.mbResume = 1;

    mGame.BeginPlay();
    EXPECT_EQ(mGame.GetElapsedMs(), 123456u);
    EXPECT_EQ(mGame.mSetup.mbResume, 0);
    EXPECT_EQ(spectre->mAutoPilot, 1) << "behind the main menu the avatar flies itself";
}

// No Spectre is added, so the server answers null. BeginPlay then leaves PlaySingle for the error
// screen instead of playing on with a null mSpectre.
TEST_F(GamePlayStartTest, WithoutAnAvatarTheErrorScreenExplains)
{
    mGame.mFlags |= kFlagGameLoaded;
    mGame.mStateMachine->SetState(PlaySingle, false);
    mGame.BeginPlay();
    EXPECT_EQ(mGame.mSpectre, nullptr);
    EXPECT_EQ(mGame.mStateMachine->GetState(), ErrorScreen);
    EXPECT_STREQ(mGame.mErrorText.CStr(), "No Spectre in map. The level needs an object for army 1.");
}

TEST_F(GamePlayStartTest, TheLobbyFollowsTheGameTimeItDoesNotStepItself)
{
    Spectre* spectre = AddLocalSpectre();
    mGame.mFlags |= kFlagGameLoaded;
    // A terrain without a map still has its sky and day.
    mGame.mTerrain = new Terrain();
    mGame.mTerrain->Load("missing.qdt", nullptr, 0, nullptr);
    DayNightCycle& cycle = *mGame.mTerrain->GetDayNightCycle();
    const float day = cycle.GetPeriod();
    mGame.mStateMachine->SetState(Lobby, false);

    // A clock set back becomes the new base for the next step: after 500 and then 200, a time of
    // 450 gives (450 - 200) / 1000 = 0.25 seconds.
    struct Step
    {
        uint32_t elapsedMs;  // the game time before the frame
        float seconds;       // the lobby's step
    } steps[] = {
        {0, 0.02f},                 // the first frame begins the play (the clock starts again): a fixed step
        {500, 0.5f},                // then the growth of the game time
        {500, 0.0f},  {200, 0.0f},  // a clock set back moves nothing
        {450, 0.25f},
    };
    for (const Step& step : steps)
    {
        // Put back before each frame, so that the difference measured below is this frame's step
        // alone.
        cycle.SetTime(0.25f);
        // Before the first Tick mSpectre is still null and the clock is left alone, because
        // beginning the play starts it again anyway.
        if (mGame.mSpectre)
            mGame.mClock.SetElapsedMs(step.elapsedMs);
        mGame.Tick();
        // The cycle's time is a fraction of its period, so multiplying by the period gives
        // seconds.
        EXPECT_NEAR((cycle.GetTime() - 0.25f) * day, step.seconds, 1e-3f) << "at " << step.elapsedMs;
        EXPECT_EQ(mGame.GetElapsedMs(), step.elapsedMs) << "the lobby leaves the clock alone";
    }
    EXPECT_EQ(mGame.mSpectre, spectre) << "the lobby's first frame began the play";
}

TEST_F(GamePlayStartTest, AJoinedMachineTakesTheAvatarTheHostGaveIt)
{
    NotedThing* rock = Add(1, 0);
    auto* spectre = new Spectre();
    spectre->GameThing::s.mId = 2;
    spectre->GameThing::s.mPlayerId = 2;
    mGame.mWorld->AddThing(spectre);

    // Nothing is taken before the host has given this machine its avatar.
    mGame.AttachJoinedSpectre();
    EXPECT_EQ(mGame.mSpectre, nullptr);

    mServer->mSpectre = spectre;
    mGame.mTerrain = new Terrain();
    mGame.mTerrain->Load("missing.qdt", nullptr, 0, nullptr);
    // The same call now finds an avatar. It sends ThingMsgArrived, not ThingMsgBeginPlay, and
    // switches the autopilot off.
    mGame.AttachJoinedSpectre();
    EXPECT_EQ(mGame.mSpectre, spectre);
    EXPECT_EQ(spectre->mAutoPilot, 0);
    EXPECT_EQ(rock->mMessages, std::vector<uint32_t>{ThingMsgArrived});
}

// kFlagGameLoaded is left unset. There is no avatar either, which in a loaded game would lead to
// the error screen, so staying in MainMenu shows that BeginPlay stopped before looking for one.
TEST_F(GamePlayStartTest, NoGameMeansNoFirstFrame)
{
    NotedThing* rock = Add(1, 0);
    mGame.mStateMachine->SetState(MainMenu, false);
    mGame.BeginPlay();
    EXPECT_TRUE(rock->mMessages.empty());
    EXPECT_EQ(mGame.mStateMachine->GetState(), MainMenu);
}
}  // namespace
