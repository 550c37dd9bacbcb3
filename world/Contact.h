// The narrow phase of collision: overlap tests of collision shapes, the contact test of a pair (a unit
// normal from b towards a and a depth), the contact response that separates two things and tells both
// (message 75), and the ray test of one thing.
#pragma once

#include "common/math/Vector3.h"

class GameThing;

// |c1 - c2|^2 < (r1 + r2)^2.
bool SpheresOverlap(const Vector3& c1, float r1, const Vector3& c2, float r2);
// The spheres with both centres' z set to 0 (h1 is not used).
bool CirclesOverlap(const Vector3& c1, float r1, float h1, const Vector3& c2, float r2);
// The circles overlap and 0.5 h1 + 0.5 h2 > 0; the heights of the two cylinders take no part.
bool CylindersOverlap(const Vector3& c1, float r1, float h1, const Vector3& c2, float r2, float h2);

bool ContactTest(GameThing* a, GameThing* b, Vector3& normal, float& depth);
// Moves and slows t and o apart along the normal (from t towards o) and sends each message 75 naming the
// other; nothing for a depth of 0 or less. A thing whose mass is 0 or less does not move.
void ContactResponse(GameThing* t, GameThing* o, const Vector3& normal, float depth);
bool HitTestRay(GameThing* thing, const Vector3& start, const Vector3& direction);
