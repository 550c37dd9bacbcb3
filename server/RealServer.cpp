/*
 * Runs the deciding side of a game: it spawns and removes things, keeps the players' anima and
 * statistics, and decides who has won. Start fills the player records from the world's things;
 * after that Update drives each frame, from the thing ticks through collisions and script to the
 * victory check and the anima messages that are due. The anima sums in a record repeat what the
 * player's avatar and finished buildings hold, so code that changes one side has to bring the
 * other along. Messages for the joined machines pass through SendToPlayer, which may hold one back
 * when a newer one can replace it.
 */
#include "server/RealServer.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/GameStateMachine.h"
#include "server/ServerContext.h"
#include "core/Buffer.h"
#include "core/Debugger.h"
#include "core/GameState.h"
#include "core/StringTable.h"
#include "world/InterfaceView.h"
#include "platform/sys/Clock.h"
#include "server/MessageFields.h"
#include "server/NetGlue.h"
#include "server/ScenarioScript.h"
#include "server/ServerFacade.h"
#include "terrain/DayNightCycle.h"
#include "terrain/Terrain.h"
#include "world/ClassFactory.h"
#include "world/CollisionDetector.h"
#include "world/GameThing.h"
#include "world/GroundQuery.h"
#include "world/Spectre.h"
#include "world/ThingMessage.h"
#include "world/VObject.h"
#include "world/World.h"

using msgfields::Write;

namespace
{
// The number has two uses: this player's scenery counts among its objects, and it is given no
// avatar at the start.
constexpr int32_t kScenerySpawnPlayer = 5;
constexpr float kSpectreStartHeight = 200.0f;
constexpr uint8_t kObjectCommandDie = 1;
constexpr uint32_t kHiveKind = 0x80;

InterfaceView* Interface()
{
    return TheServerContext().GetInterfaceView();
}

// The three anima amounts a building of the player keeps; null for other things and unfinished ones.
float* AnimaStoreOf(GameThing* thing)
{
    if (!thing->IsKind(ThingKind::Building) || !thing->IsKind(ThingKind::VObject))
        return nullptr;
    auto* visual = static_cast<VObject*>(thing);
    // A store is handed out only when there is a capacity too, so callers read the capacity
    // without a null check.
    return visual->GetAnimaStoreCapacity() ? visual->GetAnimaStore() : nullptr;
}
}  // namespace

RealServer::RealServer(World* world, ScenarioScript* script)
    : RecordServer(world), mScript(script)
{
    // Update resolves collisions before it rebuilds them, so the first frame needs this build.
    if (world)
        world->GetCollisionDetector()->Rebuild();
}

RealServer::~RealServer()
{
    // Lines held back for machines still here are counted in the log before the game ends.
    for (auto& [connection, log] : mPeerLogs)
        log.Flush();
}

PlayerRecord* RealServer::RecordOfConnection(uint32_t connection)
{
    // Connection 0 means that nobody is there. Without the second test, asking for 0 would find
    // the first free record.
    for (PlayerRecord& record : mRecords)
        if (record.connection == connection && connection != 0)
            return &record;
    return nullptr;
}

// Decides what enters a record's object list, at the start and at each spawn. It asks for the
// thing's owner, so the owner must be set before.
bool RealServer::IsPlayerObject(const GameThing* thing)
{
    return thing->IsKind(ThingKind::Building | ThingKind::Creature) ||
           (thing->GetPlayerId() == kScenerySpawnPlayer && thing->IsKind(ThingKind::Scenery));
}

