#include <cmath>

#include "core/Console.h"
#include "server/ServerFacade.h"
#include "things/EffectsCommon.h"
#include "things/SpecialFx.h"
#include "things/ThingConsoleCommands.h"
#include "world/GroundQuery.h"
#include "world/Spectre.h"
#include "world/WorldDraw.h"

namespace
{
constexpr float kBoomDistance = 200.0f;

// Boom: an "Explosion1" on the ground where the local avatar looks (a little ahead of it), else under the
// eye the world is drawn for.
bool Boom(ConsoleArguments&)
{
    Vector3 at = GetDrawEye();
    if (Spectre* avatar = GetLocalSpectre())
    {
        const float heading = avatar->VObject::s.mHeading;
        at = avatar->GetPosition() + Vector3(std::cos(heading), std::sin(heading), 0.0f) * kBoomDistance;
    }
    if (const GroundQuery* ground = GetGroundQuery())
        at.z = ground->GetHeight(at.x, at.y);
    return effects::SpawnLocal("Explosion1", at) != nullptr;
}
}  // namespace

void InstallEffectConsoleCommands()
{
    InstallConsoleHandler("Boom", Boom);
}
