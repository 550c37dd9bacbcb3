// The deciding server's side of the game messages that joining machines send: the join handshake,
// the players' own requests and updates, and the rules of who may say what.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/GameStateMachine.h"
#include "server/ServerContext.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/GameState.h"
#include "core/StringTable.h"
#include "world/InterfaceView.h"
#include "platform/sys/Clock.h"
#include "server/BarCreation.h"
#include "server/MessageFields.h"
#include "server/NetGlue.h"
#include "server/PowerRecord.h"
#include "server/RealServer.h"
#include "server/ServerFacade.h"
#include "world/Actor.h"
#include "world/GameThing.h"
#include "world/Order.h"
#include "world/Spectre.h"
#include "world/ThingMessage.h"
#include "world/World.h"

using msgfields::Read;
using msgfields::ReadCString;
using msgfields::Write;

namespace
{
// Gives 0 when there is no state machine, so callers can compare the result without a null check
// of their own.
int CurrentState()
{
    GameStateMachine* machine = TheServerContext().mStateMachine;
    return machine ? machine->GetState() : 0;
}

// The message types a joining machine wraps in message 33 for the others.
bool IsRelayedType(uint8_t type)
{
    return type == 16 || type == 77 || type == 80;
}
}  // namespace

// Makes the connection's log on first use and returns the same one afterwards. Connections without
// a player get one too, which lets a message be refused on record before any join. The number is
// shown signed, so 0xFFFFFFFF reads as -1.
LimitedLog& RealServer::PeerLog(uint32_t connection)
{
    auto found = mPeerLogs.find(connection);
    if (found == mPeerLogs.end())
    {
        const std::string about = "connection " + std::to_string(static_cast<int32_t>(connection));
        found = mPeerLogs.try_emplace(connection, "RealServer", about).first;
    }
    return found->second;
}

LimitedLog& RealServer::PlayerLog(int32_t player)
{
    const PlayerRecord* record = GetRecord(player);
    return PeerLog(record ? record->connection : 0);
}

// Null for a local player, so callers have to test the result. A player without a record does not
// count as local: it gets the log of connection 0 through PlayerLog.
LimitedLog* RealServer::LogOfPlayer(int32_t player)
{
    const PlayerRecord* record = GetRecord(player);
    return record && record->IsLocal() ? nullptr : &PlayerLog(player);
}

void RealServer::SendToConnection(uint32_t connection, Buffer& message)
{
    gnet::send_to_client(&message, static_cast<int32_t>(connection));
}

// Once the sender is known, the number of the type picks the handler: 26 goes to HandleControl, 39
// to HandleRequest, 80 to HandleUpdate, and 128 or more is ignored. Each handler starts with the
// cursor just behind the type byte.
void RealServer::ReceiveMessage(Buffer* message, uint32_t connection)
{
    if (!message || !message->data)
        return;
    message->Rewind();
    uint8_t type = 0;
    if (!Read(*message, type))
        return;
    // Joins and message 23 are answered before the sender lookup, because a connection that sends
    // them may hold no record yet and would be dropped below.
    if (type == 18)
    {
        HandleJoin(*message, connection);
        return;
    }
    if (type == 23)
    {
        Buffer reply(32);
        reply.WriteU8(23);
        Write(reply, uint16_t{1});
        Write(reply, uint16_t{0});
        SendToConnection(connection, reply);
        return;
    }
    PlayerRecord* sender = RecordOfConnection(connection);
    if (!sender || sender->IsLocal())
    {
        PeerLog(connection).Line("RealServer: dropped message ", static_cast<int>(type), " from connection ",
                                 static_cast<int32_t>(connection), ", which holds no player");
        return;
    }
    if (type < 32)
        HandleControl(type, *message, *sender);
    else if (type < 64)
        HandleRequest(type, *message, *sender, 0);
    else if (type < 128)
        HandleUpdate(type, *message, *sender);
}

