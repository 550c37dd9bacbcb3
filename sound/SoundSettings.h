// The settings the sound manager reads and writes: the application's settings hold one of these.
#pragma once

#include <string>

struct SoundSettings
{
    int soundVolume = 10;  // 0..10; sounds play at soundVolume x 10 on the 0..100 scale
    bool ambientSound = true;
    bool musicOn = true;
    std::string soundPath;  // where the WAVE files of cues are found
};
