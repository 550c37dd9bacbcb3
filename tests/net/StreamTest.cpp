// Streams and connections against a raw peer on the loopback.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "net/Connection.h"
#include "net/Messages.h"
#include "net/Transport.h"
#include "tests/support/NetTestSupport.h"

using namespace nettest;
using net::Address;
using net::Connection;

namespace
{
// Fake time in seconds that stands still until a test adds to it, so idle limits of minutes run
// out at once and the moment just before a limit can be checked exactly.
int64_t gNow = 1000;
int64_t TestClock()
{
    return gNow;
}

// A connection of ours to a raw listener, connected, and the raw end of it.
class StreamFixture : public ::testing::Test
{
protected:
    // Also called again by a test that needs a new pair for each of its cases. The clock is reset
    // and installed before the connection is made, so the times it works with come from gNow from
    // the start.
    void SetUp() override
    {
        gNow = 1000;
        net::SetSecondsClock(TestClock);
        mConnection = std::make_unique<Connection>(int8_t{-1});
        ASSERT_TRUE(mConnection->OpenTcp(Address(Address::Tcp, "127.0.0.1", mListener.Port())));
        // Both ends live on this one thread, so the connection is updated from inside the wait for
        // the peer.
        mPeer = mListener.Accept([&] { mConnection->Update(); });
        ASSERT_NE(mPeer.Handle(), sock::kNoSocket);
        // Having been accepted by the listener does not mean that our side has noticed it yet, so
        // the updates go on until it reports the connected state.
        ASSERT_TRUE(PumpUntil([&] { return mConnection->GetState() == net::StateConnected; },
                              [&] { mConnection->Update(); }));
    }
    // gNow would otherwise stay the time source, frozen, for later tests that do not use this
    // fixture.
    void TearDown() override { net::SetSecondsClock(nullptr); }

    // The payloads of the records that arrive while the connection updates a few rounds.
    std::vector<std::vector<uint8_t>> Arrived(int rounds = 20)
    {
        std::vector<std::vector<uint8_t>> payloads;
        // A fixed number of rounds, rather than stopping at an expected count, lets surplus
        // records show up as well.
        PumpFor(rounds,
                [&]
                {
                    mConnection->Update();
                    net::IncomingRecord record;
                    // One update may complete several records, so the queue is emptied each round.
                    // The bytes are copied out because the same record object is handed to the
                    // next PopReceived.
                    while (mConnection->PopReceived(record))
                        payloads.emplace_back(record.mBuffer.Data(), record.mBuffer.Data() + record.mBuffer.Length());
                });
        return payloads;
    }

    // Made once per test and kept across repeated SetUp calls, which replace only the connection
    // and the peer.
    RawListener mListener;
    std::unique_ptr<Connection> mConnection;
    RawStream mPeer;
};
}  // namespace

TEST_F(StreamFixture, FramesSplitAcrossReadsOrMergedInOneComeOutWhole)
{
    // A frame is one flag byte, a two-byte length with the low byte first, and the payload.
    // Received records hold the payload alone, which is why the comparisons below start at begin()
    // + 3.
    const std::vector<uint8_t> first = EnvelopeFrame(3001, {1, 2, 3, 4, 5});
    // Byte by byte, each byte its own read.
    for (uint8_t byte : first)
    {
        ASSERT_TRUE(mPeer.Write({byte}));
        // Updating after each byte keeps the bytes from piling up into one read. Nothing is popped
        // here, so the finished record waits in the queue for the first Arrived().
        PumpFor(2, [&] { mConnection->Update(); });
    }
    // A keep-alive, two frames and half of a third in one write, then the rest.
    std::vector<uint8_t> merged{0x20};
    const std::vector<uint8_t> second = EnvelopeFrame(3001, {6});
    const std::vector<uint8_t> third = EnvelopeFrame(3001, {7, 8, 9});
    merged.insert(merged.end(), second.begin(), second.end());
    merged.insert(merged.end(), second.begin(), second.end());
    // Four bytes are the whole header and one byte of payload, so the length is known but the
    // frame is not complete.
    merged.insert(merged.end(), third.begin(), third.begin() + 4);
    ASSERT_TRUE(mPeer.Write(merged));
    const auto before = Arrived();
    ASSERT_TRUE(mPeer.Write(std::vector<uint8_t>(third.begin() + 4, third.end())));
    const auto after = Arrived();

    // The three are the frame sent byte by byte and the two copies of the second one. The
    // keep-alive yields no record, and the cut frame must not appear yet.
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[0], std::vector<uint8_t>(first.begin() + 3, first.end()));
    EXPECT_EQ(before[1], std::vector<uint8_t>(second.begin() + 3, second.end()));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0], std::vector<uint8_t>(third.begin() + 3, third.end()));
}

