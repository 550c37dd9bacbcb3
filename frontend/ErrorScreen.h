// The error screen's input: any key released but Enter, or a left click, ends the game and goes
// back to the main menu.
#pragma once

#include <cstdint>

void EnterErrorScreen(int previous);
void ErrorScreenKeyUp(uint32_t keyCode);
void ErrorScreenLeftUp(int x, int y);
