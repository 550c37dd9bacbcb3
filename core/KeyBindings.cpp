/*
 * Holds the default keyboard layout as one constant table and hands it out as a read-only span.
 * Settings walks the rows to fill its KeyMap, which is indexed by key code and holds the action:
 * each row's name is looked up in the settings file, and its default code serves when the file has
 * no value. Saving goes the other way, from the codes in KeyMap back to the row names. The table
 * never changes at run time, so a rebound key lives in KeyMap and not here.
 */
#include "core/KeyBindings.h"

namespace
{
// A code is the scan code plus 256 for Control and 512 for Shift: Left is 203, so Shift+Left is
// 512 + 203 = 715, and Control+Shift+Tab is 256 + 512 + 15 = 783. Action numbers must be unique,
// because saving takes the first row with a matching number, and lie in 1..255, because KeyMap
// keeps them in a byte where 0 means no action. Default codes must be unique and below 1024, since
// the reset indexes KeyMap with them directly. A renamed row no longer finds the key a user saved
// under the old name.
constexpr KeyBinding kBindings[] = {
    {"StartConsole", 3, 41},            // Grave
    {"EndConsoleEvent", 2, 28},         // Enter
    {"CameraStrafeLeft", 18, 203},      // Left
    {"CameraStrafeRight", 19, 205},     // Right
    {"CameraForward", 9, 200},          // Up
    {"CameraBackward", 10, 208},        // Down
    {"CameraSwingLeft", 16, 715},       // Shift+Left
    {"CameraSwingRight", 17, 717},      // Shift+Right
    {"CameraPitchDown", 14, 712},       // Shift+Up
    {"CameraPitchUp", 13, 720},         // Shift+Down
    {"CameraLevel", 15, 463},           // Control+End
    {"CameraDown", 12, 464},            // Control+Down
    {"CameraUp", 11, 456},              // Control+Up
    {"ClearSelection", 23, 57},         // Space
    {"CancelCommand", 28, 1},           // Esc
    {"NextCreature", 24, 15},           // Tab
    {"PrevCreature", 26, 527},          // Shift+Tab
    {"ZoomNextCreature", 25, 271},      // Control+Tab
    {"ZoomPrevCreature", 27, 783},      // Control+Shift+Tab
    {"ScaleUp3dScreen", 34, 334},       // Control+Keypad +
    {"ScaleDown3dScreen", 35, 330},     // Control+Keypad -
    {"ScrollBigMapDown", 82, 80},       // Keypad 2
    {"ScrollBigMapLeft", 79, 75},       // Keypad 4
    {"ScrollBigMapRight", 81, 77},      // Keypad 6
    {"ScrollBigMapUp", 80, 72},         // Keypad 8
    {"SelectAll", 4, 286},              // Control+A
    {"SelectEngineers", 5, 274},        // Control+E
    {"SelectWarriors", 6, 273},         // Control+W
    {"ToggleBigMap", 44, 50},           // M
    {"ToggleCreaturesPane", 95, 49},    // N
    {"ToggleStructuresPane", 96, 37},   // K
    {"ToggleMessageLogPane", 97, 36},   // J
    {"ToggleObjectivesPane", 98, 35},   // H
    {"ToggleViewRadii", 99, 47},        // V
    {"Quit", 78, 272},                  // Control+Q
    {"DumpScreen", 43, 281},            // Control+P
    {"StartChatKeyEvt", 1, 20},         // T
    {"CollectAnimaKeyEvt", 84, 46},     // C
    {"AttackKeyEvt", 85, 30},           // A
    {"BuildKeyEvt", 86, 48},            // B
    {"GuardKeyEvt", 87, 34},            // G
    {"StopKeyEvt", 88, 31},             // S
    {"PatrolKeyEvt", 89, 25},           // P
    {"FormationKeyEvt", 90, 33},        // F
    {"ToggleStatusBoxKeyEvt", 94, 23},  // I
    {"ScatterKeyEvt", 29, 45},          // X
    {"GroupKeyEvt", 30, 22},            // U
    {"GetRuneKeyEvt", 31, 19},          // R
    {"HealKeyEvt", 32, 547},            // Shift+H
    {"FollowMeKeyEvt", 33, 545},        // Shift+F
    {"FormLine", 45, 59},               // F1
    {"FormSquare", 47, 60},             // F2
    {"FormWedge", 48, 61},              // F3
    {"FormCircle", 49, 62},             // F4
    {"Taunt1", 38, 63},                 // F5
    {"Taunt2", 39, 64},                 // F6
    {"Taunt3", 40, 65},                 // F7
    {"Taunt4", 41, 66},                 // F8
    {"PlayerList", 83, 67},             // F9
    {"FormGroup1", 50, 514},            // Shift+1
    {"FormGroup2", 51, 515},            // Shift+2
    {"FormGroup3", 52, 516},            // Shift+3
    {"FormGroup4", 53, 517},            // Shift+4
    {"FormGroup5", 54, 518},            // Shift+5
    {"FormGroup6", 55, 519},            // Shift+6
    {"FormGroup7", 56, 520},            // Shift+7
    {"FormGroup8", 57, 521},            // Shift+8
    {"FormGroup9", 58, 522},            // Shift+9
    {"SelectGroup1", 59, 2},            // 1
    {"SelectGroup2", 60, 3},            // 2
    {"SelectGroup3", 61, 4},            // 3
    {"SelectGroup4", 62, 5},            // 4
    {"SelectGroup5", 63, 6},            // 5
    {"SelectGroup6", 64, 7},            // 6
    {"SelectGroup7", 65, 8},            // 7
    {"SelectGroup8", 66, 9},            // 8
    {"SelectGroup9", 67, 10},           // 9
    {"ZoomSelectGroup1", 68, 258},      // Control+1
    {"ZoomSelectGroup2", 69, 259},      // Control+2
    {"ZoomSelectGroup3", 70, 260},      // Control+3
    {"ZoomSelectGroup4", 71, 261},      // Control+4
    {"ZoomSelectGroup5", 72, 262},      // Control+5
    {"ZoomSelectGroup6", 73, 263},      // Control+6
    {"ZoomSelectGroup7", 74, 264},      // Control+7
    {"ZoomSelectGroup8", 75, 265},      // Control+8
    {"ZoomSelectGroup9", 76, 266},      // Control+9
    {"PrevInfoPane", 91, 26},           // [
    {"NextInfoPane", 92, 27},           // ]
    {"RespondToMiniMapAlert", 93, 17},  // W
    {"IncreaseTime", 36, 13},           // =
    {"DecreaseTime", 37, 12},           // -
    {"ScrollInfoViewUp", 100, 201},     // Page Up
    {"ScrollInfoViewDown", 101, 209},   // Page Down
    {"JumpToHive", 102, 199},           // Home
};
}  // namespace

// The span views static storage, so it stays valid for the whole run and copies nothing. Row order
// counts when two names in a settings file carry the same code: the later row takes the key in
// KeyMap.
std::span<const KeyBinding> KeyBindingTable()
{
    return kBindings;
}
