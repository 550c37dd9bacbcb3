// The menu screens of network games: what each shows from the settings, where its choices lead and
// what they keep.
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "frontend/MenuInput.h"
#include "frontend/NetworkScreens.h"
#include "frontend/OnlineLauncher.h"
#include "frontend/ScreenFlow.h"
#include "net/Address.h"
#include "net/Discovery.h"
#include "server/FakeServer.h"
#include "server/NetGlue.h"
#include "server/ServerFacade.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tests/support/NetTestSupport.h"
#include "tests/support/StubServer.h"

namespace
{
constexpr uint32_t kEscape = 1;

class NetworkScreens : public fronttest::FrontEnd
{
protected:
    void SetUp() override
    {
        FrontEnd::SetUp();
        Settings& settings = *TheGame().mSettings;
        std::strcpy(settings.PlayerName, "Ada");
        std::strcpy(settings.GameName, "Lake $B party");
        std::strcpy(settings.LastIPAddr, "127.0.0.9");
        settings.ConnectPort = 4100;
        settings.AnnouncePort = 4101;
        settings.DeadReckon = 3;
        // Loading starts no game here: the screens' choices are what is looked at.
        StateHandlerTable handlers = FrontEndStateHandlers();
        handlers.mEnter[Loading] = nullptr;
        TheGame().mStateMachine->RegisterStates(handlers);
        TheGame().mStateMachine->SetState(MainMenu, true);
        ActivateMenuItem(1);
        ASSERT_EQ(State(), Multiplayer);
    }

    void TearDown() override
    {
        // A join leaves its game objects and its joining server behind.
        TheGame().EndGame();
        FrontEnd::TearDown();
    }

    static void Touch(const std::filesystem::path& path)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << "";
    }
};

TEST_F(NetworkScreens, TheMultiplayerScreenLeadsToHostingJoiningAndTheOptions)
{
    for (const auto& [choice, next] : {std::pair{0, NetNewGame}, {1, NetJoinGame}, {2, MultiplayerOptions}})
    {
        ActivateMenuItem(choice);
        EXPECT_EQ(State(), next) << choice;
        ExecuteFrontEndAction(kEscape);
        EXPECT_EQ(State(), Multiplayer) << choice;
    }
    ActivateMenuItem(3);
    EXPECT_EQ(State(), Multiplayer) << "no outside launcher is offered";
    ActivateMenuItem(1);
    for (const auto& [choice, next] : {std::pair{0, NetFindGame}, {1, ManualJoinGame}})
    {
        ActivateMenuItem(choice);
        EXPECT_EQ(State(), next) << choice;
        ExecuteFrontEndAction(kEscape);
        EXPECT_EQ(State(), NetJoinGame) << choice;
    }
}

// With the launcher in the game's folder the screen offers it as its third entry: chosen, it is started
// and the game quits; a launcher that cannot be started shows the error screen. The options stay choice 3.
TEST_F(NetworkScreens, TheOnlineLauncherIsOfferedWhileItStandsInTheGamesFolder)
{
    const auto entries = []
    {
        std::vector<std::string> texts;
        for (int item = 0; item < TheMenu().GetCount(); ++item)
            texts.emplace_back(TheMenu().GetItemText(item));
        return texts;
    };
    EXPECT_EQ(entries(), (std::vector<std::string>{"Multiplayer", "Host a game", "Join a game", "Options"}));
    EXPECT_EQ(MultiplayerChoiceOfEntry(2), 3);

    // A launcher that cannot run: the error screen with its text, and the game goes on.
    Touch(mDir.Path() / kOnlineLauncherProgram);
    ExecuteFrontEndAction(kEscape);
    ActivateMenuItem(1);
    ASSERT_EQ(State(), Multiplayer);
    EXPECT_EQ(entries(),
              (std::vector<std::string>{"Multiplayer", "Host a game", "Join a game", "Play online", "Options"}));
    ActivateMenuItem(3);
    EXPECT_EQ(State(), MultiplayerOptions);
    ExecuteFrontEndAction(kEscape);
    ActivateMenuItem(2);
    EXPECT_EQ(State(), ErrorScreen);
    EXPECT_STREQ(TheGame().mErrorText.CStr(), "The online launcher could not be started.");

    // One that runs: started without arguments, and the game quits.
    const std::filesystem::path launcher = mDir.Path() / kOnlineLauncherProgram;
    std::ofstream(launcher) << "#!/bin/sh\necho \"$#\" > launched.txt\n";
    std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);
    TheGame().mStateMachine->SetState(Multiplayer, true);
    ActivateMenuItem(2);
    EXPECT_EQ(State(), Quit);
    std::string arguments;
    for (int wait = 0; wait < 300 && arguments.empty(); ++wait)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::ifstream(mDir.Path() / "launched.txt") >> arguments;
    }
    EXPECT_EQ(arguments, "0");
}

