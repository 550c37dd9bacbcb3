// The in-game input set: the interface's mouse handlers with the keys of play. A key goes through the
// key map of the settings to an action; the camera actions steer the local avatar and their release
// stops it. While the interface's mouse look is on, pointer movement turns the avatar.
#pragma once

#include <cstdint>

struct InputHandlers;

// The camera actions of the key map.
enum HotkeyActionId : int
{
    ActionCameraForward = 9,
    ActionCameraBackward = 10,
    ActionCameraUp = 11,
    ActionCameraDown = 12,
    ActionCameraPitchUp = 13,
    ActionCameraPitchDown = 14,
    ActionCameraLevel = 15,
    ActionCameraSwingLeft = 16,
    ActionCameraSwingRight = 17,
    ActionCameraStrafeLeft = 18,
    ActionCameraStrafeRight = 19,
};

const InputHandlers& InGameInputHandlers();

void InGameKeyDown(uint32_t keyCode);
void InGameKeyUp(uint32_t keyCode);
// The action's effect; nothing while the game is paused.
void HotkeyAction(int action);
// Releasing a camera key stops the avatar's motion of that key.
void HotkeyRelease(int action);
// Pointer movement in play: with mouse look the avatar turns by the movement and the pointer goes back
// to the middle of the screen; then the interface's own pointer handling.
void InGameMouseLook(int x, int y);
