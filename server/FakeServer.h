// The server of a joining machine: it decides nothing. Requests become game messages to the host,
// the host's messages are applied to this machine's copy of the world and of the player records.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "core/LimitedLog.h"
#include "server/GServer.h"
#include "server/OrderMessages.h"
#include "server/RecordServer.h"

struct ClientPlayerRecord
{
    static constexpr int kNameSize = 33;

    uint8_t active = 0;
    uint8_t inUse = 0;
    uint8_t flag = 0;  // open for joining
    char name[kNameSize] = {};
    uint32_t index = 0;
    PlayerObjectList objects;
    std::array<float, 3> anima{};
    std::array<float, 3> animaCapacity{};
    uint32_t spectreId = 0;
    uint32_t hiveId = 0;
    int32_t level = 0;
    std::array<uint32_t, GServer::kPlayerCount> relation;
    std::array<uint8_t, GServer::kSetupBytes> setup{};
    uint8_t setupValid = 0;

    explicit ClientPlayerRecord(uint32_t number = 0) : index(number) { relation.fill(1); }
    // Taken by a machine of the game, as the host's list says.
    bool IsConnected() const { return active && !flag; }
};

// Set when the host is lost while the end screens show; the next frame shuts the network down.
extern bool gDisconnectPending;

class FakeServer : public RecordServer<ClientPlayerRecord>
{
public:
    // A frame longer than this is a stop of this machine (a debugger, a suspended system), not a frame:
    // the host went on meanwhile, and its updates, not one long step of this machine, place the things.
    static constexpr float kLongestStepSeconds = 0.5f;

    explicit FakeServer(World* world);
    ~FakeServer() override = default;

    bool Start() override;
    void Shutdown() override {}
    void Update(float seconds) override;
    bool IsServer() override { return false; }
    void RemoveObject(int32_t player, uint32_t id) override;
    void SetPlayerName(int16_t player, const String& name) override;
    int32_t GetLocalPlayerIndex() override { return mLocalPlayer; }
    uint8_t GetPlayerInfo(int32_t n, String* name, int32_t* index, uint8_t* open) override;
    uint8_t* GetPlayerSetup(int32_t player) override;
    bool IsPlayerInUse(int32_t) override { return true; }
    void SendObjectCommand(uint32_t id, uint8_t command) override;
    void RelayThingMessage(GameThing* thing, uint32_t message, intptr_t payload, intptr_t extra) override;
    bool IsPlayerSlotUsed(int32_t player) override;
    void Broadcast(Buffer* message) override;
    void ReceiveMessage(Buffer* message, uint32_t connection) override;
    bool TestPlayerRelation(int32_t player, int32_t other, uint32_t mask) override;
    GameThing* CreateObject(int32_t player, const String& templateName, const Vector3& position,
                            uint8_t flag) override;
    // Asked of the host (messages 38 and 40); a power takes effect here when the host sends it back.
    void UseSpectrePower(const PowerRecord& power) override;
    void UpgradeHive(GameThing* hive) override;
    void AppendOrder(int32_t player, const uint32_t* ids, int32_t count, const Order& order) override;
    void CancelOrder(int32_t player, const uint32_t* ids, int32_t count, const Order& order) override;
    void SetOrder(int32_t player, const uint32_t* ids, int32_t count, const Order& order) override;
    // What this machine does to its world comes from the host, whoever's it is.
    LimitedLog* LogOfPlayer(int32_t) override { return &mHostLog; }
    void SendOrder(OrderKind kind, const uint32_t* ids, int32_t count, const Order& order);

    // The connection to the host is up: the hello.
    void OnConnected();
    // The host is gone.
    void OnServerDisconnected();

    // The name the host sent last in message 20.
    const std::string& GetScenarioName() const { return mScenarioName; }

private:
    void HandleControl(uint8_t type, Buffer& message);
    void HandleUpdate(uint8_t type, Buffer& message);
    void ReadThingState(Buffer& message);
    void SpawnFromHost(Buffer& message);
    void RemoveFromHost(Buffer& message);
    // A copy of the template with the host's id and owner, put into play; null for an unknown template.
    GameThing* MakeThing(int32_t id, const std::string& templateName, int32_t owner, bool* made);
    void SumLocalCapacities();
    void SendToHost(Buffer* message);

    int32_t mLocalPlayer = -1;
    std::string mScenarioName;
    // The lines about what the host sends.
    LimitedLog mHostLog{"FakeServer", "the host"};
};