TEST_F(NetworkScreens, HostingShowsTheNamesAndScenariosAndKeepsTheChoices)
{
    Touch("Scenarios/Lake_shore.kst");
    Touch("Scenarios/kestrune.kst");
    Touch("Scenarios/Beach.kst");
    ActivateMenuItem(0);
    ASSERT_EQ(State(), NetNewGame);
    Menu& menu = TheMenu();
    EXPECT_STREQ(menu.GetItemText(2), "Ada");
    EXPECT_STREQ(menu.GetItemText(4), "Lake B party") << "no mark-up from a setting";
    EXPECT_STREQ(menu.GetItemText(6), "4") << "the third number of armies at first";
    EXPECT_STREQ(menu.GetItemText(16), "Beach");
    EXPECT_EQ(menu.GetSelectableCount(), 9);

    // Two armies, 20 minutes, no starting objects, high anima, the third victory, the second scenario.
    for (const auto& [item, index] : {std::pair{6, 0}, {8, 2}, {10, 1}, {12, 2}, {14, 2}, {16, 1}})
    {
        menu.SetValueIndex(item, index);
        menu.ShowValue(item);
    }
    ActivateMenuItem(8);
    const GameSetup& setup = TheGame().mSetup;
    EXPECT_EQ(setup.mGameType, kGameTypeNetwork);
    EXPECT_EQ(setup.mbLocalGame, 0);
    EXPECT_STREQ(setup.mPlayerName, "Ada");
    EXPECT_EQ(setup.mArmies, 2);
    EXPECT_EQ(setup.mTimeLimit, 20);
    EXPECT_EQ(setup.mbDefaultObjects, 0);
    EXPECT_EQ(setup.mAnimaLevel, 2);
    EXPECT_EQ(setup.mVictoryConditions, 3);
    EXPECT_STREQ(setup.mScenario, "Lake_shore.KST");
    EXPECT_EQ(TheGame().mStateAfterLoading, Lobby);
    EXPECT_STREQ(Settings().PlayerName, "Ada") << "saved";
}

TEST_F(NetworkScreens, JoiningByAddressKeepsTheAddressAndPort)
{
    ActivateMenuItem(1);
    ActivateMenuItem(1);
    ASSERT_EQ(State(), ManualJoinGame);
    Menu& menu = TheMenu();
    EXPECT_STREQ(menu.GetItemText(2), "127.0.0.9");
    EXPECT_STREQ(menu.GetItemText(4), "4100");
    EXPECT_EQ(menu.GetSelection(), 2) << "the join entry is chosen first";
    ActivateMenuItem(3);
    EXPECT_EQ(State(), NetJoinGame);

    ActivateMenuItem(1);
    ActivateMenuItem(2);
    const Settings saved;
    EXPECT_STREQ(saved.LastIPAddr, "127.0.0.9");
    EXPECT_EQ(saved.ConnectPort, 4100);
    EXPECT_EQ(TheGame().mSetup.mGameType, kGameTypeNetwork);
    EXPECT_STREQ(TheGame().mSetup.mHostAddress.CStr(), "127.0.0.9");
}

TEST_F(NetworkScreens, TheFoundGamesListHasNothingToJoinWhenNothingAnswered)
{
    ActivateMenuItem(1);
    ActivateMenuItem(0);
    ASSERT_EQ(State(), NetFindGame);
    for (int frame = 0; frame < 12; ++frame)
        UpdateNetFindGame();
    EXPECT_EQ(TheMenu().GetCount(), 1) << "the title alone";
    ActivateMenuItem(0);
    EXPECT_EQ(State(), NetFindGame);
}

