/*
 * Decides from one scan code and the modifiers held whether a key event is swallowed.
 */
#include "platform/window/KeyboardFilter.h"

#include "platform/window/WindowMessage.h"

namespace platform
{
bool IsSwallowedKey(uint32_t scanCode, bool controlDown, bool altDown)
{
    // An Alt key's own event counts as Alt held, even on its release.
    altDown = altDown || scanCode == scan::kLeftAlt || scanCode == scan::kRightAlt;
    if (scanCode == scan::kDelete && controlDown && altDown)
        return false;
    if (scanCode == scan::kEscape && (controlDown || altDown))
        return true;
    if (scanCode == scan::kTab && altDown)
        return true;
    return scanCode == scan::kF10 || altDown;
}
}  // namespace platform
