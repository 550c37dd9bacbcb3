/*
 * Ties the game's server to the network: the gnet functions open, drive and close one node, a host
 * or a client, and the SNI functions pass what that node reports on to gServer. Both work on the
 * single NetState. A successful startup must come before hosting, joining or looking for games,
 * which are refused otherwise; update then drives the node, whose virtual callbacks lead into SNI.
 * A callback that finds the connection dead only marks the shutdown, and the next update carries
 * it out, since closing the node at once would destroy it in the middle of its own call.
 */
#include "server/NetGlue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/GameStateMachine.h"
#include "server/ServerContext.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/GameState.h"
#include "core/LimitedLog.h"
#include "core/String.h"
#include "core/StringTable.h"
#include "net/Discovery.h"
#include "net/Node.h"
#include "net/Transport.h"
#include "platform/sys/Clock.h"
#include "server/FakeServer.h"
#include "server/RealServer.h"
#include "server/ServerFacade.h"

namespace
{
constexpr int kNameSize = 32;
// Joining machines at most: the players beside the host's own.
constexpr int kMaxJoiningMachines = GServer::kPlayerCount - 1;

net::LocalHost MakeLocalHost();

// The hosting machine's node: the host and the announcement of its game.
class GameHost : public net::Host
{
public:
    explicit GameHost(const net::LocalHost& localHost) : net::Host(localHost)
    {
        RegisterMessageFactory(net::MsgServerEnvelope, net::MakeGameEnvelope);
        RegisterMessageFactory(net::MsgClientEnvelope, net::MakeGameEnvelope);
        SetBufferSize(net::kEnvelopeFrameBytes);
        SetMaxClients(kMaxJoiningMachines);
    }

    void StartAnnouncing(const char* name, const net::Address& served, const net::Address& target,
                         const net::Address& local)
    {
        // Slot 0 stays an empty address and the served one fills slots 1 and 2; slot 1 of a found
        // game is the one that join_found_game connects to.
        const net::Address addresses[3] = {net::Address(), served, served};
        mAnnouncer = std::make_unique<net::GameAnnouncer>(gnet::kGameByte, name, addresses, target, local,
                                                          GetLocalHost());
        // A failed announcement is only logged: the game is still served, and a machine that knows
        // the address can join it.
        if (!mAnnouncer->IsValid())
            LogLine("gnet: the game cannot be announced on ", local.Describe());
    }

    void Update() override
    {
        net::Host::Update();
        if (mAnnouncer && mAnnouncer->IsActive())
            mAnnouncer->Update();
    }

    void Close() override
    {
        // The announcer stops first, while the host it speaks for is still open.
        if (mAnnouncer)
            mAnnouncer->Stop();
        mAnnouncer.reset();
        net::Host::Close();
    }

    // The announcer alone keeps the node active, so update goes on driving it even when the host
    // part is not.
    bool IsActive() const override { return net::Host::IsActive() || (mAnnouncer && mAnnouncer->IsActive()); }

