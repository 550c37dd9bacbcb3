// The menu screens: each state's enter handler builds the menu from its string-table text,
// presets the value entries from the settings and installs the menu input set.
#pragma once

void EnterMainMenu(int previous);
void EnterOptions(int previous);
void EnterQuitConfirm(int previous);
void EnterOptionAudio(int previous);
void EnterOptionGraphics(int previous);
void EnterOptionCustomGraphic(int previous);
void EnterGraphicChangeConfirm(int previous);