// Seats a connection, or refuses it with message 21: reason 0 outside the lobby, 1 when no seat is
// free. An unreadable name gets no answer at all. A seated connection is sent its index in message
// 6 and then the game's setup in message 20.
void RealServer::HandleJoin(Buffer& message, uint32_t connection)
{
    std::string name;
    // Zero marks a record without a machine, so a joiner carrying that number could not be told
    // from an empty seat.
    if (connection == 0 || connection == PlayerRecord::kLocalConnection ||
        !ReadCString(message, name, PlayerRecord::kNameSize - 1))
        return;
    auto refuse = [&](uint16_t reason)
    {
        Buffer reply(32);
        reply.WriteU8(21);
        Write(reply, reason);
        SendToConnection(connection, reply);
    };
    if (CurrentState() != Lobby)
    {
        refuse(0);
        return;
    }
    // A connection that already holds a record keeps it.
    PlayerRecord* record = RecordOfConnection(connection);
    const bool again = record != nullptr;
    if (!record)
    {
        // The lowest free seat wins, and record 0 is never offered. A seat must be active, open
        // and without a connection, which is the form OnPlayerDropped leaves it in while the lobby
        // is shown, so it can be taken again.
        for (int32_t p = 1; p < kPlayerCount && !record; ++p)
        {
            PlayerRecord& candidate = mRecords[static_cast<size_t>(p)];
            if (candidate.openForJoining && candidate.active && candidate.connection == 0)
                record = &candidate;
        }
    }
    if (!record)
    {
        refuse(1);
        return;
    }
    if (again)
    {
        // Asked again, it is answered alone; a new name waits for its interval as a rename does.
        RequestName(*record, name);
    }
    else
    {
        record->SetName(name.c_str());
        // The record is changed before SendPlayerList, which reads the name and this flag from it.
        // Sent earlier, the list would still show the seat as open under its old name.
        record->openForJoining = 0;
        // The objects the start gave the army stay with it.
        record->active = 1;
        record->inUse = 1;
        record->connection = connection;
        if (Spectre* spectre = GetPlayerSpectre(static_cast<int32_t>(record->index)))
            spectre->mControlledLocally = 0;
        SendPlayerList();
    }
    // Set on a repeated join as well. HandleControl clears it when the machine sends message 25 or
    // 28.
    record->busy = 1;
    Buffer index(8);
    index.WriteU8(6);
    Write(index, record->index);
    SendToConnection(connection, index);

    const ServerContext& game = TheServerContext();
    Buffer setup(517);
    setup.WriteU8(20);
    msgfields::WriteCString(setup, game.mSetup.mScenario);
    // Settings travel in one byte, so they are clamped before the cast: 300 goes out as 255, where
    // the cast alone would make it 44, and -1 goes out as 0.
    setup.WriteU8(static_cast<uint8_t>(std::clamp(game.mSetup.mArmies, 0, 255)));
    // No time limit travels as 255.
    setup.WriteU8(
        static_cast<uint8_t>(game.mSetup.mTimeLimit < 0 ? 255 : std::min(game.mSetup.mTimeLimit, 255)));
    setup.WriteU8(static_cast<uint8_t>(std::clamp(game.mSetup.mAnimaLevel, 0, 255)));
    setup.WriteU8(static_cast<uint8_t>(std::clamp(game.mSetup.mVictoryConditions, 0, 255)));
    SendToConnection(connection, setup);
    TheServerContext().ShowLobby();
}

// The count comes from GetActivePlayerCount, while the entries are picked by record.active. Both
// must choose the same records, or the count would not match the entries that follow it.
void RealServer::SendPlayerList()
{
    auto* list = new Buffer(1024);
    list->WriteU8(static_cast<uint8_t>(GetActivePlayerCount()));
    for (const PlayerRecord& record : mRecords)
    {
        if (!record.active)
            continue;
        Write(*list, record.index);
        list->WriteU8(record.openForJoining ? 1 : 0);
        msgfields::WriteCString(*list, record.name);
    }
    // Type first: the count was written behind a placeholder.
    Buffer* message = new Buffer(static_cast<uint16_t>(list->GetLength() + 1));
    // The second buffer has room for the type byte and the list, so 40 bytes of entries make a
    // message of 41. The list is deleted once its bytes are written over; the message is left to
    // Broadcast.
    message->WriteU8(7);
    message->Write(list->GetLength(), list->GetData());
    delete list;
    Broadcast(message);
}

