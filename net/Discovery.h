// Finding games on the local network: an announcer answers queries for its game, a browser asks
// and keeps what answers, one record per answering address.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "net/Address.h"
#include "net/Node.h"

namespace net
{
struct FoundGameRecord
{
    uint8_t mGame = 0;
    std::string mName;
    Address mAddresses[3];
    // The queries sent since the game last answered.
    int mUnansweredQueries = 0;
};

// A name fit to show: 1 to 31 printable characters without the menus' mark-up sign.
bool IsShowableGameName(const std::string& name);

class GameBrowser : public NetNode
{
public:
    // At most this many games are recorded, and at most the second count of one machine (one host,
    // whatever its ports): a machine that answers from many ports cannot crowd the others out.
    static constexpr size_t kMaxGames = 32;
    static constexpr size_t kMaxGamesPerMachine = 4;
    // A game that answered none of this many queries in a row is dropped as the next one goes; its next
    // answer lists it again. At one query a second a game that ended without a goodbye that arrives leaves
    // about half a minute after its last answer. A live one misses that many in a row only by loss: with
    // half the queries and half the answers lost, one query in four is answered and such a run (0.75^30)
    // begins about once in 22,000 queries, six hours of that loss; with a tenth lost each way, practically
    // never.
    static constexpr int kMaxUnansweredQueries = 30;

    // Binds the local UDP address and sends one query for the game (0: any game) to the target.
    GameBrowser(uint8_t game, const Address& queryTarget, const Address& local,
                const LocalHost& localHost = LocalHost(true, ""));
    ~GameBrowser() override;

    bool IsValid() const { return mConnection != nullptr; }
    bool IsActive() const override;
    void Update() override;
    void Stop();
    // Sends the query again, dropping the games that answered none of the last kMaxUnansweredQueries.
    bool Query();

    const std::map<Address, FoundGameRecord, AddressLess>& Directory() const { return mDirectory; }
    bool HasChanged() const { return mbChanged; }
    void ClearChanged() { mbChanged = false; }
    Address LocalAddress() const { return mConnection ? mConnection->LocalAddress() : Address(); }

    void HandleGameAnswer(const Address& sender, const GameAnswer& answer) override;
    void HandleGameWithdrawn(const Address& sender) override;

private:
    // The games recorded from the sender's machine.
    size_t GamesOfMachine(const Address& sender) const;
    // A line about an answer: the machines that answer share the port's log.
    template <typename... Parts>
    void AnswerLine(const Parts&... parts)
    {
        if (mConnection)
            mConnection->PeerLog().Line(parts...);
    }

    uint8_t mGame = 0;
    Address mQueryTarget;
    std::unique_ptr<Connection> mConnection;
    std::map<Address, FoundGameRecord, AddressLess> mDirectory;
    bool mbChanged = false;
};

class GameAnnouncer : public NetNode
{
public:
    static constexpr int kMaxStopUpdates = 100;
    // The addresses that asked last, which hear the goodbye too: a browser listens on a port of its own,
    // not at the announce target. The one that asked longest ago makes room, of its own machine once that
    // machine has its share.
    static constexpr size_t kMaxQueriers = 32;
    static constexpr size_t kMaxQueriersPerMachine = 4;

    GameAnnouncer(uint8_t game, const std::string& name, const Address (&addresses)[3], const Address& target,
                  const Address& local, const LocalHost& localHost = LocalHost(true, ""));
    ~GameAnnouncer() override;

    bool IsValid() const { return mConnection != nullptr; }
    bool IsActive() const override;
    void Update() override;
    // Sends the goodbye, flushes it for at most 100 updates and closes.
    void Stop();
    Address LocalAddress() const { return mConnection ? mConnection->LocalAddress() : Address(); }
    int AnswersSent() const { return mAnswersSent; }

    void HandleGameQuery(const Address& sender, uint8_t game, const Address& arrivedAt) override;

private:
    struct Querier
    {
        Address mAddress;
        uint64_t mLastQuery = 0;  // the count of queries answered when it last asked
    };
    void NoteQuerier(const Address& sender);

    uint8_t mGame = 0;
    std::string mName;
    Address mAddresses[3];
    Address mTarget;
    std::unique_ptr<Connection> mConnection;
    int mAnswersSent = 0;
    std::vector<Querier> mQueriers;
    uint64_t mQueries = 0;
};
}  // namespace net
