/*
 * Owns the one game server and gives the rest of the program plain functions to reach it. The
 * server is either a RealServer, which decides the game, or a FakeServer on a joining machine.
 * Queries go to whichever exists and return a neutral value when there is none, while changes to
 * the game mostly go through GetDecidingServer and do nothing on a client. The world layer reaches
 * the same server through a link object that InstallServerFacade must register first. Creating a
 * server destroys the previous one, and UpdateServer drives server and network together.
 */
#include "server/ServerFacade.h"

#include <cstring>
#include <functional>
#include <string>

#include "server/ServerContext.h"
#include "core/FatalError.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/Settings.h"
#include "world/InterfaceView.h"
#include "server/FakeServer.h"
#include "server/NetGlue.h"
#include "server/RealServer.h"
#include "server/ScenarioScript.h"
#include "world/GameThing.h"
#include "world/World.h"

// Set by CreateLocalServer or StartJoining, and deleted only by DestroyServer. It is null between
// games, so each use has to allow for that.
GServer* gServer = nullptr;
float gLevelFactorBase = 1.1f;

namespace
{
// The deciding server, or a warning line naming the operation.
RealServer* DecidingOrWarn(const char* operation)
{
    if (RealServer* server = GetDecidingServer())
        return server;
    LogLine("WARNING: ", operation, " called on client");
    return nullptr;
}

// The deciding server without a word when there is none.
RealServer* Deciding()
{
    return GetDecidingServer();
}

// Sends the line to the other machines in a network game and shows it on this one in either case.
// The message is a type byte, a 16-bit player, the text and a closing zero.
void SendTextLine(const std::string& line, int32_t player)
{
    if (IsNetworkGame() && gServer)
    {
        // Type, player and closing zero take 4 bytes, and the rest is for text. A line of 20 gets
        // a capacity of 28 and fits whole; a line of 5000 gets 4096 and is cut to 4092.
        auto* message = new Buffer(static_cast<uint16_t>(std::min<size_t>(line.size() + 8, 4096)));
        message->WriteU8(16);
        const int16_t index = static_cast<int16_t>(player);
        message->Write(2, &index);
        const size_t length = std::min<size_t>(line.size(), message->capacity - 4);
        message->Write(static_cast<uint16_t>(length), line.data());
        message->WriteU8(0);
        // The buffer changes hands here and must not be used or deleted afterwards.
        BroadcastBuffer(message);
    }
    if (InterfaceView* ui = TheServerContext().GetInterfaceView())
        ui->AddScreenMessage(line.c_str(), player);
}
}  // namespace

// Null both without a server and on a client, so one test of the result tells whether this machine
// may change the game.
RealServer* GetDecidingServer()
{
    if (!gServer || !gServer->IsServer())
        return nullptr;
    return dynamic_cast<RealServer*>(gServer);
}

// Takes over the script from the moment of the call, also when it returns false; the caller must
// not delete it. The network is started only for a host, so a single game runs without it.
bool CreateLocalServer(World* world, ScenarioScript* script, bool host, const char* playerName,
                       const char* gameName, int32_t connectPort, int32_t announcePort)
{
    // Owning the script at once means the early return below frees it. A null world or script is
    // refused before DestroyServer, so a running game is left alone in that case.
    std::unique_ptr<ScenarioScript> owned(script);
    if (!world || !owned)
        return false;
    DestroyServer();
    auto* server = new RealServer(world, owned.release());
    // The global is set before Start, so facade calls made during Start and JoinLocalPlayer
    // already reach the new server.
    gServer = server;
    if (!server->Start() || !server->JoinLocalPlayer(1, playerName))
    {
        DestroyServer();
        return false;
    }
    // The local server is complete before the network opens. If either network step fails,
    // DestroyServer takes down both.
    if (host && (!gnet::startup(playerName, gameName) || !gnet::host(connectPort, announcePort)))
    {
        DestroyServer();
        return false;
    }
    return true;
}

namespace
{
// The joining machine's server, then the connection to the host; the join goes on through the
// network's events and the host's messages while the frames run.
bool StartJoining(World* world, const String& playerName, const std::function<bool()>& connect)
{
    DestroyServer();
    auto* server = new FakeServer(world);
    gServer = server;
    // The steps run in this order and stop at the first failure. DestroyServer then also closes a
    // network that was already started.
    if (!server->Start() || !gnet::startup(playerName.CStr(), "") || !connect())
    {
        DestroyServer();
        return false;
    }
    return true;
}
}  // namespace