bool RealServer::Start()
{
    if (!mWorld)
        return false;
    // The clamp keeps the loop inside the records whatever the setup says. Record 0 is not reset.
    const int32_t armies = std::clamp(TheServerContext().mSetup.mArmies, 0, kPlayerCount - 1);
    for (int32_t p = 1; p <= armies; ++p)
        mRecords[static_cast<size_t>(p)].Reset();

    // Comes after the resets, which empty the lists filled here.
    for (GameThing* thing : mWorld->GetThingTable())
    {
        PlayerRecord* owner = GetRecord(thing->GetPlayerId());
        if (!owner)
            continue;
        // Noted ahead of the player-object test, so the avatar is remembered whether or not it
        // passes.
        if (thing->IsKind(ThingKind::Spectre))
            owner->spectreId = static_cast<uint32_t>(thing->GetId());
        if (!IsPlayerObject(thing))
            continue;
        owner->objects.push_back(thing);
        if (thing->IsKind(ThingKind::Creature))
            owner->SetSetupU32(PlayerSetup::kCreatureCount,
                               owner->GetSetupU32(PlayerSetup::kCreatureCount) + 1);
        if (thing->IsKind(ThingKind::Building))
        {
            owner->SetSetupU32(PlayerSetup::kBuildingCount,
                               owner->GetSetupU32(PlayerSetup::kBuildingCount) + 1);
            // With several hives in the table the last one becomes the player's hive.
            if (thing->IsKind(kHiveKind))
                owner->hiveId = static_cast<uint32_t>(thing->GetId());
        }
    }

    // Follows the pass over the things, because players whose avatar was found there are skipped
    // and the others may be placed by their first object. It precedes the sums below, which
    // include the avatar's anima.
    if (!TheServerContext().mNoAvatar)
        PlaceStartSpectres();
    for (int32_t p = 0; p < kPlayerCount; ++p)
        if (mRecords[static_cast<size_t>(p)].active)
        {
            RefreshPlayerObjects(p);
            RecomputeLevel(p);
        }
    // Bound last, when the records, sums and levels are filled in.
    if (mScript)
        mScript->BindWorld(this);
    return true;
}

void RealServer::PlaceStartSpectres()
{
    GameThing* prototype = mWorld->FindPrototype("Spectre");
    // Owns a prototype made here until the method ends; one found in the world is not owned.
    std::unique_ptr<GameThing> madeHere;
    if (!prototype)
    {
        madeHere.reset(CreateThingByName("Spectre"));
        prototype = madeHere.get();
    }
    if (!prototype)
        return;
    const Terrain* terrain = TheServerContext().mTerrain;
    for (int32_t p = 1; p < kPlayerCount; ++p)
    {
        PlayerRecord& record = mRecords[static_cast<size_t>(p)];
        if (!record.active || p == kScenerySpawnPlayer || GetPlayerSpectre(p))
            continue;
        // Spawned at the origin and moved below: to the player's observer point, else to its first
        // VObject, else above the ground where it is.
        GameThing* thing = SpawnObject(p, prototype, Vector3{0.0f, 0.0f, 0.0f}, 0);
        if (!thing || !thing->IsKind(ThingKind::Spectre))
            continue;
        auto* spectre = static_cast<Spectre*>(thing);
        record.spectreId = static_cast<uint32_t>(spectre->GetId());
        if (terrain)
            spectre->SetStartView(terrain->GetStartView());
        Vector3 observer;
        float heading = 0.0f;
        auto first = std::find_if(record.objects.begin(), record.objects.end(),
                                  [](const GameThing* t) { return t->IsKind(ThingKind::VObject); });
        if (mWorld->FindObserverPoint(p, observer, heading))
        {
            // The player's first view: over the observer point, no lower than the avatar flies above the
            // ground there, turned to the point's heading.
            const GroundQuery* ground = GetGroundQuery();
            const float floor =
                ground ? std::max(ground->GetHeight(observer.x, observer.y), ground->GetWaterLevel()) : 0.0f;
            // With ground at 30, water at 45 and a height offset of 20, an observer point at 50 is
            // raised to 65; one at 80 stays.
            observer.z = std::max(observer.z, floor + spectre->VObject::s.mHeightOffset);
            spectre->StopFollowing();
            spectre->SetView(observer, spectre->VObject::s.mOrientation);
            // TurnView is given the difference between the wanted and the present heading: from 90
            // to 30 it is -60.
            spectre->TurnView(heading - spectre->VObject::s.mHeading, 0.0f);
        }
        else if (first != record.objects.end())
            spectre->JumpToObject(*first);
        else
        {
            Vector3 position = spectre->GetPosition();
            const GroundQuery* ground = GetGroundQuery();
            // Ground at 40 gives a height of 240; without a ground query the height is 200.
            position.z = (ground ? ground->GetHeight(position.x, position.y) : 0.0f) + kSpectreStartHeight;
            spectre->SetPosition(position);
        }
    }
}

bool RealServer::JoinLocalPlayer(int32_t player, const char* name)
{
    PlayerRecord* record = GetRecord(player);
    if (!record)
        return false;
    // The local player keeps the objects the start has given it.
    record->active = 1;
    record->inUse = 1;
    record->openForJoining = 0;
    // This value makes IsLocal true, and SendToPlayer then sends the player nothing.
    record->connection = PlayerRecord::kLocalConnection;
    record->SetName(name);
    return true;
}

