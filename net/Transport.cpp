/*
 * Carries frames over sockets that are polled and never waited on. The shared base keeps a receive
 * buffer, a send buffer and the times of the last traffic; the stream, the UDP port and the
 * listener add their sockets. Sending only queues or tries at once, and the regular Update moves
 * the bytes, so an owner must keep calling it. Received frames wait in the buffer until
 * TakeMessage or PopFrame removes them, and a full buffer holds back further reading. A
 * constructor that fails leaves the object invalid, so validity must be checked before use.
 */
#include "net/Transport.h"

#include <chrono>
#include <cstring>

#include "core/Debugger.h"
#include "net/CommBuffer.h"

namespace net
{
namespace sock = platform::net;

namespace
{
// Null means the steady clock; a function set here replaces it for all transports at once.
SecondsClock gClock = nullptr;
bool gAcceptLoopbackSource = false;

bool IsLoopbackOne(uint32_t address)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(&address);
    return bytes[0] == 127 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1;
}
}  // namespace

void SetSecondsClock(SecondsClock clock)
{
    gClock = clock;
}

// The steady clock does not jump when the system time is changed. Its values have no calendar
// meaning, so only differences between them count.
int64_t NowSeconds()
{
    if (gClock)
        return gClock();
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

Transport::Transport(uint16_t receiveSize, uint16_t sendSize, bool datagram)
    : mFrames(receiveSize, datagram), mSend(sendSize, datagram)
{
}

// The base refuses both ways of sending; the stream overrides Send and the UDP port SendTo, so the
// wrong call for a kind ends in ErrNotSupported.
bool Transport::Send(uint8_t, const uint8_t*, uint16_t)
{
    mLastError = ErrNotSupported;
    return false;
}

bool Transport::SendTo(Address&, uint8_t, const uint8_t*, uint16_t)
{
    mLastError = ErrNotSupported;
    return false;
}

bool Transport::CanQueue(uint8_t flags, uint32_t length) const
{
    return mSend.CanQueue(flags, length);
}

void Transport::Activate()
{
    mbActive = true;
    // Both times start now; left at zero they could look older than kDeadPeerSeconds and close a
    // new stream in its first update.
    mLastSend = mLastReceive = NowSeconds();
}

// Takes only what the socket accepted: after 300 of 1000 pending bytes, the other 700 stay at the
// front for the next send.
void Transport::BytesSent(uint32_t n)
{
    mLastSend = NowSeconds();
    mSend.Consume(n);
}

int Transport::BytesReceived(uint16_t n)
{
    mLastReceive = NowSeconds();
    return mFrames.Received(n);
}

bool Transport::TakeMessage(CommBuffer& out)
{
    if (!mbValid || !mbActive || mFrames.FrontKind() != FrameKind::Message)
    {
        mLastError = ErrNoFrame;
        return false;
    }
    uint16_t length = 0;
    const uint8_t* payload = mFrames.FrontPayload(length);
    // The payload lies inside mFrames, so it is handed over before the frame is popped.
    out.Assign(payload, length);
    PopFrame();
    mLastError = ErrNone;
    return true;
}

// ---- TcpStream ----

TcpStream::TcpStream(const Address& peer, uint16_t receiveSize, uint16_t sendSize)
    : Transport(receiveSize, sendSize, false), mPeer(peer)
{
    if (peer.GetKind() != Address::Tcp || peer.GetPort() == 0 || !mFrames.IsValid() || mSend.Capacity() == 0)
        return;
    mSocket = sock::OpenTcpSocket(true);
    // Endpoint 0, 0 leaves both the local interface and the port to the system.
    if (mSocket == sock::kNoSocket || sock::Bind(mSocket, sock::Endpoint{0, 0}, false) != sock::SocketResult::Ok)
    {
        sock::CloseSocket(mSocket);
        mSocket = sock::kNoSocket;
        return;
    }
    mbValid = true;
    // The first attempt is made by the first update, so even an at once refused connect is
    // reported to the owner as a failure.
    mState = StateConnecting;
    Activate();
}

// Takes over the socket, also on failure: it is closed here, and the caller must not close it
// again. Asking for the peer fails if the other side has already gone.
TcpStream::TcpStream(sock::SocketHandle socket, uint16_t receiveSize, uint16_t sendSize)
    : Transport(receiveSize, sendSize, false), mSocket(socket)
{
    sock::Endpoint peer;
    sock::Endpoint local;
    if (!mFrames.IsValid() || mSend.Capacity() == 0 || !sock::PeerEndpoint(socket, peer) ||
        !sock::LocalEndpoint(socket, local))
    {
        sock::CloseSocket(mSocket);
        mSocket = sock::kNoSocket;
        return;
    }
    mPeer = Address::FromEndpoint(Address::Tcp, peer);
    mLocal = Address::FromEndpoint(Address::Tcp, local);
    mbValid = true;
    mState = StateConnected;
    Activate();
}

TcpStream::~TcpStream()
{
    sock::CloseSocket(mSocket);
}

// Called by each update while connecting. The same connect is asked again until it succeeds or
// fails, and an attempt still in progress just leaves the state as it is.
void TcpStream::TryConnect()
{
    sock::Endpoint peer;
    if (!mPeer.ToEndpoint(peer))
    {
        Deactivate();
        sock::CloseSocket(mSocket);
        mSocket = sock::kNoSocket;
        // StateFailed, unlike StateClosed, tells the owner that the connection never came about.
        mState = StateFailed;
        return;
    }
    const sock::SocketResult result = sock::Connect(mSocket, peer);
    if (result == sock::SocketResult::Ok)
    {
        sock::Endpoint local;
        if (sock::LocalEndpoint(mSocket, local))
            mLocal = Address::FromEndpoint(Address::Tcp, local);
        mState = StateConnected;
        return;
    }
    if (result == sock::SocketResult::InProgress || result == sock::SocketResult::WouldBlock)
        return;
    Deactivate();
    sock::CloseSocket(mSocket);
    mSocket = sock::kNoSocket;
    mState = StateFailed;
}

void TcpStream::Update()
{
    if (!mbValid || !mbActive)
        return;
    if (mState == StateConnecting)
        TryConnect();
    else if (mState == StateConnected)
    {
        bool sent = false;
        // Sends until the buffer is empty or the socket takes no more; the rest waits for the next
        // update.
        while (mbActive && !mSend.IsEmpty())
        {
            size_t count = 0;
            const sock::SocketResult result = sock::Send(mSocket, mSend.Pending(), mSend.PendingCount(), count);
            if (result == sock::SocketResult::WouldBlock)
                break;
            if (result != sock::SocketResult::Ok)
            {
                // Once connected, a socket error ends in StateClosed. The return skips the
                // keep-alive step, which has nothing left to do.
                Close();
                return;
            }
            BytesSent(static_cast<uint32_t>(count));
            sent = true;
        }
        // Only our sends add to what the socket holds: an empty one is not asked again until we send.
        if (sent || mSocketHeld > 0)
        {
            // Keeps how much the socket still holds after our sends, capped to fit 32 bits.
            const size_t held = sock::UnsentBytes(mSocket);
            mSocketHeld = held > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(held);
        }
        // Everything the buffer can take now, so frames split over reads come together.
        while (mbActive && mFrames.FreeSpace() > 0 && !mFrames.HasError())
        {
            size_t count = 0;
            const sock::SocketResult result =
                sock::Receive(mSocket, mFrames.WritePosition(), mFrames.FreeSpace(), count);
            if (result == sock::SocketResult::WouldBlock)
                break;
            if (result != sock::SocketResult::Ok)
            {
                Close();
                return;
            }
            BytesReceived(static_cast<uint16_t>(count));
        }
    }
    KeepAliveStep();
}

// Clears only the front. An unknown frame behind a waiting message stays until that message has
// been taken.
void TcpStream::SkipUnknownFrames()
{
    while (mFrames.FrontKind() == FrameKind::Unknown)
    {
        PeerLine("TcpStream: skipped a frame of unknown kind ", static_cast<int>(mFrames.FrontFlags()), " from ",
                 mPeer.Describe());
        mFrames.PopFrame();
    }
}

void TcpStream::KeepAliveStep()
{
    if (!mbValid || !mbActive)
        return;
    const int64_t now = NowSeconds();
    // Keep-alives renew the send time on a quiet stream, so an old one means the socket takes
    // nothing. While connecting both times still date from Activate, so the same limit ends an
    // attempt that gets no answer.
    if (now - mLastSend > kDeadPeerSeconds || now - mLastReceive > kDeadPeerSeconds)
    {
        EventLine("TcpStream: closing the stream to ", mPeer.Describe(), ": nothing heard or sent for ",
                  kDeadPeerSeconds, " seconds");
        Close();
        return;
    }
    // Bytes that do not form frames cannot be skipped in a stream, as the start of the next frame
    // is unknown; the stream is given up.
    if (mFrames.HasError())
    {
        EventLine("TcpStream: closing the stream to ", mPeer.Describe(), ": ", mFrames.ErrorText());
        Close();
        return;
    }
    // Only an empty send buffer gets a keep-alive, since waiting data will renew the time itself.
    // This also stops a second one from piling up before the first is sent, which the next update
    // does.
    if (now - mLastSend > kKeepAliveSeconds && mSend.IsEmpty() &&
        (mState == StateConnected || mState == StateOpen) && mSend.CanQueue(frame::kKeepAlive, 0))
        mSend.Queue(frame::kKeepAlive, nullptr, 0);
    // Unknown frames and keep-alives may alternate: from unknown, keep-alive, unknown, message the
    // loop leaves the message at the front.
    for (;;)
    {
        SkipUnknownFrames();
        if (mFrames.FrontKind() != FrameKind::KeepAlive)
            break;
        mFrames.PopFrame();
    }
}

// Drops what is queued but unsent and what is received but not taken, so an owner that needs
// either must see to it first.
void TcpStream::Close()
{
    if (!mbValid)
        return;
    Deactivate();
    mFrames.Reset();
    mSend.Reset();
    mSocketHeld = 0;
    sock::CloseSocket(mSocket);
    mSocket = sock::kNoSocket;
    mState = StateClosed;
}

// True means queued, not sent: the bytes leave with the next Update. A frame that does not fit is
// refused with ErrCannotSend, and the caller may try again later.
bool TcpStream::Send(uint8_t flags, const uint8_t* data, uint16_t length)
{
    if (!mbValid || !mbActive || (mState != StateConnected && mState != StateOpen) ||
        !mSend.CanQueue(flags, length))
    {
        mLastError = ErrCannotSend;
        return false;
    }
    if (!mSend.Queue(flags, data, length))
    {
        mLastError = ErrQueueFailed;
        return false;
    }
    mLastError = ErrNone;
    return true;
}

// ---- UdpPort ----

void UdpPort::SetAcceptLoopbackSource(bool accept)
{
    gAcceptLoopbackSource = accept;
}

UdpPort::UdpPort(const Address& local, uint16_t receiveSize, uint16_t sendSize)
    : Transport(receiveSize, sendSize, true)
{
    // The state is open even if the setup below fails; mbValid tells whether the port can be used.
    mState = StateOpen;
    if (local.GetKind() != Address::Udp || !mFrames.IsValid() || mSend.Capacity() == 0)
        return;
    Address bindAddress = local;
    sock::Endpoint endpoint;
    mSocket = sock::OpenUdpSocket(true);
    // LocalEndpoint overwrites the endpoint with the one really bound, so a request for port 0
    // ends with the port the system chose in mLocal.
    if (mSocket == sock::kNoSocket || !bindAddress.ToEndpoint(endpoint) ||
        sock::Bind(mSocket, endpoint, false) != sock::SocketResult::Ok || !sock::LocalEndpoint(mSocket, endpoint))
    {
        sock::CloseSocket(mSocket);
        mSocket = sock::kNoSocket;
        return;
    }
    mLocal = Address::FromEndpoint(Address::Udp, endpoint);
    // One byte more than capacity and signature together: a datagram that fills the whole buffer
    // is thereby known to be too long.
    mRead.resize(static_cast<size_t>(mFrames.Capacity()) + sizeof(frame::kSignature) + 1);
    mbValid = true;
    Activate();
}

UdpPort::~UdpPort()
{
    sock::CloseSocket(mSocket);
}

// Each datagram is framed in a buffer of its own, so the limits are the number waiting and the
// size of this one frame, not the room left in mSend.
bool UdpPort::CanQueue(uint8_t flags, uint32_t length) const
{
    return mOutgoing.size() < kMaxQueuedDatagrams && mSend.FrameSize(flags, length) <= mSend.Capacity();
}

uint32_t UdpPort::PendingSendBytes() const
{
    uint32_t total = 0;
    for (const Datagram& datagram : mOutgoing)
        total += static_cast<uint32_t>(datagram.mBytes.size());
    return total;
}

// True means the datagram was framed and queued. It is tried at once, but a failure in Flush is
// not reported.
bool UdpPort::SendTo(Address& destination, uint8_t flags, const uint8_t* data, uint16_t length)
{
    if (!mbValid || !mbActive || (mState != StateOpen && mState != StateConnected) || !CanQueue(flags, length))
    {
        mLastError = ErrCannotSend;
        return false;
    }
    if (destination.GetKind() != Address::Udp || destination.GetPort() == 0)
    {
        mLastError = ErrNotUdpDestination;
        return false;
    }
    Datagram datagram;
    if (!destination.ToEndpoint(datagram.mTo))
    {
        mLastError = ErrCannotResolve;
        return false;
    }
    // One datagram per send: the frame is built apart, never merged with another destination's.
    SendBuffer one(mSend.Capacity(), true);
    if (!one.Queue(flags, data, length))
    {
        mLastError = ErrQueueFailed;
        return false;
    }
    datagram.mBytes.assign(one.Pending(), one.Pending() + one.PendingCount());
    mOutgoing.push_back(std::move(datagram));
    Flush();
    mLastError = ErrNone;
    return true;
}

// Sends in order. A socket that would block keeps the front datagram for the next SendTo or
// Update, and those behind it wait too.
void UdpPort::Flush()
{
    while (!mOutgoing.empty())
    {
        const Datagram& front = mOutgoing.front();
        size_t count = 0;
        const sock::SocketResult result =
            sock::SendTo(mSocket, front.mTo, front.mBytes.data(), front.mBytes.size(), count);
        if (result == sock::SocketResult::WouldBlock)
            return;
        if (result == sock::SocketResult::Ok && count == front.mBytes.size())
            mLastSend = NowSeconds();
        // A datagram that failed for good, or went out short, is gone either way.
        mOutgoing.pop_front();
    }
}

// Overwrites mRead, so it may be called only while no datagram is held. An error counts as nothing
// to read and ends the reading for this update.
UdpPort::ReadResult UdpPort::ReadDatagram()
{
    size_t count = 0;
    bool truncated = false;
    Arrival arrival;
    if (sock::ReceiveFrom(mSocket, mRead.data(), mRead.size(), count, arrival.mFrom, truncated, &arrival.mAt) !=
        sock::SocketResult::Ok)
        return ReadResult::None;
    // Longer than any frame we take: this one alone is wrong.
    if (truncated || count >= mRead.size())
        return ReadResult::Skipped;
    if (!gAcceptLoopbackSource && IsLoopbackOne(arrival.mFrom.mAddress))
        return ReadResult::Skipped;
    mReadLength = static_cast<uint32_t>(count);
    mReadArrival = arrival;
    mbHoldingRead = true;
    return ReadResult::Held;
}

void UdpPort::Update()
{
    if (!mbValid || !mbActive)
        return;
    Flush();
    // The limit keeps a flood of datagrams from holding up the frame; skipped ones count towards
    // it.
    for (int read = 0; read < kMaxDatagramsPerUpdate; ++read)
    {
        if (!mbHoldingRead)
        {
            const ReadResult result = ReadDatagram();
            if (result == ReadResult::None)
                break;
            if (result == ReadResult::Skipped)
                continue;
        }
        const int taken = mFrames.TakeDatagram(mRead.data(), mReadLength);
        // No room until the frames before it are taken: it waits for the next update.
        if (taken < 0)
            break;
        // Only a datagram that gave a frame adds a source, and PopFrame removes one with each
        // frame, so the front source belongs to the front frame.
        mbHoldingRead = false;
        mLastReceive = NowSeconds();
        if (taken > 0)
            mSources.push_back(mReadArrival);
    }
}

// Must be read before the frame is popped, as the source goes with it.
Address UdpPort::FrontSource() const
{
    if (mSources.empty())
        return Address();
    return Address::FromEndpoint(Address::Udp, mSources.front().mFrom);
}

// The socket layer gives only the local address, with 0 for unknown; the port is that of this
// socket.
Address UdpPort::FrontArrival() const
{
    if (mSources.empty() || mSources.front().mAt == 0)
        return Address();
    return Address::FromEndpoint(Address::Udp, sock::Endpoint{mSources.front().mAt, mLocal.GetPort()});
}

// With no frame waiting nothing is removed from either queue, which keeps frames and sources in
// step.
void UdpPort::PopFrame()
{
    if (mFrames.Waiting() == 0)
        return;
    mFrames.PopFrame();
    if (!mSources.empty())
        mSources.pop_front();
}

void UdpPort::Close()
{
    if (!mbValid)
        return;
    Deactivate();
    mFrames.Reset();
    mSend.Reset();
    mOutgoing.clear();
    mSources.clear();
    // A held datagram is forgotten as well; it belongs to the socket being closed.
    mbHoldingRead = false;
    sock::CloseSocket(mSocket);
    mSocket = sock::kNoSocket;
    mState = StateClosed;
}

// ---- TcpListener ----

TcpListener::TcpListener(const Address& address)
{
    if (address.GetKind() != Address::Tcp)
        return;
    // Any local interface: a client on the loopback reaches a host announced under its name.
    const sock::Endpoint endpoint{0, address.GetPort()};
    mSocket = sock::OpenTcpSocket(false);
    sock::Endpoint local;
    if (mSocket == sock::kNoSocket || sock::Bind(mSocket, endpoint, true) != sock::SocketResult::Ok ||
        sock::Listen(mSocket, kBacklog) != sock::SocketResult::Ok || !sock::LocalEndpoint(mSocket, local))
    {
        sock::CloseSocket(mSocket);
        mSocket = sock::kNoSocket;
        return;
    }
    // Read back after binding, so a listener asked for port 0 knows its real port.
    mLocal = Address::FromEndpoint(Address::Tcp, local);
    mState = StateOpen;
    mbValid = true;
}

// An accepted connection that nobody took is closed along with the listener.
TcpListener::~TcpListener()
{
    sock::CloseSocket(mPending);
    sock::CloseSocket(mSocket);
}

// Holds one accepted socket at a time; further clients wait in the system's backlog until
// TakePending has emptied the place.
void TcpListener::Update()
{
    if (!mbValid || HasPending())
        return;
    sock::SocketHandle accepted = sock::kNoSocket;
    if (sock::Accept(mSocket, accepted) == sock::SocketResult::Ok)
        mPending = accepted;
}

bool TcpListener::TakePending(std::unique_ptr<TcpStream>* place, uint16_t receiveSize, uint16_t sendSize)
{
    if (!place)
    {
        mLastError = ErrNoPlace;
        return false;
    }
    if (!HasPending())
    {
        mLastError = ErrNothingPending;
        return false;
    }
    const sock::SocketHandle socket = mPending;
    // Cleared before the stream is made, because the stream now owns the socket and closes it on
    // failure; otherwise the listener would close the same handle again.
    mPending = sock::kNoSocket;
    auto stream = std::make_unique<TcpStream>(socket, receiveSize, sendSize);
    if (!stream->IsValid())
    {
        // The stream closed the socket; it is not offered again.
        mLastError = ErrSetupFailed;
        return false;
    }
    *place = std::move(stream);
    mLastError = ErrNone;
    return true;
}
}  // namespace net
