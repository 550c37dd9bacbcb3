/*
 * Plays both ends of a game search over loopback UDP. CaptureAnnouncements records real announcer
 * datagrams, and SplitBrowserInput and JoinBrowserInput convert between datagram lists and flat
 * input. PrepareGameBrowser opens the long-lived sockets and points the game's announce port at
 * one of them; RunGameBrowser depends on that, waits there for the search's query, and sends the
 * datagrams to the address it came from. Each run starts and shuts down the network itself, while
 * the sockets stay open between runs.
 */
#include "fuzz/support/GameBrowserRun.h"

#include <algorithm>
#include <array>
#include <functional>
#include <string>

#include "app/Game.h"
#include "core/Settings.h"
#include "frontend/Menu.h"
#include "frontend/NetworkScreens.h"
#include "net/Discovery.h"
#include "platform/net/Sockets.h"
#include "server/NetGlue.h"

namespace fuzz
{
namespace
{
namespace pn = platform::net;

constexpr std::size_t kMaxDatagrams = 16;
constexpr int kSenders = 4;

pn::SocketHandle gAnnouncePort = pn::kNoSocket;       // where the search sends its query
std::array<pn::SocketHandle, kSenders> gSenders{};  // 127.0.0.1 .. 127.0.0.4

// Gives a UDP socket bound to the dotted address, or kNoSocket when parsing, opening or binding
// fails. No port is picked here, so callers that need it ask LocalEndpoint. The caller owns the
// socket.
pn::SocketHandle OpenBound(const char* dotted)
{
    pn::Endpoint local;
    if (!pn::ParseDotted(dotted, local.mAddress))
        return pn::kNoSocket;
    const pn::SocketHandle socket = pn::OpenUdpSocket(false);
    if (socket == pn::kNoSocket)
        return socket;
    if (pn::Bind(socket, local, false) != pn::SocketResult::Ok)
    {
        // The caller never sees this handle after a failed bind, so it has to be closed here.
        pn::CloseSocket(socket);
        return pn::kNoSocket;
    }
    return socket;
}

// Reads away what waits on the socket.
void DropWaiting(pn::SocketHandle socket)
{
    char bytes[2048];
    std::size_t count = 0;
    pn::Endpoint from;
    bool truncated = false;
    while (pn::ReceiveFrom(socket, bytes, sizeof(bytes), count, from, truncated) == pn::SocketResult::Ok)
    {
    }
}
}  // namespace

std::vector<std::string> CaptureAnnouncements(const std::string& gameName)
{
    std::vector<std::string> caught;
    const pn::SocketHandle listener = OpenBound("127.0.0.1");
    pn::Endpoint local;
    if (listener == pn::kNoSocket || !pn::LocalEndpoint(listener, local) || !net::NetStartup())
    {
        pn::CloseSocket(listener);
        return caught;
    }
    const net::LocalHost localHost(true, "127.0.0.1");
    const net::Address served = localHost.GetTcpAddress(2346);
    const net::Address addresses[3] = {net::Address(), served, served};
    // Runs the step and polls the listener, up to 100 times, and stops at the first datagram. One
    // call therefore adds at most one entry, and none if nothing arrives.
    const auto catchOne = [&](const std::function<void()>& step)
    {
        for (int attempt = 0; attempt < 100; ++attempt)
        {
            step();
            char bytes[4096];
            std::size_t count = 0;
            pn::Endpoint from;
            bool truncated = false;
            if (pn::ReceiveFrom(listener, bytes, sizeof(bytes), count, from, truncated) == pn::SocketResult::Ok)
            {
                caught.emplace_back(bytes, count);
                return;
            }
        }
    };
    {
        // The announcer's destination is the listener's own port, so what it sends comes straight
        // back here.
        net::GameAnnouncer announcer(gnet::kGameByte, gameName, addresses,
                                     net::Address(net::Address::Udp, "127.0.0.1", local.mPort),
                                     localHost.GetUdpAddress(0), localHost);
        catchOne([&announcer] { announcer.Update(); });
        // Stop is called once, outside the retries; the empty step after it only polls for the
        // goodbye.
        announcer.Stop();
        catchOne([] {});
    }
    pn::CloseSocket(listener);
    return caught;
}

// Accepts any bytes. For example 06 02 00 68 69 03 gives sender 6 % 4 = 2 with "hi", then sender 3
// with no bytes, because a lone last byte has no room for a length. Every pass consumes at least
// the sender byte, so the loop ends even without the datagram limit.
std::vector<BrowserDatagram> SplitBrowserInput(const std::string& input)
{
    std::vector<BrowserDatagram> datagrams;
    std::size_t at = 0;
    while (at < input.size() && datagrams.size() < kMaxDatagrams)
    {
        BrowserDatagram datagram;
        datagram.mSender = static_cast<uint8_t>(input[at]) % kSenders;
        // Used when fewer than three bytes are left: the first is the sender and whatever follows,
        // one byte at most, is the content.
        std::size_t length = input.size() - at - 1;
        if (input.size() - at >= 3)
        {
            const std::size_t given = static_cast<uint8_t>(input[at + 1]) | (static_cast<uint8_t>(input[at + 2]) << 8);
            at += 3;
            // A length beyond the end is cut to what remains, which keeps substr and the next
            // position within the input.
            length = std::min(given, input.size() - at);
        }
        else
        {
            at += 1;
        }
        datagram.mBytes = input.substr(at, length);
        at += length;
        datagrams.push_back(std::move(datagram));
    }
    return datagrams;
}

// Writes the layout SplitBrowserInput reads: sender 1 with "abc" becomes 01 03 00 61 62 63.
std::string JoinBrowserInput(const std::vector<BrowserDatagram>& datagrams)
{
    std::string input;
    for (const BrowserDatagram& datagram : datagrams)
    {
        input.push_back(static_cast<char>(datagram.mSender));
        input.push_back(static_cast<char>(datagram.mBytes.size() & 0xFF));
        input.push_back(static_cast<char>((datagram.mBytes.size() >> 8) & 0xFF));
        input += datagram.mBytes;
    }
    return input;
}

bool PrepareGameBrowser()
{
    gAnnouncePort = OpenBound("127.0.0.1");
    // A sender address that cannot be bound leaves kNoSocket in its slot and does not fail the
    // setup; RunGameBrowser skips datagrams from such a slot.
    for (int i = 0; i < kSenders; ++i)
        gSenders[static_cast<std::size_t>(i)] = OpenBound(("127.0.0." + std::to_string(i + 1)).c_str());
    pn::Endpoint local;
    if (gAnnouncePort == pn::kNoSocket || !pn::LocalEndpoint(gAnnouncePort, local))
        return false;
    Game& game = TheGame();
    if (!game.mSettings)
        game.mSettings = new Settings();  // the game's own, deleted with it
    // The port was assigned at bind time, so it is read back from the socket; RunGameBrowser
    // passes this setting to find_games.
    game.mSettings->AnnouncePort = local.mPort;
    static Menu sPage;
    if (!game.mMenu)
        game.mMenu = &sPage;
    gnet::use_loopback(true);
    return true;
}

std::vector<std::string> RunGameBrowser(const std::vector<BrowserDatagram>& datagrams)
{
    std::vector<std::string> names;
    Game& game = TheGame();
    // The network is started and shut down around each search, as the find-game page is entered and
    // left, so nothing of it outlives the input; a query the last search repeated is not this one's.
    DropWaiting(gAnnouncePort);
    // Evaluated left to right, so the search starts only after the network has started; any
    // failure shuts down and returns no names.
    if (gAnnouncePort == pn::kNoSocket || !game.mSettings || !gnet::startup("Fuzz", "Fuzz") ||
        !gnet::find_games(1000, static_cast<int32_t>(game.mSettings->AnnouncePort)))
    {
        gnet::shutdown();
        return names;
    }
    // The search's query, once sent, tells where it listens.
    pn::Endpoint browser;
    bool found = false;
    // The query may take several updates to go out, so each attempt updates once and then polls.
    // After 100 attempts without a query the datagrams are not sent and the result is empty.
    for (int attempt = 0; attempt < 100 && !found; ++attempt)
    {
        gnet::update();
        char query[2048];
        std::size_t count = 0;
        bool truncated = false;
        found = pn::ReceiveFrom(gAnnouncePort, query, sizeof(query), count, browser, truncated) ==
                pn::SocketResult::Ok;
    }
    if (found)
    {
        for (const BrowserDatagram& datagram : datagrams)
        {
            const pn::SocketHandle sender = gSenders[static_cast<std::size_t>(datagram.mSender)];
            std::size_t sent = 0;
            if (sender != pn::kNoSocket)
                pn::SendTo(sender, browser, datagram.mBytes.data(), datagram.mBytes.size(), sent);
        }
        // These updates let the search take in the datagrams before the page builds its list.
        for (int i = 0; i < 4; ++i)
            gnet::update();
        // The page lists the games on every tenth update.
        for (int i = 0; i < 10; ++i)
            UpdateNetFindGame();
        for (uint32_t n = 0; n < gnet::found_game_count(); ++n)
        {
            String name;
            if (gnet::found_game_name(n, name))
                names.emplace_back(name.CStr());
        }
    }
    // Reached whether or not a query came, so the next run can start its own search.
    gnet::stop_finding_games();
    gnet::shutdown();
    return names;
}
}  // namespace fuzz
