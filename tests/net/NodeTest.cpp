// A host and clients of ours, and raw peers that misbehave, on the loopback.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "core/LimitedLog.h"
#include "net/Node.h"
#include "platform/sys/Clock.h"
#include "platform/sys/Memory.h"
#include "tests/support/NetTestSupport.h"

using namespace nettest;
using net::Address;

namespace
{
struct Event
{
    std::string mWhat;
    int mId;
    bool operator==(const Event&) const = default;
};

struct Arrival
{
    int mId;
    std::vector<uint8_t> mBytes;
};

class TestHost : public net::Host
{
public:
    explicit TestHost(const net::LocalHost& localHost = net::LocalHost(true, "127.0.0.1")) : net::Host(localHost)
    {
        RegisterMessageFactory(net::MsgServerEnvelope, net::MakeGameEnvelope);
        RegisterMessageFactory(net::MsgClientEnvelope, net::MakeGameEnvelope);
    }
    void OnConnected(int id) override { mEvents.push_back({"connected", id}); }
    void OnDisconnected(int id) override { mEvents.push_back({"disconnected", id}); }
    void OnMessageFromClient(int id, const uint8_t* bytes, uint16_t length) override
    {
        mArrivals.push_back({id, std::vector<uint8_t>(bytes, bytes + length)});
    }
    std::vector<Event> mEvents;
    std::vector<Arrival> mArrivals;
};

class TestClient : public net::Client
{
public:
    explicit TestClient(bool offersUdp = true) : net::Client(net::LocalHost(offersUdp, "127.0.0.1"))
    {
        RegisterMessageFactory(net::MsgServerEnvelope, net::MakeGameEnvelope);
        RegisterMessageFactory(net::MsgClientEnvelope, net::MakeGameEnvelope);
    }
    void OnConnected(int id) override { mEvents.push_back({"connected", id}); }
    void OnDisconnected(int id) override { mEvents.push_back({"disconnected", id}); }
    void OnConnectingFailed(int id) override { mEvents.push_back({"failed", id}); }
    void OnMessageFromServer(const uint8_t* bytes, uint16_t length) override
    {
        mArrivals.push_back({-1, std::vector<uint8_t>(bytes, bytes + length)});
    }
    void OnMessageFromClient(int id, const uint8_t* bytes, uint16_t length) override
    {
        mArrivals.push_back({id, std::vector<uint8_t>(bytes, bytes + length)});
    }
    std::vector<Event> mEvents;
    std::vector<Arrival> mArrivals;
};

class NodeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mHost.Open(Address(Address::Tcp, "127.0.0.1", 0)));
        ASSERT_TRUE(mHost.Activate());
    }

    std::unique_ptr<TestClient> Join()
    {
        auto client = std::make_unique<TestClient>();
        EXPECT_TRUE(client->Connect(Address(Address::Tcp, "127.0.0.1", mHost.ListeningPort())));
        const size_t before = mHost.mEvents.size();
        PumpUntil([&] { return mHost.mEvents.size() > before && client->GetState() == net::StateConnected; },
                  [&]
                  {
                      mHost.Update();
                      client->Update();
                  });
        return client;
    }

    void Run(int rounds, const std::vector<net::NetNode*>& nodes)
    {
        PumpFor(rounds,
                [&]
                {
                    mHost.Update();
                    for (net::NetNode* node : nodes)
                        node->Update();
                });
    }

    TestHost mHost;
};

std::unique_ptr<net::GameEnvelope> Envelope(uint16_t id, const std::vector<uint8_t>& bytes)
{
    return std::make_unique<net::GameEnvelope>(id, bytes.data(), static_cast<uint16_t>(bytes.size()));
}
}  // namespace

