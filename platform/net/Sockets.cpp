/*
 * Thin layer over the system's IPv4 socket calls that turns their return values and errno into
 * SocketResult. Sockets are made non-blocking when opened or accepted, so a transfer that cannot
 * go on gives WouldBlock and the caller comes back later. A stream client opens, then repeats
 * Connect until it gives Ok; a server opens, binds, listens and polls Accept. Datagram sockets go
 * through SendTo and ReceiveFrom instead. The handles are plain numbers with no owner, so whoever
 * holds one must pass it to CloseSocket.
 */
#include "platform/net/Sockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace platform::net
{
namespace
{
// Only the port changes byte order: an Endpoint keeps its address in network order already, so
// swapping that too would reach another host.
sockaddr_in ToSockaddr(const Endpoint& endpoint)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.mPort);
    address.sin_addr.s_addr = endpoint.mAddress;
    return address;
}

Endpoint FromSockaddr(const sockaddr_in& address)
{
    return Endpoint{address.sin_addr.s_addr, ntohs(address.sin_port)};
}

bool SetNonBlocking(SocketHandle socket)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    return flags >= 0 && fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool SetOption(SocketHandle socket, int level, int name)
{
    const int on = 1;
    return setsockopt(socket, level, name, &on, sizeof(on)) == 0;
}

// Takes the error as a value, so it must be handed errno before another system call can change it.
// An interrupted call counts as WouldBlock: nothing was moved and the caller simply tries again.
SocketResult FromErrno(int error)
{
    switch (error)
    {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two codes differ; where they are one value, a second case label for
    // it would be an error.
    case EWOULDBLOCK:
#endif
    case EINTR: return SocketResult::WouldBlock;
    case EINPROGRESS:
    case EALREADY: return SocketResult::InProgress;
    case ECONNREFUSED:
    case ETIMEDOUT:
    case EHOSTUNREACH: return SocketResult::Refused;
    case ENETUNREACH: return SocketResult::Unreachable;
    case ECONNRESET:
    case EPIPE: return SocketResult::PeerClosed;
    default: return SocketResult::Failed;
    }
}

SocketHandle Open(int type, int protocol)
{
    // Close-on-exec keeps the handle from leaking into programs this process starts, which would
    // hold the port or connection open.
    const SocketHandle handle = ::socket(AF_INET, type | SOCK_CLOEXEC, protocol);
    if (handle < 0)
        return kNoSocket;
    if (!SetNonBlocking(handle))
    {
        ::close(handle);
        return kNoSocket;
    }
    return handle;
}
}  // namespace

bool ParseDotted(const char* text, uint32_t& address)
{
    in_addr parsed{};
    // inet_pton takes just the full four-part decimal form, so a short form such as "127.1" is
    // refused. On failure `address` keeps its old value.
    if (!text || inet_pton(AF_INET, text, &parsed) != 1)
        return false;
    address = parsed.s_addr;
    return true;
}

std::string FormatDotted(uint32_t address)
{
    in_addr value{};
    value.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    if (!inet_ntop(AF_INET, &value, text, sizeof(text)))
        return std::string();
    return text;
}

bool LookUpName(const char* name, uint32_t& address)
{
    if (!name || !*name)
        return false;
    // With no socket type given, the list may hold the same address several times; that does no
    // harm, as the first IPv4 entry wins.
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return false;
    bool ok = false;
    for (addrinfo* entry = found; entry; entry = entry->ai_next)
    {
        if (entry->ai_family == AF_INET && entry->ai_addrlen >= sizeof(sockaddr_in))
        {
            address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
            ok = true;
            break;
        }
    }
    // The list belongs to the resolver and must be given back on the path with no match too; the
    // address was copied out before this.
    freeaddrinfo(found);
    return ok;
}

std::string LocalHostName()
{
    char name[256] = {};
    // One byte is held back so that the zeroed buffer stays terminated even when the name fills
    // it.
    if (gethostname(name, sizeof(name) - 1) != 0)
        return std::string();
    return name;
}

