// The host's lobby while a joining player is still loading: "WaitingFor" with the player's name stays on
// screen, and the player's number blinks left and right of it with the even second.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/Game.h"
#include "app/Program.h"
#include "core/GameState.h"
#include "frontend/StateHandlers.h"
#include "platform/sys/Clock.h"
#include "tests/game/FrontEndInFolder.h"
#include "tests/game/GoldenScreen.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/NetTestSupport.h"

namespace
{
uint16_t gConnectPort = 0;
std::unique_ptr<nettest::GamePeer> gJoiner;

// The lobby as the front end builds it; then a player joins and never says it has loaded.
void EnterLobbyAndJoin(int previous)
{
    FrontEndStateHandlers().mEnter[Lobby](previous);
    gJoiner = std::make_unique<nettest::GamePeer>();
    ASSERT_TRUE(gJoiner->Connect(gConnectPort));
    gJoiner->Send(3002, {18, 'B', 'o', 'b', 0});
}

class LobbyWaitRun : public gametest::FrontEndInFolder
{
protected:
    LobbyWaitRun() { mHandlers.mEnter[Lobby] = EnterLobbyAndJoin; }
    ~LobbyWaitRun() override
    {
        gJoiner.reset();
        unsetenv("QUORRIN_STATE_STEPS");
        unsetenv("QUORRIN_NET_LOOPBACK");
    }
};

// The same lobby frame a second apart: the numbers on the even second, the text alone on the odd one.
TEST_F(LobbyWaitRun, TheWaitingPlayersNumberBlinksBesideTheText)
{
    gConnectPort = nettest::FreePort(false);
    const std::string commandLine = "kst=Kestrune.kst server vc=2 cport=" + std::to_string(gConnectPort) +
                                    " aport=" + std::to_string(nettest::FreePort(true));
    gametest::UseHeadlessEnvironment(400, mDir.Path());
    setenv("QUORRIN_NET_LOOPBACK", "1", 1);
    // Escape leaves the lobby for the main menu; its last entry and Enter quit.
    setenv("QUORRIN_STATE_STEPS",
           "22+20:dump=lobby_waiting;22+30:dump=lobby_waiting_odd;22+1:1;3+10:208;3+2:208;3+2:208;3+2:208;"
           "3+2:28;17+2:28",
           1);
    EXPECT_EQ(WinMain(commandLine.c_str()), kExitOk);
    const std::string log = gametest::ReadText(mDir.Path() / "Quorrin.log");
    EXPECT_TRUE(gametest::ContainsInOrder(log, {"Game state 36 -> 22\n", "Game state 22 -> 3\n"})) << log;
    EXPECT_EQ(gametest::CompareWithGolden(mDir.Path() / "lobby_waiting.bmp", "lobby_waiting"), "");
    EXPECT_EQ(gametest::CompareWithGolden(mDir.Path() / "lobby_waiting_odd.bmp", "lobby_waiting_odd"), "");
    // Both numbers (32 x 6 each, at 155 and 453 across, 444 down) are fewer pixels than the whole screen's
    // tolerance: the strip of the text and the numbers is compared by itself, numbers on the even second
    // and none on the odd.
    for (const char* name : {"lobby_waiting", "lobby_waiting_odd"})
    {
        gametest::ScreenPicture picture;
        ASSERT_TRUE(gametest::ReadScreenDump(mDir.Path() / (std::string(name) + ".bmp"), picture)) << name;
        const std::filesystem::path strip = mDir.Path() / (std::string(name) + "_strip.bmp");
        ASSERT_TRUE(gametest::WriteCrop(picture, 143, 426, 354, 36, strip));
        EXPECT_EQ(gametest::CompareWithGolden(strip, std::string(name) + "_numbers"), "");
    }
}
}  // namespace
