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
