// Finding a game announced on the loopback: an announcer on 127.0.0.2, a browser on 127.0.0.3.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "net/Discovery.h"
#include "tests/support/NetTestSupport.h"

using namespace nettest;
using net::Address;

namespace
{
const Address kServed[3] = {Address(), Address(Address::Tcp, "127.0.0.2", 2346),
                            Address(Address::Tcp, "127.0.0.2", 2346)};

// The bytes of a game answer with the given marker, name and served address text.
std::vector<uint8_t> AnswerDatagram(uint16_t marker, uint8_t game, const std::string& name, const std::string& host,
                                    uint16_t port = 2346)
{
    net::CommBuffer body;
    body.WriteU16(net::MsgGameAnswer);
    body.WriteU16(marker);
    body.WriteU8(game);
    body.WriteString(name);
    Address().Write(body);
    for (int i = 0; i < 2; ++i)
    {
        body.WriteU8(1);
        body.WriteString(host);
        body.WriteU16(port);
        body.WriteU8(0);
        body.WriteU8(0);
        body.WriteU8(0);
    }
    std::vector<uint8_t> datagram{0xC0, 0xDE, 0xF1, 0x11};
    const std::vector<uint8_t> frame = MessageFrame(std::vector<uint8_t>(body.Data(), body.Data() + body.Length()));
    datagram.insert(datagram.end(), frame.begin(), frame.end());
    return datagram;
}

platform::net::Endpoint EndpointOf(const Address& address)
{
    Address copy = address;
    platform::net::Endpoint endpoint;
    copy.ToEndpoint(endpoint);
    return endpoint;
}
}  // namespace

TEST(Discovery, ABrowserFindsTheGameAndLosesItOnWithdrawal)
{
    RawUdp spy(3);
    auto browser = std::make_unique<net::GameBrowser>(3, Address(Address::Udp, "127.0.0.2", 0),
                                                      Address(Address::Udp, "127.0.0.3", 0));
    ASSERT_TRUE(browser->IsValid());
    const uint16_t browserPort = browser->LocalAddress().GetPort();
    net::GameAnnouncer announcer(3, "Lakeside", kServed, Address(Address::Udp, "127.0.0.3", spy.Local().mPort),
                                 Address(Address::Udp, "127.0.0.2", 0));
    ASSERT_TRUE(announcer.IsValid());
    // The first query went before the announcer existed; the browser asks again.
    browser = std::make_unique<net::GameBrowser>(3, announcer.LocalAddress(), Address(Address::Udp, "127.0.0.3", 0));
    ASSERT_TRUE(PumpUntil([&] { return !browser->Directory().empty(); },
                          [&]
                          {
                              announcer.Update();
                              browser->Update();
                          }));
    ASSERT_EQ(browser->Directory().size(), 1u);
    const auto& [sender, record] = *browser->Directory().begin();
    EXPECT_EQ(sender.GetHost(), "127.0.0.2");
    EXPECT_EQ(sender.GetPort(), announcer.LocalAddress().GetPort());
    EXPECT_EQ(record.mName, "Lakeside");
    EXPECT_TRUE(record.mAddresses[1].SameEndpoint(kServed[1]));
    EXPECT_TRUE(browser->HasChanged());
    (void)browserPort;

    // A withdrawal from another port of the game's machine is not the game's.
    RawUdp other(2);
    browser->ClearChanged();
    other.SendTo(EndpointOf(browser->LocalAddress()), {0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x02, 0x00, 0xEB, 0x03});
    PumpFor(20, [&] { browser->Update(); });
    EXPECT_EQ(browser->Directory().size(), 1u);
    EXPECT_FALSE(browser->HasChanged());

    // The announcement at creation and the goodbye went to the announce target, and the goodbye to the
    // browser that asked, which no longer lists the game.
    announcer.Stop();
    std::vector<std::vector<uint8_t>> seen;
    PumpUntil([&] { return seen.size() >= 2 && browser->Directory().empty(); },
              [&]
              {
                  browser->Update();
                  for (auto& d : spy.ReadAll())
                      seen.push_back(d);
              });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(std::vector<uint8_t>(seen[0].begin() + 7, seen[0].begin() + 9), (std::vector<uint8_t>{0xEA, 0x03}));
    EXPECT_EQ(seen[1], (std::vector<uint8_t>{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x02, 0x00, 0xEB, 0x03}));
    EXPECT_TRUE(browser->Directory().empty());
    EXPECT_TRUE(browser->HasChanged());
}

