/*
 * Carries out a rune power in a fixed order: find the rune and target, check that they fit, charge
 * the hive, then apply the effect, play its cue and mark the panel for refresh. The kPowers table
 * says for each kind what target it needs, which cue belongs to it and whether only the deciding
 * machine goes on after payment. The same call is meant to run on several machines, and `decides`
 * separates shared effects from orders, spawned things and broadcasts. InstallRunePowers hands
 * this and the hive hand-over to the server as hooks.
 */
#include "things/RunePowers.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "core/Random.h"
#include "server/PowerRecord.h"
#include "server/ServerFacade.h"
#include "sound/StandardCues.h"
#include "things/BuildingKinds.h"
#include "things/Creature.h"
#include "things/Rune.h"
#include "things/SpecialFx.h"
#include "world/Brain.h"
#include "world/Fountain.h"
#include "world/InterfaceNotes.h"
#include "world/MarkerPlaces.h"
#include "world/ThingLimits.h"
#include "world/ThingSounds.h"
#include "world/World.h"

namespace
{
enum class Target : uint8_t
{
    None,
    Creature,
    Visual,
    Mover,
};

struct PowerRow
{
    Target target;
    const SoundCueId* cue;
    // Made things and orders come from the deciding machine alone; elsewhere the power stops once paid.
    bool decidingOnly;
};

// Indexed by the power's kind, so the order of the rows matters. Kinds come in groups of three,
// and the place within a group also sets the price in ApplyRunePower.
const PowerRow kPowers[PowerRecord::kKindCount] = {
    {Target::Creature, &gCueRunebattle1, false},    {Target::Visual, &gCueRunebattle2, false},
    {Target::Creature, &gCueRunebattle3, false},    {Target::Creature, &gCueRunetransform1, false},
    {Target::Creature, &gCueRunetransform2, false}, {Target::Creature, &gCueRunetransform3, false},
    {Target::Creature, &gCueRunewill1, true},       {Target::Visual, &gCueRunewill2, false},
    {Target::Creature, &gCueRunewill3, true},       {Target::Mover, &gCueRunetransport1, false},
    {Target::Visual, &gCueRunetransport2, false},   {Target::Creature, &gCueRunetransport3, false},
    {Target::Creature, &gCueRunemayhem1, false},    {Target::Creature, &gCueRunemayhem2, false},
    {Target::Creature, &gCueRunemayhem3, false},    {Target::None, &gCueRuneprosper1, true},
    {Target::None, &gCueRuneprosper2, true},        {Target::None, &gCueRuneprosper2, true},
};

constexpr int32_t kTeleportEventValue = WhereTheHellAmI;
constexpr float kSpeedFactor = 1.1f;
constexpr float kTeleportBlastSize = 1.5f;

// ApplyRunePower casts the target and uses it without further tests in its cases, relying on the
// kind bits checked here. A null target fits only a power that needs none.
bool Fits(Target need, const GameThing* target)
{
    switch (need)
    {
    case Target::None: return true;
    case Target::Creature: return target && target->IsKind(ThingKind::Creature);
    case Target::Visual: return target && target->IsKind(ThingKind::VObject);
    case Target::Mover: return target && target->IsKind(ThingKind::Mover) && target->IsKind(ThingKind::VObject);
    }
    return false;
}

// In place of the unit's orders, when it has a brain that takes them.
void GiveOrder(GameThing& unit, OrderCode code, const Vector3& point, uint32_t target)
{
    Brain* brain = unit.GetBrain();
    if (!brain)
        return;
    auto order = std::make_unique<Order>();
    order->code = code;
    order->position = point;
    order->target = static_cast<int32_t>(target);
    brain->SetOrder(std::move(order));
}

// Targets that are not creatures are passed over, so powers aimed at any visual thing can call
// this too.
void Strain(GameThing* target)
{
    if (Creature* creature = AsCreature(target))
        creature->AddStrain(1);
}

// Faster, within the movers' cap; the forward speed follows.
void Hasten(Mover& mover)
{
    // Repeated use multiplies up, two powers giving 1.21 times the first maximum, until the cap
    // holds it.
    mover.Mover::s.mMaxSpeed = std::min(mover.GetMaxSpeed() * kSpeedFactor, Mover::kSpeedCap);
    mover.Mover::s.mCurSpeed = thinglimit::Grown(mover.Mover::s.mCurSpeed, kSpeedFactor, thinglimit::kSpeed);
}

// A grown fighter: tougher, bigger, faster and harder hitting, up to what a stored state holds.
void Enlarge(Creature& creature)
{
    creature.ScaleDamageFactors(0.85f);
    creature.ScaleSize(kSpeedFactor);
    Hasten(creature);
    int32_t* values[4] = {&creature.mMeleeMinDamage[0], &creature.mMeleeMinDamage[1], &creature.mMeleeMaxDamage[0],
                          &creature.mMeleeMaxDamage[1]};
    const double most = thinglimit::kStoredDamage;
    for (int32_t* value : values)
    {
        // Rounding makes 5 into 6, while 4 gives 4.4 and stays 4. The clamp works on the double,
        // before the cast, so a huge value cannot overflow the integer.
        const double grown = std::round(static_cast<double>(*value) * kSpeedFactor);
        *value = static_cast<int32_t>(std::clamp(grown, -most, most));
    }
}

void Teleport(World& world, GameThing& target, const Vector3& point, bool decides)
{
    thingsound::PlayAt(gCueTeleport, point);
    // Every machine makes its own flashes where the target leaves and lands.
    for (const Vector3& at : {target.GetPosition(), point})
        if (Explosion1* blast = SpawnExplosion(at, -1, kTeleportBlastSize))
            blast->SetupYellowBlast(kTeleportBlastSize);
    target.SetPosition(point);
    thingsound::PlayAt(gCueRunetransport3, target.GetPosition());
    // Only the deciding machine tells the brain about the jump. On the others the target just
    // moves.
    if (Brain* brain = decides ? target.GetBrain() : nullptr)
    {
        EventMsg event;
        event.code = kTeleportEventValue;
        event.position = point;
        brain->HandleEvent(event);
    }
    // Done last, when the target already stands at its new place, so the grid is built from that
    // position.
    world.RebuildThingGrid();
}

// A fountain of that template at a free spawn point of the player; the point is taken.
void RaiseFountain(World& world, const char* templateName, int32_t player)
{
    int32_t pointId = 0;
    GameThing* point = world.PlaceAtSpawnPoint(pointId, player) ? world.FindThing(pointId) : nullptr;
    SpawnPlace* place = AsSpawnPlace(point);
    // A point already taken is refused just like a missing one, so two fountains do not share it.
    if (!place || place->mTaken)
    {
        PlayerLogLine(player, "couldn't find a free spawn point, forget it.");
        return;
    }
    place->mTaken = 1;
    GameThing* prototype = world.FindPrototype(templateName);
    const Vector3 at = point->GetPosition();
    // The spawn point is looked up for the player who used the power, but the fountain itself is
    // spawned for player 0, the number a free rune also gets.
    GameThing* spawned = prototype ? SpawnObject(0, prototype, &at, 1) : nullptr;
    // Ties the fountain to the point it occupies.
    if (Fountain* fountain = AsFountain(spawned))
        fountain->mSpawnPointId = pointId;
    if (spawned)
        thingsound::PlayAt(gCueRuneprosper2, spawned->GetPosition());
}
}  // namespace

