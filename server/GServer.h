// The game server of a running game: every request that changes the game and every question about
// the players goes through it. The deciding machine runs the real one; a joining machine one that
// asks the host.
#pragma once

#include <cstdint>
#include <list>

#include "world/ServerLink.h"

class Buffer;
class GameThing;
class LimitedLog;
struct Order;
class Spectre;
class String;
class Vector3;
class World;
struct PowerRecord;


// Bits of a relation word (one per ordered pair of players; all 1 at the start). The words the
// scripts and the console give are 1 (hostile), 2 (no fighting), 6 (and the map shared) and 14 (and
// each may command the other's units); saved games and the wire carry them as they are.
namespace PlayerRelation
{
constexpr uint32_t Hostile = 0x1;
constexpr uint32_t NonAggression = 0x2;
constexpr uint32_t ShareMap = 0x4;
constexpr uint32_t Allied = 0x8;
}  // namespace PlayerRelation

class GServer
{
public:
    static constexpr int kPlayerCount = 8;
    static constexpr int kSetupBytes = 552;
    // Game message 77: type, thing id, thing message, payload and extra.
    static constexpr uint16_t kThingMessageBytes = 17;
    // Game message 41: type, thing id and the command.
    static constexpr uint16_t kObjectCommandBytes = 6;

    explicit GServer(World* world = nullptr) : mWorld(world) {}
    virtual ~GServer() = default;
    GServer(const GServer&) = delete;
    GServer& operator=(const GServer&) = delete;

    virtual bool Start() = 0;
    virtual void Shutdown() = 0;
    // One frame of the game.
    virtual void Update(float seconds) = 0;
    // True where the game is decided.
    virtual bool IsServer() = 0;
    // Takes the thing out of play and out of its owner's objects; the player is not used.
    virtual void RemoveObject(int32_t player, uint32_t id) = 0;
    virtual void SetPlayerName(int16_t player, const String& name) = 0;
    // The player of this machine; -1 when none.
    virtual int32_t GetLocalPlayerIndex() = 0;
    virtual uint32_t GetActivePlayerCount() = 0;
    virtual Spectre* GetLocalSpectre() = 0;
    virtual Spectre* GetPlayerSpectre(int32_t player) = 0;
    // The player's objects; an index without a record gives an empty range.
    virtual PlayerObjectList::iterator GetPlayerObjectsBegin(int32_t player) = 0;
    virtual PlayerObjectList::iterator GetPlayerObjectsEnd(int32_t player) = 0;
    // The object after (before, wrapping) the one with that id; the first (last) for id 0 or an
    // id the player does not own; null when the player is not active or owns nothing.
    virtual GameThing* GetNextPlayerObject(int32_t player, uint32_t id) = 0;
    virtual GameThing* GetPreviousPlayerObject(int32_t player, uint32_t id) = 0;
    virtual uint32_t GetPlayerObjectCount(int32_t player) = 0;
    // The things of its world are being deleted: the players' objects it lists are let go.
    virtual void ForgetObjects() {}
    // Record n: its name, index and whether it is open for joining; the result is `active`.
    virtual uint8_t GetPlayerInfo(int32_t n, String* name, int32_t* index, uint8_t* open) = 0;
    virtual const char* GetPlayerName(int32_t player) = 0;
    // The 552-byte setup block; null when the record is not in use.
    virtual uint8_t* GetPlayerSetup(int32_t player) = 0;
    virtual bool IsPlayerInUse(int32_t player) = 0;
    virtual void SendObjectCommand(uint32_t id, uint8_t command) = 0;
    // Hands a thing message to the other machines.
    virtual void RelayThingMessage(GameThing* thing, uint32_t message, intptr_t payload, intptr_t extra) = 0;
    virtual bool IsPlayerConnected(int32_t player) = 0;
    virtual bool IsPlayerSlotUsed(int32_t player) = 0;
    // Sends a game message to the other players; the server takes the buffer over.
    virtual void Broadcast(Buffer* message) = 0;
    virtual void ReceiveMessage(Buffer* message, uint32_t connection) = 0;
    // False unless a is active and b is in use; then a's relation word for b masked.
    virtual bool ArePlayersAllied(int32_t a, int32_t b, uint32_t mask) = 0;
    virtual bool TestPlayerRelation(int32_t player, int32_t other, uint32_t mask) = 0;
    // Null outputs are skipped.
    virtual void GetPlayerAnima(int32_t player, float* a, float* b, float* c) = 0;
    virtual void GetPlayerAnimaCapacity(int32_t player, float* a, float* b, float* c) = 0;
    virtual GameThing* GetPlayerHive(int32_t player) = 0;
    // A copy of the template of that name for the player at the position; null when none.
    virtual GameThing* CreateObject(int32_t player, const String& templateName, const Vector3& position,
                                    uint8_t flag) = 0;
    virtual int32_t GetPlayerLevel(int32_t player) = 0;
    // Casts a rune power: carried out here and on the other machines (a joining machine asks the host).
    virtual void UseSpectrePower(const PowerRecord& power) = 0;
    // Replaces a hive by its next stage (a joining machine asks the host).
    virtual void UpgradeHive(GameThing* hive) = 0;
    // Orders of a player for things: appended to their orders, cancelled, or in place of their orders.
    virtual void AppendOrder(int32_t /*player*/, const uint32_t* /*ids*/, int32_t /*count*/, const Order&) {}
    virtual void CancelOrder(int32_t /*player*/, const uint32_t* /*ids*/, int32_t /*count*/, const Order&) {}
    virtual void SetOrder(int32_t /*player*/, const uint32_t* /*ids*/, int32_t /*count*/, const Order&) {}
    // The log of the lines another player's machine causes here, limited as that machine is; null for
    // this machine's own player, whose lines are written in full.
    virtual LimitedLog* LogOfPlayer(int32_t /*player*/) { return nullptr; }

