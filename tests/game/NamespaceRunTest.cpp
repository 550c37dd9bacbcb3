// Network play between machines of their own: network namespaces joined by a bridge, or by the test's
// relay that delays every frame 50 ms and drops 2% of the UDP datagrams. Each machine is a copy of the
// program in its namespace with its own folder; joiners find the host by the browser's broadcast.
// As root only: elsewhere the tests say why and skip. QUORRIN_LONG_RUNS=1 (scripts/net-namespaces.sh)
// runs the long forms: longer battles, on the bridge and through the relay.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/math/Vector3.h"
#include "platform/sys/Process.h"
#include "tests/game/NetTrace.h"
#include "tests/game/ProgramRun.h"
#include "tests/game/VirtualNetwork.h"
#include "tests/support/TempDir.h"
#include "tools/writers/DemoScenario.h"
#include "tools/writers/KstWriter.h"

namespace
{
using gametest::ContainsInOrder;
using gametest::ReadText;

// One copy of the program in a namespace, in a folder of its own with the demo data.
class Machine
{
public:
    Machine(const std::string& name, const std::string& space) : mName(name), mNamespace(space)
    {
        gametest::CopyDemoData(mDir.Path());
    }

    void Start(unsigned frames, const std::vector<std::string>& arguments, const std::string& environment)
    {
        std::string inner = "cd '" + mDir.Path().string() + "' && QUORRIN_INSTANCE=quorrin-ns-" + mName + "-" +
                            mDir.Path().filename().string() + " QUORRIN_FRAMES=" + std::to_string(frames) + " " +
                            environment + " exec '" QUORRIN_PROGRAM_PATH "'";
        for (const std::string& argument : arguments)
            inner += " '" + argument + "'";
        inner += " 2> stderr.txt";
        std::string quoted;
        for (char c : inner)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        mStarted = std::chrono::steady_clock::now();
        mProcess = platform::StartProgram("/bin/sh", {"-c", "exec ip netns exec " + mNamespace + " /bin/sh -c '" + quoted + "'"});
        ASSERT_TRUE(mProcess.has_value());
    }