SocketHandle OpenTcpSocket(bool noDelay)
{
    const SocketHandle handle = Open(SOCK_STREAM, IPPROTO_TCP);
    if (handle != kNoSocket && noDelay && !SetOption(handle, IPPROTO_TCP, TCP_NODELAY))
    {
        ::close(handle);
        return kNoSocket;
    }
    return handle;
}

SocketHandle OpenUdpSocket(bool broadcast)
{
    const SocketHandle handle = Open(SOCK_DGRAM, IPPROTO_UDP);
    if (handle != kNoSocket && broadcast && !SetOption(handle, SOL_SOCKET, SO_BROADCAST))
    {
        ::close(handle);
        return kNoSocket;
    }
    if (handle != kNoSocket)
    {
        // Each datagram tells the local address it arrived at; room for a burst of datagrams (the
        // system may give less).
        SetOption(handle, IPPROTO_IP, IP_PKTINFO);
        // A refusal of either option does not fail the open: without the packet info, ReceiveFrom
        // leaves `arrivedAt` at 0.
        const int receiveBytes = kUdpReceiveBufferBytes;
        setsockopt(handle, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof(receiveBytes));
    }
    return handle;
}

void CloseSocket(SocketHandle socket)
{
    if (socket != kNoSocket)
        ::close(socket);
}

SocketResult Bind(SocketHandle socket, const Endpoint& local, bool reuse)
{
    // The option acts on the bind that follows, so it has to be set first.
    if (reuse && !SetOption(socket, SOL_SOCKET, SO_REUSEADDR))
        return SocketResult::Failed;
    const sockaddr_in address = ToSockaddr(local);
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0)
        return FromErrno(errno);
    return SocketResult::Ok;
}

SocketResult Listen(SocketHandle socket, int backlog)
{
    return ::listen(socket, backlog) == 0 ? SocketResult::Ok : FromErrno(errno);
}

SocketResult Accept(SocketHandle listener, SocketHandle& accepted)
{
    accepted = kNoSocket;
    // An accepted socket does not take over the listener's non-blocking mode on Linux, so both
    // flags are asked for here, in the same step that creates the handle.
    const SocketHandle handle = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (handle < 0)
    {
        const SocketResult result = FromErrno(errno);
        // A connection that went away before it was taken is not the listener's failure.
        return result == SocketResult::PeerClosed || errno == ECONNABORTED ? SocketResult::WouldBlock : result;
    }
    SetOption(handle, IPPROTO_TCP, TCP_NODELAY);
    accepted = handle;
    return SocketResult::Ok;
}

// Meant to be called again with the same peer until the result is no longer InProgress. The first
// call usually gives EINPROGRESS, calls during the handshake EALREADY, and once it is done connect
// returns 0 or EISCONN, both of which become Ok. A failed attempt comes back as its own error,
// either from connect or from the pending socket error.
SocketResult Connect(SocketHandle socket, const Endpoint& peer)
{
    const sockaddr_in address = ToSockaddr(peer);
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
        return SocketResult::Ok;
    const int error = errno;
    if (error == EISCONN)
        return SocketResult::Ok;
    if (error == EINPROGRESS || error == EALREADY)
    {
        // A finished attempt reports its error through the socket.
        int pending = 0;
        socklen_t size = sizeof(pending);
        // Reading SO_ERROR also clears it, so an error found here must be turned into a result at
        // once; a later call would not see it.
        if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &pending, &size) == 0 && pending != 0)
            return pending == EINPROGRESS || pending == EALREADY ? SocketResult::InProgress : SocketResult::Refused;
        return SocketResult::InProgress;
    }
    const SocketResult result = FromErrno(error);
    // An interrupted connect goes on in the background, so what FromErrno calls WouldBlock is
    // still an attempt under way.
    return result == SocketResult::WouldBlock ? SocketResult::InProgress : result;
}

// The system may take only part of the data: with 1000 bytes offered and 600 taken, the result is
// Ok with `count` 600, and the caller must send the other 400 itself.
SocketResult Send(SocketHandle socket, const void* data, size_t length, size_t& count)
{
    count = 0;
    const ssize_t sent = ::send(socket, data, length, MSG_NOSIGNAL);
    if (sent < 0)
        return FromErrno(errno);
    count = static_cast<size_t>(sent);
    return SocketResult::Ok;
}