// The goodbye goes to the announce target and to the addresses that asked last: at most kMaxQueriers of
// them, and of one machine at most its share, the ones that asked last; an address that asked again is
// one. A query for another game is not answered, and hears no goodbye.
TEST(Discovery, TheGoodbyeGoesToTheAddressesThatAskedLast)
{
    const std::vector<uint8_t> query{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x03, 0x00, 0xE9, 0x03, 0x03};
    const std::vector<uint8_t> otherGame{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x03, 0x00, 0xE9, 0x03, 0x04};
    const std::vector<uint8_t> goodbye{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x02, 0x00, 0xEB, 0x03};
    constexpr size_t kShare = net::GameAnnouncer::kMaxQueriersPerMachine;
    constexpr size_t kAll = net::GameAnnouncer::kMaxQueriers;
    const struct
    {
        const char* what;
        size_t machines;       // asking from one port each, one after the other, each twice
        size_t crowdPorts;     // of one more machine, asking after them
        size_t wrongGame;      // machines asking for another game only
        size_t heardMachines;  // the last machines that hear the goodbye
        size_t heardCrowd;     // the crowd's last ports that hear it
    } cases[] = {
        {"a few browsers", 3, 0, 1, 3, 0},
        {"one machine from many ports beside them", 3, 40, 0, 3, kShare},
        {"more machines than are kept", kAll + 5, 0, 0, kAll, 0},
        {"a crowd after more machines than are kept", kAll + 5, 40, 0, kAll - kShare, kShare},
    };
    for (const auto& c : cases)
    {
        RawUdp target(4);
        net::GameAnnouncer announcer(3, "Lakeside", kServed,
                                     Address(Address::Udp, "127.0.0.4", target.Local().mPort),
                                     Address(Address::Udp, "127.0.0.2", 0));
        ASSERT_TRUE(announcer.IsValid());
        const auto at = EndpointOf(announcer.LocalAddress());
        std::vector<std::unique_ptr<RawUdp>> machines;
        std::vector<std::unique_ptr<RawUdp>> crowd;
        std::vector<std::unique_ptr<RawUdp>> strangers;
        const auto ask = [&](RawUdp& from, const std::vector<uint8_t>& bytes)
        {
            from.SendTo(at, bytes);
            PumpUntil([&] { return !from.ReadAll().empty() || &bytes == &otherGame; },
                      [&] { announcer.Update(); });
        };
        for (size_t i = 0; i < c.wrongGame; ++i)
        {
            strangers.push_back(std::make_unique<RawUdp>(100 + static_cast<int>(i)));
            ask(*strangers.back(), otherGame);
        }
        for (size_t i = 0; i < c.machines; ++i)
            machines.push_back(std::make_unique<RawUdp>(10 + static_cast<int>(i)));
        for (int round = 0; round < 2; ++round)
            for (auto& machine : machines)
                ask(*machine, query);
        for (size_t i = 0; i < c.crowdPorts; ++i)
        {
            crowd.push_back(std::make_unique<RawUdp>(9));
            ask(*crowd.back(), query);
        }
        PumpFor(5, [&] { announcer.Update(); });
        target.ReadAll();
        announcer.Stop();
        const auto heard = [&](std::vector<std::unique_ptr<RawUdp>>& sockets)
        {
            std::string pattern;
            for (auto& socket : sockets)
            {
                const auto datagrams = socket->ReadAll();
                pattern += datagrams.size() == 1 && datagrams[0] == goodbye ? 'G'
                           : datagrams.empty()                              ? '-'
                                                                            : '?';
            }
            return pattern;
        };
        PumpFor(5, [] {});
        EXPECT_EQ(heard(machines),
                  std::string(c.machines - c.heardMachines, '-') + std::string(c.heardMachines, 'G'))
            << c.what;
        EXPECT_EQ(heard(crowd),
                  std::string(c.crowdPorts - c.heardCrowd, '-') + std::string(c.heardCrowd, 'G'))
            << c.what;
        EXPECT_EQ(heard(strangers), std::string(c.wrongGame, '-')) << c.what;
        EXPECT_EQ(target.ReadAll(), std::vector<std::vector<uint8_t>>{goodbye}) << c.what;
    }
}

