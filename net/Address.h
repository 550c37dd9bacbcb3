// Network endpoints: a kind (TCP/IP or UDP), a host text, a port and the IPv4 address once looked
// up; the machine's own addresses.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/net/Sockets.h"

namespace net
{
class CommBuffer;
class TcpListener;

// Start and stop of the socket layer (nothing to do on POSIX).
bool NetStartup();
void NetCleanup();

class Address
{
public:
    enum Kind : int32_t
    {
        Uninitialized = 0,
        Tcp = 1,
        Udp = 2,
    };
    // Host texts and canonical names longer than this are refused on the wire.
    static constexpr uint16_t kMaxHostText = 255;
    static constexpr const char* kBroadcastText = "255.255.255.255";

    Address() = default;
    // Uninitialised unless the kind is TCP/IP or UDP and a host text is given.
    Address(int32_t kind, const char* host, uint16_t port);
    static Address FromEndpoint(int32_t kind, const platform::net::Endpoint& endpoint);

    bool IsValid() const { return mKind == Tcp || mKind == Udp; }
    int32_t GetKind() const { return mKind; }
    const std::string& GetHost() const { return mHost; }
    uint16_t GetPort() const { return mPort; }
    void SetPort(uint16_t port) { mPort = port; }
    bool IsResolved() const { return mbResolved; }

    // Looks the IPv4 address up (a name service query for a name) and keeps it. False only when
    // the look-up fails; true for an invalid address.
    bool Resolve();
    // The IPv4 address without asking any name service: the kept one, the broadcast text, or a
    // dotted host text.
    bool KnownIPv4(uint32_t& address) const;
    // The socket endpoint; looks the address up first when needed.
    bool ToEndpoint(platform::net::Endpoint& endpoint);

    std::string Describe() const;

    // Both valid; equal IPv4 addresses when both are known, else equal host texts. Kind and port
    // do not count.
    bool operator==(const Address& other) const;
    // An uninitialised address first, TCP/IP before UDP, then port, known before unknown, IPv4,
    // host text.
    bool operator<(const Address& other) const;
    // Kind, IPv4 (or text) and port all equal.
    bool SameEndpoint(const Address& other) const;

    bool Write(CommBuffer& buffer) const;
    // False, leaving the address uninitialised, for a bad kind, an over-long text or a short field.
    bool Read(CommBuffer& buffer);

private:
    int32_t mKind = Uninitialized;
    std::string mHost;
    std::string mCanonical;
    bool mbLookedUp = false;
    bool mbResolved = false;
    uint16_t mPort = 0;
    uint32_t mIPv4 = 0;
};

// Orders addresses for maps.
struct AddressLess
{
    bool operator()(const Address& a, const Address& b) const { return a < b; }
};

// The machine's own addresses: its host text with the TCP/IP, UDP and broadcast forms.
class LocalHost
{
public:
    explicit LocalHost(bool offersUdp = true);
    // A given host text in place of the machine's name (a test on one address of the loopback).
    LocalHost(bool offersUdp, const char* hostText);

    Address GetTcpAddress(uint16_t port) const;
    Address GetUdpAddress(uint16_t port) const;
    Address GetBroadcastAddress(uint16_t port) const;
    const std::string& GetHostText() const { return mHostText; }
    bool OffersUdp() const { return mbOffersUdp; }
    std::unique_ptr<TcpListener> CreateListener(const Address& address) const;

private:
    std::string mHostText;
    bool mbOffersUdp = true;
};
}  // namespace net
