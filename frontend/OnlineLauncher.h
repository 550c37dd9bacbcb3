// The outside online-play launcher of the multiplayer screen: a program of its own that the game only
// starts. The screen offers it while it stands in the game's folder.
#pragma once

// Its name in the game's folder.
inline constexpr const char* kOnlineLauncherProgram = "OnlineLauncher";

// True while the launcher's file is in the game's folder.
bool IsOnlineLauncherOffered();

// Starts the launcher without arguments: the game then quits; when it cannot be started, the error
// screen shows "ERR_OnlineLauncher".
void StartOnlineLauncher();
