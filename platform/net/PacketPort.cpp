/*
 * Reads and writes whole link-layer frames through a packet socket tied to one interface. Open
 * binds the socket and makes it non-blocking, so a caller waits with WaitReadable on Handle() and
 * then calls Receive until it gives false.
 */
#include "platform/net/PacketPort.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform::net
{
PacketPort::~PacketPort()
{
    if (mSocket >= 0)
        ::close(mSocket);
}

bool PacketPort::Open(const char* interfaceName)
{
    const unsigned index = if_nametoindex(interfaceName);
    if (index == 0)
        return false;
    mSocket = ::socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL));
    if (mSocket < 0)
        return false;
    // The protocol is in network byte order here, as in the socket call. The index confines the
    // socket to one interface; without the bind it would hear them all.
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = static_cast<int>(index);
    const int flags = fcntl(mSocket, F_GETFL, 0);
    if (::bind(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || flags < 0 ||
        fcntl(mSocket, F_SETFL, flags | O_NONBLOCK) != 0)
    {
        ::close(mSocket);
        mSocket = -1;
        return false;
    }
    return true;
}

bool PacketPort::Receive(std::vector<uint8_t>& frame)
{
    for (;;)
    {
        // Grown again on each pass, because a vector reused by the caller was cut to the length of
        // the last frame. After a false return it still has this size and holds no frame.
        frame.resize(65536);
        sockaddr_ll from{};
        socklen_t size = sizeof(from);
        const ssize_t got = ::recvfrom(mSocket, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
        if (got < 0)
            return false;
        // What this port sent comes back as outgoing: only what arrived counts.
        if (from.sll_pkttype == PACKET_OUTGOING)
            continue;
        frame.resize(static_cast<size_t>(got));
        return true;
    }
}

bool PacketPort::Send(const uint8_t* frame, size_t length)
{
    return ::send(mSocket, frame, length, 0) == static_cast<ssize_t>(length);
}

bool WaitReadable(const std::vector<int>& handles, int timeoutMs)
{
    std::vector<pollfd> polled;
    for (const int handle : handles)
        polled.push_back(pollfd{handle, POLLIN, 0});
    return ::poll(polled.data(), polled.size(), timeoutMs) > 0;
}
}  // namespace platform::net