    // Waits (at most `seconds`) until the log holds the text.
    bool WaitForLog(const std::string& text, int seconds = 120)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (Log().find(text) != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    int Wait()
    {
        const std::optional<int> code = mProcess ? mProcess->Wait() : std::nullopt;
        return code ? *code : -1;
    }

    ~Machine()
    {
        // The long form keeps each machine's log beside the test's pictures.
        if (gametest::IsLongForm())
            std::filesystem::copy_file(mDir.Path() / "Quorrin.log",
                                       std::filesystem::path(QUORRIN_GAME_ACTUAL_DIR) / ("ns_" + mName + ".log"),
                                       std::filesystem::copy_options::overwrite_existing, mCopyError);
    }

    std::string Log() const { return ReadText(mDir.Path() / "Quorrin.log"); }
    std::string Errors() const { return ReadText(mDir.Path() / "stderr.txt"); }
    const testsupport::TempDir& Dir() const { return mDir; }
    std::chrono::steady_clock::time_point Started() const { return mStarted; }

private:
    std::string mName;
    std::string mNamespace;
    testsupport::TempDir mDir;
    std::optional<platform::Process> mProcess;
    std::chrono::steady_clock::time_point mStarted;
    std::error_code mCopyError;
};

using gametest::TracedThing;
using gametest::TracedThings;

// The seconds (fifths) the log traced before the text first appears (the whole log without it).
std::vector<int> TracedSecondsBefore(const std::string& log, const std::string& text)
{
    const std::string head = log.substr(0, log.find(text));
    std::vector<int> seconds;
    for (int second = 5; second < 600; second += 5)
        if (head.find("At " + std::to_string(second) + " s thing ") != std::string::npos)
            seconds.push_back(second);
    return seconds;
}

// Every creature and building the host traced at the second is in the joiner's trace of that second:
// its owner, its place within a second of walking, and its hit points where they held on the host for
// five seconds. Returns the seconds compared.
int ExpectSameWorld(const std::string& hosted, const std::string& joined, const std::vector<int>& seconds,
                    const std::string& who)
{
    int compared = 0;
    for (int second : seconds)
    {
        const std::map<int, TracedThing> seen = TracedThings(hosted, second);
        const std::map<int, TracedThing> later = TracedThings(hosted, second + 5);
        const std::map<int, TracedThing> there = TracedThings(joined, second);
        if (there.empty())
            continue;
        ++compared;
        EXPECT_GT(seen.size(), 30u) << second;
        for (const auto& [id, thing] : seen)
        {
            const auto found = there.find(id);
            EXPECT_NE(found, there.end()) << who << ": " << thing.name << " " << id << " at " << second << " s";
            if (found == there.end())
                continue;
            EXPECT_EQ(found->second.player, thing.player) << who << ": " << thing.name << " " << id;
            EXPECT_LT((found->second.at - thing.at).Length(), 250.0f)
                << who << ": " << thing.name << " " << id << " at " << second << " s";
            const auto steady = later.find(id);
            if (steady != later.end() && steady->second.hitPoints == thing.hitPoints)
            {
                EXPECT_EQ(found->second.hitPoints, thing.hitPoints)
                    << who << ": " << thing.name << " " << id << " at " << second << " s";
            }
        }
    }
    return compared;
}

// The bytes a second of one connection in the busiest minute the trace shows (the whole trace when it is
// shorter), after the join.
struct Traffic
{
    double out = 0.0;
    double in = 0.0;
    int seconds = 0;
};

Traffic BusiestMinute(const std::string& log, int connection)
{
    struct Sample
    {
        int second;
        double out, in;
    };
    std::vector<Sample> samples;
    const std::string tail = " s traffic with connection " + std::to_string(connection) + ": ";
    for (size_t at = log.find(tail); at != std::string::npos; at = log.find(tail, at + 1))
    {
        const size_t start = log.rfind("At ", at);
        int second = 0;
        unsigned long long out = 0, in = 0;
        if (start == std::string::npos || std::sscanf(log.c_str() + start, "At %d", &second) != 1 ||
            std::sscanf(log.c_str() + at + tail.size(), "%llu bytes out, %llu bytes in", &out, &in) != 2)
            continue;
        samples.push_back({second, static_cast<double>(out), static_cast<double>(in)});
    }
    Traffic busiest;
    if (samples.size() < 2)
        return busiest;
    // Every stretch of a minute; the whole trace when it is shorter.
    const bool shortTrace = samples.back().second - samples.front().second < 60;
    for (size_t i = 0; i < samples.size(); ++i)
        for (size_t j = i + 1; j < samples.size(); ++j)
        {
            const int span = samples[j].second - samples[i].second;
            if (shortTrace ? (i != 0 || j + 1 != samples.size()) : span != 60)
                continue;
            const double out = (samples[j].out - samples[i].out) / span;
            const double in = (samples[j].in - samples[i].in) / span;
            if (out + in > busiest.out + busiest.in)
                busiest = {out, in, span};
        }
    return busiest;
}

// Steps of QUORRIN_STATE_STEPS that leave the main menu through its last entry and confirm.
const std::string kQuitFromMainMenu = "3+10:208;3+2:208;3+2:208;3+2:208;3+2:28;17+2:28";
// From the main menu: multiplayer, join a game, find games, and the first game found once it is listed.
const std::string kFindAndJoin = "3+20:208;3+2:28;8+10:208;8+2:28;19+10:28;20+90:28";

class NamespaceRun : public ::testing::Test
{
protected:
    NamespaceRun()
    {
        setenv("QUORRIN_VIDEO", "null", 1);
        setenv("QUORRIN_AUDIO", "null", 1);
        setenv("QUORRIN_CLOCK", "real", 1);
        unsetenv("QUORRIN_NET_LOOPBACK");
        unsetenv("QUORRIN_JOURNAL");
    }

    // The network of `machines` namespaces; false (the test skips) when it cannot be made here.
    bool MakeNetwork(int machines, const std::optional<gametest::RelaySettings>& relay)
    {
        std::string why;
        if (mNetwork.Create(machines, relay, mFolder.Path(), why))
            return true;
        mWhy = "network namespaces cannot be made here: " + why;
        std::printf("%s\n", mWhy.c_str());
        return false;
    }