// The page's search asks again each second of the program's clock (a frame is 20 ms here) while the page is
// open, the game that answers listed or not, and asks nothing once the page is closed.
TEST_F(NetworkScreens, TheFoundGamesPageAsksAgainEachSecondWhileItIsOpen)
{
    gnet::use_loopback(true);
    const net::Address served(net::Address::Tcp, "127.0.0.1", 4100);
    const net::Address addresses[3] = {net::Address(), served, served};
    nettest::RawUdp nobody;
    net::GameAnnouncer announcer(gnet::kGameByte, "Lakeside", addresses,
                                 net::Address(net::Address::Udp, "127.0.0.1", nobody.Local().mPort),
                                 net::Address(net::Address::Udp, "127.0.0.1", 0), net::LocalHost(true, "127.0.0.1"));
    ASSERT_TRUE(announcer.IsValid());
    TheGame().mSettings->AnnouncePort = announcer.LocalAddress().GetPort();
    ActivateMenuItem(1);
    ActivateMenuItem(0);
    ASSERT_EQ(State(), NetFindGame);
    // The queries the game has answered after that many more frames.
    const auto queriesAfter = [&](int frames)
    {
        for (int frame = 0; frame < frames; ++frame)
        {
            platform::AdvanceFrame();
            if (State() == NetFindGame)
                UpdateNetFindGame();
            else
                gnet::keep_finding_games();
            gnet::update();
            announcer.Update();
        }
        return announcer.AnswersSent();
    };
    EXPECT_EQ(queriesAfter(49), 1);
    ASSERT_EQ(TheMenu().GetCount(), 2) << "the title and the game";
    EXPECT_STREQ(TheMenu().GetItemText(1), "Lakeside");
    EXPECT_EQ(queriesAfter(1), 2);
    EXPECT_EQ(queriesAfter(100), 4);
    EXPECT_EQ(TheMenu().GetCount(), 2) << "the game listed once";

    ExecuteFrontEndAction(kEscape);
    ASSERT_EQ(State(), NetJoinGame);
    EXPECT_EQ(queriesAfter(150), 4);
    gnet::shutdown();
    gnet::use_loopback(false);
}

// A host that ends while the page is open, without a word, leaves the list after half a minute of the page's
// asking; a host that answers there again is listed again; one that ends with its goodbye leaves at the
// list's next rebuild.
TEST_F(NetworkScreens, AGameWhoseHostEndedLeavesTheFoundGamesPageAndComesBackWhenHostedAgain)
{
    gnet::use_loopback(true);
    const net::Address served(net::Address::Tcp, "127.0.0.1", 4100);
    const net::Address addresses[3] = {net::Address(), served, served};
    nettest::RawUdp nobody;
    const auto host = [&](uint16_t port)
    {
        return std::make_unique<net::GameAnnouncer>(
            gnet::kGameByte, "Lakeside", addresses, net::Address(net::Address::Udp, "127.0.0.1", nobody.Local().mPort),
            net::Address(net::Address::Udp, "127.0.0.1", port), net::LocalHost(true, "127.0.0.1"));
    };
    std::unique_ptr<net::GameAnnouncer> announcer = host(0);
    ASSERT_TRUE(announcer->IsValid());
    const uint16_t port = announcer->LocalAddress().GetPort();
    TheGame().mSettings->AnnouncePort = port;
    ActivateMenuItem(1);
    ActivateMenuItem(0);
    ASSERT_EQ(State(), NetFindGame);
    // The entries of the page after that many more frames of 20 ms.
    const auto entriesAfter = [&](int frames)
    {
        for (int frame = 0; frame < frames; ++frame)
        {
            platform::AdvanceFrame();
            UpdateNetFindGame();
            gnet::update();
            if (announcer)
                announcer->Update();
        }
        return TheMenu().GetCount();
    };
    EXPECT_EQ(entriesAfter(60), 2) << "the title and the game";
    announcer.reset();
    // A query a second: dropped as the query goes that follows thirty without an answer, shown at the
    // list's next rebuild (every tenth frame).
    EXPECT_EQ(entriesAfter(1450), 2) << "29 seconds without an answer";
    EXPECT_EQ(entriesAfter(150), 1) << "32 seconds without an answer: the title alone";
    announcer = host(port);
    ASSERT_TRUE(announcer->IsValid());
    EXPECT_EQ(entriesAfter(60), 2) << "hosted again";
    EXPECT_STREQ(TheMenu().GetItemText(1), "Lakeside");
    announcer->Stop();
    EXPECT_EQ(entriesAfter(10), 1) << "its goodbye heard: the title alone";
    announcer.reset();
    gnet::shutdown();
    gnet::use_loopback(false);
}

TEST_F(NetworkScreens, TheMultiplayerOptionsShowAndSaveTheSettings)
{
    ActivateMenuItem(2);
    ASSERT_EQ(State(), MultiplayerOptions);
    Menu& menu = TheMenu();
    EXPECT_STREQ(menu.GetItemText(2), "Ada");
    EXPECT_STREQ(menu.GetItemText(6), "4100");
    EXPECT_STREQ(menu.GetItemText(8), "4101");
    EXPECT_STREQ(menu.GetItemText(10), "3");
    menu.SetValueIndex(10, 7);
    menu.ShowValue(10);
    ActivateMenuItem(6);
    EXPECT_EQ(State(), Multiplayer);
    EXPECT_EQ(TheGame().mSettings->DeadReckon, 3) << "back keeps nothing";

    ActivateMenuItem(2);
    TheMenu().SetValueIndex(10, 7);
    TheMenu().ShowValue(10);
    ActivateMenuItem(5);
    EXPECT_EQ(State(), Multiplayer);
    const Settings saved;
    EXPECT_EQ(saved.DeadReckon, 7);
    EXPECT_EQ(saved.ConnectPort, 4100);
    EXPECT_STREQ(saved.GameName, "Lake B party");
}