    // The player's level raised to the level exponent, times 0.001.
    float GetPlayerLevelFactor(int32_t player);
    // Relays the message to the other machines, then hands it to the thing; nothing for null.
    void PostThingMessage(GameThing* thing, uint32_t message, intptr_t payload, intptr_t extra);
    // Carries a rune power out on this machine's copy of the world; false when it was not (its rune
    // cannot pay it, its target does not fit).
    bool ApplySpectrePower(const PowerRecord& power);

    World* GetWorld() const { return mWorld; }
    uint32_t GetOutcome() const { return mOutcome; }

protected:
    // The world's thing with that id (as the wire carries it), or null.
    GameThing* FindThingById(uint32_t id) const;
    // The start of a frame on every machine: the local avatar's tick, then the terrain's quadrants
    // around its view, the day and night and the sky.
    void TickLocalViewAndTerrain(float& seconds);
    // Sets the outcome of a game that `winner` has won, for the local player; true for a victory. Player 0
    // wins when the time runs out: nobody has won, and every machine sees the game timed out.
    bool TakeOutcomeOfWinner(int32_t winner, int32_t local);
    // Game message 77: the thing message for the other machines (the caller takes the buffer).
    static Buffer* ThingMessageBuffer(const GameThing& thing, uint32_t message, intptr_t payload, intptr_t extra);
    // What follows the thing's id in message 77.
    struct ThingMessageFields
    {
        uint32_t message = 0;
        uint32_t payload = 0;
        uint32_t extra = 0;
    };
    // Writes message 77 (kThingMessageBytes): the one writer of a thing message, a machine's own and one
    // the host passes on.
    static void WriteThingMessage(Buffer& out, uint32_t id, const ThingMessageFields& fields);
    // False when the message ends first.
    static bool ReadThingMessageFields(Buffer& in, ThingMessageFields& fields);
    // Hands the message to the thing, its payload and extra the sender's 32-bit values.
    static void DeliverThingMessage(GameThing& thing, const ThingMessageFields& fields);

    World* mWorld = nullptr;
    // The result of the game for the local player: 0 running, 1 won, 2 lost, 3 timed out.
    uint32_t mOutcome = 0;
};
