// Nodes: a host that accepts clients into numbered slots, and a client that connects to a host.
// Both turn what arrives into messages and report events through their notification slots, which
// the program overrides; nothing runs unless the owner calls the update once a frame.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/Address.h"
#include "net/Connection.h"
#include "net/Messages.h"
#include "net/Transport.h"

namespace net
{
class NetNode : public MessageRegistry
{
public:
    explicit NetNode(const LocalHost& localHost) : mLocalHost(localHost) {}
    virtual ~NetNode() = default;
    NetNode(const NetNode&) = delete;
    NetNode& operator=(const NetNode&) = delete;

    virtual void Close() {}
    virtual void Update() {}
    virtual bool IsActive() const { return false; }

    // Notifications.
    virtual void OnConnected(int /*id*/) {}
    virtual void OnDisconnected(int /*id*/) {}
    virtual void OnConnectingFailed(int /*id*/) {}
    virtual void OnMessageFromServer(const uint8_t* /*bytes*/, uint16_t /*length*/) {}
    virtual void OnMessageFromClient(int /*id*/, const uint8_t* /*bytes*/, uint16_t /*length*/) {}

    // What arriving messages do.
    virtual void HandleClientUdpAddress(int8_t /*source*/, const Address& /*address*/) {}
    // `arrivedAt`: the local address the query came to (not valid when unknown).
    virtual void HandleGameQuery(const Address& /*sender*/, uint8_t /*game*/, const Address& /*arrivedAt*/) {}
    virtual void HandleGameAnswer(const Address& /*sender*/, const GameAnswer& /*answer*/) {}
    virtual void HandleGameWithdrawn(const Address& /*sender*/) {}
    virtual void HandleEnvelope(uint16_t id, int8_t source, const uint8_t* bytes, uint16_t length);

    // New connections get buffers of this size instead of 1024 bytes.
    void SetBufferSize(uint16_t size)
    {
        mbBufferOverride = true;
        mBufferSize = size;
    }
    uint16_t BufferSize() const { return mbBufferOverride ? mBufferSize : frame::kDefaultBufferSize; }
    const LocalHost& GetLocalHost() const { return mLocalHost; }

protected:
    // Updates the connection and, with dispatch, hands each arriving message to this node.
    void Pump(Connection* connection, bool dispatch);

    LocalHost mLocalHost;
    bool mbBufferOverride = false;
    uint16_t mBufferSize = frame::kDefaultBufferSize;
};

class Host : public NetNode
{
public:
    static constexpr int kMaxSlots = 31;

    explicit Host(const LocalHost& localHost);
    ~Host() override;

    bool Open(const Address& address);
    bool Activate();
    void Update() override;
    // Everything but accepting: the connections go on, nothing is dispatched.
    void UpdateWithoutDispatch();
    void Close() override;
    bool IsActive() const override;

    // Id 0 is this machine: true, nothing sent. False for an id without a connected client.
    bool SendToClient(const NetMessage& message, int id);
    bool SendUnreliable(const NetMessage& message, int id);
    bool SendToClients(const NetMessage& message, const std::vector<int>& ids);

    // At most this many clients at once (1 to 31); a connection beyond them is closed at once.
    void SetMaxClients(int count);
    int GetMaxClients() const { return mMaxClients; }
    int UsedSlots() const { return mUsed; }
    bool IsSlotUsed(int id) const;
    bool SlotHasDataPort(int id) const;
    Connection* GetClientConnection(int id) const;
    // The port clients connect to (the one asked for, or the one given for port 0).
    uint16_t ListeningPort() const;
    std::string DescribeClient(int id) const;

    void HandleClientUdpAddress(int8_t source, const Address& address) override;
    void HandleEnvelope(uint16_t id, int8_t source, const uint8_t* bytes, uint16_t length) override;

    // The lines about machines coming and going (their streams closing, their players dropped, the counts
    // told as they leave) go through a log of each machine's address, its port aside: one that comes again
    // and again gets no fresh lines and hides no other machine's. The host keeps at most this many; a
    // machine new when all are kept takes the place of the one idle longest whose minute is over, or else
    // shares one log with the other machines crowded out.
    static constexpr int kMaxMachineLogs = 64;
    // The log of the comings and goings of the machine on the slot of that id (the last one, once it has
    // left); the shared one for an id without.
    LimitedLog& MachineLog(int id);
    int MachineLogCount() const { return mMachineLogCount; }

private:
    struct Slot
    {
        bool mUsed = false;
        std::unique_ptr<Connection> mConnection;
        Address mDataPort;
        bool mHasDataPort = false;
        // The lines about what the slot's machines send; it outlives each connection.
        LimitedLog mPeerLog{"Connection", ""};
        // The log of the comings and goings of its machine (the last one, once it has left); null: none kept.
        LimitedLog* mMachineLog = nullptr;
    };
    struct MachineEntry
    {
        Address mAddress;
        LimitedLog mLog{"Host", ""};
        uint64_t mLastUsed = 0;
    };
    void AcceptPending();
    void FreeSlot(Slot& slot);
    // The log of the comings and goings of the machine at that address, its own or a new one; null when none
    // can be kept (the machine shares the log of the others crowded out).
    LimitedLog* TakeMachineLog(const Address& peer);
    bool IsMachineLogInUse(const LimitedLog& log) const;
    // The log of the client's connection; for a source that is none, the log of the other machines.
    LimitedLog& SourceLog(int8_t source);

    Address mAddress;
    std::unique_ptr<TcpListener> mListener;
    std::unique_ptr<Connection> mUdpSide;
    std::array<Slot, kMaxSlots> mSlots;
    int mUsed = 0;
    int mMaxClients = kMaxSlots;
    bool mbOpen = false;
    LimitedLog mOthersLog{"Host", "machines without a slot"};
    std::array<MachineEntry, kMaxMachineLogs> mMachineLogs;
    int mMachineLogCount = 0;
    uint64_t mMachineLogUses = 0;
    LimitedLog mCrowdLog{"Host", "machines coming and going"};
};

class Client : public NetNode
{
public:
    explicit Client(const LocalHost& localHost);
    ~Client() override;

    bool Connect(const Address& address);
    void Update() override;
    void UpdateWithoutDispatch();
    void Close() override;
    bool IsActive() const override;
    bool SendToServer(const NetMessage& message);
    int32_t GetState() const { return mServer ? mServer->GetState() : StateIdle; }
    Connection* GetServerConnection() const { return mServer.get(); }
    Connection* GetDataPort() const { return mDataPort.get(); }

private:
    void OpenDataPort();

    std::unique_ptr<Connection> mServer;
    std::unique_ptr<Connection> mDataPort;
};
}  // namespace net
