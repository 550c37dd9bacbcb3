// Raw Ethernet frames on one network interface (Linux packet sockets), for test machinery that stands
// between machines as a switch would. Opening one needs the rights to capture.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform::net
{
class PacketPort
{
public:
    PacketPort() = default;
    ~PacketPort();
    PacketPort(const PacketPort&) = delete;
    PacketPort& operator=(const PacketPort&) = delete;

    // Every frame that arrives at the named interface; false when it cannot be opened.
    bool Open(const char* interfaceName);
    // The next frame that arrived (not one this port sent); false when none waits.
    bool Receive(std::vector<uint8_t>& frame);
    bool Send(const uint8_t* frame, size_t length);
    int Handle() const { return mSocket; }

private:
    int mSocket = -1;
};

// Waits at most `timeoutMs` until one of the handles can be read; false when none can.
bool WaitReadable(const std::vector<int>& handles, int timeoutMs);
}  // namespace platform::net