void RealServer::Update(float seconds)
{
    // A pause stops everything below, the time limit check and the waiting anima messages
    // included.
    if (!mWorld || TheServerContext().mPaused)
        return;
    float dt = seconds;
    TickLocalViewAndTerrain(dt);
    mWorld->BroadcastMessage(ThingMsgTick, &dt, 0);
    if (InterfaceView* ui = Interface())
        ui->TickMapGrid(dt);
    CollisionDetector* collisions = mWorld->GetCollisionDetector();
    // Works on what the end of the last frame built, or the constructor before the first frame.
    collisions->ResolveCollisions();
    mWorld->BroadcastMessage(ThingMsgLateTick, &dt, 0);
    if (mScript)
        mScript->Run(dt);
    // The built collision data is dropped before the world updates and made anew behind it, ready
    // for the next frame.
    collisions->ClearBuilt();
    mWorld->Update(dt);
    collisions->Rebuild();
    const ServerContext& game = TheServerContext();
    if (game.mVictoryCheck == 1 && game.mStateMachine && game.mStateMachine->GetState() == PlayMultiplayer &&
        IsNetworkGame())
        CheckVictory();
    SendDueAnimaUpdates();
}

void RealServer::RemoveObject(int32_t, uint32_t id)
{
    GameThing* thing = FindThingById(id);
    if (!thing)
        return;
    const int32_t ownerIndex = thing->GetPlayerId();
    if (PlayerRecord* owner = GetRecord(ownerIndex))
    {
        // The record lets go of the thing, in its list and its hive and avatar ids, before the
        // world removes it. The level is worked out after that, so the thing no longer counts.
        owner->objects.remove(thing);
        if (owner->hiveId == id)
        {
            owner->hiveId = 0;
            if (owner->IsLocal())
                if (InterfaceView* ui = Interface())
                    ui->MarkDirty();
        }
        if (owner->spectreId == id)
            owner->spectreId = 0;
        RecomputeLevel(ownerIndex);
    }
    mWorld->RemoveThing(thing);
    // A store that leaves takes its anima with it.
    if (thing->IsKind(ThingKind::Building) && GetRecord(ownerIndex))
    {
        RefreshPlayerObjects(ownerIndex);
        MarkAnimaChanged(ownerIndex);
    }
    if (InterfaceView* ui = Interface())
        ui->OnObjectChanged(id);
}

void RealServer::SetPlayerName(int16_t player, const String& name)
{
    PlayerRecord* record = GetRecord(player);
    if (!record)
        return;
    record->SetName(name.CStr());
    // The cleaned name is sent, not the one passed in, so the other machines show what the record
    // holds.
    const size_t length = std::strlen(record->name);
    for (int32_t p = 1; p <= 4; ++p)
    {
        const PlayerRecord& to = mRecords[static_cast<size_t>(p)];
        if (to.connection == 0 || to.IsLocal())
            continue;
        Buffer message(64);
        message.WriteU8(27);
        Write(message, player);
        // The ending zero is sent as well. With at most 32 bytes of name the message stays well
        // inside its 64.
        message.Write(static_cast<uint16_t>(length + 1), record->name);
        SendToPlayer(p, &message);
    }
}

// Gives -1 when no record belongs to this machine.
int32_t RealServer::GetLocalPlayerIndex()
{
    for (const PlayerRecord& record : mRecords)
        if (record.IsLocal())
            return static_cast<int32_t>(record.index);
    return -1;
}

// Returns the active flag, which an eliminated player has lost although its record stays in use.
// Any of the three out pointers may be null.
uint8_t RealServer::GetPlayerInfo(int32_t n, String* name, int32_t* index, uint8_t* open)
{
    PlayerRecord* record = GetRecord(n);
    if (!record)
        return 0;
    if (name)
        *name = String(record->name);
    if (index)
        *index = static_cast<int32_t>(record->index);
    if (open)
        *open = record->openForJoining;
    return record->active;
}

// Points into the record itself, so writing through it changes the player's block. Null when the
// record is not in use.
uint8_t* RealServer::GetPlayerSetup(int32_t player)
{
    PlayerRecord* record = GetRecord(player);
    return record && record->inUse ? record->setup.data() : nullptr;
}

bool RealServer::IsPlayerInUse(int32_t player)
{
    PlayerRecord* record = GetRecord(player);
    return record && record->inUse;
}

void RealServer::SendObjectCommand(uint32_t id, uint8_t command)
{
    GameThing* thing = FindThingById(id);
    PostThingMessage(thing, ThingMsgRemoveSelf, command, 0);
}