TEST(Discovery, TheQueryIsExactAndEachQueryGetsOneAnswer)
{
    net::GameAnnouncer announcer(3, "Lakeside", kServed, Address(Address::Udp, "127.0.0.4", 9),
                                 Address(Address::Udp, "127.0.0.2", 0));
    ASSERT_TRUE(announcer.IsValid());
    RawUdp querier(3);
    const std::vector<uint8_t> query{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x03, 0x00, 0xE9, 0x03, 0x03};
    const std::vector<uint8_t> otherGame{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x03, 0x00, 0xE9, 0x03, 0x04};
    const std::vector<uint8_t> anyGame{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x03, 0x00, 0xE9, 0x03, 0x00};
    const auto target = EndpointOf(announcer.LocalAddress());
    querier.SendTo(target, query);
    querier.SendTo(target, otherGame);
    querier.SendTo(target, anyGame);
    std::vector<std::vector<uint8_t>> answers;
    PumpFor(30,
            [&]
            {
                announcer.Update();
                for (auto& d : querier.ReadAll())
                    answers.push_back(d);
            });
    EXPECT_EQ(answers.size(), 2u);

    // A burst of queries: one answer each, no more.
    answers.clear();
    for (int i = 0; i < 40; ++i)
        querier.SendTo(target, query);
    PumpFor(30,
            [&]
            {
                announcer.Update();
                for (auto& d : querier.ReadAll())
                    answers.push_back(d);
            });
    EXPECT_EQ(answers.size(), 40u);
}

// Every node on the announce port hears every broadcast: an announcer hears answers (its own and other
// hosts'), a browser hears queries and goodbyes meant for others. None of that is logged as dropped,
// and the announcer still answers.
TEST(Discovery, BroadcastsANodeDoesNotReadAreLeftQuietly)
{
    LogCapture log;
    net::GameAnnouncer announcer(3, "Lakeside", kServed, Address(Address::Udp, "127.0.0.4", 9),
                                 Address(Address::Udp, "127.0.0.2", 0));
    net::GameBrowser browser(3, Address(Address::Udp, "127.0.0.4", 9), Address(Address::Udp, "127.0.0.3", 0));
    ASSERT_TRUE(announcer.IsValid());
    ASSERT_TRUE(browser.IsValid());
    const std::vector<uint8_t> query{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x03, 0x00, 0xE9, 0x03, 0x03};
    const std::vector<uint8_t> goodbye{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x02, 0x00, 0xEB, 0x03};
    RawUdp neighbour(5);
    neighbour.SendTo(EndpointOf(announcer.LocalAddress()), AnswerDatagram(2, 3, "Other", "127.0.0.5"));
    neighbour.SendTo(EndpointOf(browser.LocalAddress()), query);
    neighbour.SendTo(EndpointOf(announcer.LocalAddress()), goodbye);
    neighbour.SendTo(EndpointOf(announcer.LocalAddress()), query);
    size_t answers = 0;
    PumpFor(30,
            [&]
            {
                announcer.Update();
                browser.Update();
                answers += neighbour.ReadAll().size();
            });
    EXPECT_EQ(answers, 1u);
    EXPECT_FALSE(log.Contains("dropped"));
    EXPECT_TRUE(browser.Directory().empty());
}

TEST(Discovery, MalformedAnswersAreIgnored)
{
    LogCapture log;
    net::GameBrowser browser(3, Address(Address::Udp, "127.0.0.2", 9), Address(Address::Udp, "127.0.0.3", 0));
    ASSERT_TRUE(browser.IsValid());
    const auto target = EndpointOf(browser.LocalAddress());
    RawUdp from(2);
    const std::vector<uint8_t> bad[] = {
        AnswerDatagram(3, 3, "Lakeside", "127.0.0.2"),                // marker
        AnswerDatagram(2, 4, "Lakeside", "127.0.0.2"),                // another game
        AnswerDatagram(2, 3, std::string(40, 'x'), "127.0.0.2"),      // over-long name
        AnswerDatagram(2, 3, "$Bred$Eplay", "127.0.0.2"),             // menu mark-up
        AnswerDatagram(2, 3, "a\nb", "127.0.0.2"),                    // control character
        AnswerDatagram(2, 3, "", "127.0.0.2"),                        // no name
        AnswerDatagram(2, 3, "Lakeside", "255.255.255.255"),          // broadcast as the game's place
        AnswerDatagram(2, 3, "Lakeside", "evil host$"),               // not a host text
        AnswerDatagram(2, 3, "Lakeside", "127.0.0.2", 0),             // no port
    };
    for (const auto& datagram : bad)
        from.SendTo(target, datagram);
    PumpFor(30, [&] { browser.Update(); });
    EXPECT_TRUE(browser.Directory().empty());
    EXPECT_TRUE(log.Contains("ignored a malformed game answer"));

    from.SendTo(target, AnswerDatagram(2, 3, "Lakeside", "127.0.0.2"));
    PumpUntil([&] { return !browser.Directory().empty(); }, [&] { browser.Update(); });
    EXPECT_EQ(browser.Directory().size(), 1u);
}

