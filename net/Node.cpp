/*
 * Moves messages between connections and the owner's handlers, once per call of an update. Pump is
 * the shared path: it updates one connection, turns its received records into messages through the
 * registry and dispatches them back to the node. A host must be opened and then activated before
 * it accepts; a client sits in a slot whose index plus one is its id. The client node starts a
 * connect that later updates carry through, and then opens a UDP data port. Handlers run inside
 * the updates and may close the node there, so slot and connection state is read again after
 * pumping.
 */
#include "net/Node.h"

#include <string>

#include "core/Debugger.h"

namespace net
{
// Sorts by id alone and does not look at the source; Host overrides it with a stricter rule. An
// envelope of another id is ignored.
void NetNode::HandleEnvelope(uint16_t id, int8_t source, const uint8_t* bytes, uint16_t length)
{
    if (id == MsgServerEnvelope)
        OnMessageFromServer(bytes, length);
    else if (id == MsgClientEnvelope)
        OnMessageFromClient(source, bytes, length);
}

// A null connection is allowed, so callers pass an absent UDP side as it is. Without dispatch the
// connection is still updated, but its records are not popped and wait for a later call with
// dispatch.
void NetNode::Pump(Connection* connection, bool dispatch)
{
    if (!connection || !connection->IsTransportUp())
        return;
    connection->Update();
    if (!dispatch)
        return;
    IncomingRecord record;
    // IsActive is asked before the connection is touched: a handler may close the node, which
    // destroys the connection, and the loop must then end without using the pointer.
    while (IsActive() && connection->PopReceived(record))
    {
        const int8_t source = record.mSource;
        std::unique_ptr<NetMessage> message = CreateMessage(source, std::move(record.mSender), record.mBuffer);
        if (!message)
        {
            // The attempt to make the message may have read into the buffer, so it is rewound to
            // read the id from the start.
            uint16_t id = 0;
            record.mBuffer.Rewind();
            record.mBuffer.ReadU16(id);
            // Game discovery broadcasts reach every node on the port, the sender's own too: an
            // announcer hears answers, a browser hears queries. Not reading them is no fault.
            if (source == kSourceDatagram && id >= MsgGameQuery && id <= MsgGameWithdrawn)
                continue;
            // A peer that sends nothing but rubbish does not flood the log.
            connection->PeerLog().Line("NetNode: dropped a message of id ", id, " and ", record.mBuffer.Length(),
                                       " bytes from source ", static_cast<int>(source),
                                       ": unknown, malformed or not that source's");
            continue;
        }
        message->SetArrivedAt(record.mArrivedAt);
        // The host's UDP side is there for SendUnreliable; a message that carries its source is
        // dropped here even when a factory accepted it.
        if (message->GetSource() != kSourceHostUdp)
            message->Dispatch(*this);
    }
}

// ---- Host ----

Host::Host(const LocalHost& localHost) : NetNode(localHost)
{
    RegisterMessageFactory(MsgClientUdpAddress, MakeClientUdpAddress);
    for (int i = 0; i < kMaxSlots; ++i)
        mSlots[i].mPeerLog = LimitedLog("Connection", "connection " + std::to_string(i + 1));
}

// Inside a destructor this call reaches Host::Close even if a derived class overrides it, so a
// derived class must do its own closing earlier.
Host::~Host()
{
    Close();
}

// Only prepares the host: the address is kept and the UDP side opened, but no client can connect
// before Activate. If the UDP side cannot be opened the host stays closed, and Open may be tried
// again.
bool Host::Open(const Address& address)
{
    if (mbOpen || address.IsValid() != true)
        return false;
    mAddress = address;
    if (mLocalHost.OffersUdp())
    {
        mUdpSide = std::make_unique<Connection>(kSourceHostUdp);
        // Every interface, as the listener: the name's own address may be one only this machine reaches.
        Address udp(Address::Udp, "0.0.0.0", address.GetPort());
        if (!mUdpSide->OpenUdp(udp, BufferSize(), BufferSize()))
        {
            mUdpSide.reset();
            return false;
        }
        mUdpSide->SetInputAllowed(false);
    }
    mbOpen = true;
    return true;
}

bool Host::Activate()
{
    if (!mbOpen)
        return false;
    mListener = mLocalHost.CreateListener(mAddress);
    // An invalid listener is dropped at once, so elsewhere a non-null mListener means one that
    // listens.
    if (mListener && !mListener->IsValid())
        mListener.reset();
    return mListener != nullptr;
}

// Clients keep the host active even without a listener. Close clears both halves of the test,
// which is what stops a running Pump.
bool Host::IsActive() const
{
    return (mbOpen && mListener) || mUsed > 0;
}

// Clamps the count: 0 becomes 1 and 50 becomes 31. Lowering it disconnects nobody; it only narrows
// the slots AcceptPending searches, while the updates still walk all 31.
void Host::SetMaxClients(int count)
{
    mMaxClients = count < 1 ? 1 : (count > kMaxSlots ? kMaxSlots : count);
}

void Host::AcceptPending()
{
    mListener->Update();
    // One new connection a frame.
    if (!mListener->HasPending())
        return;
    std::unique_ptr<TcpStream> stream;
    if (!mListener->TakePending(&stream, BufferSize(), BufferSize()))
        return;
    // The lowest free slot wins: with slots 0 and 1 taken the new client gets slot 2 and so id 3.
    // An id is therefore used again after its client has left.
    int free = -1;
    for (int i = 0; i < mMaxClients; ++i)
        if (!mSlots[i].mUsed)
        {
            free = i;
            break;
        }
    if (free < 0)
    {
        mOthersLog.Line("Host: no free slot for ", stream->PeerAddress().Describe(), "; connection closed");
        stream->Close();
        return;
    }
    auto connection = std::make_unique<Connection>(std::move(stream), static_cast<int8_t>(free + 1));
    if (!connection->IsOpen())
        return;
    Slot& slot = mSlots[free];
    // The slot's machine log must be set before MachineLog is asked for it on the next line; a
    // null here makes that call answer with the shared crowd log.
    slot.mMachineLog = TakeMachineLog(connection->PeerAddress());
    connection->UseLogs(slot.mPeerLog, MachineLog(free + 1));
    slot.mUsed = true;
    slot.mConnection = std::move(connection);
    // A data port left from an earlier client must not receive this one's datagrams. Until the new
    // client announces its own, SendUnreliable falls back to the stream.
    slot.mDataPort = Address();
    slot.mHasDataPort = false;
    ++mUsed;
    // Comes last, so a handler finds the slot complete and can already send to the new id.
    OnConnected(free + 1);
}

// Leaves mUsed of the host alone, so the caller must correct the count. The slot's mMachineLog
// stays set on purpose: MachineLog still finds the log of the machine that has just left, for
// instance in OnDisconnected.
void Host::FreeSlot(Slot& slot)
{
    slot.mUsed = false;
    slot.mConnection.reset();
    slot.mPeerLog.TellOnLeaving(slot.mMachineLog ? slot.mMachineLog : &mCrowdLog);
    slot.mDataPort = Address();
    slot.mHasDataPort = false;
    // Stamps the entry anew on leaving, so idleness counts from the departure and not from the
    // arrival.
    for (int i = 0; i < mMachineLogCount; ++i)
        if (&mMachineLogs[i].mLog == slot.mMachineLog)
            mMachineLogs[i].mLastUsed = ++mMachineLogUses;
}

LimitedLog& Host::MachineLog(int id)
{
    LimitedLog* log = id >= 1 && id <= kMaxSlots ? mSlots[id - 1].mMachineLog : nullptr;
    return log ? *log : mCrowdLog;
}

// The mUsed test matters because a freed slot still points to the log of its last machine.
bool Host::IsMachineLogInUse(const LimitedLog& log) const
{
    for (const Slot& slot : mSlots)
        if (slot.mUsed && slot.mMachineLog == &log)
            return true;
    return false;
}

// Looks for the machine's own entry first, then takes an unused one, then the idlest that may be
// replaced. The stamps are a running counter, not times: of two replaceable entries stamped 70 and
// 90, the one with 70 goes.
LimitedLog* Host::TakeMachineLog(const Address& peer)
{
    if (!peer.IsValid())
        return nullptr;
    MachineEntry* idlest = nullptr;
    for (int i = 0; i < mMachineLogCount; ++i)
    {
        MachineEntry& machine = mMachineLogs[i];
        if (machine.mAddress == peer)
        {
            machine.mLastUsed = ++mMachineLogUses;
            return &machine.mLog;
        }
        // A log whose minute runs is kept: a machine new in its place would get fresh lines.
        if (!IsMachineLogInUse(machine.mLog) && machine.mLog.HasPeriodEnded() &&
            (!idlest || machine.mLastUsed < idlest->mLastUsed))
            idlest = &machine;
    }
    MachineEntry* place = nullptr;
    if (mMachineLogCount < kMaxMachineLogs)
        place = &mMachineLogs[mMachineLogCount++];
    else if (idlest)
    {
        // The order matters: counts still held back are written before the log is overwritten, and
        // freed slots that point to this entry are cleared, or MachineLog would give them another
        // machine's log.
        idlest->mLog.Flush();
        for (Slot& slot : mSlots)
            if (slot.mMachineLog == &idlest->mLog)
                slot.mMachineLog = nullptr;
        place = idlest;
    }
    else
        return nullptr;
    place->mAddress = peer;
    // The new log is assigned in place. Entries never move within the array, so pointers and
    // references to the other logs stay good.
    place->mLog = LimitedLog("Host", "the comings and goings of " + peer.GetHost());
    place->mLastUsed = ++mMachineLogUses;
    return &place->mLog;
}

// Accepts before it pumps, so a new client is served in the same frame.
void Host::Update()
{
    if (mbOpen && mListener)
        AcceptPending();
    for (int i = 0; i < kMaxSlots; ++i)
    {
        Slot& slot = mSlots[i];
        if (!slot.mUsed)
            continue;
        Pump(slot.mConnection.get(), true);
        // mUsed is tested again because a handler run by Pump may have closed the host and freed
        // this slot; counting it down twice would spoil mUsed.
        if (slot.mUsed && slot.mConnection && slot.mConnection->GetState() == StateClosed)
        {
            FreeSlot(slot);
            // The slot is freed and the count corrected before the notification, so a handler sees
            // the id as unused.
            --mUsed;
            OnDisconnected(i + 1);
        }
    }
    if (mLocalHost.OffersUdp())
        Pump(mUdpSide.get(), true);
}

// Closed connections are still freed and reported here, so OnDisconnected can be called even
// though no message is dispatched.
void Host::UpdateWithoutDispatch()
{
    for (int i = 0; i < kMaxSlots; ++i)
    {
        Slot& slot = mSlots[i];
        if (!slot.mUsed)
            continue;
        Pump(slot.mConnection.get(), false);
        if (slot.mConnection && slot.mConnection->GetState() == StateClosed)
        {
            FreeSlot(slot);
            --mUsed;
            OnDisconnected(i + 1);
        }
    }
    if (mLocalHost.OffersUdp())
        Pump(mUdpSide.get(), false);
}

// Clients are dropped without OnDisconnected. Freeing the slots tells their counts to the machine
// logs or the crowd log, so those are flushed only afterwards.
void Host::Close()
{
    mListener.reset();
    mUdpSide.reset();
    for (Slot& slot : mSlots)
        if (slot.mUsed)
            FreeSlot(slot);
    // The counts of the lines held back go out with the host.
    for (Slot& slot : mSlots)
        slot.mPeerLog.Flush();
    for (int i = 0; i < mMachineLogCount; ++i)
        mMachineLogs[i].mLog.Flush();
    mCrowdLog.Flush();
    mUsed = 0;
    mbOpen = false;
}

bool Host::IsSlotUsed(int id) const
{
    return id >= 1 && id <= kMaxSlots && mSlots[id - 1].mUsed;
}

bool Host::SlotHasDataPort(int id) const
{
    return IsSlotUsed(id) && mSlots[id - 1].mHasDataPort;
}

// The range check in IsSlotUsed makes this the guard for raw sources: 0, 32 or a negative source
// gives null. Callers index mSlots with id - 1 only after a non-null answer.
Connection* Host::GetClientConnection(int id) const
{
    return IsSlotUsed(id) ? mSlots[id - 1].mConnection.get() : nullptr;
}

uint16_t Host::ListeningPort() const
{
    return mListener ? mListener->GetLocalAddress().GetPort() : mAddress.GetPort();
}

std::string Host::DescribeClient(int id) const
{
    const Connection* connection = GetClientConnection(id);
    return connection ? connection->Describe() : "Non-Client ID";
}

bool Host::SendToClient(const NetMessage& message, int id)
{
    Connection* connection = GetClientConnection(id);
    if (!connection || connection->GetState() != StateConnected)
        return id == 0;
    return connection->Send(&message);
}

// Uses the data port the client announced, and the reliable stream when there is none.
bool Host::SendUnreliable(const NetMessage& message, int id)
{
    Connection* connection = GetClientConnection(id);
    if (!connection || connection->GetState() != StateConnected)
        return id == 0;
    if (mLocalHost.OffersUdp() && mUdpSide && mSlots[id - 1].mHasDataPort)
        return mUdpSide->Send(mSlots[id - 1].mDataPort, &message);
    return SendToClient(message, id);
}

bool Host::SendToClients(const NetMessage& message, const std::vector<int>& ids)
{
    bool all = true;
    // The send stands before the && so that a failure does not skip the rest: with ids 1, 2, 3 and
    // 2 failing, 3 is still sent to and the result is false. An empty list gives true.
    for (int id : ids)
        all = SendToClient(message, id) && all;
    return all;
}

// A later announcement replaces the earlier one, and a refused one leaves the earlier port in
// force.
void Host::HandleClientUdpAddress(int8_t source, const Address& address)
{
    Connection* connection = GetClientConnection(source);
    if (!mbOpen || !connection || connection->GetState() != StateConnected || !mLocalHost.OffersUdp() ||
        address.GetKind() != Address::Udp || address.GetPort() == 0)
        return;
    // Datagrams go only to the machine the client connected from.
    if (!(address == connection->PeerAddress()))
    {
        connection->PeerLog().Line("Host: refused the data port ", address.Describe(), " of client ",
                                   static_cast<int>(source), ", which is not the client's own address");
        return;
    }
    mSlots[source - 1].mDataPort = address;
    mSlots[source - 1].mHasDataPort = true;
}

LimitedLog& Host::SourceLog(int8_t source)
{
    Connection* connection = GetClientConnection(source);
    return connection ? connection->PeerLog() : mOthersLog;
}

// Only a client envelope from a slot id passes. Negative sources, such as datagrams, have no
// connection and are logged with the machines without a slot.
void Host::HandleEnvelope(uint16_t id, int8_t source, const uint8_t* bytes, uint16_t length)
{
    if (id != MsgClientEnvelope || source < 1)
    {
        SourceLog(source).Line("Host: refused an envelope of id ", id, " from client ", static_cast<int>(source));
        return;
    }
    OnMessageFromClient(source, bytes, length);
}

// ---- Client ----

Client::Client(const LocalHost& localHost) : NetNode(localHost) {}

Client::~Client()
{
    Close();
}

// True means only that the attempt has begun; Update reports the outcome through OnConnected or
// OnConnectingFailed.
bool Client::Connect(const Address& address)
{
    if (IsActive() || address.GetKind() != Address::Tcp)
        return false;
    mServer = std::make_unique<Connection>(kSourceHost);
    if (!mServer->OpenTcp(address, BufferSize(), BufferSize()))
    {
        mServer.reset();
        return false;
    }
    return true;
}

bool Client::IsActive() const
{
    const int32_t state = GetState();
    return state == StateConnecting || state == StateConnected;
}

// Binds UDP to the local address and port of the stream, because the host refuses a data port on
// another machine than the stream's. On failure mDataPort stays null and the host, told nothing,
// keeps using the stream.
void Client::OpenDataPort()
{
    mDataPort = std::make_unique<Connection>(kSourceHost);
    mDataPort->SetOutputAllowed(false);
    const Address tcpLocal = mServer->LocalAddress();
    Address local(Address::Udp, tcpLocal.GetHost().c_str(), tcpLocal.GetPort());
    if (!tcpLocal.IsValid() || !mDataPort->OpenUdp(local, BufferSize(), BufferSize()))
    {
        LogLine("Client: Unable to create an unreliable data port, defaulting to reliable mode");
        mDataPort.reset();
        return;
    }
    mServer->Send(std::make_unique<ClientUdpAddress>(mDataPort->LocalAddress()).get());
    mDataPort->SetFilter(mServer->PeerAddress());
}

void Client::Update()
{
    if (!IsActive())
        return;
    // Events come from comparing the state around Pump. If a handler closes the client meanwhile,
    // the state is StateIdle, which matches no branch, so no notification follows.
    const int32_t before = GetState();
    Pump(mServer.get(), true);
    const int32_t after = GetState();
    if (after != before)
    {
        if (after == StateConnected)
        {
            // The data port is opened first, so it is already there when OnConnected runs.
            if (mLocalHost.OffersUdp())
                OpenDataPort();
            OnConnected(kSourceHost);
        }
        else if (after == StateClosed)
        {
            // Closing before the notification lets the handler call Connect again at once; the
            // return keeps this update away from the new connection.
            Close();
            OnDisconnected(kSourceHost);
            return;
        }
        else if (after == StateFailed)
        {
            Close();
            OnConnectingFailed(kSourceHost);
            return;
        }
    }
    if (IsActive() && GetState() == StateConnected && mDataPort)
        Pump(mDataPort.get(), true);
}

// Does nothing while still connecting, so an attempt makes no progress here, and the data port is
// not pumped.
void Client::UpdateWithoutDispatch()
{
    if (GetState() != StateConnected)
        return;
    Pump(mServer.get(), false);
    if (GetState() == StateClosed)
    {
        Close();
        OnDisconnected(kSourceHost);
    }
}

void Client::Close()
{
    if (mServer)
        mServer->Close();
    mServer.reset();
    if (mDataPort)
        mDataPort->Close();
    mDataPort.reset();
}

bool Client::SendToServer(const NetMessage& message)
{
    if (!mServer || GetState() != StateConnected)
        return false;
    return mServer->Send(&message);
}
}  // namespace net