void RealServer::RelayThingMessage(GameThing* thing, uint32_t message, intptr_t payload, intptr_t extra)
{
    if (!thing || !IsNetworkGame())
        return;
    Broadcast(ThingMessageBuffer(*thing, message, payload, extra));
}

// Takes the message over and deletes it, even when nobody was there to get it, so it must come
// from new. Sending starts at player 2.
void RealServer::Broadcast(Buffer* message)
{
    for (int32_t p = 2; p < kPlayerCount; ++p)
        if (mRecords[static_cast<size_t>(p)].connection != 0)
            SendToPlayer(p, message);
    delete message;
}

// Does not take the message over; callers also pass buffers from their own stack. Players without
// a connection and the local one are passed by.
void RealServer::SendToPlayer(int32_t player, Buffer* message)
{
    PlayerRecord* record = GetRecord(player);
    if (!record || !message || record->connection == 0 || record->IsLocal())
        return;
    const auto connection = static_cast<int32_t>(record->connection);
    // Key 0 means that no later message replaces this one, so it goes straight out.
    const uint64_t key = LatestUpdates::KeyOf(message->GetData(), message->GetLength());
    if (key != 0)
    {
        // Behind its machine's older copy, or behind too much else: only the latest waits.
        LatestUpdates& held = mHeldUpdates[record->index];
        // The first test keeps the order: while an older copy is held, a newer one sent directly
        // would arrive before it and then be overwritten by it.
        if (held.Holds(key) || gnet::waiting_bytes(connection) >= kLatestUpdateWindowBytes)
        {
            held.Hold(key, message->GetData(), message->GetLength());
            return;
        }
    }
    gnet::send_to_client(message, connection);
}

// Looks one way only, from the player to the other. Word 9 passes mask 8 (9 & 8 = 8) and fails
// mask 2.
bool RealServer::TestPlayerRelation(int32_t player, int32_t other, uint32_t mask)
{
    PlayerRecord* record = GetRecord(player);
    if (!record || other < 0 || other >= kPlayerCount)
        return false;
    return (record->relation[static_cast<size_t>(other)] & mask) != 0;
}

GameThing* RealServer::CreateObject(int32_t player, const String& templateName, const Vector3& position,
                                    uint8_t flag)
{
    GameThing* prototype = mWorld ? mWorld->FindPrototype(templateName.CStr()) : nullptr;
    return prototype ? SpawnObject(player, prototype, position, flag) : nullptr;
}

GameThing* RealServer::SpawnObject(int32_t player, const GameThing* prototype, const Vector3& position,
                                   uint8_t)
{
    if (!mWorld || !prototype)
        return nullptr;
    PlayerRecord* record = GetRecord(player);
    if (!record)
    {
        LogLine("ERROR!ERROR!ERROR! cant spawn for army ", player);
        return nullptr;
    }
    // In use but no longer active is how EliminatePlayer leaves a record: such a player gets
    // nothing new.
    if (record->inUse && !record->active)
        return nullptr;
    // A record nobody has used becomes ready for play with its first thing.
    if (!record->inUse && !record->active)
        record->Reset();

    GameThing* thing = mWorld->SpawnShared(prototype, position);
    if (!thing)
        return nullptr;
    // Must come before the steps below, since IsPlayerObject reads the owner from the thing.
    thing->SetPlayerId(player);
    if (IsNetworkGame())
    {
        // Type, id, at most 101 bytes of name, owner and position make 1 + 4 + 101 + 4 + 12 = 122
        // bytes, within the 128.
        auto* message = new Buffer(128);
        message->WriteU8(17);
        Write(*message, static_cast<uint32_t>(thing->GetId()));
        message->Write(static_cast<uint16_t>(std::min<size_t>(thing->mName.Length(), 100) + 1),
                       thing->mName.CStr());
        Write(*message, static_cast<uint32_t>(player));
        Write(*message, position.x);
        Write(*message, position.y);
        Write(*message, position.z);
        Broadcast(message);
    }
    if (IsPlayerObject(thing))
    {
        record->objects.push_back(thing);
        // A player's first hive (or one after the last was lost) is its hive.
        if (thing->IsKind(kHiveKind) && !GetPlayerHive(player))
            record->hiveId = static_cast<uint32_t>(thing->GetId());
        // Brings the anima sums and the level up to date with the longer list.
        RefreshPlayerObjects(player);
        RecomputeLevel(player);
        // What a side makes during play counts by class for the statistics.
        if (thing->IsKind(ThingKind::Creature | ThingKind::Building) && record->setupSent == 0 &&
            TheServerContext().GetElapsedMs() > 0)
            record->AddClassCount(FindThingClassRow(*thing));
    }
    if (mScript)
    {
        // A slot below 0 means that the thing has no handler for the event. The spawn handler is
        // queued, not run from here.
        if (thing->GetScriptSlot(kScriptEventPeriodic) >= 0)
            mScript->WatchThing(static_cast<uint32_t>(thing->GetId()));
        if (thing->GetScriptSlot(kScriptEventSpawned) >= 0)
            mScript->QueueHandler(thing->GetScriptSlot(kScriptEventSpawned), thing->GetId(), player);
    }
    return thing;
}

