/*
 * Feeds hand-written bytes to a FrameBuffer and checks which frames come out, then checks the
 * bytes a SendBuffer lays out for sending. A frame is one header byte, a two-byte length with the
 * low byte first if bit 0x02 is set, and the payload. Bytes enter through Feed; the front frame is
 * then inspected and stays in front until PopFrame. The constructors' bool selects datagram mode,
 * where the four bytes C0 DE F1 11 precede the frame.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "net/Frames.h"

using net::FrameBuffer;
using net::FrameKind;
using net::SendBuffer;

namespace
{
// Hands the bytes to the buffer as one read; the frames that became complete.
int Feed(FrameBuffer& buffer, const std::vector<uint8_t>& bytes)
{
    // The bytes must fit the space left in the buffer, and they must be in place before Received
    // is told their count, since it parses them at once.
    std::memcpy(buffer.WritePosition(), bytes.data(), bytes.size());
    return buffer.Received(static_cast<uint16_t>(bytes.size()));
}

std::vector<uint8_t> FrontPayload(const FrameBuffer& buffer)
{
    // A null payload becomes an empty vector, so this result alone does not tell a missing payload
    // from an empty one.
    uint16_t length = 0;
    const uint8_t* payload = buffer.FrontPayload(length);
    return payload ? std::vector<uint8_t>(payload, payload + length) : std::vector<uint8_t>{};
}
}  // namespace

TEST(FrameBuffer, MessageArrivingOneByteAtATimeCompletesOnItsLastByte)
{
    FrameBuffer buffer(1024, false);
    const std::vector<uint8_t> frame{0x42, 0x03, 0x00, 'a', 'b', 'c'};
    // The loop stops one short of the end: three header bytes and two of the three payload bytes
    // complete nothing.
    for (size_t i = 0; i + 1 < frame.size(); ++i)
        EXPECT_EQ(Feed(buffer, {frame[i]}), 0) << "byte " << i;
    EXPECT_EQ(Feed(buffer, {frame.back()}), 1);
    EXPECT_EQ(buffer.FrontKind(), FrameKind::Message);
    EXPECT_EQ(FrontPayload(buffer), (std::vector<uint8_t>{'a', 'b', 'c'}));
}

TEST(FrameBuffer, MergedReadYieldsEachCompleteFrameAndKeepsTheHalfFrame)
{
    FrameBuffer buffer(1024, false);
    // Nine bytes: a four-byte message, a one-byte keep-alive, and four of the five bytes of a
    // second message, hence two frames.
    EXPECT_EQ(Feed(buffer, {0x42, 0x01, 0x00, 'x', 0x20, 0x42, 0x02, 0x00, 'y'}), 2);
    EXPECT_EQ(FrontPayload(buffer), (std::vector<uint8_t>{'x'}));
    buffer.PopFrame();
    EXPECT_EQ(buffer.FrontKind(), FrameKind::KeepAlive);
    buffer.PopFrame();
    // An incomplete frame at the front has no kind yet, although its header is already there.
    EXPECT_EQ(buffer.FrontKind(), FrameKind::None);
    // The half frame now starts the block; its last byte completes it.
    EXPECT_EQ(buffer.FreeSpace(), 1024 - 4);
    EXPECT_EQ(Feed(buffer, {'z'}), 1);
    EXPECT_EQ(FrontPayload(buffer), (std::vector<uint8_t>{'y', 'z'}));
}

TEST(FrameBuffer, ClassifiesFrames)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        FrameKind kind;
    };
    // Bit 0x40 decides first, then 0x20; with neither the frame is Unknown. That is no error: the
    // last row still has its length read, so its payload belongs to the same frame.
    const Case cases[] = {
        {{0x40}, FrameKind::Message},  // header only: an empty message
        {{0x60}, FrameKind::Message},  // the message bit wins
        {{0x20}, FrameKind::KeepAlive},
        {{0x00}, FrameKind::Unknown},
        {{0x80}, FrameKind::Unknown},
        {{0x02, 0x01, 0x00, 0x55}, FrameKind::Unknown},
    };
    for (const Case& c : cases)
    {
        FrameBuffer buffer(64, false);
        EXPECT_EQ(Feed(buffer, c.bytes), 1);
        EXPECT_EQ(buffer.FrontKind(), c.kind) << int(c.bytes[0]);
        EXPECT_FALSE(buffer.HasError());
    }
}

TEST(FrameBuffer, ProtocolErrorsEmptyTheBufferAndSetTheError)
{
    // Rejected header bits are 0x01, 0x04, 0x08 and 0x10; 0x50, for example, is 0x40 with 0x10.
    const std::vector<uint8_t> cases[] = {
        {0x42, 0x00, 0x00, 0x04},  // reserved bit after a good frame
        {0x08},
        {0x50, 0x00},
        {0x41},                    // typed frame
        {0x43, 0x00, 0x00},        // typed message
        {0x42, 0xFE, 0x03},        // header says 1022 + 3 > 1024: refused before any payload
    };
    for (const auto& bytes : cases)
    {
        FrameBuffer buffer(1024, false);
        // Zero holds for the first case too: the good frame ahead of the bad header is thrown away
        // with it.
        EXPECT_EQ(Feed(buffer, bytes), 0);
        EXPECT_TRUE(buffer.HasError()) << int(bytes.back());
        EXPECT_EQ(buffer.Waiting(), 0u);
        EXPECT_STRNE(buffer.ErrorText(), "");
    }
    // The largest frame that fits is taken.
    FrameBuffer buffer(1024, false);
    // The length 0x03FD is 1021, and with three header bytes that makes exactly 1024. The resize
    // keeps the header and fills in the payload.
    std::vector<uint8_t> largest{0x42, 0xFD, 0x03};
    largest.resize(1024, 0x11);
    EXPECT_EQ(Feed(buffer, largest), 1);
}

TEST(FrameBuffer, DatagramsKeepOnlyTheirFirstMessageFrame)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        int frames;
    };
    // The signature comes first, then one whole message frame. Anything else costs only that
    // datagram and sets no error, unlike a bad header on a stream.
    const Case cases[] = {
        {{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x00, 0x00}, 1},
        {{0xC0, 0xDE, 0xF1, 0x11, 0x40}, 1},
        {{0xC0, 0xDE, 0xF1, 0x11}, 0},                                   // no frame
        {{0xC0, 0xDE, 0xF1, 0x12, 0x42, 0x00, 0x00}, 0},                 // wrong signature
        {{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x05, 0x00, 1}, 0},              // cut short
        {{0xC0, 0xDE, 0xF1, 0x11, 0x44, 0x00, 0x00}, 0},                 // reserved bit
        {{0xC0, 0xDE, 0xF1, 0x11, 0x00}, 0},                             // not a message
        {{0xC0, 0xDE, 0xF1, 0x11, 0x20}, 0},                             // keep-alive
        {{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x01, 0x00, 7, 0x42, 0x01, 0x00, 8}, 1},  // two frames: one source
    };
    for (const Case& c : cases)
    {
        FrameBuffer buffer(64, true);
        EXPECT_EQ(Feed(buffer, c.bytes), c.frames);
        EXPECT_FALSE(buffer.HasError());
        EXPECT_EQ(buffer.Waiting(), static_cast<uint32_t>(c.frames));
    }
    FrameBuffer buffer(64, true);
    Feed(buffer, {0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x01, 0x00, 7, 0x42, 0x01, 0x00, 8});
    EXPECT_EQ(FrontPayload(buffer), (std::vector<uint8_t>{7}));
    // Popping the one kept frame gives back the full 64 bytes, so neither the signature nor the
    // ignored second frame still takes up room.
    buffer.PopFrame();
    EXPECT_EQ(buffer.FreeSpace(), 64);
}

TEST(SendBuffer, BuildsFramesAndConsumesWhatWasSent)
{
    SendBuffer stream(8, false);
    const uint8_t abc[] = {'a', 'b', 'c'};
    // One header byte, two length bytes and three of payload make 6; without bit 0x02 there is no
    // length field, so the keep-alive is 1.
    EXPECT_EQ(stream.FrameSize(0x42, 3), 6u);
    EXPECT_EQ(stream.FrameSize(0x20, 0), 1u);
    EXPECT_TRUE(stream.Queue(0x42, abc, 3));
    EXPECT_TRUE(stream.Queue(0x20, nullptr, 0));
    EXPECT_FALSE(stream.Queue(0x42, abc, 3));  // 7 + 6 > 8: nothing written
    EXPECT_EQ(std::vector<uint8_t>(stream.Pending(), stream.Pending() + stream.PendingCount()),
              (std::vector<uint8_t>{0x42, 3, 0, 'a', 'b', 'c', 0x20}));
    // Consumption need not end at a frame boundary: four bytes take the header and 'a', and what
    // is pending goes on from 'b'.
    stream.Consume(4);
    EXPECT_EQ(std::vector<uint8_t>(stream.Pending(), stream.Pending() + stream.PendingCount()),
              (std::vector<uint8_t>{'b', 'c', 0x20}));
    stream.Consume(3);
    EXPECT_TRUE(stream.IsEmpty());

    SendBuffer datagram(16, true);
    // Four signature bytes, three of header and one of payload.
    EXPECT_EQ(datagram.FrameSize(0x42, 1), 8u);
    EXPECT_TRUE(datagram.Queue(0x42, abc, 1));
    EXPECT_EQ(std::vector<uint8_t>(datagram.Pending(), datagram.Pending() + datagram.PendingCount()),
              (std::vector<uint8_t>{0xC0, 0xDE, 0xF1, 0x11, 0x42, 1, 0, 'a'}));
}
