/*
 * Moves whole messages between the node and one transport, a TCP stream or a UDP port. Send turns
 * a message into bytes and queues a copy; Flush hands the copies to the transport in order as it
 * has room; Update drives the socket and gathers arrived messages as records for PopReceived.
 * mQueuedBytes counts what the send queue holds and mLastProgress tells when it last moved;
 * together they decide when a peer that does not read is cut off. mWork is scratch space shared by
 * both directions, so each side copies out of it.
 */
#include "net/Connection.h"

#include <string>

#include "core/Debugger.h"
#include "net/Messages.h"

namespace net
{
Connection::Connection(int8_t id) : mId(id), mOwnLog("Connection", "connection " + std::to_string(id))
{
    // With input off, TakeFrames still pops arriving frames but makes no records of them.
    if (id == kSourceHostUdp)
        mbInput = false;
}

Connection::Connection(std::unique_ptr<Transport> transport, int8_t id) : Connection(id)
{
    // A null or invalid transport is dropped and the connection stays unopened, so Queue fails
    // with ConnNotOpen.
    if (transport && transport->IsValid())
        Attach(std::move(transport));
}

void Connection::Attach(std::unique_ptr<Transport> transport)
{
    mTransport = std::move(transport);
    mTransport->SetLogs(mPeerLog, mEventLog);
}

void Connection::UseLogs(LimitedLog& peer, LimitedLog& events)
{
    // Kept as pointers: both logs must outlive their use here. A transport attached later gets
    // them too.
    mPeerLog = &peer;
    mEventLog = &events;
    if (mTransport)
        mTransport->SetLogs(mPeerLog, mEventLog);
}

Connection::~Connection()
{
    Close();
}

bool Connection::OpenTcp(const Address& address, uint16_t receiveSize, uint16_t sendSize)
{
    // Tested before Close, so a wrong kind leaves the present link alone. After Close the old
    // transport, its queue and unread records are gone even if the new stream fails to open.
    if (address.GetKind() != Address::Tcp)
    {
        mLastError = ConnWrongAddress;
        return false;
    }
    Close();
    auto stream = std::make_unique<TcpStream>(address, receiveSize, sendSize);
    if (!stream->IsValid() || !stream->IsActive())
    {
        mLastError = ConnOpenFailed;
        return false;
    }
    Attach(std::move(stream));
    mLastError = ConnNone;
    return true;
}

bool Connection::OpenUdp(const Address& address, uint16_t receiveSize, uint16_t sendSize)
{
    if (address.GetKind() != Address::Udp)
    {
        mLastError = ConnWrongAddress;
        return false;
    }
    Close();
    auto port = std::make_unique<UdpPort>(address, receiveSize, sendSize);
    if (!port->IsValid() || !port->IsActive())
    {
        mLastError = ConnOpenFailed;
        return false;
    }
    Attach(std::move(port));
    mLastError = ConnNone;
    return true;
}

bool Connection::Queue(const NetMessage* message, const Address* destination)
{
    if (!mTransport)
    {
        mLastError = ConnNotOpen;
        return false;
    }
    // A datagram transport needs a destination for each message and a stream must have none, so
    // the wrong Send overload fails here.
    if (!mbOutput || mTransport->IsDatagram() != (destination != nullptr))
    {
        mLastError = ConnNotAllowed;
        return false;
    }
    if (!message || !message->ToCommBuffer(mWork))
    {
        LogLine("Connection::Send: Unable to convert message to CommBuffer");
        mLastError = ConnBadMessage;
        return false;
    }
    // A frame larger than the whole send buffer would block everything behind it for good.
    const uint32_t frameBytes = mWork.Length() + 3u + (mTransport->IsDatagram() ? 4u : 0u);
    // A message of 100 bytes counts as 103 on a stream and 107 on a datagram transport.
    if (frameBytes > mTransport->SendCapacity())
    {
        LogLine("Connection::Send: a message of ", mWork.Length(), " bytes can never fit the send buffer");
        mLastError = ConnBadMessage;
        return false;
    }
    // The stall clock starts with the first waiting message; otherwise a quiet spell before it
    // would count as time in which the peer took nothing.
    if (mSendQueue.empty())
        mLastProgress = NowSeconds();
    if (CloseIfNotReading())
        return false;
    // A copy of the message's own bytes: the work buffer keeps the room of the largest message so far.
    Outgoing outgoing;
    outgoing.mBuffer.Assign(mWork.Data(), mWork.Length());
    if (destination)
        outgoing.mDestination = *destination;
    const uint32_t held = HeldBytes(outgoing);
    // This limit applies at once, without the stall time of CloseIfNotReading, so it also cuts off
    // a peer that reads too slowly. The new message is lost with the queue.
    if (mQueuedBytes + held > kMaxQueuedBytesHard)
    {
        LimitedLine(mEventLog, "Connection (", static_cast<int>(mId), "): more than ", kMaxQueuedBytesHard,
                    " bytes wait for the peer ", PeerAddress().Describe(), "; closing");
        // The transport is closed but not released, so records already received can still be
        // popped; Close would discard them.
        mTransport->Close();
        DropQueue();
        mLastError = ConnNotOpen;
        return false;
    }
    mQueuedBytes += held;
    mSendQueue.push_back(std::move(outgoing));
    mLastError = ConnNone;
    return true;
}

bool Connection::Send(const NetMessage* message)
{
    return Queue(message, nullptr);
}

bool Connection::Send(const Address& destination, const NetMessage* message)
{
    return Queue(message, &destination);
}

bool Connection::CloseIfNotReading()
{
    // Both signs are needed: a large backlog that still moves is kept, and so is a small one that
    // stands still.
    if (mQueuedBytes <= kMaxQueuedBytes || NowSeconds() - mLastProgress < kStalledSeconds)
        return false;
    LimitedLine(mEventLog, "Connection (", static_cast<int>(mId), "): ", mQueuedBytes, " bytes wait and the peer ",
                PeerAddress().Describe(), " has taken nothing for ", kStalledSeconds,
                " seconds: it does not read; closing");
    mTransport->Close();
    DropQueue();
    mLastError = ConnNotOpen;
    return true;
}

void Connection::DropQueue()
{
    // Swapping with an empty deque gives its memory back, which clear need not do. The byte count
    // must fall to zero with it.
    std::deque<Outgoing>().swap(mSendQueue);
    mQueuedBytes = 0;
}

bool Connection::Flush()
{
    bool moved = false;
    while (mbOutput && !mSendQueue.empty())
    {
        Outgoing& front = mSendQueue.front();
        const int32_t state = mTransport->GetState();
        // The loop stops at a front message that does not fit and does not try a smaller one
        // behind it, which keeps the sending order.
        if (!mTransport->IsValid() || !mTransport->IsActive() || (state != StateConnected && state != StateOpen) ||
            !mTransport->CanQueue(Transport::MessageFlags(), front.mBuffer.Length()))
            break;
        if (mTransport->IsDatagram())
            mTransport->SendTo(front.mDestination, Transport::MessageFlags(), front.mBuffer.Data(),
                               front.mBuffer.Length());
        else
            mTransport->Send(Transport::MessageFlags(), front.mBuffer.Data(), front.mBuffer.Length());
        // Takes off the measure Queue added, and must come before pop_front, which destroys the
        // message that front refers to.
        mQueuedBytes -= HeldBytes(front);
        mBytesOut += front.mBuffer.Length() + 3u;
        mSendQueue.pop_front();
        moved = true;
    }
    // Progress means that the transport accepted a message, not that the peer has received it.
    if (moved)
        mLastProgress = NowSeconds();
    return moved;
}

uint32_t Connection::TakeFrames(uint32_t budget)
{
    uint32_t taken = 0;
    // Skipped and filtered frames do not use up the budget; only stored records do.
    while (taken < budget && mTransport->IsValid() && mTransport->IsActive())
    {
        const FrameKind kind = mTransport->FrontKind();
        if (kind == FrameKind::None)
            break;
        if (kind != FrameKind::Message || !mbInput)
        {
            // Keep-alives and frames of no known kind carry nothing for the node.
            if (kind == FrameKind::Unknown)
                mPeerLog->Line("Connection (", static_cast<int>(mId), "): skipped a frame of unknown kind from ",
                              mTransport->FrontSource().Describe());
            mTransport->PopFrame();
            continue;
        }
        // Copied while the frame is still in front, before TakeMessage takes its bytes.
        const Address source = mTransport->FrontSource();
        const Address arrival = mTransport->FrontArrival();
        // This comparison ignores kind and port, so the filter admits any port of the host. An
        // invalid filter address equals nothing and drops every message.
        if (mbFilter && !(source == mFilter))
        {
            mTransport->PopFrame();
            continue;
        }
        if (!mTransport->TakeMessage(mWork))
            break;
        mBytesIn += mWork.Length() + 3u;
        IncomingRecord record;
        record.mSource = mId == kSourceDatagram ? kSourceDatagram : mId;
        record.mBuffer.Assign(mWork.Data(), mWork.Length());
        // One datagram port can hear many senders, so each record carries its own; for other
        // connections the id is enough.
        if (mId == kSourceDatagram)
        {
            record.mSender = std::make_unique<Address>(source);
            record.mArrivedAt = arrival;
        }
        mReceived.push_back(std::move(record));
        ++taken;
    }
    return taken;
}

void Connection::Update()
{
    if (!mTransport || !mTransport->IsValid() || !mTransport->IsActive())
        return;
    // Fills the transport's buffer first, so the first round already has something to send.
    Flush();
    // The transport's buffers hold a few frames: while the socket gives and takes, another round.
    uint32_t budget = kMaxRecordsPerUpdate;
    for (int round = 0; round < kMaxRoundsPerUpdate; ++round)
    {
        const uint32_t pendingBefore = mTransport->PendingSendBytes();
        mTransport->Update();
        if (!mTransport->IsValid() || !mTransport->IsActive())
            return;
        const uint32_t taken = TakeFrames(budget);
        budget -= taken;
        // Must be measured before the next Flush, which adds pending bytes again: 500 before and
        // 200 now means the socket took some.
        const bool sent = mTransport->PendingSendBytes() < pendingBefore;
        const bool queued = Flush();
        // Another round follows if messages were taken, or if the socket sent and Flush refilled
        // the buffer. The budget and the round limit bound the time one busy peer can claim.
        if (budget == 0 || (taken == 0 && !(sent && queued)))
            break;
    }
    // Comes after this update's attempts to send, so a peer that has just taken something is not
    // judged by an old time.
    CloseIfNotReading();
}

void Connection::Close()
{
    mOwnLog.Flush();
    if (!mTransport)
        return;
    mTransport->Close();
    mTransport.reset();
    DropQueue();
    // Unread records go too, so a caller that wants them must pop them before closing.
    std::deque<IncomingRecord>().swap(mReceived);
}

bool Connection::PopReceived(IncomingRecord& record)
{
    if (mReceived.empty())
        return false;
    record = std::move(mReceived.front());
    mReceived.pop_front();
    return true;
}

void Connection::SetFilter(const Address& address)
{
    mbFilter = true;
    mFilter = address;
}

std::string Connection::Describe() const
{
    if (!mTransport)
        return "Uninitialized Connection Object";
    std::string text = "Connection (" + std::to_string(mId) + ")";
    // Only an active stream names a peer; datagrams carry their destination one by one.
    if (mTransport->IsActive() && !mTransport->IsDatagram())
    {
        text += mTransport->GetState() == StateConnecting ? ", Connecting to " : ", Connected to ";
        text += mTransport->PeerAddress().Describe() + "\n";
    }
    if (!mbOutput)
        text += ", [No Output Allowed]";
    if (!mbInput)
        text += ", [No Input Allowed]";
    if (mbFilter)
        text += ", Filtering to only allow messages from " + mFilter.Describe();
    if (!mSendQueue.empty())
        text += ", (At least one message pending)";
    return text;
}
}  // namespace net