void RealServer::SetObjectOwner(uint32_t id, int32_t player)
{
    // The player-object test is made while the old owner is still set.
    if (GameThing* thing = FindThingById(id))
        ChangeOwner(*thing, player, IsPlayerObject(thing));
}

void RealServer::SetPlayerAlliance(int32_t a, int32_t b, uint32_t word)
{
    PlayerRecord* first = GetRecord(a);
    PlayerRecord* second = GetRecord(b);
    if (!first || !second)
        return;
    // The same word is stored on both sides, so the relation is equal seen from either player.
    first->relation[static_cast<size_t>(b)] = word;
    second->relation[static_cast<size_t>(a)] = word;
}

void RealServer::SetPlayerSetup(int32_t player, const uint8_t* block)
{
    PlayerRecord* record = GetRecord(player);
    // The block must hold the full 40 + 256 * 2 = 552 bytes.
    if (record && block)
        std::memcpy(record->setup.data(), block, record->setup.size());
}

void RealServer::IncreasePlayerAnima(int32_t player, float amount, int32_t kind)
{
    PlayerRecord* record = GetRecord(player);
    // Written as a negated comparison so that a NaN is refused along with negative amounts. The
    // kind picks one of the three anima sums.
    if (!record || !(amount >= 0.0f) || kind < 0 || kind > 2)
        return;
    // The avatar first, then the finished buildings in the order they joined.
    float stored = 0.0f;
    if (Spectre* spectre = GetPlayerSpectre(player))
    {
        // The three amounts lie one behind the other from x on, so the kind selects x, y or z.
        float& held = (&spectre->mAnimaAmounts.x)[kind];
        const float room = std::max(0.0f, (&spectre->mAnimaCapacities.x)[kind] - held);
        stored = std::min(amount, room);
        held += stored;
    }
    for (GameThing* thing : record->objects)
    {
        if (stored >= amount)
            break;
        float* held = AnimaStoreOf(thing);
        if (!held)
            continue;
        const float capacity = static_cast<VObject*>(thing)->GetAnimaStoreCapacity()[kind];
        // An amount of 50 meets an avatar at 90 of 100, which takes 10, then a building at 480 of
        // 500, which takes 20; the next building gets the last 20. What finds no room is lost. The
        // inner maximum gives an overfull store a room of 0.
        const float part = std::min(amount - stored, std::max(0.0f, capacity - held[kind]));
        held[kind] += part;
        stored += part;
    }
    if (stored <= 0.0f)
        return;
    // Sum and statistics grow by what was stored, not by what was offered. Adding it here saves a
    // full recount, as capacities have not changed.
    record->anima[static_cast<size_t>(kind)] += stored;
    // What is gathered before the clock starts, or after the final statistics went out, is left
    // out of them.
    if (record->setupSent == 0 && TheServerContext().GetElapsedMs() > 0)
    {
        const int offset = PlayerSetup::kGathered + 4 * kind;
        record->SetSetupF32(offset, record->GetSetupF32(offset) + stored);
    }
    MarkAnimaChanged(player);
}

bool RealServer::SpendPlayerAnima(int32_t player, float a, float b, float c)
{
    PlayerRecord* record = GetRecord(player);
    if (!record)
        return false;
    const float amounts[3] = {a, b, c};
    // The three amounts are checked before any is taken, so a refused payment changes nothing. A
    // NaN is refused too.
    for (size_t k = 0; k < 3; ++k)
        if (!(amounts[k] >= 0.0f) || amounts[k] > record->anima[k])
            return false;
    Spectre* spectre = GetPlayerSpectre(player);
    for (size_t k = 0; k < 3; ++k)
    {
        record->anima[k] -= amounts[k];
        const int offset = PlayerSetup::kSpent + 4 * static_cast<int>(k);
        record->SetSetupF32(offset, record->GetSetupF32(offset) + amounts[k]);
        // The buildings pay first, in the order they joined, then the avatar.
        float left = amounts[k];
        for (GameThing* thing : record->objects)
        {
            if (left <= 0.0f)
                break;
            if (float* held = AnimaStoreOf(thing))
            {
                // A price of 30 against buildings holding 10 and 15 empties both and leaves 5 for
                // the avatar. This is the reverse of IncreasePlayerAnima, which fills the avatar
                // first.
                const float part = std::min(left, std::max(0.0f, held[k]));
                held[k] -= part;
                left -= part;
            }
        }
        if (spectre)
        {
            float& held = (&spectre->mAnimaAmounts.x)[k];
            // The sum is kept apart from the single stores, so a rest greater than the avatar
            // holds stops at 0 and does not go negative.
            held = std::max(0.0f, held - left);
        }
    }
    MarkAnimaChanged(player);
    return true;
}