TEST_F(NodeFixture, ClientsTakeTheFirstFreeSlotAndLeavingFreesIt)
{
    auto one = Join();
    auto two = Join();
    auto three = Join();
    EXPECT_EQ(mHost.UsedSlots(), 3);
    two.reset();
    ASSERT_TRUE(PumpUntil([&] { return mHost.UsedSlots() == 2; }, [&] { mHost.Update(); }));
    auto four = Join();
    EXPECT_EQ(mHost.mEvents, (std::vector<Event>{{"connected", 1},
                                                 {"connected", 2},
                                                 {"connected", 3},
                                                 {"disconnected", 2},
                                                 {"connected", 2}}));
    EXPECT_EQ(one->mEvents, (std::vector<Event>{{"connected", -1}}));
}

TEST_F(NodeFixture, EnvelopesCrossBothWaysWithTheirSenders)
{
    auto one = Join();
    auto two = Join();
    std::vector<uint8_t> large(4096);
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = static_cast<uint8_t>(i * 7);
    mHost.SetBufferSize(net::kEnvelopeFrameBytes);
    one->SetBufferSize(net::kEnvelopeFrameBytes);
    // Buffers are sized when a connection is made: this client joins with the large ones.
    auto big = std::make_unique<TestClient>();
    big->SetBufferSize(net::kEnvelopeFrameBytes);
    ASSERT_TRUE(big->Connect(Address(Address::Tcp, "127.0.0.1", mHost.ListeningPort())));
    ASSERT_TRUE(PumpUntil([&] { return big->GetState() == net::StateConnected && mHost.UsedSlots() == 3; },
                          [&]
                          {
                              mHost.Update();
                              big->Update();
                          }));
    ASSERT_TRUE(two->SendToServer(*Envelope(net::MsgClientEnvelope, {9, 8})));
    ASSERT_TRUE(big->SendToServer(*Envelope(net::MsgClientEnvelope, large)));
    ASSERT_TRUE(mHost.SendToClient(*Envelope(net::MsgClientEnvelope, {1, 2, 3}), 1));
    ASSERT_TRUE(mHost.SendToClient(*Envelope(net::MsgClientEnvelope, large), 3));
    EXPECT_TRUE(mHost.SendToClient(*Envelope(net::MsgClientEnvelope, {1}), 0));
    EXPECT_FALSE(mHost.SendToClient(*Envelope(net::MsgClientEnvelope, {1}), 7));
    PumpUntil([&] { return mHost.mArrivals.size() == 2 && !one->mArrivals.empty() && !big->mArrivals.empty(); },
              [&]
              {
                  mHost.Update();
                  one->Update();
                  two->Update();
                  big->Update();
              });
    ASSERT_EQ(mHost.mArrivals.size(), 2u);
    EXPECT_EQ(mHost.mArrivals[0].mId, 2);
    EXPECT_EQ(mHost.mArrivals[0].mBytes, (std::vector<uint8_t>{9, 8}));
    EXPECT_EQ(mHost.mArrivals[1].mId, 3);
    EXPECT_EQ(mHost.mArrivals[1].mBytes, large);
    ASSERT_EQ(one->mArrivals.size(), 1u);
    EXPECT_EQ(one->mArrivals[0].mId, -1);
    EXPECT_EQ(big->mArrivals.at(0).mBytes, large);
}

TEST_F(NodeFixture, AJoinWhereNobodyListensFailsWithoutDisconnecting)
{
    TestClient client;
    ASSERT_TRUE(client.Connect(Address(Address::Tcp, "127.0.0.1", ClosedPort())));
    PumpUntil([&] { return !client.mEvents.empty(); }, [&] { client.Update(); });
    EXPECT_EQ(client.mEvents, (std::vector<Event>{{"failed", -1}}));
}

