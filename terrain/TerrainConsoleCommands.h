// The console commands of the terrain and its day/night cycle.
#pragma once

// Gives the console's terrain rows their handlers.
void InstallTerrainConsoleCommands();
