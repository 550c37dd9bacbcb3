// The command line: a few settings overrides and the description of a game to start at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "world/GameSetup.h"

class Settings;

// What the command line may change.
struct CommandLineTarget
{
    uint32_t& mFlags;  // the application's flag word
    GameSetup& mSetup;
    Settings& mSettings;
    bool& mbNoHardware;  // the renderer may not use a hardware device
    uint8_t& mReducedDetail;
    uint8_t& mForcedReducedDetail;
};

// Lower-cases the line in place and applies every key found in it. Always answers 0.
int ParseCommandLine(CommandLineTarget& target, char* commandLine);

// Copies the value after `key` (letters, digits, '_' and '.') into `out`. False when the key is
// missing, or (with a log line) when its value is empty or does not fit in `maxLength` - 1.
bool GetCommandLineValue(const char* commandLine, const char* key, char* out, std::size_t maxLength);

// The program's arguments as one line, joined with blanks.
std::string JoinCommandLine(int argc, char** argv);
