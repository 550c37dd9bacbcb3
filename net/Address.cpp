/*
 * Holds the host text, port and IPv4 address of a TCP/IP or UDP endpoint, compares and orders
 * endpoints, and carries them through a CommBuffer. KnownIPv4 finds the address without a query
 * where it can; Resolve goes on to the name service when that fails and keeps the result for later
 * calls. Comparisons use KnownIPv4 alone, so they do not wait for a look-up, but their outcome can
 * change once an address is resolved. LocalHost builds such addresses from the machine's own host
 * text.
 */
#include "net/Address.h"

#include "core/Debugger.h"
#include "net/CommBuffer.h"
#include "net/Transport.h"

namespace net
{
bool NetStartup()
{
    return true;
}

void NetCleanup() {}

Address::Address(int32_t kind, const char* host, uint16_t port)
{
    if ((kind != Tcp && kind != Udp) || !host)
        return;
    mKind = kind;
    mHost = host;
    mPort = port;
}

Address Address::FromEndpoint(int32_t kind, const platform::net::Endpoint& endpoint)
{
    Address address(kind, platform::net::FormatDotted(endpoint.mAddress).c_str(), endpoint.mPort);
    if (address.IsValid())
    {
        // The number is already at hand, so it is kept as resolved and a later Resolve asks no
        // name service.
        address.mIPv4 = endpoint.mAddress;
        address.mbResolved = true;
    }
    return address;
}

bool Address::KnownIPv4(uint32_t& address) const
{
    if (mbResolved)
    {
        address = mIPv4;
        return true;
    }
    if (mHost == kBroadcastText)
    {
        address = platform::net::kBroadcastAddress;
        return true;
    }
    // The broadcast value is refused here, so only the exact broadcast text above yields it. On
    // false the output may still have been written, so callers must not use it.
    return platform::net::ParseDotted(mHost.c_str(), address) && address != platform::net::kBroadcastAddress;
}

bool Address::Resolve()
{
    if (!IsValid())
        return true;
    uint32_t address = 0;
    // A kept or dotted address skips the query. A failed look-up changes no member, so a later
    // call tries again.
    if (!KnownIPv4(address) && !platform::net::LookUpName(mHost.c_str(), address))
        return false;
    mIPv4 = address;
    mbResolved = true;
    // The reverse look-up only feeds the log text; it is not worth a frozen frame.
    mbLookedUp = true;
    return true;
}

bool Address::ToEndpoint(platform::net::Endpoint& endpoint)
{
    // The validity test is needed beside Resolve, which returns true for an invalid address.
    if (!IsValid() || !Resolve())
        return false;
    endpoint.mAddress = mIPv4;
    endpoint.mPort = mPort;
    return true;
}

std::string Address::Describe() const
{
    const std::string& name = mCanonical.empty() ? mHost : mCanonical;
    switch (mKind)
    {
    case Uninitialized: return "Uninitialized Address";
    case Tcp: return "TCP/IP address of " + name + " Port " + std::to_string(mPort);
    case Udp: return "UDP address of " + name + " Port " + std::to_string(mPort);
    default: return "Illegal Address";
    }
}

bool Address::operator==(const Address& other) const
{
    if (!IsValid() || !other.IsValid())
        return false;
    uint32_t a = 0;
    uint32_t b = 0;
    // With only one side known, no query is made and the host texts decide: a name and the dotted
    // form of its address stay unequal until the name is resolved.
    if (KnownIPv4(a) && other.KnownIPv4(b))
        return a == b;
    return mHost == other.mHost;
}

bool Address::SameEndpoint(const Address& other) const
{
    return mKind == other.mKind && mPort == other.mPort && *this == other;
}

namespace
{
// The first network byte is the least significant.
uint32_t OrderValue(uint32_t networkOrder)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&networkOrder);
    return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
           (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}
}  // namespace

bool Address::operator<(const Address& other) const
{
    const bool valid = IsValid();
    const bool otherValid = other.IsValid();
    // Two invalid addresses give false both ways and so rank as equivalent, although operator==
    // calls them unequal.
    if (!valid || !otherValid)
        return !valid && otherValid;
    if (mKind != other.mKind)
        return mKind < other.mKind;
    if (mPort != 0 && other.mPort != 0 && mPort != other.mPort)
        return mPort < other.mPort;
    uint32_t a = 0;
    uint32_t b = 0;
    const bool knownA = KnownIPv4(a);
    const bool knownB = other.KnownIPv4(b);
    if (knownA != knownB)
        return knownA;
    if (knownA && a != b)
        return OrderValue(a) < OrderValue(b);
    return mHost < other.mHost;
}

