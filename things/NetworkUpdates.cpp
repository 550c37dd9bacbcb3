/*
 * Applies update messages from the host to the local world. Each handler reads its fields in wire
 * order, looks up the things by id and calls the matching method on them. A message that ends
 * early, or whose main thing is not found, changes nothing. InstallThingNetworkUpdates ties the
 * handlers to their message numbers and has to run before such messages can be handled here.
 */
#include "things/NetworkUpdates.h"

#include <cmath>

#include "core/Debugger.h"
#include "server/MessageFields.h"
#include "server/ThingUpdates.h"
#include "things/BuildingKinds.h"
#include "things/Creature.h"
#include "things/Projectile.h"
#include "things/Rune.h"
#include "world/InterfaceNotes.h"
#include "world/ThingMessage.h"
#include "world/World.h"

namespace
{
using msgfields::Read;

GameThing* Find(World& world, uint32_t id)
{
    return world.FindThing(static_cast<int32_t>(id));
}

// u32 holder, u32 rune; a hive's two further runes follow.
void RunesHeld(World& world, Buffer& message)
{
    uint32_t holderId = 0;
    uint32_t runeId = 0;
    if (!Read(message, holderId) || !Read(message, runeId))
        return;
    GameThing* holder = Find(world, holderId);
    if (!holder)
        return;
    if (Creature* creature = AsCreature(holder))
    {
        // Rune id 0 means the creature holds none, and null is passed on to say so.
        creature->AttachRune(runeId ? Find(world, runeId) : nullptr);
    }
    else if (HiveBld* hive = AsHive(holder); hive && AsRune(Find(world, runeId)))
    {
        // A hive is accepted only if the first id names a rune that exists here. The two further
        // ids are read only on this path, as a creature's message does not carry them.
        uint32_t ids[HiveBld::kRuneSlots] = {runeId, 0, 0};
        if (!Read(message, ids[1]) || !Read(message, ids[2]))
            return;
        hive->SetRunes(ids);
    }
    else
    {
        LogLine("Cannot attach rune ", runeId, " to object id ", holderId);
        return;
    }
    // Reached only after a change was applied; the failed paths return earlier.
    thingui::MarkPanelDirty();
}

// u32 hive, u16 prototype index, three f32 paid, f32 cost factor.
void HiveBuild(World& world, Buffer& message)
{
    uint32_t id = 0;
    uint16_t index = 0;
    float paid[3] = {};
    float costFactor = 0.0f;
    if (!Read(message, id) || !Read(message, index) || !Read(message, paid[0]) || !Read(message, paid[1]) ||
        !Read(message, paid[2]) || !Read(message, costFactor))
        return;
    // One NaN or infinity in the amounts drops the whole message, since it would spread through
    // any sum made with it.
    if (!std::isfinite(paid[0]) || !std::isfinite(paid[1]) || !std::isfinite(paid[2]) || !std::isfinite(costFactor))
        return;
    // A prototype index beyond the local table falls back to 0 instead of reaching past its end.
    if (HiveBld* hive = AsHive(Find(world, id)))
        hive->ApplyBuildCreature(index < world.GetPrototypeCount() ? index : 0, paid, costFactor);
}

// u8 on, u32 creature.
template <void (*Apply)(Creature&, bool)>
void CreatureByte(World& world, Buffer& message)
{
    // The handler to call is a template argument, so each use becomes a plain function that can be
    // installed like the others.
    uint8_t on = 0;
    uint32_t id = 0;
    if (!Read(message, on) || !Read(message, id))
        return;
    if (Creature* creature = AsCreature(Find(world, id)))
        Apply(*creature, on != 0);
}

// u32 shot, u32 shooter, u32 target, f32 damage factor: the shot the host spawned just before is
// launched here as it was there, and placed again (its look follows its aim).
void ShotLaunched(World& world, Buffer& message)
{
    uint32_t shotId = 0;
    uint32_t shooterId = 0;
    uint32_t targetId = 0;
    float damageFactor = 0.0f;
    if (!Read(message, shotId) || !Read(message, shooterId) || !Read(message, targetId) ||
        !Read(message, damageFactor))
        return;
    Projectile* shot = AsProjectile(Find(world, shotId));
    if (!shot)
        return;
    // The target's id is passed beside the pointer, so it still reaches the shot when the target
    // is not found here.
    shot->Launch(targetId ? Find(world, targetId) : nullptr, static_cast<int32_t>(targetId),
                 static_cast<int32_t>(shooterId), damageFactor);
    // Must follow Launch, which supplies the aim that this placing depends on.
    shot->HandleMessage(ThingMsgArrived, nullptr, 0);
}

void SetTraitor(Creature& creature, bool on)
{
    creature.mbTraitor = on;
}

void SetTerrified(Creature& creature, bool on)
{
    creature.SetTerrified(on, 0);
}
}  // namespace

void InstallThingNetworkUpdates()
{
    InstallThingUpdate(96, RunesHeld);
    InstallThingUpdate(105, HiveBuild);
    InstallThingUpdate(108, CreatureByte<SetTraitor>);
    InstallThingUpdate(110, CreatureByte<SetTerrified>);
    InstallThingUpdate(Projectile::kLaunchMessage, ShotLaunched);
}