// Answers message 3 by noting which things to send. It keeps ids and not pointers, since the
// sending can spread over many calls and a thing may be gone by its turn. Without a world the list
// is empty and the send finishes at once.
void RealServer::StartThingStates(PlayerRecord& sender)
{
    ThingStateSend& send = mThingStateSends[sender.index];
    const uint32_t now = platform::GetTickCount();
    // The limits bind the connection that asked. If another machine has the seat now, the old
    // entry neither blocks nor delays it and is overwritten below.
    if (send.connection == sender.connection &&
        (send.underWay || now - send.requestedAt < kThingStateRequestIntervalMs))
    {
        PeerLog(sender.connection)
            .Line("RealServer: refused a request for the world's state from player ", sender.index, ": ",
                  send.underWay ? "one is under way" : "asked again too soon");
        return;
    }
    send.connection = sender.connection;
    send.underWay = true;
    send.requestedAt = now;
    send.ids.clear();
    send.next = 0;
    // Things of negative id are this machine's own effects; the joiner makes its own.
    if (mWorld)
        for (GameThing* thing : mWorld->GetThingTable())
            if (thing->IsActive() && thing->GetId() >= 0)
                send.ids.push_back(thing->GetId());
    SendDueThingStates();
}

// Takes up each send where it stopped, so it has to be called again until all ids are through. A
// connection is fed while fewer than kThingStateWindowBytes wait on it. The test comes before each
// thing, so the last one may overshoot the window.
void RealServer::SendDueThingStates()
{
    for (PlayerRecord& record : mRecords)
    {
        ThingStateSend& send = mThingStateSends[record.index];
        if (!send.underWay)
            continue;
        // The machine that asked no longer holds this seat, so the rest of its list is dropped and
        // not sent to whoever sits there now.
        if (record.connection != send.connection || record.IsLocal())
        {
            send = ThingStateSend{};
            continue;
        }
        // Each thing as it is when it leaves; one gone meanwhile is left out.
        while (send.next < send.ids.size() && gnet::waiting_bytes(static_cast<int32_t>(send.connection)) <
                                                  kThingStateWindowBytes)
        {
            GameThing* thing = mWorld ? mWorld->FindThing(send.ids[send.next]) : nullptr;
            // Advanced before the checks: otherwise the continue below would meet the same missing
            // thing again on each round of the loop.
            ++send.next;
            if (!thing || !thing->IsActive())
                continue;
            Buffer state(4096);
            state.WriteU8(1);
            Write(state, static_cast<uint32_t>(thing->GetId()));
            msgfields::WriteCString(state, thing->mName.CStr());
            Write(state, static_cast<uint32_t>(thing->GetPlayerId()));
            // The thing adds its own state behind the id, name and player, so those have to be in
            // the buffer first.
            thing->HandleMessage(ThingMsgWriteState, &state, 0);
            SendToConnection(send.connection, state);
        }
        // True when each id has had its turn, not when the bytes have arrived: some may still be
        // waiting on the connection.
        if (send.next >= send.ids.size())
            FinishThingStates(record);
    }
    SendHeldUpdates();
}

// The connection and requestedAt stay as they are, so StartThingStates can still refuse a new
// request that comes within the interval.
void RealServer::FinishThingStates(PlayerRecord& record)
{
    ThingStateSend& send = mThingStateSends[record.index];
    send.underWay = false;
    send.ids.clear();
    send.ids.shrink_to_fit();
    send.next = 0;
    MarkAnimaChanged(static_cast<int32_t>(record.index));
    if (CurrentState() == Lobby)
        TheServerContext().ShowLobby();
    TheServerContext().SendPauseState();
    // Message 24 is sent last, after the things' states and the call for the pause state, so it
    // closes the sequence that message 3 began.
    Buffer started(1);
    started.WriteU8(24);
    SendToConnection(record.connection, started);
}

// A chat line in a plain message 16 is only shown here, because HandleChat is given no buffer to
// fill. To reach the other machines a line has to come inside message 33. Unlisted types are
// ignored.
void RealServer::HandleControl(uint8_t type, Buffer& message, PlayerRecord& sender)
{
    switch (type)
    {
    case 3: StartThingStates(sender); break;
    case 16: HandleChat(message, sender); break;
    case 25:
        sender.busy = 0;
        MarkAnimaChanged(static_cast<int32_t>(sender.index));
        break;
    case 26: HandleRename(message, sender); break;
    case 28: sender.busy = 0; break;
    default: break;
    }
}

// A null thing is allowed and counts as refused, with 0 logged as its id. The owner is read from
// the thing and compared with the seat bound to the connection, so no player number in the message
// has a say.
bool RealServer::IsSendersThing(const GameThing* thing, const PlayerRecord& sender, uint8_t type)
{
    if (thing && thing->GetPlayerId() == static_cast<int32_t>(sender.index))
        return true;
    PeerLog(sender.connection)
        .Line("RealServer: refused message ", static_cast<int>(type), " from player ", sender.index, " about thing ",
              thing ? thing->GetId() : 0, (thing ? ", which is not its own" : ", which does not exist"));
    return false;
}