TEST(Discovery, AnswersFromTooManySourcesAreIgnored)
{
    LogCapture log;
    net::GameBrowser browser(0, Address(Address::Udp, "127.0.0.2", 9), Address(Address::Udp, "127.0.0.3", 0));
    const auto target = EndpointOf(browser.LocalAddress());
    std::vector<std::unique_ptr<RawUdp>> sources;
    for (size_t i = 0; i < net::GameBrowser::kMaxGames + 8; ++i)
    {
        sources.push_back(std::make_unique<RawUdp>(static_cast<int>(10 + i)));
        sources.back()->SendTo(target, AnswerDatagram(2, 3, "Game", "127.0.0.2"));
        browser.Update();
    }
    PumpFor(30, [&] { browser.Update(); });
    EXPECT_EQ(browser.Directory().size(), net::GameBrowser::kMaxGames);
    EXPECT_TRUE(log.Contains("too many games answer"));
}

// One machine answering from many ports holds its share of the directory, however early it answers; the
// games of other machines, and two of one machine, are all recorded.
TEST(Discovery, OneMachineHoldsAtMostItsShareOfTheGames)
{
    constexpr size_t kShare = net::GameBrowser::kMaxGamesPerMachine;
    const struct
    {
        const char* what;
        size_t crowdPorts;  // of machine 9, answering first
        size_t machines;    // answering after it, machine 10 from two ports, the others from one
        size_t recorded;
    } cases[] = {
        {"two games of one machine", 0, 1, 2},
        {"a machine from as many ports as its share", kShare, 0, kShare},
        {"a machine from forty ports", 40, 0, kShare},
        {"a machine from forty ports before others", 40, 3, kShare + 4},
        {"before as many others as there are places", 40, net::GameBrowser::kMaxGames,
         net::GameBrowser::kMaxGames},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        net::GameBrowser browser(3, Address(Address::Udp, "127.0.0.2", 9),
                                 Address(Address::Udp, "127.0.0.3", 0));
        ASSERT_TRUE(browser.IsValid());
        const auto target = EndpointOf(browser.LocalAddress());
        std::vector<std::unique_ptr<RawUdp>> sources;
        for (size_t i = 0; i < c.crowdPorts; ++i)
            sources.push_back(std::make_unique<RawUdp>(9));
        for (size_t i = 0; i < c.machines; ++i)
            sources.push_back(std::make_unique<RawUdp>(10 + static_cast<int>(i)));
        if (c.machines > 0)
            sources.push_back(std::make_unique<RawUdp>(10));
        for (auto& source : sources)
        {
            source->SendTo(target, AnswerDatagram(2, 3, "Game", "127.0.0.2"));
            PumpFor(2, [&] { browser.Update(); });
        }
        PumpFor(10, [&] { browser.Update(); });
        size_t crowd = 0;
        for (const auto& entry : browser.Directory())
            crowd += entry.first.GetHost() == "127.0.0.9" ? 1 : 0;
        EXPECT_EQ(browser.Directory().size(), c.recorded) << c.what;
        EXPECT_EQ(crowd, std::min(c.crowdPorts, kShare)) << c.what;
        EXPECT_EQ(log.Contains("games of its machine are listed"), c.crowdPorts > kShare) << c.what;
    }
}

TEST(Discovery, AnAnnouncerForNoGameIsInvalid)
{
    RawUdp spy(3);
    net::GameAnnouncer announcer(0, "x", kServed, Address(Address::Udp, "127.0.0.3", spy.Local().mPort),
                                 Address(Address::Udp, "127.0.0.2", 0));
    EXPECT_FALSE(announcer.IsValid());
    PumpFor(10, [] {});
    EXPECT_TRUE(spy.ReadAll().empty());
}