bool Address::Write(CommBuffer& buffer) const
{
    if (mKind != Uninitialized && mKind != Tcp && mKind != Udp)
        return false;
    if (!buffer.WriteU8(static_cast<uint8_t>(mKind)))
        return false;
    // An uninitialised address is the kind byte alone, and Read stops at the same point.
    if (mKind == Uninitialized)
        return true;
    const bool withCanonical = mbLookedUp && !mCanonical.empty();
    bool ok = buffer.WriteString(mHost) && buffer.WriteU16(mPort) && buffer.WriteU8(mbResolved ? 1 : 0);
    if (ok && mbResolved)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&mIPv4);
        for (int i = 0; i < 4 && ok; ++i)
            ok = buffer.WriteU8(bytes[i]);
    }
    ok = ok && buffer.WriteU8(mbLookedUp ? 1 : 0) && buffer.WriteU8(withCanonical ? 1 : 0);
    if (ok && withCanonical)
        ok = buffer.WriteString(mCanonical);
    return ok;
}

bool Address::Read(CommBuffer& buffer)
{
    *this = Address();
    uint8_t kind = 0;
    // A bad kind or flag returns false without setting the buffer's own error, so callers must
    // test this result and not just HasError.
    if (!buffer.ReadU8(kind) || kind > Udp)
        return false;
    if (kind == Uninitialized)
        return true;
    // Fields gather in a local that replaces this object only once all have been read, so a
    // failure midway leaves the uninitialised state set above.
    Address read;
    read.mKind = kind;
    uint8_t resolved = 0;
    uint8_t lookedUp = 0;
    uint8_t withCanonical = 0;
    if (!buffer.ReadString(read.mHost, kMaxHostText) || !buffer.ReadU16(read.mPort) || !buffer.ReadU8(resolved) ||
        resolved > 1)
        return false;
    if (resolved)
    {
        uint8_t bytes[4];
        for (uint8_t& byte : bytes)
            if (!buffer.ReadU8(byte))
                return false;
        auto* target = reinterpret_cast<uint8_t*>(&read.mIPv4);
        for (int i = 0; i < 4; ++i)
            target[i] = bytes[i];
        read.mbResolved = true;
    }
    if (!buffer.ReadU8(lookedUp) || lookedUp > 1 || !buffer.ReadU8(withCanonical) || withCanonical > 1)
        return false;
    if (withCanonical && !buffer.ReadString(read.mCanonical, kMaxHostText))
        return false;
    read.mbLookedUp = lookedUp != 0;
    *this = std::move(read);
    return true;
}

LocalHost::LocalHost(bool offersUdp) : mbOffersUdp(offersUdp)
{
    mHostText = platform::net::LocalHostName();
    if (mHostText.empty())
        LogLine("gnet: Unable to find a hostname for the local machine");
}

LocalHost::LocalHost(bool offersUdp, const char* hostText) : mHostText(hostText ? hostText : ""), mbOffersUdp(offersUdp)
{
}

Address LocalHost::GetTcpAddress(uint16_t port) const
{
    Address address(Address::Tcp, mHostText.c_str(), port);
    // The result is not tested: if the look-up fails, the caller gets a valid address that is
    // still unresolved. The UDP forms below are returned without any look-up.
    address.Resolve();
    return address;
}

Address LocalHost::GetUdpAddress(uint16_t port) const
{
    return Address(Address::Udp, mHostText.c_str(), port);
}

Address LocalHost::GetBroadcastAddress(uint16_t port) const
{
    return Address(Address::Udp, Address::kBroadcastText, port);
}

std::unique_ptr<TcpListener> LocalHost::CreateListener(const Address& address) const
{
    // Null means just an invalid address; whether the listener could open is not tested here.
    if (!address.IsValid())
        return nullptr;
    return std::make_unique<TcpListener>(address);
}
}  // namespace net