TEST_F(StreamFixture, SendsQueuedMessagesAsFramesAndKeepsIdleStreamsAlive)
{
    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(mConnection->Send(std::make_unique<net::GameEnvelope>(net::MsgClientEnvelope, bytes, 5).get()));
    std::vector<uint8_t> seen;
    // The stream may hand over the frame in pieces, so they are gathered until all 12 bytes, a
    // header of 3 and a payload of 9, are there.
    PumpUntil([&] { return seen.size() >= 12; },
              [&]
              {
                  mConnection->Update();
                  const auto more = mPeer.ReadAvailable();
                  seen.insert(seen.end(), more.begin(), more.end());
              });
    // 09 00 is the payload length: two bytes BA 0B, the data count 05 00 and the five data bytes
    // make 2 + 2 + 5 = 9.
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x42, 0x09, 0x00, 0xBA, 0x0B, 0x05, 0x00, 1, 2, 3, 4, 5}));

    // Ten idle seconds send nothing; the eleventh one keep-alive, and only one.
    gNow += 10;
    PumpFor(5, [&] { mConnection->Update(); });
    EXPECT_TRUE(mPeer.ReadAvailable().empty());
    gNow += 1;
    // All five updates run within the same fake second and before the peer reads, so a repeated
    // keep-alive would stand beside the first in what is read.
    PumpFor(5, [&] { mConnection->Update(); });
    std::vector<uint8_t> keepAlive;
    PumpUntil([&] { return !keepAlive.empty(); }, [&] { keepAlive = mPeer.ReadAvailable(); });
    EXPECT_EQ(keepAlive, std::vector<uint8_t>{0x20});
}

TEST_F(StreamFixture, APeerSilentForFiveMinutesIsClosedEvenWhileWeSend)
{
    LogCapture log;
    for (int minute = 0; minute < 5; ++minute)
    {
        gNow += 60;
        ASSERT_TRUE(mConnection->Send(std::make_unique<net::GameEnvelope>(net::MsgClientEnvelope, nullptr, 0).get()));
        PumpFor(3, [&] { mConnection->Update(); });
        // The peer takes what it is sent but never answers, so our own sends are the only traffic.
        mPeer.ReadAvailable();
    }
    // Five steps of 60 make exactly 300 seconds of silence, which is still allowed; the 301st
    // closes the connection, and a single update is enough to notice it.
    EXPECT_EQ(mConnection->GetState(), net::StateConnected);
    gNow += 1;
    mConnection->Update();
    EXPECT_EQ(mConnection->GetState(), net::StateClosed);
    EXPECT_TRUE(log.Contains("nothing heard or sent"));
}

TEST_F(StreamFixture, AVanishingPeerClosesTheStreamAtTheNextRead)
{
    // Nothing is sent in this test, so our side can learn of the close only by reading.
    mPeer.Close();
    EXPECT_TRUE(PumpUntil([&] { return mConnection->GetState() == net::StateClosed; }, [&] { mConnection->Update(); }));
}

TEST_F(StreamFixture, HostileFramesDropThePeerAtOnceWithALogLine)
{
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* logged;
    };
    // The length bytes 00 20 announce 0x2000, or 8192 bytes, and the header alone is enough to be
    // refused. The second case needs just its flag byte, and the third announces a payload of zero
    // bytes.
    const Case cases[] = {
        {{0x42, 0x00, 0x20}, "longer than the receive buffer"},
        {{0x04}, "reserved flag bits"},
        {{0x43, 0x00, 0x00}, "typed frame"},
    };
    for (const Case& c : cases)
    {
        // Every case ends with a closed connection, so each starts from a new pair. The log
        // capture begins after that and holds only the lines of its own case.
        SetUp();
        LogCapture log;
        ASSERT_TRUE(mPeer.Write(c.bytes));
        EXPECT_TRUE(
            PumpUntil([&] { return mConnection->GetState() == net::StateClosed; }, [&] { mConnection->Update(); }))
            << c.logged;
        EXPECT_TRUE(log.Contains(c.logged));
    }
}

