// The filter that keeps system key combinations from acting while the game is active: F10, any
// key with Alt, Alt+Tab and Control or Alt with Escape are swallowed; Control+Alt+Delete passes.
#pragma once

#include <cstdint>

namespace platform
{
// True when a key event for `scanCode` is swallowed, given the modifiers held.
bool IsSwallowedKey(uint32_t scanCode, bool controlDown, bool altDown);
}  // namespace platform
