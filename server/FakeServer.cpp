/*
 * Runs a joining machine's side of a network game: requests go to the host as numbered messages,
 * and the host's messages decide which things exist here and who owns them. ReceiveMessage reads
 * the type byte and passes types below 32 to HandleControl, mainly joining, loading and setup, and
 * types 64 to 127 to HandleUpdate, mainly changes during play. MakeThing clones things under the
 * host's ids and enters them in their owner's player record; the removal methods take them off its
 * list again. The records, mLocalPlayer and the game state are shared by all these paths, while
 * Update advances the world between messages.
 */
#include "server/FakeServer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/GameState.h"
#include "core/GameStateMachine.h"
#include "core/LoadingProgress.h"
#include "core/String.h"
#include "core/StringTable.h"
#include "server/MessageFields.h"
#include "server/NetGlue.h"
#include "server/PlayerRecord.h"
#include "server/PowerRecord.h"
#include "server/ServerContext.h"
#include "server/ServerFacade.h"
#include "server/ThingUpdates.h"
#include "terrain/DayNightCycle.h"
#include "terrain/Terrain.h"
#include "world/Actor.h"
#include "world/Brain.h"
#include "world/CollisionDetector.h"
#include "world/Fountain.h"
#include "world/GameThing.h"
#include "world/InterfaceView.h"
#include "world/Spectre.h"
#include "world/ThingMessage.h"
#include "world/VObject.h"
#include "world/VObject.h"
#include "world/World.h"

using msgfields::Read;
using msgfields::ReadCString;
using msgfields::Write;

// Set when the host goes away while an end screen or mission end is showing. The next Update then
// closes the network, and the screen stays instead of giving way to an error.
bool gDisconnectPending = false;

