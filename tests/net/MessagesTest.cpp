/*
 * Checks messages on their way between objects and wire bytes: the fields of a CommBuffer, an
 * Address written into one, and the envelopes and game answers built on them. The writing side is
 * compared with literal bytes, while the reading side starts from Received, which stands in for
 * the network. Bad input shows as a false return, an object that is not valid or a null message.
 * The registry picks a factory by the message's two-byte id, and the factory also judges the
 * source.
 */
#include <gtest/gtest.h>

#include <vector>

#include "net/Address.h"
#include "net/CommBuffer.h"
#include "net/Messages.h"

using net::Address;
using net::CommBuffer;

namespace
{
std::vector<uint8_t> Bytes(const CommBuffer& buffer)
{
    return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Length());
}

CommBuffer Received(const std::vector<uint8_t>& bytes)
{
    CommBuffer buffer;
    // The length is a uint16_t, so a test can hand over at most 65535 bytes.
    buffer.Assign(bytes.data(), static_cast<uint16_t>(bytes.size()));
    return buffer;
}
}  // namespace

TEST(CommBuffer, GrowsByItsCapacityOrByTheRequestAndCapacity)
{
    CommBuffer small;
    // The 65th byte no longer fits a capacity of 64, which then grows by itself to 128.
    for (int i = 0; i < 65; ++i)
        ASSERT_TRUE(small.WriteU8(1));
    EXPECT_EQ(small.Capacity(), 128u);

    CommBuffer block;
    const std::vector<uint8_t> bytes(200, 7);
    // The block takes 202 bytes with its two-byte length. Growing 64 by the request and the
    // capacity gives 64 + 202 + 64 = 330.
    ASSERT_TRUE(block.WriteBytes(bytes.data(), 200));
    EXPECT_EQ(block.Capacity(), 330u);
}

TEST(CommBuffer, WritesLittleEndianFieldsAndStrings)
{
    CommBuffer buffer;
    // Strings go out as a two-byte length and their characters, with no terminator; a null pointer
    // is written like an empty string.
    buffer.WriteString("abc");
    buffer.WriteU32(0x11223344);
    buffer.WriteU16(0xABCD);
    buffer.WriteString(static_cast<const char*>(nullptr));
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{3, 0, 'a', 'b', 'c', 0x44, 0x33, 0x22, 0x11, 0xCD, 0xAB, 0, 0}));
    const uint8_t none[1] = {};
    // Null is refused when bytes are asked for, while a count of zero is a valid write.
    EXPECT_FALSE(buffer.WriteBytes(nullptr, 1));
    EXPECT_TRUE(buffer.WriteBytes(none, 0));
}

TEST(CommBuffer, RefusesToGrowPastItsLengthField)
{
    CommBuffer buffer;
    const std::vector<uint8_t> bytes(60000, 1);
    ASSERT_TRUE(buffer.WriteBytes(bytes.data(), 60000));
    // The refused write leaves the length at 60002, so not even its two length bytes were stored.
    EXPECT_FALSE(buffer.WriteBytes(bytes.data(), 5534));  // 60002 + 5536 > 65535
    EXPECT_EQ(buffer.Length(), 60002);
    // 60002 + 2 + 5531 is exactly 65535, the last length the field can hold; after that a single
    // byte is too much.
    EXPECT_TRUE(buffer.WriteBytes(bytes.data(), 5531));
    EXPECT_EQ(buffer.Length(), 65535);
    EXPECT_FALSE(buffer.WriteU8(0));
}

TEST(CommBuffer, AShortReadFailsAndEveryLaterReadToo)
{
    CommBuffer buffer = Received({5, 9});
    uint8_t byte = 0;
    uint16_t word = 0;
    ASSERT_TRUE(buffer.ReadU8(byte));
    // One byte is left where two are needed.
    EXPECT_FALSE(buffer.ReadU16(word));
    EXPECT_TRUE(buffer.HasError());
    // Assigning a new buffer also replaces the error state, which would otherwise make the
    // following reads fail.
    buffer = Received({5, 9});
    std::string text;
    EXPECT_FALSE(buffer.ReadString(text));  // claims 2309 characters
    EXPECT_FALSE(buffer.ReadU8(byte));
    // All four characters are present, so only the limit of 3 can cause the refusal.
    buffer = Received({4, 0, 'a', 'b', 'c', 'd'});
    EXPECT_FALSE(buffer.ReadString(text, 3));  // longer than the reader allows
    uint8_t block[2];
    uint16_t length = 0;
    buffer = Received({3, 0, 1, 2, 3});
    // The three bytes are there but the block holds two. The length comes back as 0, so a caller
    // cannot take the block for filled.
    EXPECT_FALSE(buffer.ReadBytes(block, 2, length));
    EXPECT_EQ(length, 0);
}