// Counts sums and capacities afresh from the stores. Needed whenever an object with a store comes
// or goes, as spending and gathering adjust the sums but not the capacities.
void RealServer::RefreshPlayerObjects(int32_t player)
{
    PlayerRecord* record = GetRecord(player);
    if (!record)
        return;
    record->anima.fill(0.0f);
    record->animaCapacity.fill(0.0f);
    for (GameThing* thing : record->objects)
        if (const float* held = AnimaStoreOf(thing))
        {
            const float* capacity = static_cast<VObject*>(thing)->GetAnimaStoreCapacity();
            for (size_t k = 0; k < 3; ++k)
            {
                record->anima[k] += held[k];
                record->animaCapacity[k] += capacity[k];
            }
        }
    if (Spectre* spectre = GetPlayerSpectre(player))
        for (size_t k = 0; k < 3; ++k)
        {
            record->anima[k] += (&spectre->mAnimaAmounts.x)[k];
            record->animaCapacity[k] += (&spectre->mAnimaCapacities.x)[k];
        }
}

void RealServer::IncrementPlayerCounter1(int32_t player)
{
    PlayerRecord* record = GetRecord(player);
    // Once the final statistics are sent the counters stand still, so the record stays equal to
    // what the players were shown.
    if (record && record->setupSent == 0)
        record->SetSetupU32(PlayerSetup::kCounter1, record->GetSetupU32(PlayerSetup::kCounter1) + 1);
}

void RealServer::IncrementPlayerCounter2(int32_t player)
{
    PlayerRecord* record = GetRecord(player);
    if (record && record->setupSent == 0)
        record->SetSetupU32(PlayerSetup::kCounter2, record->GetSetupU32(PlayerSetup::kCounter2) + 1);
}

// The local player's interface is marked for redrawing at once. For a joined player a time is set
// at which the sums are sent.
void RealServer::MarkAnimaChanged(int32_t player)
{
    PlayerRecord* record = GetRecord(player);
    if (!record)
        return;
    if (record->IsLocal())
    {
        if (InterfaceView* ui = Interface())
            ui->MarkDirty();
        return;
    }
    // A time already set is not pushed back, so a steady stream of changes still goes out after
    // one delay, gathered in one message.
    if (IsNetworkGame() && !record->openForJoining && record->animaDue == 0)
        record->animaDue = platform::GetTickCount() + kAnimaUpdateDelayMs;
}

void RealServer::SendDueAnimaUpdates()
{
    const uint32_t now = platform::GetTickCount();
    for (int32_t p = 2; p < kPlayerCount; ++p)
    {
        PlayerRecord& record = mRecords[static_cast<size_t>(p)];
        // The signed difference stays right when the tick counter wraps: due at 0xFFFFFFF0 and now
        // 0x10 gives 32, so the message is due.
        if (record.animaDue == 0 || static_cast<int32_t>(now - record.animaDue) < 0)
            continue;
        // Cleared so that the next change can set a new time.
        record.animaDue = 0;
        // One type byte and three floats, 1 + 3 * 4 = 13. The sums are read now, not when the
        // change was marked, so the message carries the newest.
        Buffer message(13);
        message.WriteU8(85);
        for (float amount : record.anima)
            message.WriteF32(amount);
        SendToPlayer(p, &message);
    }
}

void RealServer::ApplyPlayerObjectTable(int32_t player)
{
    if (!GetRecord(player))
    {
        LogLine("couldn't find player ", player);
        return;
    }
    // The per-class counts enable build choices; no class of this build offers any yet.
}

void RealServer::KillPlayerObjects(const PlayerRecord& record)
{
    // The ids are gathered first, so the loop that gives the commands does not depend on the
    // object list staying as it is.
    std::vector<uint32_t> ids;
    for (const GameThing* thing : record.objects)
        ids.push_back(static_cast<uint32_t>(thing->GetId()));
    for (uint32_t id : ids)
        SendObjectCommand(id, kObjectCommandDie);
}