    void OnDisconnected(int id) override { SNI::UserDisconnected(id); }
    void OnMessageFromClient(int id, const uint8_t* bytes, uint16_t length) override
    {
        SNI::MessageFromClient(id, bytes, length);
    }

private:
    std::unique_ptr<net::GameAnnouncer> mAnnouncer;
};

// The joining machine's node. Its callbacks drop the connection id, as a client has one link, the
// one to the host.
class GameClient : public net::Client
{
public:
    explicit GameClient(const net::LocalHost& localHost) : net::Client(localHost)
    {
        RegisterMessageFactory(net::MsgServerEnvelope, net::MakeGameEnvelope);
        RegisterMessageFactory(net::MsgClientEnvelope, net::MakeGameEnvelope);
        SetBufferSize(net::kEnvelopeFrameBytes);
    }
    void OnConnected(int) override { SNI::ConnectedToServer(); }
    void OnDisconnected(int) override { SNI::DisconnectedFromServer(); }
    void OnConnectingFailed(int) override { SNI::ConnectToServerFailed(); }
    void OnMessageFromServer(const uint8_t* bytes, uint16_t length) override
    {
        SNI::MessageFromServer(bytes, length);
    }
    void OnMessageFromClient(int id, const uint8_t* bytes, uint16_t length) override
    {
        SNI::MessageFromClient(id, bytes, length);
    }
};

struct FoundGame
{
    uint8_t mGame = 0;
    std::string mName;
    net::Address mAddresses[3];
    // The games of its machine before it in the directory.
    int mTurn = 0;
};

struct NetState
{
    // Set by mark_disconnected; a new startup drops it, so that an old loss does not end the new
    // game.
    bool mShutdownPending = false;
    bool mRunning = false;
    std::unique_ptr<net::NetNode> mNode;
    // Tells which class mNode has. The casts to net::Host and net::Client rest on it, so it must
    // be set whenever mNode is replaced; it means nothing while mNode is null.
    bool mbHost = false;
    char mGameName[kNameSize] = {};
    char mPlayerName[kNameSize] = {};
    std::unique_ptr<net::GameBrowser> mBrowser;
    // The browser asks again every period (0: never) while the found games are shown.
    uint32_t mQueryPeriodMs = 0;
    uint32_t mLastQueryMs = 0;
    std::vector<FoundGame> mFoundGames;
    bool mbLoopback = false;
    bool mbLoopbackChecked = false;
};

NetState& State()
{
    // Built at the first call, which also reads the environment, once. use_loopback goes through
    // here too, so its choice comes after the variable's and replaces it.
    static NetState state;
    if (!state.mbLoopbackChecked)
    {
        state.mbLoopbackChecked = true;
        const char* loopback = std::getenv("QUORRIN_NET_LOOPBACK");
        if (loopback && std::strcmp(loopback, "1") == 0)
        {
            state.mbLoopback = true;
            net::UdpPort::SetAcceptLoopbackSource(true);
        }
    }
    return state;
}

void CopyName(char (&field)[kNameSize], const char* text)
{
    // Clearing the whole field first keeps the name terminated, as at most 31 of its 32 characters
    // are copied. Null leaves an empty name, which is how shutdown wipes both names.
    std::memset(field, 0, sizeof(field));
    if (text)
        std::strncpy(field, text, kNameSize - 1);
}

net::LocalHost MakeLocalHost()
{
    if (State().mbLoopback)
        return net::LocalHost(true, "127.0.0.1");
    return net::LocalHost(true);
}

// Where the network's own ports are bound: every interface, so broadcasts arrive.
net::Address AnyUdpAddress(uint16_t port)
{
    return net::Address(net::Address::Udp, "0.0.0.0", port);
}

// Where announcements and searches are sent: the broadcast address, or this machine alone when
// loopback is on.
net::Address QueryTarget(uint16_t port, const net::LocalHost& localHost)
{
    if (State().mbLoopback)
        return net::Address(net::Address::Udp, "127.0.0.1", port);
    return localHost.GetBroadcastAddress(port);
}

void CloseNode()
{
    NetState& state = State();
    if (state.mBrowser)
        state.mBrowser->Stop();
    state.mBrowser.reset();
    state.mFoundGames.clear();
    // Close is called before the release, while the object is still whole: a virtual call from a
    // base class's destructor would not reach GameHost::Close, and the announcer would not be
    // stopped in order.
    if (state.mNode)
        state.mNode->Close();
    state.mNode.reset();
}

bool NodeIsActive()
{
    const NetState& state = State();
    return state.mNode && state.mNode->IsActive();
}
}  // namespace

