// The in-game input set's mouse part: pointer, buttons and double clicks go to the game interface;
// the middle button's release cancels a waiting command or empties the selection.
#pragma once

struct InputHandlers;

// The handler set to install while a game is played. The key handlers are left empty for the
// front end's hotkeys to fill in.
const InputHandlers& InGameMouseHandlers();

// The set's pointer handler: nothing while paused or without a local avatar; with the interface's mouse
// look the avatar turns by the movement and the pointer goes back to the middle of the screen; then the
// interface's pointer movement.
void InGameMouseMove(int x, int y);
