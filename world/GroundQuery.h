// What the moving things ask of the ground under them: heights, normals and the water level. The
// running game hands the terrain's answers over through SetGroundQuery; without one, the steps that
// follow the ground are skipped.
#pragma once

#include <cstdint>

#include "common/math/Vector3.h"
#include "terrain/FileNormalCell.h"
#include "terrain/GroundCell.h"

class GroundQuery
{
public:
    virtual ~GroundQuery() = default;
    // Height of the drawn ground at (x, y).
    virtual float GetHeight(float x, float y) const = 0;
    // The same for one who asks near where it asked last and keeps `cell` between the questions.
    virtual float GetHeightInCell(float x, float y, GroundCell& /*cell*/) const { return GetHeight(x, y); }
    // Height and unit normal of the ground as the quadrant file stores it.
    virtual float GetFileHeight(float x, float y) const = 0;
    virtual Vector3 GetFileNormal(float x, float y) const = 0;
    // The same for one who asks near where it asked last and keeps `cell` between the questions.
    virtual Vector3 GetFileNormalInCell(float x, float y, FileNormalCell& /*cell*/) const
    {
        return GetFileNormal(x, y);
    }
    virtual float GetWaterLevel() const = 0;

    // What the things' drawing asks: the quadrant of a world coordinate, whether a quadrant is resident,
    // full detail forced over a rectangle of one quadrant, and whether a point lies in the view.
    virtual int16_t QuadrantIndex(float coordinate) const { return static_cast<int16_t>(coordinate / 1024.0f); }
    virtual bool IsQuadrantResident(int16_t /*qx*/, int16_t /*qy*/) const { return true; }
    virtual void ForceHighDetailInQuadrant(int16_t /*qx*/, int16_t /*qy*/, const Vector3& /*low*/,
                                           const Vector3& /*high*/)
    {
    }
    virtual bool IsPointVisible(const Vector3& /*point*/) const { return true; }
    // Whether the centre or a corner of the square of half side `r` round `centre` is visible.
    virtual bool IsSquareVisible(const Vector3& centre, float r) const;
    // Whether any of the segment between two points lies in the view.
    virtual bool IsAreaVisible(const Vector3& /*a*/, const Vector3& /*b*/) const { return true; }
};

// The ground of the running game (not owned); null outside a game.
GroundQuery* GetGroundQuery();
void SetGroundQuery(GroundQuery* ground);
