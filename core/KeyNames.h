// Keys as the screens show them, and the key bound to an action.
#pragma once

#include <cstdint>
#include <string>

class Settings;

// The key's name as the pages show it: "Shift+", "Ctrl+" before it, then its character or its name.
std::string FormatKeyName(uint32_t keyCode);
// The lowest key code bound to the action; 0 for none.
uint32_t FindKeyForAction(const Settings& settings, int action);
