// The application's own console commands.
#pragma once

// Gives the application's rows of the console's table their handlers.
void InstallAppConsoleCommands();
