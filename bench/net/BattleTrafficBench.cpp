// What a joining machine costs the host in the skirmish of four players: the host plays it with three
// joined machines of this process (over the loopback; they join, take the world and are ready, then only
// read), nothing drawn, on the fixed clock at 100 ms a frame. Each iteration is one frame of the busiest
// minute; the counters give the bytes a second each machine got from the host and sent to it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Game.h"
#include "app/GameServices.h"
#include "core/Debugger.h"
#include "core/GameState.h"
#include "core/Random.h"
#include "frontend/StateHandlers.h"
#include "net/Node.h"
#include "platform/sys/Clock.h"
#include "server/NetGlue.h"
#include "world/World.h"

namespace
{
constexpr uint32_t kFrameMs = 100;
// Game time played after the joiners are in and before the counted minute begins.
constexpr uint32_t kBusiestMinuteStartMs = 20000;
// 60000 / 100 = 600 frames, which is also the benchmark's number of iterations.
constexpr int kFramesPerMinute = 60000 / kFrameMs;

// A joining machine that speaks just enough of the game to be ready, then reads.
class ReadingJoiner : public net::Client
{
public:
    explicit ReadingJoiner(const char* name) : net::Client(net::LocalHost(false, "127.0.0.1")), mName(name)
    {
        // Both envelope kinds are registered because the host's messages may come in either, and
        // both handlers pass them on to Take.
        RegisterMessageFactory(net::MsgServerEnvelope, net::MakeGameEnvelope);
        RegisterMessageFactory(net::MsgClientEnvelope, net::MakeGameEnvelope);
        SetBufferSize(net::kEnvelopeFrameBytes);
    }
    void OnConnected(int) override
    {
        // The join message is the byte 18, then the name with its closing zero: "Ann" makes five
        // bytes.
        std::vector<uint8_t> join{18};
        join.insert(join.end(), mName, mName + std::strlen(mName) + 1);
        Say(join);
    }
    void OnMessageFromClient(int, const uint8_t* bytes, uint16_t length) override { Take(bytes, length); }
    void OnMessageFromServer(const uint8_t* bytes, uint16_t length) override { Take(bytes, length); }