    // A host and three joiners that find it by broadcast play the skirmish; the joiners select all their
    // units and send them across the map. The first joiner leaves mid-battle through its game menu, then
    // the host ends the game from its own.
    void PlayTheSkirmish(bool throughRelay)
    {
        // Seconds of game time, the same on every machine whatever its frame rate: the first joiner has
        // left well before the host ends the game.
        const unsigned firstLeaves = gametest::IsLongForm() ? 40 : 12;
        const unsigned hostLeaves = gametest::IsLongForm() ? 60 : 30;
        Machine host("host", mNetwork.Namespace(0));
        std::vector<std::unique_ptr<Machine>> joiners;
        const char* names[3] = {"Ann", "Bob", "Cy"};
        for (int j = 0; j < 3; ++j)
        {
            joiners.push_back(std::make_unique<Machine>(names[j], mNetwork.Namespace(j + 1)));
            joiners.back()->Dir().Write("Quorrin.ini", std::string("[Quorrin]\nPlayerName=") + names[j] + "\n");
        }
        // The host draws nothing; a joiner draws one frame in two, as its clicks are resolved in the view.
        const std::string common = "QUORRIN_NET_TRACE=1 ";
        host.Start(20000, {"kst=hollowmere.kst", "server", "window", "vc=2"},
                   common + "QUORRIN_DRAW_EVERY=0 QUORRIN_LOBBY_START=4 QUORRIN_STATE_STEPS='23@" + std::to_string(hostLeaves) +
                       ":1;16+4:208;16+2:208;16+2:28;41+4:28'");
        ASSERT_TRUE(host.WaitForLog("Game state 36 -> 22")) << host.Log();
        // Control+A, then a click on the ground beside the hive the view opens on: every creature gets its
        // place.
        const std::string orders = "23+40:286;23+4:left=150,310;23+200:286;23+4:left=490,310;";
        joiners[0]->Start(20000, {"window"},
                          common + "QUORRIN_DRAW_EVERY=2 QUORRIN_STATE_STEPS='" + kFindAndJoin + ";" + orders + "23@" +
                              std::to_string(firstLeaves) + ":1;16+4:28;40+4:28;" + kQuitFromMainMenu + "'");
        for (int j = 1; j < 3; ++j)
            joiners[j]->Start(20000, {"window"},
                              common + "QUORRIN_DRAW_EVERY=2 QUORRIN_STATE_STEPS='" + kFindAndJoin + ";" + orders + "33+40:1;" +
                                  kQuitFromMainMenu + "'");
        for (auto& joiner : joiners)
            EXPECT_EQ(joiner->Wait(), 0) << joiner->Errors();
        EXPECT_EQ(host.Wait(), 0) << host.Errors();

        const std::string hosted = host.Log();
        EXPECT_TRUE(ContainsInOrder(hosted, {"The lobby starts the game: 4 players are ready", "Game state 22 -> 23",
                                             "SNI::UserDisconnected", "PlayerDropped Ann", "Game state 23 -> 16",
                                             "Game state 16 -> 41", "The host ends the network game",
                                             "Game state 41 -> 44", "Game state 44 -> 5"}))
            << hosted;
        for (const auto& joiner : joiners)
        {
            const std::string joined = joiner->Log();
            EXPECT_TRUE(ContainsInOrder(joined, {"Game state 19 -> 20", "Game state 20 -> 25",
                                                 "SNI:: We have connected to server", "Game state 32 -> 23"}))
                << joined;
            EXPECT_EQ(joined.find("refused"), std::string::npos) << joined;
            EXPECT_EQ(joined.find("Frame limit"), std::string::npos) << joined;
        }
        EXPECT_TRUE(ContainsInOrder(joiners[0]->Log(), {"Game state 23 -> 16", "Game state 16 -> 40",
                                                        "Game state 40 -> 3", "Game state 17 -> 5"}))
            << joiners[0]->Log();
        for (int j = 1; j < 3; ++j)
            EXPECT_TRUE(ContainsInOrder(joiners[j]->Log(), {"Game state 23 -> 33", "Game state 33 -> 3",
                                                            "Game state 17 -> 5"}))
                << joiners[j]->Log();
        EXPECT_EQ(hosted.find("refused"), std::string::npos) << hosted;
        EXPECT_EQ(hosted.find("does not read"), std::string::npos) << hosted;
        // The joiners' clicks gave their units orders, which the host carried out.
        for (int player = 2; player <= 4; ++player)
            EXPECT_NE(hosted.find("RealServer: order 9 of player " + std::to_string(player)), std::string::npos)
                << player << "\n" << hosted;

        // What each joining machine cost the host in the busiest minute, printed. The aim is under 4 KB a
        // second each way; twice that means something floods the network.
        for (int connection = 1; connection <= 3; ++connection)
        {
            const Traffic busiest = BusiestMinute(hosted, connection);
            std::printf("Connection %d (%s): busiest minute of play %.0f bytes/s out, %.0f bytes/s in over %d s\n",
                        connection, throughRelay ? "relay" : "bridge", busiest.out, busiest.in, busiest.seconds);
            EXPECT_GT(busiest.seconds, 0) << hosted;
            EXPECT_LT(busiest.out, 8192.0);
            EXPECT_LT(busiest.in, 8192.0);
        }

        // The worlds while all four played.
        const std::vector<int> seconds = TracedSecondsBefore(hosted, "PlayerDropped");
        for (const auto& joiner : joiners)
            EXPECT_GE(ExpectSameWorld(hosted, joiner->Log(), seconds, joiner->Dir().Path().string()), 1)
                << (throughRelay ? "through the relay" : "on the bridge");
    }

