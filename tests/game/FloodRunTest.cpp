// Two copies of the program play the skirmish over the loopback while a third machine, a peer of the
// test's own, sends one kind of message after another as fast as its socket takes them, each kind both as
// the host takes it and as it must refuse it, and reads (and forgets) what the host sends. Each kind leaves
// the host's heap, log and world about where they were, and the two play on until the test has seen every
// kind and tells them to quit. In a second run the peer floods in turn what the host may pass on to two joining
// copies, one of which reads through a slow line of the test's own that notes how old the moves it carries are.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "net/Frames.h"
#include "server/OrderMessages.h"
#include "tests/game/LoopbackPlay.h"
#include "tests/game/ProgramRun.h"
#include "tests/support/GameMessageBytes.h"
#include "tests/support/NetTestSupport.h"
#include "tools/writers/SkirmishScenario.h"
#include "world/Order.h"
#include "world/ThingMessage.h"

namespace
{
using gametest::Machine;
using nettest::Bytes;
using nettest::Put;
using nettest::PutText;

// What the peer learnt while it joined: its player, and things of its own and of the host's to speak of.
struct Known
{
    int16_t player = -1;
    std::vector<uint32_t> creatures;
    uint32_t hive = 0;
    uint32_t avatar = 0;
    std::vector<uint32_t> hostCreatures;
    uint32_t hostHive = 0;
    // Every player's things, as the world's state, the spawns (17) and the removals (22) tell them.
    std::map<int16_t, std::set<uint32_t>> things;
};

using Clock = std::chrono::steady_clock;

// How long a check waits for what it checks at most: long enough for a loaded machine.
constexpr auto kPatience = std::chrono::seconds(60);

Bytes ThingMessage(uint32_t id, uint32_t message, uint32_t payload)
{
    return nettest::ThingMessageBytes(id, message, payload);
}

Bytes MoveUpdate(uint32_t id, int n)
{
    return nettest::MoveUpdate(id, 2000.0f + static_cast<float>(n % 100), 2000.0f, 400.0f, 1.0f);
}

// An order for all those creatures at once.
Bytes OrderFor(OrderKind kind, const std::vector<uint32_t>& ids, int n)
{
    Order order;
    order.code = OrderMove;
    order.position = Vector3(1500.0f + static_cast<float>(n % 200), 1500.0f, 0.0f);
    const std::string bytes = EncodeOrderMessage(kind, ids.data(), static_cast<int32_t>(ids.size()), order);
    return Bytes(bytes.begin(), bytes.end());
}

Bytes Power(uint32_t player)
{
    Bytes bytes{38};
    Put(bytes, 0u);
    for (float value : {2000.0f, 2000.0f, 0.0f})
        Put(bytes, value);
    for (uint32_t field : {0u, 0u, player})
        Put(bytes, field);
    return bytes;
}

Bytes Create(uint32_t player)
{
    Bytes bytes{39};
    Put(bytes, player);
    PutText(bytes, "AAA");
    for (float value : {2000.0f, 2000.0f, 0.0f})
        Put(bytes, value);
    return bytes;
}

Bytes AboutThing(uint8_t type, uint32_t id)
{
    Bytes bytes{type};
    Put(bytes, id);
    if (type == 41)
        bytes.push_back(0);
    return bytes;
}

std::string Text(int n)
{
    return std::string(250, 'x') + std::to_string(n % 10000);
}

int16_t Other(const Known& known)
{
    return static_cast<int16_t>(known.player == 2 ? 3 : 2);
}

// One kind of message, as the peer may send it (`taken`) and as the host must refuse it (`refused`).
struct FloodKind
{
    const char* name;
    Bytes (*taken)(const Known&, int);
    Bytes (*refused)(const Known&, int);
};

const FloodKind kKinds[] = {
    {"16 chat", [](const Known& k, int n) { return nettest::Chat(k.player, Text(n)); },
     [](const Known& k, int n) { return nettest::Chat(Other(k), Text(n)); }},
    {"26 rename", [](const Known& k, int n) { return nettest::Rename(k.player, "Flood" + std::to_string(n)); },
     [](const Known& k, int n) { return nettest::Rename(Other(k), "Flood" + std::to_string(n)); }},
    {"33 around 16", [](const Known& k, int n) { return nettest::ForAll(nettest::Chat(k.player, Text(n))); },
     [](const Known& k, int n) { return nettest::ForAll(nettest::Chat(Other(k), Text(n))); }},
    {"33 around 77",
     [](const Known& k, int) { return nettest::ForAll(ThingMessage(k.creatures.front(), ThingMsgExperience, 0)); },
     [](const Known& k, int) { return nettest::ForAll(ThingMessage(k.hostCreatures.front(), ThingMsgExperience, 0)); }},
    {"33 around 80", [](const Known& k, int n) { return nettest::ForAll(MoveUpdate(k.avatar, n)); },
     [](const Known& k, int n) { return nettest::ForAll(MoveUpdate(k.hostCreatures.front(), n)); }},
    {"36 set order", [](const Known& k, int n) { return OrderFor(OrderKind::Set, k.creatures, n); },
     [](const Known& k, int n) { return OrderFor(OrderKind::Set, k.hostCreatures, n); }},
    {"38 power", [](const Known& k, int) { return Power(static_cast<uint32_t>(k.player)); },
     [](const Known& k, int) { return Power(static_cast<uint32_t>(Other(k))); }},
    {"40 upgrade", [](const Known& k, int) { return AboutThing(40, k.hive); },
     [](const Known& k, int) { return AboutThing(40, k.hostHive); }},
    {"41 object command", [](const Known& k, int) { return AboutThing(41, k.creatures.front()); },
     [](const Known& k, int) { return AboutThing(41, k.hostCreatures.front()); }},
    {"unknown type", [](const Known&, int) { return Bytes{60, 1, 2, 3, 4}; },
     [](const Known&, int) { return Bytes{200, 1, 2, 3, 4}; }},
    {"35 append order", [](const Known& k, int n) { return OrderFor(OrderKind::Append, k.creatures, n); },
     [](const Known& k, int n) { return OrderFor(OrderKind::Append, k.hostCreatures, n); }},
    {"39 create", [](const Known& k, int) { return Create(static_cast<uint32_t>(k.player)); },
     [](const Known& k, int) { return Create(static_cast<uint32_t>(Other(k))); }},
};
constexpr int kKindCount = static_cast<int>(std::size(kKinds));

// The flooding machine: game messages go out as fast as the host takes them; what comes is read. A
// version request (23) follows every kMarkBytes of them and at most kMarksAhead wait for the host's
// answer, so that what the host has not read yet stays small and a kind's flood ends with the host
// done with it.
class FloodPeer
{
public:
    static constexpr size_t kMarkBytes = 8 * 1024;
    // Most of what is sent is taken, so that what the host keeps of it shows.
    static constexpr int kTakenPerRefused = 3;
    static constexpr int kMarksAhead = 4;
    // A stream keeps more under way: the host takes a few hundred messages a frame.
    static constexpr int kStreamMarksAhead = 16;

