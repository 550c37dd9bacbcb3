#include "terrain/GroundPick.h"

#include "common/renderer/Camera.h"
#include "common/renderer/Renderer.h"
#include "core/Input.h"
#include "terrain/Terrain.h"
#include "terrain/TerrainContext.h"

bool GetPickedPoint(Vector3& point)
{
    const TerrainContext& context = TheTerrainContext();
    const Camera* camera = context.mCamera;
    const Input* input = context.mInput;
    if (!context.mTerrain || !camera || !camera->mViewport || !input)
        return false;
    Vector3 direction;
    TheRenderer().GetPickRay(direction, *camera->mViewport, input->GetMouseX(), input->GetMouseY());
    // From the eye the terrain was last given (the avatar's), not the camera's stored position.
    return context.mTerrain->IntersectEyeRay(direction, point);
}