void InstallRunePowers()
{
    RunePowerHooks hooks;
    hooks.apply = &ApplyRunePower;
    hooks.handOverHive = &HandOverHive;
    InstallRunePowerHooks(hooks);
}

bool ApplyRunePower(World& world, const PowerRecord& power, bool decides)
{
    GameThing* target = power.targetId ? world.FindThing(static_cast<int32_t>(power.targetId)) : nullptr;
    Rune* rune = power.runeId ? AsRune(world.FindThing(static_cast<int32_t>(power.runeId))) : nullptr;
    // The rune leads to the hive that pays, so without it the power cannot go on.
    if (!rune)
    {
        PlayerLogLine(static_cast<int32_t>(power.player),
                      "Rune not found. This is valid, but unusual. Be warned!!!! ");
        return false;
    }
    if (power.kind >= PowerRecord::kKindCount)
        return false;
    const PowerRow& row = kPowers[power.kind];
    if (!Fits(row.target, target))
        return false;
    Creature* creature = AsCreature(target);
    // Kind 3 takes two levels away, so a creature of level 1 is refused here, before any charge is
    // spent.
    if (power.kind == 3 && (!creature || creature->mLevel < 2))
        return false;
    // The price is 1, 2 or 3 charges by place in the group: kind 3 costs 1, kind 4 costs 2, kind 5
    // costs 3. This stands after the checks on rune and target, so a refused power costs nothing.
    if (!rune->SpendCharges(static_cast<int32_t>(power.kind % 3) + 1))
        return false;

    // Kind 15 stops below on machines that do not decide. Its cue is played before that, at the
    // rune, so it is heard on each machine that paid.
    if (power.kind == 15)
        thingsound::PlayAt(*row.cue, rune->GetPosition());
    // True although nothing more happens here, because the charges are spent and false would tell
    // the caller otherwise.
    if (row.decidingOnly && !decides)
        return true;

    auto* visual = target && target->IsKind(ThingKind::VObject) ? static_cast<VObject*>(target) : nullptr;
    bool cueAtTarget = true;
    switch (power.kind)
    {
    case 0:
        creature->ScaleAttackRates(1.25f);
        Strain(target);
        break;
    case 1:
        visual->ScaleDamageFactors(0.75f);
        Strain(target);
        break;
    case 2:
        Enlarge(*creature);
        Strain(target);
        break;
    case 3: creature->ChangeLevel(-2); break;
    case 4:
        // One to three levels: a raw draw of 7 leaves 1 after the remainder and gives 2.
        creature->ChangeLevel(1 + RandomRaw() % 3);
        Strain(target);
        // Each machine draws its own number: the deciding one's level is sent after it.
        if (decides)
            BroadcastObjectState(target);
        break;
    case 5:
        creature->ChangeLevel(10);
        Strain(target);
        break;
    case 6: GiveOrder(*target, OrderDistracted, power.point, power.targetId); break;
    case 7:
        visual->SetEffectTime3(20.0f);
        // The target may be any visual thing, so the timed effect applies to it everywhere, but
        // the freezing order goes only to a creature and only from the deciding machine.
        if (decides && creature)
            GiveOrder(*target, OrderFrozen, power.point, power.targetId);
        break;
    case 8: GiveOrder(*target, OrderTraitor, power.point, power.targetId); break;
    case 9:
        Hasten(*static_cast<Mover*>(target));
        Strain(target);
        break;
    case 10: visual->SetEffectTime0(60.0f); break;
    case 11:
        Teleport(world, *target, power.point, decides);
        // Teleport has already played this power's cue at the landing point.
        cueAtTarget = false;
        break;
    case 12: creature->StartTerrify(30.0f); break;
    case 13: creature->ArmBlast(); break;
    case 14: creature->StartQuake(); break;
    case 15:
    {
        cueAtTarget = false;
        GameThing* prototype = world.FindPrototype("AnimaPlant");
        // The plant belongs to the rune's player and stands at the chosen point. A missing
        // template leaves nothing to set up, though the power still counts as paid.
        if (Building* plant = AsBuilding(prototype ? SpawnObject(rune->GetPlayerId(), prototype, &power.point, 1)
                                                   : nullptr))
            plant->SetFreeBuild(true);
        break;
    }
    case 16:
    case 17:
        cueAtTarget = false;
        RaiseFountain(world, power.kind == 16 ? "GreenFountain" : "BlueFountain",
                      static_cast<int32_t>(power.player));
        break;
    default: break;
    }
    if (cueAtTarget && target)
        thingsound::PlayAt(*row.cue, target->GetPosition());
    if (target)
        thingui::NoteChanged(target->GetId());
    thingui::MarkPanelDirty();
    return true;
}

void HandOverHive(GameThing& from, GameThing& to)
{
    HiveBld* old = AsHive(&from);
    HiveBld* next = AsHive(&to);
    if (!old || !next)
        return;
    World* world = gServer ? gServer->GetWorld() : nullptr;
    for (uint32_t& slot : old->mRuneIds)
    {
        Rune* rune = slot && world ? AsRune(world->FindThing(static_cast<int32_t>(slot))) : nullptr;
        // The old slot is emptied before the new hive takes the rune, so the two hives do not list
        // it at the same time.
        slot = 0;
        if (rune)
            next->AddRune(rune);
    }
    for (int k = 0; k < 3; ++k)
        next->mAnimaStored[k] += old->mAnimaStored[k];
    // Sent once, after the runes and anima have moved, so the update describes the finished
    // hand-over.
    next->SendRuneUpdate();
}
