/*
 * Estimates how a fight would go by weighing each side's damage against the other's exposure to
 * it, and prices a walk between two points. Creatures are first reduced to plain FighterValues, so
 * the arithmetic needs no live objects.
 */
#include "ai/CombatOdds.h"

#include <algorithm>

#include "terrain/PathFinding.h"
#include "things/Creature.h"
#include "things/Projectile.h"

namespace
{
// Mean damage times rate, taking the better of the two blows rather than their sum. A blow of 10
// to 20 at rate 2 gives 30.
float MeleePower(const FighterValues& f)
{
    float power = 0.0f;
    for (int n = 0; n < 2; ++n)
    {
        const float value = static_cast<float>(f.meleeMin[n] + f.meleeMax[n]) * 0.5f * f.meleeRate[n];
        power = n == 0 ? value : std::max(power, value);
    }
    return power;
}

// Maps a damage factor to a share of damage taken: 51 gives 0.2, and 255 gives 0.9 because of the
// cap. An out-of-range type is clamped to a valid index.
float Exposure(const FighterValues& f, int32_t type)
{
    const int32_t index = std::clamp(type, 0, VObject::kDamageTypes - 1);
    return std::min(static_cast<float>(f.factors[index]) / 255.0f, 0.9f);
}

float Clamp01(float v)
{
    return std::clamp(v, 0.0f, 1.0f);
}
}  // namespace

FighterValues FighterValues::Of(Creature& creature)
{
    FighterValues f;
    for (int n = 0; n < 2; ++n)
    {
        f.meleeMin[n] = creature.mMeleeMinDamage[n];
        f.meleeMax[n] = creature.mMeleeMaxDamage[n];
        f.meleeRate[n] = creature.mMeleeRate[n];
    }
    std::copy(std::begin(creature.VObject::s.mDamageFactors), std::end(creature.VObject::s.mDamageFactors),
              std::begin(f.factors));
    // Resolving the projectile may change the creature, which is why it is taken by non-const
    // reference.
    if (!creature.HasProjectile() && !creature.mProjectileName.IsEmpty())
        creature.ResolveProjectile();
    f.shoots = creature.HasProjectile();
    if (const Projectile* shot = f.shoots ? AsProjectile(const_cast<GameThing*>(creature.mProjectile)) : nullptr)
    {
        f.shotDamage = shot->mDamage;
        f.shotType = shot->mDamageType;
    }
    return f;
}

CombatOdds ComputeCombatOdds(const FighterValues& attacker, const FighterValues& defender)
{
    CombatOdds odds;
    const float p = std::max(0.0f, MeleePower(attacker) * Exposure(defender, 0));
    const float q = std::max(0.0f, MeleePower(defender) * Exposure(attacker, 0));
    // Equal strength gives 0.5, half the defender's strength gives 0, and one and a half times
    // gives 1. A defender that can do no melee damage gives 1 without a division by zero.
    odds.melee = q == 0.0f ? 1.0f : Clamp01(p / q - 0.5f);
    if (!attacker.shoots)
        odds.ranged = defender.shoots ? 0.0f : 0.5f;
    else if (!defender.shoots)
        odds.ranged = 1e10f;
    else
    {
        const float rp = static_cast<float>(attacker.shotDamage) * Exposure(defender, attacker.shotType);
        const float rq = static_cast<float>(defender.shotDamage) * Exposure(attacker, defender.shotType);
        odds.ranged = Clamp01(rq == 0.0f ? 1e10f : rp / rq - 0.5f);
    }
    return odds;
}

void ComputeCombatOdds(Creature& attacker, GameThing& defender, float& ranged, float& melee)
{
    Creature* other = AsCreature(&defender);
    if (!other)
    {
        ranged = 1.0f;
        melee = 1.0f;
        return;
    }
    const CombatOdds odds = ComputeCombatOdds(FighterValues::Of(attacker), FighterValues::Of(*other));
    ranged = odds.ranged;
    melee = odds.melee;
}

float GetTravelDistance(const Vector3& from, const Vector3& to)
{
    Polyline2 path;
    if (!FindPath(Vector2(from.x, from.y), Vector2(to.x, to.y), path, false))
        return 1e11f;
    return (to - from).Length() + path.mLength;
}