    bool Connect(uint16_t port) { return mStream.Connect(port); }
    bool IsClosed() const { return mbClosed; }
    void Close() { mStream.Close(); }

    void Queue(const Bytes& game)
    {
        const Bytes frame = nettest::EnvelopeFrame(3002, game);
        mOut.insert(mOut.end(), frame.begin(), frame.end());
    }

    // Sends what the socket takes and reads what came, each whole message to `take`.
    template <typename Take>
    void Pump(Take take)
    {
        if (mSent < mOut.size())
        {
            size_t count = 0;
            if (nettest::sock::Send(mStream.Handle(), mOut.data() + mSent, mOut.size() - mSent, count) ==
                nettest::sock::SocketResult::Ok)
                mSent += count;
            if (mSent == mOut.size())
            {
                mOut.clear();
                mSent = 0;
            }
        }
        bool closed = false;
        const std::vector<uint8_t> came = mStream.ReadAvailable(&closed);
        mbClosed = mbClosed || closed;
        mReader.Add(came,
                    [&](const uint8_t* message, size_t length)
                    {
                        mMarksAhead -= message[0] == 23 && mMarksAhead > 0 ? 1 : 0;
                        take(message, length);
                    });
    }
    void Pump()
    {
        Pump([](const uint8_t*, size_t) {});
    }