bool CreateClientServer(World* world, const String& hostAddress, const String& playerName,
                        int32_t connectPort, int32_t announcePort)
{
    // Tested before StartJoining, which would first end the running game.
    if (!world)
        return false;
    return StartJoining(world, playerName,
                        [&] { return gnet::join(hostAddress.CStr(), connectPort, announcePort); });
}

bool CreateClientServerFromList(World* world, const String& playerName, int32_t foundGameIndex)
{
    if (!world)
        return false;
    return StartJoining(world, playerName, [&] { return gnet::join_found_game(foundGameIndex); });
}

// May be called at any time, also with no server; the creators use it both to clear the way and to
// undo a failed start.
void DestroyServer()
{
    if (gServer)
    {
        // The pointer is still set during Shutdown and the destructor, so facade calls made from
        // there find the server. It is cleared only afterwards, and the network closes last.
        gServer->Shutdown();
        delete gServer;
        gServer = nullptr;
    }
    gnet::shutdown();
}

// The server steps first and the network is served after it. Without a server neither is touched.
void UpdateServer(float seconds)
{
    if (!gServer)
        return;
    gServer->Update(seconds);
    gnet::update();
}

Spectre* GetLocalSpectre()
{
    return gServer ? gServer->GetLocalSpectre() : nullptr;
}

GameThing* GetPlayerHive(int32_t player)
{
    return gServer ? gServer->GetPlayerHive(player) : nullptr;
}

GameThing* GetNextPlayerObject(int32_t player, uint32_t id)
{
    return gServer ? gServer->GetNextPlayerObject(player, id) : nullptr;
}

GameThing* GetPreviousPlayerObject(int32_t player, uint32_t id)
{
    return gServer ? gServer->GetPreviousPlayerObject(player, id) : nullptr;
}

// Without a server the result is 0 and the out-parameters are left as they were, so callers must
// test the result before reading them.
uint8_t GetPlayerInfo(int32_t n, String* name, int32_t* index, uint8_t* open)
{
    return gServer ? gServer->GetPlayerInfo(n, name, index, open) : 0;
}

// Returns null without a server, so the result cannot be passed on as a text unchecked.
const char* GetPlayerName(int32_t player)
{
    return gServer ? gServer->GetPlayerName(player) : nullptr;
}

uint8_t* GetPlayerSetup(int32_t player)
{
    return gServer ? gServer->GetPlayerSetup(player) : nullptr;
}

bool IsPlayerInUse(int32_t player)
{
    return gServer && gServer->IsPlayerInUse(player);
}

bool IsPlayerSlotUsed(int32_t player)
{
    return gServer && gServer->IsPlayerSlotUsed(player);
}

bool IsPlayerConnected(int32_t player)
{
    return gServer && gServer->IsPlayerConnected(player);
}

bool TestPlayerRelation(int32_t player, int32_t other, uint32_t mask)
{
    return gServer && gServer->TestPlayerRelation(player, other, mask);
}

// Turns the server's factor into a multiplier: 0.25 becomes 1.25. Without a server the multiplier
// is 1, which changes nothing.
float GetPlayerLevelBonus(int32_t player)
{
    return gServer ? gServer->GetPlayerLevelFactor(player) + 1.0f : 1.0f;
}

uint32_t GetGameOutcome()
{
    return gServer ? gServer->GetOutcome() : 0;
}

// Writes nothing when there is no server, so callers should set the three values beforehand.
// GetPlayerAnimaCapacity behaves the same way.
void GetPlayerAnima(int32_t player, float* a, float* b, float* c)
{
    if (gServer)
        gServer->GetPlayerAnima(player, a, b, c);
}

void GetPlayerAnimaCapacity(int32_t player, float* a, float* b, float* c)
{
    if (gServer)
        gServer->GetPlayerAnimaCapacity(player, a, b, c);
}

// Despite the name, the three values go to SpendPlayerAnima as amounts. False can mean that the
// server refused or that this machine does not decide.
bool SetPlayerAnimaValues(int32_t player, float a, float b, float c)
{
    RealServer* server = Deciding();
    return server && server->SpendPlayerAnima(player, a, b, c);
}

