// The debug console's commands about units and fountains.
#pragma once

void InstallThingConsoleCommands();
// Boom (things/EffectConsoleCommands.cpp).
void InstallEffectConsoleCommands();
