// What the world asks of the game server: the players, their objects and relations, the messages that
// go to the other machines and the script's events. The server installs its answers when the program
// starts (InstallServerLink); until then they are those of a game without a server.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <list>

class Buffer;
class GameThing;
class ScenarioScript;
class Spectre;
class String;
class Vector3;
class World;

// The things a player owns, in the order they joined.
using PlayerObjectList = std::list<GameThing*>;

class ServerLink
{
public:
    virtual bool HasServer() = 0;
    // The world the running server plays in, or null.
    virtual World* GetServerWorld() = 0;
    virtual bool IsServer() = 0;
    virtual bool IsNetworkGame() = 0;
    virtual void BroadcastBuffer(Buffer* message) = 0;
    virtual void BroadcastObjectState(GameThing* thing) = 0;
    virtual int32_t GetLocalPlayerIndex() = 0;
    virtual int32_t GetActivePlayerCount() = 0;
    virtual int32_t GetPlayerObjectCount(int32_t player) = 0;
    virtual PlayerObjectList::iterator GetPlayerObjectsBegin(int32_t player) = 0;
    virtual PlayerObjectList::iterator GetPlayerObjectsEnd(int32_t player) = 0;
    virtual Spectre* GetPlayerSpectre(int32_t player) = 0;
    virtual bool ArePlayersAllied(int32_t a, int32_t b, uint32_t mask) = 0;
    virtual void IncrementPlayerCounter1(int32_t player) = 0;
    virtual void IncrementPlayerCounter2(int32_t player) = 0;
    virtual GameThing* CreateObject(int32_t player, const String& templateName, const Vector3& position,
                                    uint8_t flag) = 0;
    virtual GameThing* SpawnObject(int32_t player, GameThing* prototype, const Vector3* position, uint8_t flag) = 0;
    virtual void RemoveObject(uint32_t first, uint32_t id) = 0;
    virtual void PostThingMessage(GameThing* thing, uint32_t message, intptr_t payload, intptr_t extra) = 0;
    virtual void RelayThingMessage(GameThing* thing, uint32_t message, intptr_t payload, intptr_t extra) = 0;
    virtual void QueueThingEvent(const GameThing* thing, int32_t slot, int32_t argument0, int32_t argument1) = 0;
    virtual bool ReadScenarioScript(std::istream& file, int32_t scriptValue, ScenarioScript** scriptOut) = 0;
    virtual void ForgetWorldThings(World* world) = 0;

protected:
    ~ServerLink() = default;
};

void InstallServerLink(ServerLink* link);

// The installed link's answers; without one, those of a game without a server.
bool HasGameServer();
World* GetServerWorld();
// True where the game is decided, and while no server exists.
bool IsServer();
bool IsNetworkGame();
// Sends a game message to the other players (the server takes it over). Without a server this
// is a fatal error ("GServer Connection Invalid").
void BroadcastBuffer(Buffer* message);
// In a network game the thing's whole state goes to the joining machines (game message 1).
void BroadcastObjectState(GameThing* thing);
// Questions about the players: 0, null or false without a server or for an index outside 0-7.
int32_t GetLocalPlayerIndex();
int32_t GetActivePlayerCount();
int32_t GetPlayerObjectCount(int32_t player);
// The player's objects; without a server this is a fatal error.
PlayerObjectList::iterator GetPlayerObjectsBegin(int32_t player);
PlayerObjectList::iterator GetPlayerObjectsEnd(int32_t player);
Spectre* GetPlayerSpectre(int32_t player);
bool ArePlayersAllied(int32_t a, int32_t b, uint32_t mask);
void IncrementPlayerCounter1(int32_t player);
void IncrementPlayerCounter2(int32_t player);
// Things.
GameThing* CreateObject(int32_t player, const String& templateName, const Vector3& position, uint8_t flag);
GameThing* SpawnObject(int32_t player, GameThing* prototype, const Vector3* position, uint8_t flag);
void RemoveObject(uint32_t first, uint32_t id);
// Relayed to the other machines first, then handed to the thing.
void PostThingMessage(GameThing* thing, uint32_t message, intptr_t payload, intptr_t extra);
void RelayThingMessage(GameThing* thing, uint32_t message, intptr_t payload, intptr_t extra);
// Queues the script handler that the thing's slot names (nothing for an empty slot or off the
// deciding machine) with the two arguments.
void QueueThingEvent(const GameThing* thing, int32_t slot, int32_t argument0, int32_t argument1);
// Reads a scenario file's script section into a new script, which *scriptOut takes even when the read
// fails; false when it fails (without a link nothing is made).
bool ReadScenarioScript(std::istream& file, int32_t scriptValue, ScenarioScript** scriptOut);
// Every thing of the world is being deleted: a server playing in it lets go of the players' objects.
void ForgetWorldThings(World* world);
