// A game server that answers every question with nothing: tests derive from it and override the
// operations they watch.
#pragma once

#include "core/Buffer.h"
#include "server/GServer.h"

// Gives GServer's operations neutral answers: false, 0, null or no action, with IsServer, Start
// and Broadcast as the exceptions. A derived test double overrides just what it watches and
// inherits the rest. The object lists it hands out come from one member that stays empty.
class StubServer : public GServer
{
public:
    explicit StubServer(World* world = nullptr) : GServer(world) {}
    bool Start() override { return true; }
    void Shutdown() override {}
    void Update(float) override {}
    // True, so code that branches on this takes the path of the deciding machine.
    bool IsServer() override { return true; }
    void RemoveObject(int32_t, uint32_t) override {}
    void SetPlayerName(int16_t, const String&) override {}
    // -1 rather than 0, since 0 could be taken for a real index.
    int32_t GetLocalPlayerIndex() override { return -1; }
    uint32_t GetActivePlayerCount() override { return 0; }
    Spectre* GetLocalSpectre() override { return nullptr; }
    Spectre* GetPlayerSpectre(int32_t) override { return nullptr; }
    // Begin and end must come from the same list: iterators of two different lists may not be
    // compared. As this one is empty, begin equals end and a loop over a player's objects runs
    // zero times.
    PlayerObjectList::iterator GetPlayerObjectsBegin(int32_t) override { return mNoObjects.begin(); }
    PlayerObjectList::iterator GetPlayerObjectsEnd(int32_t) override { return mNoObjects.end(); }
    GameThing* GetNextPlayerObject(int32_t, uint32_t) override { return nullptr; }
    GameThing* GetPreviousPlayerObject(int32_t, uint32_t) override { return nullptr; }
    uint32_t GetPlayerObjectCount(int32_t) override { return 0; }
    // The output pointers are left untouched, here and in the two anima calls below, so a caller
    // sees whatever it had in its variables before.
    uint8_t GetPlayerInfo(int32_t, String*, int32_t*, uint8_t*) override { return 0; }
    const char* GetPlayerName(int32_t) override { return nullptr; }
    uint8_t* GetPlayerSetup(int32_t) override { return nullptr; }
    bool IsPlayerInUse(int32_t) override { return false; }
    void SendObjectCommand(uint32_t, uint8_t) override {}
    void RelayThingMessage(GameThing*, uint32_t, intptr_t, intptr_t) override {}
    bool IsPlayerConnected(int32_t) override { return false; }
    bool IsPlayerSlotUsed(int32_t) override { return false; }
    // The message belongs to the callee, which frees it here. An override that records messages
    // must delete or keep each one, or it leaks.
    void Broadcast(Buffer* message) override { delete message; }
    void ReceiveMessage(Buffer*, uint32_t) override {}
    bool ArePlayersAllied(int32_t, int32_t, uint32_t) override { return false; }
    bool TestPlayerRelation(int32_t, int32_t, uint32_t) override { return false; }
    void GetPlayerAnima(int32_t, float*, float*, float*) override {}
    void GetPlayerAnimaCapacity(int32_t, float*, float*, float*) override {}
    GameThing* GetPlayerHive(int32_t) override { return nullptr; }
    GameThing* CreateObject(int32_t, const String&, const Vector3&, uint8_t) override { return nullptr; }
    int32_t GetPlayerLevel(int32_t) override { return 0; }
    void UseSpectrePower(const PowerRecord&) override {}
    void UpgradeHive(GameThing*) override {}

private:
    PlayerObjectList mNoObjects;
};
