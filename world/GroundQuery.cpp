/*
 * Holds the one pointer through which the ground is reached, and tests squares against the view.
 */
#include "world/GroundQuery.h"

namespace
{
GroundQuery* gGroundQuery = nullptr;
}

GroundQuery* GetGroundQuery()
{
    return gGroundQuery;
}

void SetGroundQuery(GroundQuery* ground)
{
    gGroundQuery = ground;
}

// Tests five points, all at the centre's height, stopping at the first visible one.
bool GroundQuery::IsSquareVisible(const Vector3& centre, float r) const
{
    const Vector3& p = centre;
    return IsPointVisible(p) || IsPointVisible({p.x + r, p.y + r, p.z}) ||
           IsPointVisible({p.x - r, p.y + r, p.z}) || IsPointVisible({p.x - r, p.y - r, p.z}) ||
           IsPointVisible({p.x + r, p.y - r, p.z});
}
