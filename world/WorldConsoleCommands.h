// The console commands of the world and of the local avatar and its camera.
#pragma once

// The file the avatar's view is saved to and read from: position then orientation, seven
// little-endian floats.
constexpr const char* kSavedCameraFile = "DBGcam.poo";
constexpr int kSavedCameraBytes = 28;

// Gives the console's world and avatar rows their handlers.
void InstallWorldConsoleCommands();
// The rows of placement, collision queries, obstacle outlines and paths (world/CollisionConsoleCommands);
// installed with the world's rows.
void InstallCollisionConsoleCommands();