    testsupport::TempDir mFolder;
    gametest::VirtualNetwork mNetwork;
    std::string mWhy;
};

// The default scenario with 3,000 stone houses of the host's army more, in a grid over the map, that
// take no part in collisions.
void WriteCrowdedScenario(const std::filesystem::path& folder)
{
    tools::KstScenario scenario = tools::BuildKestruneScenario();
    const tools::KstInstance* house = nullptr;
    int32_t nextId = 1;
    for (const tools::KstLayer& layer : scenario.layers)
        for (const tools::KstInstance& instance : layer.instances)
        {
            if (instance.className == "Actor" && scenario.templates[static_cast<size_t>(instance.templateIndex)].name == "StoneHouse")
                house = &instance;
            ++nextId;
        }
    ASSERT_NE(house, nullptr);
    const tools::KstInstance model = *house;
    tools::KstLayer crowd{"Crowd", {}};
    const float side = static_cast<float>(tools::kDemoQuadrantsPerSide) * 1024.0f;
    for (int i = 0; i < 3000; ++i)
    {
        tools::KstInstance instance = model;
        const int32_t id = nextId + i + 1000;
        const int32_t player = 1;
        const float place[3] = {200.0f + (i % 55) * 67.0f, side - (200.0f + (i / 55) * 67.0f), 0.0f};
        std::memcpy(instance.record.data(), &id, 4);
        std::memcpy(instance.record.data() + 4, &player, 4);
        std::memcpy(instance.record.data() + 12, place, 12);
        // Out of the collision detector's pair walk, which 3,000 more would slow to a crawl.
        const uint32_t noCollision = 0;
        std::memcpy(instance.record.data() + 24, &noCollision, 4);
        crowd.instances.push_back(std::move(instance));
    }
    scenario.layers.push_back(std::move(crowd));
    ASSERT_TRUE(tools::WriteKstFile((folder / "scenarios" / "crowded.kst").string(), scenario));
}

// Two machines join a world of over 3,000 things at once, by address: both load it whole (as many things
// as the host's world) and the game starts. How long the joins took is printed (under the sanitizers).
void JoinTheCrowdedWorld(gametest::VirtualNetwork& network)
{
    Machine host("host", network.Namespace(0));
    Machine first("first", network.Namespace(1));
    Machine second("second", network.Namespace(2));
    for (const Machine* machine : {&host, &first, &second})
        WriteCrowdedScenario(machine->Dir().Path());
    // The joiners quit after a second of play; the host a little later. A joiner slower than that finds the
    // host gone (its error screen), and goes back to the main menu and quits from there.
    const std::string digest = "QUORRIN_DRAW_EVERY=0 QUORRIN_THING_DIGEST=digest.txt ";
    host.Start(20000, {"kst=crowded.kst", "server", "window", "vc=2"},
               digest + "QUORRIN_LOBBY_START=3 QUORRIN_PLAY_CONSOLE='4:quit'");
    ASSERT_TRUE(host.WaitForLog("Game state 36 -> 22")) << host.Log();
    const auto start = std::chrono::steady_clock::now();
    for (Machine* joiner : {&first, &second})
        joiner->Start(20000, {"addr=" + network.Address(0), "window"},
                      digest + "QUORRIN_PLAY_CONSOLE='1:quit' QUORRIN_STATE_STEPS='35+5:28;" + kQuitFromMainMenu + "'");
    for (Machine* joiner : {&first, &second})
        EXPECT_TRUE(joiner->WaitForLog("SNI:: We have connected to server")) << joiner->Log();
    const auto connected = std::chrono::steady_clock::now();
    EXPECT_TRUE(host.WaitForLog("The lobby starts the game: 3 players are ready")) << host.Log();
    const auto joined = std::chrono::steady_clock::now();
    std::printf("Two machines joined the world of 3,000 things in %.2f s from their connection (the map's load "
                "and the things' state; %.2f s from their start)\n",
                std::chrono::duration<double>(joined - connected).count(),
                std::chrono::duration<double>(joined - start).count());
    EXPECT_EQ(first.Wait(), 0) << first.Errors();
    EXPECT_EQ(second.Wait(), 0) << second.Errors();
    EXPECT_EQ(host.Wait(), 0) << host.Errors();
    // The things counted each second: "second count digest" lines.
    const auto things = [](const Machine& machine)
    {
        std::vector<int> counts;
        std::istringstream lines(ReadText(machine.Dir().Path() / "digest.txt"));
        int second = 0, count = 0;
        std::string digest;
        while (lines >> second >> count >> digest)
            counts.push_back(count);
        return counts;
    };
    // A joiner holds the host's shared things and makes its own effects as the host makes them (the
    // world's state carries no effect of the host's): at its first second it counts what the host
    // counted over the seconds around it, as effects came and went.
    const std::vector<int> hosted = things(host);
    ASSERT_FALSE(hosted.empty());
    const int least = *std::min_element(hosted.begin(), hosted.end());
    const int most = *std::max_element(hosted.begin(), hosted.end());
    EXPECT_GT(least, 3000);
    for (const Machine* joiner : {&first, &second})
    {
        const std::vector<int> joined = things(*joiner);
        ASSERT_FALSE(joined.empty()) << joiner->Log();
        EXPECT_GE(joined.front(), least - 4) << joiner->Log();
        EXPECT_LE(joined.front(), most) << joiner->Log();
        EXPECT_TRUE(ContainsInOrder(joiner->Log(), {"SNI:: We have connected to server", "Game state 32 -> 23"}))
            << joiner->Log();
    }
    EXPECT_EQ(host.Log().find("does not read"), std::string::npos) << host.Log();
}
}  // namespace

TEST_F(NamespaceRun, FourMachinesPlayTheSkirmishThroughALossyRelay)
{
    if (!MakeNetwork(4, gametest::RelaySettings{}))
        GTEST_SKIP() << mWhy;
    PlayTheSkirmish(true);
    mNetwork.Remove();
    const std::string report = mNetwork.RelayReport();
    std::printf("%s", report.c_str());
    EXPECT_NE(report.find("forwarded"), std::string::npos) << report;
}

TEST_F(NamespaceRun, TwoMachinesJoinAWorldOfThreeThousandThingsAtOnce)
{
    if (!MakeNetwork(3, std::nullopt))
        GTEST_SKIP() << mWhy;
    JoinTheCrowdedWorld(mNetwork);
}

TEST_F(NamespaceRun, LongFourMachinesPlayTheSkirmishOnTheBridge)
{
    if (!gametest::IsLongForm())
        GTEST_SKIP() << "the long form runs from scripts/net-namespaces.sh";
    if (!MakeNetwork(4, std::nullopt))
        GTEST_SKIP() << mWhy;
    PlayTheSkirmish(false);
}

TEST_F(NamespaceRun, LongTwoMachinesJoinAWorldOfThreeThousandThingsThroughALossyRelay)
{
    if (!gametest::IsLongForm())
        GTEST_SKIP() << "the long form runs from scripts/net-namespaces.sh";
    if (!MakeNetwork(3, gametest::RelaySettings{}))
        GTEST_SKIP() << mWhy;
    JoinTheCrowdedWorld(mNetwork);
}