// The host's name may stand for an address only this machine reaches (127.0.1.1 on some systems; 127.0.0.2
// here). A joiner reaches it by another address, and its data port takes datagrams only from that one.
TEST(HostDataPort, DatagramsReachAJoinerThatConnectedByAnotherAddressThanTheName)
{
    TestHost host(net::LocalHost(true, "127.0.0.2"));
    ASSERT_TRUE(host.Open(host.GetLocalHost().GetTcpAddress(0)));
    ASSERT_TRUE(host.Activate());
    TestClient client;
    ASSERT_TRUE(client.Connect(Address(Address::Tcp, "127.0.0.1", host.ListeningPort())));
    ASSERT_TRUE(PumpUntil([&] { return host.SlotHasDataPort(1); },
                          [&]
                          {
                              host.Update();
                              client.Update();
                          }));
    net::UdpPort::SetAcceptLoopbackSource(true);
    ASSERT_TRUE(host.SendUnreliable(*Envelope(net::MsgClientEnvelope, {9}), 1));
    PumpUntil([&] { return !client.mArrivals.empty(); },
              [&]
              {
                  host.Update();
                  client.Update();
              });
    net::UdpPort::SetAcceptLoopbackSource(false);
    ASSERT_EQ(client.mArrivals.size(), 1u);
    EXPECT_EQ(client.mArrivals[0].mBytes, std::vector<uint8_t>{9});
}

TEST_F(NodeFixture, TheClientsDataPortIsRecordedAndReachedByDatagram)
{
    auto client = Join();
    ASSERT_TRUE(PumpUntil([&] { return mHost.SlotHasDataPort(1); },
                          [&]
                          {
                              mHost.Update();
                              client->Update();
                          }));
    // The data port is filtered to the host, whose datagrams come from 127.0.0.1 here.
    net::UdpPort::SetAcceptLoopbackSource(true);
    ASSERT_TRUE(mHost.SendUnreliable(*Envelope(net::MsgClientEnvelope, {5}), 1));
    PumpUntil([&] { return !client->mArrivals.empty(); },
              [&]
              {
                  mHost.Update();
                  client->Update();
              });
    net::UdpPort::SetAcceptLoopbackSource(false);
    ASSERT_EQ(client->mArrivals.size(), 1u);
    EXPECT_EQ(client->mArrivals[0].mBytes, std::vector<uint8_t>{5});

    // A client without a data port is reached over its stream.
    auto reliable = std::make_unique<TestClient>(false);
    ASSERT_TRUE(reliable->Connect(Address(Address::Tcp, "127.0.0.1", mHost.ListeningPort())));
    PumpUntil([&] { return reliable->GetState() == net::StateConnected && mHost.UsedSlots() == 2; },
              [&]
              {
                  mHost.Update();
                  reliable->Update();
              });
    EXPECT_FALSE(mHost.SlotHasDataPort(2));
    ASSERT_TRUE(mHost.SendUnreliable(*Envelope(net::MsgClientEnvelope, {6}), 2));
    PumpUntil([&] { return !reliable->mArrivals.empty(); },
              [&]
              {
                  mHost.Update();
                  reliable->Update();
              });
    ASSERT_EQ(reliable->mArrivals.size(), 1u);
}

TEST_F(NodeFixture, HostileClientsAreRefusedWhileTheOthersGoOn)
{
    auto good = Join();
    struct Case
    {
        std::vector<uint8_t> bytes;
        const char* logged;
        bool dropsPeer;
    };
    // A data port on another machine, a server envelope from a client, a frame too large to ever fit.
    std::vector<uint8_t> forgedPort{0x01, 0x00, 0x02, 0x09, 0x00};
    for (char c : std::string("127.0.0.9"))
        forgedPort.push_back(static_cast<uint8_t>(c));
    forgedPort.insert(forgedPort.end(), {0x40, 0x9C, 0x00, 0x00, 0x00});
    const Case cases[] = {
        {MessageFrame(forgedPort), "which is not the client's own address", false},
        {EnvelopeFrame(3001, {16, 0, 0}), "refused an envelope of id 3001", false},
        {{0x42, 0xFF, 0xFF}, "longer than the receive buffer", true},
        {{0x42, 0x08, 0x00, 0xBA, 0x0B, 0x09, 0x00, 1, 2, 3, 4}, "dropped a message of id 3002", false},  // envelope lying about its length
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        RawStream rogue;
        ASSERT_TRUE(rogue.Connect(mHost.ListeningPort()));
        ASSERT_TRUE(PumpUntil([&] { return mHost.UsedSlots() == 2; }, [&] { mHost.Update(); }));
        const int rogueId = mHost.mEvents.back().mId;
        ASSERT_TRUE(rogue.Write(c.bytes));
        Run(30, {good.get()});
        EXPECT_TRUE(log.Contains(c.logged)) << c.logged;
        EXPECT_FALSE(mHost.SlotHasDataPort(rogueId));
        EXPECT_EQ(mHost.IsSlotUsed(rogueId), !c.dropsPeer) << c.logged;
        EXPECT_TRUE(mHost.mArrivals.empty());
        // The good client is still served.
        ASSERT_TRUE(good->SendToServer(*Envelope(net::MsgClientEnvelope, {1})));
        ASSERT_TRUE(PumpUntil([&] { return !mHost.mArrivals.empty(); },
                              [&]
                              {
                                  mHost.Update();
                                  good->Update();
                              }));
        mHost.mArrivals.clear();
        rogue.Close();
        ASSERT_TRUE(PumpUntil([&] { return mHost.UsedSlots() == 1; }, [&] { mHost.Update(); }));
    }
}

