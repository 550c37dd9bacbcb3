// Network speed on the loopback: game messages per second through one connection, the bytes a
// hosting machine sends in a frame of play with 100 moving things, and the join of a world of 3,000.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "app/Game.h"
#include "core/Debugger.h"
#include "net/Node.h"
#include "server/NetGlue.h"
#include "server/RealServer.h"
#include "server/ServerFacade.h"
#include "world/Actor.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace
{
class CountingHost : public net::Host
{
public:
    CountingHost() : net::Host(net::LocalHost(false, "127.0.0.1"))
    {
        RegisterMessageFactory(net::MsgClientEnvelope, net::MakeGameEnvelope);
        SetBufferSize(net::kEnvelopeFrameBytes);
    }
    void OnMessageFromClient(int, const uint8_t*, uint16_t length) override
    {
        ++mMessages;
        mBytes += length;
    }
    int64_t mMessages = 0;
    int64_t mBytes = 0;
};

class CountingClient : public net::Client
{
public:
    CountingClient() : net::Client(net::LocalHost(false, "127.0.0.1"))
    {
        RegisterMessageFactory(net::MsgClientEnvelope, net::MakeGameEnvelope);
        SetBufferSize(net::kEnvelopeFrameBytes);
    }
    void OnMessageFromClient(int, const uint8_t*, uint16_t length) override
    {
        ++mMessages;
        mBytes += length + 7;  // the frame and envelope around the game message
    }
    int64_t mMessages = 0;
    int64_t mBytes = 0;
};

// A client connected to a host of this process.
bool Connect(CountingHost& host, CountingClient& client)
{
    if (!host.Open(net::Address(net::Address::Tcp, "127.0.0.1", 0)) || !host.Activate() ||
        !client.Connect(net::Address(net::Address::Tcp, "127.0.0.1", host.ListeningPort())))
        return false;
    for (int i = 0; i < 10000 && (client.GetState() != net::StateConnected || host.UsedSlots() == 0); ++i)
    {
        host.Update();
        client.Update();
    }
    return client.GetState() == net::StateConnected;
}

// The world hosted by a deciding server on the loopback, with the client joined as player 2; null (the
// benchmark skipped) when it cannot host.
RealServer* HostWithJoiner(World& world, net::Client& client, benchmark::State& state)
{
    auto* server = new RealServer(&world, nullptr);
    gServer = server;
    server->Start();
    server->JoinLocalPlayer(1, "Host");
    gnet::use_loopback(true);
    gnet::startup("Host", "Bench");
    if (!gnet::host(0, 0))
    {
        state.SkipWithError("cannot host");
        DestroyServer();
        return nullptr;
    }
    client.Connect(net::Address(net::Address::Tcp, "127.0.0.1", gnet::host_port()));
    for (int i = 0; i < 10000 && client.GetState() != net::StateConnected; ++i)
    {
        gnet::update();
        client.Update();
    }
    server->GetRecord(2)->connection = 1;
    server->GetRecord(2)->active = 1;
    server->GetRecord(2)->inUse = 1;
    return server;
}
}  // namespace