void IncreasePlayerAnima(int32_t player, float amount, int32_t kind)
{
    if (RealServer* server = DecidingOrWarn("IncreasePlayerAnima"))
        server->IncreasePlayerAnima(player, amount, kind);
}

void RefreshPlayerObjects(int32_t player)
{
    if (RealServer* server = Deciding())
        server->RefreshPlayerObjects(player);
}

void SendObjectCommand(uint32_t id, uint8_t command)
{
    // An id whose thing is no longer in the world is dropped here, before the server sees the
    // command.
    if (!gServer || !gServer->GetWorld() || !gServer->GetWorld()->FindThing(static_cast<int32_t>(id)))
        return;
    gServer->SendObjectCommand(id, command);
}

void UseSpectrePower(const PowerRecord& power)
{
    if (gServer)
        gServer->UseSpectrePower(power);
}

void UpgradeHive(GameThing* hive)
{
    if (gServer && hive)
        gServer->UpgradeHive(hive);
}

// The change is made on the deciding server first and then told to the other machines; on a client
// the call does nothing.
void SetObjectOwner(uint32_t id, int32_t player)
{
    RealServer* server = Deciding();
    if (!server)
        return;
    server->SetObjectOwner(id, player);
    if (IsNetworkGame())
    {
        // Type byte 101 and two 32-bit fields, 9 bytes of the 32.
        auto* message = new Buffer(32);
        message->WriteU8(101);
        const uint32_t fields[2] = {id, static_cast<uint32_t>(player)};
        message->Write(sizeof(fields), fields);
        BroadcastBuffer(message);
    }
}

// Works like SetObjectOwner: applied here first, then broadcast as type byte 102 with both players
// and the relation word, 13 bytes in all. The word is passed on unchanged.
void SetPlayerAlliance(int32_t a, int32_t b, uint32_t word)
{
    RealServer* server = Deciding();
    if (!server)
        return;
    server->SetPlayerAlliance(a, b, word);
    if (IsNetworkGame())
    {
        auto* message = new Buffer(32);
        message->WriteU8(102);
        const uint32_t fields[3] = {static_cast<uint32_t>(a), static_cast<uint32_t>(b), word};
        message->Write(sizeof(fields), fields);
        BroadcastBuffer(message);
    }
}

void SetPlayerSetup(int32_t player, const uint8_t* block)
{
    if (RealServer* server = Deciding())
        server->SetPlayerSetup(player, block);
}

void EliminatePlayer(int32_t player)
{
    if (RealServer* server = Deciding())
        server->EliminatePlayer(player);
}

void ApplyPlayerObjectTable(int32_t player)
{
    if (RealServer* server = Deciding())
        server->ApplyPlayerObjectTable(player);
}

// A machine that does not decide answers true, so a client is not held up by this test; name and
// player are then left unset.
bool AreAllPlayersReady(String* name, int* player)
{
    RealServer* server = Deciding();
    return !server || server->AreAllPlayersReady(name, player);
}

void SendToPlayer(int32_t player, Buffer* message)
{
    if (RealServer* server = Deciding())
        server->SendToPlayer(player, message);
}

// False also when this machine does not decide, in which case nothing has been written.
bool WritePlayerTables(std::ostream& file)
{
    RealServer* server = Deciding();
    return server && server->WritePlayerTables(file);
}

bool ReadPlayerTables(std::istream& file)
{
    RealServer* server = Deciding();
    return server && server->ReadPlayerTables(file);
}

bool SaveScriptingState(std::ostream& file)
{
    RealServer* server = DecidingOrWarn("SaveScriptingState");
    return server && server->SaveScriptingState(file);
}

// Takes ownership. On a client the process is freed when the parameter goes out of scope, after
// the warning.
void QueueProcess(std::unique_ptr<ScriptProcess> process)
{
    if (RealServer* server = GetDecidingServer())
        server->QueueProcess(std::move(process));
    else
        LogLine("WARNING: Scripting QueueProcess called on client");
}

// Null means there is no deciding server, and `changed` is then not written. The map belongs to
// the server's side, so the pointer must not be kept past DestroyServer.
const std::map<int32_t, std::string>* GetScriptObjectives(uint8_t* changed)
{
    RealServer* server = Deciding();
    return server ? server->GetScriptObjectives(changed) : nullptr;
}

