/*
 * A browser sends queries over its UDP connection and files the answers by sender, while an
 * announcer answers the queries that fit its game and remembers who asked. Either is valid only
 * once its constructor has opened the connection. Sending only queues a message, so Update must be
 * called repeatedly to pump the connection, and received messages come back through the Handle
 * methods. Repeated queries also age the browser's records, so a game that falls silent drops out.
 * An announcer's goodbye goes out only from its Stop, which takes most of the listeners' waiting
 * away.
 */
#include "net/Discovery.h"

#include "core/Debugger.h"

namespace net
{
// The test works on bytes, so a single byte from 0x80 up, as in UTF-8 text beyond ASCII, refuses
// the whole name.
bool IsShowableGameName(const std::string& name)
{
    if (name.empty() || name.size() > GameAnswer::kMaxNameLength)
        return false;
    for (const char c : name)
    {
        // Where char is signed such a byte would be negative; as unsigned it is 128 or more and
        // fails the upper bound.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E || c == '$')
            return false;
    }
    return true;
}

namespace
{
// Explicit ranges keep the result independent of the locale, which isalnum would not. A colon or a
// space is refused.
bool IsHostText(const std::string& text)
{
    if (text.empty() || text.size() > Address::kMaxHostText)
        return false;
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
              c == '_'))
            return false;
    return true;
}

// The addresses of an answer: the first unused or a TCP/IP one, the others where the game is served.
bool AreAnnouncedAddressesSound(const GameAnswer& answer)
{
    const Address& first = answer.GetAddress(0);
    if (first.IsValid() && first.GetKind() != Address::Tcp)
        return false;
    for (int i = 1; i < 3; ++i)
    {
        const Address& address = answer.GetAddress(i);
        // Port 0 and the broadcast text are refused because neither names one place a player could
        // connect to.
        if (address.GetKind() != Address::Tcp || address.GetPort() == 0 || !IsHostText(address.GetHost()) ||
            address.GetHost() == Address::kBroadcastText)
            return false;
    }
    return true;
}
}  // namespace

GameBrowser::GameBrowser(uint8_t game, const Address& queryTarget, const Address& local, const LocalHost& localHost)
    : NetNode(localHost), mGame(game), mQueryTarget(queryTarget)
{
    auto connection = std::make_unique<Connection>(kSourceDatagram);
    // On failure mConnection stays null; IsValid reports that, and the other methods check for it.
    if (!connection->OpenUdp(local))
        return;
    mConnection = std::move(connection);
    // CreateMessage returns null for an id without a factory, so without these two lines answers
    // and goodbyes would be dropped.
    RegisterMessageFactory(MsgGameAnswer, MakeGameAnswer);
    RegisterMessageFactory(MsgGameWithdrawn, MakeGameWithdrawn);
    Query();
}

GameBrowser::~GameBrowser()
{
    Stop();
}

bool GameBrowser::Query()
{
    if (!IsActive())
        return false;
    const GameQuery query(mGame);
    // The query goes first: when it cannot be queued the records do not age, since no game had a
    // chance to answer.
    if (!mConnection->Send(mQueryTarget, &query))
        return false;
    for (auto game = mDirectory.begin(); game != mDirectory.end();)
    {
        // An answer sets the count to 0, the next 30 queries raise it to 30, and the 31st finds it
        // at the limit and drops the game.
        if (game->second.mUnansweredQueries >= kMaxUnansweredQueries)
        {
            // erase returns the next entry, so the loop must not advance again here.
            game = mDirectory.erase(game);
            mbChanged = true;
            continue;
        }
        ++game->second.mUnansweredQueries;
        ++game;
    }
    return true;
}

bool GameBrowser::IsActive() const
{
    return mConnection && mConnection->IsTransportUp();
}

void GameBrowser::Update()
{
    if (IsActive())
        Pump(mConnection.get(), true);
}

// Also runs from the destructor; after an earlier call there is no connection left to close.
void GameBrowser::Stop()
{
    if (mConnection)
        mConnection->Close();
    mConnection.reset();
    mDirectory.clear();
}

void GameBrowser::HandleGameAnswer(const Address& sender, const GameAnswer& answer)
{
    if (mGame != 0 && answer.GetGame() != mGame)
        return;
    // Checked before the directory is touched, so a malformed answer neither changes an existing
    // record nor resets its count of unanswered queries.
    if (!IsShowableGameName(answer.GetName()) || !AreAnnouncedAddressesSound(answer))
    {
        AnswerLine("GameBrowser: ignored a malformed game answer from ", sender.Describe());
        return;
    }
    auto found = mDirectory.find(sender);
    // The limits below apply to new senders only; a listed game is still refreshed when the
    // directory is full.
    if (found == mDirectory.end())
    {
        if (mDirectory.size() >= kMaxGames)
        {
            AnswerLine("GameBrowser: ignored an answer from ", sender.Describe(), ": too many games answer");
            return;
        }
        // Example: with four ports of one host listed, an answer from its fifth port is ignored
        // until one of the four leaves.
        if (GamesOfMachine(sender) >= kMaxGamesPerMachine)
        {
            AnswerLine("GameBrowser: ignored an answer from ", sender.Describe(), ": ", kMaxGamesPerMachine,
                       " games of its machine are listed");
            return;
        }
        found = mDirectory.emplace(sender, FoundGameRecord{}).first;
    }
    FoundGameRecord& record = found->second;
    record.mGame = answer.GetGame();
    record.mName = answer.GetName();
    for (int i = 0; i < 3; ++i)
        record.mAddresses[i] = answer.GetAddress(i);
    record.mUnansweredQueries = 0;
    // Set for every accepted answer, even one that repeats what the record already holds.
    mbChanged = true;
}