void RealServer::EliminatePlayer(int32_t player)
{
    PlayerRecord* record = GetRecord(player);
    if (!record)
        return;
    ApplyPlayerObjectTable(player);
    const bool local = record->IsLocal();
    if (local)
        mOutcome = 2;
    KillPlayerObjects(*record);
    // The record stays in use, which is what lets SpawnObject refuse the player from now on.
    record->active = 0;
    // In a network game the others are told and this machine's state is left alone; otherwise
    // losing the local player ends the mission.
    if (IsNetworkGame())
    {
        auto* message = new Buffer(12);
        message->WriteU8(82);
        Write(*message, static_cast<uint32_t>(player));
        Broadcast(message);
    }
    else if (local && TheServerContext().mStateMachine)
        TheServerContext().mStateMachine->RequestState(MissionEndB);
}

// Ends the game for everyone. Winner 0 is what CheckTimeLimit passes when the time has run out.
void RealServer::DeclareWinner(int32_t winner)
{
    LogLine("The game is won by player ", winner);
    ApplyPlayerObjectTable(winner);
    const bool victory = TakeOutcomeOfWinner(winner, GetLocalPlayerIndex());
    if (TheServerContext().mStateMachine)
        TheServerContext().mStateMachine->RequestState(victory ? MissionEndA : MissionEndB);
    for (int32_t p = 1; p < kPlayerCount; ++p)
    {
        // Go by the mask, not the function's name: the players matched by mask 1 lose their things
        // here, and in CheckVictory they are the ones who stand in the way of a win.
        if (p == winner || !ArePlayersAllied(winner, p, 1))
            continue;
        PlayerRecord& record = mRecords[static_cast<size_t>(p)];
        KillPlayerObjects(record);
        record.active = 0;
    }
    for (int32_t p = 0; p < kPlayerCount; ++p)
    {
        PlayerRecord& record = mRecords[static_cast<size_t>(p)];
        if (!record.inUse)
            continue;
        // Freezes the statistics before they are sent. Each used record goes to players 1 to 4,
        // ahead of the message that names the winner.
        record.setupSent = 1;
        SendSetupBlock(record, 1, 4);
    }
    for (int32_t p = 2; p <= 4; ++p)
    {
        PlayerRecord& record = mRecords[static_cast<size_t>(p)];
        if (!record.inUse || record.connection == 0 || record.IsLocal())
            continue;
        Buffer message(12);
        message.WriteU8(81);
        Write(message, static_cast<uint32_t>(winner));
        SendToPlayer(p, &message);
        // AreAllPlayersReady waits for this player until the mark is cleared or its deadline
        // passes.
        record.busy = 1;
        record.busyDeadline = platform::GetTickCount() + kBusyDeadlineMs;
    }
}

void RealServer::SendSetupBlock(const PlayerRecord& record, int32_t firstPlayer, int32_t lastPlayer)
{
    // Type byte, player number and block: 1 + 2 + 552 = 555 bytes.
    Buffer message(555);
    message.WriteU8(9);
    Write(message, static_cast<uint16_t>(record.index));
    message.Write(kSetupBytes, record.setup.data());
    for (int32_t p = firstPlayer; p <= lastPlayer; ++p)
        SendToPlayer(p, &message);
}

void RealServer::CheckTimeLimit()
{
    const ServerContext& game = TheServerContext();
    const int32_t limit = game.mSetup.mTimeLimit;
    if (limit <= 0)
        return;
    const int64_t elapsed = game.GetElapsedMs();
    // The limit is in minutes. In 32 bits the product would overflow from 35792 minutes on.
    const int64_t total = int64_t{limit} * 60000;
    if (elapsed > total)
    {
        DeclareWinner(0);
        return;
    }
    // A negative value means that nothing was noted yet, so the first call only marks the time and
    // announces nothing.
    if (mLastAnnounce < 0)
    {
        mLastAnnounce = elapsed;
        return;
    }
    const int64_t remaining = total - elapsed;
    // Announcements come closer together towards the end: every five minutes, every minute in the
    // last five, every 30 seconds in the last one.
    const int64_t step = remaining > 300000 ? 300000 : remaining > 60000 ? 60000 : 30000;
    // Speaks when a multiple of the step was passed since the last mark. In a ten-minute game
    // 300010 ms leave 299990, so the step is 60000; 300010 / 60000 = 5 differs from the 0 of a
    // mark made at the start.
    if (elapsed / step == mLastAnnounce / step)
        return;
    mLastAnnounce = elapsed;
    // One is added because the division rounds down: 299990 ms left reads as 5 minutes, 29990 as
    // 30 seconds.
    const char* text =
        remaining / 60000 != 0
            ? GetLocalizedString("MinutesRemaining", static_cast<int>(remaining / 60000 + 1))
            : GetLocalizedString("SecondsRemaining", static_cast<int>((remaining % 60000) / 1000 + 1));
    BroadcastText(text);
}