// Movement-update-sized game messages (29 bytes) from a client to the host, 64 a frame.
static void BM_LoopbackMessages(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    CountingHost host;
    CountingClient client;
    if (!Connect(host, client))
    {
        state.SkipWithError("no loopback connection");
        return;
    }
    const std::vector<uint8_t> game(29, 0x50);
    const net::GameEnvelope envelope(net::MsgClientEnvelope, game.data(), static_cast<uint16_t>(game.size()));
    int64_t sent = 0;
    for (auto _ : state)
    {
        for (int i = 0; i < 64; ++i)
            sent += client.SendToServer(envelope) ? 1 : 0;
        client.Update();
        host.Update();
    }
    for (int i = 0; i < 10000 && host.mMessages < sent; ++i)
    {
        client.Update();
        host.Update();
    }
    state.SetItemsProcessed(host.mMessages);
    state.counters["messages_per_second"] = benchmark::Counter(static_cast<double>(host.mMessages),
                                                               benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LoopbackMessages)->UseRealTime();

// The host's frame with 100 actors on circles, one joined machine: what goes on the wire per frame.
static void BM_HostFrameBytes(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    Game& game = TheGame();
    game.mNoAvatar = 1;
    game.mSetup.mArmies = 2;
    World world;
    std::vector<Actor*> actors;
    for (int i = 0; i < 100; ++i)
    {
        auto* actor = new Actor();
        GameThing& base = *actor;
        base.s.mId = 100 + i;
        base.s.mPlayerId = 1;
        world.AddThing(actor);
        actors.push_back(actor);
    }
    CountingClient client;
    RealServer* server = HostWithJoiner(world, client, state);
    if (!server)
        return;

    float dt = 1.0f / 30.0f;
    float time = 0.0f;
    int64_t frames = 0;
    for (auto _ : state)
    {
        time += dt;
        for (size_t i = 0; i < actors.size(); ++i)
        {
            const float angle = time * 0.5f + static_cast<float>(i);
            const float radius = 200.0f + static_cast<float>(i);
            actors[i]->SetPosition(Vector3{radius * std::cos(angle), radius * std::sin(angle), 0.0f});
            actors[i]->SetVelocity(Vector3{-radius * 0.5f * std::sin(angle), radius * 0.5f * std::cos(angle), 0.0f});
        }
        world.BroadcastMessage(ThingMsgTick, &dt, 0);
        gnet::update();
        client.Update();
        ++frames;
    }
    for (int i = 0; i < 2000; ++i)
    {
        gnet::update();
        client.Update();
    }
    state.counters["bytes_per_frame"] =
        benchmark::Counter(static_cast<double>(client.mBytes) / static_cast<double>(frames ? frames : 1));
    state.counters["updates_per_frame"] =
        benchmark::Counter(static_cast<double>(client.mMessages) / static_cast<double>(frames ? frames : 1));
    DestroyServer();
    gnet::use_loopback(false);
    world.DeleteAllThings();
}
BENCHMARK(BM_HostFrameBytes)->Iterations(900);

namespace
{
// A joining machine's side of the world's state: counts the things and sees the message that ends it.
class JoiningClient : public CountingClient
{
public:
    void OnMessageFromClient(int id, const uint8_t* bytes, uint16_t length) override
    {
        CountingClient::OnMessageFromClient(id, bytes, length);
        if (length > 0 && bytes[0] == 1)
            ++mStates;
        if (length > 0 && bytes[0] == 24)
            mbStarted = true;
    }
    int64_t mStates = 0;
    bool mbStarted = false;
};
}  // namespace

// A joining machine asks for the world's state of 3,000 things and reads it whole over the loopback
// (message 3 to message 24): the network's part of a big world's join.
static void BM_ThreeThousandThingJoin(benchmark::State& state)
{
    TheDebugger().SetEcho(false);
    Game& game = TheGame();
    game.mNoAvatar = 1;
    game.mSetup.mArmies = 2;
    World world;
    for (int i = 0; i < 3000; ++i)
    {
        auto* actor = new Actor();
        GameThing& base = *actor;
        base.s.mId = 100 + i;
        base.s.mPlayerId = 1;
        actor->SetPosition(Vector3{static_cast<float>(i % 55) * 67.0f, static_cast<float>(i / 55) * 67.0f, 0.0f});
        world.AddThing(actor);
    }
    JoiningClient client;
    RealServer* server = HostWithJoiner(world, client, state);
    if (!server)
        return;
    const uint8_t request = 3;
    const net::GameEnvelope envelope(net::MsgClientEnvelope, &request, 1);
    int64_t bytes = 0;
    for (auto _ : state)
    {
        client.mbStarted = false;
        client.mStates = 0;
        const int64_t before = client.mBytes;
        client.SendToServer(envelope);
        for (int i = 0; i < 1000000 && !client.mbStarted; ++i)
        {
            gnet::update();
            client.Update();
        }
        if (client.mStates < 3000)
            state.SkipWithError("the state did not arrive whole");
        bytes += client.mBytes - before;
        // The next request is welcome once the interval has passed.
        state.PauseTiming();
        server->OnPlayerDropped(1);
        server->GetRecord(2)->connection = 1;
        server->GetRecord(2)->active = 1;
        server->GetRecord(2)->inUse = 1;
        state.ResumeTiming();
    }
    state.counters["bytes_per_join"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(state.iterations()));
    DestroyServer();
    gnet::use_loopback(false);
    world.DeleteAllThings();
}
BENCHMARK(BM_ThreeThousandThingJoin)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
