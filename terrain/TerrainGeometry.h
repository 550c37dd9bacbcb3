// Small 2D helpers of the terrain, on the x and y of points.
#pragma once

#include <cstdint>

#include "common/math/Vector2.h"
#include "common/math/Vector3.h"

// The side 0..3 (low y, high x, high y, low x) through which the ray from p along d leaves the cell of the
// four corners (low-x low-y, high-x low-y, high-x high-y, low-x high-y), with its distance in t; -1 (t
// untouched) when none.
int GetCellExitEdge(const Vector3& p, const Vector3& d, const Vector3 corners[4], float& t);
bool IsPointInBox(const Vector2& low, const Vector2& high, const Vector2& p);
// The boxes overlap or touch on both axes.
bool BoxesOverlap(const Vector2& lowA, const Vector2& highA, const Vector2& lowB, const Vector2& highB);
// The first byte in the highest position.
uint32_t PackBytes(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
