// What the terrain reads of the running game: the main camera, the terrain and the view's scale, over the
// program's record. The application object is one and installs itself at start-up; until then an empty
// record answers.
#pragma once

#include "core/ProgramContext.h"

class Camera;
class Terrain;

struct TerrainContext : ProgramContext
{
    Camera* mCamera = nullptr;
    Terrain* mTerrain = nullptr;
    // The scale of the play view above the interface's panel (0.25 to 1.0).
    float mViewScale = 1.0f;
};

// The installed record (null: an empty one of the terrain's own).
TerrainContext& TheTerrainContext();
// Installs the record here and as the program's.
void InstallTerrainContext(TerrainContext* context);
