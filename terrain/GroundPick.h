// The ground point under the mouse, for the commands that act on a place.
#pragma once

#include "common/math/Vector3.h"

// The main camera's pick ray through the mouse position, from the terrain's eye point (the avatar's eye,
// given every tick), met with the terrain. False without a terrain,
// a main camera with its viewport or the input, and when the ray finds no ground.
bool GetPickedPoint(Vector3& point);
