// The input handler set of every menu screen: a click selects, a double click or Enter chooses,
// the arrows move the selection and step values, Escape goes back, other keys type into a field.
#pragma once

#include <cstdint>

#include "sound/StandardCues.h"

struct InputHandlers;

const InputHandlers& MenuInputHandlers();

void MenuMouseDown(int x, int y);
void MenuDoubleClick(int x, int y);
// The key-down handler; `keyCode` is a scan code with 0x100 for Control and 0x200 for Shift.
void ExecuteFrontEndAction(uint32_t keyCode);

// Plays a standard cue without position, when there is a sound manager.
void PlayMenuCue(SoundCueId cue);
