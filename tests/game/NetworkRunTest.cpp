// Two copies of the program on one machine: one hosts the default scenario, the other joins it over
// the loopback. Real clock (frames paced at 16 ms or more), so frame limits stand for time.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/Process.h"
#include "platform/window/EventJournal.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/NetTestSupport.h"
#include "tests/support/TempDir.h"

namespace
{
using gametest::ContainsInOrder;
using gametest::ReadText;

// A free loopback port: bound, then given back.
uint16_t FreePort(bool udp)
{
    namespace sock = platform::net;
    const sock::SocketHandle socket = udp ? sock::OpenUdpSocket(false) : sock::OpenTcpSocket(false);
    sock::Bind(socket, sock::Endpoint{nettest::Loopback(), 0}, false);
    sock::Endpoint local;
    sock::LocalEndpoint(socket, local);
    sock::CloseSocket(socket);
    return local.mPort;
}

// One copy of the program in a folder of its own with the demo data.
class Machine
{
public:
    explicit Machine(const std::string& name) : mName(name)
    {
        gametest::CopyDemoData(mDir.Path());
    }

    void Start(unsigned frames, const std::vector<std::string>& arguments, const std::string& extraEnvironment = "")
    {
        std::string command = "cd '" + mDir.Path().string() + "' && QUORRIN_INSTANCE=quorrin-net-" + mName +
                              "-" + mDir.Path().filename().string() + " QUORRIN_FRAMES=" + std::to_string(frames) +
                              " " + extraEnvironment + " exec '" QUORRIN_PROGRAM_PATH "'";
        for (const std::string& argument : arguments)
            command += " '" + argument + "'";
        command += " 2> stderr.txt";
        mProcess = platform::StartProgram("/bin/sh", {"-c", command});
        ASSERT_TRUE(mProcess.has_value());
    }

    // Waits (at most two minutes) until the log holds the text.
    bool WaitForLog(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (Log().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    int Wait()
    {
        const std::optional<int> code = mProcess ? mProcess->Wait() : std::nullopt;
        return code ? *code : -1;
    }

    std::string Log() const { return ReadText(mDir.Path() / "Quorrin.log"); }
    std::string Errors() const { return ReadText(mDir.Path() / "stderr.txt"); }
    const testsupport::TempDir& Dir() const { return mDir; }

private:
    std::string mName;
    testsupport::TempDir mDir;
    std::optional<platform::Process> mProcess;
};

class NetworkRun : public ::testing::Test
{
protected:
    NetworkRun()
    {
        setenv("QUORRIN_VIDEO", "null", 1);
        setenv("QUORRIN_AUDIO", "null", 1);
        setenv("QUORRIN_CLOCK", "real", 1);
        setenv("QUORRIN_NET_LOOPBACK", "1", 1);
        unsetenv("QUORRIN_JOURNAL");
    }
    ~NetworkRun() override { unsetenv("QUORRIN_NET_LOOPBACK"); }

    std::vector<std::string> HostArguments() const
    {
        return {"kst=kestrune.kst", "server", "window", "cport=" + std::to_string(mConnectPort),
                "aport=" + std::to_string(mAnnouncePort)};
    }
    std::vector<std::string> JoinArguments() const
    {
        return {"addr=127.0.0.1", "window", "cport=" + std::to_string(mConnectPort),
                "aport=" + std::to_string(mAnnouncePort)};
    }

    uint16_t mConnectPort = FreePort(false);
    uint16_t mAnnouncePort = FreePort(true);
};

TEST_F(NetworkRun, BothMachinesReachPlayAndTheHostGoesOnWhenTheJoinerLeaves)
{
    Machine host("host");
    Machine joiner("joiner");
    host.Start(1200, HostArguments(), "QUORRIN_LOBBY_START=2");
    ASSERT_TRUE(host.WaitForLog("Game state 36 -> 22")) << host.Log();
    joiner.Start(400, JoinArguments());
    EXPECT_EQ(joiner.Wait(), 0) << joiner.Errors();
    EXPECT_EQ(host.Wait(), 0) << host.Errors();

    const std::string joined = joiner.Log();
    EXPECT_TRUE(ContainsInOrder(joined, {"Game state 1 -> 25", "SNI:: We have connected to server", "Game state 25 -> 32",
                                         "Game state 32 -> 23", "Frame limit of 400 reached"}))
        << joined;
    const std::string hosted = host.Log();
    EXPECT_TRUE(ContainsInOrder(hosted, {"Game state 36 -> 22", "The lobby starts the game: 2 players are ready",
                                         "Game state 22 -> 23", "SNI::UserDisconnected 1", "PlayerDropped",
                                         "Frame limit of 1200 reached"}))
        << hosted;
    // Neither side refused anything of the other.
    EXPECT_EQ(hosted.find("refused"), std::string::npos) << hosted;
    EXPECT_EQ(joined.find("refused"), std::string::npos) << joined;
    EXPECT_EQ(joined.find("Error screen"), std::string::npos) << joined;
}

TEST_F(NetworkRun, AVanishingHostSendsTheJoinerToTheErrorScreenAndBack)
{
    Machine host("host");
    Machine joiner("joiner");
    // Clicks in a corner, where no menu entry lies: on the error screen one of them is the way back.
    std::string journal = "QuorrinJournal 1\n";
    for (uint32_t frame = 50; frame < 900; frame += 10)
    {
        for (platform::WindowMessageType type :
             {platform::WindowMessageType::LeftDown, platform::WindowMessageType::LeftUp})
        {
            platform::WindowMessage click;
            click.mType = type;
            click.mX = 2;
            click.mY = 2;
            journal += platform::EventJournal::FormatLine(frame, click, false);
        }
    }
    const auto journalPath = joiner.Dir().Write("back.journal", journal);
    host.Start(400, HostArguments(), "QUORRIN_LOBBY_START=2");
    ASSERT_TRUE(host.WaitForLog("Game state 36 -> 22")) << host.Log();
    joiner.Start(900, JoinArguments(), "QUORRIN_JOURNAL=replay:'" + journalPath.string() + "'");
    EXPECT_EQ(host.Wait(), 0) << host.Errors();
    EXPECT_EQ(joiner.Wait(), 0) << joiner.Errors();

    const std::string joined = joiner.Log();
    EXPECT_TRUE(ContainsInOrder(joined, {"Game state 32 -> 23", "SNI:: We have disconnected to server",
                                         "Game state 23 -> 35",
                                         "Error screen: The connection to the host was lost.",
                                         "Game state 35 -> 3", "Frame limit of 900 reached"}))
        << joined;
}
}  // namespace