// Where a message names a player, its case compares that number with sender.index before acting,
// since the number is only the sender's claim. A refused message leaves through its break without
// reaching the call that would act on it.
void RealServer::HandleRequest(uint8_t type, Buffer& message, PlayerRecord& sender, int depth)
{
    switch (type)
    {
    case 33:
    {
        // One level: the inner message is one of the updates a joining machine passes on.
        const uint16_t length = msgfields::Remaining(message);
        if (length == 0 || depth > 0)
            break;
        const uint8_t innerType = message.cursor[0];
        if (!IsRelayedType(innerType))
        {
            PeerLog(sender.connection)
                .Line("RealServer: refused inner message ", static_cast<int>(innerType), " from player ", sender.index);
            break;
        }
        Buffer inner(message.cursor, length);
        // The inner buffer keeps its type byte because HasSizeOfItsFields counts it. The cursor
        // steps over that byte because the handlers expect to begin at the first field, as they do
        // when called from ReceiveMessage.
        inner.cursor = inner.data + 1;
        // Refused here means refused for the others too.
        if (innerType < 32)
        {
            // The line as read here goes on, not whatever followed it.
            std::array<uint8_t, kMostChatBytes> line{};
            Buffer relayed(line.data(), static_cast<uint16_t>(line.size()));
            if (HandleChat(inner, sender, &relayed))
                SendToOthers(sender, relayed);
            break;
        }
        // An update goes on as the host understood it, written anew from its fields into bytes of its own.
        static_assert(Actor::kMoveUpdateBytes <= LatestUpdates::kMostBytes &&
                      kThingMessageBytes <= LatestUpdates::kMostBytes);
        std::array<uint8_t, LatestUpdates::kMostBytes> bytes{};
        Buffer relayed(bytes.data(), static_cast<uint16_t>(bytes.size()));
        if (HandleUpdate(innerType, inner, sender, &relayed))
            SendToOthers(sender, relayed);
        break;
    }
    case 34: break;
    case 35:
    case 36:
    case 37:
    {
        OrderKind kind = OrderKind::Append;
        std::vector<uint32_t> ids;
        Order order;
        // The decoder is given the message from its first byte, not from the cursor. It also fills
        // in the kind, which is why types 35, 36 and 37 can share this case.
        if (!DecodeOrderMessage(message.data, message.capacity, kind, ids, order))
        {
            PeerLog(sender.connection).Line("RealServer: refused a malformed order from player ", sender.index);
            break;
        }
        if (gnet::tracing())
            LogLine("RealServer: order ", order.code, " of player ", sender.index, " for ", ids.size(), " things");
        // The player handed over is the seat of the connection, not a number taken from the
        // message.
        ApplyOrder(kind, static_cast<int32_t>(sender.index), ids.data(), static_cast<int32_t>(ids.size()), order);
        break;
    }
    case 38:
    {
        PowerRecord power;
        if (!power.Read(message))
            break;
        if (power.player != sender.index)
        {
            PeerLog(sender.connection)
                .Line("RealServer: refused a power of player ", power.player, " from player ", sender.index);
            break;
        }
        // A player pays with its own runes only.
        GameThing* rune = mWorld ? mWorld->FindThing(static_cast<int32_t>(power.runeId)) : nullptr;
        // The null check has to precede IsKind. Kind is tested before owner, so the log tells a
        // thing that is no rune from a rune of another player.
        if (!rune || !rune->IsKind(ThingKind::Rune))
        {
            PeerLog(sender.connection)
                .Line("RealServer: refused a power of player ", sender.index, " paid by thing ", power.runeId,
                      ", which is no rune");
            break;
        }
        if (rune->GetPlayerId() != static_cast<int32_t>(sender.index))
        {
            PeerLog(sender.connection)
                .Line("RealServer: refused a power of player ", sender.index, " paid by rune ", power.runeId,
                      " of player ", rune->GetPlayerId());
            break;
        }
        if (!CastPower(power))
            PeerLog(sender.connection)
                .Line("RealServer: refused power ", power.kind, " of player ", sender.index, ", which rune ",
                      power.runeId, " does not pay");
        break;
    }
    case 39:
    {
        uint32_t player = 0;
        std::string name;
        Vector3 position{0.0f, 0.0f, 0.0f};
        // The chain stops at the first field that cannot be read, so a message cut short creates
        // nothing, even if part of the position was filled in.
        if (!Read(message, player) || !ReadCString(message, name, 100) || !Read(message, position.x) ||
            !Read(message, position.y) || !Read(message, position.z))
            break;
        if (player != sender.index)
        {
            PeerLog(sender.connection)
                .Line("RealServer: refused a thing for player ", player, " from player ", sender.index);
            break;
        }
        // Only what the player's command bar asks for, while the game is played.
        if (CurrentState() != PlayMultiplayer || !mWorld ||
            !MayBarCreate(*mWorld, static_cast<int32_t>(player), name.c_str(), position))
        {
            PeerLog(sender.connection)
                .Line("RealServer: refused a thing of player ", player, " that its command bar does not ask for");
            break;
        }
        CreateObject(static_cast<int32_t>(player), String(name.c_str()), position, 1);
        break;
    }
    case 40:
    {
        uint32_t id = 0;
        if (!Read(message, id))
            break;
        GameThing* hive = FindThingById(id);
        // The null test comes first, so a thing that is already gone is passed over without a log
        // line; IsSendersThing would have logged it.
        if (hive && IsSendersThing(hive, sender, type) && hive->IsKind(ThingKind::GameThing))
            UpgradeHive(hive);
        break;
    }
    case 41:
    {
        uint32_t id = 0;
        uint8_t command = 0;
        if (!HasSizeOfItsFields(message, kObjectCommandBytes, type, sender) || !Read(message, id) ||
            !Read(message, command))
            break;
        // Every machine hears of the command (a thing message to all): it takes from the updates' allowance.
        GameThing* thing = FindThingById(id);
        // Ownership is tested first, so a command for another player's thing spends no allowance.
        // The false charges the command as an event and not as a movement.
        if (IsSendersThing(thing, sender, type) && TakeUpdateAllowance(sender, type, false, kThingMessageBytes))
            SendObjectCommand(id, command);
        break;
    }
    default: break;
    }
}

