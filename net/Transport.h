// The socket objects: a TCP stream (connecting or accepted), a UDP port and a TCP listener. Each
// transport moves frames between its buffers and its socket when its owner updates it.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "core/Debugger.h"
#include "core/LimitedLog.h"
#include "net/Address.h"
#include "net/Frames.h"
#include "platform/net/Sockets.h"

namespace net
{
class CommBuffer;

enum TransportState : int32_t
{
    StateIdle = 1,
    StateConnecting = 2,
    StateConnected = 3,
    StateClosed = 4,
    StateFailed = 5,
    StateOpen = 6,
};

enum TransportError : uint32_t
{
    ErrNone = 0,
    ErrNoFrame = 2,
    ErrNotSupported = 7,
    ErrNoMemory = 8,
    ErrCannotResolve = 9,
    ErrNotUdpDestination = 10,
    ErrCannotSend = 11,
    ErrSetupFailed = 12,
    ErrNothingPending = 13,
    ErrQueueFailed = 14,
    ErrNoPlace = 15,
};

// Seconds of a monotonic clock; tests put their own clock in (null restores the real one).
using SecondsClock = int64_t (*)();
void SetSecondsClock(SecondsClock clock);
int64_t NowSeconds();

// A stream that sends nothing for this long queues a keep-alive; one that hears nothing for
// longer than the time-out is closed.
constexpr int64_t kKeepAliveSeconds = 10;
constexpr int64_t kDeadPeerSeconds = 300;

class Transport
{
public:
    Transport(uint16_t receiveSize, uint16_t sendSize, bool datagram);
    virtual ~Transport() = default;
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    virtual void Update() = 0;
    virtual void Close() = 0;
    virtual bool Send(uint8_t flags, const uint8_t* data, uint16_t length);
    virtual bool SendTo(Address& destination, uint8_t flags, const uint8_t* data, uint16_t length);
    virtual bool CanQueue(uint8_t flags, uint32_t length) const;
    // Where the front frame came from: the peer of a stream, the sender of a datagram.
    virtual Address FrontSource() const = 0;
    // The local address the front frame arrived at, where the transport knows it.
    virtual Address FrontArrival() const { return Address(); }
    virtual Address PeerAddress() const { return Address(); }
    virtual bool IsDatagram() const = 0;
    virtual uint32_t PendingSendBytes() const { return mSend.PendingCount(); }
    // What the system's socket still held of what left the send buffer at the last update and had not gone
    // out on the wire (what is on its way is the line's, not a sign that the peer is behind). Only our sends
    // add to it, so it is never less than what the socket holds now.
    virtual uint32_t SocketHeldBytes() const { return 0; }

    // Takes the front message frame into the buffer and pops it; false (error 2) when the front
    // frame is not a message.
    bool TakeMessage(CommBuffer& out);
    virtual void PopFrame() { mFrames.PopFrame(); }
    FrameKind FrontKind() const { return mFrames.FrontKind(); }

    bool IsValid() const { return mbValid; }
    bool IsActive() const { return mbActive; }
    int32_t GetState() const { return mState; }
    uint32_t GetLastError() const { return mLastError; }
    const Address& GetLocalAddress() const { return mLocal; }
    uint16_t SendCapacity() const { return mSend.Capacity(); }
    static constexpr uint8_t MessageFlags() { return frame::kMessageFlags; }
    // The lines about what the peer sends go through the log of the connection holding the transport,
    // the lines of its closing through the log of machines coming and going (null: in full).
    void SetLogs(LimitedLog* peer, LimitedLog* events)
    {
        mPeerLog = peer;
        mEventLog = events;
    }

protected:
    template <typename... Parts>
    void PeerLine(const Parts&... parts)
    {
        LimitedLine(mPeerLog, parts...);
    }
    template <typename... Parts>
    void EventLine(const Parts&... parts)
    {
        LimitedLine(mEventLog, parts...);
    }
    void Activate();
    void Deactivate() { mbActive = false; }
    void BytesSent(uint32_t n);
    int BytesReceived(uint16_t n);

