/*
 * Forwards the world's questions and orders to the one installed ServerLink, held in gLink.
 * Without a link, questions get the neutral answer of a game without a server and most orders do
 * nothing. Broadcasting a buffer or walking a player's objects has no such answer and ends in a
 * fatal error.
 */
#include "world/ServerLink.h"

#include "core/Buffer.h"
#include "core/FatalError.h"

namespace
{
ServerLink* gLink = nullptr;
}  // namespace

// Keeps only the pointer, so the link must outlive its use here; passing null brings back the
// answers without a server.
void InstallServerLink(ServerLink* link)
{
    gLink = link;
}

bool HasGameServer()
{
    return gLink && gLink->HasServer();
}

World* GetServerWorld()
{
    return gLink ? gLink->GetServerWorld() : nullptr;
}

bool IsServer()
{
    // No link counts as being the server, so a game on its own decides everything itself.
    return !gLink || gLink->IsServer();
}

bool IsNetworkGame()
{
    return gLink && gLink->IsNetworkGame();
}

void BroadcastBuffer(Buffer* message)
{
    if (!gLink)
    {
        // The message belongs to this function from the call on, so it is deleted here too, where
        // no link can take it over.
        delete message;
        FatalError("GServer Connection Invalid");
    }
    gLink->BroadcastBuffer(message);
}

void BroadcastObjectState(GameThing* thing)
{
    if (gLink)
        gLink->BroadcastObjectState(thing);
}

int32_t GetLocalPlayerIndex()
{
    return gLink ? gLink->GetLocalPlayerIndex() : 0;
}

int32_t GetActivePlayerCount()
{
    return gLink ? gLink->GetActivePlayerCount() : 0;
}

int32_t GetPlayerObjectCount(int32_t player)
{
    return gLink ? gLink->GetPlayerObjectCount(player) : 0;
}

PlayerObjectList::iterator GetPlayerObjectsBegin(int32_t player)
{
    // There is no list to take an iterator from, not even an empty one. The return below uses
    // gLink, so this relies on FatalError not coming back.
    if (!gLink)
        FatalError("GServer Connection Invalid");
    return gLink->GetPlayerObjectsBegin(player);
}

PlayerObjectList::iterator GetPlayerObjectsEnd(int32_t player)
{
    if (!gLink)
        FatalError("GServer Connection Invalid");
    return gLink->GetPlayerObjectsEnd(player);
}

Spectre* GetPlayerSpectre(int32_t player)
{
    return gLink ? gLink->GetPlayerSpectre(player) : nullptr;
}

bool ArePlayersAllied(int32_t a, int32_t b, uint32_t mask)
{
    // Without a link nobody is allied, even when a and b are the same player.
    return gLink && gLink->ArePlayersAllied(a, b, mask);
}

void IncrementPlayerCounter1(int32_t player)
{
    if (gLink)
        gLink->IncrementPlayerCounter1(player);
}

void IncrementPlayerCounter2(int32_t player)
{
    if (gLink)
        gLink->IncrementPlayerCounter2(player);
}

GameThing* CreateObject(int32_t player, const String& templateName, const Vector3& position, uint8_t flag)
{
    // Callers must expect null, which is also the answer without a link.
    return gLink ? gLink->CreateObject(player, templateName, position, flag) : nullptr;
}

GameThing* SpawnObject(int32_t player, GameThing* prototype, const Vector3* position, uint8_t flag)
{
    return gLink ? gLink->SpawnObject(player, prototype, position, flag) : nullptr;
}

void RemoveObject(uint32_t first, uint32_t id)
{
    if (gLink)
        gLink->RemoveObject(first, id);
}

void PostThingMessage(GameThing* thing, uint32_t message, intptr_t payload, intptr_t extra)
{
    if (gLink)
        gLink->PostThingMessage(thing, message, payload, extra);
}

void RelayThingMessage(GameThing* thing, uint32_t message, intptr_t payload, intptr_t extra)
{
    if (gLink)
        gLink->RelayThingMessage(thing, message, payload, extra);
}

void QueueThingEvent(const GameThing* thing, int32_t slot, int32_t argument0, int32_t argument1)
{
    if (gLink)
        gLink->QueueThingEvent(thing, slot, argument0, argument1);
}

bool ReadScenarioScript(std::istream& file, int32_t scriptValue, ScenarioScript** scriptOut)
{
    // Without a link the stream is not read and *scriptOut keeps its value.
    return gLink && gLink->ReadScenarioScript(file, scriptValue, scriptOut);
}

void ForgetWorldThings(World* world)
{
    if (gLink)
        gLink->ForgetWorldThings(world);
}