// The size compared is that of the whole message with its type byte, so constants such as
// kMoveUpdateBytes must count that byte as well.
bool RealServer::HasSizeOfItsFields(const Buffer& message, uint16_t size, uint8_t type, const PlayerRecord& sender)
{
    if (message.capacity == size)
        return true;
    PeerLog(sender.connection)
        .Line("RealServer: refused message ", static_cast<int>(type), " from player ", sender.index, ": ",
              message.capacity, " bytes where its fields take ", size);
    return false;
}

// The same buffer goes to each seat from 2 up that a remote machine holds, except the sender's,
// which has made the change itself.
void RealServer::SendToOthers(const PlayerRecord& sender, Buffer& message)
{
    for (int32_t p = 2; p < kPlayerCount; ++p)
    {
        const PlayerRecord& to = mRecords[static_cast<size_t>(p)];
        if (to.connection != 0 && !to.IsLocal() && !to.openForJoining && &to != &sender)
            SendToPlayer(p, &message);
    }
}

// Applies an update here and, if asked, writes it to relayed for the others. True means it was
// applied; on false nothing has been written to relayed, and HandleRequest sends nothing on.
bool RealServer::HandleUpdate(uint8_t type, Buffer& message, PlayerRecord& sender, Buffer* relayed)
{
    if (type != 72 && type != 77 && type != 80)
        return false;
    // Each kind's fields have one size: what is longer or shorter is not what a joining machine writes.
    const uint16_t size = type == 80 ? Actor::kMoveUpdateBytes : kThingMessageBytes;
    if (!HasSizeOfItsFields(message, size, type, sender))
        return false;
    if (type == 80)
    {
        Actor::MoveUpdate update;
        if (!Actor::ReadMoveUpdate(message, update))
            return false;
        GameThing* thing = FindThingById(update.id);
        // The kind is tested last but must be tested before the static_cast below. A movement for
        // a thing of the sender's that is no actor therefore still uses up allowance.
        if (!thing || !IsSendersThing(thing, sender, type) || !TakeUpdateAllowance(sender, type, true, size) ||
            !thing->IsKind(ThingKind::Actor))
            return false;
        static_cast<Actor*>(thing)->ApplyMoveUpdate(update);
        if (relayed)
            Actor::WriteMoveUpdate(*relayed, update);
        return true;
    }
    uint32_t id = 0;
    ThingMessageFields fields;
    if (!Read(message, id) || !ReadThingMessageFields(message, fields))
        return false;
    GameThing* thing = FindThingById(id);
    if (!thing || !IsSendersThing(thing, sender, type))
        return false;
    // Tested before the allowance and before delivery, so a message of another sort costs the
    // sender nothing and never reaches the thing.
    if (!IsValuePayloadThingMessage(fields.message))
    {
        PeerLog(sender.connection)
            .Line("RealServer: refused thing message ", fields.message, " from player ", sender.index);
        return false;
    }
    // Only a heading in message 77 counts as replaced. The same heading in message 72 is charged
    // to the events' allowance.
    if (!TakeUpdateAllowance(sender, type, type == 77 && fields.message == ThingMsgSetHeading,
                             kThingMessageBytes))
        return false;
    DeliverThingMessage(*thing, fields);
    if (relayed)
        WriteThingMessage(*relayed, id, fields);
    return true;
}

