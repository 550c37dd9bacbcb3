/*
 * Gives both kinds of server their shared parts: the outcome of a game, the start of a frame, and
 * the thing messages between machines. PostThingMessage has the derived server relay a message,
 * then hands it to the local thing; for a received one, ReadThingMessageFields and
 * DeliverThingMessage do the reading and the handing over. Writer and reader must keep the same
 * field order, and the reader starts after the type and the thing's id.
 */
#include "server/GServer.h"

#include <cmath>

#include "server/ServerContext.h"
#include "common/math/Matrix4.h"
#include "server/MessageFields.h"
#include "server/ServerFacade.h"
#include "terrain/DayNightCycle.h"
#include "terrain/Terrain.h"
#include "world/GameThing.h"
#include "world/Spectre.h"
#include "world/ThingMessage.h"
#include "world/World.h"

float GServer::GetPlayerLevelFactor(int32_t player)
{
    // The level is the base and gLevelFactorBase the exponent: were that 2, level 4 would give 16
    // * 0.001 = 0.016.
    const int32_t level = GetPlayerLevel(player);
    return std::pow(static_cast<float>(level), gLevelFactorBase) * 0.001f;
}

void GServer::PostThingMessage(GameThing* thing, uint32_t message, intptr_t payload, intptr_t extra)
{
    if (!thing)
        return;
    RelayThingMessage(thing, message, payload, extra);
    thing->HandleMessage(message, reinterpret_cast<void*>(payload), extra);
}

bool GServer::TakeOutcomeOfWinner(int32_t winner, int32_t local)
{
    const bool noOutcome = mOutcome == 0;
    // Mask 1 is the hostile bit, so a winner whose relation word for the local player lacks it
    // shares the victory, but only while no outcome is set; after that only the local player's own
    // win gives 1.
    if (winner == 0)
        mOutcome = noOutcome ? 3 : 2;
    else if (winner == local || (noOutcome && !ArePlayersAllied(winner, local, 1)))
        mOutcome = 1;
    else
        mOutcome = 2;
    return mOutcome == 1;
}

void GServer::TickLocalViewAndTerrain(float& seconds)
{
    Spectre* local = GetLocalSpectre();
    if (local)
        local->HandleMessage(ThingMsgTick, &seconds, 1);
    Terrain* terrain = TheServerContext().mTerrain;
    if (!terrain)
        return;
    if (local)
    {
        Matrix4 frame;
        Vector3 eye;
        local->GetViewFrame(frame, eye);
        terrain->UpdateResidentQuadrants(eye, frame);
    }
    if (DayNightCycle* cycle = terrain->GetDayNightCycle())
        cycle->Advance(seconds);
    terrain->UpdateBackground(seconds);
}

GameThing* GServer::FindThingById(uint32_t id) const
{
    return mWorld ? mWorld->FindThing(static_cast<int32_t>(id)) : nullptr;
}

Buffer* GServer::ThingMessageBuffer(const GameThing& thing, uint32_t message, intptr_t payload, intptr_t extra)
{
    auto* buffer = new Buffer(kThingMessageBytes);
    WriteThingMessage(*buffer, static_cast<uint32_t>(thing.GetId()),
                      {message, static_cast<uint32_t>(payload), static_cast<uint32_t>(extra)});
    return buffer;
}

void GServer::WriteThingMessage(Buffer& out, uint32_t id, const ThingMessageFields& fields)
{
    out.WriteU8(77);
    msgfields::Write(out, id);
    msgfields::Write(out, fields.message);
    msgfields::Write(out, fields.payload);
    msgfields::Write(out, fields.extra);
}

bool GServer::ReadThingMessageFields(Buffer& in, ThingMessageFields& fields)
{
    return msgfields::Read(in, fields.message) && msgfields::Read(in, fields.payload) &&
           msgfields::Read(in, fields.extra);
}

void GServer::DeliverThingMessage(GameThing& thing, const ThingMessageFields& fields)
{
    // Through int32_t first, so the sign survives a 64-bit intptr_t: a sent -1 travels as
    // 0xFFFFFFFF and arrives as -1, not as 4294967295.
    const auto payload = static_cast<intptr_t>(static_cast<int32_t>(fields.payload));
    thing.HandleMessage(fields.message, reinterpret_cast<void*>(payload),
                        static_cast<intptr_t>(static_cast<int32_t>(fields.extra)));
}