TEST_F(NodeFixture, ConnectionsBeyondTheSlotsAreClosedAtOnce)
{
    LogCapture log;
    mHost.SetMaxClients(2);
    auto one = Join();
    auto two = Join();
    RawStream third;
    ASSERT_TRUE(third.Connect(mHost.ListeningPort()));
    bool closed = false;
    PumpUntil([&] { return closed; },
              [&]
              {
                  mHost.Update();
                  third.ReadAvailable(&closed);
              });
    EXPECT_TRUE(closed);
    EXPECT_EQ(mHost.UsedSlots(), 2);
    EXPECT_TRUE(log.Contains("no free slot"));
    // A slot freed by a vanished client takes the next join.
    one.reset();
    ASSERT_TRUE(PumpUntil([&] { return mHost.UsedSlots() == 1; }, [&] { mHost.Update(); }));
    auto again = Join();
    EXPECT_EQ(mHost.UsedSlots(), 2);
    EXPECT_EQ(mHost.mEvents.back(), (Event{"connected", 1}));
}

int64_t gTestSeconds = 0;
int64_t TestSeconds()
{
    return gTestSeconds;
}

// The clock of the transports and connections, stepped by the test.
class ClockedNodeFixture : public NodeFixture
{
protected:
    void SetUp() override
    {
        gTestSeconds = 1000;
        net::SetSecondsClock(TestSeconds);
        NodeFixture::SetUp();
    }
    void TearDown() override { net::SetSecondsClock(nullptr); }
};

// The sleeper takes nothing: once its kernel buffers are full and more than the limit waits for it, it is
// closed after ten seconds without progress. The reader beside it gets everything, on time.
TEST_F(ClockedNodeFixture, APeerThatNeverReadsIsDroppedAndTheOthersAreServedOnTime)
{
    LogCapture log;
    auto good = Join();
    RawStream sleeper;
    ASSERT_TRUE(sleeper.Connect(mHost.ListeningPort()));
    ASSERT_TRUE(PumpUntil([&] { return mHost.UsedSlots() == 2; }, [&] { mHost.Update(); }));
    const std::vector<uint8_t> payload(1000, 3);
    bool dropped = false;
    int sentToGood = 0;
    int64_t overLimitAt = 0;
    // Every round both get messages; the sleeper's kernel buffers fill, then its queue.
    PumpUntil([&] { return dropped; },
              [&]
              {
                  for (int i = 0; i < 50; ++i)
                      mHost.SendToClient(*Envelope(net::MsgClientEnvelope, payload), 2);
                  if (mHost.SendToClient(*Envelope(net::MsgClientEnvelope, payload), 1))
                      ++sentToGood;
                  mHost.Update();
                  good->Update();
                  dropped = !mHost.IsSlotUsed(2);
                  const net::Connection* link = mHost.GetClientConnection(2);
                  if (!dropped && overLimitAt == 0 && link->QueuedBytes() > net::Connection::kMaxQueuedBytes)
                      overLimitAt = gTestSeconds;
                  if (overLimitAt)
                      ++gTestSeconds;
              });
    EXPECT_TRUE(dropped);
    EXPECT_GE(gTestSeconds - overLimitAt, net::Connection::kStalledSeconds);
    EXPECT_TRUE(log.Contains("it does not read"));
    ASSERT_TRUE(PumpUntil([&] { return static_cast<int>(good->mArrivals.size()) == sentToGood; },
                          [&]
                          {
                              mHost.Update();
                              good->Update();
                          }));
    EXPECT_EQ(good->GetState(), net::StateConnected);
}