namespace gnet
{
bool tracing()
{
    // The variable is read at the first call and the answer kept, so a later change of the
    // environment has no effect.
    static const bool trace = []
    {
        const char* text = std::getenv("QUORRIN_NET_TRACE");
        return text && std::strcmp(text, "1") == 0;
    }();
    return trace;
}

void use_loopback(bool loopback)
{
    State().mbLoopback = loopback;
    net::UdpPort::SetAcceptLoopbackSource(loopback);
}

bool startup(const char* playerName, const char* gameName)
{
    NetState& state = State();
    state.mShutdownPending = false;
    // A node or browser left from an earlier game goes before the network is started again.
    CloseNode();
    CopyName(state.mPlayerName, playerName);
    CopyName(state.mGameName, gameName);
    state.mRunning = net::NetStartup();
    return state.mRunning;
}

bool host(int32_t connectPort, int32_t announcePort)
{
    NetState& state = State();
    if (!state.mRunning)
        return false;
    const net::LocalHost localHost = MakeLocalHost();
    const net::Address served = localHost.GetTcpAddress(static_cast<uint16_t>(connectPort));
    auto node = std::make_unique<GameHost>(localHost);
    // Taken before the move empties `node`. The object itself stays where it is, so the reference
    // remains valid for the calls below.
    GameHost& gameHost = *node;
    state.mNode = std::move(node);
    state.mbHost = true;
    if (!gameHost.Open(served) || !gameHost.Activate())
    {
        LogLine("gnet::host: cannot serve on ", served.Describe());
        return false;
    }
    net::Address announced = served;
    // The announcement carries the port the host reports it is listening on, in place of the one
    // that was asked for.
    announced.SetPort(gameHost.ListeningPort());
    // One port serves both ways: the announcer is bound to it, which is where find_games sends its
    // queries, and its own announcements are aimed at the same number.
    const uint16_t port = static_cast<uint16_t>(announcePort);
    gameHost.StartAnnouncing(state.mGameName, announced, QueryTarget(port, localHost), AnyUdpAddress(port));
    return true;
}

namespace
{
bool JoinAt(const net::Address& address)
{
    NetState& state = State();
    auto node = std::make_unique<GameClient>(MakeLocalHost());
    // The answer here says only whether the attempt was started; how it ends comes later, through
    // SNI::ConnectedToServer or SNI::ConnectToServerFailed.
    const bool connecting = node->Connect(address);
    state.mNode = std::move(node);
    state.mbHost = false;
    if (!connecting)
        LogLine("gnet::join: cannot connect to ", address.Describe());
    return connecting;
}
}  // namespace

bool join(const char* hostAddress, int32_t connectPort, int32_t)
{
    if (!State().mRunning || !hostAddress)
        return false;
    return JoinAt(net::Address(net::Address::Tcp, hostAddress, static_cast<uint16_t>(connectPort)));
}

bool join_found_game(int32_t foundGameIndex)
{
    NetState& state = State();
    if (!state.mRunning || foundGameIndex < 0 || static_cast<size_t>(foundGameIndex) >= state.mFoundGames.size())
        return false;
    // A copy, so the join does not depend on the list of found games, which is cleared and rebuilt
    // elsewhere.
    const net::Address address = state.mFoundGames[static_cast<size_t>(foundGameIndex)].mAddresses[1];
    return JoinAt(address);
}

// Leaves the message with the caller, whatever the result; send_to_server takes its message over
// instead.
bool send_to_client(Buffer* message, int32_t connection)
{
    NetState& state = State();
    if (!message || !NodeIsActive())
        return false;
    const uint16_t id = state.mbHost ? net::MsgClientEnvelope : net::MsgServerEnvelope;
    const net::GameEnvelope envelope(id, message->GetData(), message->GetLength());
    if (!envelope.IsValid())
    {
        LogLine("gnet: a game message of ", message->GetLength(), " bytes is too long to send");
        return false;
    }
    if (state.mbHost)
        return static_cast<net::Host&>(*state.mNode).SendToClient(envelope, connection);
    // A client's one link is numbered -1; with another number nothing is sent.
    return connection == -1 && static_cast<net::Client&>(*state.mNode).SendToServer(envelope);
}

bool send_to_server(Buffer* message)
{
    // Owned from the first line, so the message is freed on every way out, also when it is
    // refused.
    std::unique_ptr<Buffer> owned(message);
    NetState& state = State();
    if (!owned || !NodeIsActive() || state.mbHost)
        return false;
    const net::GameEnvelope envelope(net::MsgClientEnvelope, owned->GetData(), owned->GetLength());
    return envelope.IsValid() && static_cast<net::Client&>(*state.mNode).SendToServer(envelope);
}

namespace
{
// The connection behind a number, or null when the node is not active. A host looks the number up
// among its clients; a joining machine knows only -1, the host.
const net::Connection* LinkTo(int32_t connection)
{
    NetState& state = State();
    if (!NodeIsActive())
        return nullptr;
    if (state.mbHost)
        return static_cast<net::Host&>(*state.mNode).GetClientConnection(connection);
    if (connection == -1)
        return static_cast<net::Client&>(*state.mNode).GetServerConnection();
    return nullptr;
}
}  // namespace

// When false is returned, `out` and `in` keep what they held.
bool traffic(int32_t connection, uint64_t& out, uint64_t& in)
{
    const net::Connection* link = LinkTo(connection);
    if (!link)
        return false;
    out = link->BytesOut();
    in = link->BytesIn();
    return true;
}

uint32_t waiting_bytes(int32_t connection)
{
    const net::Connection* link = LinkTo(connection);
    // A result of 0 can mean an empty queue or no such connection; traffic tells the two apart.
    return link ? link->WaitingBytes() : 0;
}

void update()
{
    NetState& state = State();
    // A marked shutdown takes the whole call: the lost node gets no further update.
    if (state.mShutdownPending)
    {
        shutdown();
        // Cleared here as well, because shutdown returns early when the network is not running and
        // would leave the mark standing.
        state.mShutdownPending = false;
        return;
    }
    if (!state.mRunning)
        return;
    if (NodeIsActive())
        state.mNode->Update();
    // The node is asked again, since its own Update may have ended it. The due states and renames
    // come after that Update, so they take in what this call's messages changed.
    if (state.mbHost && NodeIsActive())
        if (RealServer* server = GetDecidingServer())
        {
            server->SendDueThingStates();
            server->ApplyDueRenames();
        }
    if (state.mBrowser && state.mBrowser->IsActive())
        state.mBrowser->Update();
}

// Works the connections alone. The announcer, the browser and the server's due work are left to
// update, and unlike update it does not ask whether the node is active.
void flush()
{
    NetState& state = State();
    if (!state.mRunning || !state.mNode)
        return;
    if (state.mbHost)
        static_cast<net::Host&>(*state.mNode).UpdateWithoutDispatch();
    else
        static_cast<net::Client&>(*state.mNode).UpdateWithoutDispatch();
}

void mark_disconnected()
{
    State().mShutdownPending = true;
}

void shutdown()
{
    NetState& state = State();
    // A second call finds mRunning false and does nothing, so NetCleanup is not repeated.
    if (!state.mRunning)
        return;
    LogLine("gnet::shutdown, shutting down");
    state.mShutdownPending = false;
    // Before NetCleanup, so the node closes its connections while the network is still up.
    CloseNode();
    CopyName(state.mPlayerName, nullptr);
    CopyName(state.mGameName, nullptr);
    state.mRunning = false;
    net::NetCleanup();
}

// Asks for a node, not for an active one: a joining machine that is still connecting counts, and
// so does one that lost its host, until the marked shutdown is done.
bool is_network_game()
{
    const NetState& state = State();
    return state.mRunning && state.mNode != nullptr;
}

// mbHost keeps its last value after the node is closed, so it is believed only together with a
// node.
bool is_host()
{
    return is_network_game() && State().mbHost;
}

uint16_t host_port()
{
    return is_host() ? static_cast<net::Host&>(*State().mNode).ListeningPort() : 0;
}

// Null on a joining machine and outside a network game, since only a host keeps a log for each
// machine.
LimitedLog* connection_log(int32_t connection)
{
    return is_host() ? &static_cast<net::Host&>(*State().mNode).MachineLog(connection) : nullptr;
}

bool find_games(int32_t queryPeriodMs, int32_t announcePort)
{
    NetState& state = State();
    if (!state.mRunning)
        return false;
    const net::LocalHost localHost = MakeLocalHost();
    state.mFoundGames.clear();
    // Port 0 lets the system pick a free one, so a search does not compete for the announce port
    // with a host on the same machine.
    state.mBrowser = std::make_unique<net::GameBrowser>(
        kGameByte, QueryTarget(static_cast<uint16_t>(announcePort), localHost), AnyUdpAddress(0), localHost);
    // Zero or a negative period becomes 0, which keep_finding_games takes as never asking again.
    state.mQueryPeriodMs = queryPeriodMs > 0 ? static_cast<uint32_t>(queryPeriodMs) : 0;
    // The period runs from here: with 5000, keep_finding_games first asks after five seconds.
    state.mLastQueryMs = platform::ClockMs();
    if (!state.mBrowser->IsValid())
        LogLine("gnet::find_games: cannot look for games");
    return true;
}

void keep_finding_games()
{
    NetState& state = State();
    if (!state.mRunning || !state.mBrowser || !state.mBrowser->IsActive() || state.mQueryPeriodMs == 0)
        return;
    const uint32_t now = platform::ClockMs();
    // The unsigned difference stays right when the clock wraps: from 4294967290 to 10 it is 16 ms.
    if (now - state.mLastQueryMs < state.mQueryPeriodMs)
        return;
    state.mLastQueryMs = now;
    state.mBrowser->Query();
}

// Ends the search but leaves the found games listed, so they can still be shown and joined.
void stop_finding_games()
{
    NetState& state = State();
    if (state.mBrowser)
        state.mBrowser->Stop();
    state.mBrowser.reset();
}

// Rebuilds the list from the browser's directory, so an index from an earlier poll may now mean
// another game. Without a browser the list stays as it was.
void poll_found_games()
{
    NetState& state = State();
    if (!state.mBrowser)
        return;
    state.mBrowser->ClearChanged();
    state.mFoundGames.clear();
    // In the directory's order, but a machine's second game after every machine's first, and so on: the
    // top of the page shows a game of each machine, whatever ports one of them answers from.
    std::vector<const net::Address*> senders;
    for (const auto& entry : state.mBrowser->Directory())
    {
        const net::FoundGameRecord& record = entry.second;
        FoundGame game;
        game.mGame = record.mGame;
        game.mName = record.mName;
        for (int i = 0; i < 3; ++i)
            game.mAddresses[i] = record.mAddresses[i];
        // Counts the earlier entries of the same sender: entries from A, A and B get the turns 0,
        // 1 and 0.
        game.mTurn = static_cast<int>(std::count_if(senders.begin(), senders.end(),
                                                    [&](const net::Address* earlier)
                                                    { return *earlier == entry.first; }));
        // Points into the directory's own entry, which holds because the directory is not changed
        // during this loop and the pointers are not used after it.
        senders.push_back(&entry.first);
        state.mFoundGames.push_back(std::move(game));
    }
    // Must be a stable sort, as entries of equal turn have to keep the directory's order: A, A, B
    // becomes A, B, A.
    std::stable_sort(state.mFoundGames.begin(), state.mFoundGames.end(),
                     [](const FoundGame& a, const FoundGame& b) { return a.mTurn < b.mTurn; });
}

uint32_t found_game_count()
{
    return static_cast<uint32_t>(State().mFoundGames.size());
}

bool found_game_name(uint32_t index, String& name)
{
    const NetState& state = State();
    // An index past the end leaves `name` untouched, so the caller must look at the result.
    if (index >= state.mFoundGames.size())
        return false;
    name = String(state.mFoundGames[index].mName.c_str());
    return true;
}

bool found_game_address(uint32_t index, String& host, int32_t& port)
{
    const NetState& state = State();
    if (index >= state.mFoundGames.size())
        return false;
    // Slot 1 again, so the address shown is the one that join_found_game uses.
    const net::Address& address = state.mFoundGames[index].mAddresses[1];
    host = String(address.GetHost().c_str());
    port = address.GetPort();
    return true;
}

const char* game_name()
{
    // The pointer leads into NetState itself: shutdown blanks the text and the next startup
    // overwrites it, so a caller that needs it longer must copy it.
    return State().mGameName;
}

const char* player_name()
{
    return State().mPlayerName;
}
}  // namespace gnet