    bool mbValid = false;
    Address mLocal;
    int32_t mState = StateIdle;
    uint32_t mLastError = ErrNone;
    FrameBuffer mFrames;
    SendBuffer mSend;
    bool mbActive = false;
    int64_t mLastSend = 0;
    int64_t mLastReceive = 0;
    LimitedLog* mPeerLog = nullptr;
    LimitedLog* mEventLog = nullptr;
};

class TcpStream : public Transport
{
public:
    // Connects to the address.
    TcpStream(const Address& peer, uint16_t receiveSize, uint16_t sendSize);
    // Takes an accepted socket over.
    TcpStream(platform::net::SocketHandle socket, uint16_t receiveSize, uint16_t sendSize);
    ~TcpStream() override;

    void Update() override;
    void Close() override;
    bool Send(uint8_t flags, const uint8_t* data, uint16_t length) override;
    Address FrontSource() const override { return mPeer; }
    Address PeerAddress() const override { return mPeer; }
    bool IsDatagram() const override { return false; }
    uint32_t SocketHeldBytes() const override { return mSocketHeld; }

private:
    void TryConnect();
    void KeepAliveStep();
    void SkipUnknownFrames();

    platform::net::SocketHandle mSocket = platform::net::kNoSocket;
    Address mPeer;
    uint32_t mSocketHeld = 0;
};

class UdpPort : public Transport
{
public:
    // Datagrams waiting for the socket; a full queue refuses further sends.
    static constexpr size_t kMaxQueuedDatagrams = 64;
    // Datagrams read in one update at most, so a flood cannot hold the frame.
    static constexpr int kMaxDatagramsPerUpdate = 1024;

    UdpPort(const Address& local, uint16_t receiveSize, uint16_t sendSize);
    ~UdpPort() override;

    void Update() override;
    void Close() override;
    bool SendTo(Address& destination, uint8_t flags, const uint8_t* data, uint16_t length) override;
    bool CanQueue(uint8_t flags, uint32_t length) const override;
    Address FrontSource() const override;
    Address FrontArrival() const override;
    bool IsDatagram() const override { return true; }
    uint32_t PendingSendBytes() const override;
    void PopFrame() override;

    // Tests on one machine take datagrams from 127.0.0.1 too (the machine's own echo otherwise).
    static void SetAcceptLoopbackSource(bool accept);

private:
    struct Datagram
    {
        platform::net::Endpoint mTo;
        std::vector<uint8_t> mBytes;
    };
    struct Arrival
    {
        platform::net::Endpoint mFrom;
        uint32_t mAt = 0;  // the local address it arrived at; 0 when unknown
    };
    enum class ReadResult
    {
        None,     // nothing waits
        Skipped,  // one was read and dropped
        Held,     // one waits in the read buffer
    };
    void Flush();
    ReadResult ReadDatagram();

    platform::net::SocketHandle mSocket = platform::net::kNoSocket;
    std::deque<Datagram> mOutgoing;
    std::deque<Arrival> mSources;
    // One whole datagram as read: the largest a frame of the receive buffer makes, and one byte
    // more to see that a longer one was cut. It waits here while the frames before it are taken.
    std::vector<uint8_t> mRead;
    uint32_t mReadLength = 0;
    Arrival mReadArrival;
    bool mbHoldingRead = false;
};

class TcpListener
{
public:
    static constexpr int kBacklog = 5;

    explicit TcpListener(const Address& address);
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    // Accepts at most one pending connection.
    void Update();
    bool HasPending() const { return mPending != platform::net::kNoSocket; }
    // The pending connection as a stream; a socket that cannot become one is closed and forgotten.
    bool TakePending(std::unique_ptr<TcpStream>* place, uint16_t receiveSize, uint16_t sendSize);

    bool IsValid() const { return mbValid; }
    int32_t GetState() const { return mState; }
    uint32_t GetLastError() const { return mLastError; }
    const Address& GetLocalAddress() const { return mLocal; }

private:
    bool mbValid = false;
    Address mLocal;
    int32_t mState = StateIdle;
    uint32_t mLastError = ErrNone;
    platform::net::SocketHandle mSocket = platform::net::kNoSocket;
    platform::net::SocketHandle mPending = platform::net::kNoSocket;
};
}  // namespace net