// A flood of small messages for a peer that reads a byte now and then, after one large message (the
// world's state) grew the connection's work buffer: what the host holds for it stays within the cap,
// the peer is closed with a log line, and the memory comes back.
TEST_F(ClockedNodeFixture, AFloodForASlowReaderHoldsNoMoreThanTheCapAndIsGivenBack)
{
    LogCapture log;
    mHost.SetBufferSize(net::kEnvelopeFrameBytes);
    RawStream slow;
    ASSERT_TRUE(slow.Connect(mHost.ListeningPort()));
    ASSERT_TRUE(PumpUntil([&] { return mHost.UsedSlots() == 1; }, [&] { mHost.Update(); }));
    ASSERT_TRUE(mHost.SendToClient(*Envelope(net::MsgClientEnvelope, std::vector<uint8_t>(4000, 1)), 1));
    mHost.Update();
    const uint64_t before = platform::HeapBytesInUse();
    uint64_t most = before;
    const std::vector<uint8_t> small(24, 2);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // A hundred messages a round, twenty rounds a second; a byte read every five seconds.
    for (int round = 0; round < 20000 && mHost.IsSlotUsed(1) && std::chrono::steady_clock::now() < deadline;
         ++round)
    {
        for (int i = 0; i < 100; ++i)
            mHost.SendToClient(*Envelope(net::MsgClientEnvelope, small), 1);
        mHost.Update();
        most = std::max(most, platform::HeapBytesInUse());
        if (round % 20 == 19)
            ++gTestSeconds;
        if (round % 100 == 99)
        {
            uint8_t byte = 0;
            size_t count = 0;
            sock::Receive(slow.Handle(), &byte, 1, count);
        }
    }
    EXPECT_FALSE(mHost.IsSlotUsed(1));
    EXPECT_TRUE(log.Contains("closing"));
    EXPECT_LT(most - before, size_t{2} * net::Connection::kMaxQueuedBytesHard);
    EXPECT_LT(platform::HeapBytesInUse(), before + 256 * 1024);
}

// Far more than the limit queued at once for a peer that reads: it all arrives, nobody is closed.
TEST_F(NodeFixture, APeerThatReadsIsNeverClosedForWhatWaits)
{
    LogCapture log;
    auto reader = Join();
    const std::vector<uint8_t> payload(1000, 7);
    constexpr int kMessages = 2000;  // 2 MB
    for (int i = 0; i < kMessages; ++i)
        ASSERT_TRUE(mHost.SendToClient(*Envelope(net::MsgClientEnvelope, payload), 1)) << i;
    EXPECT_GT(mHost.GetClientConnection(1)->QueuedBytes(), net::Connection::kMaxQueuedBytes);
    EXPECT_TRUE(PumpUntil([&] { return static_cast<int>(reader->mArrivals.size()) == kMessages; },
                          [&]
                          {
                              mHost.Update();
                              reader->Update();
                          }));
    EXPECT_TRUE(mHost.IsSlotUsed(1));
    EXPECT_FALSE(log.Contains("does not read"));
}