namespace SNI
{
void UserDisconnected(int32_t id)
{
    LimitedLine(gnet::connection_log(id), "SNI::UserDisconnected ", id);
    if (RealServer* server = GetDecidingServer())
        server->OnPlayerDropped(static_cast<uint32_t>(id));
}

void MessageFromServer(const uint8_t* bytes, uint16_t length)
{
    // An empty message has not even a type byte, and without a server there is nobody to take it.
    if (length == 0 || !gServer)
        return;
    // Lives only for this call, so a server that wants to keep the message has to copy it.
    Buffer message(bytes, length);
    // The host's link has the number -1, which arrives as 4294967295 in the unsigned parameter.
    gServer->ReceiveMessage(&message, static_cast<uint32_t>(-1));
}

void MessageFromClient(int32_t id, const uint8_t* bytes, uint16_t length)
{
    if (length == 0 || !gServer)
        return;
    Buffer message(bytes, length);
    gServer->ReceiveMessage(&message, static_cast<uint32_t>(id));
}

void DisconnectedFromServer()
{
    if (!gServer)
        return;
    LogLine("SNI:: We have disconnected to server");
    // Only a FakeServer has a host to lose. It is told while the node still exists, as the mark
    // below takes effect at the next update.
    if (auto* fake = dynamic_cast<FakeServer*>(gServer))
        fake->OnServerDisconnected();
    gnet::mark_disconnected();
}

void ConnectedToServer()
{
    LogLine("SNI:: We have connected to server");
    if (auto* fake = dynamic_cast<FakeServer*>(gServer))
        fake->OnConnected();
}

void ConnectToServerFailed()
{
    ServerContext& game = TheServerContext();
    if (game.mStateMachine)
    {
        const int state = game.mStateMachine->GetState();
        // Only a machine still loading its way into the game gets the error screen; in another
        // state the failure is just logged and the network shut down.
        if (state == ClientLoading || state == ServerScenarioLoad)
        {
            // The text first: the error screen logs it as it is entered.
            game.mErrorText = GetLocalizedString("ERR_TCPIPJoinGame");
            game.mStateMachine->SetState(ErrorScreen, true);
        }
    }
    LogLine("SNI:: We have failed to connect to server");
    // The dead connection goes at the next network update, not inside its own callback.
    gnet::mark_disconnected();
}
}  // namespace SNI