TEST(Address, WireFormRoundTripsTheThreeKinds)
{
    Address udp(Address::Udp, "127.0.0.1", 2347);
    // Resolving first puts the flag 1 and the four IP bytes into the written form.
    ASSERT_TRUE(udp.Resolve());
    CommBuffer buffer;
    ASSERT_TRUE(udp.Write(buffer));
    // The port 2347 is 0x092B and goes low byte first, whereas the IP bytes keep network order.
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{0x02, 0x09, 0x00, '1', '2', '7', '.', '0', '.', '0', '.', '1', 0x2B,
                                                   0x09, 0x01, 0x7F, 0x00, 0x00, 0x01, 0x01, 0x00}));
    // Writing and reading share the buffer, so the read has to start over from the front.
    buffer.Rewind();
    Address back;
    ASSERT_TRUE(back.Read(buffer));
    EXPECT_TRUE(back.SameEndpoint(udp));
    EXPECT_TRUE(back.IsResolved());

    buffer.Clear();
    ASSERT_TRUE(Address().Write(buffer));
    EXPECT_EQ(Bytes(buffer), std::vector<uint8_t>{0});
    buffer.Rewind();
    // Reading succeeds although the result is not valid: a lone 0 is the proper form of an address
    // without a kind. It also overwrites the UDP address held before.
    EXPECT_TRUE(back.Read(buffer));
    EXPECT_FALSE(back.IsValid());

    for (const std::vector<uint8_t>& bad : std::vector<std::vector<uint8_t>>{
             {3},                                  // no such kind
             {1, 1, 0, 'h', 0x2A},                 // cut inside the port
             {1, 1, 0, 'h', 0x2A, 0x09, 2, 0, 0},  // resolved flag 2
             {1, 0, 1}})                           // a 256-character text that is not there
    {
        CommBuffer in = Received(bad);
        // Starting from a valid address shows that a failed Read leaves nothing of the old value
        // usable.
        Address read(Address::Tcp, "x", 1);
        EXPECT_FALSE(read.Read(in));
        EXPECT_FALSE(read.IsValid());
    }
}

TEST(Address, DescribesEqualsAndOrders)
{
    EXPECT_EQ(Address().Describe(), "Uninitialized Address");
    EXPECT_EQ(Address(Address::Tcp, "host", 2346).Describe(), "TCP/IP address of host Port 2346");
    EXPECT_EQ(Address(Address::Udp, "h", 2347).Describe(), "UDP address of h Port 2347");

    // This address has the same bits as INADDR_NONE, which inet_addr returns for bad text, so
    // success must be told by the return value and not by the number.
    Address broadcast(Address::Udp, "255.255.255.255", 1);
    uint32_t ip = 0;
    EXPECT_TRUE(broadcast.KnownIPv4(ip));
    EXPECT_EQ(ip, 0xFFFFFFFFu);
    // Equality looks at the IP alone: kind and port differ here. An address without a kind equals
    // nothing, not even another such address.
    EXPECT_EQ(Address(Address::Tcp, "127.0.0.1", 2346), Address(Address::Udp, "127.0.0.1", 40000));
    EXPECT_FALSE(Address(Address::Tcp, "127.0.0.1", 1) == Address(Address::Tcp, "127.0.0.2", 1));
    EXPECT_FALSE(Address() == Address());

    const Address ordered[] = {
        Address(),
        Address(Address::Tcp, "127.0.0.9", 5),
        Address(Address::Tcp, "127.0.0.1", 6),
        Address(Address::Tcp, "1.0.0.2", 6),  // the last network byte weighs most
        Address(Address::Tcp, "a-name", 6),   // unknown after known
        Address(Address::Udp, "127.0.0.1", 1),
    };
    for (size_t i = 0; i + 1 < std::size(ordered); ++i)
    {
        // Both directions are checked, since sorted containers need an order that never holds both
        // ways.
        EXPECT_TRUE(ordered[i] < ordered[i + 1]) << i;
        EXPECT_FALSE(ordered[i + 1] < ordered[i]) << i;
    }
}

TEST(Messages, EnvelopeOnTheWireAndBack)
{
    const uint8_t game[5] = {1, 2, 3, 4, 5};
    const net::GameEnvelope envelope(net::MsgClientEnvelope, game, 5);
    CommBuffer buffer;
    ASSERT_TRUE(envelope.ToCommBuffer(buffer));
    // The id 3002 is 0x0BBA, low byte first; the payload length follows in two bytes, then the
    // payload.
    EXPECT_EQ(Bytes(buffer), (std::vector<uint8_t>{0xBA, 0x0B, 5, 0, 1, 2, 3, 4, 5}));

    const net::GameEnvelope back(int8_t{3}, buffer);
    ASSERT_TRUE(back.IsValid());
    EXPECT_EQ(back.GetId(), net::MsgClientEnvelope);
    EXPECT_EQ(std::vector<uint8_t>(back.GetBytes(), back.GetBytes() + back.GetLength()),
              std::vector<uint8_t>(game, game + 5));
}

