// Loopback helpers for the network tests: a raw peer made of plain sockets, a peer that speaks game
// messages in envelopes, bounded waiting, the log lines written meanwhile.
#pragma once

#include <algorithm>
#include <cstddef>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/Debugger.h"
#include "platform/net/Sockets.h"

namespace nettest
{
namespace sock = platform::net;

inline uint32_t Loopback(int last = 1)
{
    uint32_t address = 0;
    sock::ParseDotted(("127.0.0." + std::to_string(last)).c_str(), address);
    return address;
}

// A free loopback port: bound, then given back.
inline uint16_t FreePort(bool udp)
{
    const sock::SocketHandle socket = udp ? sock::OpenUdpSocket(false) : sock::OpenTcpSocket(false);
    sock::Bind(socket, sock::Endpoint{Loopback(), 0}, false);
    sock::Endpoint local;
    sock::LocalEndpoint(socket, local);
    sock::CloseSocket(socket);
    return local.mPort;
}

// Runs `step` until `done` holds: at most 3000 rounds and 3 seconds.
inline bool PumpUntil(const std::function<bool()>& done, const std::function<void()>& step)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    for (int round = 0; round < 3000 && std::chrono::steady_clock::now() < deadline; ++round)
    {
        step();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Runs `step` a fixed number of rounds with a short pause between.
inline void PumpFor(int rounds, const std::function<void()>& step)
{
    for (int round = 0; round < rounds; ++round)
    {
        step();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Every log line written while it lives.
class LogCapture
{
public:
    LogCapture()
    {
        Current() = this;
        TheDebugger().SetCallback(&LogCapture::Take);
    }
    ~LogCapture()
    {
        TheDebugger().SetCallback(nullptr);
        Current() = nullptr;
    }
    bool Contains(const std::string& part) const
    {
        for (const std::string& line : mLines)
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
    const std::vector<std::string>& Lines() const { return mLines; }

private:
    static LogCapture*& Current()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    static void Take(char* text)
    {
        if (Current() && text)
            Current()->mLines.emplace_back(text);
    }
    std::vector<std::string> mLines;
};

// A plain TCP socket of the test's own.
class RawStream
{
public:
    RawStream() = default;
    explicit RawStream(sock::SocketHandle socket) : mSocket(socket) {}
    ~RawStream() { Close(); }
    RawStream(RawStream&& other) noexcept : mSocket(other.mSocket) { other.mSocket = sock::kNoSocket; }
    RawStream& operator=(RawStream&& other) noexcept
    {
        Close();
        mSocket = other.mSocket;
        other.mSocket = sock::kNoSocket;
        return *this;
    }

    // Connects to 127.0.0.1:port from 127.0.0.`from`, waiting at most a few seconds. A `receiveLimit` keeps
    // what the system holds unread for it about that small, as behind a slow line.
    bool Connect(uint16_t port, int from = 1, int receiveLimit = 0)
    {
        mSocket = sock::OpenTcpSocket(true);
        if (receiveLimit > 0 && !sock::LimitReceiveBuffer(mSocket, receiveLimit))
            return false;
        if (from != 1 && sock::Bind(mSocket, sock::Endpoint{Loopback(from), 0}, false) != sock::SocketResult::Ok)
            return false;
        const sock::Endpoint peer{Loopback(), port};
        sock::SocketResult result = sock::SocketResult::InProgress;
        PumpUntil([&] { return result != sock::SocketResult::InProgress; },
                  [&] { result = sock::Connect(mSocket, peer); });
        return result == sock::SocketResult::Ok;
    }
    bool Write(const std::vector<uint8_t>& bytes)
    {
        size_t done = 0;
        PumpUntil([&] { return done == bytes.size(); },
                  [&]
                  {
                      size_t count = 0;
                      if (sock::Send(mSocket, bytes.data() + done, bytes.size() - done, count) ==
                          sock::SocketResult::Ok)
                          done += count;
                  });
        return done == bytes.size();
    }
    // What has arrived so far, at most `most` bytes (non-blocking).
    std::vector<uint8_t> ReadAvailable(bool* closed = nullptr, size_t most = SIZE_MAX)
    {
        std::vector<uint8_t> bytes;
        uint8_t chunk[4096];
        if (closed)
            *closed = false;
        while (bytes.size() < most)
        {
            size_t count = 0;
            const sock::SocketResult result =
                sock::Receive(mSocket, chunk, std::min(sizeof(chunk), most - bytes.size()), count);
            if (result == sock::SocketResult::Ok)
            {
                bytes.insert(bytes.end(), chunk, chunk + count);
                continue;
            }
            if (closed)
                *closed = result == sock::SocketResult::PeerClosed;
            break;
        }
        return bytes;
    }
    void Close()
    {
        sock::CloseSocket(mSocket);
        mSocket = sock::kNoSocket;
    }
    sock::SocketHandle Handle() const { return mSocket; }

private:
    sock::SocketHandle mSocket = sock::kNoSocket;
};

// A plain listening socket on 127.0.0.1 with a port of the system's choosing.
class RawListener
{
public:
    RawListener()
    {
        mSocket = sock::OpenTcpSocket(false);
        sock::Bind(mSocket, sock::Endpoint{Loopback(), 0}, false);
        sock::Listen(mSocket, 5);
        sock::Endpoint local;
        sock::LocalEndpoint(mSocket, local);
        mPort = local.mPort;
    }
    ~RawListener() { sock::CloseSocket(mSocket); }
    uint16_t Port() const { return mPort; }
    // Takes the connection that waits, if one does; false at once otherwise.
    bool TryAccept(RawStream& stream)
    {
        sock::SocketHandle accepted = sock::kNoSocket;
        if (sock::Accept(mSocket, accepted) != sock::SocketResult::Ok)
            return false;
        stream = RawStream(accepted);
        return true;
    }
    // Accepts one connection while the caller's step runs.
    RawStream Accept(const std::function<void()>& step)
    {
        sock::SocketHandle accepted = sock::kNoSocket;
        PumpUntil([&] { return accepted != sock::kNoSocket; },
                  [&]
                  {
                      step();
                      sock::Accept(mSocket, accepted);
                  });
        return RawStream(accepted);
    }

private:
    sock::SocketHandle mSocket = sock::kNoSocket;
    uint16_t mPort = 0;
};

// A port nobody listens on: bound, then given back.
inline uint16_t ClosedPort()
{
    const sock::SocketHandle socket = sock::OpenTcpSocket(false);
    sock::Bind(socket, sock::Endpoint{Loopback(), 0}, false);
    sock::Endpoint local;
    sock::LocalEndpoint(socket, local);
    sock::CloseSocket(socket);
    return local.mPort;
}

// A UDP port nobody uses: bound, then given back.
inline uint16_t FreeUdpPort()
{
    const sock::SocketHandle socket = sock::OpenUdpSocket(false);
    sock::Bind(socket, sock::Endpoint{Loopback(), 0}, false);
    sock::Endpoint local;
    sock::LocalEndpoint(socket, local);
    sock::CloseSocket(socket);
    return local.mPort;
}

// A plain UDP socket bound to 127.0.0.x.
class RawUdp
{
public:
    explicit RawUdp(int last = 1)
    {
        mSocket = sock::OpenUdpSocket(false);
        sock::Bind(mSocket, sock::Endpoint{Loopback(last), 0}, false);
        sock::LocalEndpoint(mSocket, mLocal);
    }
    ~RawUdp() { sock::CloseSocket(mSocket); }
    bool SendTo(const sock::Endpoint& to, const std::vector<uint8_t>& bytes)
    {
        size_t count = 0;
        return sock::SendTo(mSocket, to, bytes.data(), bytes.size(), count) == sock::SocketResult::Ok;
    }
    struct Datagram
    {
        sock::Endpoint mFrom;
        std::vector<uint8_t> mBytes;
    };
    // The datagrams that have arrived so far, with their senders.
    std::vector<Datagram> Receive()
    {
        std::vector<Datagram> datagrams;
        uint8_t chunk[8192];
        for (int i = 0; i < 1000; ++i)
        {
            size_t count = 0;
            bool truncated = false;
            sock::Endpoint from;
            if (sock::ReceiveFrom(mSocket, chunk, sizeof(chunk), count, from, truncated) != sock::SocketResult::Ok)
                break;
            datagrams.push_back({from, std::vector<uint8_t>(chunk, chunk + count)});
        }
        return datagrams;
    }
    // The datagrams that have arrived so far.
    std::vector<std::vector<uint8_t>> ReadAll()
    {
        std::vector<std::vector<uint8_t>> bytes;
        for (Datagram& datagram : Receive())
            bytes.push_back(std::move(datagram.mBytes));
        return bytes;
    }
    const sock::Endpoint& Local() const { return mLocal; }

private:
    sock::SocketHandle mSocket = sock::kNoSocket;
    sock::Endpoint mLocal;
};

// The field of that type at the offset of a game message; 0 when the message is too short for it.
template <typename T>
T MessageField(const std::vector<uint8_t>& message, size_t offset)
{
    T value{};
    if (message.size() >= offset + sizeof(T))
        std::memcpy(&value, message.data() + offset, sizeof(T));
    return value;
}

// A frame of a message: 42, the u16 length, the payload. (Sized first and filled: GCC's bounds checks
// misread a vector grown by insert behind a short initialiser list.)
inline std::vector<uint8_t> MessageFrame(const std::vector<uint8_t>& payload)
{
    std::vector<uint8_t> frame(3 + payload.size());
    frame[0] = 0x42;
    frame[1] = static_cast<uint8_t>(payload.size());
    frame[2] = static_cast<uint8_t>(payload.size() >> 8);
    std::copy(payload.begin(), payload.end(), frame.begin() + 3);
    return frame;
}

// An envelope 3001 or 3002 around the game bytes, as a frame.
inline std::vector<uint8_t> EnvelopeFrame(uint16_t id, const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> payload(4 + bytes.size());
    payload[0] = static_cast<uint8_t>(id);
    payload[1] = static_cast<uint8_t>(id >> 8);
    payload[2] = static_cast<uint8_t>(bytes.size());
    payload[3] = static_cast<uint8_t>(bytes.size() >> 8);
    std::copy(bytes.begin(), bytes.end(), payload.begin() + 4);
    return MessageFrame(payload);
}

// Splits the bytes of a stream into the game messages of its envelopes (keep-alive bytes and frames too
// short for an envelope are passed over).
class EnvelopeReader
{
public:
    // Takes the bytes that came; `take` gets each whole game message (pointer and length) in order.
    template <typename Take>
    void Add(const std::vector<uint8_t>& bytes, Take take)
    {
        mPending.insert(mPending.end(), bytes.begin(), bytes.end());
        size_t at = 0;
        for (;;)
        {
            while (at < mPending.size() && mPending[at] == 0x20)
                ++at;
            if (mPending.size() - at < 3)
                break;
            const size_t length = mPending[at + 1] | (mPending[at + 2] << 8);
            if (mPending.size() - at < 3 + length)
                break;
            if (length >= 4)
                take(mPending.data() + at + 7, length - 4);
            at += 3 + length;
        }
        mPending.erase(mPending.begin(), mPending.begin() + static_cast<std::ptrdiff_t>(at));
    }

private:
    std::vector<uint8_t> mPending;
};

// A peer of the test's own on a raw stream: it sends game messages in envelopes and collects the
// game messages that come back.
class GamePeer
{
public:
    explicit GamePeer(RawStream stream) : mStream(std::move(stream)) {}
    GamePeer() = default;

    bool Connect(uint16_t port, int from = 1, int receiveLimit = 0)
    {
        return mStream.Connect(port, from, receiveLimit);
    }
    void Send(uint16_t envelopeId, const std::vector<uint8_t>& game)
    {
        mStream.Write(EnvelopeFrame(envelopeId, game));
    }
    void Close() { mStream.Close(); }

    // Splits what has arrived, at most `most` bytes of it, into the game messages of envelopes.
    void Take(size_t most = SIZE_MAX)
    {
        bool closed = false;
        const std::vector<uint8_t> more = mStream.ReadAvailable(&closed, most);
        mClosed = mClosed || closed;
        mReader.Add(more, [this](const uint8_t* message, size_t length)
                    { mMessages.emplace_back(message, message + length); });
    }
    // The first game message of that type received so far, or empty.
    std::vector<uint8_t> Find(uint8_t type) const
    {
        for (const std::vector<uint8_t>& message : mMessages)
            if (!message.empty() && message[0] == type)
                return message;
        return {};
    }
    int Count(uint8_t type) const
    {
        int count = 0;
        for (const std::vector<uint8_t>& message : mMessages)
            count += !message.empty() && message[0] == type ? 1 : 0;
        return count;
    }

    std::vector<std::vector<uint8_t>> mMessages;
    bool mClosed = false;

private:
    RawStream mStream;
    EnvelopeReader mReader;
};
}  // namespace nettest
