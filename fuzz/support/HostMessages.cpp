/*
 * Builds sample host messages from a live world and packs message lists into flat input.
 * HostMessagesOf walks the thing table, adding for each active thing its state and whatever its
 * kind calls for, then adds one spawn per template. Each message is composed in its own Buffer and
 * copied out as a string, its first byte being the message number where it is written here.
 * SplitMessages and JoinMessages share a length-prefixed layout, so a list can be stored as one
 * input and taken apart again.
 */
#include "fuzz/support/HostMessages.h"

#include <algorithm>

#include "ai/AI.h"
#include "core/Buffer.h"
#include "server/MessageFields.h"
#include "things/Building.h"
#include "things/Creature.h"
#include "world/Actor.h"
#include "world/Fountain.h"
#include "world/GameThing.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace fuzz
{
namespace
{
std::string BytesOf(const Buffer& message)
{
    return std::string(reinterpret_cast<const char*>(message.GetData()), message.GetLength());
}

void AppendU32(Buffer& message, uint32_t value)
{
    message.Write(4, &value);
}

// Encodes every task of a brain twice, as an addition and as an interruption. A null brain adds
// nothing, and an empty encoding is left out, so a task may yield two, one or no messages.
void AddTasks(std::vector<std::string>& out, const GameThing& thing, const AI* brain)
{
    if (!brain)
        return;
    for (const auto& task : brain->GetTasks())
    {
        const std::string added = AI::EncodeTaskMessage(thing.GetId(), AI::TaskMessageAdd, task.get(), 0);
        if (!added.empty())
            out.push_back(added);
        const std::string interrupt =
            AI::EncodeTaskMessage(thing.GetId(), AI::TaskMessageInterrupt, task.get(), 0);
        if (!interrupt.empty())
            out.push_back(interrupt);
    }
}
}  // namespace

std::vector<std::string> HostMessagesOf(World& world)
{
    std::vector<std::string> out;
    for (GameThing* thing : world.GetThingTable())
    {
        if (!thing->IsActive())
            continue;
        // As the host sends every thing's state to a machine that joins.
        Buffer state(4096);
        state.WriteU8(1);
        AppendU32(state, static_cast<uint32_t>(thing->GetId()));
        msgfields::WriteCString(state, thing->mName.CStr());
        AppendU32(state, static_cast<uint32_t>(thing->GetPlayerId()));
        // The header is already in the buffer at this point; the thing is handed the same buffer
        // to write its own state behind it.
        thing->HandleMessage(ThingMsgWriteState, &state, 0);
        out.push_back(BytesOf(state));

        if (thing->IsKind(ThingKind::Actor) && thing->IsKind(ThingKind::Mover))
        {
            Buffer move(32);
            move.WriteU8(80);
            AppendU32(move, static_cast<uint32_t>(thing->GetId()));
            const Vector3& at = thing->s.mPosition;
            // The position comes from the thing; the last three values are fixed samples.
            for (float field : {at.x, at.y, at.z, 12.0f, -7.5f, 0.0f})
                move.WriteF32(field);
            out.push_back(BytesOf(move));
        }
        if (thing->IsKind(ThingKind::Fountain))
        {
            Buffer update(64);
            static_cast<const Fountain*>(thing)->WriteUpdate(update);
            out.push_back(BytesOf(update));
        }
        // The cast follows the kind check, since the brain is reached through the concrete class.
        if (thing->IsKind(ThingKind::Creature))
            AddTasks(out, *thing, AsAI(static_cast<const Creature*>(thing)->GetBrain()));
        else if (thing->IsKind(ThingKind::Building))
            AddTasks(out, *thing, AsAI(static_cast<const Building*>(thing)->GetBrain()));
    }
    // A spawn of every template, with ids past the world's.
    uint32_t id = 900000;
    for (int32_t i = 0; i < world.GetPrototypeCount(); ++i)
    {
        const GameThing* prototype = world.GetPrototype(i);
        if (!prototype)
            continue;
        Buffer spawn(256);
        spawn.WriteU8(17);
        // The id advances only for templates that exist, so gaps in the prototype table leave no
        // gaps in the ids.
        AppendU32(spawn, id++);
        msgfields::WriteCString(spawn, prototype->mName.CStr());
        // Players cycle through 1 to 4, and the x position through ten steps of 40: template 13
        // goes to player 2 at x = 1500 + 40 * 3 = 1620.
        AppendU32(spawn, static_cast<uint32_t>(1 + i % 4));
        for (float field : {1500.0f + 40.0f * static_cast<float>(i % 10), 1800.0f, 0.0f})
            spawn.WriteF32(field);
        out.push_back(BytesOf(spawn));
    }
    return out;
}

// Takes any bytes and returns at most `most` messages. The input 05 00 61 62 claims five bytes but
// has two, so it gives "ab"; a single byte left at the end has no length and becomes a message
// itself.
std::vector<std::string> SplitMessages(const std::string& input, std::size_t most)
{
    std::vector<std::string> messages;
    std::size_t at = 0;
    while (at < input.size() && messages.size() < most)
    {
        std::size_t length = input.size() - at;
        if (length >= 2)
        {
            length = static_cast<uint8_t>(input[at]) | (static_cast<uint8_t>(input[at + 1]) << 8);
            // Skipping the prefix before clamping makes the limit count content bytes only. It
            // also moves the position on when the length is zero, which yields an empty message.
            at += 2;
            length = std::min(length, input.size() - at);
        }
        messages.push_back(input.substr(at, length));
        at += length;
    }
    return messages;
}

std::string JoinMessages(const std::vector<std::string>& messages)
{
    std::string input;
    for (const std::string& message : messages)
    {
        // Two bytes can state 65535 at most, so a longer message is cut to that. Prefix and
        // content use the same clamped length, which keeps the following messages aligned: 70000
        // bytes are stored as FF FF and the first 65535.
        const std::size_t length = std::min<std::size_t>(message.size(), 0xFFFF);
        input.push_back(static_cast<char>(length & 0xFF));
        input.push_back(static_cast<char>(length >> 8));
        input.append(message, 0, length);
    }
    return input;
}
}  // namespace fuzz