// Builds the line as name, " : " and text, so the name is part of the text itself. Without
// settings the line starts with the separator.
void SendChatMessage(const char* text)
{
    if (!text)
        return;
    const Settings* settings = TheServerContext().mSettings;
    std::string line = settings ? settings->PlayerName : "";
    line += " : ";
    line += text;
    SendTextLine(line, GetLocalPlayerIndex());
}

void BroadcastText(const char* text)
{
    if (text)
        SendTextLine(text, GetLocalPlayerIndex());
}

void LeaveNetworkGame()
{
    if (RealServer* server = DecidingOrWarn("LeaveNetworkGame"))
        server->LeaveNetworkGame();
}

void RemoveOpenPlayerSlots()
{
    if (RealServer* server = DecidingOrWarn("RemoveOpenPlayerSlots"))
        server->RemoveOpenPlayerSlots();
}

// Goes by its effect, not its name: the text becomes the local player's name. It works on a client
// as well, but only in a network game.
void SendPlayerText(const char* text)
{
    if (!IsNetworkGame() || !gServer || !text)
        return;
    gServer->SetPlayerName(static_cast<int16_t>(gServer->GetLocalPlayerIndex()), String(text));
}

void SendToObjectsInRadiusEverywhere(const Vector3& centre, float radius, uint32_t message, intptr_t payload,
                                     intptr_t extra)
{
    // Uses the silent lookup and then writes its own warning, so a client logs one line and sends
    // nothing.
    RealServer* server = Deciding();
    if (!server)
    {
        LogLine("WARNING: SendToObjectsInRadiusEverywhere called on client");
        return;
    }
    server->SendToObjectsInRadiusEverywhere(centre, radius, message, payload, extra);
}

void SendScaledDamageToObjects(const Vector3& centre, float innerRadius, float outerRadius, int32_t damage,
                               uint32_t attackerId, uint8_t includeAttacker)
{
    RealServer* server = Deciding();
    if (!server)
    {
        LogLine("WARNING: SendScaledDamageToObjects called on client");
        return;
    }
    server->SendScaledDamageToObjects(centre, innerRadius, outerRadius, damage, attackerId, includeAttacker);
}

namespace
{
// The server's answers to the world, installed by InstallServerFacade.
class FacadeLink final : public ServerLink
{
public:
    bool HasServer() override { return gServer != nullptr; }
    World* GetServerWorld() override { return gServer ? gServer->GetWorld() : nullptr; }

    // Compares the worlds first, so that tearing down some other world does not make the server
    // forget the objects of its own.
    void ForgetWorldThings(World* world) override
    {
        if (gServer && gServer->GetWorld() == world)
            gServer->ForgetObjects();
    }

    bool ArePlayersAllied(int32_t a, int32_t b, uint32_t mask) override
    {
        return gServer && gServer->ArePlayersAllied(a, b, mask);
    }

    // Takes ownership of the message. That is why it is deleted here when there is no server to
    // pass it to.
    void BroadcastBuffer(Buffer* message) override
    {
        if (!gServer)
        {
            delete message;
            FatalError("GServer Connection Invalid");
        }
        gServer->Broadcast(message);
    }

    // Sends what another machine needs to identify and fill in a thing: type byte 1, id, template
    // name with its closing zero, owner, and then the thing's state. Outside a network game it
    // does nothing.
    void BroadcastObjectState(GameThing* thing) override
    {
        if (!thing || !IsNetworkGame() || !gServer)
            return;
        auto* message = new Buffer(4096);
        message->WriteU8(1);
        const uint32_t id = static_cast<uint32_t>(thing->GetId());
        message->Write(4, &id);
        message->Write(static_cast<uint16_t>(thing->mName.Length() + 1), thing->mName.CStr());
        const uint32_t owner = static_cast<uint32_t>(thing->GetPlayerId());
        message->Write(4, &owner);
        // The thing appends its own state to the buffer, so this must come after the fixed fields
        // and before the broadcast.
        thing->HandleMessage(ThingMsgWriteState, message, 0);
        BroadcastBuffer(message);
    }

    GameThing* CreateObject(int32_t player, const String& templateName, const Vector3& position, uint8_t flag) override
    {
        return gServer ? gServer->CreateObject(player, templateName, position, flag) : nullptr;
    }