// A peer behind a narrow line that reads nothing yet: what waits for it counts what the host's socket still
// holds, which the system would let grow to megabytes, so the host sees it as far behind as it is; once it
// has read everything, nothing waits.
TEST_F(NodeFixture, WhatWaitsForAPeerCountsWhatTheSocketStillHolds)
{
    constexpr int kNarrowLine = 4096;
    RawStream peer;
    ASSERT_TRUE(peer.Connect(mHost.ListeningPort(), 1, kNarrowLine));
    ASSERT_TRUE(PumpUntil([&] { return mHost.UsedSlots() == 1; }, [&] { mHost.Update(); }));
    const net::Connection* link = mHost.GetClientConnection(1);
    ASSERT_NE(link, nullptr);
    const std::vector<uint8_t> payload(1000, 5);
    constexpr int kMessages = 300;  // far more than a window of 64 KiB
    for (int i = 0; i < kMessages; ++i)
    {
        ASSERT_TRUE(mHost.SendToClient(*Envelope(net::MsgClientEnvelope, payload), 1)) << i;
        mHost.Update();
    }
    ASSERT_TRUE(PumpUntil([&] { return link->QueuedBytes() == 0; }, [&] { mHost.Update(); }));
    const uint64_t sent = link->BytesOut();
    ASSERT_GE(sent, uint64_t{kMessages} * payload.size());
    // All but what the peer's side of the line holds, a few times the narrow limit at most.
    EXPECT_GE(link->WaitingBytes(), sent - 4 * kNarrowLine);
    EXPECT_LE(link->WaitingBytes(), sent);

    uint64_t read = 0;
    EXPECT_TRUE(PumpUntil([&] { return read >= sent && link->WaitingBytes() == 0; },
                          [&]
                          {
                              mHost.Update();
                              read += peer.ReadAvailable().size();
                          }));
    EXPECT_EQ(link->WaitingBytes(), 0u);
    EXPECT_TRUE(mHost.IsSlotUsed(1));
}

// A peer sending nothing but rubbish for three minutes: frames of no known kind, messages of no known id,
// server envelopes and a data port elsewhere. Its connection takes the first few lines of each minute and
// a count of the rest, which goes out when the peer does too.
TEST_F(NodeFixture, APeerSendingOnlyRubbishDoesNotFloodTheLog)
{
    struct QuarterMinutes
    {
        QuarterMinutes() { platform::UseFixedClock(LimitedLog::kPeriodMs / 4); }
        ~QuarterMinutes() { platform::UseRealClock(); }
    } clock;
    RawStream rogue;
    ASSERT_TRUE(rogue.Connect(mHost.ListeningPort()));
    ASSERT_TRUE(PumpUntil([&] { return mHost.UsedSlots() == 1; }, [&] { mHost.Update(); }));
    std::vector<uint8_t> forgedPort{0x01, 0x00, 0x02, 0x09, 0x00};
    for (char c : std::string("127.0.0.9"))
        forgedPort.push_back(static_cast<uint8_t>(c));
    forgedPort.insert(forgedPort.end(), {0x40, 0x9C, 0x00, 0x00, 0x00});
    std::vector<uint8_t> burst;
    for (int i = 0; i < 50; ++i)
        for (const std::vector<uint8_t>& frame : {std::vector<uint8_t>{0x00}, MessageFrame({0x77, 0x77, 1, 2}),
                                                  EnvelopeFrame(3001, {16, 0, 0}), MessageFrame(forgedPort)})
            burst.insert(burst.end(), frame.begin(), frame.end());
    LogCapture log;
    for (int quarter = 0; quarter < 12; ++quarter)
    {
        ASSERT_TRUE(rogue.Write(burst));
        PumpFor(10, [&] { mHost.Update(); });
        platform::AdvanceFrame();
    }
    EXPECT_TRUE(mHost.IsSlotUsed(1));
    EXPECT_TRUE(log.Contains("skipped a frame of unknown kind"));
    EXPECT_LE(log.Lines().size(), 3 * (LimitedLog::kLinesPerPeriod + 1));
    const auto counts = [&]
    {
        return std::count_if(log.Lines().begin(), log.Lines().end(), [](const std::string& line)
                             { return line.find("more log lines about connection 1") != std::string::npos; });
    };
    EXPECT_EQ(counts(), 2) << "one as each later minute begins";
    rogue.Close();
    ASSERT_TRUE(PumpUntil([&] { return !mHost.IsSlotUsed(1); }, [&] { mHost.Update(); }));
    EXPECT_EQ(counts(), 3);
}