TEST_F(StreamFixture, FramesOfNoKnownKindAreSkippedWithoutStallingTheStream)
{
    LogCapture log;
    // 00 and 80 are complete as single bytes, while 02 01 00 77 carries a length of 1 and the
    // payload byte 77. That payload has to be skipped too, or the good frame would be read from
    // the wrong byte.
    std::vector<uint8_t> bytes{0x00, 0x80, 0x02, 0x01, 0x00, 0x77};
    const std::vector<uint8_t> good = EnvelopeFrame(3001, {42});
    bytes.insert(bytes.end(), good.begin(), good.end());
    ASSERT_TRUE(mPeer.Write(bytes));
    const auto arrived = Arrived();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0], std::vector<uint8_t>(good.begin() + 3, good.end()));
    EXPECT_EQ(mConnection->GetState(), net::StateConnected);
    EXPECT_TRUE(log.Contains("unknown kind"));
}

TEST(Connection, AConnectToAClosedPortFailsAndNeverCloses)
{
    Connection connection(-1);
    // Opening succeeds although nobody listens; the refusal only shows in a later update.
    ASSERT_TRUE(connection.OpenTcp(Address(Address::Tcp, "127.0.0.1", ClosedPort())));
    bool sawClosed = false;
    EXPECT_TRUE(PumpUntil([&] { return connection.GetState() == net::StateFailed; },
                          [&]
                          {
                              connection.Update();
                              // The state is looked at after every update, so even a brief pass
                              // through the closed state on the way to failure is caught.
                              sawClosed = sawClosed || connection.GetState() == net::StateClosed;
                          }));
    EXPECT_FALSE(sawClosed);
}

TEST(Connection, SendRulesAndWhatCannotEverFit)
{
    LogCapture log;
    Connection none(-1);
    const net::GameEnvelope empty(net::MsgClientEnvelope, nullptr, 0);
    EXPECT_FALSE(none.Send(&empty));
    EXPECT_EQ(none.GetLastError(), net::ConnNotOpen);
    EXPECT_EQ(none.Describe(), "Uninitialized Connection Object");

    Connection udp(-3);
    // Port 0 lets the system choose a free port.
    ASSERT_TRUE(udp.OpenUdp(Address(Address::Udp, "127.0.0.1", 0)));
    EXPECT_FALSE(udp.Send(&empty));  // no destination
    EXPECT_EQ(udp.GetLastError(), net::ConnNotAllowed);
    EXPECT_FALSE(udp.Send(Address(Address::Udp, "127.0.0.1", 9), nullptr));
    EXPECT_EQ(udp.GetLastError(), net::ConnBadMessage);
    EXPECT_TRUE(log.Contains("Unable to convert message to CommBuffer"));

    // 1022 bytes of envelope make a frame of 1029: more than a 1024-byte buffer will ever take.
    RawListener listener;
    // This connection is never updated in the test, so what Send accepts stays queued and what it
    // refuses is refused on the spot.
    Connection tcp(-1);
    ASSERT_TRUE(tcp.OpenTcp(Address(Address::Tcp, "127.0.0.1", listener.Port())));
    std::vector<uint8_t> big(1022, 1);
    EXPECT_FALSE(tcp.Send(std::make_unique<net::GameEnvelope>(net::MsgClientEnvelope, big.data(), 1022).get()));
    EXPECT_EQ(tcp.GetLastError(), net::ConnBadMessage);
    // A stream has one fixed peer, so naming a destination is refused even for a message that is
    // fine in itself.
    EXPECT_FALSE(tcp.Send(Address(Address::Udp, "127.0.0.1", 9), &empty));
    EXPECT_EQ(tcp.GetLastError(), net::ConnNotAllowed);

    // Queued while connecting; three messages pending are dropped by the close.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(tcp.Send(&empty));
    EXPECT_NE(tcp.Describe().find(", (At least one message pending)"), std::string::npos);
    tcp.Close();
    EXPECT_EQ(tcp.QueuedMessages(), 0u);
}

