#include "terrain/GroundPick.h"

#include "app/Game.h"
#include "app/Input.h"
#include "common/renderer/Camera.h"
#include "common/renderer/Renderer.h"
#include "terrain/Terrain.h"

bool GetPickedPoint(Vector3& point)
{
    Game& game = TheGame();
    const Camera* camera = game.mCamera;
    const Input* input = game.mInput;
    if (!game.mTerrain || !camera || !camera->mViewport || !input)
        return false;
    Vector3 direction;
    TheRenderer().GetPickRay(direction, *camera->mViewport, input->GetMouseX(), input->GetMouseY());
    // From the eye the terrain was last given (the avatar's), not the camera's stored position.
    return game.mTerrain->IntersectEyeRay(direction, point);
}
