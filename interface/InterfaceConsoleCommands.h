// The console commands that act on the interface and on the selected things.
#pragma once

// Gives the console's interface and selection rows their handlers.
void InstallInterfaceConsoleCommands();