// Datagrams that arrive together are all read: a burst of answers from many hosts, one arriving behind a
// big frame of no use, and a burst of queries that each get their answer. A datagram longer than any
// frame is the only one lost.
TEST(Discovery, BurstsOfDatagramsAreReadWhole)
{
    const std::vector<uint8_t> query{0xC0, 0xDE, 0xF1, 0x11, 0x42, 0x03, 0x00, 0xE9, 0x03, 0x03};
    // A frame of an unknown message nearly as long as the receive buffer, and a datagram longer than any.
    std::vector<uint8_t> bulky{0xC0, 0xDE, 0xF1, 0x11};
    const std::vector<uint8_t> bulkyFrame = MessageFrame(std::vector<uint8_t>(1000, 0xFF));
    bulky.insert(bulky.end(), bulkyFrame.begin(), bulkyFrame.end());
    std::vector<uint8_t> overlong{0xC0, 0xDE, 0xF1, 0x11};
    const std::vector<uint8_t> overlongFrame = MessageFrame(std::vector<uint8_t>(3000, 0xFF));
    overlong.insert(overlong.end(), overlongFrame.begin(), overlongFrame.end());

    struct Case
    {
        const char* what;
        std::vector<std::vector<uint8_t>> before;  // sent by the first source ahead of the answers
    };
    const Case cases[] = {{"answers alone", {}}, {"behind a bulky frame", {bulky}}, {"behind an overlong one", {overlong}}};
    for (const Case& c : cases)
    {
        net::GameBrowser browser(3, Address(Address::Udp, "127.0.0.2", 9), Address(Address::Udp, "127.0.0.3", 0));
        ASSERT_TRUE(browser.IsValid());
        const auto target = EndpointOf(browser.LocalAddress());
        std::vector<std::unique_ptr<RawUdp>> sources;
        for (size_t i = 0; i < net::GameBrowser::kMaxGames; ++i)
            sources.push_back(std::make_unique<RawUdp>(static_cast<int>(10 + i)));
        for (const auto& datagram : c.before)
            sources[0]->SendTo(target, datagram);
        for (size_t i = 0; i < sources.size(); ++i)
            sources[i]->SendTo(target, AnswerDatagram(2, 3, "Game " + std::to_string(i), "127.0.0.2"));
        PumpUntil([&] { return browser.Directory().size() == sources.size(); }, [&] { browser.Update(); });
        EXPECT_EQ(browser.Directory().size(), sources.size()) << c.what;
    }

    net::GameAnnouncer announcer(3, "Lakeside", kServed, Address(Address::Udp, "127.0.0.4", 9),
                                 Address(Address::Udp, "127.0.0.2", 0));
    ASSERT_TRUE(announcer.IsValid());
    RawUdp querier(3);
    const auto announcerAt = EndpointOf(announcer.LocalAddress());
    constexpr size_t kQueries = 300;
    for (size_t i = 0; i < kQueries; ++i)
        querier.SendTo(announcerAt, query);
    size_t answers = 0;
    PumpUntil([&] { return answers >= kQueries; },
              [&]
              {
                  announcer.Update();
                  answers += querier.ReadAll().size();
              });
    PumpFor(20, [&] { answers += querier.ReadAll().size(); });
    EXPECT_EQ(answers, kQueries);
}

// A machine whose name stands for an address others cannot reach (127.0.1.1): the answer to a query names
// the address the query came to, with the port the game is served on. The announcement at the start
// cannot know who hears it and names what it was given.
TEST(Discovery, AnAnswerNamesTheAddressTheQueryCameTo)
{
    const Address served[3] = {Address(), Address(Address::Tcp, "127.0.1.1", 2346),
                               Address(Address::Tcp, "127.0.1.1", 2346)};
    RawUdp spy(3);
    net::GameAnnouncer announcer(3, "Lakeside", served, Address(Address::Udp, "127.0.0.3", spy.Local().mPort),
                                 Address(Address::Udp, "127.0.0.2", 0));
    ASSERT_TRUE(announcer.IsValid());
    net::GameBrowser browser(3, announcer.LocalAddress(), Address(Address::Udp, "127.0.0.3", 0));
    ASSERT_TRUE(browser.IsValid());
    ASSERT_TRUE(PumpUntil([&] { return !browser.Directory().empty(); },
                          [&]
                          {
                              announcer.Update();
                              browser.Update();
                          }));
    const net::FoundGameRecord& record = browser.Directory().begin()->second;
    for (int i = 1; i < 3; ++i)
    {
        EXPECT_EQ(record.mAddresses[i].GetKind(), Address::Tcp);
        EXPECT_EQ(record.mAddresses[i].GetHost(), "127.0.0.2");
        EXPECT_EQ(record.mAddresses[i].GetPort(), 2346);
    }
    EXPECT_FALSE(record.mAddresses[0].IsValid());

    std::vector<std::vector<uint8_t>> announced;
    PumpFor(10, [&] { for (auto& d : spy.ReadAll()) announced.push_back(d); });
    ASSERT_EQ(announced.size(), 1u);
    const std::string text(announced[0].begin(), announced[0].end());
    EXPECT_NE(text.find("127.0.1.1"), std::string::npos);
}
