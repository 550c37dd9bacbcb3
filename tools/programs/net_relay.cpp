// A switch of the network tests' own between machines in network namespaces: every Ethernet frame that
// arrives at one of its interfaces goes out of all the others after a delay; UDP datagrams are also
// dropped at a rate, TCP segments only delayed.
//   net_relay <stop file> <delay ms> <UDP drop per mille> <seed> <interface>...
// It runs until the stop file exists, then prints what it forwarded and dropped.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <random>
#include <vector>

#include "platform/net/PacketPort.h"

namespace
{
struct Pending
{
    int64_t mDueUs = 0;
    size_t mFrom = 0;
    std::vector<uint8_t> mFrame;
};

int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// An IPv4 frame (no VLAN tag) carrying UDP.
bool IsUdp(const std::vector<uint8_t>& frame)
{
    return frame.size() >= 34 && frame[12] == 0x08 && frame[13] == 0x00 && frame[23] == 17;
}

uint32_t SumWords(const uint8_t* bytes, size_t length, uint32_t sum)
{
    for (size_t i = 0; i + 1 < length; i += 2)
        sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (length & 1)
        sum += static_cast<uint32_t>(bytes[length - 1] << 8);
    return sum;
}

// The sending machine leaves the TCP or UDP checksum to its (virtual) card, which never computes it: the
// relay does, as the card would have, before the frame goes on to another machine.
void CompleteChecksum(std::vector<uint8_t>& frame)
{
    if (frame.size() < 34 || frame[12] != 0x08 || frame[13] != 0x00)
        return;
    uint8_t* ip = frame.data() + 14;
    const size_t headerLength = static_cast<size_t>(ip[0] & 0x0F) * 4;
    const size_t totalLength = static_cast<size_t>(ip[2] << 8 | ip[3]);
    const uint8_t protocol = ip[9];
    const bool fragment = ((ip[6] & 0x3F) | ip[7]) != 0;
    if (headerLength < 20 || totalLength < headerLength || 14 + totalLength > frame.size() || fragment)
        return;
    const size_t checksumAt = protocol == 6 ? 16 : (protocol == 17 ? 6 : 0);
    const size_t segmentLength = totalLength - headerLength;
    if (checksumAt == 0 || segmentLength < checksumAt + 2)
        return;
    uint8_t* segment = ip + headerLength;
    segment[checksumAt] = segment[checksumAt + 1] = 0;
    uint32_t sum = SumWords(ip + 12, 8, 0);
    sum += protocol;
    sum += static_cast<uint32_t>(segmentLength);
    sum = SumWords(segment, segmentLength, sum);
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    uint16_t checksum = static_cast<uint16_t>(~sum);
    if (protocol == 17 && checksum == 0)
        checksum = 0xFFFF;
    segment[checksumAt] = static_cast<uint8_t>(checksum >> 8);
    segment[checksumAt + 1] = static_cast<uint8_t>(checksum);
}
}  // namespace

int main(int argc, char** argv)
{
    if (argc < 7)
    {
        std::fprintf(stderr, "usage: net_relay <stop file> <delay ms> <UDP drop per mille> <seed> <interface>...\n");
        return 2;
    }
    const std::filesystem::path stopFile = argv[1];
    const int64_t delayUs = std::strtoll(argv[2], nullptr, 10) * 1000;
    const int dropPerMille = std::atoi(argv[3]);
    std::mt19937 random(static_cast<uint32_t>(std::strtoul(argv[4], nullptr, 10)));
    std::uniform_int_distribution<int> perMille(0, 999);
    std::vector<std::unique_ptr<platform::net::PacketPort>> ports;
    std::vector<int> handles;
    for (int i = 5; i < argc; ++i)
    {
        auto port = std::make_unique<platform::net::PacketPort>();
        if (!port->Open(argv[i]))
        {
            std::fprintf(stderr, "net_relay: cannot open interface %s\n", argv[i]);
            return 1;
        }
        handles.push_back(port->Handle());
        ports.push_back(std::move(port));
    }
    std::deque<Pending> pending;
    uint64_t forwarded = 0, droppedUdp = 0, udp = 0;
    std::vector<uint8_t> frame;
    std::printf("net_relay: running on %zu interfaces\n", ports.size());
    std::fflush(stdout);
    for (int64_t lastCheck = 0;;)
    {
        const int64_t now = NowUs();
        if (now - lastCheck > 20000)
        {
            lastCheck = now;
            if (std::filesystem::exists(stopFile))
                break;
        }
        int waitMs = 10;
        if (!pending.empty())
            waitMs = static_cast<int>(std::max<int64_t>(0, std::min<int64_t>(10000, pending.front().mDueUs - now) / 1000));
        platform::net::WaitReadable(handles, waitMs);
        for (size_t p = 0; p < ports.size(); ++p)
            while (ports[p]->Receive(frame))
            {
                if (IsUdp(frame))
                {
                    ++udp;
                    if (perMille(random) < dropPerMille)
                    {
                        ++droppedUdp;
                        continue;
                    }
                }
                CompleteChecksum(frame);
                pending.push_back(Pending{NowUs() + delayUs, p, frame});
            }
        const int64_t after = NowUs();
        while (!pending.empty() && pending.front().mDueUs <= after)
        {
            const Pending& due = pending.front();
            for (size_t p = 0; p < ports.size(); ++p)
                if (p != due.mFrom)
                    ports[p]->Send(due.mFrame.data(), due.mFrame.size());
            ++forwarded;
            pending.pop_front();
        }
    }
    std::printf("net_relay: forwarded %llu frames, dropped %llu of %llu UDP datagrams\n",
                static_cast<unsigned long long>(forwarded), static_cast<unsigned long long>(droppedUdp),
                static_cast<unsigned long long>(udp));
    return 0;
}