// The in-game menu of a network game, on the deciding machine (no joining server) and on a joining one:
// where each choice leads and which state the end of the game is to leave for.
TEST_F(NetworkScreens, TheNetworkGameMenuEndsTheGameForAllOnlyOnTheDecidingMachine)
{
    const struct
    {
        bool joining;
        int choice;
        int next;
        int afterLoading;  // unchanged (99) where the choice does not set it
    } cases[] = {
        {false, 0, NetSrvrQuitConfirm, MainMenu},
        {false, 1, Options, 99},
        {false, 2, NetSrvrQuitConfirm, -1},
        {true, 0, LeaveGameConfirm, MainMenu},
        {true, 1, Options, 99},
        {true, 2, QuitConfirm, 99},
    };
    for (const auto& c : cases)
    {
        if (c.joining && !gServer)
            gServer = new FakeServer(nullptr);
        ASSERT_EQ(IsServer(), !c.joining);
        TheGame().mStateMachine->SetState(MultiplayerInGameMenu, true);
        ASSERT_EQ(TheMenu().GetSelection(), 0);
        TheGame().mStateAfterLoading = 99;
        ActivateMenuItem(c.choice);
        EXPECT_EQ(State(), c.next) << c.joining << " " << c.choice;
        EXPECT_EQ(TheGame().mStateAfterLoading, c.afterLoading) << c.joining << " " << c.choice;
        // Escape (or No on the confirmations) comes back to the game menu.
        ExecuteFrontEndAction(kEscape);
        EXPECT_EQ(State(), MultiplayerInGameMenu) << c.joining << " " << c.choice;
    }
}

// A host with its slots 1 to 4 taken (player 0 plays no part), or with slot 3 still open.
class LobbyServer : public StubServer
{
public:
    explicit LobbyServer(int openSlot) : mOpenSlot(openSlot) {}
    uint32_t GetActivePlayerCount() override { return 4; }
    uint8_t GetPlayerInfo(int32_t player, String* name, int32_t* index, uint8_t* open) override
    {
        if (player < 1 || player > 4)
            return 0;
        if (name)
            *name = String(("Player " + std::to_string(player)).c_str());
        if (index)
            *index = player;
        if (open)
            *open = player == mOpenSlot ? 1 : 0;
        return 1;
    }

private:
    int mOpenSlot;
};

TEST_F(NetworkScreens, TheLobbyListsEveryPlayerWhoIsThere)
{
    const struct
    {
        int openSlot;
        std::vector<std::string> names;
    } cases[] = {
        {0, {"Player 1", "Player 2", "Player 3", "Player 4"}},
        {3, {"Player 1", "Player 2", "Player 4"}},
    };
    for (const auto& c : cases)
    {
        delete gServer;
        gServer = new LobbyServer(c.openSlot);
        TheGame().mStateMachine->SetState(Lobby, true);
        std::vector<std::string> shown;
        for (int item = 0; item < TheMenu().GetCount(); ++item)
            if (std::strncmp(TheMenu().GetItemText(item), "Player", 6) == 0)
                shown.push_back(TheMenu().GetItemText(item));
        EXPECT_EQ(shown, c.names) << c.openSlot;
        delete gServer;
        gServer = nullptr;
        TheGame().mStateMachine->SetState(Multiplayer, true);
    }
}

TEST_F(NetworkScreens, ConfirmingTheEndOfANetworkGameWaitsWithoutMenuOrInput)
{
    Game& game = TheGame();
    game.mStateMachine->SetState(MultiplayerInGameMenu, true);
    ActivateMenuItem(2);
    ASSERT_EQ(State(), NetSrvrQuitConfirm);
    EXPECT_EQ(TheMenu().GetSelection(), 0) << "yes is the first choice";
    ActivateMenuItem(1);
    EXPECT_EQ(State(), MultiplayerInGameMenu);

    ActivateMenuItem(2);
    ActivateMenuItem(0);
    EXPECT_EQ(State(), NetShutdownWait);
    EXPECT_FALSE(TheMenu().IsShown());
    const InputHandlers* handlers = game.mInput->GetHandlers();
    ASSERT_NE(handlers, nullptr);
    EXPECT_EQ(handlers->mKeyDown, nullptr);
    EXPECT_EQ(handlers->mKeyUpFirst, nullptr);
    EXPECT_EQ(handlers->mLeftUpFirst, nullptr);
    EXPECT_EQ(game.mStateAfterLoading, -1);
}
}  // namespace
