// Bytes from a peer into the frame splitter, as a stream in reads of varying size and as datagrams.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "net/Frames.h"

namespace
{
void Drain(net::FrameBuffer& buffer)
{
    for (int i = 0; i < 4096 && buffer.FrontKind() != net::FrameKind::None; ++i)
    {
        uint16_t length = 0;
        const uint8_t* payload = buffer.FrontPayload(length);
        volatile uint8_t sink = 0;
        for (uint16_t j = 0; payload && j < length; ++j)
            sink = sink ^ payload[j];
        buffer.PopFrame();
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks the read sizes; the rest is what the peer sent.
    const size_t step = 1 + data[0] % 61;
    ++data;
    --size;
    net::FrameBuffer stream(256, false);
    for (size_t offset = 0; offset < size && !stream.HasError();)
    {
        size_t n = size - offset < step ? size - offset : step;
        if (n > stream.FreeSpace())
            n = stream.FreeSpace();
        if (n == 0)
        {
            Drain(stream);
            if (stream.FreeSpace() == 0)
                break;
            continue;
        }
        std::memcpy(stream.WritePosition(), data + offset, n);
        stream.Received(static_cast<uint16_t>(n));
        offset += n;
        Drain(stream);
    }
    net::FrameBuffer datagrams(128, true);
    for (size_t offset = 0; offset < size; offset += step)
    {
        size_t n = size - offset < step * 3 ? size - offset : step * 3;
        if (n > datagrams.FreeSpace())
            n = datagrams.FreeSpace();
        std::memcpy(datagrams.WritePosition(), data + offset, n);
        datagrams.Received(static_cast<uint16_t>(n));
        Drain(datagrams);
    }
    return 0;
}
