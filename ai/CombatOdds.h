// How a fight between two creatures would go, and the cost of walking between two points.
#pragma once

#include <cstdint>

#include "world/VObject.h"

class Creature;
class GameThing;

// What the odds read of one side.
struct FighterValues
{
    int32_t meleeMin[2] = {};
    int32_t meleeMax[2] = {};
    float meleeRate[2] = {};
    uint8_t factors[VObject::kDamageTypes] = {};  // 255 = takes all of that type
    bool shoots = false;
    int32_t shotDamage = 0;
    int32_t shotType = 0;

    static FighterValues Of(Creature& creature);
};

struct CombatOdds
{
    float ranged = 1.0f;
    float melee = 1.0f;
};

// The odds of the attacker against a creature defender.
CombatOdds ComputeCombatOdds(const FighterValues& attacker, const FighterValues& defender);
// Both 1.0 against a defender that is not a creature.
void ComputeCombatOdds(Creature& attacker, GameThing& defender, float& ranged, float& melee);

// Straight distance plus the length of the walkable path; 1e11 without a path.
float GetTravelDistance(const Vector3& from, const Vector3& to);
