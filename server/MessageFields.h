// Reading the fields of a received game message: every read stays inside the message.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/Buffer.h"
#include "world/ThingMessage.h"

namespace msgfields
{
template <typename T>
bool Read(Buffer& buffer, T& value)
{
    return buffer.Read(sizeof(T), &value);
}

template <typename T>
void Write(Buffer& buffer, const T& value)
{
    buffer.Write(sizeof(T), &value);
}

// A zero-terminated string read in place; false when no terminator lies inside the message. The
// text is cut to `maxLength` characters.
inline bool ReadCString(Buffer& buffer, std::string& text, size_t maxLength = 4096)
{
    if (!buffer.cursor || !buffer.data)
        return false;
    const uint8_t* end = buffer.data + buffer.capacity;
    const uint8_t* zero = std::find(static_cast<const uint8_t*>(buffer.cursor), end, uint8_t{0});
    if (zero == end)
        return false;
    const size_t length = static_cast<size_t>(zero - buffer.cursor);
    text.assign(reinterpret_cast<const char*>(buffer.cursor), std::min(length, maxLength));
    buffer.cursor += length + 1;
    return true;
}

// Writes the text and its terminator, cut to what the message can still hold.
inline void WriteCString(Buffer& buffer, const char* text)
{
    const size_t room = static_cast<size_t>(buffer.capacity - buffer.GetLength());
    if (room == 0)
        return;
    const size_t length = std::min(text ? std::char_traits<char>::length(text) : 0, room - 1);
    if (length)
        buffer.Write(static_cast<uint16_t>(length), text);
    buffer.WriteU8(0);
}

inline uint16_t Remaining(const Buffer& buffer)
{
    return static_cast<uint16_t>(buffer.capacity - buffer.GetLength());
}
}  // namespace msgfields

// The thing messages that travel between machines: each carries a value (a pointer payload from
// another machine would be an address in this one) and means the same on every machine. Events that
// each machine raises for itself (arrival, contacts, motions, what a hit took) never come from the wire.
inline bool IsValuePayloadThingMessage(uint32_t id)
{
    switch (id)
    {
    case ThingMsgDie:
    case ThingMsgDamage:
    case ThingMsgSetHeading:
    case ThingMsgKilledOne:
    case ThingMsgAttack:
    case ThingMsgExperience:
    case ThingMsgBuildingOn:
    case ThingMsgBuildingOff:
    case ThingMsgRemoveSelf:
    case ThingMsgPlantState: return true;
    default: return false;
    }
}

