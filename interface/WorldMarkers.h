// Lines drawn in the 3D pass: a slowly turning octagon laid on the ground around a point (under things
// marked, selected or about to be placed), and the twelve edges of a thing's collision box.
#pragma once

#include <cstdint>

#include "common/math/Vector3.h"

class GameThing;

// Kinds: 0 yellow (a clear place), 1 and 2 red, 3 black.
void DrawGroundMarker(const Vector3& position, float radius, int kind);
void DrawCollisionBox(const GameThing& thing);

// The ring's eight corners for the angle: on the circle round the position, 4 units above the ground
// (`groundHeight` answers the height at a point; null keeps the position's height).
void GroundMarkerCorners(const Vector3& position, float radius, float angle, float (*groundHeight)(float, float),
                         Vector3 (&corners)[8]);
// Turns the shared ring angle on by the milliseconds since the last ring: 0.1 radian a second.
float AdvanceGroundMarkerAngle(uint32_t now);
// The packed colour of a ring kind (alpha 0, as the rings are drawn opaque).
uint32_t GroundMarkerColour(int kind);
