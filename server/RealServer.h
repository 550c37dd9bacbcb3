// The server of the machine that decides the game (single player and the multiplayer host): it keeps
// the player records, runs the frame of the game and the scenario script, and carries out spawning,
// removal, anima, owners, alliances and the end of the game.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/LimitedLog.h"
#include "server/ChatAllowance.h"
#include "server/GServer.h"
#include "server/LatestUpdates.h"
#include "server/MessageAllowance.h"
#include "server/OrderMessages.h"
#include "server/PlayerRecord.h"
#include "server/RecordServer.h"
#include "world/Actor.h"

class ScenarioScript;
struct ScriptProcess;

class RealServer : public RecordServer<PlayerRecord>
{
public:
    static constexpr uint32_t kAnimaUpdateDelayMs = 1000;
    static constexpr uint32_t kBusyDeadlineMs = 20000;

    // Takes the script over (it may be null).
    RealServer(World* world, ScenarioScript* script);
    ~RealServer() override;

    bool Start() override;
    void Shutdown() override {}
    void Update(float seconds) override;
    bool IsServer() override { return true; }
    void RemoveObject(int32_t player, uint32_t id) override;
    void SetPlayerName(int16_t player, const String& name) override;
    int32_t GetLocalPlayerIndex() override;
    uint8_t GetPlayerInfo(int32_t n, String* name, int32_t* index, uint8_t* open) override;
    uint8_t* GetPlayerSetup(int32_t player) override;
    bool IsPlayerInUse(int32_t player) override;
    void SendObjectCommand(uint32_t id, uint8_t command) override;
    void RelayThingMessage(GameThing* thing, uint32_t message, intptr_t payload, intptr_t extra) override;
    bool IsPlayerSlotUsed(int32_t player) override { return IsPlayerInUse(player); }
    void Broadcast(Buffer* message) override;
    void ReceiveMessage(Buffer* message, uint32_t connection) override;
    bool TestPlayerRelation(int32_t player, int32_t other, uint32_t mask) override;
    GameThing* CreateObject(int32_t player, const String& templateName, const Vector3& position,
                            uint8_t flag) override;
    // Powers and hive upgrades (server/ServerPowers.cpp): a power is applied here, then sent to the
    // joining machines (message 90); the next stage of a hive takes its place, runes and anima.
    void UseSpectrePower(const PowerRecord& power) override;
    void UpgradeHive(GameThing* hive) override;
    void AppendOrder(int32_t player, const uint32_t* ids, int32_t count, const Order& order) override;
    void CancelOrder(int32_t player, const uint32_t* ids, int32_t count, const Order& order) override;
    void SetOrder(int32_t player, const uint32_t* ids, int32_t count, const Order& order) override;
    LimitedLog* LogOfPlayer(int32_t player) override;
    // Each of the ids that the player may command hands a copy of the order to its brain.
    void ApplyOrder(OrderKind kind, int32_t player, const uint32_t* ids, int32_t count, const Order& order);

    // Takes the player as this machine's own (connection -1) under the name.
    bool JoinLocalPlayer(int32_t player, const char* name);

    // A copy of the prototype for the player at the position, put into play; null when the player
    // may not spawn.
    GameThing* SpawnObject(int32_t player, const GameThing* prototype, const Vector3& position, uint8_t flag);
    void SetObjectOwner(uint32_t id, int32_t player);
    void SetPlayerAlliance(int32_t a, int32_t b, uint32_t word);
    void SetPlayerSetup(int32_t player, const uint8_t* block);

    // Anima: an increase of one kind fills the avatar, then the player's finished buildings; a spend
    // takes all three or nothing.
    void IncreasePlayerAnima(int32_t player, float amount, int32_t kind);
    bool SpendPlayerAnima(int32_t player, float a, float b, float c);
    // Area messages (server/AreaMessages.cpp): the message to every thing whose collision sphere meets
    // the sphere, and damage falling off from the inner to the outer radius.
    void SendToObjectsInRadiusEverywhere(const Vector3& centre, float radius, uint32_t message, intptr_t payload,
                                         intptr_t extra);
    void SendScaledDamageToObjects(const Vector3& centre, float innerRadius, float outerRadius, int32_t damage,
                                   uint32_t attackerId, uint8_t includeAttacker);
    // Sums the anima and capacities of the player's avatar and finished buildings again.
    void RefreshPlayerObjects(int32_t player);
    void IncrementPlayerCounter1(int32_t player);
    void IncrementPlayerCounter2(int32_t player);

    void ApplyPlayerObjectTable(int32_t player);
    void EliminatePlayer(int32_t player);
    // Ends the game with that winner.
    void DeclareWinner(int32_t winner);
    bool AreAllPlayersReady(String* name, int32_t* player);

