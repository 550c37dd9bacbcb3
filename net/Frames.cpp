/*
 * Received bytes are cut into frames in place, and outgoing frames are packed one behind the other
 * until the transport takes them. In the receive buffer mFront <= mParsed <= mFill holds: complete
 * frames lie between the first two, mWaiting counts them, and an unfinished frame lies between the
 * last two. A reader writes at WritePosition, calls Received with the count, then looks at the
 * front frame and pops it until none waits. Both buffers have a fixed size, so a frame that does
 * not fit is refused rather than making them grow.
 */
#include "net/Frames.h"

#include <cstring>

namespace net
{
FrameBuffer::FrameBuffer(uint16_t capacity, bool datagram) : mBytes(capacity), mbDatagram(datagram) {}

// The error flag survives this: an emptied buffer still reports the error.
void FrameBuffer::Reset()
{
    mFront = mParsed = mFill = mWaiting = 0;
}

// Keeps the pointer, not a copy, so the text must outlive the buffer; the callers here pass
// literals.
void FrameBuffer::Fail(const char* text)
{
    Reset();
    mbError = true;
    mErrorText = text;
}

uint32_t FrameBuffer::FrameLength(uint32_t offset, uint32_t end) const
{
    if (end <= offset)
        return 0;
    if (!(mBytes[offset] & frame::kHasLength))
        return 1;
    if (end - offset < 3)
        return 0;
    // The length is little-endian and excludes the 3 header bytes: 0x42 0x05 0x01 gives 3 + 261 =
    // 264 bytes.
    const uint32_t length = 3u + (mBytes[offset + 1] | (mBytes[offset + 2] << 8));
    return end - offset >= length ? length : 0;
}

// Reads the flag byte without a check, so the offset must lie before the end.
const char* FrameBuffer::HeaderError(uint32_t offset, uint32_t end) const
{
    const uint8_t flags = mBytes[offset];
    if (flags & frame::kReserved)
        return "a frame with reserved flag bits";
    if (flags & frame::kTyped)
        return "a typed frame";
    if ((flags & frame::kHasLength) && end - offset >= 3)
    {
        // With a buffer of 1024 bytes a payload of 1021 just fits; 1022 makes 1025 and is an
        // error.
        const uint32_t length = 3u + (mBytes[offset + 1] | (mBytes[offset + 2] << 8));
        if (length > mBytes.size())
            return "a frame longer than the receive buffer";
    }
    return nullptr;
}

int FrameBuffer::Received(uint16_t n)
{
    if (!IsValid() || n > FreeSpace())
        return 0;
    // A stream counts the new bytes before parsing. A datagram does not: TakeDatagram moves the
    // fill by the kept frame alone.
    return mbDatagram ? ReceivedDatagram(n) : (mFill += n, ReceivedStream());
}

int FrameBuffer::ReceivedStream()
{
    int complete = 0;
    while (mParsed < mFill)
    {
        // The header is checked as soon as it is in, so a frame that can never fit is refused at once.
        if (const char* error = HeaderError(mParsed, mFill))
        {
            // This also discards complete frames not yet popped, so 0 is returned even if some
            // were counted in this call.
            Fail(error);
            return 0;
        }
        const uint32_t length = FrameLength(mParsed, mFill);
        if (length == 0)
            break;
        mParsed += length;
        ++mWaiting;
        ++complete;
    }
    return complete;
}

int FrameBuffer::ReceivedDatagram(uint16_t n)
{
    // The datagram lies at the fill.
    return TakeDatagram(mBytes.data() + mFill, n) > 0 ? 1 : 0;
}

int FrameBuffer::TakeDatagram(const uint8_t* datagram, uint32_t n)
{
    // Only the first frame is kept, so one datagram is one source.
    if (!IsValid() || !mbDatagram || n < 5 || std::memcmp(datagram, frame::kSignature, 4) != 0)
        return 0;
    const uint8_t* header = datagram + 4;
    const uint32_t available = n - 4;
    const uint8_t flags = header[0];
    // Unlike the stream, a wrong datagram sets no error, so the next one is still taken.
    // Keep-alives without the message bit are dropped too.
    if ((flags & (frame::kReserved | frame::kTyped)) || !(flags & frame::kMessage))
        return 0;
    uint32_t length = 1;
    if (flags & frame::kHasLength)
    {
        if (available < 3)
            return 0;
        length = 3u + (header[1] | (header[2] << 8));
    }
    // A frame larger than the whole buffer is wrong for good, while one larger than the free space
    // returns -1 and can be offered again after frames are popped.
    if (length > available || length > mBytes.size())
        return 0;
    if (length > FreeSpace())
        return -1;
    // memmove, because the datagram may already lie at the fill; the frame then slides 4 bytes
    // down over its signature.
    std::memmove(mBytes.data() + mFill, header, length);
    mFill += length;
    mParsed = mFill;
    ++mWaiting;
    return 1;
}

FrameKind FrameBuffer::FrontKind() const
{
    if (mWaiting == 0)
        return FrameKind::None;
    const uint8_t flags = mBytes[mFront];
    // The message bit is tested first, so a frame with both bits is a message.
    if (flags & frame::kMessage)
        return FrameKind::Message;
    if (flags & frame::kKeepAlive)
        return FrameKind::KeepAlive;
    return FrameKind::Unknown;
}

uint8_t FrameBuffer::FrontFlags() const
{
    return mWaiting ? mBytes[mFront] : 0;
}

// The pointer leads into the buffer and must be used before PopFrame, which may move the bytes. A
// length of 0 with the length bit set still gives a pointer.
const uint8_t* FrameBuffer::FrontPayload(uint16_t& length) const
{
    length = 0;
    if (mWaiting == 0 || !(mBytes[mFront] & frame::kHasLength))
        return nullptr;
    length = static_cast<uint16_t>(mBytes[mFront + 1] | (mBytes[mFront + 2] << 8));
    return mBytes.data() + mFront + 3;
}

void FrameBuffer::PopFrame()
{
    if (!IsValid() || mWaiting == 0)
        return;
    const uint32_t length = FrameLength(mFront, mParsed);
    if (length == 0)
    {
        Fail("a frame that lost its length");
        return;
    }
    --mWaiting;
    // While more frames wait only mFront moves, so no space is freed until the last one is popped.
    // Example: frames at 0-9 and 10-29 and a part at 30-35; the second pop moves those 6 bytes to
    // the start and leaves mFill at 6.
    if (mWaiting > 0)
    {
        mFront += length;
        return;
    }
    const uint32_t tail = mFill - mParsed;
    if (tail)
        std::memmove(mBytes.data(), mBytes.data() + mParsed, tail);
    mFill = tail;
    mParsed = 0;
    mFront = 0;
}

SendBuffer::SendBuffer(uint16_t capacity, bool datagram) : mBytes(capacity), mbDatagram(datagram) {}

uint32_t SendBuffer::FrameSize(uint8_t flags, uint32_t length) const
{
    // Without the length bit the length is ignored and the frame is the flag byte alone.
    const uint32_t size = (flags & frame::kHasLength) ? length + 3 : 1;
    return mbDatagram ? size + 4 : size;
}

bool SendBuffer::CanQueue(uint8_t flags, uint32_t length) const
{
    // With 1024 empty bytes the largest payload is 1021 on a stream and 1017 on a datagram.
    return !mBytes.empty() && FrameSize(flags, length) + mFill <= mBytes.size();
}

bool SendBuffer::Queue(uint8_t flags, const uint8_t* data, uint16_t length)
{
    if (!CanQueue(flags, length))
        return false;
    uint8_t* out = mBytes.data() + mFill;
    if (mbDatagram)
    {
        std::memcpy(out, frame::kSignature, 4);
        out += 4;
    }
    *out++ = flags;
    if (flags & frame::kHasLength)
    {
        *out++ = static_cast<uint8_t>(length);
        *out++ = static_cast<uint8_t>(length >> 8);
        // Null data with a length sends that many zeros, so old buffer content never goes out.
        if (length && data)
            std::memcpy(out, data, length);
        else if (length)
            std::memset(out, 0, length);
    }
    mFill += FrameSize(flags, length);
    return true;
}

void SendBuffer::Consume(uint32_t n)
{
    if (n >= mFill)
    {
        mFill = 0;
        return;
    }
    // After a partial send the rest moves to the start, where Pending expects it.
    std::memmove(mBytes.data(), mBytes.data() + n, mFill - n);
    mFill -= n;
}
}  // namespace net
