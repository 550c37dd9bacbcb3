// Rune powers and hive upgrades as the servers carry them: the record on the wire, the deciding
// machine applying and relaying a power, the next stage of a hive, and a joining machine's requests.
#include <cstring>

#include "core/Buffer.h"
#include "core/Debugger.h"
#include "server/FakeServer.h"
#include "server/MessageFields.h"
#include "server/PowerRecord.h"
#include "server/RealServer.h"
#include "server/ServerFacade.h"
#include "world/CollisionDetector.h"
#include "world/GameThing.h"
#include "world/VObject.h"
#include "world/World.h"

namespace
{
RunePowerHooks gRunePowerHooks;

constexpr uint32_t kHiveKind = 0x80;
constexpr uint8_t kPowerRequest = 38;
constexpr uint8_t kHiveUpgradeRequest = 40;
constexpr uint8_t kPowerUpdate = 90;
constexpr uint8_t kThingRemoved = 22;

// The stage a hive of that template grows into; null for the last stage and other hives.
const char* NextHiveStage(const String& name)
{
    if (name == "HiveBld1")
        return "HiveBld2";
    if (name == "HiveBld2")
        return "HiveBld3";
    return nullptr;
}

Buffer* PowerMessage(uint8_t type, const PowerRecord& power)
{
    auto* message = new Buffer(PowerRecord::kBytes + 1);
    message->WriteU8(type);
    power.Write(*message);
    return message;
}
}  // namespace

void PowerRecord::Write(Buffer& out) const
{
    uint8_t bytes[kBytes];
    std::memcpy(bytes, &kind, 4);
    std::memcpy(bytes + 4, &point.x, 4);
    std::memcpy(bytes + 8, &point.y, 4);
    std::memcpy(bytes + 12, &point.z, 4);
    std::memcpy(bytes + 16, &targetId, 4);
    std::memcpy(bytes + 20, &runeId, 4);
    std::memcpy(bytes + 24, &player, 4);
    out.Write(kBytes, bytes);
}

bool PowerRecord::Read(Buffer& in)
{
    uint8_t bytes[kBytes];
    if (!in.Read(kBytes, bytes))
        return false;
    std::memcpy(&kind, bytes, 4);
    std::memcpy(&point.x, bytes + 4, 4);
    std::memcpy(&point.y, bytes + 8, 4);
    std::memcpy(&point.z, bytes + 12, 4);
    std::memcpy(&targetId, bytes + 16, 4);
    std::memcpy(&runeId, bytes + 20, 4);
    std::memcpy(&player, bytes + 24, 4);
    return true;
}

void InstallRunePowerHooks(const RunePowerHooks& hooks)
{
    gRunePowerHooks = hooks;
}

const RunePowerHooks& GetRunePowerHooks()
{
    return gRunePowerHooks;
}

bool GServer::ApplySpectrePower(const PowerRecord& power)
{
    if (!mWorld || power.kind >= PowerRecord::kKindCount || !gRunePowerHooks.apply)
        return false;
    return gRunePowerHooks.apply(*mWorld, power, IsServer());
}

void RealServer::UseSpectrePower(const PowerRecord& power)
{
    CastPower(power);
}

bool RealServer::CastPower(const PowerRecord& power)
{
    // A power that was not paid changes nothing anywhere: the others hear only of those that were.
    if (!ApplySpectrePower(power))
        return false;
    if (IsNetworkGame())
        Broadcast(PowerMessage(kPowerUpdate, power));
    return true;
}

void RealServer::UpgradeHive(GameThing* hive)
{
    if (!mWorld || !hive || !hive->IsActive() || !hive->IsKind(kHiveKind) || !hive->IsKind(ThingKind::VObject))
        return;
    const char* next = NextHiveStage(hive->mName);
    GameThing* prototype = next ? mWorld->FindPrototype(next) : nullptr;
    const int32_t owner = hive->GetPlayerId();
    PlayerRecord* record = GetRecord(owner);
    if (!prototype || !record || (record->inUse && !record->active))
        return;
    const uint32_t oldId = static_cast<uint32_t>(hive->GetId());
    if (IsNetworkGame())
    {
        auto* message = new Buffer(6);
        message->WriteU8(kThingRemoved);
        message->Write(4, &oldId);
        message->WriteU8(1);
        Broadcast(message);
    }
    GameThing* stage = SpawnObject(owner, prototype, hive->GetPosition(), 1);
    if (!stage)
        return;
    if (stage->IsKind(ThingKind::VObject))
        static_cast<VObject*>(stage)->SetScale(static_cast<VObject*>(hive)->s.mScale);
    if (gRunePowerHooks.handOverHive)
        gRunePowerHooks.handOverHive(*hive, *stage);
    RemoveObject(owner, oldId);
    mWorld->DeleteRemovedThings(true);
    // The collision table held the old stage; the rest of the frame queries it.
    mWorld->GetCollisionDetector()->Rebuild();
    record->hiveId = static_cast<uint32_t>(stage->GetId());
    RefreshPlayerObjects(owner);
    // The joining machines made the new stage from its template; its scale and stored anima follow.
    BroadcastObjectState(stage);
}

void FakeServer::UseSpectrePower(const PowerRecord& power)
{
    SendToHost(PowerMessage(kPowerRequest, power));
}

void FakeServer::UpgradeHive(GameThing* hive)
{
    if (!hive)
        return;
    auto* message = new Buffer(64);
    message->WriteU8(kHiveUpgradeRequest);
    const uint32_t id = static_cast<uint32_t>(hive->GetId());
    message->Write(4, &id);
    SendToHost(message);
}
