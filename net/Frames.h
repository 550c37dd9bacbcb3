// Frames on the wire: a flag byte, with bit 0x02 a u16 length and the payload. The receive side
// splits a byte stream (or one datagram behind its signature) into frames; the send side builds them.
#pragma once

#include <cstdint>
#include <vector>

namespace net
{
namespace frame
{
constexpr uint8_t kTyped = 0x01;
constexpr uint8_t kHasLength = 0x02;
constexpr uint8_t kReserved = 0x1C;
constexpr uint8_t kKeepAlive = 0x20;
constexpr uint8_t kMessage = 0x40;
constexpr uint8_t kMessageFlags = kMessage | kHasLength;
constexpr uint8_t kSignature[4] = {0xC0, 0xDE, 0xF1, 0x11};
constexpr uint16_t kDefaultBufferSize = 1024;
}  // namespace frame

enum class FrameKind
{
    None,
    Message,
    KeepAlive,
    Unknown,  // complete, but neither a message nor a keep-alive
};

class FrameBuffer
{
public:
    FrameBuffer(uint16_t capacity, bool datagram);

    bool IsValid() const { return !mBytes.empty(); }
    uint8_t* WritePosition() { return mBytes.data() + mFill; }
    uint16_t FreeSpace() const { return static_cast<uint16_t>(mBytes.size() - mFill); }
    uint16_t Capacity() const { return static_cast<uint16_t>(mBytes.size()); }

    // n bytes were written at the write position (for a datagram: the whole datagram). Returns
    // the frames that became complete. A protocol error sets the error flag and empties the buffer.
    int Received(uint16_t n);

    // A whole datagram read elsewhere: 1 when its frame was taken, 0 when the datagram is wrong
    // (nothing kept), -1 when the frame is sound but the buffer has no room for it yet.
    int TakeDatagram(const uint8_t* datagram, uint32_t n);

    FrameKind FrontKind() const;
    uint8_t FrontFlags() const;
    // The payload of the front frame; null with length 0 when the frame has none.
    const uint8_t* FrontPayload(uint16_t& length) const;
    void PopFrame();
    void DiscardPartial() { mFill = mParsed; }
    void Reset();

    uint32_t Waiting() const { return mWaiting; }
    bool HasError() const { return mbError; }
    // What the error was, for the log.
    const char* ErrorText() const { return mErrorText; }

private:
    // 0: not complete yet; otherwise the frame's length.
    uint32_t FrameLength(uint32_t offset, uint32_t end) const;
    // Protocol errors of a frame header at the offset; null when the header is acceptable.
    const char* HeaderError(uint32_t offset, uint32_t end) const;
    void Fail(const char* text);
    int ReceivedStream();
    int ReceivedDatagram(uint16_t n);

    std::vector<uint8_t> mBytes;
    uint32_t mFront = 0;
    uint32_t mParsed = 0;
    uint32_t mFill = 0;
    uint32_t mWaiting = 0;
    bool mbDatagram = false;
    bool mbError = false;
    const char* mErrorText = "";
};

class SendBuffer
{
public:
    SendBuffer(uint16_t capacity, bool datagram);

    // Bytes one frame takes (with the signature on a datagram).
    uint32_t FrameSize(uint8_t flags, uint32_t length) const;
    bool CanQueue(uint8_t flags, uint32_t length) const;
    bool Queue(uint8_t flags, const uint8_t* data, uint16_t length);
    const uint8_t* Pending() const { return mBytes.data(); }
    uint32_t PendingCount() const { return mFill; }
    void Consume(uint32_t n);
    bool IsEmpty() const { return mFill == 0; }
    void Reset() { mFill = 0; }
    uint16_t Capacity() const { return static_cast<uint16_t>(mBytes.size()); }

private:
    std::vector<uint8_t> mBytes;
    uint32_t mFill = 0;
    bool mbDatagram = false;
};
}  // namespace net
