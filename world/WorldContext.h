// What the world reads of the running game: the world, the local avatar, the sound manager, the game's
// set-up record and the in-game interface, over the terrain's record. The application object is one and
// installs itself at start-up; until then an empty record answers.
#pragma once

#include "terrain/TerrainContext.h"
#include "world/GameSetup.h"

class InterfaceView;
class SoundManager;
class Spectre;
class World;

struct WorldContext : TerrainContext
{
    virtual ~WorldContext() = default;

    World* mWorld = nullptr;
    Spectre* mSpectre = nullptr;  // the local player's avatar, owned by the world
    SoundManager* mSoundManager = nullptr;
    GameSetup mSetup;

    // The in-game interface of the running game, or null.
    virtual InterfaceView* GetInterfaceView() const { return nullptr; }
};

// The effects density factor ((SpecialFX + 1) x 0.1) and the extra-gore flag, set by each 3D frame for
// the drawing of things.
extern float gEffectsDensity;
extern uint8_t gExtraGore;

// The installed record (null: an empty one of the world's own).
WorldContext& TheWorldContext();
// Installs the record here and as the terrain's and the program's.
void InstallWorldContext(WorldContext* context);