TEST(Connection, MessagesQueuedWhileConnectingLeaveOnceConnected)
{
    RawListener listener;
    Connection tcp(-1);
    ASSERT_TRUE(tcp.OpenTcp(Address(Address::Tcp, "127.0.0.1", listener.Port())));
    const uint8_t byte = 7;
    // Sent before the first update, when the connection cannot be up yet, so the message has to
    // wait in the queue.
    ASSERT_TRUE(tcp.Send(std::make_unique<net::GameEnvelope>(net::MsgClientEnvelope, &byte, 1).get()));
    RawStream peer = listener.Accept([&] { tcp.Update(); });
    std::vector<uint8_t> seen;
    PumpUntil([&] { return seen.size() >= 8; },
              [&]
              {
                  tcp.Update();
                  const auto more = peer.ReadAvailable();
                  seen.insert(seen.end(), more.begin(), more.end());
              });
    EXPECT_EQ(seen, (std::vector<uint8_t>{0x42, 0x05, 0x00, 0xBA, 0x0B, 0x01, 0x00, 7}));
}

TEST(UdpPort, DatagramsAreFilteredByTheirSourceAndNeverMergeDestinations)
{
    Connection port(-3);
    ASSERT_TRUE(port.OpenUdp(Address(Address::Udp, "127.0.0.1", 0)));
    // The port was opened with number 0, so the real one is asked for.
    const platform::net::Endpoint target{Loopback(), port.LocalAddress().GetPort()};
    RawUdp fromOne(1);
    RawUdp fromTwo(2);
    RawUdp fromThree(3);
    // Datagrams start with the four bytes C0 DE F1 11, followed by frames of the same form as on a
    // stream: here a length of 3 and the payload E9 03 03.
    const std::vector<uint8_t> query{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x03, 0x00, 0xE9, 0x03, 0x03};
    // The machine's own echo on 127.0.0.1 is ignored; other addresses are taken, a bad datagram
    // between them stalls nothing.
    fromOne.SendTo(target, query);
    fromTwo.SendTo(target, {0xC0, 0xDE, 0xF1, 0x11, 0x00});
    fromTwo.SendTo(target, {0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x01, 0x00, 0x09, 0x42, 0x01, 0x00, 0x08});
    fromThree.SendTo(target, query);
    std::vector<std::string> senders;
    PumpUntil([&] { return senders.size() >= 2; },
              [&]
              {
                  port.Update();
                  net::IncomingRecord record;
                  while (port.PopReceived(record))
                      senders.push_back(record.mSender ? record.mSender->GetHost() : "?");
              });
    EXPECT_EQ(senders, (std::vector<std::string>{"127.0.0.2", "127.0.0.3"}));

    // Two sends to two places go out as two datagrams, each to its own place.
    const net::GameQuery a(1);
    // The two queries differ in their last byte, so one delivered to the wrong place would show.
    // Both are queued before the next update, which gives the port the chance to merge them.
    const net::GameQuery b(2);
    ASSERT_TRUE(port.Send(Address(Address::Udp, "127.0.0.2", fromTwo.Local().mPort), &a));
    ASSERT_TRUE(port.Send(Address(Address::Udp, "127.0.0.3", fromThree.Local().mPort), &b));
    std::vector<std::vector<uint8_t>> atTwo;
    std::vector<std::vector<uint8_t>> atThree;
    PumpUntil([&] { return !atTwo.empty() && !atThree.empty(); },
              [&]
              {
                  port.Update();
                  for (auto& d : fromTwo.ReadAll())
                      atTwo.push_back(d);
                  for (auto& d : fromThree.ReadAll())
                      atThree.push_back(d);
              });
    ASSERT_EQ(atTwo.size(), 1u);
    ASSERT_EQ(atThree.size(), 1u);
    EXPECT_EQ(atTwo[0], (std::vector<uint8_t>{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x03, 0x00, 0xE9, 0x03, 0x01}));
    EXPECT_EQ(atThree[0].back(), 2);
}