namespace
{
// The kind bit by which MakeThing knows the thing whose id belongs in hiveId.
constexpr uint32_t kHiveKind = 0x80;
constexpr size_t kTemplateNameLength = 100;

InterfaceView* Interface()
{
    return TheServerContext().GetInterfaceView();
}

void SetGameState(int state)
{
    // Without a state machine the request is dropped, and CurrentState answers 0.
    if (GameStateMachine* machine = TheServerContext().mStateMachine)
        machine->SetState(state, true);
}

int CurrentState()
{
    GameStateMachine* machine = TheServerContext().mStateMachine;
    return machine ? machine->GetState() : 0;
}

bool IsPlayerObject(const GameThing* thing)
{
    return thing->IsKind(ThingKind::Building | ThingKind::Creature);
}

// The scenario a host names may only be a file of the scenario folder.
bool IsPlainScenarioName(const std::string& name)
{
    // The shortest name that passes is one character and the four of the ending; the upper bound
    // leaves room for the terminating zero in mScenario.
    if (name.size() < 5 || name.size() >= sizeof(GameSetup::mScenario))
        return false;
    // A separator, a colon or two dots in a row could lead out of the folder.
    if (name.find_first_of("/\\:") != std::string::npos || name.find("..") != std::string::npos)
        return false;
    // Compared in lower case, so Valley.KST passes too. The lambda takes an unsigned char because
    // tolower is undefined for negative values other than EOF, which a plain char above 127 may
    // become.
    std::string tail = name.substr(name.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
    return tail == ".kst";
}
}  // namespace

FakeServer::FakeServer(World* world) : RecordServer(world)
{
    gDisconnectPending = false;
}

bool FakeServer::Start()
{
    return mWorld != nullptr;
}

// The methods here pass a newly made Buffer and do not touch or delete it afterwards.
void FakeServer::SendToHost(Buffer* message)
{
    gnet::send_to_server(message);
}

// Opens the exchange with a type 23. The host's message of the same number brings its version, and
// HandleControl answers that with the player's name.
void FakeServer::OnConnected()
{
    auto* hello = new Buffer(32);
    hello->WriteU8(23);
    SendToHost(hello);
}

void FakeServer::OnServerDisconnected()
{
    mHostLog.Flush();
    const int state = CurrentState();
    if (state == EndGameScreenA || state == EndGameScreenB || state == MissionEndA || state == MissionEndB)
    {
        gDisconnectPending = true;
        return;
    }
    // The text is stored before the state changes, so it is in place when the error screen starts.
    TheServerContext().mErrorText = GetLocalizedString("ServerDisconnected");
    SetGameState(ErrorScreen);
}

void FakeServer::Update(float seconds)
{
    // Stands before the pause test, so a lost connection is closed even while the game is paused
    // or there is no world.
    if (gDisconnectPending)
    {
        gnet::shutdown();
        gDisconnectPending = false;
    }
    if (!mWorld || TheServerContext().mPaused)
        return;
    // A long gap between calls is cut to kLongestStepSeconds; the time beyond it is dropped, not
    // made up in later steps.
    float dt = std::min(seconds, kLongestStepSeconds);
    TickLocalViewAndTerrain(dt);
    if (InterfaceView* ui = Interface())
        ui->TickMapGrid(dt);
    mWorld->BroadcastMessage(ThingMsgClientTick, &dt, 0);
    mWorld->Update(dt);
    // Contacts are decided by the host; the table serves this machine's queries.
    mWorld->GetCollisionDetector()->Rebuild();
}

// Clears what the owner's record holds of the thing before the world removes it. The thing must be
// off the objects list before SumLocalCapacities runs, since that adds up whatever the list still
// holds. An unknown id does nothing.
void FakeServer::RemoveObject(int32_t, uint32_t id)
{
    GameThing* thing = FindThingById(id);
    if (!thing)
        return;
    const int32_t ownerIndex = thing->GetPlayerId();
    ClientPlayerRecord* owner = GetRecord(ownerIndex);
    if (owner && IsPlayerObject(thing))
    {
        owner->objects.remove(thing);
        if (owner->hiveId == id)
        {
            owner->hiveId = 0;
            if (InterfaceView* ui = Interface())
                ui->MarkDirty();
        }
        RecomputeLevel(ownerIndex);
    }
    if (owner && owner->spectreId == id)
        owner->spectreId = 0;
    if (ownerIndex == mLocalPlayer && thing->IsKind(ThingKind::Spectre | ThingKind::Building))
        SumLocalCapacities();
    mWorld->RemoveThing(thing);
}

void FakeServer::SetPlayerName(int16_t player, const String& name)
{
    const char* text = name.CStr();
    auto* message = new Buffer(static_cast<uint16_t>(std::min<size_t>(std::strlen(text), 60) + 4));
    message->WriteU8(26);
    Write(*message, player);
    msgfields::WriteCString(*message, text);
    SendToHost(message);
}

uint8_t FakeServer::GetPlayerInfo(int32_t n, String* name, int32_t* index, uint8_t* open)
{
    // Every caller on this machine asks by player number, as on the host.
    const ClientPlayerRecord* record = GetRecord(n);
    if (!record || !record->active)
        return 0;
    // Each of the three out-pointers may be null. For a player who is not active none of them is
    // written.
    if (name)
        *name = String(record->name);
    if (index)
        *index = static_cast<int32_t>(record->index);
    if (open)
        *open = record->flag;
    return 1;
}

// The bytes come from message 9, and the answer is null until setupValid is set. The pointer leads
// into the record itself, so a later message 9 changes what the caller sees through it.
uint8_t* FakeServer::GetPlayerSetup(int32_t player)
{
    ClientPlayerRecord* record = GetRecord(player);
    return record && record->setupValid ? record->setup.data() : nullptr;
}

void FakeServer::SendObjectCommand(uint32_t id, uint8_t command)
{
    auto* message = new Buffer(kObjectCommandBytes);
    message->WriteU8(41);
    Write(*message, id);
    Write(*message, command);
    SendToHost(message);
}

void FakeServer::RelayThingMessage(GameThing* thing, uint32_t message, intptr_t payload, intptr_t extra)
{
    if (!thing)
        return;
    Broadcast(ThingMessageBuffer(*thing, message, payload, extra));
}

bool FakeServer::IsPlayerSlotUsed(int32_t player)
{
    ClientPlayerRecord* record = GetRecord(player);
    return record && record->active;
}

// Takes over the message: its bytes are copied behind a type byte of 33, the original is deleted
// and the copy goes to the host. The caller must not use the pointer again.
void FakeServer::Broadcast(Buffer* message)
{
    if (!message)
        return;
    const uint16_t length = message->GetLength();
    // Lengths are 16 bits wide. A message of 20 bytes becomes 21, while one of 0xFFFF bytes gives
    // up its last byte to make room for the type.
    auto* wrapped = new Buffer(static_cast<uint16_t>(std::min<int>(length + 1, 0xFFFF)));
    wrapped->WriteU8(33);
    wrapped->Write(static_cast<uint16_t>(std::min<int>(length, 0xFFFE)), message->GetData());
    delete message;
    SendToHost(wrapped);
}

bool FakeServer::TestPlayerRelation(int32_t player, int32_t other, uint32_t mask)
{
    return ArePlayersAllied(player, other, mask);
}

// Only asks. A thing appears here when the host announces one, so the caller gets null even if the
// host agrees, and must not take null for a refusal. The last parameter is not sent.
GameThing* FakeServer::CreateObject(int32_t player, const String& templateName, const Vector3& position, uint8_t)
{
    const size_t length = std::min<size_t>(std::strlen(templateName.CStr()), 200);
    auto* message = new Buffer(static_cast<uint16_t>(length + 27));
    message->WriteU8(39);
    Write(*message, static_cast<uint32_t>(player));
    msgfields::WriteCString(*message, templateName.CStr());
    Write(*message, position.x);
    Write(*message, position.y);
    Write(*message, position.z);
    SendToHost(message);
    return nullptr;
}

// Builds the three sums anew from zero, so it can run after any change without counting a thing
// twice. Two buildings with 100 of the first anima and a spectre with 50 give 250, however often
// it is called.
void FakeServer::SumLocalCapacities()
{
    ClientPlayerRecord* record = GetRecord(mLocalPlayer);
    if (!record)
        return;
    record->animaCapacity = {0.0f, 0.0f, 0.0f};
    // Both kinds are needed: the sum is of buildings only, and the cast is right only for a
    // VObject. A building that answers null for its store adds nothing.
    for (GameThing* thing : record->objects)
        if (thing->IsKind(ThingKind::Building) && thing->IsKind(ThingKind::VObject))
            if (const float* capacity = static_cast<VObject*>(thing)->GetAnimaStoreCapacity())
                for (size_t k = 0; k < 3; ++k)
                    record->animaCapacity[k] += capacity[k];
    if (Spectre* spectre = GetLocalSpectre())
    {
        record->animaCapacity[0] += spectre->mAnimaCapacities.x;
        record->animaCapacity[1] += spectre->mAnimaCapacities.y;
        record->animaCapacity[2] += spectre->mAnimaCapacities.z;
    }
    if (InterfaceView* ui = Interface())
        ui->MarkDirty();
}

// Finds the thing with this id or clones it from the named prototype. made is true only for a
// fresh clone, which the caller must still fill in and add to the world. A thing found by id comes
// back untouched, even if the template or owner given differs. Null means that nothing could be
// found or made.
GameThing* FakeServer::MakeThing(int32_t id, const std::string& templateName, int32_t owner, bool* made)
{
    *made = false;
    if (!mWorld)
        return nullptr;
    if (GameThing* existing = mWorld->FindThing(id))
        return existing;
    GameThing* prototype = mWorld->FindPrototype(templateName.c_str());
    if (!prototype || id == 0)
        return nullptr;
    GameThing* thing = prototype->Clone();
    if (!thing)
        return nullptr;
    thing->SetPlayerId(owner);
    int32_t newId = id;
    // The clone takes the host's id in place of one of its own, so later messages that name the id
    // reach this thing.
    thing->HandleMessage(ThingMsgSetId, &newId, 0);
    *made = true;
    if (ClientPlayerRecord* record = GetRecord(owner))
    {
        if (IsPlayerObject(thing))
            record->objects.push_back(thing);
        if (thing->IsKind(ThingKind::Spectre))
            record->spectreId = static_cast<uint32_t>(id);
        if (thing->IsKind(kHiveKind))
            record->hiveId = static_cast<uint32_t>(id);
    }
    return thing;
}

// Listens only to connection -1 and drops what comes from any other. Nothing here deletes the
// message, so it stays with the caller.
void FakeServer::ReceiveMessage(Buffer* message, uint32_t connection)
{
    if (!message || !message->data || connection != static_cast<uint32_t>(-1))
        return;
    // From the error screen on the host's messages have no effect; otherwise a late message 4
    // would carry the player back into play.
    if (CurrentState() == ErrorScreen)
    {
        mHostLog.Line("RECEIVED MESSAGE WHILE IN ERROR STATE!");
        return;
    }
    message->Rewind();
    uint8_t type = 0;
    if (!Read(*message, type))
        return;
    // The type byte has been consumed, so the handlers begin at the first field. Types 32 to 63
    // and those from 128 up are dropped without a log line.
    if (type < 32)
        HandleControl(type, *message);
    else if (type >= 64 && type < 128)
        HandleUpdate(type, *message);
}

// The fields are id, template name and owner, followed by the state, which the thing reads from
// the same buffer. They must therefore be read in this order and in full before ThingMsgReadState
// is sent.
void FakeServer::ReadThingState(Buffer& message)
{
    uint32_t id = 0;
    uint32_t owner = 0;
    std::string name;
    if (!Read(message, id) || !ReadCString(message, name, kTemplateNameLength) || !Read(message, owner))
        return;
    bool made = false;
    GameThing* thing = MakeThing(static_cast<int32_t>(id), name, static_cast<int32_t>(owner), &made);
    if (!thing)
    {
        mHostLog.Line("FakeServer: no template \"", name, "\" for thing ", static_cast<int32_t>(id));
        return;
    }
    // Only this machine's avatar is steered here; the host moves everything else.
    const bool ours = thing == GetLocalSpectre();
    if (!made)
    {
        // A thing this machine already has takes the host's state (a grown hive, a level the host drew)
        // and follows the host from now on; one it has let go of stays gone (the state would make it
        // active again while it waits to be deleted).
        if (!ours && thing->IsActive())
        {
            thing->HandleMessage(ThingMsgReadState, &message, 0);
            thing->HandleMessage(ThingMsgArrived, nullptr, 0);
        }
        return;
    }
    // The state goes in before AddThing, so the world receives a thing that is already filled in.
    thing->HandleMessage(ThingMsgReadState, &message, 0);
    mWorld->AddThing(thing);
    RecomputeLevel(static_cast<int32_t>(owner));
    // Asked again rather than taken from ours, which was worked out before the thing was in the
    // world.
    if (thing != GetLocalSpectre())
        thing->HandleMessage(ThingMsgArrived, nullptr, 0);
}


// Makes a thing from a template and a position alone, where ReadThingState brings a whole state. A
// thing this machine already has is left exactly as it is.
void FakeServer::SpawnFromHost(Buffer& message)
{
    uint32_t id = 0;
    uint32_t owner = 0;
    std::string name;
    Vector3 position{0.0f, 0.0f, 0.0f};
    if (!Read(message, id) || !ReadCString(message, name, kTemplateNameLength) || !Read(message, owner) ||
        !Read(message, position.x) || !Read(message, position.y) || !Read(message, position.z))
        return;
    const int state = CurrentState();
    // While loading, each complete spawn message moves the bar on by a fifth and stops at full:
    // 0.5 becomes 0.7, and 0.9 becomes 1.0. The message counts even if no thing comes of it.
    if (state == ClientLoading || state == ServerScenarioLoad)
    {
        int stage = 0;
        float fraction = 0.0f;
        GetLoadingProgress(&stage, &fraction);
        SetLoadingProgress(stage, std::min(1.0f, fraction + 0.2f));
    }
    bool made = false;
    GameThing* thing = MakeThing(static_cast<int32_t>(id), name, static_cast<int32_t>(owner), &made);
    if (!thing || !made)
        return;
    thing->SetPosition(position);
    mWorld->AddThing(thing);
    // Sent last of the three steps, so whatever answers it finds the thing at its position and in
    // the world.
    thing->HandleMessage(ThingMsgSpawned, nullptr, 0);
    if (gnet::tracing())
        LogLine("Thing ", id, " (", name, ") of player ", owner, " made as the host said");
    // The avatar of this machine is steered here; everything else follows the host.
    const bool ours = static_cast<int32_t>(owner) == mLocalPlayer && thing->IsKind(ThingKind::Spectre);
    // Until this machine has its avatar, nothing spawned is sent ThingMsgArrived here.
    if (GetLocalSpectre() && !ours)
        thing->HandleMessage(ThingMsgArrived, nullptr, 0);
    RecomputeLevel(static_cast<int32_t>(owner));
    if (static_cast<int32_t>(owner) == mLocalPlayer && thing->IsKind(ThingKind::Spectre | ThingKind::Building))
        SumLocalCapacities();
}

void FakeServer::RemoveFromHost(Buffer& message)
{
    uint32_t id = 0;
    uint8_t kind = 0;
    if (!Read(message, id) || !Read(message, kind))
        return;
    GameThing* thing = FindThingById(id);
    if (thing)
    {
        if (ClientPlayerRecord* owner = GetRecord(thing->GetPlayerId()))
            if (IsPlayerObject(thing))
                owner->objects.remove(thing);
        // The owner's list holds plain pointers, so the thing had to leave it before this call.
        mWorld->RemoveThing(thing);
        // Kind 1 has the world delete its removed things now. The pointer may be dead after this,
        // which is why the interface below is told by id; it is told even when the id was unknown.
        if (kind == 1)
            mWorld->DeleteRemovedThings(true);
    }
    if (InterfaceView* ui = Interface())
        ui->OnObjectChanged(id);
}

void FakeServer::HandleControl(uint8_t type, Buffer& message)
{
    ServerContext& game = TheServerContext();
    switch (type)
    {
    case 1: ReadThingState(message); break;
    case 4:
    {
        float exponent = 0.0f;
        float timeOfDay = 0.0f;
        // Both values are read before either is used, so a message cut short changes nothing and
        // does not start play.
        if (!Read(message, exponent) || !Read(message, timeOfDay))
            break;
        gLevelFactorBase = exponent;
        if (game.mTerrain)
            if (DayNightCycle* cycle = game.mTerrain->GetDayNightCycle())
                cycle->SetTime(timeOfDay);
        SetGameState(PlayMultiplayer);
        break;
    }
    case 6:
    {
        uint32_t index = 0;
        // A number out of range leaves the old player in place. mLocalPlayer decides which avatar
        // and capacities count as this machine's own.
        if (Read(message, index) && index < static_cast<uint32_t>(kPlayerCount))
            mLocalPlayer = static_cast<int32_t>(index);
        break;
    }
    case 7:
    {
        uint8_t count = 0;
        if (!Read(message, count))
            break;
        // Marks the others as not in use until the list below names them. The local player is
        // spared and stays in use even if the list leaves it out.
        for (ClientPlayerRecord& record : mRecords)
            if (static_cast<int32_t>(record.index) != mLocalPlayer)
                record.inUse = 0;
        // An entry that cannot be read ends the list, and those before it stand. An index without
        // a record is skipped only after its fields are read, so the next entry still begins at
        // the right byte.
        for (uint8_t i = 0; i < count && i < kPlayerCount; ++i)
        {
            uint32_t index = 0;
            uint8_t open = 0;
            std::string name;
            if (!Read(message, index) || !Read(message, open) ||
                !ReadCString(message, name, ClientPlayerRecord::kNameSize - 1))
                break;
            ClientPlayerRecord* record = GetRecord(static_cast<int32_t>(index));
            if (!record)
                continue;
            record->active = 1;
            record->inUse = 1;
            record->flag = open;
            // A host of another make may send any bytes: they are shown only as a name may be.
            name = ShowablePlayerName(name.c_str(), index, ClientPlayerRecord::kNameSize - 1);
            // Clearing the array first leaves the terminating zero behind the copied bytes.
            std::memset(record->name, 0, sizeof(record->name));
            std::memcpy(record->name, name.c_str(), name.size());
            // Each list puts the relations of the players it names back to 1, so what message 102
            // set for them lasts only until the next list.
            record->relation.fill(1);
        }
        break;
    }
    case 9:
    {
        uint16_t player = 0;
        ClientPlayerRecord* record = Read(message, player) ? GetRecord(player) : nullptr;
        if (record && message.Read(GServer::kSetupBytes, record->setup.data()))
            record->setupValid = 1;
        break;
    }
    case 10:
    {
        // The host gets its 28 before the state changes; message 81 is answered in the same way.
        auto* reply = new Buffer(1);
        reply->WriteU8(28);
        SendToHost(reply);
        SetGameState(EndGameScreenA);
        break;
    }
    case 14:
    {
        uint32_t player = 0;
        const char* name = Read(message, player) ? GetPlayerName(static_cast<int32_t>(player)) : nullptr;
        if (name)
            if (InterfaceView* ui = Interface())
                ui->AddScreenMessage(GetLocalizedString("PlayerDropped", name));
        break;
    }
    case 16:
    {
        int16_t player = 0;
        std::string text;
        if (Read(message, player) && ReadCString(message, text, 255))
            if (InterfaceView* ui = Interface())
                ui->AddScreenMessage(text.c_str(), player);
        break;
    }
    case 17: SpawnFromHost(message); break;
    case 20:
    {
        std::string scenario;
        uint8_t armies = 0;
        uint8_t timeLimit = 0;
        uint8_t setting = 0;
        uint8_t victory = 0;
        if (!ReadCString(message, scenario, 259) || !Read(message, armies) || !Read(message, timeLimit) ||
            !Read(message, setting) || !Read(message, victory))
            break;
        // An empty name keeps the scenario already chosen while the other settings still apply. A
        // refused name drops the whole message, settings included.
        if (!scenario.empty())
        {
            if (!IsPlainScenarioName(scenario))
            {
                mHostLog.Line("FakeServer: refused the scenario name \"", scenario, "\" of the host");
                break;
            }
            mScenarioName = scenario;
            // IsPlainScenarioName has made sure that the name fits, and strncpy fills the rest
            // with zeros, so nothing of a longer earlier name remains.
            std::strncpy(game.mSetup.mScenario, scenario.c_str(), sizeof(game.mSetup.mScenario) - 1);
        }
        // Values out of range are moved to the nearest allowed one, not refused: 0 armies become 1
        // and a setting of 9 becomes 3. The time limit is taken as sent.
        game.mSetup.mArmies = std::clamp<int>(armies, 1, kPlayerCount - 1);
        game.mSetup.mTimeLimit = timeLimit;
        game.mSetup.mAnimaLevel = std::clamp<int>(setting, 0, 3);
        game.mSetup.mVictoryConditions = std::min<int>(victory, 3);
        SetGameState(ServerScenarioLoad);
        break;
    }
    case 21:
    {
        uint16_t reason = 0xFFFF;
        Read(message, reason);
        // Any other reason leaves mErrorText as it was but still leads to the error screen.
        if (reason == 0)
            game.mErrorText = GetLocalizedString("GameStarted");
        else if (reason == 1)
            game.mErrorText = GetLocalizedString("FullDeck");
        SetGameState(ErrorScreen);
        break;
    }
    case 22: RemoveFromHost(message); break;
    case 23:
    {
        uint16_t major = 0;
        uint16_t minor = 0;
        if (!Read(message, major) || !Read(message, minor))
            break;
        // Only 1.0 goes on; 1.1 is turned away just like 2.0. The test comes before the reply, so
        // a mismatch ends the joining before the player's name is sent.
        if (major != 1 || minor != 0)
        {
            game.mErrorText = GetLocalizedString("ERR_ServerVersion");
            SetGameState(ErrorScreen);
            break;
        }
        auto* reply = new Buffer(65);
        reply->WriteU8(18);
        msgfields::WriteCString(*reply, gnet::player_name());
        SendToHost(reply);
        break;
    }
    case 24:
    {
        game.mStartedFlags |= 1;
        auto* reply = new Buffer(1);
        reply->WriteU8(25);
        SendToHost(reply);
        // ReadThingState does not sum what it makes, so the capacities are brought up to date
        // here, once the host reports this stage.
        SumLocalCapacities();
        // Loaded whole, still waiting for the host to start.
        SetLoadingProgress(kLoadingWaitingStage, 0.0f);
        break;
    }
    case 27:
    {
        int16_t player = 0;
        std::string name;
        ClientPlayerRecord* record = nullptr;
        if (Read(message, player) && ReadCString(message, name, ClientPlayerRecord::kNameSize - 1) &&
            (record = GetRecord(player)) != nullptr)
        {
            std::memset(record->name, 0, sizeof(record->name));
            std::strncpy(record->name, name.c_str(), sizeof(record->name) - 1);
        }
        break;
    }
    default: break;
    }
}

void FakeServer::HandleUpdate(uint8_t type, Buffer& message)
{
    ServerContext& game = TheServerContext();
    switch (type)
    {
    case 77:
    {
        uint32_t id = 0;
        ThingMessageFields fields;
        if (!Read(message, id) || !ReadThingMessageFields(message, fields))
            break;
        // Some thing messages carry a pointer, as ThingMsgReadState does above. A number off the
        // network must not be taken for one, so only messages with a plain value are delivered.
        if (!IsValuePayloadThingMessage(fields.message))
        {
            mHostLog.Line("FakeServer: refused thing message ", fields.message, " from the network");
            break;
        }
        if (GameThing* thing = FindThingById(id))
            DeliverThingMessage(*thing, fields);
        break;
    }
    case 80:
    {
        uint32_t id = 0;
        if (!Read(message, id))
            break;
        GameThing* thing = FindThingById(id);
        // The id may name a thing of any kind, and static_cast checks nothing itself, so the kind
        // is tested first. Messages 68 and 109 do the same.
        if (thing && thing->IsKind(ThingKind::Mover) && thing->IsKind(ThingKind::Actor))
            static_cast<Actor*>(thing)->ApplyMoveUpdate(message);
        break;
    }
    case 81:
    {
        uint32_t winner = 0;
        if (!Read(message, winner))
            break;
        auto* reply = new Buffer(1);
        reply->WriteU8(28);
        SendToHost(reply);
        // The winner is weighed against the local player, so the same message can lead to
        // different end states on different machines.
        SetGameState(TakeOutcomeOfWinner(static_cast<int32_t>(winner), mLocalPlayer) ? MissionEndA
                                                                                     : MissionEndB);
        break;
    }
    case 82:
    {
        uint32_t player = 0;
        // Only notes the outcome, and only when the message names the local player. The game state
        // does not change here.
        if (Read(message, player) && static_cast<int32_t>(player) == mLocalPlayer)
            mOutcome = 2;
        break;
    }
    case 85:
    {
        ClientPlayerRecord* record = GetRecord(mLocalPlayer);
        float amounts[3] = {};
        // All three amounts are read before any is stored, so a short message keeps the old ones.
        // They replace the record's amounts and are not added to them.
        if (record && Read(message, amounts[0]) && Read(message, amounts[1]) && Read(message, amounts[2]))
        {
            record->anima = {amounts[0], amounts[1], amounts[2]};
            if (InterfaceView* ui = Interface())
                ui->MarkDirty();
        }
        break;
    }
    case 90:
    {
        PowerRecord power;
        if (power.Read(message))
            ApplySpectrePower(power);
        break;
    }
    case 92:
    {
        float scale = 0.0f;
        if (Read(message, scale))
            game.SetTimeScale(scale);
        break;
    }
    case 95:
    {
        uint8_t paused = 0;
        if (Read(message, paused))
            game.mPaused = paused != 0;
        break;
    }
    case 101:
    {
        uint32_t id = 0;
        uint32_t owner = 0;
        // The unsigned comparison also turns away a negative owner: -1 arrives as 4294967295.
        if (!Read(message, id) || !Read(message, owner) || owner >= static_cast<uint32_t>(kPlayerCount))
            break;
        if (GameThing* thing = FindThingById(id))
            ChangeOwner(*thing, static_cast<int32_t>(owner), IsPlayerObject(thing));
        break;
    }
    case 102:
    {
        uint32_t a = 0;
        uint32_t b = 0;
        uint32_t word = 0;
        if (!Read(message, a) || !Read(message, b) || !Read(message, word) || a >= kPlayerCount || b >= kPlayerCount)
            break;
        // Written to both records, so the relation reads the same from either side. mRecords is
        // indexed directly, which is why both numbers were checked above.
        mRecords[a].relation[b] = word;
        mRecords[b].relation[a] = word;
        break;
    }
    case kBrainTaskMessage:
        if (mWorld && !ApplyBrainTaskMessage(*mWorld, message))
            mHostLog.Line("FakeServer: refused a malformed task message");
        break;
    case 68:
    {
        uint32_t id = 0;
        if (!Read(message, id))
            break;
        GameThing* thing = FindThingById(id);
        if (thing && thing->IsKind(ThingKind::Fountain))
            static_cast<Fountain*>(thing)->ReadUpdate(message);
        break;
    }
    case 109:
    {
        uint32_t id = 0;
        int32_t value = 0;
        if (!Read(message, id) || !Read(message, value))
            break;
        GameThing* thing = FindThingById(id);
        if (!thing || !thing->IsKind(ThingKind::VObject))
            break;
        VObject& shown = *static_cast<VObject*>(thing);
        // An unchanged value stops here, so the interface hears only of real changes. The new
        // value is written straight into the thing, without a damage message.
        if (shown.s.mCurHitPoints == value)
            break;
        shown.s.mCurHitPoints = value;
        if (InterfaceView* ui = Interface())
            ui->OnObjectChanged(id);
        break;
    }
    default:
        // Types without a case of their own are looked up by number. One with no handler, or one
        // that comes before there is a world, is dropped.
        if (ThingUpdateHandler handler = FindThingUpdate(type); handler && mWorld)
            handler(*mWorld, message);
        break;
    }
}