// A machine that keeps coming back, each time with rubbish and then a frame that closes its stream: its
// slot keeps the lines of the minute it has used, and the closings share one log of machines coming and
// going, so the log grows by a few lines a minute however often it comes.
TEST_F(NodeFixture, AMachineComingBackAgainAndAgainDoesNotFloodTheLog)
{
    std::vector<uint8_t> rubbish;
    for (int i = 0; i < 20; ++i)
    {
        const std::vector<uint8_t> frame = MessageFrame({0x77, 0x77, 1, 2});
        rubbish.insert(rubbish.end(), frame.begin(), frame.end());
    }
    LogCapture log;
    for (int visit = 0; visit < 40; ++visit)
    {
        RawStream rogue;
        ASSERT_TRUE(rogue.Connect(mHost.ListeningPort()));
        ASSERT_TRUE(PumpUntil([&] { return mHost.UsedSlots() == 1; }, [&] { mHost.Update(); }));
        ASSERT_TRUE(rogue.Write(rubbish));
        PumpFor(5, [&] { mHost.Update(); });
        ASSERT_TRUE(rogue.Write({0x04}));
        ASSERT_TRUE(PumpUntil([&] { return mHost.UsedSlots() == 0; }, [&] { mHost.Update(); }));
    }
    EXPECT_TRUE(log.Contains("dropped a message of id"));
    EXPECT_TRUE(log.Contains("closing the stream"));
    EXPECT_LE(log.Lines().size(), 2 * (LimitedLog::kLinesPerPeriod + 1));
}

// Machines from ever new addresses, each closing its stream as it comes: the host keeps a log of comings and
// goings for so many of them and no more, the rest sharing one, so the log grows by a bounded number of lines
// a minute; once a minute is over, new machines take the places of those idle longest.
TEST_F(NodeFixture, MachinesFromEverNewAddressesShareABoundedNumberOfLogs)
{
    struct QuarterMinutes
    {
        QuarterMinutes() { platform::UseFixedClock(LimitedLog::kPeriodMs / 4); }
        ~QuarterMinutes() { platform::UseRealClock(); }
    } clock;
    LogCapture log;
    const auto closings = [&]
    {
        return std::count_if(log.Lines().begin(), log.Lines().end(), [](const std::string& line)
                             { return line.find("closing the stream") != std::string::npos; });
    };
    const auto visit = [&](int machine)
    {
        RawStream rogue;
        ASSERT_TRUE(rogue.Connect(mHost.ListeningPort(), machine));
        ASSERT_TRUE(PumpUntil([&] { return mHost.UsedSlots() == 1; }, [&] { mHost.Update(); }));
        ASSERT_TRUE(rogue.Write({0x04}));
        ASSERT_TRUE(PumpUntil([&] { return mHost.UsedSlots() == 0; }, [&] { mHost.Update(); }));
    };
    constexpr int kMachines = net::Host::kMaxMachineLogs + 40;
    for (int machine = 2; machine < 2 + kMachines; ++machine)
        visit(machine);
    EXPECT_EQ(mHost.MachineLogCount(), net::Host::kMaxMachineLogs);
    EXPECT_EQ(closings(), net::Host::kMaxMachineLogs + static_cast<int>(LimitedLog::kLinesPerPeriod));

    for (int quarter = 0; quarter < 4; ++quarter)
        platform::AdvanceFrame();
    for (int machine = 2 + kMachines; machine < 2 + kMachines + 20; ++machine)
        visit(machine);
    EXPECT_EQ(mHost.MachineLogCount(), net::Host::kMaxMachineLogs);
    EXPECT_EQ(closings(), net::Host::kMaxMachineLogs + static_cast<int>(LimitedLog::kLinesPerPeriod) + 20);
}
