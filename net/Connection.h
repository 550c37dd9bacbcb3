// One link of a node: a transport, the messages waiting to go out and the records that came in.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "core/LimitedLog.h"
#include "net/Address.h"
#include "net/CommBuffer.h"
#include "net/Transport.h"

namespace net
{
class NetMessage;

struct IncomingRecord
{
    int8_t mSource = 0;
    CommBuffer mBuffer;
    std::unique_ptr<Address> mSender;  // datagrams only
    Address mArrivedAt;                // datagrams only: the local address it came to, when known
};

enum ConnectionError : uint32_t
{
    ConnNone = 0,
    ConnNotOpen = 4,
    ConnNotAllowed = 7,
    ConnWrongAddress = 10,
    ConnOpenFailed = 12,
    ConnBadMessage = 15,
};

class Connection
{
public:
    // These count the memory the queue holds for the peer (QueuedBytes), not what its socket holds, which
    // the system bounds. A peer with more than kMaxQueuedBytes queued that has taken nothing for
    // kStalledSeconds (its socket full all that time) does not read and is closed. A peer that reads is never
    // closed for what waits, up to kMaxQueuedBytesHard, which bounds what any peer can make us hold.
    static constexpr uint32_t kMaxQueuedBytes = 512 * 1024;
    static constexpr int64_t kStalledSeconds = 10;
    static constexpr uint32_t kMaxQueuedBytesHard = 4 * 1024 * 1024;
    // Records taken in one update at most; the rest wait in the transport.
    static constexpr uint32_t kMaxRecordsPerUpdate = 256;
    // Rounds of sending and reading in one update, while the socket takes and gives.
    static constexpr int kMaxRoundsPerUpdate = 64;

    explicit Connection(int8_t id);
    Connection(std::unique_ptr<Transport> transport, int8_t id);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool OpenTcp(const Address& address, uint16_t receiveSize = frame::kDefaultBufferSize,
                 uint16_t sendSize = frame::kDefaultBufferSize);
    bool OpenUdp(const Address& address, uint16_t receiveSize = frame::kDefaultBufferSize,
                 uint16_t sendSize = frame::kDefaultBufferSize);

    // Queues a copy of the message; it leaves at the next updates. A message that could never fit
    // the transport's buffer is refused here, and a peer that stopped reading is closed.
    bool Send(const NetMessage* message);
    bool Send(const Address& destination, const NetMessage* message);
    void Update();
    void Close();
    // The oldest record; false when none waits.
    bool PopReceived(IncomingRecord& record);

    void SetFilter(const Address& address);
    void SetInputAllowed(bool allowed) { mbInput = allowed; }
    void SetOutputAllowed(bool allowed) { mbOutput = allowed; }
    void DropReceived() { mReceived.clear(); }

    bool IsOpen() const { return mTransport != nullptr; }
    int32_t GetState() const { return mTransport ? mTransport->GetState() : StateIdle; }
    bool IsTransportUp() const { return mTransport && mTransport->IsValid() && mTransport->IsActive(); }
    Address PeerAddress() const { return mTransport ? mTransport->PeerAddress() : Address(); }
    Address LocalAddress() const { return mTransport ? mTransport->GetLocalAddress() : Address(); }
    Transport* GetTransport() const { return mTransport.get(); }
    uint32_t GetLastError() const { return mLastError; }
    int8_t GetId() const { return mId; }
    size_t QueuedMessages() const { return mSendQueue.size(); }
    uint32_t QueuedBytes() const { return mQueuedBytes; }
    // Bytes of message frames handed to the transport and taken from it so far.
    uint64_t BytesOut() const { return mBytesOut; }
    uint64_t BytesIn() const { return mBytesIn; }
    // What waits for the peer: the queue (the memory it holds), the transport's send buffer and what the
    // socket still holds unsent, which the system lets grow to megabytes for a slow reader.
    uint32_t WaitingBytes() const
    {
        return mQueuedBytes +
               (mTransport ? mTransport->PendingSendBytes() + mTransport->SocketHeldBytes() : 0);
    }
    std::string Describe() const;
    // The lines about what the peer sends go through this, and through it those of the transport.
    LimitedLog& PeerLog() { return *mPeerLog; }
    // A host's connection: the lines about what the peer sends go to `peer` (the log of its slot, which
    // outlives the connection), the lines of its closing to `events` (the host's log of machines coming
    // and going).
    void UseLogs(LimitedLog& peer, LimitedLog& events);

private:
    // Takes the transport and lends it the peer's log.
    void Attach(std::unique_ptr<Transport> transport);
    bool Queue(const NetMessage* message, const Address* destination);
    // True when a message moved to the transport.
    bool Flush();
    // Takes at most `budget` records; returns how many.
    uint32_t TakeFrames(uint32_t budget);
    // Closes a peer that has let too much wait for too long.
    bool CloseIfNotReading();

    std::unique_ptr<Transport> mTransport;
    uint32_t mLastError = ConnNone;
    int8_t mId = 0;
    bool mbInput = true;
    bool mbOutput = true;
    bool mbFilter = false;
    Address mFilter;
    CommBuffer mWork;
    struct Outgoing
    {
        CommBuffer mBuffer;
        Address mDestination;
    };
    // The memory one queued message holds.
    static uint32_t HeldBytes(const Outgoing& outgoing)
    {
        return outgoing.mBuffer.Capacity() + static_cast<uint32_t>(sizeof(Outgoing));
    }
    // Empties the send queue and gives its memory back.
    void DropQueue();
    std::deque<Outgoing> mSendQueue;
    uint32_t mQueuedBytes = 0;
    // When the queue last moved on (or started to fill).
    int64_t mLastProgress = 0;
    uint64_t mBytesOut = 0;
    uint64_t mBytesIn = 0;
    std::deque<IncomingRecord> mReceived;
    LimitedLog mOwnLog;
    LimitedLog* mPeerLog = &mOwnLog;
    LimitedLog* mEventLog = nullptr;
};
}  // namespace net
