// Non-blocking IPv4 sockets: TCP streams and listeners, UDP ports with broadcast, name look-ups.
// Every call returns one of our result codes; nothing here blocks but the name look-ups.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::net
{
using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;

enum class SocketResult
{
    Ok,
    WouldBlock,   // try again later
    InProgress,   // a connect still under way
    PeerClosed,   // the other end closed the stream
    Refused,      // the connect was refused or could not reach the peer
    Unreachable,  // no route to the destination
    Failed,       // any other error
};

// An IPv4 endpoint: the address in network byte order, the port in host order.
struct Endpoint
{
    uint32_t mAddress = 0;
    uint16_t mPort = 0;
};

constexpr uint32_t kBroadcastAddress = 0xFFFFFFFFu;

// Dotted text to an address; false when the text is not a dotted IPv4 address.
bool ParseDotted(const char* text, uint32_t& address);
// The dotted text of an address.
std::string FormatDotted(uint32_t address);
// A forward look-up of a name (IPv4 only); false when none is found.
bool LookUpName(const char* name, uint32_t& address);
// The machine's host name; empty when it cannot be found.
std::string LocalHostName();

// A new non-blocking socket; kNoSocket on failure.
SocketHandle OpenTcpSocket(bool noDelay);
SocketHandle OpenUdpSocket(bool broadcast);
void CloseSocket(SocketHandle socket);

// Binds; `reuse` allows a listener or a shared UDP port to be bound again at once.
SocketResult Bind(SocketHandle socket, const Endpoint& local, bool reuse);
SocketResult Listen(SocketHandle socket, int backlog);
// A pending connection as a non-blocking socket with no send delay; WouldBlock when none waits.
SocketResult Accept(SocketHandle listener, SocketHandle& accepted);
// Starts or polls a connect: Ok once connected, InProgress while under way.
SocketResult Connect(SocketHandle socket, const Endpoint& peer);

// Stream transfer; `count` is what moved. A send never raises a signal for a vanished peer.
SocketResult Send(SocketHandle socket, const void* data, size_t length, size_t& count);
SocketResult Receive(SocketHandle socket, void* data, size_t length, size_t& count);
// What a stream's socket still holds that has not gone out on the wire yet (the system grows this buffer to
// megabytes for a slow reader); what is on its way to the peer is not counted. 0 when it cannot tell.
size_t UnsentBytes(SocketHandle socket);
// Asks the system to hold no more than about `bytes` that arrived and were not read yet (it adds as much
// again for its own book-keeping); before a connect this also keeps the peer's window that small, as a slow
// line does. False when refused.
bool LimitReceiveBuffer(SocketHandle socket, int bytes);
// What a UDP socket asks the system to hold of datagrams not read yet.
constexpr int kUdpReceiveBufferBytes = 1 << 20;

// Datagrams. A datagram longer than `length` is cut to it (`truncated` says so). `arrivedAt`, when
// given, receives the local address the datagram arrived at (network byte order; 0 when unknown).
SocketResult SendTo(SocketHandle socket, const Endpoint& to, const void* data, size_t length, size_t& count);
SocketResult ReceiveFrom(SocketHandle socket, void* data, size_t length, size_t& count, Endpoint& from,
                         bool& truncated, uint32_t* arrivedAt = nullptr);

bool LocalEndpoint(SocketHandle socket, Endpoint& local);
bool PeerEndpoint(SocketHandle socket, Endpoint& peer);
}  // namespace platform::net