TEST(Messages, EnvelopesThatLieOrOverflowAreDropped)
{
    // The stated length must match what follows exactly, so a surplus byte is as fatal as a
    // missing one. The last id, 0x0BBB, is 3003.
    const std::vector<uint8_t> cases[] = {
        {0xBA, 0x0B, 6, 0, 1, 2, 3, 4, 5},     // says 6, holds 5
        {0xBA, 0x0B, 4, 0, 1, 2, 3, 4, 5},     // says 4, holds 5
        {0xBA, 0x0B, 1, 0x10, 0, 0},           // 4097 bytes
        {0xBA},                                // cut in the id
        {0xBB, 0x0B, 0, 0},                    // no envelope id
    };
    for (const auto& bytes : cases)
    {
        CommBuffer buffer = Received(bytes);
        EXPECT_FALSE(net::GameEnvelope(int8_t{1}, buffer).IsValid());
    }
    // Id 3001 with length 0x1000: 4096 payload bytes are the most an envelope may carry, behind
    // four bytes of id and length.
    std::vector<uint8_t> full{0xB9, 0x0B, 0x00, 0x10};
    full.resize(4 + 4096, 9);
    CommBuffer buffer = Received(full);
    EXPECT_TRUE(net::GameEnvelope(int8_t{-1}, buffer).IsValid());
}

TEST(Messages, FactoriesAcceptOnlyTheirSources)
{
    net::MessageRegistry registry;
    registry.RegisterMessageFactory(net::MsgClientUdpAddress, net::MakeClientUdpAddress);
    registry.RegisterMessageFactory(net::MsgGameQuery, net::MakeGameQuery);
    registry.RegisterMessageFactory(net::MsgClientEnvelope, net::MakeGameEnvelope);
    struct Case
    {
        std::vector<uint8_t> bytes;
        int8_t source;
        bool withSender;
        bool made;
    };
    // Rows with the same bytes differ only in their source, so the source decides. The address
    // message is made even from the lone 0 of an address without a kind; the query, id 1001, is
    // taken from -3 and refused from 5.
    const Case cases[] = {
        {{0x01, 0x00, 0x00}, 1, false, true},
        {{0x01, 0x00, 0x00}, -3, true, false},
        {{0x01, 0x00, 0x00}, -1, false, false},
        {{0xE9, 0x03, 0x03}, -3, true, true},
        {{0xE9, 0x03, 0x03}, 5, false, false},
        {{0xBA, 0x0B, 0x00, 0x00}, 2, false, true},
        {{0xBA, 0x0B, 0x00, 0x00}, -3, true, false},
        {{0x99, 0x00}, 1, false, false},  // nobody registered it
        {{0x01}, 1, false, false},        // no id at all
    };
    for (const Case& c : cases)
    {
        CommBuffer buffer = Received(c.bytes);
        // The sender is moved into the registry, so each case makes its own.
        auto sender = c.withSender ? std::make_unique<Address>(Address::Udp, "127.0.0.2", 9) : nullptr;
        EXPECT_EQ(registry.CreateMessage(c.source, std::move(sender), buffer) != nullptr, c.made)
            << int(c.bytes[0]) << " from " << int(c.source);
    }
}

TEST(Messages, ASecondFactoryForAnIdDropsThatId)
{
    net::MessageRegistry registry;
    registry.RegisterMessageFactory(net::MsgGameQuery, net::MakeGameQuery);
    // Registering the same factory again changes nothing; only a different one for the same id
    // makes the registry give up that id, and then neither factory is used.
    registry.RegisterMessageFactory(net::MsgGameQuery, net::MakeGameQuery);
    CommBuffer buffer = Received({0xE9, 0x03, 0x03});
    EXPECT_NE(registry.CreateMessage(-3, std::make_unique<Address>(Address::Udp, "127.0.0.2", 9), buffer), nullptr);
    registry.RegisterMessageFactory(net::MsgGameQuery, net::MakeGameWithdrawn);
    EXPECT_EQ(registry.CreateMessage(-3, std::make_unique<Address>(Address::Udp, "127.0.0.2", 9), buffer), nullptr);
}

TEST(Messages, GameAnswerNeedsItsMarkerAndAShortName)
{
    // The first address has no kind, and the answer is still valid when read back.
    const Address addresses[3] = {Address(), Address(Address::Tcp, "127.0.0.2", 2346),
                                  Address(Address::Tcp, "127.0.0.2", 2346)};
    CommBuffer buffer;
    ASSERT_TRUE(net::GameAnswer(3, "Lakeside", addresses).ToCommBuffer(buffer));
    const net::GameAnswer back(int8_t{-3}, buffer);
    ASSERT_TRUE(back.IsValid());
    EXPECT_EQ(back.GetName(), "Lakeside");
    EXPECT_TRUE(back.GetAddress(1).SameEndpoint(addresses[1]));

    std::vector<uint8_t> bytes = Bytes(buffer);
    // Bytes 0 and 1 are the id. The rest stays as written, so this byte alone causes the refusal.
    bytes[2] = 3;  // the marker
    CommBuffer bad = Received(bytes);
    EXPECT_FALSE(net::GameAnswer(int8_t{-3}, bad).IsValid());

    // The writing side accepts a 32-character name; the limit is enforced when the answer is read.
    ASSERT_TRUE(net::GameAnswer(3, std::string(32, 'n'), addresses).ToCommBuffer(buffer));
    EXPECT_FALSE(net::GameAnswer(int8_t{-3}, buffer).IsValid());
}