// Checks a count of messages and a count of bytes, kept apart for replaced updates and for events.
// A sender with 9 objects counts as 10 things and gets ten times the message rate of one; with no
// objects it still counts as 1.
bool RealServer::TakeUpdateAllowance(const PlayerRecord& sender, uint8_t type, bool replaced, uint16_t bytes)
{
    // Its objects and its avatar.
    const auto things = static_cast<uint32_t>(sender.objects.size()) + 1;
    const uint32_t now = platform::GetTickCount();
    const uint32_t messagesPerSecond = things * (replaced ? kUpdatesPerThingPerSecond : kEventsPerThingPerSecond);
    // The events' bytes are the whole machine's, whatever its army.
    const uint32_t bytesPerSecond = replaced ? things * kUpdateBytesPerThingPerSecond : kEventBytesPerSecond;
    MessageAllowance& messages = (replaced ? mUpdateAllowances : mEventAllowances)[sender.index];
    MessageAllowance& cost = (replaced ? mUpdateByteAllowances : mEventByteAllowances)[sender.index];
    // Both allowances are asked with Has before either is taken. Taking the message first and then
    // failing on the bytes would charge the sender for an update that is dropped.
    const bool hasMessage =
        messages.Has(sender.connection, now, messagesPerSecond, messagesPerSecond * kUpdateBurstSeconds);
    const bool hasBytes =
        cost.Has(sender.connection, now, bytesPerSecond, bytesPerSecond * kUpdateBurstSeconds, bytes);
    if (hasMessage && hasBytes)
    {
        messages.Take(sender.connection, now, messagesPerSecond, messagesPerSecond * kUpdateBurstSeconds);
        cost.Take(sender.connection, now, bytesPerSecond, bytesPerSecond * kUpdateBurstSeconds, bytes);
        return true;
    }
    // When both are short, only the shortage of messages is logged.
    if (!hasMessage)
        PeerLog(sender.connection)
            .Line("RealServer: dropped message ", static_cast<int>(type), " from player ", sender.index,
                  ": more updates than its ", things, " things make");
    else
        PeerLog(sender.connection)
            .Line("RealServer: dropped message ", static_cast<int>(type), " from player ", sender.index, ": more than ",
                  bytesPerSecond, " bytes a second of ", replaced ? "movements and headings" : "other updates");
    return false;
}

// Sends what was held for each seat, oldest first, while fewer than kLatestUpdateWindowBytes wait
// on its connection. What does not fit stays held for a later call; SendDueThingStates makes one
// at its end.
void RealServer::SendHeldUpdates()
{
    for (PlayerRecord& record : mRecords)
    {
        LatestUpdates& held = mHeldUpdates[record.index];
        if (held.IsEmpty())
            continue;
        // With no remote machine in the seat there is nobody to send to, and updates kept here
        // would otherwise go to the next one that sits down.
        if (record.connection == 0 || record.IsLocal())
        {
            held.Clear();
            continue;
        }
        const auto connection = static_cast<int32_t>(record.connection);
        while (!held.IsEmpty() && gnet::waiting_bytes(connection) < kLatestUpdateWindowBytes)
        {
            const LatestUpdates::Update& oldest = held.Oldest();
            Buffer message(oldest.bytes.data(), oldest.length);
            // The bytes are already in place, so the cursor is set behind them, where writing them
            // would have left it.
            message.cursor = message.data + oldest.length;
            gnet::send_to_client(&message, connection);
            // Dropped only after the send, because oldest is a reference into held.
            held.DropOldest();
        }
    }
}

