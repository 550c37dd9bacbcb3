// The console commands that go through the game server: removal of the selected things, owners and
// alliances, the level exponent, the players' object tables, elimination, text lines, and the
// effect timers of the selected thing.
#pragma once

// Gives the console's server rows their handlers.
void InstallServerConsoleCommands();