    // Sends the kind, now as taken, now as refused, until `messages` have gone or for `most` at the
    // longest; the messages sent.
    int Flood(const FloodKind& kind, const Known& known, int messages, std::chrono::milliseconds most)
    {
        int sent = 0;
        size_t sinceMark = 0;
        const auto end = Clock::now() + most;
        while (!mbClosed && sent < messages && Clock::now() < end)
        {
            while (mMarksAhead < kMarksAhead)
            {
                const size_t before = mOut.size();
                for (int i = 0; i < kTakenPerRefused; ++i, ++mCount)
                    Queue(kind.taken(known, mCount));
                Queue(kind.refused(known, mCount));
                sinceMark += mOut.size() - before;
                sent += kTakenPerRefused + 1;
                if (sinceMark >= kMarkBytes)
                {
                    Queue({23});
                    ++mMarksAhead;
                    sinceMark = 0;
                }
            }
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The last of them are answered too.
        if (sinceMark > 0)
        {
            Queue({23});
            ++mMarksAhead;
        }
        return sent;
    }

    // Sends the messages `make` gives (it is handed a count) until `end` as fast as the host reads them: a
    // version request follows every kMarkBytes of them and at most kStreamMarksAhead wait for the host's
    // answer, so that little waits unread in the sockets and a message is read by the host about when it
    // was made. What comes goes to `take`; the messages sent.
    template <typename Make, typename Take>
    int Stream(Make make, Take take, Clock::time_point end)
    {
        int sent = 0;
        size_t sinceMark = 0;
        while (!mbClosed && Clock::now() < end)
        {
            while (mMarksAhead < kStreamMarksAhead)
            {
                const size_t before = mOut.size();
                Queue(make(sent++));
                sinceMark += mOut.size() - before;
                if (sinceMark >= kMarkBytes)
                {
                    Queue({23});
                    ++mMarksAhead;
                    sinceMark = 0;
                }
            }
            Pump(take);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return sent;
    }

    // Waits until the host has answered every version request: it has handled all that was sent.
    bool Drain()
    {
        const auto deadline = Clock::now() + kPatience;
        while (!mbClosed && mMarksAhead > 0 && Clock::now() < deadline)
        {
            Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return mMarksAhead == 0;
    }

private:
    nettest::RawStream mStream;
    nettest::EnvelopeReader mReader;
    std::vector<uint8_t> mOut;
    size_t mSent = 0;
    bool mbClosed = false;
    int mMarksAhead = 0;
    int mCount = 0;
};

// What the host's message tells of the things: a thing's state (1) or a spawn (17), both id, name and
// owner first, or a removal (22).
void Learn(Known& known, const uint8_t* data, size_t length)
{
    const Bytes message(data, data + length);
    if (message[0] == 22)
    {
        for (auto& [owner, ids] : known.things)
            ids.erase(nettest::Get<uint32_t>(message, 1));
        return;
    }
    if ((message[0] != 1 && message[0] != 17) || length < 6)
        return;
    const uint32_t id = nettest::Get<uint32_t>(message, 1);
    const std::string name(reinterpret_cast<const char*>(message.data() + 5),
                           strnlen(reinterpret_cast<const char*>(message.data() + 5), length - 5));
    const auto owner = static_cast<int16_t>(nettest::Get<uint32_t>(message, 5 + name.size() + 1));
    known.things[owner].insert(id);
    if (message[0] != 1)
        return;
    const bool creature = name == "AAA" || name == "Strider1" || name == "Floater1" || name == "Crawler1";
    const bool hive = name.rfind("HiveBld", 0) == 0;
    if (owner == known.player)
    {
        if (creature)
            known.creatures.push_back(id);
        known.hive = hive ? id : known.hive;
        known.avatar = name == "Spectre" ? id : known.avatar;
    }
    else if (owner == 1)
    {
        if (creature)
            known.hostCreatures.push_back(id);
        known.hostHive = hive ? id : known.hostHive;
    }
}

// Joins as a loading machine does: the handshake, the world's state (answered with 25 when it ends), the
// start. False when the host did not let it in time.
bool JoinAndLoad(FloodPeer& peer, Known& known)
{
    bool setUp = false, loaded = false, started = false;
    const auto take = [&](const uint8_t* data, size_t length)
    {
        switch (data[0])
        {
        case 6: known.player = static_cast<int16_t>(nettest::Get<uint32_t>(Bytes(data, data + length), 1)); break;
        case 20: setUp = true; break;
        case 24: loaded = true; break;
        case 4: started = true; break;
        default: Learn(known, data, length); break;
        }
    };
    const auto until = [&](const bool& done)
    {
        const auto deadline = Clock::now() + std::chrono::minutes(2);
        while (!done && !peer.IsClosed() && Clock::now() < deadline)
        {
            peer.Pump(take);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done;
    };
    peer.Queue({23});
    peer.Queue(nettest::Join("Flood"));
    if (!until(setUp))
        return false;
    peer.Queue({3});
    if (!until(loaded))
        return false;
    peer.Queue({25});
    return until(started);
}

// A line "At <ms> ms of play the heap holds <n> bytes and the world <m> things" of the host's log, and
// where it starts in the log.
struct HeapLine
{
    uint32_t ms = 0;
    uint64_t heap = 0;
    int things = 0;
    uint64_t at = 0;
};
constexpr const char* kHeapLineText = " ms of play the heap holds ";

// The host's heap lines as its log grows.
class HeapLines
{
public:
    explicit HeapLines(std::filesystem::path log) : mPath(std::move(log)) {}

    // Takes the whole lines written since the last call; the log's length read so far.
    uint64_t Read()
    {
        std::ifstream file(mPath, std::ios::binary);
        if (!file.seekg(static_cast<std::streamoff>(mRead)))
            return mRead;
        std::string line;
        while (std::getline(file, line) && !file.eof())
        {
            HeapLine heap;
            heap.at = mRead;
            unsigned long long bytes = 0;
            if (std::sscanf(line.c_str(), "At %u ms of play the heap holds %llu bytes and the world %d things",
                            &heap.ms, &bytes, &heap.things) == 3)
            {
                heap.heap = bytes;
                mLines.push_back(heap);
            }
            mRead += line.size() + 1;
        }
        return mRead;
    }

    // The first line of at least that much play written at or after `from` in the log, waited for (at most
    // kPatience) while the peer reads.
    std::optional<HeapLine> WaitFor(uint32_t ms, uint64_t from, FloodPeer& peer)
    {
        const auto deadline = Clock::now() + kPatience;
        for (;;)
        {
            Read();
            for (const HeapLine& line : mLines)
                if (line.ms >= ms && line.at >= from)
                    return line;
            if (Clock::now() > deadline || peer.IsClosed())
                return std::nullopt;
            for (int i = 0; i < 10; ++i)
            {
                peer.Pump();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }

private:
    std::filesystem::path mPath;
    uint64_t mRead = 0;
    std::vector<HeapLine> mLines;
};

// Each line of that part of the log but the heap lines.
template <typename Take>
void ForEachLineBesideHeapLines(const std::string& log, size_t from, size_t to, Take take)
{
    for (size_t at = from; at < to && at < log.size();)
    {
        const size_t end = std::min(log.find('\n', at), log.size());
        const std::string_view line(log.data() + at, end - at);
        if (line.find(kHeapLineText) == std::string_view::npos)
            take(line);
        at = end + 1;
    }
}

uint64_t LogBytesBesideHeapLines(const std::string& log, size_t from, size_t to)
{
    uint64_t bytes = 0;
    ForEachLineBesideHeapLines(log, from, to, [&](std::string_view line) { bytes += line.size() + 1; });
    return bytes;
}

// The line written most often in that part of the log (the heap lines left out), and how often.
std::string MostWritten(const std::string& log, size_t from, size_t to)
{
    std::map<std::string, int> counts;
    ForEachLineBesideHeapLines(log, from, to,
                               [&](std::string_view line) { ++counts[std::string(line.substr(0, 60))]; });
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    return most == counts.end() ? "" : std::to_string(most->second) + " x \"" + most->first + "\"";
}

// The last lines of the log that do not hold the text.
std::string TailWithout(const std::string& log, const std::string& text, size_t lines = 40)
{
    std::vector<std::string> kept;
    for (size_t end = log.size(); end > 0 && kept.size() < lines;)
    {
        const size_t start = log.rfind('\n', end - 1);
        const size_t from = start == std::string::npos ? 0 : start + 1;
        const std::string line = log.substr(from, end - from);
        if (line.find(text) == std::string::npos)
            kept.push_back(line);
        end = start == std::string::npos ? 0 : start;
    }
    std::string tail;
    for (auto line = kept.rbegin(); line != kept.rend(); ++line)
        tail += *line + "\n";
    return tail;
}

class FloodRun : public gametest::LoopbackPlay
{
};

// The moves of its avatar that the peer sends carry the time they were made, in seconds since the run's
// start to the millisecond: x is 1000 plus it and y 3000 less it (a move whose x and y do not add up to
// 4000 carries none).
class SendTimes
{
public:
    float Seconds(Clock::time_point at) const { return std::chrono::duration<float>(at - mStart).count(); }
    float Now() const { return Seconds(Clock::now()); }

    Bytes Move(uint32_t id) const
    {
        const float sent = std::round(Now() * 1000.0f) / 1000.0f;
        return nettest::MoveUpdate(id, 1000.0f + sent, 3000.0f - sent, 400.0f, 1.0f);
    }

    // When the move of that thing in the game message was sent; none for anything else.
    static std::optional<float> SentAt(const uint8_t* message, size_t length, uint32_t id)
    {
        const Bytes move(message, message + std::min<size_t>(length, 13));
        if (move.size() < 13 || move[0] != 80 || nettest::Get<uint32_t>(move, 1) != id)
            return std::nullopt;
        const float x = nettest::Get<float>(move, 5);
        const float y = nettest::Get<float>(move, 9);
        if (std::fabs(x + y - 4000.0f) > 0.01f)
            return std::nullopt;
        return x - 1000.0f;
    }

private:
    Clock::time_point mStart = Clock::now();
};

// The whole game message a joined machine may send: its frame fills the host's receive buffer.
constexpr size_t kLongestGameMessage = net::frame::kDefaultBufferSize - 3 - 4;

// The message with junk bytes after its fields, up to the longest a joined machine may send.
Bytes Padded(Bytes message)
{
    for (size_t i = message.size(); i < kLongestGameMessage; ++i)
        message.push_back(static_cast<uint8_t>(0xA5 ^ i));
    return message;
}

// A line of the test's own between a joining copy of the program and the host: what the joiner sends goes
// on at once; what the host sends is taken from the host no faster than a slow line carries it. The line
// reads the moves of a watched thing on their way to the joiner and notes how old each was.
class SlowLine
{
public:
    // The line's own socket holds what the host sent and the line has not read yet, out of the host's
    // sight, as a slow link's far end would not: it is kept small, and a move's age leaves out what it holds
    // (the system keeps about twice what it is asked).
    static constexpr int kReceiveLimit = 4096;
    static constexpr uint64_t kUnseenBytes = 2 * kReceiveLimit;

    struct MoveRead
    {
        float sent = 0.0f;  // SendTimes' seconds
        float read = 0.0f;  // when the line read it
        // How long the line took, at its rate, to carry what the host put before the move from the time
        // it was sent (less kUnseenBytes): what the host held back, whatever the line's own pace.
        float age = 0.0f;
    };

    SlowLine(uint16_t hostPort, uint32_t bytesPerSecond, const SendTimes& times)
        : mHostPort(hostPort), mBytesPerSecond(bytesPerSecond), mTimes(times), mThread([this] { Run(); })
    {
    }
    ~SlowLine()
    {
        mbStop = true;
        mThread.join();
    }
    SlowLine(const SlowLine&) = delete;
    SlowLine& operator=(const SlowLine&) = delete;

    uint16_t Port() const { return mListener.Port(); }
    // Either end closed its connection.
    bool IsBroken() const { return mbBroken; }
    uint64_t BytesToJoiner() const { return mToJoiner; }
    void Watch(uint32_t id) { mWatched = id; }
    std::vector<MoveRead> MovesRead() const
    {
        const std::lock_guard<std::mutex> lock(mMutex);
        return mMoves;
    }

private:
    // Sends what the socket takes of `waiting`; false when the peer is gone.
    static bool SendSome(const nettest::RawStream& to, std::vector<uint8_t>& waiting)
    {
        if (waiting.empty())
            return true;
        size_t count = 0;
        const auto result = nettest::sock::Send(to.Handle(), waiting.data(), waiting.size(), count);
        if (result == nettest::sock::SocketResult::Ok)
            waiting.erase(waiting.begin(), waiting.begin() + static_cast<std::ptrdiff_t>(count));
        return result == nettest::sock::SocketResult::Ok || result == nettest::sock::SocketResult::WouldBlock;
    }

    // The bytes came from the host: the watched moves among them are noted, with what the line had read
    // when each was sent (from the times its reading passed each point).
    void Note(const uint8_t* bytes, size_t count)
    {
        const float now = mTimes.Now();
        const uint64_t total = mToJoiner;
        if (total - mReadAt.back().second >= 256)
            mReadAt.emplace_back(now, total);
        mToJoinerMessages.Add(
            std::vector<uint8_t>(bytes, bytes + count),
            [&](const uint8_t* message, size_t length)
            {
                const std::optional<float> sent = SendTimes::SentAt(message, length, mWatched);
                if (!sent)
                    return;
                auto after = std::upper_bound(mReadAt.begin(), mReadAt.end(), *sent,
                                              [](float at, const auto& point) { return at < point.first; });
                const uint64_t readWhenSent = after == mReadAt.begin() ? 0 : std::prev(after)->second;
                const uint64_t before = total - std::min(total, readWhenSent + kUnseenBytes);
                const std::lock_guard<std::mutex> lock(mMutex);
                mMoves.push_back({*sent, now, static_cast<float>(before) / static_cast<float>(mBytesPerSecond)});
            });
    }

    void Run()
    {
        nettest::RawStream joiner;
        while (!mbStop && !mListener.TryAccept(joiner))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        nettest::RawStream host;
        if (mbStop || !host.Connect(mHostPort, 1, kReceiveLimit))
        {
            mbBroken = !mbStop;
            return;
        }
        mReadAt.emplace_back(mTimes.Now(), 0);
        std::vector<uint8_t> toHost, toJoiner;
        // At most a tenth of a second's worth at once.
        const double most = mBytesPerSecond / 10.0;
        double credit = 0.0;
        auto last = Clock::now();
        while (!mbStop && !mbBroken)
        {
            bool closed = false;
            const std::vector<uint8_t> fromJoiner = joiner.ReadAvailable(&closed);
            toHost.insert(toHost.end(), fromJoiner.begin(), fromJoiner.end());
            const auto now = Clock::now();
            credit = std::min(most, credit + std::chrono::duration<double>(now - last).count() * mBytesPerSecond);
            last = now;
            uint8_t chunk[4096];
            while (toJoiner.empty() && credit >= 1.0)
            {
                size_t count = 0;
                const size_t asked = std::min(sizeof(chunk), static_cast<size_t>(credit));
                const auto result = nettest::sock::Receive(host.Handle(), chunk, asked, count);
                closed = closed || result == nettest::sock::SocketResult::PeerClosed;
                if (result != nettest::sock::SocketResult::Ok)
                    break;
                credit -= static_cast<double>(count);
                mToJoiner += count;
                Note(chunk, count);
                toJoiner.insert(toJoiner.end(), chunk, chunk + count);
            }
            if (closed || !SendSome(host, toHost) || !SendSome(joiner, toJoiner))
                mbBroken = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    nettest::RawListener mListener;
    uint16_t mHostPort;
    uint32_t mBytesPerSecond;
    const SendTimes& mTimes;
    std::atomic<bool> mbStop{false};
    std::atomic<bool> mbBroken{false};
    std::atomic<uint64_t> mToJoiner{0};
    std::atomic<uint32_t> mWatched{0};
    // The line's thread alone.
    nettest::EnvelopeReader mToJoinerMessages;
    std::vector<std::pair<float, uint64_t>> mReadAt;
    mutable std::mutex mMutex;
    std::vector<MoveRead> mMoves;
    std::thread mThread;
};

// However a test ends, the copies quit.
struct QuitWhenDone
{
    ~QuitWhenDone()
    {
        for (const Machine* machine : machines)
            machine->Dir().Write(file, "");
    }
    std::vector<const Machine*> machines;
    std::string file;
};

// The game time of the last heap line of a copy's log ("At <ms> ms of play ..."); 0 without one.
uint32_t LastPlayMs(const std::string& log)
{
    uint32_t ms = 0;
    for (size_t at = log.find(kHeapLineText); at != std::string::npos; at = log.find(kHeapLineText, at + 1))
    {
        const size_t start = log.rfind('\n', at);
        std::sscanf(log.c_str() + (start == std::string::npos ? 0 : start + 1), "At %u ms of play", &ms);
    }
    return ms;
}
}  // namespace

TEST_F(FloodRun, EachKindOfMessageFloodedByAJoinedMachineLeavesTheHostBoundedAndThePlayGoesOn)
{
    // Each kind floods kFloodMessages, then the test waits until the host has handled it all and logged its
    // heap once more; the next kind starts from that line. Then the joiner is told to quit, and after it
    // the host.
    constexpr uint32_t kFloodStartMs = 2000;
    constexpr int kFloodMessages = 2000;
    constexpr auto kFloodMost = std::chrono::seconds(10);
    // What one kind may add. The battle itself moves the heap by much less.
    constexpr uint64_t kHeapBytes = 256 * 1024;
    constexpr uint64_t kLogBytes = 2 * 1024;
    constexpr int kThings = 100;
    const std::string kQuitFile = "quit.now";

    Machine host("host");
    Machine joiner("joiner");
    joiner.Dir().Write("Quorrin.ini", "[Quorrin]\nPlayerName=Bo\n");
    // However the test ends, both copies quit.
    struct QuitAtTheEnd
    {
        ~QuitAtTheEnd()
        {
            for (const Machine* machine : {&joiner, &host})
                machine->Dir().Write(file, "");
        }
        const Machine& joiner;
        const Machine& host;
        const std::string& file;
    } quitAtTheEnd{joiner, host, kQuitFile};
    std::vector<std::string> hostArguments = HostArguments();
    hostArguments[0] = "kst=hollowmere.kst";
    host.Start(9000, hostArguments,
               "QUORRIN_DRAW_EVERY=0 QUORRIN_LOBBY_START=3 QUORRIN_HEAP_TRACE=5 QUORRIN_QUIT_FILE=" + kQuitFile);
    ASSERT_TRUE(host.WaitForLog("Game state 36 -> 22")) << host.Log();
    joiner.Start(9000, JoinArguments(), "QUORRIN_DRAW_EVERY=0 QUORRIN_QUIT_FILE=" + kQuitFile);
    FloodPeer peer;
    ASSERT_TRUE(peer.Connect(mConnectPort));
    Known known;
    ASSERT_TRUE(JoinAndLoad(peer, known)) << host.Log();
    ASSERT_GT(known.player, 1);
    ASSERT_FALSE(known.creatures.empty());
    ASSERT_FALSE(known.hostCreatures.empty());
    for (uint32_t id : {known.hive, known.avatar, known.hostHive})
        ASSERT_NE(id, 0u);

    struct Measured
    {
        HeapLine start;
        HeapLine end;
        int sent = 0;
    };
    std::vector<Measured> measured;
    HeapLines heap(host.Dir().Path() / "Quorrin.log");
    std::optional<HeapLine> start = heap.WaitFor(kFloodStartMs, 0, peer);
    ASSERT_TRUE(start.has_value()) << host.Log();
    for (int k = 0; k < kKindCount && start; ++k)
    {
        const int sent = peer.Flood(kKinds[k], known, kFloodMessages, kFloodMost);
        EXPECT_TRUE(peer.Drain()) << kKinds[k].name << ": the host handled what was sent";
        const std::optional<HeapLine> end = heap.WaitFor(0, heap.Read(), peer);
        if (end)
            measured.push_back({*start, *end, sent});
        start = end;
    }
    const bool stayed = !peer.IsClosed();
    joiner.Dir().Write(kQuitFile, "");
    EXPECT_EQ(joiner.Wait(), 0) << joiner.Errors();
    EXPECT_TRUE(host.WaitForLog("PlayerDropped Bo"));
    peer.Close();
    host.Dir().Write(kQuitFile, "");
    EXPECT_EQ(host.Wait(), 0) << host.Errors();
    const std::string hosted = host.Log();
    EXPECT_TRUE(stayed) << "the host let the flooding machine stay\n" << TailWithout(hosted, "refused");
    EXPECT_EQ(measured.size(), static_cast<size_t>(kKindCount)) << "every kind had its turn";

    for (int k = 0; k < static_cast<int>(measured.size()); ++k)
    {
        const Measured& m = measured[static_cast<size_t>(k)];
        SCOPED_TRACE(std::string(kKinds[k].name) + ", " + std::to_string(m.sent) + " messages sent, heap " +
                     std::to_string(m.start.heap) + " -> " + std::to_string(m.end.heap) + ", things " +
                     std::to_string(m.start.things) + " -> " + std::to_string(m.end.things) + ", log most " +
                     MostWritten(hosted, m.start.at, m.end.at));
        EXPECT_GE(m.sent, kFloodMessages) << "the kind was flooded";
        EXPECT_LT(m.end.heap, m.start.heap + kHeapBytes);
        EXPECT_LT(m.end.things, m.start.things + kThings);
        EXPECT_LT(LogBytesBesideHeapLines(hosted, m.start.at, m.end.at), kLogBytes);
    }

    // The joiner stayed until it was told to quit, after the flood.
    const std::string joined = joiner.Log();
    const size_t dropped = hosted.find("PlayerDropped Bo");
    ASSERT_NE(dropped, std::string::npos) << TailWithout(hosted, "refused");
    ASSERT_FALSE(measured.empty());
    EXPECT_GT(dropped, measured.back().end.at);
    EXPECT_TRUE(gametest::ContainsInOrder(joined, {"Game state 32 -> 23", "Quit file " + kQuitFile + " found"}))
        << joined.substr(0, 20000);
    EXPECT_EQ(joined.find("Error screen"), std::string::npos);
    EXPECT_EQ(hosted.find("Frame limit"), std::string::npos);
    EXPECT_EQ(joined.find("Frame limit"), std::string::npos);
}

// A joined machine floods in turn what it may have passed on to the others while the host and two joining
// copies of the program play the skirmish: its avatar's moves and a thing message that no later one replaces,
// each with junk after its fields up to the longest message it may send, that thing message for every thing
// its army has (the largest a joining machine gets: every army starts alike), and plain moves of its avatar.
// One joiner reads what the host sends only at 16 KB a second. The host passes on only what a fair machine
// sends, and keeps a machine that is behind near the present: the slow joiner stays, the newest move of the
// avatar it reads is never more than 5 s old, and both joiners play on until told to quit.
TEST_F(FloodRun, AJoinerReadingSlowlyStaysNearThePresentWhileAMachineWithTheLargestArmyFloodsWhatItPassesOn)
{
    const auto kFlood = std::chrono::seconds(gametest::IsLongForm() ? 60 : 20);
    // Room for the start, the join, the flood and the checks at 16 ms a frame; a copy that is not in play
    // when told to quit stops there.
    const unsigned kFrames = gametest::IsLongForm() ? 12000 : 6000;
    constexpr uint32_t kSlowBytesPerSecond = 16 * 1024;
    constexpr float kNewestMoveAge = 5.0f;
    const std::string kQuitFile = "quit.now";

    Machine host("host");
    Machine fast("fast");
    Machine slow("slow");
    fast.Dir().Write("Quorrin.ini", "[Quorrin]\nPlayerName=Bo\n");
    slow.Dir().Write("Quorrin.ini", "[Quorrin]\nPlayerName=Cy\n");
    const QuitWhenDone quitWhenDone{{&fast, &slow, &host}, kQuitFile};
    std::vector<std::string> hostArguments = HostArguments();
    hostArguments[0] = "kst=hollowmere.kst";
    host.Start(kFrames, hostArguments, "QUORRIN_DRAW_EVERY=0 QUORRIN_LOBBY_START=4 QUORRIN_QUIT_FILE=" + kQuitFile);
    ASSERT_TRUE(host.WaitForLog("Game state 36 -> 22")) << host.Log();
    const std::string joinerEnvironment = "QUORRIN_DRAW_EVERY=0 QUORRIN_HEAP_TRACE=1 QUORRIN_QUIT_FILE=" + kQuitFile;
    fast.Start(kFrames, JoinArguments(), joinerEnvironment);
    const SendTimes times;
    SlowLine line(mConnectPort, kSlowBytesPerSecond, times);
    std::vector<std::string> slowArguments = JoinArguments();
    slowArguments[2] = "cport=" + std::to_string(line.Port());
    slow.Start(kFrames, slowArguments, joinerEnvironment);

    FloodPeer peer;
    ASSERT_TRUE(peer.Connect(mConnectPort));
    Known known;
    ASSERT_TRUE(JoinAndLoad(peer, known)) << host.Log();
    ASSERT_NE(known.avatar, 0u);
    ASSERT_FALSE(known.creatures.empty());
    // Its army is as large as any other that a joining machine may get.
    for (int16_t other = 2; other <= tools::kSkirmishArmies; ++other)
        EXPECT_GE(known.things[known.player].size(), known.things[other].size()) << "player " << other;
    line.Watch(known.avatar);
    const auto learn = [&](const uint8_t* message, size_t length) { Learn(known, message, length); };
    // Pumps the peer until the condition holds, for kPatience at most; whether it held.
    const auto waitFor = [&](auto condition)
    {
        const auto deadline = Clock::now() + kPatience;
        for (auto next = Clock::now(); !condition(); next += std::chrono::milliseconds(200))
        {
            if (Clock::now() > deadline)
                return false;
            while (Clock::now() < next)
            {
                peer.Pump(learn);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        return true;
    };
    for (Machine* joiner : {&fast, &slow})
        ASSERT_TRUE(waitFor([&] { return joiner->Log().find("Game state 32 -> 23") != std::string::npos; }))
            << joiner->Log();

    std::vector<uint32_t> army;
    // What a phase floods: the avatar's moves that a fair machine sends, which must reach the others, or
    // that the host may pass on or refuse, or no moves.
    enum class Moves
    {
        None,
        MayPass,
        MustPass,
    };
    struct Phase
    {
        const char* name;
        std::function<Bytes(int)> make;
        Moves moves;
        float start = 0.0f;
        float end = 0.0f;
        int sent = 0;
    };
    std::vector<Phase> phases = {
        {"padded moves", [&](int) { return Padded(nettest::ForAll(times.Move(known.avatar))); }, Moves::MayPass},
        {"padded events",
         [&](int)
         {
             const Bytes event = nettest::ThingMessageBytes(known.creatures.front(), ThingMsgExperience, 0);
             return Padded(nettest::ForAll(event));
         },
         Moves::None},
        {"its army's events",
         [&](int n)
         {
             // Those made meanwhile too.
             if (army.empty() || n % static_cast<int>(army.size()) == 0)
                 army.assign(known.things[known.player].begin(), known.things[known.player].end());
             const uint32_t thing = army[static_cast<size_t>(n) % army.size()];
             return nettest::ForAll(nettest::ThingMessageBytes(thing, ThingMsgExperience, 0));
         },
         Moves::None},
        {"plain moves", [&](int) { return nettest::ForAll(times.Move(known.avatar)); }, Moves::MustPass},
    };
    const uint32_t fastPlayedBefore = LastPlayMs(fast.Log());
    const uint32_t slowPlayedBefore = LastPlayMs(slow.Log());
    const size_t armyAtStart = known.things[known.player].size();
    for (Phase& phase : phases)
    {
        phase.start = times.Now();
        phase.sent = peer.Stream(phase.make, learn, Clock::now() + kFlood / phases.size());
        phase.end = times.Now();
    }

    // The slow joiner reads a move of each flood of fair moves from its last second, and both play as long
    // as the flood lasted.
    const auto readToTheEnd = [&](const Phase& phase)
    {
        const std::vector<SlowLine::MoveRead> moves = line.MovesRead();
        return std::any_of(moves.begin(), moves.end(),
                           [&](const SlowLine::MoveRead& move)
                           { return move.sent >= phase.end - 1.0f && move.sent <= phase.end; });
    };
    const bool movesRead = waitFor(
        [&]
        {
            return line.IsBroken() ||
                   std::all_of(phases.begin(), phases.end(),
                               [&](const Phase& phase)
                               { return phase.moves != Moves::MustPass || readToTheEnd(phase); });
        });
    const auto floodMs = static_cast<uint32_t>(std::chrono::milliseconds(kFlood).count());
    EXPECT_TRUE(waitFor([&] { return LastPlayMs(fast.Log()) >= fastPlayedBefore + floodMs; }))
        << "the fast joiner played through the flood";
    EXPECT_TRUE(waitFor([&] { return line.IsBroken() || LastPlayMs(slow.Log()) >= slowPlayedBefore + floodMs; }))
        << "the slow joiner played through the flood";

    const std::string hostedDuring = host.Log();
    const std::vector<SlowLine::MoveRead> moves = line.MovesRead();
    std::string sent;
    for (const Phase& phase : phases)
        sent += std::to_string(phase.sent) + " " + phase.name + ", ";
    SCOPED_TRACE(sent + "an army of " + std::to_string(armyAtStart) + " things (" +
                 std::to_string(known.things[known.player].size()) + " at the end), " +
                 std::to_string(line.BytesToJoiner()) + " bytes to the slow joiner");
    EXPECT_FALSE(peer.IsClosed()) << "the flooding machine stays too";
    EXPECT_FALSE(line.IsBroken()) << "the slow joiner's connection stays";
    EXPECT_EQ(hostedDuring.find("PlayerDropped"), std::string::npos) << TailWithout(hostedDuring, "refused");
    EXPECT_EQ(hostedDuring.find("closing"), std::string::npos) << TailWithout(hostedDuring, "refused");
    EXPECT_TRUE(movesRead) << "the slow joiner read the last of the fair moves";
    // Every move of the avatar that the slow joiner read is recent.
    for (const Phase& phase : phases)
    {
        if (phase.moves == Moves::None)
            continue;
        int read = 0;
        SlowLine::MoveRead oldest;
        for (const SlowLine::MoveRead& move : moves)
            if (move.sent >= phase.start && move.sent <= phase.end)
            {
                ++read;
                oldest = move.age > oldest.age ? move : oldest;
            }
        if (phase.moves == Moves::MustPass)
            EXPECT_GT(read, 0) << phase.name << ": the slow joiner read moves";
        EXPECT_LE(oldest.age, kNewestMoveAge)
            << phase.name << ": the move sent at " << oldest.sent << " s and read at " << oldest.read
            << " s was held back for " << oldest.age << " s; " << read << " moves read";
    }

    for (Machine* joiner : {&fast, &slow})
    {
        joiner->Dir().Write(kQuitFile, "");
        EXPECT_EQ(joiner->Wait(), 0) << joiner->Errors();
        EXPECT_NE(joiner->Log().find("Quit file " + kQuitFile + " found"), std::string::npos);
        EXPECT_EQ(joiner->Log().find("Error screen"), std::string::npos);
    }
    EXPECT_TRUE(host.WaitForLog("PlayerDropped Cy"));
    EXPECT_TRUE(host.WaitForLog("PlayerDropped Bo"));
    peer.Close();
    host.Dir().Write(kQuitFile, "");
    EXPECT_EQ(host.Wait(), 0) << host.Errors();
    EXPECT_EQ(host.Log().find("Frame limit"), std::string::npos);
}