void RealServer::CheckVictory()
{
    // Runs ahead of the early returns, so the time limit counts under any victory condition.
    CheckTimeLimit();
    if (mOutcome != 0)
        return;
    const int32_t condition = TheServerContext().mSetup.mVictoryConditions;
    if (condition == 2)
        return;
    if (condition != 0 && condition != 1)
    {
        LogLine("HEY! invalid victory condition!!!!");
        return;
    }
    int32_t candidate = -1;
    int32_t count = 0;
    for (int32_t p = 1; p < kPlayerCount; ++p)
    {
        PlayerRecord& record = mRecords[static_cast<size_t>(p)];
        if (!record.active)
            continue;
        // Condition 0 is lost with the hive, condition 1 with the last object.
        const bool lost = condition == 0 ? GetPlayerHive(p) == nullptr : record.objects.empty();
        if (lost)
        {
            EliminatePlayer(p);
            continue;
        }
        // The first survivor is the candidate, and each later one matched by mask 1 adds to the
        // count. With 1, 2 and 3 left and only 2 matched against 1, the count is 2 and play goes
        // on; when 2 falls it is 1 and player 1 is declared.
        if (candidate < 0)
        {
            candidate = p;
            count = 1;
        }
        else if (ArePlayersAllied(p, candidate, 1))
            ++count;
    }
    // With nobody left the candidate is still -1, and no winner is declared here.
    if (candidate >= 0 && count == 1)
        DeclareWinner(candidate);
}

bool RealServer::AreAllPlayersReady(String* name, int32_t* player)
{
    const ServerContext& game = TheServerContext();
    // In the lobby a busy mark does not run out. Elsewhere it falls at its deadline, so a machine
    // that stays silent cannot hold up the others for good.
    if (!game.mStateMachine || game.mStateMachine->GetState() != Lobby)
    {
        const uint32_t now = platform::GetTickCount();
        for (PlayerRecord& record : mRecords)
            if (record.busy && static_cast<int32_t>(now - record.busyDeadline) >= 0)
                record.busy = 0;
    }
    // Reports the first busy player. When everyone is ready, name and player are left untouched.
    for (const PlayerRecord& record : mRecords)
        if (record.active && record.busy)
        {
            if (name)
                *name = String(record.name);
            if (player)
                *player = static_cast<int32_t>(record.index);
            return false;
        }
    return true;
}

bool RealServer::WritePlayerTables(std::ostream& file)
{
    // The records follow one another without count or header, so reading depends on the same
    // number and order of records.
    for (const PlayerRecord& record : mRecords)
        record.WriteTables(file);
    return file.good();
}

bool RealServer::ReadPlayerTables(std::istream& file)
{
    // Read into separate records first: a short file then leaves every player unchanged, not some
    // with new tables and some with old.
    std::array<PlayerRecord, kPlayerCount> read = NumberedRecords();
    for (PlayerRecord& record : read)
        if (!record.ReadTables(file))
        {
            LogLine("RealServer: the saved player tables are short");
            return false;
        }
    for (size_t i = 0; i < mRecords.size(); ++i)
    {
        // Only these two parts come from the file; the rest of the records read is at its starting
        // values and must not be copied over the live ones.
        mRecords[i].relation = read[i].relation;
        mRecords[i].setup = read[i].setup;
    }
    return true;
}

void RealServer::QueueProcess(std::unique_ptr<ScriptProcess> process)
{
    // Without a script the process is destroyed when this method returns.
    if (mScript)
        mScript->QueueProcess(std::move(process));
}

bool RealServer::SaveScriptingState(std::ostream& file)
{
    return mScript && mScript->SaveState(file);
}

const std::map<int32_t, std::string>* RealServer::GetScriptObjectives(uint8_t* changed)
{
    // Without a script the result is null and the changed flag is not written.
    if (!mScript)
        return nullptr;
    uint8_t flag = 0;
    const auto& objectives = mScript->GetObjectives(flag);
    if (changed)
        *changed = flag;
    return &objectives;
}