SocketResult Receive(SocketHandle socket, void* data, size_t length, size_t& count)
{
    count = 0;
    const ssize_t got = ::recv(socket, data, length, 0);
    if (got < 0)
        return FromErrno(errno);
    // Zero bytes mark the end of the stream. A `length` of 0 would also read nothing and look like
    // a close, so the caller must offer some room.
    if (got == 0)
        return SocketResult::PeerClosed;
    count = static_cast<size_t>(got);
    return SocketResult::Ok;
}

size_t UnsentBytes(SocketHandle socket)
{
    int unsent = 0;
    if (socket == kNoSocket || ::ioctl(socket, SIOCOUTQNSD, &unsent) != 0 || unsent < 0)
        return 0;
    return static_cast<size_t>(unsent);
}

bool LimitReceiveBuffer(SocketHandle socket, int bytes)
{
    return socket != kNoSocket && setsockopt(socket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof(bytes)) == 0;
}

SocketResult SendTo(SocketHandle socket, const Endpoint& to, const void* data, size_t length, size_t& count)
{
    count = 0;
    const sockaddr_in address = ToSockaddr(to);
    const ssize_t sent = ::sendto(socket, data, length, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                                  sizeof(address));
    if (sent < 0)
        return FromErrno(errno);
    count = static_cast<size_t>(sent);
    return SocketResult::Ok;
}

// Uses recvmsg because it also delivers the flag for a cut datagram and the control data with the
// local address. Ok with a `count` of 0 is an empty datagram, not a close as it is for a stream.
SocketResult ReceiveFrom(SocketHandle socket, void* data, size_t length, size_t& count, Endpoint& from,
                         bool& truncated, uint32_t* arrivedAt)
{
    count = 0;
    truncated = false;
    if (arrivedAt)
        *arrivedAt = 0;
    sockaddr_in address{};
    iovec part{data, length};
    // Read through cmsghdr pointers below, hence the alignment; CMSG_SPACE adds the room for the
    // header and padding around the payload.
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(in_pktinfo))];
    msghdr header{};
    header.msg_name = &address;
    header.msg_namelen = sizeof(address);
    header.msg_iov = &part;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof(control);
    const ssize_t got = ::recvmsg(socket, &header, 0);
    if (got < 0)
        return FromErrno(errno);
    from = FromSockaddr(address);
    truncated = (header.msg_flags & MSG_TRUNC) != 0;
    // Keeps `count` within the caller's buffer: a 1500-byte datagram read with `length` 512 gives
    // 512 and `truncated` set.
    count = static_cast<size_t>(got) > length ? length : static_cast<size_t>(got);
    if (arrivedAt)
    {
        for (cmsghdr* item = CMSG_FIRSTHDR(&header); item; item = CMSG_NXTHDR(&header, item))
        {
            if (item->cmsg_level != IPPROTO_IP || item->cmsg_type != IP_PKTINFO)
                continue;
            in_pktinfo info{};
            // Copied out bytewise, as the payload need not be aligned for an in_pktinfo.
            std::memcpy(&info, CMSG_DATA(item), sizeof(info));
            // The local address a reply from this socket would come from: the interface's own,
            // also for a broadcast.
            *arrivedAt = info.ipi_spec_dst.s_addr;
        }
    }
    return SocketResult::Ok;
}

// After a bind to port 0 this is how to learn which port the system chose.
bool LocalEndpoint(SocketHandle socket, Endpoint& local)
{
    sockaddr_in address{};
    socklen_t size = sizeof(address);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    local = FromSockaddr(address);
    return true;
}

// Gives false on a socket that has no peer, such as a connect that is still under way.
bool PeerEndpoint(SocketHandle socket, Endpoint& peer)
{
    sockaddr_in address{};
    socklen_t size = sizeof(address);
    if (getpeername(socket, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return false;
    peer = FromSockaddr(address);
    return true;
}
}  // namespace platform::net
