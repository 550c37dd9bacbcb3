/*
 * Turns a key code into display text from its modifier bits and scan code, and searches the
 * settings' key map backwards, from an action to its key.
 */
#include "core/KeyNames.h"

#include "core/Input.h"
#include "core/KeyBindings.h"
#include "core/Settings.h"
#include "core/StringTable.h"

std::string FormatKeyName(uint32_t keyCode)
{
    std::string name;
    if (keyCode & kKeyShift)
        name += std::string(GetLocalizedString("ShiftLabel")) + "+";
    if (keyCode & kKeyControl)
        name += std::string(GetLocalizedString("ControlLabel")) + "+";
    // The shifted character is used whatever the modifiers, so letters show as capitals.
    const signed char c = ScanCodeToChar(keyCode & 0xFF, true);
    switch (c)
    {
    case ' ': return name + GetLocalizedString("Space");
    case -7: return name + GetLocalizedString("EndKey");
    case -6: return name + GetLocalizedString("DownKey");
    case -5: return name + GetLocalizedString("UpKey");
    case -4: return name + GetLocalizedString("RightKey");
    case -3: return name + GetLocalizedString("LeftKey");
    case -1: return name + GetLocalizedString("BackSpaceKey");
    default: break;
    }
    if (c < 0)
        return name + GetLocalizedString("UnknownKey");
    if (c > 0)
        name += static_cast<char>(c);
    return name;
}

uint32_t FindKeyForAction(const Settings& settings, int action)
{
    // Ascending order prefers a plain key (below 256) to one with Control (from 256) or Shift
    // (from 512).
    for (uint32_t code = 0; code < static_cast<uint32_t>(kKeyCodeCount); ++code)
    {
        if (settings.KeyMap[code] == action)
            return code;
    }
    return 0;
}
