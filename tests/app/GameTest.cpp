/*
 * Drives Game on a fixed clock, mostly without a window, and checks what ticks, pauses, changes of
 * rate, start settings and campaign files do to its state. The base fixture gives each test a
 * folder of its own, because the campaign files are found through the current directory. A derived
 * fixture adds a server that records broadcasts, which shows what a host tells the other machines
 * and what a joining machine keeps to itself. Tests that put a callback into the global
 * gGameServices take it out again, so that it does not reach later tests.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Campaign.h"
#include "app/Game.h"
#include "app/GameServices.h"
#include "core/Buffer.h"
#include "platform/sys/Clock.h"
#include "server/GServer.h"
#include "server/ServerFacade.h"
#include "tests/support/StubServer.h"
#include "tests/support/TempDir.h"
#include "world/Spectre.h"

namespace
{
// A game object with a state machine and no window, in a folder of its own.
class GameTest : public testing::Test
{
protected:
    // mDir comes first because mCurrent needs its path, and both come before mGame, so the game is
    // built with the temporary folder as the current directory.
    GameTest() : mCurrent(mDir.Path())
    {
        // The fixed clock must be in place before ResetClock, so that game time is measured from
        // it. Each AdvanceFrame is then worth 33 ms.
        platform::UseFixedClock(33, 1000);
        mGame.mStateMachine = new GameStateMachine(&mGame);
        // An empty table means that state changes run no handlers, so the tests see only what Game
        // itself does.
        mGame.mStateMachine->RegisterStates({});
        mGame.ResetClock();
    }
    // The clock is shared by the whole process, so the fixed one must not stay behind for other
    // tests.
    ~GameTest() override { platform::UseRealClock(); }

    GameStateMachine& Machine() { return *mGame.mStateMachine; }

    testsupport::TempDir mDir;
    testsupport::ScopedCurrentDir mCurrent;
    Game mGame;
};

TEST_F(GameTest, ClockFollowsTheFixedFrameStep)
{
    for (int frame = 0; frame < 3; ++frame)
    {
        platform::AdvanceFrame();
        EXPECT_FLOAT_EQ(mGame.StepClock(), 0.033f);
    }
    EXPECT_EQ(mGame.GetElapsedMs(), 99u);
}

TEST_F(GameTest, PausedGameTimeStandsStillAndResumesWithoutCatchingUp)
{
    mGame.Pause();
    EXPECT_TRUE(mGame.mPaused);
    for (int frame = 0; frame < 10; ++frame)
    {
        platform::AdvanceFrame();
        EXPECT_EQ(mGame.StepClock(), 0.0f);
    }
    // Ten paused frames are 330 ms of clock time that never enter game time: the first step after
    // Resume is 33 ms, not 363.
    EXPECT_EQ(mGame.GetElapsedMs(), 0u);
    mGame.Resume();
    platform::AdvanceFrame();
    EXPECT_FLOAT_EQ(mGame.StepClock(), 0.033f);
    EXPECT_EQ(mGame.GetElapsedMs(), 33u);
}

std::vector<std::string> gScreenMessages;

TEST_F(GameTest, TimeScaleIsClampedStepsByTenthsAndIsShownOnScreen)
{
    gScreenMessages.clear();
    // The callback captures nothing, so the messages go to a global list.
    gGameServices.mShowScreenMessage = [](const char* text, int) { gScreenMessages.push_back(text); };
    mGame.SetTimeScale(3.0f);
    // 3.0 is cut to the upper limit of 2, so a frame of 33 ms advances the game by 66 ms.
    EXPECT_FLOAT_EQ(mGame.mClock.GetRate(), 2.0f);
    platform::AdvanceFrame();
    EXPECT_FLOAT_EQ(mGame.StepClock(), 0.066f);
    EXPECT_EQ(mGame.GetElapsedMs(), 66u);
    mGame.DecreaseTimeScale();
    EXPECT_FLOAT_EQ(mGame.mClock.GetRate(), 1.9f);
    // -1 is cut to 0, the lower limit, and one step up from there gives 0.1.
    mGame.SetTimeScale(-1.0f);
    EXPECT_EQ(mGame.mClock.GetRate(), 0.0f);
    mGame.IncreaseTimeScale();
    EXPECT_FLOAT_EQ(mGame.mClock.GetRate(), 0.1f);
    mGame.ResetClock();
    EXPECT_EQ(mGame.mClock.GetRate(), 1.0f);
    gGameServices.mShowScreenMessage = nullptr;
    // Two calls of SetTimeScale, one decrease and one increase make the four messages. ResetClock
    // puts the rate back to 1 without showing one.
    EXPECT_EQ(gScreenMessages.size(), 4u) << "each change of the rate is shown";
}

TEST_F(GameTest, MoviesGiveWayToTheMainMenuWhenNoneIsPlaying)
{
    // The machine already starts in LogoMovie, which is state 1, so this call pushes nothing. The
    // two ticks then push LogoMovie and IntroMovie, which gives the count of 2 below.
    Machine().SetState(LogoMovie, true);
    mGame.Tick();
    EXPECT_EQ(Machine().GetState(), IntroMovie);
    mGame.Tick();
    EXPECT_EQ(Machine().GetState(), MainMenu);
    EXPECT_EQ(Machine().GetHistoryCount(), 2u);

    Machine().SetState(WonCampaignMovie, true);
    mGame.mFlags |= kFlagGameLoaded;
    mGame.Tick();
    EXPECT_EQ(Machine().GetState(), Credits);
    EXPECT_FALSE(mGame.IsGameLoaded());
    // There were three entries before this tick, so the end of the campaign drops the old history
    // along with the loaded game.
    EXPECT_EQ(Machine().GetHistoryCount(), 1u);
}

TEST_F(GameTest, NetworkShutdownWaitEndsInTheMenuOrTheQuitState)
{
    Machine().SetState(NetShutdownWait, true);
    // The state kept for after loading also decides where the wait ends: a real state is entered,
    // and -1 leads to Quit.
    mGame.mStateAfterLoading = MainMenu;
    mGame.mFlags |= kFlagGameLoaded;
    mGame.Tick();
    EXPECT_EQ(Machine().GetState(), MainMenu);
    EXPECT_FALSE(mGame.IsGameLoaded());

    Machine().SetState(NetShutdownWait, true);
    mGame.mStateAfterLoading = -1;
    mGame.Tick();
    EXPECT_EQ(Machine().GetState(), Quit);
}

TEST_F(GameTest, TheFindGamesStateRefreshesTheFoundGamesEachFrame)
{
    // Static, so that the lambda can count without a capture. It is set to 0 again because the
    // value would survive a repeated run of the test in one process.
    static int refreshes = 0;
    refreshes = 0;
    gGameServices.mUpdateNetFindGame = [] { ++refreshes; };
    Machine().SetState(NetFindGame, true);
    mGame.Tick();
    mGame.Tick();
    // The third tick runs in the main menu and must not refresh, so the count stays at 2.
    Machine().SetState(MainMenu, true);
    mGame.Tick();
    gGameServices.mUpdateNetFindGame = nullptr;
    EXPECT_EQ(refreshes, 2);
}

TEST_F(GameTest, TickTakesThePendingStateFirstAndCountsFrames)
{
    Machine().SetState(MainMenu, true);
    // The frame counter is global and goes on counting from test to test, so only the difference
    // is checked.
    const uint32_t frames = gFrameCount;
    Machine().RequestState(Options);
    mGame.Tick();
    EXPECT_EQ(Machine().GetState(), Options);
    EXPECT_EQ(gFrameCount, frames + 1);
}

TEST_F(GameTest, FirstStateFollowsTheCommandLine)
{
    mGame.mFlags &= ~kFlagSkipMovies;
    mGame.EnterFirstState();
    EXPECT_EQ(Machine().GetState(), LogoMovie);

    mGame.mFlags |= kFlagSkipMovies;
    Machine().RegisterStates({});
    mGame.EnterFirstState();
    EXPECT_EQ(Machine().GetState(), MainMenu);

    // With mbStart set the menu is passed over and the game type picks the state. kFlagSkipMovies
    // is still set from the step before.
    mGame.mSetup.mbStart = 1;
    mGame.mSetup.mGameType = kGameTypeSingle;
    mGame.EnterFirstState();
    EXPECT_EQ(Machine().GetState(), PlaySingle);

    mGame.mSetup.mGameType = kGameTypeNetwork;
    mGame.mSetup.mbHosts = 1;
    mGame.EnterFirstState();
    EXPECT_EQ(Machine().GetState(), Loading);
    // A hosted game has to load first, so Lobby is only noted here as the state to enter
    // afterwards.
    EXPECT_EQ(mGame.mStateAfterLoading, Lobby);

    mGame.mSetup.mbHosts = 0;
    // For a joining machine the test checks only that the address and the game type survive the
    // call, not which state it ends in.
    mGame.mSetup.mHostAddress = "1.2.3.4";
    mGame.EnterFirstState();
    EXPECT_EQ(mGame.mSetup.mGameType, kGameTypeNetwork);
    EXPECT_TRUE(mGame.mSetup.mHostAddress == "1.2.3.4");
}

TEST_F(GameTest, CampaignContinuesAfterTheRecordedMission)
{
    // Missions count from 0, starting on the line after the number. The recorded mission 2 is
    // Third, so the game goes on with mission 3, Fourth, and adds .KST to the name.
    mDir.Write("ZezaRAraruz.cam", "6\nFirst\nSecond\nThird\nFourth\nFifth\n");
    mGame.mSetup.mCampaignMission = 2;
    mGame.SaveCampaignProgress();
    mGame.ContinueCampaign();
    EXPECT_STREQ(mGame.mSetup.mScenario, "Fourth.KST");
    EXPECT_EQ(mGame.mSetup.mCampaignMission, 3);
    EXPECT_EQ(mGame.mSetup.mGameType, kGameTypeCampaign);
    EXPECT_EQ(Machine().GetState(), Loading);
    EXPECT_EQ(mGame.mStateAfterLoading, ResumeSingle);
}

TEST_F(GameTest, DamagedOrMissingProgressAndCampaignFiles)
{
    testsupport::LogCapture log;
    // Without a progress file the call only logs. The machine stays in its starting state and no
    // error screen appears.
    mGame.ContinueCampaign();
    EXPECT_TRUE(log.Contains("Couldn't open campaign save file"));
    EXPECT_EQ(Machine().GetState(), LogoMovie);

    // A short progress file counts as no progress: the first mission.
    mDir.Write("Quorrin.csv", "\x02");
    mDir.Write("ZezaRAraruz.cam", "2\nFirst\nSecond\n");
    mGame.ContinueCampaign();
    EXPECT_STREQ(mGame.mSetup.mScenario, "First.KST");
    EXPECT_EQ(mGame.mSetup.mCampaignMission, 0);

    // With the campaign file gone there is no scenario name to load, and this failure is shown to
    // the player on the error screen instead of just being logged.
    std::filesystem::remove(mDir.Path() / "ZezaRAraruz.cam");
    mGame.LoadCampaignMission(1);
    EXPECT_EQ(Machine().GetState(), ErrorScreen);
    EXPECT_NE(std::string(mGame.mErrorText.CStr()).find("CantOpenCampaignFile"), std::string::npos);
}

TEST_F(GameTest, EndGameResetsTheGameFlags)
{
    mGame.mFlags = kFlagGameLoaded | kFlagWorldHidden | kFlagSkipMovies | kFlagFullScreen;
    mGame.mPaused = true;
    mGame.EndGame();
    // Of the flags set above only full screen survives. The interface and map view flags are
    // switched on, although neither was set before.
    EXPECT_EQ(mGame.mFlags, kFlagFullScreen | kFlagInterfaceShown | kFlagMapView);
    EXPECT_FALSE(mGame.mPaused);
    EXPECT_EQ(mGame.mSpectre, nullptr);
}

// Things on the quake list (the avatar shakes near them) belong to the game that ended: a new game starts with
// none, whatever ids its things take.
TEST_F(GameTest, EndGameEmptiesTheQuakeList)
{
    // 12 goes in twice, so the list must end up empty whether or not it keeps duplicates.
    AddAvoidedThing(12);
    AddAvoidedThing(12);
    AddAvoidedThing(40);
    mGame.EndGame();
    EXPECT_TRUE(GetAvoidedThings().empty());
}

TEST(GameConstruction, StartsFullScreenInSoftwareWithItsOwnCursor)
{
    Game game;
    EXPECT_EQ(game.mFlags, kFlagFullScreen | kFlagSoftware | kFlagInterfaceShown | kFlagOwnCursor);
    EXPECT_EQ(game.mViewScale, 1.0f);
    EXPECT_FALSE(game.mPaused);
    EXPECT_EQ(game.mClock.GetRate(), 1.0f);
    EXPECT_EQ(game.GetScreenWidth(), 640);
    EXPECT_EQ(game.GetDefaultViewHeight(), 332);
    EXPECT_EQ(game.GetPanelWidth(), 66);
    // The sizes follow the flag as soon as it is set, with no other call in between. Low
    // resolution halves them: 640 to 320, 332 to 166 and 66 to 33.
    game.mFlags |= kFlagLowResolution;
    EXPECT_EQ(game.GetScreenWidth(), 320);
    EXPECT_EQ(game.GetScreenHeight(), 240);
    EXPECT_EQ(game.GetDefaultViewHeight(), 166);
    EXPECT_EQ(game.GetPanelWidth(), 33);
}
}  // namespace

namespace
{
// A deciding or joining server that keeps every game message sent.
class RecordingServer : public StubServer
{
public:
    explicit RecordingServer(bool deciding) : mbDeciding(deciding) {}
    void Update(float seconds) override { mUpdates.push_back(seconds); }
    bool IsServer() override { return mbDeciding; }
    // The receiver owns the message. Its bytes are copied out before the delete, so mSent stays
    // valid afterwards.
    void Broadcast(Buffer* message) override
    {
        mSent.emplace_back(message->GetData(), message->GetData() + message->GetLength());
        delete message;
    }

    bool mbDeciding;
    std::vector<std::vector<uint8_t>> mSent;
    std::vector<float> mUpdates;
};

class NetworkGameTest : public GameTest
{
protected:
    // Call this first in a test, since mServer is null until then. mNetworkGame is set too,
    // because a game without it announces nothing even when a server is installed.
    void UseServer(bool deciding)
    {
        mServer = new RecordingServer(deciding);
        InstallServerFacade();
        gServer = mServer;
        mGame.mNetworkGame = 1;
    }
    // This body runs before the base fixture and its mGame are destroyed, so gServer is cleared to
    // keep them from reaching a deleted server.
    ~NetworkGameTest() override
    {
        gServer = nullptr;
        delete mServer;
    }

    RecordingServer* mServer = nullptr;
};

TEST_F(NetworkGameTest, HostAnnouncesTimeScaleAndPause)
{
    UseServer(true);
    mGame.SetTimeScale(1.5f);
    mGame.Pause();
    mGame.Resume();
    // The rate message is 0x5C and the float in little-endian order: 1.5 is 0x3FC00000, sent as 00
    // 00 C0 3F. The pause message is 0x5F with 1 for pause and 0 for resume.
    EXPECT_EQ(mServer->mSent, (std::vector<std::vector<uint8_t>>{
                                  {0x5C, 0x00, 0x00, 0xC0, 0x3F}, {0x5F, 0x01}, {0x5F, 0x00}}));
}

TEST_F(NetworkGameTest, JoiningMachineAnnouncesNothingAndCannotChangeTheRate)
{
    UseServer(false);
    // The rate stays at 1 on a joining machine, while a pause still takes effect locally. Neither
    // is broadcast.
    mGame.IncreaseTimeScale();
    EXPECT_EQ(mGame.mClock.GetRate(), 1.0f);
    mGame.Pause();
    EXPECT_TRUE(mGame.mPaused);
    EXPECT_TRUE(mServer->mSent.empty());
}

TEST_F(NetworkGameTest, PauseOnTheEndOfGameScreenIsNotAnnounced)
{
    UseServer(true);
    Machine().SetState(EndGameScreenA, true);
    mGame.Pause();
    EXPECT_TRUE(mServer->mSent.empty());
    // Only the pause is held back on this screen. Resume is still sent and is the one message
    // counted.
    mGame.Resume();
    EXPECT_EQ(mServer->mSent.size(), 1u);
}

TEST_F(NetworkGameTest, SinglePlayerGamesAnnounceNothing)
{
    UseServer(true);
    // The server would be allowed to announce, so it is the cleared mNetworkGame alone that keeps
    // the game silent.
    mGame.mNetworkGame = 0;
    mGame.SetTimeScale(0.5f);
    mGame.Pause();
    EXPECT_TRUE(mServer->mSent.empty());
}
}  // namespace

namespace
{
TEST_F(GameTest, StateChangeDropsQueuedInputButNotOtherMessages)
{
    mGame.mWindow = CreateMainWindow(false, false);
    ASSERT_NE(mGame.mWindow, nullptr);
    using platform::WindowMessageType;
    // Three kinds of input that must go, and Activate, which must stay: losing it would leave the
    // game with a wrong idea of whether it is active.
    for (WindowMessageType type : {WindowMessageType::KeyDown, WindowMessageType::LeftDown, WindowMessageType::Char,
                                   WindowMessageType::Activate})
    {
        platform::WindowMessage message;
        message.mType = type;
        mGame.mWindow->PostMessage(message);
    }
    // The machine's host is mGame, so the flush at the end of this change works on the queue of
    // mGame.mWindow.
    Machine().SetState(Options, true);
    int activations = 0;
    platform::WindowMessage message;
    // A display server may send its own pointer motion after the state change; only the posted input must go.
    while (mGame.mWindow->PeekMessage(message))
    {
        EXPECT_NE(message.mType, WindowMessageType::KeyDown);
        EXPECT_NE(message.mType, WindowMessageType::LeftDown);
        EXPECT_NE(message.mType, WindowMessageType::Char);
        activations += message.mType == WindowMessageType::Activate ? 1 : 0;
    }
    // At least one and not exactly one, because the window may queue an activation of its own.
    EXPECT_GE(activations, 1);
}
}  // namespace
