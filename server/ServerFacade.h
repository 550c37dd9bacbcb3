// The free functions through which every subsystem reaches the one game server.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>

#include "core/LimitedLog.h"
#include "server/GServer.h"
#include "world/ServerLink.h"

class Buffer;
class GameThing;
struct Order;
class RealServer;
class ScenarioScript;
class Spectre;
class String;
class Vector3;
class World;
struct PowerRecord;
struct ScriptProcess;

// The server of the running game; null outside a game.
extern GServer* gServer;
// The level exponent; reset to 1.1 whenever a game ends.
extern float gLevelFactorBase;

// Makes the deciding server over the world and starts it, with the local player as player 1; with
// `host` the network is started and opened for joining. The server takes the script over in every
// case (it is deleted on failure too). False when anything fails; no server is left then.
bool CreateLocalServer(World* world, ScenarioScript* script, bool host, const char* playerName,
                       const char* gameName, int32_t connectPort, int32_t announcePort);
// Joins the game hosted at the address, or the n-th game found on the network, as a joining
// machine. False when the join cannot start; no server is left then.
bool CreateClientServer(World* world, const String& hostAddress, const String& playerName,
                        int32_t connectPort, int32_t announcePort);
bool CreateClientServerFromList(World* world, const String& playerName, int32_t foundGameIndex);
// Gives the world the server's answers (world/ServerLink.h); done when the application object is made.
void InstallServerFacade();
// Shuts the server down and deletes it, then stops the network.
void DestroyServer();
// The frame of the game, then the network poll; nothing without a server.
void UpdateServer(float seconds);
// The deciding server; null on a joining machine and without a server.
RealServer* GetDecidingServer();
// A log line that the player's machine causes: limited as the server limits that machine (on the host
// by its connection, on a joining machine as the host is); in full for this machine's own player and
// without a server.
template <typename... Parts>
void PlayerLogLine(int32_t player, const Parts&... parts)
{
    LimitedLine(gServer ? gServer->LogOfPlayer(player) : nullptr, parts...);
}


// Questions about the players: 0, null or false without a server or for an index outside 0-7.
Spectre* GetLocalSpectre();
GameThing* GetPlayerHive(int32_t player);
GameThing* GetNextPlayerObject(int32_t player, uint32_t id);
GameThing* GetPreviousPlayerObject(int32_t player, uint32_t id);
uint8_t GetPlayerInfo(int32_t n, String* name, int32_t* index, uint8_t* open);
const char* GetPlayerName(int32_t player);
uint8_t* GetPlayerSetup(int32_t player);
bool IsPlayerInUse(int32_t player);
bool IsPlayerSlotUsed(int32_t player);
bool IsPlayerConnected(int32_t player);
bool TestPlayerRelation(int32_t player, int32_t other, uint32_t mask);
// 1 + the player's level raised to the level exponent, times 0.001.
float GetPlayerLevelBonus(int32_t player);
// 0 running, 1 won, 2 lost, 3 timed out.
uint32_t GetGameOutcome();

// Anima: amounts and bounds (null outputs skipped); a spend of all three or nothing.
void GetPlayerAnima(int32_t player, float* a, float* b, float* c);
void GetPlayerAnimaCapacity(int32_t player, float* a, float* b, float* c);
bool SetPlayerAnimaValues(int32_t player, float a, float b, float c);
void IncreasePlayerAnima(int32_t player, float amount, int32_t kind);
void RefreshPlayerObjects(int32_t player);

void SendObjectCommand(uint32_t id, uint8_t command);
// A rune power cast by a player, and a hive's next stage: decided by the host; nothing without a server.
void UseSpectrePower(const PowerRecord& power);
void UpgradeHive(GameThing* hive);
// Area messages of the deciding server; elsewhere a warning.
void SendToObjectsInRadiusEverywhere(const Vector3& centre, float radius, uint32_t message, intptr_t payload,
                                     intptr_t extra);
void SendScaledDamageToObjects(const Vector3& centre, float innerRadius, float outerRadius, int32_t damage,
                               uint32_t attackerId, uint8_t includeAttacker);
// The owner changes here and, in a network game, on the other machines.
void SetObjectOwner(uint32_t id, int32_t player);

// Orders of a player for things (server/Orders.cpp): each thing's brain appends the order, cancels it,
// or takes it in place of its orders; on a joining machine the order goes to the host. Without a
// server this is a fatal error.
void AppendOrder(int32_t player, const uint32_t* ids, int32_t count, const Order* order);
void CancelOrder(int32_t player, const uint32_t* ids, int32_t count, const Order* order);
void SetOrder(int32_t player, const uint32_t* ids, int32_t count, const Order* order);

// Players.
void SetPlayerAlliance(int32_t a, int32_t b, uint32_t word);
void SetPlayerSetup(int32_t player, const uint8_t* block);
void EliminatePlayer(int32_t player);
void ApplyPlayerObjectTable(int32_t player);
// True when no player is still busy; `name` and `player` tell which one is waited for.
bool AreAllPlayersReady(String* name, int* player);
// The message stays the caller's (unlike BroadcastBuffer's).
void SendToPlayer(int32_t player, Buffer* message);

// Saved games: the players' relation words and setup blocks (8 x (8 u32 + 552 bytes)), and the
// script's state (on the deciding machine only).
bool WritePlayerTables(std::ostream& file);
bool ReadPlayerTables(std::istream& file);
bool SaveScriptingState(std::ostream& file);

// The scenario script.
void QueueProcess(std::unique_ptr<ScriptProcess> process);
const std::map<int32_t, std::string>* GetScriptObjectives(uint8_t* changed);

// Text lines: on screen here and, in a network game, on the other machines.
void SendChatMessage(const char* text);
void BroadcastText(const char* text);

// Network games: the host leaving (the others are told), the players nobody took leaving when the
// game starts, and the local player's new name sent to the others.
void LeaveNetworkGame();
void RemoveOpenPlayerSlots();
void SendPlayerText(const char* text);