    // Zero until there is a connection to ask.
    uint64_t BytesIn() const { return GetServerConnection() ? GetServerConnection()->BytesIn() : 0; }
    uint64_t BytesOut() const { return GetServerConnection() ? GetServerConnection()->BytesOut() : 0; }

private:
public:
    // Bytes of game messages by their type, for the counters.
    std::map<int, uint64_t> mBytesByType;

private:
    // Counts each message and gives the two answers the host waits for on the way into the game:
    // 20 is answered with 3, the request for the world, and 24, which ends the world's state, with
    // 25. Other types are only counted.
    void Take(const uint8_t* bytes, uint16_t length)
    {
        if (length == 0)
            return;
        // The 7 bytes are the frame and envelope around the game message, so one of 29 bytes
        // counts as 36.
        mBytesByType[bytes[0]] += length + 7u;
        if (bytes[0] == 20)
            Say({3});
        else if (bytes[0] == 24)
            Say({25});
    }
    void Say(const std::vector<uint8_t>& game)
    {
        const net::GameEnvelope envelope(net::MsgClientEnvelope, game.data(), static_cast<uint16_t>(game.size()));
        SendToServer(envelope);
    }
    // Only the pointer is kept, so the text must outlive the joiner; the names used here are
    // string literals.
    const char* mName;
};

// Empty until StartHostedBattle fills all three, and StepFrame must not run before that. They stay
// connected for the rest of the process.
std::array<std::unique_ptr<ReadingJoiner>, 3> gJoiners;

// The clock moves first, so that the tick sees the new time, and the joiners come last, so that
// they can read what the host sent in this same frame.
void StepFrame(Game& game)
{
    platform::AdvanceFrame();
    game.Tick();
    for (auto& joiner : gJoiners)
        joiner->Update();
}

// Brings the game from nothing to the start of the busiest minute. Returns false if the game does
// not start, no port opens, play is not reached within its frame limit or the world is gone by the
// end.
bool StartHostedBattle()
{
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "quorrin-net-battle-bench";
    // Clears what an earlier run left, so that each run starts from a fresh copy of the data.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::copy(QUORRIN_DATA_DIR, folder, std::filesystem::copy_options::recursive);
    // The scenario is named without a folder below, so the working directory must be the copy
    // before Init. This changes it for the whole process.
    std::filesystem::current_path(folder);
    setenv("QUORRIN_VIDEO", "null", 1);
    setenv("QUORRIN_AUDIO", "null", 1);
    setenv("QUORRIN_DRAW_EVERY", "0", 1);
    setenv("QUORRIN_LOBBY_START", "4", 1);
    gnet::use_loopback(true);
    // The clock is fixed before the seed is taken from it, so the seed does not depend on the real
    // time.
    platform::UseFixedClock(kFrameMs, 0);
    Random::Seed(platform::GetTickCount());
    TheDebugger().SetEcho(false);

    gStateHandlers = &FrontEndStateHandlers();
    InstallMenuServices(gGameServices);
    Game& game = TheGame();
    if (game.Init("window kst=hollowmere.kst server vc=2 cport=0 aport=0") != 0)
        return false;
    game.EnterFirstState();
    // Ticks by hand instead of through StepFrame, because the joiners do not exist yet; they need
    // the port this loop waits for.
    for (int frame = 0; frame < 2000 && gnet::host_port() == 0; ++frame)
    {
        platform::AdvanceFrame();
        game.Tick();
    }
    if (gnet::host_port() == 0)
        return false;
    const char* names[3] = {"Ann", "Bob", "Cy"};
    for (int j = 0; j < 3; ++j)
    {
        gJoiners[j] = std::make_unique<ReadingJoiner>(names[j]);
        gJoiners[j]->Connect(net::Address(net::Address::Tcp, "127.0.0.1", gnet::host_port()));
    }
    // At most 5000 frames, 500 seconds on the fixed clock. Both tests are needed: a world may
    // exist before the state machine reaches play.
    for (int frame = 0; frame < 5000 && !(game.mWorld && game.mStateMachine->GetState() == PlayMultiplayer); ++frame)
        StepFrame(game);
    if (!game.mWorld || game.mStateMachine->GetState() != PlayMultiplayer)
        return false;
    const uint32_t start = game.GetElapsedMs();
    // Taken from the moment play began, so the time spent joining does not count towards the 20
    // seconds.
    while (game.mWorld && game.GetElapsedMs() - start < kBusiestMinuteStartMs)
        StepFrame(game);
    return game.mWorld != nullptr;
}

void BM_BattleTrafficPerPlayer(benchmark::State& state)
{
    // The battle is set up once per process. If this function is called again, it goes on with the
    // same game from where it stands.
    static const bool started = StartHostedBattle();
    Game& game = TheGame();
    // The world is tested as well, because an earlier call may have played the battle to its end.
    if (!started || !game.mWorld)
    {
        state.SkipWithError("the hosted skirmish did not reach its busiest minute");
        return;
    }
    // Totals at the start, subtracted below so that the traffic of the join and of the first 20
    // seconds is left out.
    std::array<uint64_t, 3> in{}, out{};
    for (int j = 0; j < 3; ++j)
    {
        in[j] = gJoiners[j]->BytesIn();
        out[j] = gJoiners[j]->BytesOut();
    }
    // A copy, since the joiner goes on adding to its own map.
    const std::map<int, uint64_t> byTypeBefore = gJoiners[0]->mBytesByType;
    const uint32_t startMs = game.GetElapsedMs();
    for (auto _ : state)
    {
        StepFrame(game);
        if (!game.mWorld)
        {
            state.SkipWithError("the skirmish ended inside its busiest minute");
            return;
        }
    }
    // Game time, not real time, so the rates do not depend on how fast this computer runs the
    // frames.
    const double seconds = (game.GetElapsedMs() - startMs) / 1000.0;
    double most = 0.0;
    for (int j = 0; j < 3; ++j)
    {
        const double got = static_cast<double>(gJoiners[j]->BytesIn() - in[j]) / seconds;
        // Joiner 0 is shown as player 2 and joiner 2 as player 4, as the host is player 1.
        state.counters["host_to_player" + std::to_string(j + 2) + "_Bps"] = got;
        state.counters["player" + std::to_string(j + 2) + "_to_host_Bps"] =
            static_cast<double>(gJoiners[j]->BytesOut() - out[j]) / seconds;
        most = std::max(most, got);
    }
    state.counters["most_per_player_Bps"] = most;
    // The first joined machine's share of each message type that carries more than 100 bytes a second.
    for (const auto& [type, bytes] : gJoiners[0]->mBytesByType)
    {
        // A type first seen during the minute has no earlier entry and counts from zero.
        const auto before = byTypeBefore.find(type);
        // For example, 12,000 bytes more over 60 seconds is 200 a second and gets a counter, while
        // 6,000 is exactly 100 and does not.
        const double rate = static_cast<double>(bytes - (before == byTypeBefore.end() ? 0 : before->second)) / seconds;
        if (rate > 100.0)
            state.counters["type" + std::to_string(type) + "_Bps"] = rate;
    }
    state.counters["game_s"] = seconds;
}
// The count is fixed, because the benchmark library would otherwise choose its own and the run
// would no longer be one minute.
BENCHMARK(BM_BattleTrafficPerPlayer)->Iterations(kFramesPerMinute)->Unit(benchmark::kMillisecond);
}  // namespace
