// The deciding server's side of the game messages that joining machines send.
#include <algorithm>
#include <string>

#include "app/Game.h"
#include "interface/GameInterface.h"
#include "server/Buffer.h"
#include "server/RealServer.h"
#include "world/GameThing.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace
{
// A zero-terminated string read in place, within the buffer's capacity.
bool ReadCString(Buffer& buffer, std::string& text)
{
    if (!buffer.cursor || !buffer.data)
        return false;
    const uint8_t* end = buffer.data + buffer.capacity;
    const uint8_t* zero = std::find(static_cast<const uint8_t*>(buffer.cursor), end, uint8_t{0});
    if (zero == end)
        return false;
    text.assign(reinterpret_cast<const char*>(buffer.cursor), static_cast<size_t>(zero - buffer.cursor));
    buffer.cursor += (zero - buffer.cursor) + 1;
    return true;
}

// Messages from the wire may only carry values: a pointer payload from another machine would be an
// address in this one.
bool IsValuePayloadMessage(uint32_t id)
{
    switch (id)
    {
    case ThingMsgArrived:
    case ThingMsgDie:
    case ThingMsgDamage:
    case ThingMsgSetHeading:
    case ThingMsgKilledOne:
    case ThingMsgCollision:
    case ThingMsgAttack:
    case ThingMsgWaypointReached:
    case ThingMsgRefreshModel:
    case ThingMsgExperience:
    case ThingMsgBuildingOn:
    case ThingMsgBuildingOff:
    case ThingMsgMotionFinished:
    case ThingMsgMotionTrigger:
    case ThingMsgRemoveSelf:
    case ThingMsgPlantState:
    case ThingMsgDamageDone:
    case ThingMsgSelected:
    case ThingMsgTaskEnded: return true;
    default: return false;
    }
}

template <typename T>
bool ReadField(Buffer& buffer, T& value)
{
    return buffer.Read(sizeof(T), &value);
}
}  // namespace

void RealServer::ReceiveMessage(Buffer* message, uint32_t connection)
{
    if (!message || !message->data)
        return;
    message->Rewind();
    uint8_t type = 0;
    if (!ReadField(*message, type))
        return;
    // The join handshake (18, 23) needs the network library, which this build does not have.
    if (type == 18 || type == 23)
        return;
    PlayerRecord* sender = RecordOfConnection(connection);
    if (!sender)
        return;
    if (type < 32)
        HandleControl(type, *message, *sender);
    else if (type < 64)
        HandleRequest(type, *message, *sender);
    else if (type < 128)
        HandleUpdate(type, *message);
}

void RealServer::HandleControl(uint8_t type, Buffer& message, PlayerRecord& sender)
{
    switch (type)
    {
    case 16:
    {
        int16_t player = 0;
        std::string text;
        if (ReadField(message, player) && ReadCString(message, text))
            if (GameInterface* ui = TheGame().mInterface)
                ui->AddScreenMessage(text.c_str(), player);
        break;
    }
    case 25:
        sender.busy = 0;
        MarkAnimaChanged(static_cast<int32_t>(sender.index));
        break;
    case 26:
    {
        int16_t player = 0;
        std::string name;
        if (ReadField(message, player) && ReadCString(message, name))
            SetPlayerName(player, String(name.c_str()));
        break;
    }
    case 28: sender.busy = 0; break;
    default: break;
    }
}

void RealServer::HandleRequest(uint8_t type, Buffer& message, PlayerRecord& sender)
{
    switch (type)
    {
    case 33:
    {
        // The inner message follows whole: handled here as if from the sender.
        const uint16_t length = static_cast<uint16_t>(message.capacity - message.GetLength());
        if (length == 0)
            break;
        Buffer inner(length);
        if (!message.Read(length, inner.data))
            break;
        inner.cursor = inner.data + length;
        ReceiveMessage(&inner, sender.connection);
        break;
    }
    case 39:
    {
        uint32_t player = 0;
        std::string name;
        Vector3 position{0.0f, 0.0f, 0.0f};
        if (ReadField(message, player) && ReadCString(message, name) && ReadField(message, position.x) &&
            ReadField(message, position.y) && ReadField(message, position.z))
            CreateObject(static_cast<int32_t>(player), String(name.c_str()), position, 1);
        break;
    }
    case 41:
    {
        uint32_t id = 0;
        uint8_t command = 0;
        if (ReadField(message, id) && ReadField(message, command))
            SendObjectCommand(id, command);
        break;
    }
    default: break;
    }
}

void RealServer::HandleUpdate(uint8_t type, Buffer& message)
{
    if (type != 72 && type != 77)
        return;
    uint32_t id = 0;
    uint32_t thingMessage = 0;
    uint32_t payload = 0;
    uint32_t extra = 0;
    if (!ReadField(message, id) || !ReadField(message, thingMessage) || !ReadField(message, payload) ||
        !ReadField(message, extra) || !IsValuePayloadMessage(thingMessage))
        return;
    if (GameThing* thing = mWorld ? mWorld->FindThing(static_cast<int32_t>(id)) : nullptr)
        thing->HandleMessage(thingMessage, reinterpret_cast<void*>(static_cast<intptr_t>(payload)),
                             static_cast<intptr_t>(extra));
}