// Undoes what HandleJoin set up. A connection that never had a seat, or a local one, only has its
// log closed with a last word; the rest is for a remote player's record.
void RealServer::OnPlayerDropped(uint32_t connection)
{
    LimitedLog* events = gnet::connection_log(static_cast<int32_t>(connection));
    if (auto log = mPeerLogs.find(connection); log != mPeerLogs.end())
        log->second.TellOnLeaving(events);
    PlayerRecord* record = RecordOfConnection(connection);
    if (!record || record->IsLocal())
        return;
    const int32_t player = static_cast<int32_t>(record->index);
    // These entries belong to the seat and not to the connection, so they are cleared here and the
    // next machine in the seat starts with fresh allowances and no leftover send.
    mThingStateSends[record->index] = ThingStateSend{};
    // A name that waited leaves with its machine.
    mRenames[record->index] = Rename{};
    mChatAllowances[record->index] = ChatAllowance{};
    mUpdateAllowances[record->index] = MessageAllowance{};
    mEventAllowances[record->index] = MessageAllowance{};
    mUpdateByteAllowances[record->index] = MessageAllowance{};
    mEventByteAllowances[record->index] = MessageAllowance{};
    mHeldUpdates[record->index].Clear();
    record->busy = 0;
    record->connection = 0;
    record->openForJoining = 1;
    // The counterpart of HandleJoin, which set this to 0 when the remote machine took the seat.
    if (Spectre* spectre = GetPlayerSpectre(player))
        spectre->mControlledLocally = 1;
    // In the lobby the record stays active and open, so HandleJoin can give the seat away again.
    // Outside it the army is killed and the record goes inactive, which keeps HandleJoin from
    // choosing it.
    if (CurrentState() != Lobby)
    {
        KillPlayerObjects(*record);
        record->active = 0;
        if (IsNetworkGame())
        {
            // Five bytes hold the type byte and the four of the player's number.
            auto* dropped = new Buffer(5);
            dropped->WriteU8(14);
            Write(*dropped, static_cast<uint32_t>(player));
            Broadcast(dropped);
        }
    }
    LimitedLine(events, "PlayerDropped ", record->name);
    if (InterfaceView* ui = TheServerContext().GetInterfaceView())
        ui->AddScreenMessage(GetLocalizedString("PlayerDropped", record->name));
    TheServerContext().ShowLobby();
}

// The setup blocks are sent before the leave message 10, while the records still stand as they
// were in the game. Remote seats from 2 up are then marked busy with a deadline, and the others
// are cleared.
void RealServer::LeaveNetworkGame()
{
    for (const PlayerRecord& record : mRecords)
    {
        if (record.inUse)
            SendSetupBlock(record, 2, kPlayerCount - 1);
    }
    const uint32_t now = platform::GetTickCount();
    for (int32_t p = 0; p < kPlayerCount; ++p)
    {
        PlayerRecord& record = mRecords[static_cast<size_t>(p)];
        if (p >= 2 && record.inUse && record.connection != 0 && !record.IsLocal())
        {
            Buffer leave(32);
            leave.WriteU8(10);
            SendToPlayer(p, &leave);
            record.busy = 1;
            // The deadline bounds the wait for a machine that never sends the message 25 or 28
            // that clears busy.
            record.busyDeadline = now + kBusyDeadlineMs;
        }
        else
        {
            record.busy = 0;
        }
    }
    // Flushed once at the end, after the leave messages for all seats have been handed over.
    gnet::flush();
}

// Takes the seats 1 to 4 that are still open out of the game. Seats that are inactive or already
// taken by a machine are left alone.
void RealServer::RemoveOpenPlayerSlots()
{
    for (int32_t p = 1; p <= 4; ++p)
    {
        PlayerRecord& record = mRecords[static_cast<size_t>(p)];
        if (!record.active || !record.openForJoining)
            continue;
        // The id is set to 0 together with the removal, so the record does not go on naming an
        // object that was removed.
        if (record.spectreId != 0)
        {
            RemoveObject(p, record.spectreId);
            record.spectreId = 0;
        }
        KillPlayerObjects(record);
        // With active cleared, SendPlayerList leaves the seat out and HandleJoin no longer offers
        // it.
        record.active = 0;
        record.inUse = 0;
    }
}