    // Sends to the player's connection; the message stays the caller's. An update that a later one of
    // the same thing replaces (LatestUpdates) waits instead, in place of the last one, while the machine
    // has kLatestUpdateWindowBytes or more waiting for it: two seconds of a 16 KB/s line, so that what such a
    // machine reads of a thing's movement is never more than a few seconds old.
    virtual void SendToPlayer(int32_t player, Buffer* message);
    static constexpr uint32_t kLatestUpdateWindowBytes = 32 * 1024;

    // A joining machine's connection is gone: its record is freed for another join.
    void OnPlayerDropped(uint32_t connection);
    // Sends the next things of each world state under way, then the latest updates that waited for a
    // machine that was behind, as far as each joining machine has taken the last; called every frame the
    // network is updated.
    void SendDueThingStates();
    // The world's state goes out in pieces: at most this much waits for a joining machine at once.
    static constexpr uint32_t kThingStateWindowBytes = 64 * 1024;
    // One request for the world's state per machine in this time; the rest are refused.
    static constexpr uint32_t kThingStateRequestIntervalMs = 10000;
    // The updates a joining machine sends about its own things (movements, thing messages, object
    // commands), passed on to the others or not. A thing sends at most its movement and one thing message
    // (its heading) a frame, and frames are paced at 16 ms (62.5 a second, a few more where the clock's
    // whole milliseconds round one down): a machine may send two updates for each thing it has (its
    // objects and its avatar) 100 times a second, and two seconds of them at once for frames that arrive
    // together. A fair machine never comes near; those beyond are dropped, not passed on.
    static constexpr uint32_t kUpdatesPerThingPerSecond = 2 * 100;
    static constexpr uint32_t kUpdateBurstSeconds = 2;
    // The same in bytes, as they are passed on: a movement and a heading a thing 100 times a second.
    static constexpr uint32_t kUpdateBytesPerThingPerSecond = 100 * (Actor::kMoveUpdateBytes + kThingMessageBytes);
    // Updates that no later one replaces (other thing messages, object commands) wait in full for a
    // machine that is behind, so they have an allowance of their own. The deciding machine works out every
    // army's blows, harm under water, deaths and building, so a fair joining machine sends few of these:
    // its player's object commands, a click at a time (in a four-army skirmish with three joining
    // machines, none sent a thing message of this kind in 150 s).
    static constexpr uint32_t kEventsPerThingPerSecond = 10;
    // And whatever the size of its army, what a machine's such updates cost each other machine, in bytes
    // as they are passed on (a thing message each), two seconds of them at once. A whole fair fight of the
    // skirmish sends a joiner 2.2 KB a second (3.7 at its peak), every army's movements included. 120 thing
    // messages a second, far more than a fair machine sends, cost a reader under 3 KB a second with the
    // framing; with a fair fight's peak that is less than half of what a reader of 16 KB a second takes, and
    // leaves it room for the latest movements even while a second machine floods as well.
    static constexpr uint32_t kEventBytesPerSecond = 2048;
    // A chat line's text as read and shown; what follows is not passed on.
    static constexpr size_t kChatTextLength = 255;
    // Type, player and the text with its terminator.
    static constexpr uint16_t kMostChatBytes = 1 + 2 + kChatTextLength + 1;
    // One rename per machine in this time (each sends the player list to all); of those that come sooner
    // the latest is applied once the time has passed.
    static constexpr uint32_t kRenameIntervalMs = 1000;
    // Applies the names that waited for the end of their machine's rename interval; called every frame
    // the network is updated.
    void ApplyDueRenames();
    // Tells the joining machines the game is over for them and waits for nobody.
    void LeaveNetworkGame();
    // Players that nobody took when the network game starts leave the game.
    void RemoveOpenPlayerSlots();
    // The player list (message 7) to every joining machine.
    void SendPlayerList();

    // The relation words and setup blocks of the eight players (saved games).
    bool WritePlayerTables(std::ostream& file);
    bool ReadPlayerTables(std::istream& file);

