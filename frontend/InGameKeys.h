// The in-game input set's keys: a key types into the open chat or console line, or goes through the
// key map to an action of the hotkey switch; releasing a camera key stops the avatar's motion.
#pragma once

#include <cstdint>

struct InputHandlers;

// The whole in-game input set: the interface's mouse handlers with these keys.
const InputHandlers& InGameInputHandlers();

void InGameKeyDown(uint32_t keyCode);
void InGameKeyUp(uint32_t keyCode);
void HotkeyAction(int action);
void HotkeyRelease(int action);
// Stops every motion of the avatar that a camera key started.
void ReleaseCameraKeys();

// Input text modes.
constexpr uint32_t kInputModeChat = 0;
constexpr uint32_t kInputModeConsole = 1;
constexpr uint32_t kInputModePlay = 2;