size_t GameBrowser::GamesOfMachine(const Address& sender) const
{
    size_t games = 0;
    // Address equality here stands for the same machine, whatever the port, so one host's entries
    // on several ports all count.
    for (const auto& entry : mDirectory)
        games += entry.first == sender ? 1 : 0;
    return games;
}

void GameBrowser::HandleGameWithdrawn(const Address& sender)
{
    if (mDirectory.erase(sender))
        mbChanged = true;
}

GameAnnouncer::GameAnnouncer(uint8_t game, const std::string& name, const Address (&addresses)[3],
                             const Address& target, const Address& local, const LocalHost& localHost)
    : NetNode(localHost), mGame(game), mName(name), mTarget(target)
{
    for (int i = 0; i < 3; ++i)
        mAddresses[i] = addresses[i];
    // Game 0 means any game in a query, so it cannot be announced; the announcer stays without a
    // connection.
    if (game == 0)
        return;
    auto connection = std::make_unique<Connection>(kSourceDatagram);
    if (!connection->OpenUdp(local))
        return;
    mConnection = std::move(connection);
    RegisterMessageFactory(MsgGameQuery, MakeGameQuery);
    // NoteQuerier keeps the list within this size, so adding a querier never reallocates it.
    mQueriers.reserve(kMaxQueriers);
    // One unasked answer tells those listening at the target about the game without waiting for
    // their next query.
    const GameAnswer answer(mGame, mName, mAddresses);
    mConnection->Send(mTarget, &answer);
}

// Closes without a goodbye. After that, browsers drop the game only once enough of their queries
// go unanswered.
GameAnnouncer::~GameAnnouncer()
{
    if (mConnection)
        mConnection->Close();
}

bool GameAnnouncer::IsActive() const
{
    return mConnection && mConnection->IsTransportUp();
}

void GameAnnouncer::Update()
{
    if (IsActive())
        Pump(mConnection.get(), true);
}

void GameAnnouncer::HandleGameQuery(const Address& sender, uint8_t game, const Address& arrivedAt)
{
    if (game != 0 && game != mGame)
        return;
    // One answer per query, to the querier alone, naming the game at the address the query came
    // to: that one the querier can reach, whatever this machine's name stands for.
    Address addresses[3] = {mAddresses[0], mAddresses[1], mAddresses[2]};
    // Without a known arrival address the addresses go out as they were given to the constructor.
    if (arrivedAt.IsValid())
    {
        const std::string& host = arrivedAt.GetHost();
        for (Address& address : addresses)
            if (address.GetKind() == Address::Tcp)
                address = Address(Address::Tcp, host.c_str(), address.GetPort());
    }
    const GameAnswer answer(mGame, mName, addresses);
    // Counts answers accepted by the connection's queue, not datagrams known to have left.
    if (mConnection->Send(sender, &answer))
        ++mAnswersSent;
    NoteQuerier(sender);
}

// Keeps the list of those who will hear the goodbye, using mQueries as a clock: a lower mLastQuery
// means an older query.
void GameAnnouncer::NoteQuerier(const Address& sender)
{
    ++mQueries;
    size_t ofMachine = 0;
    Querier* oldest = nullptr;
    Querier* oldestOfMachine = nullptr;
    for (Querier& querier : mQueriers)
    {
        // The same host and port only gets a newer time, so repeated queries take no second slot.
        if (querier.mAddress.SameEndpoint(sender))
        {
            querier.mLastQuery = mQueries;
            return;
        }
        if (!oldest || querier.mLastQuery < oldest->mLastQuery)
            oldest = &querier;
        if (querier.mAddress == sender)
        {
            ++ofMachine;
            if (!oldestOfMachine || querier.mLastQuery < oldestOfMachine->mLastQuery)
                oldestOfMachine = &querier;
        }
    }
    // The machine's own share is tested first, even while the list has room. If its four entries
    // last asked at 5, 9, 12 and 20, a fifth port replaces the one at 5 and no other machine loses
    // its place. emplace_back runs only when neither limit is reached.
    Querier* slot = ofMachine >= kMaxQueriersPerMachine ? oldestOfMachine
                    : mQueriers.size() >= kMaxQueriers  ? oldest
                                                        : &mQueriers.emplace_back();
    *slot = Querier{sender, mQueries};
}

void GameAnnouncer::Stop()
{
    if (!IsActive())
        return;
    mConnection->SetInputAllowed(false);
    mConnection->SetOutputAllowed(true);
    // Queries already received are dropped, so the updates below do not answer them after the
    // goodbye.
    mConnection->DropReceived();
    const GameWithdrawn goodbye;
    mConnection->Send(mTarget, &goodbye);
    for (const Querier& querier : mQueriers)
        mConnection->Send(querier.mAddress, &goodbye);
    mQueriers.clear();
    // Updates run until both the queue and the transport's buffer are empty. The bound keeps a
    // socket that takes nothing from holding the caller here forever.
    for (int i = 0; i < kMaxStopUpdates; ++i)
    {
        if (mConnection->QueuedMessages() == 0 &&
            (!mConnection->GetTransport() || mConnection->GetTransport()->PendingSendBytes() == 0))
            break;
        Update();
    }
    mConnection->Close();
    mConnection.reset();
}
}  // namespace net