    // The scenario script's queue and saved state.
    void QueueProcess(std::unique_ptr<ScriptProcess> process);
    bool SaveScriptingState(std::ostream& file);
    const std::map<int32_t, std::string>* GetScriptObjectives(uint8_t* changed);
    ScenarioScript* GetScript() const { return mScript.get(); }

private:
    PlayerRecord* RecordOfConnection(uint32_t connection);
    // The lines another machine's messages cause go through the log of its connection (a player's,
    // through the player's connection); it stays for the next machine on that connection, which gets
    // no fresh lines by coming back.
    LimitedLog& PeerLog(uint32_t connection);
    LimitedLog& PlayerLog(int32_t player);
    // Buildings, creatures and player-5 scenery take part in a player's objects.
    static bool IsPlayerObject(const GameThing* thing);
    void MarkAnimaChanged(int32_t player);
    // Tells each of the player's objects to die.
    void KillPlayerObjects(const PlayerRecord& record);
    // The player's setup block (message 9) to each of those players.
    void SendSetupBlock(const PlayerRecord& record, int32_t firstPlayer, int32_t lastPlayer);
    void SendDueAnimaUpdates();
    void CheckVictory();
    void CheckTimeLimit();
    void PlaceStartSpectres();
    void SendToConnection(uint32_t connection, Buffer& message);
    void HandleJoin(Buffer& message, uint32_t connection);
    // Starts sending the full state of every thing in play, as messages 1, to the sender; message 24
    // follows the last. Refused while one is under way or soon after the last.
    void StartThingStates(PlayerRecord& sender);
    void FinishThingStates(PlayerRecord& record);
    // True when the thing is the sender's; a log line names what was refused otherwise.
    bool IsSendersThing(const GameThing* thing, const PlayerRecord& sender, uint8_t type);
    void HandleControl(uint8_t type, Buffer& message, PlayerRecord& sender);
    void HandleRequest(uint8_t type, Buffer& message, PlayerRecord& sender, int depth);
    // An update of the sender's own thing (72, 77, 80), alone or in message 33; false when refused, so
    // that it goes to nobody else either. What was taken is written anew into `relayed` (when given) from
    // the fields read here, for the others: never the sender's bytes.
    bool HandleUpdate(uint8_t type, Buffer& message, PlayerRecord& sender, Buffer* relayed = nullptr);
    // True when the sender's allowance takes one more update now, of `bytes` as it is passed on: of those
    // a later one replaces (kUpdatesPerThingPerSecond, kUpdateBytesPerThingPerSecond) or of the others
    // (kEventsPerThingPerSecond, kEventBytesPerSecond).
    bool TakeUpdateAllowance(const PlayerRecord& sender, uint8_t type, bool replaced, uint16_t bytes);
    // Sends the message to every joining machine in the game but the sender's.
    void SendToOthers(const PlayerRecord& sender, Buffer& message);
    // False, with a log line, unless the sender's message has the size of its kind's fields.
    bool HasSizeOfItsFields(const Buffer& message, uint16_t size, uint8_t type, const PlayerRecord& sender);
    // The rune pays the power, which is carried out here and sent to the joining machines; false, with
    // nothing sent, for a power the rune cannot pay.
    bool CastPower(const PowerRecord& power);
    // The latest updates that waited, to each machine as far as it has taken the last.
    void SendHeldUpdates();
    // A joining machine's chat line (message 16), shown here; false when refused (another player's
    // text, or a line beyond the machine's allowance), so that it goes to nobody else either. The line as
    // read here (its first kChatTextLength characters) is written anew into `relayed` when given.
    bool HandleChat(Buffer& message, PlayerRecord& sender, Buffer* relayed = nullptr);
    // A joining machine's new name (message 26): applied at once, or kept until its interval has passed.
    void HandleRename(Buffer& message, PlayerRecord& sender);
    void RequestName(PlayerRecord& sender, const std::string& name);
    void ApplyRename(PlayerRecord& record, const String& name, uint32_t now);

    std::unique_ptr<ScenarioScript> mScript;
    int64_t mLastAnnounce = -1;
    // A world state on its way to a joining machine, by player.
    struct ThingStateSend
    {
        uint32_t connection = 0;
        bool underWay = false;
        uint32_t requestedAt = 0;
        std::vector<int32_t> ids;
        size_t next = 0;
    };
    std::array<ThingStateSend, kPlayerCount> mThingStateSends;
    // The last rename applied for a joining machine, and the latest name that came too soon after it,
    // by player.
    struct Rename
    {
        uint32_t connection = 0;
        uint32_t at = 0;
        bool waiting = false;
        std::string name;
    };
    std::array<Rename, kPlayerCount> mRenames;
    std::map<uint32_t, LimitedLog> mPeerLogs;
    std::array<ChatAllowance, kPlayerCount> mChatAllowances;
    std::array<MessageAllowance, kPlayerCount> mUpdateAllowances;
    std::array<MessageAllowance, kPlayerCount> mEventAllowances;
    // The same two, in bytes.
    std::array<MessageAllowance, kPlayerCount> mUpdateByteAllowances;
    std::array<MessageAllowance, kPlayerCount> mEventByteAllowances;
    // By player: the updates waiting for its machine.
    std::array<LatestUpdates, kPlayerCount> mHeldUpdates;
};