    int32_t GetActivePlayerCount() override
    {
        return gServer ? static_cast<int32_t>(gServer->GetActivePlayerCount()) : 0;
    }

    int32_t GetLocalPlayerIndex() override
    {
        return gServer ? gServer->GetLocalPlayerIndex() : 0;
    }

    int32_t GetPlayerObjectCount(int32_t player) override
    {
        return gServer ? static_cast<int32_t>(gServer->GetPlayerObjectCount(player)) : 0;
    }

    // An iterator has no neutral value to return, unlike the counts and pointers above, so a
    // missing server is fatal here. Callers should ask HasServer first.
    PlayerObjectList::iterator GetPlayerObjectsBegin(int32_t player) override
    {
        if (!gServer)
            FatalError("GServer Connection Invalid");
        return gServer->GetPlayerObjectsBegin(player);
    }

    PlayerObjectList::iterator GetPlayerObjectsEnd(int32_t player) override
    {
        if (!gServer)
            FatalError("GServer Connection Invalid");
        return gServer->GetPlayerObjectsEnd(player);
    }

    Spectre* GetPlayerSpectre(int32_t player) override
    {
        return gServer ? gServer->GetPlayerSpectre(player) : nullptr;
    }

    void IncrementPlayerCounter1(int32_t player) override
    {
        if (RealServer* server = Deciding())
            server->IncrementPlayerCounter1(player);
    }

    void IncrementPlayerCounter2(int32_t player) override
    {
        if (RealServer* server = Deciding())
            server->IncrementPlayerCounter2(player);
    }

    bool IsNetworkGame() override
    {
        return gnet::is_network_game();
    }

    // True with no server at all, where GetDecidingServer returns null. A true answer therefore
    // does not promise a server to call.
    bool IsServer() override
    {
        return gServer == nullptr || gServer->IsServer();
    }

    void PostThingMessage(GameThing* thing, uint32_t message, intptr_t payload, intptr_t extra) override
    {
        if (gServer)
            gServer->PostThingMessage(thing, message, payload, extra);
    }

    void QueueThingEvent(const GameThing* thing, int32_t slot, int32_t argument0, int32_t argument1) override
    {
        // Most things have no handler in the slot: that answer is the cheaper one to find.
        const int32_t function = thing ? thing->GetScriptSlot(slot) : -1;
        // A negative slot value means no handler, and a null thing is treated the same way.
        if (function < 0)
            return;
        RealServer* server = Deciding();
        // The event is only queued here, with the function's index and its two arguments; the
        // handler does not run inside this call.
        if (server && server->GetScript())
            server->GetScript()->QueueHandler(function, argument0, argument1);
    }

    void RelayThingMessage(GameThing* thing, uint32_t message, intptr_t payload, intptr_t extra) override
    {
        if (gServer)
            gServer->RelayThingMessage(thing, message, payload, extra);
    }

    // Needs only some server, not the deciding one, so a client's request also reaches its own
    // server object.
    void RemoveObject(uint32_t first, uint32_t id) override
    {
        if (gServer)
            gServer->RemoveObject(static_cast<int32_t>(first), id);
    }

    GameThing* SpawnObject(int32_t player, GameThing* prototype, const Vector3* position, uint8_t flag) override
    {
        RealServer* server = Deciding();
        // The position comes as a pointer and is required like the prototype; without either no
        // object is made.
        if (!server || !prototype || !position)
            return nullptr;
        return server->SpawnObject(player, prototype, *position, flag);
    }

    // The new script is handed out before it is read, so the caller receives and owns it even when
    // this returns false. After a failed read it is a cleared script, not a null pointer.
    bool ReadScenarioScript(std::istream& file, int32_t scriptValue, ScenarioScript** scriptOut) override
    {
        auto* script = new ScenarioScript();
        *scriptOut = script;
        return script->ReadFromKst(file, scriptValue);
    }
};

// One object without state of its own serves the whole program; each call looks at gServer afresh,
// so it outlasts any number of servers.
FacadeLink gFacadeLink;
}  // namespace

// Has to run before world code asks for the server, since the link is its way to the answers
// above. Once is enough, as changing servers does not change the link.
void InstallServerFacade()
{
    InstallServerLink(&gFacadeLink);
}
